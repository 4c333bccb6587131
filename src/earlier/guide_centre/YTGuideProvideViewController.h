/*
 * Declares a screen of fourteen services in rows 0 to 13, each with a key, a name and an on/off
 * state. The states are separate integers, and state(row) hands one out by reference, so code that
 * works by row can read or write it without naming the field.
 */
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
    // The length 14 matches names() and the fourteen state fields below. A new service needs an
    // entry in both lists, a field, and a wider row range in state() and switchButton().
    static const std::array<const char*, 14>& keys();
    // The services' names, one per row beside its picture.
    static const std::array<const char*, 14>& names();
    // One state per service, on when not 0, in the rows' order.
    int64_t tubuindex = 0, daicheindex = 0, jiejiindex = 0, jieji_daicheIndex = 0, fangyuanindex = 0,
            jiudianindex = 0, fangyuanindex2 = 0, qitaindex = 0, jingdianindex = 0, pengrenindex = 0, teseindex = 0,
            waibiindex = 0, xiyifuindex = 0, shangpingindex = 0;
    // The state of row 0..13.
    int64_t& state(int row);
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
