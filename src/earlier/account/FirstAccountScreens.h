#pragma once
// The first log-in, registration and password-recovery screens: light text on
// a dark world map, the pages of "RegisterXIB" picked by tag (10000 phone,
// 15000 code, 20000 new account, 25000 log-in, 30000 new password).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

// The pages' tags in "RegisterXIB"; added to the nib once.
inline constexpr int32_t kPhonePageTag = 10000;
inline constexpr int32_t kCodePageTag = 15000;
inline constexpr int32_t kAccountPageTag = 20000;
inline constexpr int32_t kLogonPageTag = 25000;
inline constexpr int32_t kNewPasswordPageTag = 30000;
void ensureFirstAccountPages();

// "+<code>  <chinese>" of the stored country, or the prompt to choose one.
std::string regionTitle();
// An edit of a field capped at `cap` characters: deleting is always allowed,
// typing or pasting only where the edit starts before the cap.
bool cappedEditAllowed(plat::Range range, const std::string& replacement, size_t cap);

// Shared by the screens: show or hide a secret field by its toggle.
void toggleSecret(plat::TextField& field, plat::Button& toggle);

class YTLogonViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTLogonViewController)
    ~YTLogonViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void regionCilck(plat::ViewPtr sender);
    void HideCilck(plat::ViewPtr sender);
    void ForgotPwdCilck(plat::ViewPtr sender);
    void LogonCilck(plat::ViewPtr sender);
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void animationTimerDidFired();
    bool textFieldShouldReturn(plat::TextField& tf) override;
    // The messaging log-in's failure text by its error code.
    static std::string messagingFailureText(const std::optional<plat::ChatError>& error);

    bool ISFalg = true;
    std::shared_ptr<plat::ScrollView> scrollView;
    std::shared_ptr<plat::Timer> animationTimer;
    plat::ButtonPtr regionBtn;
    std::shared_ptr<plat::TextField> phoneTxt;
    std::shared_ptr<plat::TextField> pwdTxt;
    std::shared_ptr<plat::ProgressIndicator> hud;

private:
    void messagingFinished(const plat::Value& info, const std::optional<plat::ChatError>& error);
};

// The code page's countdown and its one button ("下一步" / "重新获取验证码").
struct CodePage {
    plat::LabelPtr phoneLab;
    std::shared_ptr<plat::TextField> Verificationtxt;
    plat::ButtonPtr VerificationBtn;
    plat::LabelPtr CountdownLab;
    std::shared_ptr<plat::Timer> timer;
    int CountdownTime = 60;

    void bind(plat::View& page, const std::shared_ptr<plat::TextFieldDelegate>& delegate);
    // The button follows the field: selected exactly when the field is empty.
    void VerificationChang();
    // One second; at the end the button follows the field and the count rests at 60.
    void timeReduce();
    // The same timer's next tick comes now: a running count goes on from
    // where it is, one at rest (60) starts.
    void restart();
    void pause();
};

class YTRegisterViewController : public YTBaseViewController,
                                 public plat::TextFieldDelegate,
                                 public plat::ScrollViewDelegate {
public:
    PLAT_CLASS_NAME(YTRegisterViewController)
    ~YTRegisterViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void regionCilck(plat::ViewPtr sender);
    void ServiceTermsCilck(plat::ViewPtr sender);
    void registerCilck(plat::ViewPtr sender);
    void VerificationCilck(plat::ViewPtr sender);
    void PwdCilck(plat::ViewPtr sender);
    void HideCilck(plat::ViewPtr sender);
    void HideTwoCilck(plat::ViewPtr sender);
    void backLeftCilck(plat::ViewPtr sender);
    void registerLoadData();
    void VerificationLoadData();
    void PwdLoadData();
    void registerSuccessful(const plat::Value& answer);
    void registerFailure(const plat::Value& failure);
    void VerificationSuccessful(const plat::Value& answer);
    void VerificationFailure(const plat::Value& failure);
    void PwdSuccessful(const plat::Value& answer);
    void PwdFailure(const plat::Value& failure);

    bool textFieldShouldReturn(plat::TextField& tf) override;
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    void scrollViewWillBeginDragging(plat::ScrollView& sv) override;
    void scrollViewDidEndDragging(plat::ScrollView& sv, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(plat::ScrollView& sv) override;

    int startContentOffsetX = 0, willEndContentOffsetX = 0, endContentOffsetX = 0;
    plat::ButtonPtr regionBtn;
    std::shared_ptr<plat::TextField> phoneTxt;
    CodePage code;
    std::shared_ptr<plat::TextField> nicknameTxt, pwdTxt, passwordTxt;
    std::shared_ptr<plat::ScrollView> scrollView;
    std::shared_ptr<plat::PageControl> pageControl;
    // Pages whose step is done (their dot shows "d_b").
    std::vector<bool> doneSteps = {false, false, false};

private:
    void showPage(int page);
    void refreshDots();
    // The scrollable width in pages.
    int pagesOpen() const;
    void setPagesOpen(int pages);
};

class YTForgotPasswordViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTForgotPasswordViewController)
    ~YTForgotPasswordViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    void regionCilck(plat::ViewPtr sender);
    void ForgotPwdCilck(plat::ViewPtr sender);
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void timeReduce();
    void ForgotPwdVerNotif();
    bool textFieldShouldReturn(plat::TextField& tf) override;
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;

    int CountdownTime = 60;
    plat::ButtonPtr regionBtn;
    std::shared_ptr<plat::TextField> phoneTxt;
    std::shared_ptr<plat::Timer> timer;
};

class YTForgotPwdVerViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTForgotPwdVerViewController)
    ~YTForgotPwdVerViewController() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void VerificationCilck(plat::ViewPtr sender);
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void WangLoadData();
    void WangSuccessful(const plat::Value& answer);
    void WangFailure(const plat::Value& failure);
    bool textFieldShouldReturn(plat::TextField& tf) override;

    std::string codeStr, phoneStr;
    CodePage code;
};

class YTForgotPwdResetViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTForgotPwdResetViewController)
    void viewDidLoad() override;
    void HideCilck(plat::ViewPtr sender);
    void HideTwoCilck(plat::ViewPtr sender);
    void ResetPwdCilck(plat::ViewPtr sender);
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    bool textFieldShouldReturn(plat::TextField& tf) override;
    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;

    std::shared_ptr<plat::TextField> pwdTxt, passwordTxt;
};

}  // namespace earlier
