#pragma once
// The booking form; the opener hands it what is booked.

#include "platform/foundation/Value.h"
#include "shell/YTBaseViewController.h"

class YTChoiceReserve15ViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTChoiceReserve15ViewController)

    plat::Value dataDic;
};
