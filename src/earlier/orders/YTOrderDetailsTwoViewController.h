/*
 * Declares an order detail screen that keeps a payment countdown, its label and a pay button next
 * to a private expired flag. Back presses and login answers reach it through overrides of the base
 * screen's hooks, while the other click handlers take the view that was pressed.
 */
#pragma once

#include <memory>

#include "earlier/orders/DetailScreen.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace earlier::orders {

class YTOrderDetailsTwoViewController : public EarlierDetailScreen {
public:
    PLAT_CLASS_NAME(YTOrderDetailsTwoViewController)
    int stasindxe = 0;
    int shijianindxe = 0;
    bool isBack = false;
    // Starts at 2 where the other indices start at 0, so a creator that never sets it gets 2.
    int backIndxe = 2;
    // The payment panel's retry state: 1 Alipay, 2 WeChat Pay, 3 the result query.
    int InterfaceIndex = 0;
    // Held by value, so it is destroyed together with the screen.
    PayCountdown countdown;
    plat::LabelPtr shijianLab;
    plat::ButtonPtr payButton;
    std::shared_ptr<plat::ScrollView> totalscrollView;

    void viewDidLoad() override;
    void backClick(plat::ViewPtr sender) override;
    void chatCilck(plat::ViewPtr sender);
    void commentClick(plat::ViewPtr sender);
    void tripClick(plat::ViewPtr sender);
    void PayCilck(plat::ViewPtr sender);
    void LoginSuccessful(const plat::Value& answer) override;
    void paymentJiemian();
    bool timeUp() const { return expired_; }

private:
    // Outside code can read this through timeUp() but has no way to set it.
    bool expired_ = false;
};

}  // namespace earlier::orders
