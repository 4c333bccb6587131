#pragma once
// The booking form; the opener hands it what is booked.

#include "platform/foundation/Value.h"
#include "shell/YTBaseViewController.h"

class YTTravelReserveViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTTravelReserveViewController)

    plat::Value dataDic;
};
