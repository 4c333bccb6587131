#pragma once
// The guide-centre menu.

#include "shell/YTBaseViewController.h"

class YTGuideTwoViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideTwoViewController)
};
