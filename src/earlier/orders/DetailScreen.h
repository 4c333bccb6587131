#pragma once

#include <functional>
#include <memory>
#include <string>

#include "earlier/booking/PaymentPanel.h"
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
#include "screenkit/YTBaseViewController.h"

namespace earlier::orders {

// A once-a-second countdown of seconds left to pay, on the run loop's timer.
class PayCountdown {
public:
    ~PayCountdown();
    void start(int seconds, std::function<void(int)> tick);
    void stop();
    int value = 0;
    bool running() const { return timer_ && timer_->fireDate() < plat::kDistantFuture; }

private:
    std::shared_ptr<plat::Timer> timer_;
    std::function<void(int)> tick_;
};

// "%d分钟%d秒", or "0分0秒" below 1.
std::string countdownText(int seconds);
// "%d分钟%d秒" always, down to "0分钟0秒" (the first detail's label).
std::string minutesSecondsText(int seconds);

// What the three service-order details share: the bar over the picture,
// rows of a section, the policy overlay.
class EarlierDetailScreen : public YTBaseViewController {
public:
    plat::Value guideDic = plat::Value::object();
    std::shared_ptr<plat::ScrollView> scrollView;
    plat::ViewPtr tuidingView;

    // The payment panel of the two traveller's details (none on the guide's).
    std::shared_ptr<earlier::PaymentPanel> panel;
    std::shared_ptr<plat::ScrollView> paymentScrollView;
    plat::LabelPtr nomeyLab3, shijianLab2;
    plat::ViewPtr paymentSuccView, passportView;
    int daojishi2 = 10;

    void touchesBegan(plat::Point p) override;
    void tuidingCilck(plat::ViewPtr sender);
    // The panel's buttons.
    void PaymentCilck(plat::ViewPtr sender);
    // The passport-review notice of the signed-in account; a touch closes it.
    void AuditPassport();

protected:
    // Bar over the destination picture; returns the picture's bottom.
    double buildHead(const std::string& barTitle);
    // The white strip under the picture with the chat button (returned, for the caller to wire),
    // the other side's avatar ("head" in place of a missing one when asked) and name over it.
    plat::ButtonPtr buildPeerStrip(bool headWhenNoIcon);
    // Asks before opening the rating of this order: once rated, the guide is paid.
    void confirmRating(const std::string& message);
    // A section header at y; returns its bottom.
    double sectionHeader(const plat::ViewPtr& in, double y, const std::string& text);
    // A white row; returns it (its bottom is the next row's y).
    plat::ViewPtr sectionRow(const plat::ViewPtr& in, double y, double height, const std::string& title,
                             double titleWidth, const std::string& value, double valueFont, bool first);
    // Grows a row to fit a multi-line value taller than `fitsUpTo`: the value
    // then takes its measured size, 10 below the row's top, and the row ends 10 under it.
    void fitRowValue(const plat::ViewPtr& row, double valueFont, double fitsUpTo);
    // The last row of a section: its bottom line runs across the whole width.
    static void endSection(const plat::ViewPtr& row);
    // The service cards of the order and its travel remark, from y; returns their bottom.
    double detailAndRemarkRows(const plat::ViewPtr& page, double y);
    // The order's amount in yuan, the digits large; returns the row's bottom.
    double feeRow(const plat::ViewPtr& page, double y);
    // Builds the payment panel in the container, for this order.
    void buildPanel(earlier::PaymentPanel::Host kind, int& retry, const std::shared_ptr<plat::ScrollView>& container);
    std::shared_ptr<plat::ScrollView> panelContainer_;
};

}  // namespace earlier::orders
