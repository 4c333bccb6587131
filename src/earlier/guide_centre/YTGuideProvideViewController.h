#pragma once

#include <array>
#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTGuideProvideViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTGuideProvideViewController)
    static constexpr int64_t kFirstSwitchTag = 300;
    static const std::array<const char*, 14>& keys();
    std::array<int64_t, 14> states{};
    bool isSucc = false;
    std::shared_ptr<plat::ScrollView> scrollView;
    void viewDidLoad() override;
    void ProvideCilck(plat::ViewPtr sender);
    void PreservationClick(plat::ViewPtr sender) override;
    void ProvideLoadDatas();
    void ProvideSuccessful(const plat::Value& answer);
    void ProvideFailure(const plat::Value& answer);
    void LoginSuccessful(const plat::Value& answer) override;
    plat::ButtonPtr switchButton(int row) const;  // row 0..13

private:
    void showSwitch(int row);
};

}  // namespace earlier
