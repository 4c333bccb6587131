#pragma once
// The guide's itinerary editor for one order: a section per day, a row per item.

#include <string>

#include "platform/foundation/Value.h"
#include "shell/YTBaseViewController.h"

class YTFormulateTripViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTFormulateTripViewController)

    // Set by the opener: the order (only "id" is read).
    plat::Value guidDic = plat::Value::object();
    // "制定" for a first itinerary, "修改" for one the traveller rejected.
    std::string jiemianCtr;

    void viewDidLoad() override;
};
