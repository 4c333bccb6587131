/*
 * Declares the screen that displays the stored account; its button leads through ReplaceCilck to
 * the entry form.
 */
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

// The bound Alipay account and the rules.
class YTGuideZhiFuBaoViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideZhiFuBaoViewController)
    plat::LabelPtr accountLab;
    plat::ButtonPtr replaceBtn;
    void viewDidLoad() override;
    void ReplaceCilck(plat::ViewPtr sender);
};

}  // namespace earlier
