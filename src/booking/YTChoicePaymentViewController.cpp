/*
 * Prepares an order's payment with the server, hands it to WeChat or Alipay, then asks the server
 * whether it was paid. stage carries the screen through these steps, and the success handlers drop
 * answers that no longer fit it. Both wallets meet in PaymentSuccess, which counts down ten
 * seconds before paySuccLoadData sends the query. A matching record opens the success page; one
 * that does not match offers a retry or the way out. InterfaceIndex remembers the last request so
 * that LoginSuccessful can repeat it after a lapsed login.
 */
#include "booking/YTChoicePaymentViewController.h"

#include "screenkit/BookingParts.h"
#include "booking/YTPaySuccessViewController.h"
#include "net/Envelope.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Text.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ViewController.h"

using namespace plat;
using namespace booking;

YTChoicePaymentViewController::~YTChoicePaymentViewController() {
    if (timer_) timer_->invalidate();
    // The cast passes the address of the ViewController base, as the other removeObserver calls
    // do; a pointer to another base of this class could differ.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void YTChoicePaymentViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(screenGrey());
    root->addSubview(addNav("支付", kLeftBack, kNone));
    const double W = root->bounds().width(), H = root->bounds().height();

    auto band = whiteBlock({0, kBarHeight + 15, W, 44});
    band->addSubview(makeLabel({15, 0, 100, 44}, "费用合计", 15, textDark()));
    auto money = std::make_shared<Label>(Rect{110, 0, W - 125, 44});
    money->textAlignment = TextAlignment::Right;
    // An amount the server sent garbled (negative, "NaN", "1e+308") is never shown as money.
    auto sent = rules::sentAmount(guideDic["cny_money"]);
    // Both readings must succeed: the cents only decide whether the amount may be shown, while the
    // split supplies the text.
    if (plainAmountCents(guideDic["cny_money"]) && sent) {
        money->setAttributedText(amountText(*sent, 18, 12, priceRed()));
    } else {
        money->setText(kUnreadableAmount);
        money->font = Font::system(18);
        money->textColor = priceRed();
    }
    money->setTag(70);
    band->addSubview(money);
    root->addSubview(band);

    // The order of the rows is fixed by didSelectRowAtIndexPath, which takes row 0 as WeChat and
    // any other as Alipay. Change both together.
    dataArray = Value::array(
        {Value::object({{"icon", "pic_wxzf"}, {"zhuT", "微信支付"}, {"fuT", "微信快捷安全支付"}}),
         Value::object({{"icon", "pic_zfbzf"}, {"zhuT", "支付宝支付"}, {"fuT", "支付宝安全保障"}})});
    const double top = band->endY() + 20;
    tableView = std::make_shared<TableView>(Rect{0, top, W, H - top}, TableViewStyle::Plain);
    tableView->setBackgroundColor(screenGrey());
    tableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    tableView->bounces = false;
    auto me = std::static_pointer_cast<YTChoicePaymentViewController>(shared_from_this());
    // These pointers share ownership with the screen but point at its data source and delegate
    // bases. shared_from_this needs the screen to be held by a shared_ptr already.
    tableView->setDataSource(std::shared_ptr<TableViewDataSource>(me, me.get()));
    tableView->setDelegate(std::shared_ptr<TableViewDelegate>(me, me.get()));
    root->addSubview(tableView);
}

// ---- table ----

int YTChoicePaymentViewController::numberOfRowsInSection(TableView&, int) {
    return static_cast<int>(dataArray.count());
}

ViewPtr YTChoicePaymentViewController::viewForHeaderInSection(TableView& tv, int) {
    const double W = tv.bounds().width();
    auto header = whiteBlock({0, 0, W, 50});
    header->addSubview(makeLabel({15, 0, W - 30, 50}, "选择支付方式", 16, textDark()));
    header->addSubview(hairline({0, 49.5, W, 0.5}));
    return header;
}

TableViewCellPtr YTChoicePaymentViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "pay");
    const Value& row = dataArray[static_cast<size_t>(ip.row)];
    const double W = tv.bounds().width();
    auto content = cell->contentView();
    content->setBackgroundColor(Color::white());
    auto icon = std::make_shared<ImageView>(Rect{15, 12, 36, 36});
    icon->setImage(Image::named(row["icon"].stringValue()));
    content->addSubview(icon);
    content->addSubview(makeLabel({62, 10, W - 110, 22}, row["zhuT"].stringValue(), 15, textDark()));
    content->addSubview(makeLabel({62, 32, W - 110, 18}, row["fuT"].stringValue(), 12, Color::gray()));
    // The first row needs no line of its own, because the section header draws one along its
    // bottom edge.
    if (ip.row > 0) content->addSubview(hairline({0, 0, W, 0.5}));
    cell->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    cell->setBackgroundColor(Color::white());
    return cell;
}

void YTChoicePaymentViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    // Once a payment is reported done, the rows start nothing more.
    if (stage == Stage::Confirming || stage == Stage::Querying || stage == Stage::QueryFailed) return;
    if (ip.row == 0) {
        observeWeixin();
        WeiXinLoadDatas();
    } else {
        // After a switch to Alipay, a WeChat notification must no longer reach this screen.
        stopObservingWeixin();
        ZhiFuBaoLoadDatas();
    }
}

// ---- WeChat Pay ----

void YTChoicePaymentViewController::observeWeixin() {
    auto& center = NotificationCenter::defaultCenter();
    // One registration, however often the row is tapped.
    center.removeObserver(static_cast<const ViewController*>(this), kWeixinPayNotification);
    // The handler holds the screen weakly, so the registration does not keep it alive; once the
    // screen is gone the handler does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    center.addObserver(shared_from_this(), kWeixinPayNotification, [weak](const Notification& n) {
        if (auto me = std::static_pointer_cast<YTChoicePaymentViewController>(weak.lock())) me->WeiXinNotif(n);
    });
}

void YTChoicePaymentViewController::stopObservingWeixin() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       kWeixinPayNotification);
}

void YTChoicePaymentViewController::WeiXinLoadDatas() {
    InterfaceIndex = 2;
    stage = Stage::PreparingWeChat;
    // A new payment number makes the callback of an earlier Alipay hand-off stale.
    ++payment_;
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/pay/prepaywx"), "POST",
                                    paramDic(Value::object({{"orderid", guideDic["id"].stringValue()}})), self(),
                                    handler(&YTChoicePaymentViewController::WeiXinSuccessful),
                                    handler(&YTChoicePaymentViewController::WeiXinFailure), view());
}

void YTChoicePaymentViewController::WeiXinSuccessful(const Value& answer) {
    // If the traveller taps Alipay while this answer is under way, stage is already
    // PreparingAlipay and the WeChat answer is dropped instead of opening a second wallet.
    if (stage != Stage::PreparingWeChat) return;
    const Value& body = answer["respBody"];
    // Without a prepay id and a signature there is nothing to hand over, so the rows become usable
    // again and the observer goes.
    if (body["prepay_id"].stringValue().empty() || body["paySign"].stringValue().empty()) {
        stage = Stage::Choosing;
        stopObservingWeixin();
        return alertShowWithMsg("请求错误");
    }
    Value request = Value::object({{"partnerId", Bundle::main().string("wechatPartnerId")},
                                   {"prepayId", body["prepay_id"].stringValue()},
                                   {"package", "Sign=WXPay"},
                                   {"nonceStr", body["nonceStr"].stringValue()},
                                   {"timeStamp", body["timeStamp"].intValue()},
                                   {"sign", body["paySign"].stringValue()}});
    // stage changes before the hand-over, because WeiXinNotif accepts a notification only in
    // InWeChat.
    stage = Stage::InWeChat;
    WeChatClient::shared().sendPayRequest(request);
}

void YTChoicePaymentViewController::WeiXinFailure(const Value& answer) {
    // This return comes before stopObservingWeixin on purpose of the retry: LoginSuccessful calls
    // WeiXinLoadDatas directly, without observeWeixin, so the registration made at the tap has to
    // survive.
    if (loginAgainIfLapsed(answer)) return;
    stage = Stage::Choosing;
    stopObservingWeixin();
    alertShowWithMsg(format("%@", answer["msg"]));
}

void YTChoicePaymentViewController::WeiXinNotif(const Notification&) {
    // Only the WeChat payment this screen handed over counts.
    if (stage != Stage::InWeChat) return;
    // One notification is enough; the observer is removed before the confirmation starts.
    stopObservingWeixin();
    PaymentSuccess();
}

// ---- Alipay ----

void YTChoicePaymentViewController::ZhiFuBaoLoadDatas() {
    InterfaceIndex = 1;
    stage = Stage::PreparingAlipay;
    // Counts this hand-off, so that its callback can be told from the callbacks of earlier ones.
    ++payment_;
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/pay/prepayali"), "POST",
                                    paramDic(Value::object({{"orderid", guideDic["id"].stringValue()}})), self(),
                                    handler(&YTChoicePaymentViewController::ZhiFuBaoSuccessful),
                                    handler(&YTChoicePaymentViewController::ZhiFuBaoFailure), view());
}

void YTChoicePaymentViewController::ZhiFuBaoSuccessful(const Value& answer) {
    if (stage != Stage::PreparingAlipay) return;
    const std::string payStr = answer["respBody"]["payStr"].stringValue();
    if (payStr.empty()) {
        stage = Stage::Choosing;
        return alertShowWithMsg("请求错误");
    }
    stage = Stage::InAlipay;
    // The callback keeps its own copy of the number. If hand-off 1 is still open when the row is
    // tapped again, payment_ becomes 2, and a late result for 1 is dropped even when stage is
    // InAlipay once more.
    const uint64_t payment = payment_;
    std::weak_ptr<ViewController> weak = weak_from_this();
    AlipayClient::shared().payOrder(payStr, kAlipayScheme, [weak, payment](const Value& result) {
        auto me = std::static_pointer_cast<YTChoicePaymentViewController>(weak.lock());
        // A late answer for an earlier hand-off, or after the screen is gone, does nothing.
        if (!me || me->payment_ != payment || me->stage != Stage::InAlipay) return;
        // "9000" is Alipay's status for a completed payment. With any other status the screen goes
        // back to Choosing without a message, and the traveller can pick a row again.
        if (result["resultStatus"].stringValue() == "9000")
            me->PaymentSuccess();
        else
            me->stage = Stage::Choosing;
    });
}

void YTChoicePaymentViewController::ZhiFuBaoFailure(const Value& answer) {
    // With a lapsed login, InterfaceIndex is still 1, so LoginSuccessful prepares the Alipay
    // payment again.
    if (loginAgainIfLapsed(answer)) return;
    stage = Stage::Choosing;
    alertShowWithMsg(format("%@", answer["msg"]));
}

// ---- confirmation ----

void YTChoicePaymentViewController::PaymentSuccess() {
    // Lets only the first report of a payment through; a second one would restart the countdown or
    // cover a query already running. The wallet's report is not the final word: it only starts the
    // wait for the server's own result.
    if (stage == Stage::Confirming || stage == Stage::Querying || stage == Stage::QueryFailed) return;
    stage = Stage::Confirming;
    daojishi2 = 10;
    auto root = view();
    if (paymentSuccView) paymentSuccView->removeFromSuperview();
    // The dark plate over the whole screen, bar included.
    auto overlay = std::make_shared<View>(root->bounds());
    overlay->setBackgroundColor(Color::white(0, 0.75));
    // The overlay takes the touches, so neither the rows nor the back button beneath it can be
    // used while the result is open.
    overlay->setUserInteractionEnabled(true);
    paymentSuccView = overlay;
    const double W = root->bounds().width(), H = root->bounds().height();
    auto plate = std::make_shared<View>(Rect{W / 2 - 100, H / 2 - 45, 200, 80});
    plate->setBackgroundColor(Color::white(0.1, 0.95));
    plate->setCornerRadius(8);
    overlay->addSubview(plate);
    shijianLab2 = makeLabel({0, H / 2 - 30, W, 50}, format("支付结果确认中\n%d", daojishi2), 15, Color::white(),
                            TextAlignment::Center);
    shijianLab2->numberOfLines = 0;
    overlay->addSubview(shijianLab2);
    root->addSubview(overlay);
    // A countdown left from before is stopped first, otherwise two timers would lower daojishi2
    // together.
    if (timer_) timer_->invalidate();
    std::weak_ptr<ViewController> weak = weak_from_this();
    timer_ = RunLoop::main().scheduleTimer(1, true, [weak](Timer& t) {
        auto me = std::static_pointer_cast<YTChoicePaymentViewController>(weak.lock());
        // The run loop may outlive the screen, so the repeating timer stops itself once the screen
        // is gone.
        if (!me) return t.invalidate();
        me->timepaySucc();
    });
}

// Runs once a second and takes daojishi2 from 10 to 0, so the query goes out on the tenth tick.
// The timer is dropped before the query, and the plate then shows 0 until the answer comes.
void YTChoicePaymentViewController::timepaySucc() {
    if (daojishi2 <= 0) return;
    --daojishi2;
    if (daojishi2 == 0) {
        if (timer_) timer_->invalidate();
        timer_.reset();
        paySuccLoadData();
    }
    if (shijianLab2) shijianLab2->setText(format("支付结果确认中\n%d", daojishi2));
}

void YTChoicePaymentViewController::paySuccLoadData() {
    // Any value but 1 and 2 sends LoginSuccessful back to this query. The countdown, the retry
    // button and a renewed login all come through here.
    InterfaceIndex = 3;
    stage = Stage::Querying;
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/order15/getPayResult"), "POST",
                                    paramDic(Value::object({{"order_id", guideDic["id"].stringValue()}})), self(),
                                    handler(&YTChoicePaymentViewController::PaySuccessful),
                                    handler(&YTChoicePaymentViewController::PayFailure), view());
}

// A result record is the payment of this order only when it names it: an id
// given as text or as a whole number, never a mark such as true.
bool YTChoicePaymentViewController::saysPaid(const Value& r, const std::string& orderId) {
    // An empty order id is refused first, since it would otherwise equal an empty id in the
    // record.
    if (!r.isObject() || orderId.empty()) return false;
    const Value& id = r["id"];
    if (id.isString()) return id.stringValue() == orderId;
    // For order "123", both "123" and the whole number 123 match, while a number of another type
    // does not.
    return id.type() == Value::Type::Int && id.stringValue() == orderId;
}

void YTChoicePaymentViewController::PaySuccessful(const Value& answer) {
    if (stage != Stage::Querying) return;
    const Value& result = answer["respBody"]["PAY_RESULT"];
    // A missing PAY_RESULT ends here too, because saysPaid accepts only an object.
    if (!saysPaid(result, guideDic["id"].stringValue())) return showQueryWayOut("未能确认支付结果");
    if (paymentSuccView) paymentSuccView->removeFromSuperview();
    paymentSuccView.reset();
    stage = Stage::Choosing;
    auto page = std::make_shared<YTPaySuccessViewController>();
    // The success page receives the server's result record, not the order this screen was opened
    // with.
    page->guideDic = result;
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void YTChoicePaymentViewController::PayFailure(const Value& answer) {
    // On a lapsed login the plate stays up and stage stays Querying, so the query repeated by
    // LoginSuccessful carries on under the same plate.
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(format("%@", answer["msg"]));
    showQueryWayOut("支付结果确认失败");
}

// The query is not repeated on its own; the traveller may ask again or leave.
void YTChoicePaymentViewController::showQueryWayOut(const std::string& text) {
    // Set before the plate is checked, so the rows stay blocked even if there is no plate to put
    // the buttons on.
    stage = Stage::QueryFailed;
    if (!paymentSuccView) return;
    const double W = paymentSuccView->bounds().width(), H = paymentSuccView->bounds().height();
    if (shijianLab2) shijianLab2->setText(text);
    // The two buttons sit 20 points apart around the middle, 5 points below the dark plate, which
    // ends at H / 2 + 35.
    auto again = std::make_shared<Button>(Rect{W / 2 - 130, H / 2 + 40, 120, 36});
    again->setTitle("重新查询");
    again->setTitleColor(Color::white());
    again->setBackgroundColor(mainBlue());
    again->setCornerRadius(4);
    again->addTarget(this, &YTChoicePaymentViewController::retryQuery, TouchUpInside);
    paymentSuccView->addSubview(again);
    auto leave = std::make_shared<Button>(Rect{W / 2 + 10, H / 2 + 40, 120, 36});
    leave->setTitle("返回首页");
    leave->setTitleColor(Color::white());
    leave->setBorderColor(Color::white());
    leave->setBorderWidth(1);
    leave->setCornerRadius(4);
    leave->addTarget(this, &YTChoicePaymentViewController::leaveToRoot, TouchUpInside);
    paymentSuccView->addSubview(leave);
}

void YTChoicePaymentViewController::retryQuery() {
    // A second quick tap finds stage at Querying and sends nothing.
    if (stage != Stage::QueryFailed || !paymentSuccView) return;
    // Walks over a copy, because removing a button changes the subviews list itself. Both buttons
    // have to go, or another failed query would lay a second pair over them.
    for (auto v : std::vector<ViewPtr>(paymentSuccView->subviews()))
        if (std::dynamic_pointer_cast<Button>(v)) v->removeFromSuperview();
    if (shijianLab2) shijianLab2->setText("支付结果确认中");
    // A retry asks at once, without a new countdown.
    paySuccLoadData();
}

void YTChoicePaymentViewController::leaveToRoot() {
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

void YTChoicePaymentViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // The base class handles the login answer first, then the interrupted request is sent again
    // from its start. Each wallet request therefore gets a new payment number, and its stage is
    // set back to preparing.
    if (InterfaceIndex == 2)
        WeiXinLoadDatas();
    else if (InterfaceIndex == 1)
        ZhiFuBaoLoadDatas();
    else
        paySuccLoadData();
}

// ---- back ----

void YTChoicePaymentViewController::backClick(ViewPtr sender) {
    // The warning that payment can be finished later is shown only when isChoice is set; otherwise
    // the base class handles the back button.
    if (!isChoice) return YTBaseViewController::backClick(sender);
    auto alert = std::make_shared<AlertView>("提示", "若取消支付，可在1小时之内在我的订单中完成支付",
                                             sharedAs<AlertViewDelegate>(this), std::string("取消"),
                                             std::vector<std::string>{"确定"});
    alert->setTag(kBackAlertTag);
    alert->show();
}

void YTChoicePaymentViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Index 1 is "确定", the first title after the cancel button; cancelling leaves the payment
    // screen as it was. The tag keeps other alerts from leading back to the root.
    if (alert.tag() == kBackAlertTag && index == 1) leaveToRoot();
}
