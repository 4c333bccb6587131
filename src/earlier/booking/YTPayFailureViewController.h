/*
 * Declares a screen that builds on the base page in viewDidLoad.
 */
#pragma once

#include "screenkit/YTBaseViewController.h"

class YTPayFailureViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTPayFailureViewController)
    void viewDidLoad() override;
};
