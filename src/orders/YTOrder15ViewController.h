#pragma once
// The traveller's order list.

#include "shell/YTBaseViewController.h"

class YTOrder15ViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTOrder15ViewController)
};
