#pragma once
// The coupon chooser: the server's page of the coupons usable for one booking.
// The chosen coupon goes back to the opener with the notification
// "WebCouponViewController" (user info: the page's JSON object plus "json",
// the page's text), and the chooser pops itself.

#include <string>

#include "screenkit/WebBridge.h"

class YTWebCouponViewController : public YTPageScreenViewController {
public:
    PLAT_CLASS_NAME(YTWebCouponViewController)
    static constexpr const char* kChosenNotification = "WebCouponViewController";

    YTWebCouponViewController();

    // The booking's CouponQueryRecord text, set before the push.
    std::string JsionStr;
    // The "qid" of the coupon chosen so far; empty when none.
    std::string CouponID;
    // Never read.
    plat::Value dataDic;

    void viewDidLoad() override;
    // "使用规则": the rules screen.
    void modifyClick(plat::ViewPtr sender) override;

    void loadCompleted(const std::string& argument) override;
    void sendDataFromClient(const std::string& argument) override;

    // "/ticket/jsp/enable?plainText=<JsionStr percent-encoded>".
    std::string pagePath() const;
};
