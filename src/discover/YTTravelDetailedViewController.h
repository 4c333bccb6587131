#pragma once
// The city page.

#include "platform/foundation/Value.h"
#include "shell/YTBaseViewController.h"

class YTTravelDetailedViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTTravelDetailedViewController)

    // The city shown.
    plat::Value cityDic;
};
