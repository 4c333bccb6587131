#pragma once
// The introduction to becoming a guide.

#include "shell/YTBaseViewController.h"

class YTGuideApplicationViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideApplicationViewController)
};
