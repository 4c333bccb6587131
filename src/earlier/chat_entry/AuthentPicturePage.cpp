/*
 * Lets the user take or choose one picture and hands it back to the page before. A tap on the
 * button opens a sheet, the choice there opens the picker, and the picked picture lands in
 * photoImage. Saving posts photoImage under the subclass's answer name and pops the page.
 * Subclasses decide how the picture is shown and where the icon goes.
 */
#include "earlier/chat_entry/AuthentPicturePage.h"

#include <memory>
#include <string>
#include <vector>

#include "earlier/chat_entry/AuthentPage.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"
#include "screenkit/ViewHelpers.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier {

void AuthentPicturePage::viewDidLoad() {
    AuthentPage::viewDidLoad();
    const double W = view()->W();
    photoBtn = std::make_shared<Button>(Rect{10, 10, panel->W() - 20, W});
    photoBtn->setImage(imageNamed("me_box1"), StateNormal);
    photoBtn->setImage(imageNamed("me_box1"), StateHighlighted);
    photoBtn->accessibilityIdentifier = "photo";
    photoBtn->addTarget(this, &AuthentPicturePage::PhotoCilck, TouchUpInside);
    panel->addSubview(photoBtn);
    photoImgIiew = std::make_shared<ImageView>(Rect{10, 10, photoBtn->W() - 20, photoBtn->H() - 20});
    photoImgIiew->setClipsToBounds(true);
    photoImgIiew->setContentMode(ContentMode::ScaleAspectFill);
    // Both image views lie on top of the button and let touches through, so a tap on them still
    // counts as a tap on the button.
    photoImgIiew->setUserInteractionEnabled(false);
    photoBtn->addSubview(photoImgIiew);
    photoImgIiew2 = std::make_shared<ImageView>(Rect{0, 0, 85, 75});
    photoImgIiew2->setImage(imageNamed("me_top3-1"));
    photoImgIiew2->setUserInteractionEnabled(false);
    photoBtn->addSubview(photoImgIiew2);
    // Runs once the button and both image views exist, so the subclass can position them.
    placeIcon();
    if (handedIn) {
        // Taken over as the current picture, so saving without a new choice sends the same one
        // back.
        photoImage = handedIn;
        showPicture(handedIn);
        photoImgIiew2->setImage(nullptr);
    }
}

void AuthentPicturePage::PreservationClick(ViewPtr) {
    Value info = Value::object();
    // The key is set only when there is a picture; without one the notification still goes out,
    // with an empty info and a null image.
    if (photoImage) info.set(answerKey(), true);
    NotificationCenter::defaultCenter().post(answerName(), info, Value(),
                                             std::const_pointer_cast<Image>(photoImage));
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void AuthentPicturePage::PhotoCilck(ViewPtr) {
    auto sheet = std::make_shared<ActionSheet>("选择", std::dynamic_pointer_cast<ActionSheetDelegate>(shared_from_this()),
                                               "取消", "直接拍照", std::vector<std::string>{"从相册中选择"});
    sheet->actionSheetStyle = ActionSheetStyle::BlackOpaque;
    sheet->showInView(view());
}

void AuthentPicturePage::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    // The title tells this sheet from those of the base class, so it must stay equal to the one
    // given in PhotoCilck.
    if (sheet.title != "选择") return YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
    ImagePickerSourceType source;
    if (index == 0) {
        // Without a camera the choice does nothing, and the page stays as it was.
        if (!ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera)) return;
        source = ImagePickerSourceType::Camera;
    } else if (index == 1) {
        source = ImagePickerSourceType::PhotoLibrary;
    } else {
        // Cancel and any other index end here, before a picker is made.
        return;
    }
    auto picker = std::make_shared<ImagePickerController>();
    picker->sourceType = source;
    picker->allowsEditing = true;
    picker->setDelegate(std::dynamic_pointer_cast<ImagePickerControllerDelegate>(shared_from_this()));
    presentViewController(picker, true);
}

void AuthentPicturePage::imagePickerDidFinishPicking(ImagePickerController& picker, const PickedMedia& media) {
    // The cropped picture wins over the original, as editing is allowed. If neither is present,
    // photoImage becomes null while the view keeps what it showed.
    photoImage = media.editedImage ? media.editedImage : media.originalImage;
    if (photoImage) {
        showPicture(ImageHelpers::fixOrientation(photoImage));
        photoImgIiew2->setImage(nullptr);
    }
    picker.dismissViewControllerAnimated(true);
}

void AuthentPicturePage::imagePickerDidCancel(ImagePickerController& picker) { picker.dismissViewControllerAnimated(true); }

}  // namespace earlier
