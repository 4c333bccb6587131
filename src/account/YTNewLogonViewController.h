#pragma once
// The log-in screen, opened by the log-in gate in its own navigation stack.

#include "shell/YTBaseViewController.h"

class YTNewLogonViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTNewLogonViewController)
};
