#pragma once

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTGuideViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideViewController)
    enum : int64_t { kTripRow = 700, kScheduleRow, kProvideRow, kPolicyRow, kOrdersRow, kPayRow };
    std::shared_ptr<plat::ScrollView> scrollView;
    void viewDidLoad() override;
    void GuideCilck(plat::ViewPtr sender);
    // The gate of the policy row: "changes" without "B" means already chosen.
    static bool mayChoosePolicy(const plat::Value& user);
};

}  // namespace earlier
