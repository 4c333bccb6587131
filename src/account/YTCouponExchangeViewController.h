/*
 * Declares a one-field form that is its own text-field delegate. The button handler leads to
 * LoadData, whose request ends in Successful or Failure, and LoginSuccessful sends the code again
 * after a renewed login.
 */
#pragma once
// Redeeming a code for a coupon.

#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class YTCouponExchangeViewController : public YTBaseViewController, public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTCouponExchangeViewController)

    void viewDidLoad() override;
    void touchesEnded(plat::Point p) override;

    plat::TextFieldPtr redeemTxt;
    plat::ButtonPtr redeemBtn;

    void redeemCilck(const plat::ViewPtr& sender);
    void LoadData();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    void LoginSuccessful(const plat::Value& answer) override;

    bool textFieldShouldReturn(plat::TextField& tf) override;
};
