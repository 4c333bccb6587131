#pragma once
// The guide's day-by-day itinerary of an order; the traveller may confirm or reject it.

#include <string>

#include "platform/foundation/Value.h"
#include "shell/YTBaseViewController.h"

class YTSeeTripViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTSeeTripViewController)

    // Set by the opener: the order ("id", "travel_status").
    plat::Value guidDic = plat::Value::object();
    // "游客" lets the traveller answer; anything else only shows.
    std::string GuidStr;

    void viewDidLoad() override;
};
