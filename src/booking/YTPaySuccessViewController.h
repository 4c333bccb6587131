#pragma once
// The last screen of a payment: the paid order summed up, a way to its detail
// ("查看订单详情") and back to the root screen ("完成"). No back button, no
// swipe-back.

#include "platform/foundation/Value.h"
#include "screenkit/YTBaseViewController.h"

class YTPaySuccessViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTPaySuccessViewController)

    // The payment result record.
    plat::Value guideDic;

    void viewDidLoad() override;
    void orderCilck();
    void modifyClick(plat::ViewPtr sender) override;
    bool enablePanBack(plat::NavigationController& nav) override { return false; }

    // "yyyy-MM-dd HH:mm:ss" of milliseconds since 1970, whole seconds.
    static std::string tradeTime(const plat::Value& createDate);
};
