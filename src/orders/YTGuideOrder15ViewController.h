#pragma once
// The guide's order list (a server page); its content comes with the order screens.

#include "shell/YTBaseViewController.h"

class YTGuideOrder15ViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideOrder15ViewController)
    void viewDidLoad() override;
};
