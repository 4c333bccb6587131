#pragma once
// The guide's services (a server page); its content comes with the offerings screens.

#include "shell/YTBaseViewController.h"

class YTServiceManagementViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTServiceManagementViewController)
    void viewDidLoad() override;
};
