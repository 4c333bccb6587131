/*
 * Carries an order through Alipay or WeChat payment on behalf of three kinds of host screen, and
 * writes its views and counters through the pointers in b_. A button tap asks the server for
 * prepay data, hands that to the wallet app, and a report back starts a ten-second countdown
 * before the server is asked for the result. stage_ records how far this has gone, and decides
 * which reports count and when a new payment is refused. If the login lapses on the way, the step
 * stored through b_.retry can be repeated by repeatAfterLogin. The passport notice at the end is
 * separate and shares no payment state.
 */
#include "earlier/booking/PaymentPanel.h"

#include <algorithm>

#include "chat/ChatViewController.h"
#include "earlier/booking/PageParts.h"
#include "earlier/booking/RegisteredScreen.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/ImageLoader.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/ChatClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "rules/ChatRecords.h"

using namespace plat;
using namespace earlier::parts;

namespace earlier {

namespace {

const Color kOrange = Color::rgb(253, 163, 43);
// Adding and removing the observer must use this same name, or the removal would miss it.
const char* const kWeixin = "weixinzhifu";

}  // namespace

// The host is used by reference, so it must outlive the panel. The panel itself must be held by a
// shared_ptr, since its callbacks are built with weak_from_this.
PaymentPanel::PaymentPanel(YTBaseViewController& host, Host kind, Binding binding)
    : host_(host), kind_(kind), b_(binding) {}

// The timer's closure holds the panel weakly, so the panel can be destroyed while a countdown is
// still scheduled; the timer is stopped here.
PaymentPanel::~PaymentPanel() {
    if (timer_) timer_->invalidate();
    NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this));
}

// Tags depend on the host, so the same number can mean different buttons: 602 is help on
// OrderDetailsTwo but the blank slot on OrderDetails, where help is 603.
int64_t PaymentPanel::alipayTag() const { return kind_ == Host::Booking ? 900 : 600; }
int64_t PaymentPanel::wechatTag() const { return kind_ == Host::Booking ? 901 : 601; }
int64_t PaymentPanel::helpTag() const {
    switch (kind_) {
        case Host::Booking: return 902;
        case Host::OrderDetails: return 603;
        case Host::OrderDetailsTwo: return 602;
    }
    return 0;
}

// The number stored through b_.retry before a request, and compared again in repeatAfterLogin.
// Alipay is 1 on OrderDetailsTwo and 4 on the other two, so compare through this method and not
// with a literal.
int PaymentPanel::retryValue(const char* request) const {
    const std::string r = request;
    if (r == "wechat") return 2;
    if (r == "query") return 3;
    return kind_ == Host::OrderDetailsTwo ? 1 : 4;  // Alipay
}

// The money text is shown as the order gives it, without rounding. With "12.5", Booking and
// OrderDetailsTwo read "￥12.5" and OrderDetails reads "12.5元".
AttributedString PaymentPanel::amountText() const {
    const std::string money = order_["cny_money"].stringValue();
    AttributedString a;
    switch (kind_) {
        case Host::Booking:
            appendRun(a, "￥", Font::system(15), Color::gray());
            appendRun(a, money, Font::named("Arial-BoldMT", 25), kOrange);
            break;
        case Host::OrderDetails:
            appendRun(a, money, Font::named("Arial-BoldMT", 25), kOrange);
            appendRun(a, "元", Font::system(14), Color::gray());
            break;
        case Host::OrderDetailsTwo:
            appendRun(a, "￥", Font::system(14), Color::gray());
            appendRun(a, money, Font::system(20), kOrange);
            break;
    }
    return a;
}

// The label may not be built yet, in which case just the order is kept. On Booking, paymentJiemian
// leaves the amount blank, so this must be called after it for the sum to appear.
void PaymentPanel::setOrder(const Value& order) {
    order_ = order;
    if (b_.amount && *b_.amount) (*b_.amount)->setAttributedText(amountText());
}

// Builds the panel two container heights down, out of sight until slideIn scrolls to it. With a
// container 500 high, the panel runs from 1000 to 1500 and the content height becomes 1500, so an
// offset of 1000 shows exactly the panel.
void PaymentPanel::paymentJiemian() {
    auto container = *b_.container;
    if (!container) return;
    const double W = host_.view()->W();
    const double ch = container->H();
    auto panel = std::make_shared<ScrollView>(Rect{10, 2 * ch, W - 20, ch});
    panel->bounces = false;
    panel->showsVerticalScrollIndicator = false;
    panel->accessibilityIdentifier = "paymentPanel";
    *b_.panel = panel;
    container->addSubview(panel);
    container->setContentSize({W, panel->endY()});
    const double pw = W - 20;
    // The height starts at 0 because it depends on the note, which is laid out last. The total
    // ends at 50, the dashes at 63 and the note at 203, so the box becomes 213 high.
    auto box = std::make_shared<View>(Rect{0, 0, pw, 0});
    box->setBackgroundColor(Color::white(248 / 255.0));
    auto total = plainLabel({10, 10, 100, 40}, "总金额", 20, Color::white(95 / 255.0));
    box->addSubview(total);
    auto amount = plainLabel({110, 10, pw - 120, 40}, "", 20, kOrange, TextAlignment::Right);
    amount->accessibilityIdentifier = "panelAmount";
    *b_.amount = amount;
    box->addSubview(amount);
    // The booking page writes its amount once the order exists.
    if (kind_ != Host::Booking && order_.isObject()) amount->setAttributedText(amountText());
    auto dash = host_.huaxuxianView();
    dash->setFrame({0, total->endY() + 10, pw, 3});
    box->addSubview(dash);
    auto note = plainLabel({10, dash->endY() + 20, pw - 20, 120},
                      "如果单笔支付的金额超过你的网银限额,建议您将资金转入支付宝中一次性支付。\n\n"
                      "我们在近30天平均汇率的基础之上加收3%货币兑换费,以降低我们的货币持有成本和汇率风险,感谢理解",
                      14, Color::gray());
    note->numberOfLines = 0;
    box->addSubview(note);
    box->setFrame({0, 0, pw, note->endY() + 10});
    panel->addSubview(box);
    auto strip = std::make_shared<ImageView>(Rect{0, box->endY(), pw, 4});
    strip->setImage(picture("x9_a1"));
    panel->addSubview(strip);

    struct Slot {
        const char *image, *title;
        int64_t tag;
    };
    // The order here is the order on screen, from left to right.
    std::vector<Slot> slots = {{"pay_btn2", "支付宝付款", alipayTag()}, {"pay_btn3", "微信支付", wechatTag()}};
    // The first detail's row has four slots, the third blank and inert.
    if (kind_ == Host::OrderDetails) slots.push_back({"", "", 602});
    slots.push_back({"pay_btn5", "出问题了吗?", helpTag()});
    // The slots share the width equally. On a screen 375 wide the panel is 355, giving about 118
    // for each of three slots or 88.75 for each of four, which still holds the 70-wide picture.
    const double bw = pw / double(slots.size()), top = strip->endY() + 20;
    std::weak_ptr<PaymentPanel> weak = weak_from_this();
    for (size_t i = 0; i < slots.size(); ++i) {
        auto b = std::make_shared<Button>(Rect{double(i) * bw, top, bw, 100});
        b->setBackgroundColor(Color::clear());
        b->setTag(slots[i].tag);
        // An empty image name marks the blank slot, which gets a button and an empty title but no
        // picture.
        if (*slots[i].image) {
            auto iv = std::make_shared<ImageView>(Rect{(bw - 70) / 2, 0, 70, 70});
            iv->setImage(picture(slots[i].image));
            // The picture and the title lie on top of the button, so they must let touches through
            // for it to receive the tap.
            iv->setUserInteractionEnabled(false);
            b->addSubview(iv);
        }
        auto l = plainLabel({0, 80, bw, 20}, slots[i].title, 14, Color::darkGray(), TextAlignment::Center);
        l->setUserInteractionEnabled(false);
        // Four slots leave a title less room than three.
        l->adjustsFontSizeToFitWidth = true;
        l->minimumScaleFactor = 0.7;
        b->addSubview(l);
        b->addTarget([weak](const ViewPtr& sender) {
            auto me = weak.lock();
            if (!me) return;
            // A host that sets buttonAction takes over the tap completely; PaymentCilck then runs
            // only if the host calls it.
            if (me->buttonAction) return me->buttonAction(sender);
            me->PaymentCilck(sender ? sender->tag() : 0);
        }, TouchUpInside);
        panel->addSubview(b);
    }
    panel->setContentSize({pw, top + 100 + 20});
}

void PaymentPanel::slideIn() {
    auto container = *b_.container;
    if (!container) return;
    showing_ = true;
    const double h = container->H();
    View::animate(0.5, [container, h] { container->setContentOffset({0, 2 * h}); });
    // Setting the offset again outside the block means the final position does not depend on how
    // the animation runs it.
    container->setContentOffset({0, 2 * h});
}

// Scrolls back to the top of the container. The panel stays built, so slideIn can show it again.
void PaymentPanel::slideOut() {
    auto container = *b_.container;
    if (!container) return;
    showing_ = false;
    View::animate(0.5, [container] { container->setContentOffset({0, 0}); });
    container->setContentOffset({0, 0});
}

// Returns whether the tag has been dealt with. On Booking an unknown tag gives false, so the
// caller can treat it as its own; on the detail screens unknown tags count as handled.
bool PaymentPanel::PaymentCilck(int64_t tag) {
    if (tag == alipayTag()) {
        ZhiFuBaoLoadDatas();
        return true;
    }
    if (tag == wechatTag()) {
        startWeixin(kind_ == Host::Booking);
        return true;
    }
    if (tag == helpTag()) {
        openHelpChat();
        return true;
    }
    return kind_ != Host::Booking;  // the blank slot does nothing
}

void PaymentPanel::openHelpChat() {
    const auto accounts = chatrecords::ServiceChatAccountList();
    // The chat is opened with the second service account, so a list shorter than two opens
    // nothing.
    if (accounts.size() < 2) return;
    auto conversation = ChatClient::shared().conversationForChatter(accounts[1]);
    if (auto nav = host_.navigationController())
        nav->pushViewController(
            ChatViewController::initWithChatter(conversation ? conversation->chatter() : accounts[1], false), true);
}

// Wraps a member function as a request handler. The weak pointer means that an answer arriving
// after the panel is gone is dropped.
net::Handler PaymentPanel::bound(void (PaymentPanel::*method)(const Value&)) {
    std::weak_ptr<PaymentPanel> weak = weak_from_this();
    return host_.handler([weak, method](const Value& v) {
        if (auto me = weak.lock()) ((*me).*method)(v);
    });
}

void PaymentPanel::send(const std::string& path, const Value& args, void (PaymentPanel::*succ)(const Value&),
                        void (PaymentPanel::*fail)(const Value&)) {
    net::RQHttpKit::AsyncRequestApi(host_.UrlphoneUUID(path), "POST", host_.paramDic(args), host_.self(), bound(succ),
                                    bound(fail), host_.view());
}

// Tells whether a new payment must not start. Without an order id, or while a result is being
// confirmed or queried, it refuses silently; a paid or expired order also gets an alert. InAlipay
// and InWeChat pass, so someone who came back without paying can choose again. With timeIsUp
// unset, no deadline applies.
bool PaymentPanel::refused() {
    if (!order_.isObject() || order_["id"].stringValue().empty()) return true;
    if (stage_ == Stage::Done) {
        // Paid on this screen already: the server would refuse a second payment.
        host_.alertString("订单已支付");
        return true;
    }
    if (stage_ == Stage::Confirming || stage_ == Stage::Querying) return true;
    if (timeIsUp && timeIsUp()) {
        host_.alertString("订单已超过支付时间");
        return true;
    }
    return false;
}

// Remembers that a request of this panel met the lapsed login, so that repeatAfterLogin acts on
// it. Failure handlers call this first and show no message of their own when it returns true.
bool PaymentPanel::lapsed(const Value& failure) {
    if (!host_.loginAgainIfLapsed(failure)) return false;
    lapsed_ = true;
    return true;
}

void PaymentPanel::observeWeixin() {
    auto& center = NotificationCenter::defaultCenter();
    // Removing first keeps a single registration when a payment is started again, for example
    // after a login.
    center.removeObserver(static_cast<const void*>(this), kWeixin);
    std::weak_ptr<PaymentPanel> weak = weak_from_this();
    center.addObserver(shared_from_this(), kWeixin, [weak](const Notification&) {
        if (auto me = weak.lock()) me->WeiXinNotif();
    });
}

void PaymentPanel::stopObservingWeixin() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const void*>(this), kWeixin);
}

void PaymentPanel::ZhiFuBaoLoadDatas() {
    if (refused()) return;
    // A WeChat report left over from an earlier attempt must not reach the panel once Alipay has
    // been chosen.
    stopObservingWeixin();
    *b_.retry = retryValue("alipay");
    // A new number for each attempt makes the Alipay callbacks of earlier ones recognisable as
    // stale.
    ++payment_;
    send("/pay/prepayali", Value::object({{"orderid", order_["id"].stringValue()}}), &PaymentPanel::ZhiFuBaoSuccessful,
         &PaymentPanel::ZhiFuBaoFailure);
}

void PaymentPanel::ZhiFuBaoSuccessful(const Value& answer) {
    const std::string payStr = answer["respBody"]["payStr"].stringValue();
    if (payStr.empty()) return host_.alertShowWithMsg("请求错误");
    // Set before the hand-over, because the callback ignores results in any other stage.
    stage_ = Stage::InAlipay;
    const uint64_t payment = payment_;
    std::weak_ptr<PaymentPanel> weak = weak_from_this();
    AlipayClient::shared().payOrder(payStr, "yuntuxingqiu", [weak, payment](const Value& result) {
        auto me = weak.lock();
        // If this callback captured 3 and another payment has since raised payment_ to 4, the
        // result is dropped. The same happens when the stage has moved on.
        if (!me || me->payment_ != payment || me->stage_ != Stage::InAlipay) return;
        if (me->kind_ == Host::Booking) *me->b_.retry = 2;
        me->stage_ = Stage::Choosing;
        // "9000" is Alipay's code for a completed payment. Any other code leaves the panel at
        // Choosing, without a message, ready for another try.
        if (result["resultStatus"].stringValue() == "9000") me->PaymentSuccess();
    });
}

void PaymentPanel::ZhiFuBaoFailure(const Value& failure) {
    if (lapsed(failure)) return;
    host_.alertShowWithMsg(format("%@", failure["msg"]));
}

void PaymentPanel::WeiXinLoadDatas() {
    // startWeixin has already registered the observer by now, so a refusal has to take it away
    // again.
    if (refused()) return stopObservingWeixin();
    *b_.retry = retryValue("wechat");
    ++payment_;
    send("/pay/prepaywx", Value::object({{"orderid", order_["id"].stringValue()}}), &PaymentPanel::WeiXinSuccessful,
         &PaymentPanel::WeiXinFailure);
}

void PaymentPanel::WeiXinSuccessful(const Value& answer) {
    weixinorderDic = answer["respBody"];
    // This slot is optional: a host that doesn't need the prepay data can leave it null.
    if (b_.prepay) *b_.prepay = weixinorderDic;
    if (weixinorderDic["prepay_id"].stringValue().empty()) {
        stopObservingWeixin();
        return host_.alertShowWithMsg("请求错误");
    }
    // WeiXinNotif discards reports in any other stage, so this comes before the request is sent.
    stage_ = Stage::InWeChat;
    WeChatClient::shared().sendPayRequest(Value::object({{"partnerId", Bundle::main().string("wechatPartnerId")},
                                                         {"prepayId", weixinorderDic["prepay_id"].stringValue()},
                                                         {"package", "Sign=WXPay"},
                                                         {"nonceStr", weixinorderDic["nonceStr"].stringValue()},
                                                         {"timeStamp", weixinorderDic["timeStamp"].intValue()},
                                                         {"sign", weixinorderDic["paySign"].stringValue()}}));
}

void PaymentPanel::WeiXinFailure(const Value& failure) {
    // On a lapsed login the observer stays registered; the repeat through startWeixin replaces it.
    if (lapsed(failure)) return;
    stopObservingWeixin();
    host_.alertShowWithMsg(format("%@", failure["msg"]));
}

// The content of the notification is not looked at. A report here just leads to the countdown and
// the query, and the server's answer decides whether the order is paid.
void PaymentPanel::WeiXinNotif() {
    // One observer per payment: the first report ends it.
    stopObservingWeixin();
    if (stage_ != Stage::InWeChat) return;
    stage_ = Stage::Choosing;
    PaymentSuccess();
}

// Despite the name, payment is not yet settled here: this covers the screen and counts down before
// the server is asked.
void PaymentPanel::PaymentSuccess() {
    // A second report during the countdown or the query, or after success, must not restart the
    // count. QueryFailed passes, and the overlay left from then is replaced below.
    if (stage_ == Stage::Confirming || stage_ == Stage::Querying || stage_ == Stage::Done) return;
    stage_ = Stage::Confirming;
    *b_.counter = 10;
    auto root = host_.view();
    if (*b_.overlay) (*b_.overlay)->removeFromSuperview();
    auto overlay = std::make_shared<View>(root->bounds());
    overlay->setUserInteractionEnabled(true);
    overlay->accessibilityIdentifier = "paymentSuccView";
    auto bg = std::make_shared<ImageView>(root->bounds());
    bg->setImage(picture("pub_bj11"));
    // Dimmed enough that the white count never reads over the panel's text.
    bg->setBackgroundColor(Color::white(0, 0.75));
    overlay->addSubview(bg);
    auto text = plainLabel({0, root->H() / 2 - 20, root->W(), 40}, format("支付结果确认中\n%d", *b_.counter), 14,
                      Color::white(), TextAlignment::Center);
    text->numberOfLines = 0;
    overlay->addSubview(text);
    *b_.overlay = overlay;
    *b_.overlayLabel = text;
    root->addSubview(overlay);
    if (timer_) timer_->invalidate();
    std::weak_ptr<PaymentPanel> weak = weak_from_this();
    timer_ = RunLoop::main().scheduleTimer(1, true, [weak](Timer& t) {
        auto me = weak.lock();
        if (!me) return t.invalidate();
        me->tick();
    });
}

// Runs once a second. The label starts at 10, shows 9 after the first tick, and the tenth tick
// reaches 0, stops the timer and sends the query.
void PaymentPanel::tick() {
    int& counter = *b_.counter;
    --counter;
    if (counter <= 0) {
        if (timer_) timer_->invalidate();
        timer_.reset();
        paySuccLoadData();
    }
    if (*b_.overlayLabel) (*b_.overlayLabel)->setText(format("支付结果确认中\n%d", std::max(counter, 0)));
}

// Asks the server for the result. It does not go through refused(), which would block it in the
// very stages where it is needed.
void PaymentPanel::paySuccLoadData() {
    if (!order_.isObject()) return;
    *b_.retry = retryValue("query");
    stage_ = Stage::Querying;
    send("/order/getPayResult", Value::object({{"order_id", order_["id"].stringValue()}}), &PaymentPanel::PaySuccessful,
         &PaymentPanel::PayFailure);
}

void PaymentPanel::PaySuccessful(const Value&) {
    // The server's "0000" is its word that the order is paid.
    stage_ = Stage::Done;
    if (*b_.overlay) (*b_.overlay)->removeFromSuperview();
    // The slot is emptied as well as the view removed, since other methods take a filled slot to
    // mean that the overlay is showing.
    b_.overlay->reset();
    auto page = earlier::makeRegisteredScreen("YTOrderSuccessViewController", Value::object({{"guideDic", order_}}));
    if (!page) return host_.alertShowWithMsg("支付成功");
    if (auto nav = host_.navigationController()) nav->pushViewController(page, true);
}

void PaymentPanel::PayFailure(const Value& failure) {
    if (lapsed(failure)) return;
    host_.alertShowWithMsg(format("%@", failure["msg"]));
    showQueryWayOut();
}

// Turns the countdown overlay into a choice between asking again and leaving. The buttons sit 10
// either side of the middle: with W at 375 they span 57.5 to 177.5 and 197.5 to 317.5.
void PaymentPanel::showQueryWayOut() {
    stage_ = Stage::QueryFailed;
    auto overlay = *b_.overlay;
    if (!overlay) return;
    const double W = overlay->W(), H = overlay->H();
    if (*b_.overlayLabel) (*b_.overlayLabel)->setText("支付结果确认失败");
    std::weak_ptr<PaymentPanel> weak = weak_from_this();
    auto again = roundButton({W / 2 - 130, H / 2 + 40, 120, 40}, "重新查询", Color::rgb(0, 156, 255));
    again->addTarget([weak](const ViewPtr&) {
        auto me = weak.lock();
        if (!me || !*me->b_.overlay) return;
        // Loops over a copy, because removing a view changes the list of subviews. The old buttons
        // must go, as another failure adds a new pair.
        for (auto v : std::vector<ViewPtr>((*me->b_.overlay)->subviews()))
            if (std::dynamic_pointer_cast<Button>(v)) v->removeFromSuperview();
        if (*me->b_.overlayLabel) (*me->b_.overlayLabel)->setText("支付结果确认中");
        // The query goes out at once, without a second countdown, so the label carries no number.
        me->paySuccLoadData();
    }, TouchUpInside);
    overlay->addSubview(again);
    auto leave = roundButton({W / 2 + 10, H / 2 + 40, 120, 40}, "稍后查看", Color::clear());
    leave->addTarget([weak](const ViewPtr&) {
        auto me = weak.lock();
        if (!me) return;
        if (auto nav = me->host_.navigationController()) nav->popViewControllerAnimated(true);
    }, TouchUpInside);
    overlay->addSubview(leave);
}

void PaymentPanel::startWeixin(bool resetSdkFlag) {
    if (resetSdkFlag) {
        auto& defaults = UserDefaults::standard();
        defaults.setObject("weixinSDK", "NO");
        defaults.synchronize();
    }
    // The observer is in place before the request, so it is ready when WeChat reports back.
    observeWeixin();
    WeiXinLoadDatas();
}

// Returns true when a step was taken up again, and false when no request of this panel met a
// lapsed login or the stored step is unknown.
bool PaymentPanel::repeatAfterLogin() {
    if (!lapsed_) return false;
    // Cleared before the repeat, so that another lapse can set it anew and a later, unrelated
    // login repeats nothing.
    lapsed_ = false;
    const int state = *b_.retry;
    const bool two = kind_ == Host::OrderDetailsTwo;
    if (state == retryValue("wechat")) {
        startWeixin(kind_ == Host::OrderDetails);
        return true;
    }
    if (state == retryValue("alipay")) {
        ZhiFuBaoLoadDatas();
        return true;
    }
    // On OrderDetailsTwo the query is also the fallback: 2 repeats WeChat, 1 repeats Alipay and
    // any other value asks for the result. Elsewhere an unknown value repeats nothing.
    if (state == retryValue("query") || two) {
        paySuccLoadData();
        return true;
    }
    return false;
}

// Covers the host with a card saying that the passport is under review, filled from the signed-in
// user. The view is kept in the b_.passport slot, where touched finds it.
void PaymentPanel::AuditPassport() {
    auto root = host_.view();
    // A reference to the slot itself, so the assignments below are seen by the host and by
    // touched.
    ViewPtr& passportView = *b_.passport;
    if (passportView) passportView->removeFromSuperview();
    passportView = std::make_shared<View>(root->bounds());
    passportView->setAlpha(0);
    auto bg = std::make_shared<ImageView>(root->bounds());
    bg->setImage(picture("pub_bj11"));
    passportView->addSubview(bg);
    root->addSubview(passportView);
    auto card = YTBaseViewController::loadXIB("MyXIB", 10000);
    if (!card) return;
    card->setCenter({root->W() / 2, root->H() / 2});
    card->setBackgroundColor(Color::clear());
    card->setClipsToBounds(true);
    passportView->addSubview(card);
    const Value user = net::SignedInState::user();
    if (auto iv = card->viewWithTagAs<ImageView>(1000)) iv->setImage(picture("me_pass_1"));
    if (auto v = card->viewWithTag(1001)) v->setBackgroundColor(Color::white());
    if (auto iv = card->viewWithTagAs<ImageView>(1002)) {
        iv->setContentMode(ContentMode::ScaleAspectFill);
        // Aspect fill lets the photo spill over its frame, so it has to be clipped.
        iv->setClipsToBounds(true);
        setImageWithURL(iv, user["realPic"].stringValue(), picture("me_pass_img1"));
    }
    if (auto iv = card->viewWithTagAs<ImageView>(1003)) {
        iv->setImage(picture("wo_yanzhengzhong"));
        // The angle is in radians, about ten degrees.
        iv->setTransform(AffineTransform::rotation(-0.17453));
    }
    // A tag the card lacks is skipped, so the rest is still filled in.
    auto grey = [&](int tag, const std::string& text) {
        if (auto l = card->viewWithTagAs<Label>(tag)) {
            l->textColor = Color::gray();
            l->setText(text);
        }
    };
    grey(1004, user["realName"].stringValue());
    grey(1005, maskedPhone(user["user_id"].stringValue()));
    grey(1006, "审核中");
    grey(1007, "");
    grey(1009, "");
    // Label 1007 was blanked above and now serves just as an anchor. If it sits at 300, the first
    // line covers 290 to 310 and the second 310 to 330.
    if (auto at = card->viewWithTag(1007)) {
        auto line1 = plainLabel({0, at->Y() - 10, card->W(), 20}, "十分钟验证【验证后短信通知】", 12, Color::gray(),
                           TextAlignment::Center);
        auto line2 = plainLabel({0, line1->endY(), card->W(), 20}, "(工作时间9:00-23:30)", 11, Color::gray(),
                           TextAlignment::Center);
        card->addSubview(line1);
        card->addSubview(line2);
    }
    if (auto iv = card->viewWithTagAs<ImageView>(1008)) iv->setImage(picture("bepay_part2"));
    host_.HideArrow(passportView);
}

// Dismisses the passport card and returns true if there was one. The slot is emptied, so the next
// touch returns false and is left to the caller.
bool PaymentPanel::touched() {
    ViewPtr& passportView = *b_.passport;
    if (!passportView) return false;
    host_.ShowArrow(passportView);
    passportView.reset();
    return true;
}

}  // namespace earlier
