/*
 * Declares a screen built on the shared phone-and-code base, which owns the form fields, the
 * get-code button and the countdown, and adds its own field, button handlers and two load, success
 * and failure trios.
 */
#pragma once
// Registration, step 1: country, phone, the SMS code and its countdown, an
// optional invitation code and the acceptance of the disclaimer and agreement.

#include "account/YTPhoneCodeViewController.h"

class YTNewRegisterViewController : public YTPhoneCodeViewController {
public:
    PLAT_CLASS_NAME(YTNewRegisterViewController)
    ~YTNewRegisterViewController() override;

    void viewDidLoad() override;
    // An override has to call the base version, which stops the countdown once the screen has left
    // the navigation stack.
    void viewDidDisappear(bool animated) override;

    std::shared_ptr<plat::TextField> invitationTxt;
    plat::ButtonPtr selectedBtn;

    // Pure virtual in the base, whose bindPhoneAndCode wires it to the get-code button, so this
    // screen has to define it.
    void verificationdCilck(plat::ViewPtr sender) override;
    void selectedCilck(plat::ViewPtr sender);
    void disclaimerCilck(plat::ViewPtr sender);
    void agreementCilck(plat::ViewPtr sender);
    void nextStepCilck(plat::ViewPtr sender);
    void logonCilck(plat::ViewPtr sender);

    void registerLoadData();
    void registerSuccessful(const plat::Value& answer);
    void registerFailure(const plat::Value& failure);
    void VerificationLoadData();
    void VerificationSuccessful(const plat::Value& answer);
    void VerificationFailure(const plat::Value& failure);

    void keyboardWillChangeFrame(const plat::Value& userInfo);
    void hideKeyboard(const plat::Value& userInfo);

};
