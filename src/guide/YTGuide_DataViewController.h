#pragma once
// The guide's own data page.

#include "shell/YTBaseViewController.h"

class YTGuide_DataViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuide_DataViewController)
};
