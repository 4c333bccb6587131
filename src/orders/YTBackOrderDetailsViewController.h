#pragma once
// The refund information of one order: what was booked, the refund state, the
// order amount against what the cancellation policy gives back, and the
// policy's rules with the one that applies in red. Display only.

#include "platform/foundation/Value.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/YTBaseViewController.h"

class YTBackOrderDetailsViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTBackOrderDetailsViewController)

    // Set by the opener: the order ("id", "status", optionally
    // "present_content"), and whether it is a featured-line order.
    plat::Value guideDic = plat::Value::object();
    bool isChoice = false;

    plat::Value back_orderDic = plat::Value::object();
    std::shared_ptr<plat::ScrollView> scrollView;

    void viewDidLoad() override;
    void LoginSuccessful(const plat::Value& answer) override;

    void RefundLoadData();
    void RefundSuccessful(const plat::Value& answer);
    void RefundFailure(const plat::Value& answer);
    void backOrderView();
};
