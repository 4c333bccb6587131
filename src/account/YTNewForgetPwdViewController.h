/*
 * Adds the recovery requests to the shared phone-and-code form: one pair of handlers answers the
 * sending of a code, the other pair answers its check before the reset screen opens.
 */
#pragma once
// Password recovery, step 1: proves the phone with an SMS code.

#include "account/YTPhoneCodeViewController.h"

class YTNewForgetPwdViewController : public YTPhoneCodeViewController {
public:
    PLAT_CLASS_NAME(YTNewForgetPwdViewController)

    void viewDidLoad() override;

    void verificationdCilck(plat::ViewPtr sender) override;
    void completeCilck(plat::ViewPtr sender);

    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void VerificationSuccessful(const plat::Value& answer);
    void VerificationFailure(const plat::Value& failure);
};
