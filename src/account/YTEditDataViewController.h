#pragma once
// The personal data screen: avatar, nickname, legal name, ID number, phone,
// birthday, sex, occupation and home address of the signed-in account. Every
// change goes to the server first; the account record is patched only after
// the server accepted it.

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class YTEditDataViewController : public YTBaseViewController, public plat::ImagePickerControllerDelegate {
public:
    PLAT_CLASS_NAME(YTEditDataViewController)

    static constexpr int64_t kAvatarRowTag = 250;
    static constexpr int64_t kFirstRowTag = 300;  // 300..307; value fields 200..207
    static constexpr int64_t kPictureSheetTag = 870;
    static constexpr int64_t kBirthdaySheetTag = 45000;
    static constexpr int64_t kBirthdayPickerTag = 4500;
    static constexpr int64_t kBirthdayCancelTag = 4501;
    static constexpr int64_t kBirthdayConfirmTag = 4502;

    std::string birthStr;
    plat::ImagePtr myImage;

    plat::TextFieldPtr nickNameLab, nameLab, shenfenzhengLab, phoneLab, ageLab, sexLab, occupationLab, addressLab;
    std::shared_ptr<plat::ImageView> photoImgView;
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr bgPickerView;
    std::shared_ptr<plat::DatePicker> datePicker;

    void viewDidLoad() override;
    // Builds (again) the rows from the account record.
    void geRenZiLiaoView();
    void myGuideCilck(plat::ViewPtr sender);
    void sexNotif(const plat::Notification& note);

    // Avatar.
    void actionSheetClickedButtonAtIndex(plat::ActionSheet& sheet, int index) override;
    void imagePickerDidFinishPicking(plat::ImagePickerController& picker, const plat::PickedMedia& media) override;
    void imagePickerDidCancel(plat::ImagePickerController& picker) override;
    void imgLoadData();
    void imgSuccessful(const plat::Value& answer);
    void imgFailure(const plat::Value& failure);
    void fileSuccessful(const plat::Value& answer);
    void fileFailure(const plat::Value& failure);

    // Birthday.
    void CanDeterPickerCilck(plat::ViewPtr sender);
    void LoadDatasSex();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);

    void LoginSuccessful(const plat::Value& answer) override;

    // The texts a row shows for the sex field.
    static std::string sexText(const std::string& sex);

private:
    void presentPicker(plat::ImagePickerSourceType source);
    void failed(const plat::Value& failure);
    void showBirthdaySheet();
};
