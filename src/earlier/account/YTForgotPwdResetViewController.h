/*
 * Declares the page that takes a new password in two matching entries, sends it to the server and
 * then leaves the recovery pages.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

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

    // Both are empty until viewDidLoad takes them from the form, and the button handlers use them
    // without a test, so those must not run earlier.
    std::shared_ptr<plat::TextField> pwdTxt, passwordTxt;
};

}  // namespace earlier
