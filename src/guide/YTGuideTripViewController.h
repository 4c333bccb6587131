#pragma once
// The guide's schedule of free and busy days; its calendar comes with the offerings screens.

#include "shell/YTBaseViewController.h"

class YTGuideTripViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideTripViewController)
    void viewDidLoad() override;
};
