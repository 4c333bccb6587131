#pragma once
// Registration, step 2: the password typed twice; the server ties it to the
// phone checked in step 1 through the session cookie.

#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class YTRegister_PwdViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTRegister_PwdViewController)

    void viewDidLoad() override;

    std::string invite_codeStr;
    std::shared_ptr<plat::TextField> passwrodTxt;
    std::shared_ptr<plat::TextField> pwdTxt;

    void completeCilck(plat::ViewPtr sender);
    void tap();
    void PwdLoadData();
    void PwdSuccessful(const plat::Value& answer);
    void PwdFailure(const plat::Value& failure);

    bool textFieldShouldChangeCharactersInRange(plat::TextField& tf, plat::Range range,
                                                const std::string& replacement) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;
};
