#pragma once
// The personal data screen.

#include "shell/YTBaseViewController.h"

class YTEditDataViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTEditDataViewController)
};
