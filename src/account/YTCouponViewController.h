#pragma once
// The coupon list.

#include "shell/YTBaseViewController.h"

class YTCouponViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTCouponViewController)
};
