#pragma once
// The road into a first chat with a guide: the notice page, the validation
// page with the traveller's identity card, identity verification with its
// three small pages, and the consultation composer that opens the chat.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/media/Image.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

// ---- the identity card ("MyXIB" 10000) and the input row ("CustomerService" 20000) ----

inline constexpr int32_t kPassportCardTag = 10000;
inline constexpr int32_t kInputRowTag = 20000;
// Verified 3, under review 1, anything else (none, rejected, absent) not verified.
int passportState(const plat::Value& user);
// A fresh card from the nib (registered there on first use).
plat::ViewPtr loadPassportCard();
plat::ViewPtr loadInputRow();
// Stamp and the four lines by the account and its state; the portrait is the caller's.
void fillPassportCard(plat::View& card, const plat::Value& user, int state, bool phoneFallback);

// Names of the sub-pages' answers.
inline constexpr const char* kNameAnswer = "NameViewController";
inline constexpr const char* kPhotoAnswer = "PhotoViewController";
inline constexpr const char* kCertificateAnswer = "CertificatePhotosViewController";
inline constexpr const char* kCalendarAnswer = "CalendarViewController";

class YTAuthenticationIdentityViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTAuthenticationIdentityViewController)
    ~YTAuthenticationIdentityViewController() override;
    void viewDidLoad() override;

    void PreservationClick(plat::ViewPtr sender) override;
    void manyCilck(plat::ViewPtr sender);
    void imgLoadData();
    void imgSuccessful(const plat::Value& answer);
    void imgFailure(const plat::Value& failure);
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;

    // The card's portrait holds a picture a person gave (not the placeholder).
    bool hasPortrait() const;

    bool isFlag = true;
    int state = 0;
    plat::ImagePtr portraitImg;
    plat::ImagePtr idNumberImg;
    plat::ImagePtr placeholder;
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr card;
    plat::ImageViewPtr portraitImgView;
    plat::ImageViewPtr isVerificationImgView;
    plat::ImageViewPtr idNumberImgView;  // invisible; holds the loaded document
    plat::LabelPtr nameLab, phoneLab, idNumberLab, issueTimeLab;
    std::vector<plat::ButtonPtr> rows;

private:
    void listen(const char* name);
    std::vector<std::shared_ptr<plat::Timer>> timers_;  // the picture copies, stopped with the screen
    void loadDocument(const std::string& address);
};

// The common frame of the three small pages: bar, header, band, white panel.
class AuthentPage : public YTBaseViewController {
public:
    void viewDidLoad() override;
    plat::ViewPtr panel;

protected:
    virtual std::string pageTitle() const = 0;
    virtual std::string headerPicture() const = 0;
};

class YTAuthent_NameViewController : public AuthentPage, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTAuthent_NameViewController)
    void viewDidLoad() override;
    void PreservationClick(plat::ViewPtr sender) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    std::shared_ptr<plat::TextField> nameTxt;
    static constexpr size_t kNameCap = 10;

protected:
    std::string pageTitle() const override { return "填写真实姓名"; }
    std::string headerPicture() const override { return "me_top3"; }
};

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

class YTAuthent_PhotoViewController : public AuthentPicturePage {
public:
    PLAT_CLASS_NAME(YTAuthent_PhotoViewController)

protected:
    std::string pageTitle() const override { return "上传真实照片"; }
    std::string headerPicture() const override { return "me_top2"; }
    const char* answerName() const override { return kPhotoAnswer; }
    const char* answerKey() const override { return "photo"; }
    void showPicture(const plat::ImagePtr& image) override;
    void placeIcon() override;
};

class YTAuthent_CertificatePhotosViewController : public AuthentPicturePage {
public:
    PLAT_CLASS_NAME(YTAuthent_CertificatePhotosViewController)
    void viewDidLoad() override;

protected:
    std::string pageTitle() const override { return "上传证件照片"; }
    std::string headerPicture() const override { return "me_top1"; }
    const char* answerName() const override { return kCertificateAnswer; }
    const char* answerKey() const override { return "idNumber"; }
    void showPicture(const plat::ImagePtr& image) override;
    void placeIcon() override;
};

// ---- the pages in front of the chat ----

// The dark frame both pages share: bar, background pictures, a scroll view.
class ChatRoadPage : public YTBaseViewController {
public:
    void viewDidLoad() override;
    plat::Value guideDic = plat::Value::object();
    plat::Value cityDic = plat::Value::object();
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr bar;
};

class YTChatBeforeViewController : public ChatRoadPage {
public:
    PLAT_CLASS_NAME(YTChatBeforeViewController)
    void viewDidLoad() override;
    void XingCilck(plat::ViewPtr sender);
    void TianCilck(plat::ViewPtr sender);
    static std::string noticeText();
};

class YTChatValidationViewController : public ChatRoadPage {
public:
    PLAT_CLASS_NAME(YTChatValidationViewController)
    void viewDidLoad() override;
    void TongYiCilck(plat::ViewPtr sender);
    void ShenMingCilck(plat::ViewPtr sender);
    void alertViewClickedButtonAtIndex(plat::AlertView& alert, int index) override;
    bool isPayment = false;
    plat::ViewPtr card;
};

// The first message: "我计划", each month with its days, the companions and
// the destination, then the question after a line break.
std::string consultationMessage(const std::vector<std::string>& dates, int companions, const std::string& areaName,
                                const std::string& question);

class YTChatConsultationViewController : public ChatRoadPage, public plat::TextViewDelegate {
public:
    PLAT_CLASS_NAME(YTChatConsultationViewController)
    ~YTChatConsultationViewController() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void dateCilck(plat::ViewPtr sender);
    void CalendarNotif(const plat::Value& userInfo);
    void JianCilck(plat::ViewPtr sender);
    void JiaCilck(plat::ViewPtr sender);
    void FaSongCilck(plat::ViewPtr sender);
    void keyboardWillChangeFrame(const plat::Value& userInfo);
    void hideKeyboard();
    void tap();
    void textViewDidChangeSelection(plat::TextView& tv) override;
    void textViewDidChange(plat::TextView& tv) override;
    bool textViewShouldChangeTextInRange(plat::TextView& tv, plat::Range range, const std::string& replacement) override;

    std::optional<std::vector<std::string>> dateArray;
    int renshuNumber = 1;
    plat::LabelPtr dateLab, renshuLab;
    plat::ViewPtr consultView;
    std::shared_ptr<plat::TextView> consultTxt;
    plat::ButtonPtr fasongBtn;
    plat::GestureRecognizerPtr tapRecognizer;

private:
    void showCount();
    void placeSendButton();
    void stopObserving();
    bool observing_ = false;
};

}  // namespace earlier
