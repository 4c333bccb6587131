#pragma once
// The guide-service order detail; the opener sets the order and whose view it is.

#include <string>

#include "shell/YTBaseViewController.h"

class YTOrderDetails15ViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTOrderDetails15ViewController)

    std::string orderID;
    // The guide's view of the order (else the traveller's).
    bool isGuide = false;
};
