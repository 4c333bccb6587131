#pragma once
// The points mall.

#include "shell/YTBaseViewController.h"

class YTMallViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTMallViewController)
};
