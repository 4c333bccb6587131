#pragma once
// The sex chooser of the personal data: "男" sent as "1", "女" as "0".

#include <string>

#include "account/YTProfileFieldViewController.h"

class YTEdit_SexViewController : public YTProfileFieldViewController {
public:
    PLAT_CLASS_NAME(YTEdit_SexViewController)
    static constexpr int64_t kMaleTag = 200;
    static constexpr int64_t kFemaleTag = 201;

    // The sex as shown on the personal data ("男", "女" or empty).
    std::string sexStr;

    void viewDidLoad() override;
    void sexCilck(plat::ViewPtr sender);
};
