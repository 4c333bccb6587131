#pragma once

#include "earlier/chat_entry/AuthentPage.h"
#include "platform/media/Image.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace earlier {

// A picture page: a big button that offers camera or library, the chosen picture shown.
class AuthentPicturePage : public AuthentPage, public plat::ImagePickerControllerDelegate {
public:
    void viewDidLoad() override;
    void PreservationClick(plat::ViewPtr sender) override;
    void PhotoCilck(plat::ViewPtr sender);
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;
    void imagePickerDidFinishPicking(plat::ImagePickerController& picker, const plat::PickedMedia& media) override;
    void imagePickerDidCancel(plat::ImagePickerController& picker) override;

    plat::ImagePtr handedIn;    // set before the push
    plat::ImagePtr photoImage;  // what goes back
    plat::ButtonPtr photoBtn;
    plat::ImageViewPtr photoImgIiew, photoImgIiew2;

protected:
    virtual const char* answerName() const = 0;
    virtual const char* answerKey() const = 0;
    virtual void showPicture(const plat::ImagePtr& image) = 0;
    virtual void placeIcon() = 0;
};

}  // namespace earlier
