/*
 * Declares the log-in screen. The server's answer enters through Successful or Failure, while the
 * messaging result has its own private end step, since it is reached only from the callback made
 * in Successful.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/Control.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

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

    // Direction of the map pan: true while the offset grows. Starting true sends the first run to
    // the right from offset 0.
    bool ISFalg = true;
    std::shared_ptr<plat::ScrollView> scrollView;
    // Made once in viewDidLoad. After viewDidDisappear has stopped it, no method of this class
    // starts it again.
    std::shared_ptr<plat::Timer> animationTimer;
    plat::ButtonPtr regionBtn;
    std::shared_ptr<plat::TextField> phoneTxt;
    std::shared_ptr<plat::TextField> pwdTxt;
    // Set only between the server's answer and the end of the messaging log-in, and null
    // otherwise.
    std::shared_ptr<plat::ProgressIndicator> hud;

private:
    void messagingFinished(const plat::Value& info, const std::optional<plat::ChatError>& error);
};

}  // namespace earlier
