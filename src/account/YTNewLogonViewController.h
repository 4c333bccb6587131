/*
 * Declares the phone-and-password form and the two-stage log-in behind it. Button handlers lead
 * through LoadData to Successful or Failure, and Successful hands over to chatLoginFinished, which
 * decides whether the screen closes. The text fields report to the screen itself as their
 * delegate.
 */
#pragma once
// The log-in screen, opened by the log-in gate in its own navigation stack.

#include <optional>

#include "platform/services/ChatClient.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class YTNewLogonViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTNewLogonViewController)
    ~YTNewLogonViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // This pointer and the four below are null until viewDidLoad sets them, so the handlers that
    // use them need a loaded view.
    std::shared_ptr<plat::ScrollView> scrollView;
    std::shared_ptr<plat::TextField> regionTxt;
    plat::LabelPtr regionLab;
    std::shared_ptr<plat::TextField> phoneTxt;
    std::shared_ptr<plat::TextField> pwdTxt;

    void LogonCilck(plat::ViewPtr sender);
    void regionCilck(plat::ViewPtr sender);
    void registerCilck(plat::ViewPtr sender);
    void ForgotPwdCilck(plat::ViewPtr sender);
    void backClick(plat::ViewPtr sender) override;
    void tap();

    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    // The messaging log-in's completion.
    void chatLoginFinished(const plat::Value& info, const std::optional<plat::ChatError>& error);
    // The toast of a failed messaging log-in.
    static std::string chatLoginFailureText(const std::optional<plat::ChatError>& error);

    void keyboardWillChangeFrame(const plat::Value& userInfo);
    void hideKeyboard(const plat::Value& userInfo);
    bool textFieldShouldReturn(plat::TextField& tf) override;

private:
    // Ends the screen both after a full log-in and when the user gives up with the back button.
    void close();
};
