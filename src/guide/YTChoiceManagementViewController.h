#pragma once
// The guide's featured lines (a server page); its content comes with the offerings screens.

#include "shell/YTBaseViewController.h"

class YTChoiceManagementViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTChoiceManagementViewController)
    void viewDidLoad() override;
};
