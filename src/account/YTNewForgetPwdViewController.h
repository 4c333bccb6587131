#pragma once
// Password recovery, step 1: proves the phone with an SMS code.

#include "account/AccountForms.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "shell/YTBaseViewController.h"

class YTNewForgetPwdViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTNewForgetPwdViewController)
    ~YTNewForgetPwdViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // CountdownTime and the timer of the get-code button.
    account::SmsCountdown countdown;
    std::shared_ptr<plat::ScrollView> scrollView;
    std::shared_ptr<plat::TextField> regionTxt;
    plat::LabelPtr regionLab;
    std::shared_ptr<plat::TextField> phoneTxt;
    plat::ButtonPtr VerificationBtn;
    std::shared_ptr<plat::TextField> VerificationTxt;

    void regionCilck(plat::ViewPtr sender);
    void verificationdCilck(plat::ViewPtr sender);
    void completeCilck(plat::ViewPtr sender);
    void timeReduce();
    void tap();

    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void VerificationSuccessful(const plat::Value& answer);
    void VerificationFailure(const plat::Value& failure);
    bool textFieldShouldReturn(plat::TextField& tf) override;
};
