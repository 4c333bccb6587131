#pragma once
// The featured-line page.

#include "platform/foundation/Value.h"
#include "shell/YTBaseViewController.h"

class YTChoiceDetailViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTChoiceDetailViewController)

    // The featured line shown.
    plat::Value dataDic;
};
