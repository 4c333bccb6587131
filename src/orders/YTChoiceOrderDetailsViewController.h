#pragma once
// The featured-line order detail; the opener sets the order and whose view it is.

#include <string>

#include "shell/YTBaseViewController.h"

class YTChoiceOrderDetailsViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTChoiceOrderDetailsViewController)

    std::string orderID;
    // The guide's view of the order (else the traveller's).
    bool isGuide = false;
};
