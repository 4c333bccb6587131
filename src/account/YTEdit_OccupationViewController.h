#pragma once
// The occupation chooser of the personal data: one row per entry; the
// chosen entry's text is sent and stored unchanged.

#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "account/YTProfileFieldViewController.h"

class YTEdit_OccupationViewController : public YTProfileFieldViewController {
public:
    PLAT_CLASS_NAME(YTEdit_OccupationViewController)
    static constexpr int64_t kFirstRowTag = 200;

    std::string neiRongStr;
    // The entries offered; the ten default ones when left empty.
    std::vector<std::string> dataAry;
    std::shared_ptr<plat::ScrollView> scrollView;

    static const std::vector<std::string>& defaultOccupations();

    void viewDidLoad() override;
    void occupationCilck(plat::ViewPtr sender);
};
