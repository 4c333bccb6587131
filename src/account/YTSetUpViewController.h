#pragma once
// The settings screen.

#include "shell/YTBaseViewController.h"

class YTSetUpViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTSetUpViewController)
};
