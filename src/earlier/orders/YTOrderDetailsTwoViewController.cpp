/*
 * Shows an order to the traveller and lets them pay, see the itinerary or comment, depending on
 * its state. viewDidLoad stacks the rows, each placed at the bottom edge of the one before, and
 * picks the buttons; for an unpaid order it also starts a countdown that ends payment.
 * paymentJiemian adds the payment panel to the same outer scroll view, and backIndxe records
 * whether Back should close that panel or leave the screen. The countdown, expired_ and the
 * panel's timeIsUp check together decide whether payment is still open.
 */
#include "earlier/orders/YTOrderDetailsTwoViewController.h"

#include <memory>

#include "earlier/booking/PaymentPanel.h"
#include "earlier/orders/DetailScreen.h"
#include "earlier/orders/OrderRecords.h"
#include "earlier/orders/OrderViews.h"
#include "orders/YTSeeTripViewController.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Animation.h"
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
#include "rules/AnswerCounts.h"

using namespace plat;

namespace earlier::orders {

namespace {

const Color kRowValue = Color::rgb(50, 50, 50);

const Color kOrange = Color::rgb(251, 163, 43);

const Color kBlue = Color::rgb(27, 158, 252);

}  // namespace

void YTOrderDetailsTwoViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    buildHead("订单详情");
    buildPeerStrip(true)->addTarget(this, &YTOrderDetailsTwoViewController::chatCilck, TouchUpInside);

    // The head and the peer strip take the top 240 points. Scrolling by hand is off, so only code
    // moves between the three panes, each h - 240 high; the order rows scroll in their own view in
    // the first pane.
    totalscrollView = std::make_shared<ScrollView>(Rect{0, 240, w, h - 240});
    totalscrollView->bounces = false;
    totalscrollView->showsVerticalScrollIndicator = false;
    totalscrollView->scrollEnabled = false;
    totalscrollView->setContentSize({w, 3 * (h - 240)});
    root->addSubview(totalscrollView);
    scrollView = std::make_shared<ScrollView>(Rect{0, 0, w, h - 240});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    totalscrollView->addSubview(scrollView);
    auto page = scrollView;

    double y = sectionHeader(page, 0, "订单信息");
    y = sectionRow(page, y, 50, "订单编号", 100, guideDic["id"].stringValue(), 15, true)->frame().maxY();
    y = sectionRow(page, y, 50, "创建时间", 100, createTimeText(guideDic, "yyy-MM-dd HH:mm"), 15, false)->frame().maxY();
    auto stateRow = sectionRow(page, y, 50, "订单状态", 100, "", 15, false);
    // The row was made with an empty value, so its label is looked up by identifier. The cast is
    // unchecked: the view named "value" must be a Label.
    for (auto& s : stateRow->subviews())
        if (s->accessibilityIdentifier == "value") {
            auto l = std::static_pointer_cast<Label>(s);
            // The rated state is tested before pay_status, so a rated order reads as rated
            // whatever its payment field holds. The buttons at the bottom use the same order of
            // tests; keep the two in step.
            if (stasindxe == 2) {
                l->setText("已评价");
                l->textColor = Color::rgb(153, 153, 153);
            } else if (guideDic["pay_status"].intValue() != 0) {
                l->setText("已付款");
                l->textColor = kBlue;
            } else {
                l->setText("未付款");
                l->textColor = Color::red();
            }
        }
    endSection(stateRow);
    y = stateRow->frame().maxY();

    y = detailAndRemarkRows(page, y);
    auto policy = sectionRow(page, y, 50, "退订政策", 100, "", 15, false);
    auto level = makeLabel(policy, {120, 0, w - 160, 50}, Font::system(16), Color::red(), policyLevel(guideDic),
                           TextAlignment::Right);
    level->accessibilityIdentifier = "policyLevel";
    // A picture no wider than 1 point is treated as not available, and a text arrow is drawn in
    // its place.
    if (imageNamed("me_list_icon4")->size().width > 1) {
        auto arrow = std::make_shared<ImageView>(Rect{w - 35, 17, 10, 15});
        arrow->setImage(imageNamed("me_list_icon4"));
        policy->addSubview(arrow);
    } else {
        makeLabel(policy, {w - 36, 0, 16, 50}, Font::system(18), Color::lightGray(), "›");
    }
    // Covers the whole row and is added last, above the label and the arrow, so a tap anywhere on
    // the row reaches it.
    auto policyButton = std::make_shared<Button>(Rect{0, 0, w, 50});
    policyButton->accessibilityIdentifier = "policyRow";
    // The cast makes the target's type match the handler, which is a member of the base class.
    policyButton->addTarget(static_cast<EarlierDetailScreen*>(this), &EarlierDetailScreen::tuidingCilck, TouchUpInside);
    policy->addSubview(policyButton);
    y = policy->frame().maxY();
    y = feeRow(page, y);
    auto insurance = makeLabel(page, {w - 195, y + 10, 185, 20}, Font::system(12), kRowValue,
                               "赠：价值23万的意外旅行伤害险", TextAlignment::Center);
    insurance->setBackgroundColor(Color::rgb(255, 240, 220));

    auto bottom = std::make_shared<View>(Rect{0, y + 100, w, 60});
    page->addSubview(bottom);
    if (stasindxe == 2) {
        makeButton(bottom, {0, 0, w, 60}, "查看行程", kBlue)
            ->addTarget(this, &YTOrderDetailsTwoViewController::tripClick, TouchUpInside);
    } else if (guideDic["pay_status"].intValue() != 0) {
        makeButton(bottom, {0, 0, w / 2, 60}, "查看行程", kBlue)
            ->addTarget(this, &YTOrderDetailsTwoViewController::tripClick, TouchUpInside);
        makeButton(bottom, {w / 2, 0, w / 2, 60}, "去评论", kOrange)
            ->addTarget(this, &YTOrderDetailsTwoViewController::commentClick, TouchUpInside);
    } else {
        auto left = std::make_shared<View>(Rect{0, 0, w / 2, 60});
        left->setBackgroundColor(Color::rgb(182, 182, 182));
        bottom->addSubview(left);
        makeLabel(left, {0, 5, w / 2, 10}, Font::system(10), Color::white(), "订单有效时间", TextAlignment::Center);
        // The time left when the order was read, less shijianindxe: 900 and 30 give 870. The bound
        // of 2 to the power 30 leaves room in an int, so the subtraction does not overflow while
        // shijianindxe is smaller than that in magnitude.
        const int seconds = rules::boundedInt(guideDic["seconds"], -(1 << 30), 1 << 30) - shijianindxe;
        shijianLab = makeLabel(left, {0, 15, w / 2, 30}, Font::boldSystem(17), Color::white(), countdownText(seconds),
                               TextAlignment::Center);
        shijianLab->accessibilityIdentifier = "shijianLab";
        payButton = makeButton(bottom, {w / 2, 0, w / 2, 60}, "立即支付", kOrange);
        payButton->addTarget(this, &YTOrderDetailsTwoViewController::PayCilck, TouchUpInside);
        // The countdown belongs to this screen, so a strong reference in its callback would keep
        // the screen alive through itself.
        std::weak_ptr<YTOrderDetailsTwoViewController> weak =
            std::static_pointer_cast<YTOrderDetailsTwoViewController>(shared_from_this());
        // Uses shijianLab and payButton unchecked, so both must be created before the countdown
        // starts.
        auto onTick = [weak](int left) {
            auto me = weak.lock();
            if (!me) return;
            me->shijianLab->setText(countdownText(left));
            if (left > 0) return;
            // Time is up: this order is marked here; screens above stay.
            me->expired_ = true;
            me->payButton->setTitle("订单已过期");
            me->payButton->setBackgroundColor(Color::rgb(182, 182, 182));
        };
        countdown.start(seconds, onTick);
        // An order that is already out of time is shown as expired at once, without waiting for a
        // tick. With -5 seconds the value becomes 0, the button changes its title and PayCilck
        // refuses.
        if (seconds < 1) {
            countdown.value = 0;
            onTick(0);
        }
    }
    // The bottom bar starts at y + 100 and is 60 high, so the content ends exactly at its lower
    // edge.
    page->setContentSize({w, y + 160});
    backIndxe = 2;
    paymentJiemian();
    // Opens directly on the third pane, two pane heights down. backIndxe stays 2, so Back then
    // goes straight to the base class.
    if (isBack) totalscrollView->setContentOffset({0, 2 * totalscrollView->bounds().height()});
}

// Checks the time at the moment of the tap, as the button stays tappable after expiry. Setting
// backIndxe to 3 makes the next Back close the panel.
void YTOrderDetailsTwoViewController::PayCilck(ViewPtr) {
    if (expired_ || countdown.value < 1) {
        alertString("订单已超过支付时间");
        return;
    }
    backIndxe = 3;
    panel->slideIn();
}

void YTOrderDetailsTwoViewController::paymentJiemian() {
    buildPanel(earlier::PaymentPanel::Host::OrderDetailsTwo, InterfaceIndex, totalscrollView);
    std::weak_ptr<YTOrderDetailsTwoViewController> weak =
        std::static_pointer_cast<YTOrderDetailsTwoViewController>(shared_from_this());
    // Lets the panel ask about the deadline itself, since time can run out while it is open. If
    // the screen is gone, the answer is that time is up.
    panel->timeIsUp = [weak] {
        auto me = weak.lock();
        return !me || me->expired_ || me->countdown.value < 1;
    };
}

void YTOrderDetailsTwoViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // The panel is null until viewDidLoad has run paymentJiemian. Unlike a screen with its own
    // flag, this one leaves it to the panel what to repeat.
    if (panel) panel->repeatAfterLogin();
}

// With the panel in view the first Back only slides it out and resets backIndxe to 2; the next one
// leaves the screen.
void YTOrderDetailsTwoViewController::backClick(ViewPtr sender) {
    if (backIndxe != 2) {
        backIndxe = 2;
        if (panel) panel->slideOut();
        return;
    }
    YTBaseViewController::backClick(sender);
}

void YTOrderDetailsTwoViewController::chatCilck(ViewPtr) { openChat(*this, guideDic, "area_id"); }

void YTOrderDetailsTwoViewController::commentClick(ViewPtr) {
    // The text warns that the service fee is paid out to the guide once the comment is made, so
    // the question must come before any rating.
    confirmRating("是否立即评论？评论以后您的服务费将直接打入小9账上，请您完成行程以后再评论哦。");
}

void YTOrderDetailsTwoViewController::tripClick(ViewPtr) {
    if (hasItinerary(guideDic)) {
        auto trip = std::make_shared<YTSeeTripViewController>();
        trip->guidDic = guideDic;
        trip->GuidStr = "游客";
        push(*this, trip);
        return;
    }
    // Without an itinerary, a rated order is reported as completed, while one still open tells the
    // traveller to contact the guide.
    alertString(stasindxe == 2 ? "订单已完成" : "小9还没给您制定行程，请联系小9");
}

}  // namespace earlier::orders
