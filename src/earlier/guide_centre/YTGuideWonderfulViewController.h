/*
 * Declares the state and callbacks of a picture screen. The object is its own image picker
 * delegate, so a picked medium and a cancelled picker both come back to it. Loading the page and
 * adding images have separate pairs of answer handlers, which keeps a failure of one apart from
 * the other. LoginSuccessful is overridden, so the screen also takes part in what follows a
 * sign-in. The view handles and the picture lists are public members of the controller.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/media/Image.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTGuideWonderfulViewController : public YTBaseViewController, public plat::ImagePickerControllerDelegate {
public:
    PLAT_CLASS_NAME(YTGuideWonderfulViewController)
    static constexpr size_t kMaxPictures = 12;
    std::vector<plat::Value> dataArray;
    std::vector<plat::ImagePtr> imgArray;
    std::vector<std::string> deleteArray;
    int logIndex = 0;
    std::shared_ptr<plat::ScrollView> toalScrollView, scrollView;
    plat::ButtonPtr addBtn, uploadBtn;
    void viewDidLoad() override;
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& answer);
    void ScrollImgView();
    void SeeCilck(plat::ViewPtr sender);
    void DeleteCilck(plat::ViewPtr sender);
    void PhotoCilck(plat::ViewPtr sender);
    void ShangChuanCilck(plat::ViewPtr sender);
    void AddImgLoadData();
    void AddImgSuccessful(const plat::Value& answer);
    void AddImgFailure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;
    void imagePickerDidFinishPicking(plat::ImagePickerController& picker, const plat::PickedMedia& media) override;
    void imagePickerDidCancel(plat::ImagePickerController& picker) override;
};

}  // namespace earlier
