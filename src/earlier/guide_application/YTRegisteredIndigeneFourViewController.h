#pragma once

#include <array>
#include <memory>
#include <vector>

#include "earlier/guide_application/ApplicationFrame.h"
#include "platform/foundation/Value.h"
#include "platform/media/Image.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

namespace earlier {

class YTRegisteredIndigeneFourViewController : public ApplicationPageViewController,
                                               public plat::ImagePickerControllerDelegate {
public:
    PLAT_CLASS_NAME(YTRegisteredIndigeneFourViewController)
    static constexpr int64_t kCoverTag = 450;
    static constexpr int64_t kSlotTags[7] = {450, 400, 401, 402, 500, 501, 502};
    static constexpr const char* kSlotKeys[7] = {"present_photo", "photo_1_1", "photo_1_2", "photo_1_3",
                                                 "photo_2_1",     "photo_2_2", "photo_2_3"};
    // Slot 1..7 of a button tag; 0 for none.
    static int slotOfTag(int64_t tag);

    // The new pictures of slots 1 to 7, upright, not uploaded yet.
    plat::ImagePtr photoImg1, photoImg2, photoImg3, photoImg4, photoImg5, photoImg6, photoImg7;
    // The new picture of a slot (1 to 7).
    plat::ImagePtr& photoImg(int slot);
    // A new picture not uploaded yet; one already uploaded is not sent again
    // after going back from the submission and on again.
    std::array<bool, 7> pending{};
    int photoIndex = 0;
    plat::ButtonPtr photoBtn, nextBtn;
    std::shared_ptr<plat::ImageView> photoImgView, photoImgView1;
    plat::ViewPtr pictureView;

    void viewDidLoad() override;
    void PhotoCilck(plat::ViewPtr sender);
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;
    void imagePickerDidFinishPicking(plat::ImagePickerController& picker, const plat::PickedMedia& media) override;
    void imagePickerDidCancel(plat::ImagePickerController& picker) override;
    void NextCilck(plat::ViewPtr sender);
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;

private:
    void moveTheRest();
    void openSubmission();
    std::vector<size_t> sending_;  // slots of the upload under way
};

}  // namespace earlier
