/*
 * Declares the entry screen whose two buttons lead to registration and log-in and whose back
 * button dismisses it.
 */
#pragma once

#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTChooseLogViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTChooseLogViewController)
    void viewDidLoad() override;
    void RegistreCilck(plat::ViewPtr sender);
    void LogonCilck(plat::ViewPtr sender);
    void backClick(plat::ViewPtr sender) override;
};

}  // namespace earlier
