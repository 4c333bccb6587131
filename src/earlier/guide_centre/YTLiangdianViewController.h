/*
 * Declares a screen whose own set-up is all done in viewDidLoad.
 */
#pragma once

#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTLiangdianViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTLiangdianViewController)
    void viewDidLoad() override;
};

}  // namespace earlier
