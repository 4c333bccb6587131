/*
 * Lets the user put together a booking with one guide, places the order and then hands over to a
 * payment panel. Service and contact choices are made on pushed pages that answer by notification;
 * each answer is stored in its own record, and the table and total are redrawn from those records.
 * PaymentCilck checks the choices and LoadDatas sends them. Once an order comes back, orderDic
 * locks the choices and the panel slides in. paymentstats is 1 before that and 2 while payment is
 * awaited, and the page shares it with the panel.
 */
#include "earlier/booking/YTSelectPaymentViewController.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/YTWebCouponViewController.h"
#include "earlier/booking/BookingCells.h"
#include "earlier/booking/PageParts.h"
#include "earlier/booking/PaymentPanel.h"
#include "earlier/booking/ScreenObservers.h"
#include "earlier/booking/ServiceBookingParts.h"
#include "earlier/booking/YTBeforeBookingViewController.h"
#include "earlier/booking/YTContactInformationViewController.h"
#include "earlier/booking/YTServiceViewController.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"
#include "rules/Money.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::parts;
using earlier::PaymentPanel;
using namespace earlier::observers;
using namespace earlier::servicebooking;

namespace {

const Color kOrange = Color::rgb(253, 163, 43);

const Color kBlue = Color::rgb(0, 156, 255);

// Two runs in one text let the small grey sign and the large orange amount share a single label.
AttributedString amountText(const std::string& first, const std::string& amount) {
    AttributedString a;
    appendRun(a, first, Font::system(15), Color::gray());
    appendRun(a, amount, Font::named("Arial-BoldMT", 25), kOrange);
    return a;
}

}  // namespace

// An observer is otherwise removed only when its answer arrives, so a page left before that would
// stay registered. The cast fixes which base's address identifies the page, since a class with
// several bases can have more than one.
YTSelectPaymentViewController::~YTSelectPaymentViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

// Builds the rows from the services the guide offers, with the contact row last in every case. The
// "tigong" word is the row's key: the cell's text and the tap's target both depend on it. A guide
// with tp_run and pp_car set to 1 gets three rows: tp_run, pp_run_car and lianxi.
Value YTSelectPaymentViewController::rowsFor(const Value& guide) {
    const Value& s = guide["service"];
    Value rows = Value::array();
    if (s["tp_run"].intValue() == 1)
        rows.push(Value::object({{"img", "f1"}, {"beizhu", "我需要徒步向导服务"}, {"tigong", "tp_run"}}));
    if (s["tp_car"].intValue() == 1)
        rows.push(Value::object({{"img", "f2"}, {"beizhu", "我需要带车向导服务"}, {"tigong", "tp_car"}}));
    // Transfers on foot and by car share one row, so offering either is enough. Which of the two
    // was chosen is told later by "iswalk" in the answer.
    if (s["pp_run"].intValue() == 1 || s["pp_car"].intValue() == 1)
        rows.push(Value::object({{"img", "x9_icon_feiji"}, {"beizhu", "我需要单独接/送机向导服务"}, {"tigong", "pp_run_car"}}));
    rows.push(Value::object({{"img", "f17"}, {"beizhu", "填写我的联系方式"}, {"tigong", "lianxi"}}));
    return rows;
}

void YTSelectPaymentViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    paymentstats = 1;
    // Filled before the table exists, since the table takes its row count and contents from this
    // list.
    fuWuAry = rowsFor(guideDic);
    auto root = view();
    const double W = root->W(), H = root->H();
    auto cover = std::make_shared<ImageView>(Rect{0, 0, W, 180});
    cover->setBackgroundColor(Color::rgb(200, 200, 200));
    cover->setContentMode(ContentMode::ScaleAspectFill);
    cover->setClipsToBounds(true);
    setImageWithURL(cover, cityDic["area_img"].stringValue());
    root->addSubview(cover);
    auto bar = addNav(format("%@之行", cityDic["area_name"]), kLeftBack, kNone);
    bar->setBackgroundColor(Color::clear());
    // Over the city's cover picture: white, as on the other see-through bars.
    titleLab->textColor = Color::white();
    nav_leftBtn->setImage(picture("icon_fhano"));
    nav_fengexiaLab->setAlpha(0);
    root->addSubview(bar);
    auto avatar = std::make_shared<ImageView>(Rect{W - 110, 180 - 60, 80, 80});
    avatar->setBorderColor(Color::white());
    avatar->setBorderWidth(1);
    avatar->setCornerRadius(40);
    avatar->setClipsToBounds(true);
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    loadAvatar(avatar, guideDic["icon"].stringValue());
    auto name = plainLabel({10, 180 - 30, avatar->X() - 20, 20}, guideDic["realName"].stringValue(), 12, Color::white(),
                           TextAlignment::Right);
    root->addSubview(name);
    auto strip = std::make_shared<ImageView>(Rect{5, 180, W - 10, 10});
    strip->setImage(picture("x9_a_box"));
    root->addSubview(strip);

    entireScrollView = std::make_shared<ScrollView>(Rect{0, 185, W, H - 185});
    // The outer view does not scroll by hand; the table inside it does its own scrolling. The
    // panel receives this view as its container.
    entireScrollView->bounces = false;
    entireScrollView->showsVerticalScrollIndicator = false;
    entireScrollView->scrollEnabled = false;
    root->addSubview(entireScrollView);
    tableView = std::make_shared<TableView>(Rect{10, 0, W - 20, entireScrollView->H()}, TableViewStyle::Plain);
    tableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    tableView->setBackgroundColor(Color::clear());
    tableView->bounces = false;
    tableView->showsVerticalScrollIndicator = false;
    tableView->setDataSource(sharedAs<TableViewDataSource>(this));
    tableView->setDelegate(sharedAs<TableViewDelegate>(this));
    tableView->setTableHeaderView(tableHeader(tableView->W()));
    // Building the footer also creates nomeyLab, the label showTotal writes to.
    tableView->setTableFooterView(tableFooter(tableView->W()));
    entireScrollView->addSubview(tableView);
    // Comes after entireScrollView is made, because the panel works inside it.
    buildPanel();
    // Added last so the avatar, which reaches 20 points below the cover, is drawn over the scroll
    // view that begins at 185.
    root->addSubview(avatar);
}

ViewPtr YTSelectPaymentViewController::tableHeader(double width) {
    auto header = std::make_shared<View>(Rect{0, 0, width, 50});
    header->setBackgroundColor(Color::white());
    auto badge = badgeLabel({10, 10, 60, 15}, "订单详情");
    badge->setBackgroundColor(kOrange);
    header->addSubview(badge);
    auto dash = huaxuxianView();
    // At 47 with a height of 3, the dashed line ends exactly at the header's lower edge of 50.
    dash->setFrame({0, 47, dash->W(), 3});
    header->addSubview(dash);
    return header;
}

ViewPtr YTSelectPaymentViewController::tableFooter(double width) {
    auto footer = std::make_shared<View>(Rect{0, 0, width, 130});
    footer->setBackgroundColor(Color::white());
    footer->addSubview(plainLabel({10, 10, 100, 40}, "总金额", 20, Color::white(95 / 255.0)));
    nomeyLab = plainLabel({110, 10, width - 120, 40}, "", 20, kOrange, TextAlignment::Right);
    nomeyLab->accessibilityIdentifier = "total";
    footer->addSubview(nomeyLab);
    // Fills the new label at once from whatever total is held.
    showTotal();
    auto pay = roundButton({10, 60, width - 20, 50}, "去付款", kBlue);
    // Tag 0 marks the order button. PaymentCilck also serves the panel's buttons, and it offers
    // only non-zero tags to the panel.
    pay->setTag(0);
    pay->addTarget(this, &YTSelectPaymentViewController::PaymentCilck, TouchUpInside);
    footer->addSubview(pay);
    return footer;
}

// Works in whole cents and takes the coupon off only for display, leaving totalmoney as it was. A
// total of 30000 with a coupon of 5000 shows 25000 cents; a coupon of 40000 shows zero, not a
// negative amount.
void YTSelectPaymentViewController::showTotal() {
    // The label exists only once the table's footer has been built.
    if (!nomeyLab) return;
    if (!totalmoney) return nomeyLab->setText("");
    int64_t cents = *totalmoney;
    // Only a coupon with a readable amount is held (CouponNotif).
    if (const rules::Amount coupon = holdsCoupon() ? rules::orderAmount(CouponDic["money"]) : rules::Amount())
        cents = std::max<int64_t>(0, cents - *coupon);
    nomeyLab->setAttributedText(amountText("￥", formatCents(cents)));
}

int YTSelectPaymentViewController::numberOfRowsInSection(TableView&, int) { return int(fuWuAry.count()); }

TableViewCellPtr YTSelectPaymentViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    const Value& row = fuWuAry[size_t(ip.row)];
    auto cell = std::dynamic_pointer_cast<YTSelectPaymentTableViewCell>(
        tv.dequeueReusableCellWithIdentifier(YTSelectPaymentTableViewCell::kNibName));
    // The dashed line is added only to a new cell. Adding it on each use would pile up lines in
    // cells that are reused.
    if (!cell) {
        cell = YTSelectPaymentTableViewCell::loadFromNib();
        auto dash = huaxuxianView();
        dash->setFrame({0, 70 - 3 - 3, dash->W(), 3});
        cell->contentView()->addSubview(dash);
    }
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->setBackgroundColor(Color::white());
    cell->myImgView->setContentMode(ContentMode::Center);
    cell->myImgView->setImage(picture(row["img"].stringValue()));
    auto first = cell->nameLab;
    auto second = cell->nameLab1;
    // A reused cell still has the look and text of its former row, so frames, colour, font and
    // both texts are reset before an answer is filled in.
    first->setFrame({70, 12, tv.W() - 80, 24});
    second->setFrame({70, 38, tv.W() - 80, 20});
    first->textColor = Color::gray();
    first->font = Font::system(15);
    first->setText(row["beizhu"].stringValue());
    second->setText("");
    const std::string kind = row["tigong"].stringValue();
    // A choice counts as made only with at least one date. firstDay relies on this check having
    // passed, because front() on an empty list is undefined.
    auto chosen = [&](const Value& choice) { return choice.isObject() && choice["date"].count() > 0; };
    auto firstDay = [&](const Value& choice) {
        auto days = textList(choice["date"]);
        // The days are sorted as text, which puts the earliest first only if the keys have a fixed
        // width and run from year to day.
        std::sort(days.begin(), days.end());
        return dayKeyAs(days.front(), "yyyy年MM月dd日开始");
    };
    // Stays empty when the row has no answer yet, and the grey prompt then remains. Three dates
    // for 2 people on the tp_run row give "共3天 共2人" above the earliest day.
    std::optional<std::pair<std::string, std::string>> lines;
    if (kind == "tp_run" && chosen(tubuDic))
        lines = {{format("共%d天 共%@人", int(tubuDic["date"].count()), tubuDic["renshu"]), firstDay(tubuDic)}};
    else if (kind == "tp_car" && chosen(daicheDic))
        lines = {{format("共%d天 共%@人", int(daicheDic["date"].count()), daicheDic["renshu"]), firstDay(daicheDic)}};
    else if (kind == "pp_run_car" && chosen(jiejiDic))
        lines = {{jiejiDic["iswalk"].stringValue(), firstDay(jiejiDic)}};
    else if (kind == "lianxi" && lianxiDic.isObject())
        lines = {{lianxiDic["phone1"].stringValue(), lianxiDic["name"].stringValue()}};
    else if (kind == "youhuiquan" && holdsCoupon())
        lines = {{format("已抵用￥%@", CouponDic["money"]), std::string()}};
    // An answered row stands out: the prompt gives way to the answer in bold blue, with the second
    // line below it.
    if (lines) {
        first->textColor = Color::rgb(31, 132, 223);
        first->font = Font::boldSystem(18);
        first->setText(lines->first);
        second->setText(lines->second);
    }
    return cell;
}

void YTSelectPaymentViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    // Rows stop responding once an order exists. Both checks matter, because backClick puts
    // paymentstats back to 1 for a while although orderDic is still held.
    if (paymentstats != 1 || orderDic.isObject()) return;
    auto nav = navigationController();
    if (!nav) return;
    const std::string kind = fuWuAry[size_t(ip.row)]["tigong"].stringValue();
    if (kind == "youhuiquan") return chooseCoupon();
    if (kind == "lianxi") {
        nav->pushViewController(std::make_shared<YTContactInformationViewController>(), true);
        observe(this, YTContactInformationViewController::kAnswer, &YTSelectPaymentViewController::ContactInformationNotif);
        return;
    }
    auto page = std::make_shared<YTServiceViewController>();
    // The index only has meaning within the list passed next to it, so both must come from the
    // same fuWuAry.
    page->serviceIndex = ip.row;
    page->fuwuArray = fuWuAry;
    page->guideDic = guideDic;
    page->cityDic = cityDic;
    // Passes on the dated choices gathered by the last ServiceNotif, so the service page can know
    // what was already picked.
    page->totalDic = totalDic;
    nav->pushViewController(page, true);
    observe(this, YTServiceViewController::kAnswer, &YTSelectPaymentViewController::ServiceNotif);
}

// Stores the service page's answer and rebuilds the total from all three choices, not just those
// that came in. With 30000 cents held on foot and a new car choice of 50000, the total becomes
// 80000.
void YTSelectPaymentViewController::ServiceNotif(const Notification& n) {
    // Any change of services drops the coupon, because chooseCoupon asked for it with the former
    // services and total.
    CouponDic = Value();
    const Value& a = n.userInfo;
    // A key absent from the answer leaves the earlier choice in place; a key that is present
    // replaces it, even with an empty one.
    if (a.has("tubu")) tubuDic = a["tubu"];
    if (a.has("daiche")) daicheDic = a["daiche"];
    if (a.has("jieji")) jiejiDic = a["jieji"];
    rules::CentsSum total;
    totalDic = Value::object();
    // The pairs hold pointers, so the loop reads the members themselves. The names match the keys
    // of the answer, and choices without dates add neither money nor an entry in totalDic.
    for (auto [key, choice] : {std::pair{"tubu", &tubuDic}, std::pair{"daiche", &daicheDic}, std::pair{"jieji", &jiejiDic}})
        if (choice->isObject() && (*choice)["date"].count() > 0) {
            total.add(rules::orderAmount((*choice)["nomey"]));
            totalDic.set(key, *choice);
        }
    // Past the order ceiling, or with an amount that cannot be read, there is
    // no total: the amount shows empty and nothing is booked.
    totalmoney = total.value();
    tableView->reloadData();
    showTotal();
    stopObserving(this, YTServiceViewController::kAnswer);
}

// Contact details replace the former ones as a whole and do not affect the price, so neither total
// nor coupon is recalculated.
void YTSelectPaymentViewController::ContactInformationNotif(const Notification& n) {
    lianxiDic = n.userInfo;
    tableView->reloadData();
    stopObserving(this, YTContactInformationViewController::kAnswer);
}

// An empty object counts as no coupon, just as null does.
bool YTSelectPaymentViewController::holdsCoupon() const { return CouponDic.isObject() && CouponDic.count() > 0; }

// Describes the current choices to the coupon page as JSON. It needs a dated service and a
// readable total first, since both go into the query.
void YTSelectPaymentViewController::chooseCoupon() {
    auto dated = [](const Value& c) { return c.isObject() && c["date"].count() > 0; };
    if (!dated(tubuDic) && !dated(daicheDic) && !dated(jiejiDic)) return alertShowWithMsg("请至少选择一种服务");
    // "iswalk" holds the words shown to the user, not a flag, and any other text counts as a
    // transfer by car. orderRequest compares with the same words, so the two must stay alike.
    const bool walkingTransfer = jiejiDic["iswalk"].stringValue() == "徒步接机";
    if (!totalmoney) return alertShowWithMsg("服务不可预订");
    // The money sent is the full total, before any coupon. With dated choices on foot and a
    // transfer "徒步接机", tp_run and pp_run are "1" while tp_car and pp_car are "0".
    const Value query = Value::object({{"area_id", cityDic["area_id"].stringValue()},
                                       {"money", formatCents(*totalmoney)},
                                       {"payUid", net::SignedInState::userField("uid")},
                                       {"tp_run", dated(tubuDic) ? "1" : "0"},
                                       {"tp_car", dated(daicheDic) ? "1" : "0"},
                                       {"pp_run", dated(jiejiDic) && walkingTransfer ? "1" : "0"},
                                       {"pp_car", dated(jiejiDic) && !walkingTransfer ? "1" : "0"}});
    auto page = std::make_shared<YTWebCouponViewController>();
    page->JsionStr = query.toJson();
    // The held coupon's id goes along, so the page can tell which one is in use.
    if (holdsCoupon()) page->CouponID = CouponDic["CouponID"].stringValue();
    if (auto nav = navigationController()) nav->pushViewController(page, true);
    observe(this, YTWebCouponViewController::kChosenNotification, &YTSelectPaymentViewController::CouponNotif);
}

// Only the record changes here. Because showTotal subtracts from the untouched totalmoney each
// time, swapping one coupon for another never deducts twice.
void YTSelectPaymentViewController::CouponNotif(const Notification& n) {
    // A coupon whose amount cannot be read is none: nothing is taken off or sent.
    CouponDic = n.userInfo.isObject() && rules::orderAmount(n.userInfo["money"]) ? n.userInfo : Value();
    tableView->reloadData();
    stopObserving(this, YTWebCouponViewController::kChosenNotification);
    showTotal();
}

// Gathers the order's fields from the guide, the city and the stored answers. The fields hold no
// amount, only dates, head counts and the coupon's id. A service that was not chosen still sends
// its date and number names, with empty text; only serve_pp_type is left out.
Value YTSelectPaymentViewController::orderRequest() const {
    // Dates travel as one text with commas between them, so two days become "day1,day2".
    auto dates = [](const Value& c) { return c.isObject() ? join(textList(c["date"]), ",") : std::string(); };
    auto num = [](const Value& c) { return c.isObject() ? c["renshu"].stringValue() : std::string(); };
    Value args = Value::object({{"serve_uid", guideDic["uid"].stringValue()},
                                {"area_id", cityDic["area_id"].stringValue()},
                                {"tp_run_date", dates(tubuDic)},
                                {"tp_run_num", num(tubuDic)},
                                {"tp_car_date", dates(daicheDic)},
                                {"tp_car_num", num(daicheDic)}});
    if (jiejiDic.isObject())
        args.set("serve_pp_type", jiejiDic["iswalk"].stringValue() == "徒步接机" ? "pp_run" : "pp_car");
    args.set("serve_pp_date", dates(jiejiDic));
    args.set("pp_num", num(jiejiDic));
    args.set("passportNo", lianxiDic["passportNo"].stringValue());
    // The order sends phone2, while the table row shows phone1; they are separate fields of the
    // contact answer.
    args.set("phone", lianxiDic["phone2"].stringValue());
    args.set("weixin", lianxiDic["weixin"].stringValue());
    args.set("email", lianxiDic["emailtxt"].stringValue());
    args.set("remark", lianxiDic["consult"].stringValue());
    args.set("saverTicketId", CouponDic["CouponID"].stringValue());
    return args;
}

// Serves the footer's button and the panel's buttons alike, with a null sender treated as tag 0.
// Non-zero tags go to the panel first, and only those it does not handle go on to the order
// checks.
void YTSelectPaymentViewController::PaymentCilck(const ViewPtr& sender) {
    const int64_t tag = sender ? sender->tag() : 0;
    if (tag != 0 && panel && panel->PaymentCilck(tag)) return;
    // Keeps a second order from being placed while one is already held.
    if (orderDic.isObject()) return;
    // Any choice held counts, whatever its dates.
    const bool chosen = tubuDic.isObject() || daicheDic.isObject() || jiejiDic.isObject();
    if (!chosen) return alertShowWithMsg("请选择至少一种向导服务");
    // Checked after the services, so a user who picked nothing is asked to pick and not told that
    // the booking is impossible.
    if (!totalmoney) return alertShowWithMsg("服务不可预订");
    if (!lianxiDic.isObject()) return alertShowWithMsg("请填写联系方式");
    LoadDatas();
}

void YTSelectPaymentViewController::LoadDatas() {
    // Status 1 with no order held is the state in which LoginSuccessful sends the order again,
    // should the sign-in turn out to have lapsed.
    paymentstats = 1;
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/order/add"), "POST", paramDic(orderRequest()), self(),
                                    handler(&YTSelectPaymentViewController::Successful),
                                    handler(&YTSelectPaymentViewController::Failure), view());
}

void YTSelectPaymentViewController::Successful(const Value& answer) {
    const Value& order = answer["respBody"]["order"];
    // An answer without an order id counts as a failure. Nothing has been stored by then, so the
    // choices stay open and the user can try again.
    if (!order.isObject() || order["id"].stringValue().empty()) return alertShowWithMsg("订单创建失败，请重试");
    // From here on the choices are locked. The panel is given the order before it slides in, so it
    // has something to pay for when it appears.
    orderDic = order;
    panel->setOrder(order);
    // Also selects the text backClick shows, which tells the user that payment can be finished
    // later.
    paymentstats = 2;
    panel->slideIn();
    auto notice = std::make_shared<YTBeforeBookingViewController>();
    notice->guideDic = guideDic;
    notice->cityDic = cityDic;
    // The notice page opens on top of this one, so the panel is already in place when the user
    // comes back.
    if (auto nav = navigationController()) nav->pushViewController(notice, true);
}

void YTSelectPaymentViewController::Failure(const Value& failure) {
    // A lapsed sign-in shows no message here; after signing in again, LoginSuccessful picks up the
    // order.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(format("%@", failure["msg"]));
}

// Gives the panel the addresses of this page's members, so both work on the same status, labels
// and views. The members must therefore live as long as the panel uses them.
void YTSelectPaymentViewController::buildPanel() {
    PaymentPanel::Binding b;
    b.retry = &paymentstats;
    b.counter = &daojishi;
    b.container = &entireScrollView;
    b.panel = &paymentScrollView;
    b.amount = &nomeyLab3;
    b.overlay = &paymentSuccView;
    b.overlayLabel = &shijianLab;
    b.passport = &passportView;
    b.prepay = &weixinorderDic;
    panel = std::make_shared<PaymentPanel>(*this, PaymentPanel::Host::Booking, b);
    // The page owns the panel and the panel owns this action, so a strong pointer would make a
    // cycle that frees neither. Once the page is gone, lock() gives null and a tap does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    panel->buttonAction = [weak](const ViewPtr& sender) {
        if (auto me = std::static_pointer_cast<YTSelectPaymentViewController>(weak.lock())) me->PaymentCilck(sender);
    };
    // Runs last, when the bindings and the button action are already in place.
    panel->paymentJiemian();
}

// Like the other calls passed straight to the panel, this one needs viewDidLoad to have run,
// because buildPanel creates the panel there.
void YTSelectPaymentViewController::ZhiFuBaoLoadDatas() { panel->ZhiFuBaoLoadDatas(); }

void YTSelectPaymentViewController::WeiXinLoadDatas() { panel->WeiXinLoadDatas(); }

void YTSelectPaymentViewController::PaymentSuccess() { panel->PaymentSuccess(); }

void YTSelectPaymentViewController::paySuccLoadData() { panel->paySuccLoadData(); }

void YTSelectPaymentViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // The panel goes first: if it had a request of its own to repeat, the login is dealt with.
    // Otherwise the order is sent again, provided none exists yet.
    if (panel->repeatAfterLogin()) return;
    if (paymentstats == 1 && !orderDic.isObject()) LoadDatas();
}

// Asks before leaving instead of going back at once. The name `paid` stands for status 2, an order
// placed and awaiting payment, not for money received.
void YTSelectPaymentViewController::backClick(ViewPtr) {
    const bool paid = paymentstats == 2;
    auto alert = std::make_shared<AlertView>(
        "提示", paid ? "若取消支付，可在1小时之内在我的订单中完成支付" : "你未付款，确定退出吗？",
        sharedAs<AlertViewDelegate>(this), std::string("取消"), std::vector<std::string>{"确定"});
    alert->setTag(paid ? kAlertPaid : kAlertUnpaid);
    // The status drops to 1 while the question is open. The alert's tag remembers that it was 2,
    // so declining can restore it.
    if (paid) paymentstats = 1;
    alert->show();
}

void YTSelectPaymentViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Alerts with other tags belong to the base page and are passed on to it.
    if (alert.tag() != kAlertPaid && alert.tag() != kAlertUnpaid)
        return YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    // Index 1 is "确定" and leaves the page. Any other button stays, and puts the status back to 2
    // if the alert was opened during payment.
    if (index == 1) {
        if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    } else if (alert.tag() == kAlertPaid) {
        paymentstats = 2;
    }
}

void YTSelectPaymentViewController::AuditPassport() { panel->AuditPassport(); }

// The position is dropped: the panel learns only that a touch happened, not where.
void YTSelectPaymentViewController::touchesBegan(Point) { panel->touched(); }
