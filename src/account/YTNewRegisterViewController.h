#pragma once
// Registration, step 1: country, phone, the SMS code and its countdown, an
// optional invitation code and the acceptance of the disclaimer and agreement.

#include "account/AccountForms.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "shell/YTBaseViewController.h"

class YTNewRegisterViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTNewRegisterViewController)
    ~YTNewRegisterViewController() override;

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
    std::shared_ptr<plat::TextField> invitationTxt;
    plat::ButtonPtr selectedBtn;

    void regionCilck(plat::ViewPtr sender);
    void verificationdCilck(plat::ViewPtr sender);
    void selectedCilck(plat::ViewPtr sender);
    void disclaimerCilck(plat::ViewPtr sender);
    void agreementCilck(plat::ViewPtr sender);
    void nextStepCilck(plat::ViewPtr sender);
    void logonCilck(plat::ViewPtr sender);
    void tap();

    void registerLoadData();
    void registerSuccessful(const plat::Value& answer);
    void registerFailure(const plat::Value& failure);
    void VerificationLoadData();
    void VerificationSuccessful(const plat::Value& answer);
    void VerificationFailure(const plat::Value& failure);
    void timeReduce();

    void keyboardWillChangeFrame(const plat::Value& userInfo);
    void hideKeyboard(const plat::Value& userInfo);
    bool textFieldShouldReturn(plat::TextField& tf) override;

    // The disclaimer shown from the link.
    static std::string disclaimerText();
};
