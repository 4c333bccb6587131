#pragma once
// Password recovery, step 2: the new password, for the phone the server
// remembers from step 1's code check.

#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class YTNewForgetPwdz_ResetViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTNewForgetPwdz_ResetViewController)

    void viewDidLoad() override;

    std::shared_ptr<plat::TextField> passwrodTxt;
    std::shared_ptr<plat::TextField> pwdTxt;

    void completeCilck(plat::ViewPtr sender);
    void tap();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);

    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
};
