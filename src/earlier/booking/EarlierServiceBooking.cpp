// The first-generation service booking: the booking and order page with its
// payment panel, the services page, the service-date calendar, the contact
// form, the notice before payment and the pay-failure placeholder.

#include <algorithm>
#include <cmath>
#include <iostream>

#include "account/YTDescriptionViewController.h"
#include "booking/YTTravelDateViewController.h"
#include "rules/ChatRecords.h"
#include "chat/ChatViewController.h"
#include "earlier/booking/EarlierBookingScreens.h"
#include "earlier/booking/EarlierCells.h"
#include "earlier/booking/EarlierParts.h"
#include "earlier/booking/PaymentPanel.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"

using namespace plat;
using namespace earlier::parts;
using earlier::PaymentPanel;

namespace {

const Color kOrange = Color::rgb(253, 163, 43);
const Color kBlue = Color::rgb(0, 156, 255);

// Builds a small grey lead-in followed by the amount in large bold orange, as one text, so both
// runs share a line and a baseline. showTotal passes "￥" first and the result of formatCents
// second.
AttributedString amountText(const std::string& first, const std::string& amount) {
    AttributedString a;
    appendRun(a, first, Font::system(15), Color::gray());
    appendRun(a, amount, Font::named("Arial-BoldMT", 25), kOrange);
    return a;
}

LabelPtr plainLabel(Rect frame, const std::string& text, double size, Color color = Color::black(),
                    TextAlignment align = TextAlignment::Left) {
    auto l = std::make_shared<Label>(frame);
    l->font = Font::system(size);
    l->textColor = color;
    l->textAlignment = align;
    l->setText(text);
    return l;
}

// The border set here is a default that callers may change afterwards: the services page sets its
// width to 0 and the contact form to 1. The clip goes with the corner radius, since the background
// would otherwise fill the square corners.
ButtonPtr blueButton(Rect frame, const std::string& title) {
    auto b = std::make_shared<Button>(frame);
    b->setBackgroundColor(kBlue);
    b->setTitle(title);
    b->setTitleColor(Color::white());
    b->setBorderColor(Color::white());
    b->setBorderWidth(1.5);
    b->setCornerRadius(15);
    b->setClipsToBounds(true);
    return b;
}

// A rule is just a coloured view, so its thickness and direction come from the frame: a height of
// 0.5 or 1 gives a horizontal line.
ViewPtr line(Rect frame, Color color = Color::rgb(216, 216, 216)) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(color);
    return v;
}

// Anything that is not an array gives an empty list, so a missing "date" entry reads the same as
// no days chosen. Callers that take the front element must check for emptiness first.
std::vector<std::string> textList(const Value& v) {
    std::vector<std::string> out;
    if (v.isArray())
        for (const auto& e : v.items()) out.push_back(e.stringValue());
    return out;
}

// The reverse of textList. An empty list becomes an empty array and not a null value, which lets a
// choice whose days were all removed still travel as a "date" entry with count 0.
Value valueList(const std::vector<std::string>& list) {
    Value out = Value::array();
    for (const auto& s : list) out.push(s);
    return out;
}

// Registers a member function for one named notification. The earlier registration of the same
// screen and name is dropped first, so opening a page twice does not make the handler run twice
// for one answer.
template <class Screen>
void observe(Screen* screen, const char* name, void (Screen::*handler)(const Notification&)) {
    auto& center = NotificationCenter::defaultCenter();
    // The observer is named by its ViewController base pointer here, in stopObserving and in the
    // destructors. Keep the cast the same in all of them, because a pointer to the derived class
    // may hold another address.
    center.removeObserver(static_cast<const ViewController*>(screen), name);
    std::weak_ptr<ViewController> weak = screen->weak_from_this();
    // The callback holds the screen weakly and locks it for the time of the call, so the captured
    // pointer does not keep a closed screen alive. When the screen is gone the notification is
    // ignored.
    center.addObserver(screen->shared_from_this(), name, [weak, handler](const Notification& n) {
        if (auto me = std::static_pointer_cast<Screen>(weak.lock())) ((*me).*handler)(n);
    });
}

// The answer handlers call this as their last step, which makes a registration good for one
// answer. A page that is left without an answer leaves its registration in place until the next
// observe call or the destructor.
void stopObserving(ViewController* screen, const char* name) {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(screen), name);
}

}  // namespace

// ====================================================================
// YTSelectPaymentViewController
// ====================================================================

YTSelectPaymentViewController::~YTSelectPaymentViewController() {
    // Clears whatever registrations remain, for example when the services page was opened and left
    // without confirming, so that ServiceNotif did not run and did not remove its own.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

// The order of these rows is relied on elsewhere: services first, the contact row last.
// YTServiceViewController skips the last row and builds its pages from the others in the same
// order, so a row number here is also the page number there. A guide with tp_run and pp_car set to
// 1 gives three rows: tp_run, pp_run_car and lianxi.
Value YTSelectPaymentViewController::rowsFor(const Value& guide) {
    const Value& s = guide["service"];
    Value rows = Value::array();
    if (s["tp_run"].intValue() == 1)
        rows.push(Value::object({{"img", "f1"}, {"beizhu", "我需要徒步向导服务"}, {"tigong", "tp_run"}}));
    if (s["tp_car"].intValue() == 1)
        rows.push(Value::object({{"img", "f2"}, {"beizhu", "我需要带车向导服务"}, {"tigong", "tp_car"}}));
    // Both kinds of transfer share one row and one page. Which of the two is wanted is settled
    // later by the walk or car buttons of the services page, so one of the flags is enough to show
    // the row.
    if (s["pp_run"].intValue() == 1 || s["pp_car"].intValue() == 1)
        rows.push(Value::object({{"img", "x9_icon_feiji"}, {"beizhu", "我需要单独接/送机向导服务"}, {"tigong", "pp_run_car"}}));
    rows.push(Value::object({{"img", "f17"}, {"beizhu", "填写我的联系方式"}, {"tigong", "lianxi"}}));
    return rows;
}

void YTSelectPaymentViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    paymentstats = 1;
    // The rows must exist before the table gets its data source below, since the row count and the
    // cells are read from fuWuAry.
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
    // The label ends 10 points left of the avatar. With a width of 320 the avatar starts at 210,
    // the label is 190 wide from 10 and so ends at 200.
    auto name = plainLabel({10, 180 - 30, avatar->X() - 20, 20}, guideDic["realName"].stringValue(), 12, Color::white(),
                           TextAlignment::Right);
    root->addSubview(name);
    auto strip = std::make_shared<ImageView>(Rect{5, 180, W - 10, 10});
    strip->setImage(picture("x9_a_box"));
    root->addSubview(strip);

    entireScrollView = std::make_shared<ScrollView>(Rect{0, 185, W, H - 185});
    entireScrollView->bounces = false;
    entireScrollView->showsVerticalScrollIndicator = false;
    // The outer view does not follow the finger; the table inside has the same height and does the
    // scrolling of the rows. The outer view is also the container handed to the payment panel in
    // buildPanel.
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
    // Building the footer creates nomeyLab, the label showTotal writes to. Until then showTotal
    // returns without doing anything.
    tableView->setTableFooterView(tableFooter(tableView->W()));
    entireScrollView->addSubview(tableView);
    // Must come after entireScrollView is created, because the panel is bound to it as its
    // container.
    buildPanel();
    // The avatar covers y 120 to 200 while the scroll view begins at 185. Adding it last keeps its
    // lower part in front of the strip and the table.
    root->addSubview(avatar);
}

ViewPtr YTSelectPaymentViewController::tableHeader(double width) {
    auto header = std::make_shared<View>(Rect{0, 0, width, 50});
    header->setBackgroundColor(Color::white());
    auto badge = badgeLabel({10, 10, 60, 15}, "订单详情");
    badge->setBackgroundColor(kOrange);
    header->addSubview(badge);
    auto dash = huaxuxianView();
    dash->setFrame({0, 47, dash->W(), 3});
    header->addSubview(dash);
    return header;
}

// Creates the total label and keeps it in nomeyLab, then paints it at once through showTotal, so a
// total that is already known appears without waiting for the next choice.
ViewPtr YTSelectPaymentViewController::tableFooter(double width) {
    auto footer = std::make_shared<View>(Rect{0, 0, width, 130});
    footer->setBackgroundColor(Color::white());
    footer->addSubview(plainLabel({10, 10, 100, 40}, "总金额", 20, Color::white(95 / 255.0)));
    nomeyLab = plainLabel({110, 10, width - 120, 40}, "", 20, kOrange, TextAlignment::Right);
    nomeyLab->accessibilityIdentifier = "total";
    footer->addSubview(nomeyLab);
    showTotal();
    auto pay = blueButton({10, 60, width - 20, 50}, "去付款");
    // Tag 0 marks this page's own pay button. PaymentCilck offers other tags to the payment panel
    // first.
    pay->setTag(0);
    pay->addTarget(this, &YTSelectPaymentViewController::PaymentCilck, TouchUpInside);
    footer->addSubview(pay);
    return footer;
}

// Three states are kept apart: no label yet does nothing, no total yet shows an empty text, and a
// known total shows an amount even when it is zero. The sum shown here is for display;
// orderRequest sends the days, the numbers and the ticket id but no amount.
void YTSelectPaymentViewController::showTotal() {
    if (!nomeyLab) return;
    if (!totalCents) return nomeyLab->setText("");
    int64_t cents = *totalCents;
    // The coupon is taken off at display time and totalCents stays untouched, so repainting does
    // not deduct it twice. The result stops at zero: 50000 cents less a coupon of 60000 shows 0
    // and not -10000. A coupon amount that cannot be read counts as 0.
    if (CouponDic.isObject()) cents = std::max<int64_t>(0, cents - centsOf(CouponDic["money"]).value_or(0));
    nomeyLab->setAttributedText(amountText("￥", formatCents(cents)));
}

int YTSelectPaymentViewController::numberOfRowsInSection(TableView&, int) { return int(fuWuAry.count()); }

TableViewCellPtr YTSelectPaymentViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    const Value& row = fuWuAry[size_t(ip.row)];
    auto cell = std::dynamic_pointer_cast<YTSelectPaymentTableViewCell>(
        tv.dequeueReusableCellWithIdentifier(YTSelectPaymentTableViewCell::kNibName));
    // The dashed line is added when the cell is created and not on reuse, otherwise a reused cell
    // would collect one more line each time. It sits at y 64, so 3 points remain under it in a
    // height of 70.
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
    // The cell is first put fully into its prompt state, with colour, font and both texts. A
    // reused cell may still carry the blue bold look of a filled row, and rows without a choice do
    // not reach the block that sets it.
    auto first = cell->nameLab;
    auto second = cell->nameLab1;
    first->setFrame({70, 12, tv.W() - 80, 24});
    second->setFrame({70, 38, tv.W() - 80, 20});
    first->textColor = Color::gray();
    first->font = Font::system(15);
    first->setText(row["beizhu"].stringValue());
    second->setText("");
    const std::string kind = row["tigong"].stringValue();
    // A choice counts when it is an object with at least one day. The same test guards the
    // firstDay calls below, which take the front of the list and so need it to be non-empty.
    auto chosen = [&](const Value& choice) { return choice.isObject() && choice["date"].count() > 0; };
    auto firstDay = [&](const Value& choice) {
        // The days are sorted as text in a copy. That is also calendar order, because the keys
        // have a fixed width and run year, month, day.
        auto days = textList(choice["date"]);
        std::sort(days.begin(), days.end());
        return dayKeyAs(days.front(), "yyyy年MM月dd日开始");
    };
    // Stays empty unless the row has something to show. Three days for 2 people give "共3天 共2人"
    // over the first day; the transfer row shows its walk or car wording in place of the counts,
    // and the contact row shows phone and name.
    std::optional<std::pair<std::string, std::string>> lines;
    if (kind == "tp_run" && chosen(tubuDic))
        lines = {{format("共%d天 共%@人", int(tubuDic["date"].count()), tubuDic["renshu"]), firstDay(tubuDic)}};
    else if (kind == "tp_car" && chosen(daicheDic))
        lines = {{format("共%d天 共%@人", int(daicheDic["date"].count()), daicheDic["renshu"]), firstDay(daicheDic)}};
    else if (kind == "pp_run_car" && chosen(jiejiDic))
        lines = {{jiejiDic["iswalk"].stringValue(), firstDay(jiejiDic)}};
    else if (kind == "lianxi" && lianxiDic.isObject())
        lines = {{lianxiDic["phone1"].stringValue(), lianxiDic["name"].stringValue()}};
    if (lines) {
        first->textColor = Color::rgb(31, 132, 223);
        first->font = Font::boldSystem(18);
        first->setText(lines->first);
        second->setText(lines->second);
    }
    return cell;
}

// Opens the contact form or the services page for the tapped row and waits for its answer by
// notification. Leaving the page without confirming posts nothing, so the choices here stay as
// they were.
void YTSelectPaymentViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
    // Once an order exists the rows no longer open, so the choices on screen cannot drift from
    // what was sent to the server.
    if (paymentstats != 1 || orderDic.isObject()) return;
    auto nav = navigationController();
    if (!nav) return;
    const std::string kind = fuWuAry[size_t(ip.row)]["tigong"].stringValue();
    if (kind == "lianxi") {
        nav->pushViewController(std::make_shared<YTContactInformationViewController>(), true);
        observe(this, YTContactInformationViewController::kAnswer, &YTSelectPaymentViewController::ContactInformationNotif);
        return;
    }
    auto page = std::make_shared<YTServiceViewController>();
    // The row number can serve as the page number because the service rows come first and in the
    // order in which the services page builds its pages.
    page->serviceIndex = ip.row;
    page->fuwuArray = fuWuAry;
    page->guideDic = guideDic;
    page->cityDic = cityDic;
    // Hands back the choices confirmed so far; the services page opens with these days, numbers
    // and prices.
    page->totalDic = totalDic;
    nav->pushViewController(page, true);
    observe(this, YTServiceViewController::kAnswer, &YTSelectPaymentViewController::ServiceNotif);
}

// Takes the choices confirmed on the services page, adds up a fresh total and repaints. Kinds
// missing from the answer keep their earlier choice, while a kind sent with an empty day list
// replaces it and then drops out of the sum.
void YTSelectPaymentViewController::ServiceNotif(const Notification& n) {
    // A coupon was picked for the former total, so a new choice of services discards it, and with
    // it the ticket id that orderRequest would send.
    CouponDic = Value();
    const Value& a = n.userInfo;
    if (a.has("tubu")) tubuDic = a["tubu"];
    if (a.has("daiche")) daicheDic = a["daiche"];
    if (a.has("jieji")) jiejiDic = a["jieji"];
    int64_t total = 0;
    totalDic = Value::object();
    // The loop holds pointers to the three members and so reads the values just replaced above.
    // Total and totalDic are rebuilt from nothing: walking at 60000 cents with two days and car at
    // 80000 cents with no days give 60000 and a totalDic with "tubu" alone. A negative or
    // unreadable price adds 0.
    for (auto [key, choice] : {std::pair{"tubu", &tubuDic}, std::pair{"daiche", &daicheDic}, std::pair{"jieji", &jiejiDic}})
        if (choice->isObject() && (*choice)["date"].count() > 0) {
            total += std::max<int64_t>(0, centsOf((*choice)["nomey"]).value_or(0));
            totalDic.set(key, *choice);
        }
    totalCents = total;
    tableView->reloadData();
    showTotal();
    stopObserving(this, YTServiceViewController::kAnswer);
}

void YTSelectPaymentViewController::ContactInformationNotif(const Notification& n) {
    lianxiDic = n.userInfo;
    tableView->reloadData();
    stopObserving(this, YTContactInformationViewController::kAnswer);
}

// Turns the choices into the fields of the order request. Days are joined by commas, so three days
// become one text with two commas, and a kind that was not chosen sends empty texts for its days
// and number.
Value YTSelectPaymentViewController::orderRequest() const {
    auto dates = [](const Value& c) { return c.isObject() ? join(textList(c["date"]), ",") : std::string(); };
    auto num = [](const Value& c) { return c.isObject() ? c["renshu"].stringValue() : std::string(); };
    Value args = Value::object({{"serve_uid", guideDic["uid"].stringValue()},
                                {"area_id", cityDic["area_id"].stringValue()},
                                {"tp_run_date", dates(tubuDic)},
                                {"tp_run_num", num(tubuDic)},
                                {"tp_car_date", dates(daicheDic)},
                                {"tp_car_num", num(daicheDic)}});
    // The type is sent only with a transfer choice. The comparison is on the exact wording written
    // by DetermineCilck, and any other text means the car, so the wording must be changed in both
    // places together, as well as where the services page restores its state.
    if (jiejiDic.isObject())
        args.set("serve_pp_type", jiejiDic["iswalk"].stringValue() == "徒步接机" ? "pp_run" : "pp_car");
    args.set("serve_pp_date", dates(jiejiDic));
    args.set("pp_num", num(jiejiDic));
    args.set("passportNo", lianxiDic["passportNo"].stringValue());
    // The number sent is phone2, the spare number typed into the contact form. phone1, the one
    // taken from the account, is shown in the table row and is not part of the request.
    args.set("phone", lianxiDic["phone2"].stringValue());
    args.set("weixin", lianxiDic["weixin"].stringValue());
    args.set("email", lianxiDic["emailtxt"].stringValue());
    args.set("remark", lianxiDic["consult"].stringValue());
    args.set("saverTicketId", CouponDic["CouponID"].stringValue());
    return args;
}

// Serves both the page's pay button and the buttons of the payment panel. A tag other than 0 goes
// to the panel first and ends here when the panel says it dealt with it; otherwise the tap is
// treated as a wish to place the order.
void YTSelectPaymentViewController::PaymentCilck(const ViewPtr& sender) {
    const int64_t tag = sender ? sender->tag() : 0;
    if (tag != 0 && panel && panel->PaymentCilck(tag)) return;
    // An order that was already made is not made again, however often the pay button is tapped.
    if (orderDic.isObject()) return;
    // A booking needs a service with at least one day.
    const bool dated = (tubuDic.isObject() && tubuDic["date"].count() > 0) ||
                       (daicheDic.isObject() && daicheDic["date"].count() > 0) ||
                       (jiejiDic.isObject() && jiejiDic["date"].count() > 0);
    if (!dated) return alertShowWithMsg("请选择至少一种向导服务");
    if (!lianxiDic.isObject()) return alertShowWithMsg("请填写联系方式");
    LoadDatas();
}

void YTSelectPaymentViewController::LoadDatas() {
    // State 1 means that no order is waiting for payment. LoginSuccessful looks for it, together
    // with an empty orderDic, when it decides whether to send the order again after a new login.
    paymentstats = 1;
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/order/add"), "POST", paramDic(orderRequest()), self(),
                                    handler(&YTSelectPaymentViewController::Successful),
                                    handler(&YTSelectPaymentViewController::Failure), view());
}

// An answer counts as an order when it holds an object with a non-empty id. Otherwise orderDic
// stays unset, so the rows still open and the pay button can try again.
void YTSelectPaymentViewController::Successful(const Value& answer) {
    const Value& order = answer["respBody"]["order"];
    if (!order.isObject() || order["id"].stringValue().empty()) return alertShowWithMsg("订单创建失败，请重试");
    orderDic = order;
    // The panel gets its order before it slides in. The notice page is then pushed on top, so the
    // panel is already in place when the person agrees and comes back.
    panel->setOrder(order);
    paymentstats = 2;
    panel->slideIn();
    auto notice = std::make_shared<YTBeforeBookingViewController>();
    notice->guideDic = guideDic;
    notice->cityDic = cityDic;
    if (auto nav = navigationController()) nav->pushViewController(notice, true);
}

// When the session has lapsed no message is shown here: the login comes first, and LoginSuccessful
// then repeats the request.
void YTSelectPaymentViewController::Failure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(format("%@", failure["msg"]));
}

// The binding hands the panel the addresses of this screen's own fields, so both work on one
// state: paymentstats is the panel's retry, and nomeyLab3 its amount label. The fields must
// therefore live as long as the panel uses them.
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
    // The screen owns the panel and the panel owns this action. A strong pointer here would close
    // the circle, and neither of them would be released.
    std::weak_ptr<ViewController> weak = weak_from_this();
    panel->buttonAction = [weak](const ViewPtr& sender) {
        if (auto me = std::static_pointer_cast<YTSelectPaymentViewController>(weak.lock())) me->PaymentCilck(sender);
    };
    panel->paymentJiemian();
}

// These calls pass straight on to the panel, which exists from buildPanel on, so they must not be
// made before viewDidLoad has run.
void YTSelectPaymentViewController::ZhiFuBaoLoadDatas() { panel->ZhiFuBaoLoadDatas(); }
void YTSelectPaymentViewController::WeiXinLoadDatas() { panel->WeiXinLoadDatas(); }
void YTSelectPaymentViewController::PaymentSuccess() { panel->PaymentSuccess(); }
void YTSelectPaymentViewController::paySuccLoadData() { panel->paySuccLoadData(); }

// The panel gets the first chance to repeat a payment request that the lapsed session interrupted.
// If it had none, the order itself is sent again, provided that none exists yet; without that
// check a login during payment would place a second order.
void YTSelectPaymentViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (panel->repeatAfterLogin()) return;
    if (paymentstats == 1 && !orderDic.isObject()) LoadDatas();
}

void YTSelectPaymentViewController::backClick(ViewPtr) {
    // In spite of its name, this is true while an order exists and waits for payment. The message
    // for that case says the order can still be paid from the order list within an hour.
    const bool paid = paymentstats == 2;
    auto alert = std::make_shared<AlertView>(
        "提示", paid ? "若取消支付，可在1小时之内在我的订单中完成支付" : "你未付款，确定退出吗？",
        sharedAs<AlertViewDelegate>(this), std::string("取消"), std::vector<std::string>{"确定"});
    alert->setTag(paid ? kAlertPaid : kAlertUnpaid);
    // State 2 is given up while the question is open. Cancelling puts it back in
    // alertViewClickedButtonAtIndex, which recognises this case by the alert's tag.
    if (paid) paymentstats = 1;
    alert->show();
}

void YTSelectPaymentViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Alerts with other tags belong to the base class and must be passed on, or their buttons
    // would do nothing. Here index 1 is the confirming button and leaves the page.
    if (alert.tag() != kAlertPaid && alert.tag() != kAlertUnpaid)
        return YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    if (index == 1) {
        if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    } else if (alert.tag() == kAlertPaid) {
        paymentstats = 2;
    }
}

void YTSelectPaymentViewController::AuditPassport() { panel->AuditPassport(); }

void YTSelectPaymentViewController::touchesBegan(Point) { panel->touched(); }

// ====================================================================
// YTServiceViewController
// ====================================================================

YTServiceViewController::~YTServiceViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

// The picture name of a page doubles as its kind: "pay2_iocn1" is the walking guide, "pay2_iocn2"
// the guide with a car and "pay2_iocn3" the transfer. Renaming a picture therefore changes the
// logic here and in the calendar, which reads the same list.
std::string YTServiceViewController::currentKind() const {
    return tigongAray[size_t(std::max(serviceIndex, 0))]["img"].stringValue();
}

// Returns the member itself, so that CalendarNotif can assign through it. An unset list means the
// kind was not chosen yet; a set but empty one means its days were taken away again, and
// DetermineCilck treats the two differently.
std::optional<std::vector<std::string>>& YTServiceViewController::datesOfKind(const std::string& kind) {
    if (kind == "pay2_iocn2") return dateArray1;
    if (kind == "pay2_iocn3") return dateArray2;
    return dateArray;
}

void YTServiceViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav("预订行程", kLeftBack, kNone);
    root->addSubview(bar);

    const Value money = parsedJson(cityDic["area_money"]);
    // A price table that is missing or of another type becomes an empty array, so the counting and
    // indexing below need no further checks.
    tprunAry = money["tprun"].isArray() ? money["tprun"] : Value::array();
    tpcarAry = money["tpcar"].isArray() ? money["tpcar"] : Value::array();
    // The first and last entry of a price table serve as the two ends of the price range shown. A
    // table with one entry gives the same price twice, an empty one gives "--" twice.
    auto ends = [](const Value& t) {
        return std::pair{t.count() ? t[size_t(0)].stringValue() : std::string("--"),
                         t.count() ? t[t.count() - 1].stringValue() : std::string("--")};
    };
    auto fiveRuns = [](const std::string& a, const std::string& b) {
        AttributedString s;
        appendRun(s, "￥", Font::system(15), Color::rgb(99, 99, 99));
        appendRun(s, a, Font::system(25), Color::rgb(99, 99, 99));
        appendRun(s, "--￥", Font::system(15), Color::rgb(99, 99, 99));
        appendRun(s, b, Font::system(25), Color::rgb(99, 99, 99));
        appendRun(s, "/天", Font::system(15), Color::rgb(99, 99, 99));
        return s;
    };
    auto threeRuns = [](const std::string& a, const std::string& b, const std::string& c) {
        AttributedString s;
        appendRun(s, a, Font::system(14), Color::rgb(95, 85, 85));
        appendRun(s, b, Font::named("Arial-BoldMT", 30), Color::rgb(95, 85, 85));
        appendRun(s, c, Font::system(14), Color::rgb(95, 85, 85));
        return s;
    };
    // Runs in step with tigongAray: each branch below adds one entry to both, and the page loop
    // reads them by the same index. A new kind has to fill both.
    std::vector<std::pair<AttributedString, AttributedString>> texts;
    // The last row is the contact row and gets no page, hence the bound i + 1: four rows give at
    // most three pages.
    if (fuwuArray.count() > 1)
        for (size_t i = 0; i + 1 < fuwuArray.count(); ++i) {
            const std::string kind = fuwuArray[i]["tigong"].stringValue();
            if (kind == "tp_run") {
                auto [a, b] = ends(tprunAry);
                tigongAray.push(Value::object({{"img", "pay2_iocn1"}}));
                texts.push_back({fiveRuns(a, b), AttributedString("徒步向导服务/天(9小时)")});
            } else if (kind == "tp_car") {
                auto [a, b] = ends(tpcarAry);
                tigongAray.push(Value::object({{"img", "pay2_iocn2"}}));
                texts.push_back({fiveRuns(a, b), AttributedString("带车向导服务/天(9小时)")});
            } else if (kind == "pp_run_car") {
                tigongAray.push(Value::object({{"img", "pay2_iocn3"}}));
                texts.push_back({threeRuns("步行接送机", cityDic["pp_run"].stringValue(), "元/次"),
                                 threeRuns("带车接送机", cityDic["pp_car"].stringValue(), "元/次")});
            }
        }
    const int pages = int(tigongAray.count());
    // Keeps the requested page inside the list: with two pages a request for 5 becomes 1. The
    // inner max holds the upper bound at 0 when there are no pages, since std::clamp needs a range
    // that is not reversed.
    serviceIndex = std::clamp(serviceIndex, 0, std::max(pages - 1, 0));

    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, H - bar->endY()});
    scrollView->bounces = false;
    root->addSubview(scrollView);
    imgScrollView = std::make_shared<ScrollView>(Rect{0, 0, W, 150});
    // Swiping is off, so pages change through the arrow buttons alone. That keeps the offset and
    // serviceIndex together; a free swipe would move the picture and leave the days and prices of
    // the old page below it.
    imgScrollView->scrollEnabled = false;
    imgScrollView->pagingEnabled = true;
    imgScrollView->setContentSize({W * pages, 150});
    scrollView->addSubview(imgScrollView);
    for (int p = 0; p < pages; ++p) {
        auto icon = std::make_shared<ImageView>(Rect{W / 2 - 30 + p * W, 10, 60, 60});
        icon->setImage(picture(tigongAray[size_t(p)]["img"].stringValue()));
        imgScrollView->addSubview(icon);
        auto l1 = std::make_shared<Label>(Rect{p * W, icon->endY() + 20, W, 30});
        l1->textAlignment = TextAlignment::Center;
        l1->setAttributedText(texts[size_t(p)].first);
        imgScrollView->addSubview(l1);
        auto l2 = std::make_shared<Label>(Rect{p * W, l1->endY(), W, 20});
        l2->textAlignment = TextAlignment::Center;
        l2->font = Font::system(14);
        l2->textColor = Color::rgb(99, 99, 99);
        l2->setAttributedText(texts[size_t(p)].second);
        imgScrollView->addSubview(l2);
    }
    leftBtn = std::make_shared<Button>(Rect{40, 60, 40, 20});
    leftBtn->setImage(picture("chat_b1"));
    leftBtn->accessibilityIdentifier = "left";
    leftBtn->addTarget(this, &YTServiceViewController::LeftCilck, TouchUpInside);
    // The arrows are children of the outer scroll view and not of the paged one, so they keep
    // their place while the pages move beneath them.
    scrollView->addSubview(leftBtn);
    rightBtn = std::make_shared<Button>(Rect{W - 80, 60, 40, 20});
    rightBtn->setImage(picture("chat_b1-1"));
    rightBtn->accessibilityIdentifier = "right";
    rightBtn->addTarget(this, &YTServiceViewController::RightCilck, TouchUpInside);
    scrollView->addSubview(rightBtn);

    // The height is 0 for now. relayout sets it once the variable parts inside have their size.
    bgView = std::make_shared<View>(Rect{0, 150, W, 0});
    bgView->setBackgroundColor(Color::white());
    scrollView->addSubview(bgView);
    bgView->addSubview(plainLabel({0, 20, W, 20}, "选择时间", 14, Color::gray(), TextAlignment::Center));
    auto dateBox = std::make_shared<Button>(Rect{20, 50, W - 40, 50});
    dateBox->setBorderColor(Color::gray());
    dateBox->setBorderWidth(1);
    dateBox->setCornerRadius(15);
    dateBox->setClipsToBounds(true);
    dateBox->accessibilityIdentifier = "dateBox";
    dateBox->addTarget(this, &YTServiceViewController::dateCilck, TouchUpInside);
    bgView->addSubview(dateBox);
    dateLab = plainLabel({20, 15, dateBox->W() - 60, 20}, "选择行程时间", 15, Color::lightGray(), TextAlignment::Center);
    // The label lies on top of the button; with its own touch handling off, a tap on the text
    // reaches the button.
    dateLab->setUserInteractionEnabled(false);
    dateBox->addSubview(dateLab);
    auto arrow = std::make_shared<ImageView>(Rect{dateLab->endX() + 10, 20, 5, 10});
    arrow->setImage(picture("ke_box_arrow"));
    dateBox->addSubview(arrow);
    bgView->addSubview(line({20, dateBox->endY() + 20, W - 40, 0.5}, Color::lightGray()));
    renLab = plainLabel({0, dateBox->endY() + 40.5, W, 20}, "选择人数", 14, Color::gray(), TextAlignment::Center);
    bgView->addSubview(renLab);
    auto minus = std::make_shared<Button>(Rect{40, renLab->endY() + 15, 50, 40});
    iconButton(minus, "ke_btn_jian", "－", Color::rgb(31, 132, 223));
    minus->accessibilityIdentifier = "minus";
    minus->addTarget(this, &YTServiceViewController::JianCilck, TouchUpInside);
    bgView->addSubview(minus);
    // The width leaves the same margin on both sides. With W at 320 the minus button ends at 90,
    // so the box is 320 - 20 - 180 = 120 wide from 100 to 220, and the plus button runs from 230
    // to 280, 40 from the edge like its counterpart.
    auto countBox = std::make_shared<View>(Rect{minus->endX() + 10, renLab->endY() + 10, W - 20 - 2 * minus->endX(), 50});
    countBox->setBorderColor(Color::gray());
    countBox->setBorderWidth(1);
    countBox->setCornerRadius(15);
    countBox->setClipsToBounds(true);
    bgView->addSubview(countBox);
    renshuLab = plainLabel(countBox->bounds(), "", 15, Color::black(), TextAlignment::Center);
    countBox->addSubview(renshuLab);
    auto plus = std::make_shared<Button>(Rect{countBox->endX() + 10, renLab->endY() + 15, 50, 40});
    iconButton(plus, "ke_btn_jia", "＋", Color::rgb(31, 132, 223));
    plus->accessibilityIdentifier = "plus";
    plus->addTarget(this, &YTServiceViewController::JiaCilck, TouchUpInside);
    bgView->addSubview(plus);
    auto countLine = line({20, countBox->endY() + 10, W - 40, 0.5}, Color::lightGray());
    bgView->addSubview(countLine);

    // Holds the choice between walking and car for transfers. At height 0 with clipping its
    // children are invisible; showPage opens it to 110 on the transfer page.
    pickView = std::make_shared<View>(Rect{0, countLine->endY(), W, 0});
    pickView->setClipsToBounds(true);
    bgView->addSubview(pickView);
    pickView->addSubview(plainLabel({0, 10, W, 20}, "方式", 14, Color::gray(), TextAlignment::Center));
    const double bw = (W - 50) / 2;
    walkBtn = std::make_shared<Button>(Rect{20, 40, bw, 50});
    carBtn = std::make_shared<Button>(Rect{20 + bw + 10, 40, bw, 50});
    // Both buttons are built by the same steps, with the label and tick fields filled through
    // pointers. Tag 400 stands for walking, and PickCilck reads everything else as the car.
    for (auto [b, tag, text, lab, img] :
         {std::tuple{walkBtn, 400, "步行接机", &walkLab, &walkImgView}, std::tuple{carBtn, 401, "带车接机", &carLab, &carImgView}}) {
        b->setTag(tag);
        b->setBorderColor(Color::gray());
        b->setBorderWidth(1);
        b->setCornerRadius(15);
        b->addTarget(this, &YTServiceViewController::PickCilck, TouchUpInside);
        *lab = plainLabel({bw / 2 - 7 - 35, 15, 70, 20}, text, 14, Color::black(), TextAlignment::Right);
        (*lab)->setUserInteractionEnabled(false);
        b->addSubview(*lab);
        *img = std::make_shared<ImageView>(Rect{(*lab)->endX() + 10, 25 - 7, 15, 11});
        b->addSubview(*img);
        pickView->addSubview(b);
    }
    pickView->addSubview(line({walkBtn->endX(), 65, 10, 1}, Color::gray()));
    pickView->addSubview(line({20, walkBtn->endY() + 19, W - 40, 0.5}, Color::lightGray()));

    nomeyView = std::make_shared<View>(Rect{0, pickView->endY(), W, 0});
    bgView->addSubview(nomeyView);
    nomeyView->addSubview(plainLabel({0, 10, W, 20}, "需要费用", 14, Color::gray(), TextAlignment::Center));
    nomeyLab3 = plainLabel({0, 40, W, 30}, "", 15, Color::black(), TextAlignment::Center);
    nomeyLab3->accessibilityIdentifier = "price";
    nomeyView->addSubview(nomeyLab3);
    auto flower = std::make_shared<ImageView>(Rect{0, nomeyLab3->endY() + 10, W, 6});
    flower->setImage(picture("chat_a1"));
    nomeyView->addSubview(flower);
    nomeyView->setFrame({0, pickView->endY(), W, flower->endY()});

    determineBtn = blueButton({20, 0, W - 40, 50}, "确定");
    determineBtn->setBorderWidth(0);
    determineBtn->addTarget(this, &YTServiceViewController::DetermineCilck, TouchUpInside);
    scrollView->addSubview(determineBtn);

    // Opening state.
    tubumoney = earlier::servicePriceCents(tprunAry, 1, 1).value_or(0);
    // Like the walking price above, this starts as the price for one person and one day, so the
    // page shows an amount before anything is chosen. A table without a matching price gives 0.
    daichemoney = earlier::servicePriceCents(tpcarAry, 1, 1).value_or(0);
    // Transfers start on walking when the guide offers it and on the car otherwise. An earlier
    // choice overrides this below.
    iswalk = guideDic["service"]["pp_run"].intValue() == 1;
    // Restores an earlier choice. The number of people is held within 1 to 8, the same limits the
    // plus and minus buttons keep, and a stored price that cannot be read leaves the starting
    // price in place.
    if (totalDic["tubu"].isObject()) {
        dateArray = textList(totalDic["tubu"]["date"]);
        renshuNumber = std::clamp(int(totalDic["tubu"]["renshu"].intValue()), 1, 8);
        tubumoney = centsOf(totalDic["tubu"]["nomey"]).value_or(tubumoney);
    }
    if (totalDic["daiche"].isObject()) {
        dateArray1 = textList(totalDic["daiche"]["date"]);
        renshuNumber1 = std::clamp(int(totalDic["daiche"]["renshu"].intValue()), 1, 8);
        daichemoney = centsOf(totalDic["daiche"]["nomey"]).value_or(daichemoney);
    }
    if (totalDic["jieji"].isObject()) {
        dateArray2 = textList(totalDic["jieji"]["date"]);
        // Transfers count trips and not people, so there is a lower limit of 1 and no upper one,
        // as in JiaCilck.
        renshuNumber2 = std::max(1, int(totalDic["jieji"]["renshu"].intValue()));
        jiejimoney = centsOf(totalDic["jieji"]["nomey"]).value_or(0);
        iswalk = totalDic["jieji"]["iswalk"].stringValue() == "徒步接机";
    }
    imgScrollView->setContentOffset({serviceIndex * W, 0});
    paintPicker();
    // The false keeps a restored transfer price as it was confirmed and does not work it out anew.
    showPage(false);
    // With no earlier transfer choice, showPage has just shown a jiejimoney that was not worked
    // out yet. The city's price for one trip is painted over it; the field itself is filled by
    // recompute, which runs on a change of number or manner and on the calendar's answer.
    if (currentKind() == "pay2_iocn3" && !totalDic["jieji"].isObject()) {
        AttributedString s;
        appendRun(s, "￥", Font::system(15), Color::gray());
        appendRun(s, cityDic[iswalk ? "pp_run" : "pp_car"].stringValue(), Font::named("Arial-BoldMT", 25), kOrange);
        nomeyLab3->setAttributedText(s);
    }
}

// Shows the tick beside the chosen manner and greys the other. It paints from iswalk alone, so it
// has to be called after each change of that field.
void YTServiceViewController::paintPicker() {
    walkLab->textColor = iswalk ? Color::black() : Color::lightGray();
    carLab->textColor = iswalk ? Color::lightGray() : Color::black();
    walkImgView->setImage(iswalk ? picture("pay2_textbox_icon2") : nullptr);
    carImgView->setImage(iswalk ? nullptr : picture("pay2_textbox_icon2"));
}

void YTServiceViewController::showPrice(int64_t cents) {
    AttributedString s;
    appendRun(s, "￥", Font::system(15), Color::gray());
    appendRun(s, formatCents(cents), Font::named("Arial-BoldMT", 25), kOrange);
    nomeyLab3->setAttributedText(s);
}

// Works out the price of the page in view, stores it in that kind's field and shows it.
// DetermineCilck posts the stored fields, so a change of days, number or manner has to pass
// through here or the confirmed price would be out of date.
void YTServiceViewController::recompute() {
    const std::string kind = currentKind();
    if (kind == "pay2_iocn3") {
        auto perTrip = centsOf(cityDic[iswalk ? "pp_run" : "pp_car"]).value_or(0);
        // Transfers cost the price of one trip times the number of trips; the number of days is
        // not a factor. At 20000 cents a trip, 3 trips give 60000.
        jiejimoney = perTrip * renshuNumber2;
        return showPrice(jiejimoney);
    }
    const bool walk = kind != "pay2_iocn2";
    const auto& dates = walk ? dateArray : dateArray1;
    // With no days chosen the price is worked out for one day, so the label shows a daily price
    // and not zero.
    const int days = dates && !dates->empty() ? int(dates->size()) : 1;
    auto price = earlier::servicePriceCents(walk ? tprunAry : tpcarAry, walk ? renshuNumber : renshuNumber1, days);
    (walk ? tubumoney : daichemoney) = price.value_or(0);
    showPrice(price.value_or(0));
}

// Brings the whole page in line with serviceIndex: captions, day count, number, price and arrows.
// The two guide kinds show their stored price; for transfers the argument decides between working
// it out and showing the stored one.
void YTServiceViewController::showPage(bool recomputeTransfer) {
    const std::string kind = currentKind();
    const bool transfer = kind == "pay2_iocn3";
    pickView->setFrame({0, pickView->Y(), pickView->W(), transfer ? 110.0 : 0.0});
    renLab->setText(transfer ? "选择次数" : "选择人数");
    const auto& dates = datesOfKind(kind);
    dateLab->setText(dates && !dates->empty() ? format("共%d天", int(dates->size())) : std::string("选择行程时间"));
    dateLab->textColor = dates && !dates->empty() ? Color::black() : Color::lightGray();
    if (transfer) {
        renshuLab->setAttributedText(ColorAttributedString(std::to_string(renshuNumber2), "次"));
        if (recomputeTransfer) recompute();
        else showPrice(jiejimoney);
    } else {
        const bool walk = kind != "pay2_iocn2";
        renshuLab->setAttributedText(ColorAttributedString(std::to_string(walk ? renshuNumber : renshuNumber1), "名"));
        showPrice(walk ? tubumoney : daichemoney);
    }
    const int pages = int(tigongAray.count());
    // An arrow disappears at its end of the list. With a single page both conditions hold, as 0 is
    // the first and the last index, and neither arrow is shown.
    leftBtn->setAlpha(serviceIndex == 0 ? 0 : 1);
    leftBtn->setHidden(serviceIndex == 0);
    rightBtn->setAlpha(serviceIndex >= pages - 1 ? 0 : 1);
    rightBtn->setHidden(serviceIndex >= pages - 1);
    // Comes last because the height of pickView was changed above and everything below it depends
    // on that.
    relayout();
}

// Places the parts from top to bottom, each from the end of the one before, so the order of the
// lines matters. Opening pickView by 110 moves the price, the end of the white area, the confirm
// button and the scroll height down by the same 110.
void YTServiceViewController::relayout() {
    nomeyView->setFrame({0, pickView->endY(), nomeyView->W(), nomeyView->H()});
    bgView->setFrame({0, 150, bgView->W(), nomeyView->endY()});
    determineBtn->setFrame({20, bgView->endY() + 20, determineBtn->W(), 50});
    scrollView->setContentSize({scrollView->W(), determineBtn->endY() + 20});
}

void YTServiceViewController::LeftCilck() {
    if (serviceIndex <= 0) return;
    // The index changes first, because showPage finds the kind, and through it the days and the
    // price, from serviceIndex.
    --serviceIndex;
    imgScrollView->setContentOffset({serviceIndex * imgScrollView->W(), 0}, true);
    showPage(true);
}

void YTServiceViewController::RightCilck() {
    if (serviceIndex >= int(tigongAray.count()) - 1) return;
    ++serviceIndex;
    imgScrollView->setContentOffset({serviceIndex * imgScrollView->W(), 0}, true);
    showPage(true);
}

void YTServiceViewController::JianCilck() {
    const std::string kind = currentKind();
    if (kind == "pay2_iocn3") {
        // There cannot be fewer trips than chosen days, nor fewer than one. With 3 days and 4
        // trips one tap gives 3; the next is refused, since 2 is below 3.
        const int floor = dateArray2 ? int(dateArray2->size()) : 0;
        if (renshuNumber2 <= 1 || renshuNumber2 - 1 < floor) return;
        --renshuNumber2;
        renshuLab->setAttributedText(ColorAttributedString(std::to_string(renshuNumber2), "次"));
        return recompute();
    }
    // The reference picks the counter of the current kind, so the walking and car pages keep
    // separate numbers of people.
    int& n = kind == "pay2_iocn2" ? renshuNumber1 : renshuNumber;
    if (n <= 1) return;
    --n;
    renshuLab->setAttributedText(ColorAttributedString(std::to_string(n), "名"));
    recompute();
}

void YTServiceViewController::JiaCilck() {
    const std::string kind = currentKind();
    if (kind == "pay2_iocn3") {
        ++renshuNumber2;
        renshuLab->setAttributedText(ColorAttributedString(std::to_string(renshuNumber2), "次"));
        return recompute();
    }
    int& n = kind == "pay2_iocn2" ? renshuNumber1 : renshuNumber;
    // A party is limited to 8. At the limit the number stays at 8 and the person is pointed to
    // customer service; the transfer branch above returns before this and has no such limit.
    if (n >= 8) {
        alertShowWithMsg("超过8人请联系客服");
        n = 8;
    } else {
        ++n;
    }
    renshuLab->setAttributedText(ColorAttributedString(std::to_string(n), "名"));
    recompute();
}

void YTServiceViewController::PickCilck(const ViewPtr& sender) {
    const bool walk = sender->tag() == 400;
    // A manner the guide does not offer is refused before anything changes, so iswalk, the ticks
    // and the price still agree afterwards.
    if (guideDic["service"][walk ? "pp_run" : "pp_car"].intValue() != 1)
        return alertShowWithMsg(walk ? "该小9未提供徒步接送机服务" : "该小9未提供带车接送机服务");
    iswalk = walk;
    paintPicker();
    recompute();
}

void YTServiceViewController::dateCilck() {
    // Registered before the calendar is pushed, and replacing an older registration that remains
    // when an earlier calendar was left without saving.
    observe(this, YTCalendarViewController::kAnswer, &YTServiceViewController::CalendarNotif);
    auto calendar = std::make_shared<YTCalendarViewController>();
    calendar->guideDic = guideDic;
    // The calendar gets the days of all three kinds and not just the current one, because it
    // blocks days taken by the other guide service. Kinds not chosen yet are passed as empty
    // lists.
    calendar->tubuArray = valueList(dateArray.value_or(std::vector<std::string>{}));
    calendar->daicheArray = valueList(dateArray1.value_or(std::vector<std::string>{}));
    calendar->jiejiArray = valueList(dateArray2.value_or(std::vector<std::string>{}));
    calendar->tigongAray = tigongAray;
    calendar->serviceIndex = serviceIndex;
    if (auto nav = navigationController()) nav->pushViewController(calendar, true);
}

void YTServiceViewController::CalendarNotif(const Notification& n) {
    const std::string kind = currentKind();
    auto& dates = datesOfKind(kind);
    // Assigning sets the optional even when the list is empty, which marks the kind as chosen and
    // then cleared. The calendar covers this page meanwhile, so currentKind is still the kind it
    // was opened for.
    dates = textList(n.userInfo["date"]);
    dateLab->setText(dates->empty() ? std::string("选择行程时间") : format("共%d天\t        ", int(dates->size())));
    dateLab->textColor = dates->empty() ? Color::lightGray() : Color::black();
    if (kind == "pay2_iocn3") {
        // Raises the trips to at least one for each chosen day: 2 trips and 5 days become 5. A
        // higher number set by hand is kept.
        renshuNumber2 = std::max(renshuNumber2, int(dates->size()));
        renshuLab->setAttributedText(ColorAttributedString(std::to_string(renshuNumber2), "次"));
    }
    // Must follow the new days and the raised number of trips, since the price is taken from both.
    recompute();
    stopObserving(this, YTCalendarViewController::kAnswer);
}

// Posts the choices of all kinds touched so far and closes the page. At least one kind needs a
// day, but a kind whose days were cleared goes along with its empty list; without it the booking
// page would keep the old choice. Prices travel as text and are read back with centsOf.
void YTServiceViewController::DetermineCilck() {
    Value record = Value::object();
    const bool any = (dateArray && !dateArray->empty()) || (dateArray1 && !dateArray1->empty()) ||
                     (dateArray2 && !dateArray2->empty());
    if (!any) return alertShowWithMsg("请选择你要的向导服务时间");
    if (dateArray)
        record.set("tubu", Value::object({{"renshu", std::to_string(renshuNumber)},
                                          {"date", valueList(*dateArray)},
                                          {"nomey", formatCents(tubumoney)}}));
    if (dateArray1)
        record.set("daiche", Value::object({{"renshu", std::to_string(renshuNumber1)},
                                            {"date", valueList(*dateArray1)},
                                            {"nomey", formatCents(daichemoney)}}));
    if (dateArray2)
        record.set("jieji", Value::object({{"renshu", std::to_string(renshuNumber2)},
                                           {"date", valueList(*dateArray2)},
                                           {"nomey", formatCents(jiejimoney)},
                                           {"iswalk", iswalk ? "徒步接机" : "带车接机"}}));
    NotificationCenter::defaultCenter().post(kAnswer, record);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Leaving this way posts nothing, so the booking page keeps what was confirmed before. The tag
// lets the handler below tell this alert from those of the base class.
void YTServiceViewController::backClick(ViewPtr) {
    auto alert = std::make_shared<AlertView>("提示", "你未确定行程，确认要退出预定吗？", sharedAs<AlertViewDelegate>(this),
                                             std::string("取消"), std::vector<std::string>{"确定"});
    alert->setTag(5100);
    alert->show();
}

void YTServiceViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (alert.tag() != 5100) return YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    if (index == 1)
        if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ====================================================================
// YTCalendarViewController
// ====================================================================

void YTCalendarViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav("预定日期", kLeftBack, kRightText);
    nav_rightBtn->setTitle("保存");
    nav_rightBtn->setTitleColor(kBlue);
    root->addSubview(bar);
    const double pw = (W - 30) / 2;
    // The value label is returned through the reference, so one piece of code fills both startLab
    // and endLab, which showSummary writes to.
    auto panel = [&](double x, Color color, const char* caption, LabelPtr& value) {
        auto p = std::make_shared<View>(Rect{x, bar->endY() + 10, pw, 70});
        p->setBackgroundColor(color);
        p->setCornerRadius(20);
        p->addSubview(plainLabel({0, 10, pw, 20}, caption, 14, Color::white(), TextAlignment::Center));
        value = plainLabel({0, 35, pw, 26}, "", 20, Color::white(), TextAlignment::Center);
        value->font = Font::boldSystem(20);
        p->addSubview(value);
        root->addSubview(p);
        return p;
    };
    auto left = panel(10, Color::rgb(243, 168, 64), "开始时间", startLab);
    panel(left->endX() + 10, Color::rgb(165, 165, 165), "结束时间", endLab);

    const std::string kind = tigongAray[size_t(std::max(serviceIndex, 0))]["img"].stringValue();
    const Value* source = nullptr;
    // Transfers may fall on a day of either guide service. Index 2 matches neither of the checks
    // in initContentonth that compare against the other kind's days.
    if (kind == "pay2_iocn3") {
        tubuArray = Value::array();
        daicheArray = Value::array();
        tubuIndex = 2;
        source = &jiejiArray;
    } else if (kind == "pay2_iocn2") {
        tubuIndex = 1;
        source = &daicheArray;
    } else if (kind == "pay2_iocn1") {
        tubuIndex = 0;
        source = &tubuArray;
    }
    // dateArray is the working copy that taps change; the lists handed in stay as they were. An
    // unknown kind leaves it empty.
    if (source)
        for (const auto& d : source->items()) dateArray.push_back(d.stringValue());
    showSummary();

    scrollView = std::make_shared<ScrollView>(Rect{0, left->endY() + 10, W, H - left->endY() - 10});
    scrollView->bounces = false;
    scrollView->setContentSize({W, 530});
    root->addSubview(scrollView);
    calendarView = std::make_shared<View>(Rect{10, 40, W - 20, 400});
    calendarView->setBackgroundColor(Color::white());
    scrollView->addSubview(calendarView);
    auto top = std::make_shared<ImageView>(Rect{0, 0, calendarView->W(), 40});
    top->setImage(picture("pay2_time_bj1"));
    top->setBackgroundColor(Color::rgb(243, 168, 64));
    calendarView->addSubview(top);
    monthLabel = plainLabel({(calendarView->W() - 100) / 2, 10, 100, 20}, "", 17, Color::white(), TextAlignment::Center);
    monthLabel->font = Font::boldSystem(17);
    calendarView->addSubview(monthLabel);
    auto prev = std::make_shared<Button>(Rect{20, 9, 40, 22});
    prev->setImage(picture("pay2_time_btn1"));
    prev->accessibilityIdentifier = "lastMonth";
    prev->addTarget(this, &YTCalendarViewController::lastMonth, TouchUpInside);
    calendarView->addSubview(prev);
    auto next = std::make_shared<Button>(Rect{calendarView->W() - 60, 9, 40, 22});
    next->setImage(picture("pay2_time_btn2"));
    next->accessibilityIdentifier = "nextMonth";
    next->addTarget(this, &YTCalendarViewController::nextMonth, TouchUpInside);
    calendarView->addSubview(next);
    auto week = std::make_shared<View>(Rect{0, 40, calendarView->W(), 40});
    week->setBackgroundColor(Color::rgb(215, 215, 215));
    const char* heads[] = {"日", "一", "二", "三", "四", "五", "六"};
    // Sunday comes first. Cell i of the grid goes into column i % 7, so the list from monthCells
    // has to begin on a Sunday for these heads to fit.
    for (int i = 0; i < 7; ++i)
        week->addSubview(plainLabel({i * week->W() / 7, 0, week->W() / 7, 40}, heads[i], 14,
                                    i == 0 || i == 6 ? Color::red() : Color::white(), TextAlignment::Center));
    calendarView->addSubview(week);

    const DateComponents today = dateComponents(currentDate());
    todayYear = shownYear = today.year;
    todayMonth = shownMonth = today.month;
    todayDay = today.day;
    monthLabel->setText(format("%04d-%02d", shownYear, shownMonth));
    // The grid is not drawn here. It waits for the guide's busy days, and until they arrive the
    // month arrows change just the caption.
    LoadData();
}

void YTCalendarViewController::showSummary() {
    if (dateArray.empty()) {
        startLab->setText("");
        endLab->setText("");
        return;
    }
    // Sorting a copy leaves dateArray in the order of the taps. First and last of the sorted keys
    // are the earliest and latest day; days between them need not be chosen.
    auto sorted = dateArray;
    std::sort(sorted.begin(), sorted.end());
    startLab->setText(dayKeyAs(sorted.front(), "yyyy-MM-dd"));
    endLab->setText(dayKeyAs(sorted.back(), "yyyy-MM-dd"));
}

// Runs on opening, from the retry button and after a new login. It removes the failure notice
// first, so the notice does not remain over a grid that loads afterwards.
void YTCalendarViewController::LoadData() {
    loadFailed = false;
    if (failedView) failedView->removeFromSuperview();
    failedView.reset();
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/personal/disbookdate"), "POST",
                                    paramDic(Value::object({{"serve_uid", guideDic["uid"].stringValue()}})), self(),
                                    handler(&YTCalendarViewController::Successful),
                                    handler(&YTCalendarViewController::Failure), view());
}

void YTCalendarViewController::Successful(const Value& answer) {
    std::vector<std::string> busy;
    if (answer["respBody"].isArray())
        for (const auto& r : answer["respBody"].items()) busy.push_back(r["user_date"].stringValue());
    // Setting dataArray is what allows months to be drawn: initContentonth and both month arrows
    // test it. The month drawn is the one shown at this moment, which may differ from the month at
    // the time of the request.
    dataArray = busy;
    initContentonth();
}

void YTCalendarViewController::Failure(const Value& failure) {
    // After a lapsed session no failure notice is built, because LoginSuccessful loads the days
    // again.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(format("%@", failure["msg"]));
    showFailed();
}

void YTCalendarViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    LoadData();
}

// Without the guide's busy days no day can be shown as free: the grid waits
// for them and the person can ask again.
void YTCalendarViewController::showFailed() {
    loadFailed = true;
    if (contentView) contentView->removeFromSuperview();
    // With the grid gone, cell returns null until a later load draws a new one.
    contentView.reset();
    if (failedView) failedView->removeFromSuperview();
    failedView = std::make_shared<View>(Rect{0, 80, calendarView->W(), 200});
    failedView->setBackgroundColor(Color::rgb(246, 246, 246));
    failedView->addSubview(plainLabel({10, 50, failedView->W() - 20, 40}, "小9的日程加载失败，无法选择日期", 14,
                                      Color::gray(), TextAlignment::Center));
    auto retry = blueButton({(failedView->W() - 140) / 2, 110, 140, 40}, "重新加载");
    retry->setTag(kRetryTag);
    retry->addTarget(this, &YTCalendarViewController::LoadData, TouchUpInside);
    failedView->addSubview(retry);
    calendarView->addSubview(failedView);
    calendarView->setFrame({calendarView->X(), calendarView->Y(), calendarView->W(), failedView->endY() + 10});
}

ButtonPtr YTCalendarViewController::cell(int n) const {
    // Cells count from 1: cell 1 carries tag 601, the first tag given out in initContentonth.
    return contentView ? contentView->viewWithTagAs<Button>(600 + n) : nullptr;
}

// Draws the shown month from nothing, replacing the former grid. Whether a day can be tapped or is
// marked as picked is worked out again here, so choices made in one month are still seen after
// paging away and back.
void YTCalendarViewController::initContentonth() {
    if (!dataArray) return;
    if (contentView) contentView->removeFromSuperview();
    const double gw = calendarView->W();
    contentView = std::make_shared<View>(Rect{0, 80, gw, 0});
    contentView->setBackgroundColor(Color::rgb(246, 246, 246));
    calendarView->addSubview(contentView);
    firstWeekDay = YTTravelDateViewController::firstWeekDayOf(shownYear, shownMonth);
    allDayEveryMonth = daysInMonth(shownYear, shownMonth);
    const auto cells = YTTravelDateViewController::monthCells(shownYear, shownMonth);
    // Seven cells and six gaps of 1 point fill the width: a width of 300 gives cells of 42.
    const double s = (gw - 6) / 7;
    auto has = [](const Value& list, const std::string& key) {
        for (const auto& d : list.items())
            if (d.stringValue() == key) return true;
        return false;
    };
    // The grid holds at most six weeks of seven days, so the tags run from 601 to 642.
    for (size_t i = 0; i < cells.size() && i < 42; ++i) {
        const auto& c = cells[i];
        const int r = int(i) / 7, col = int(i) % 7;
        auto b = std::make_shared<Button>(Rect{col * (s + 1), r * (s + 1), s, s});
        b->setTag(601 + int64_t(i));
        b->setBackgroundColor(Color::white());
        // The day number fills the cell, so it is never cut.
        auto number = plainLabel({0, 0, s, s}, std::to_string(c.day), 15, Color::black(), TextAlignment::Center);
        // The number covers the whole cell, so its touch handling is off; otherwise it would take
        // the taps meant for the button.
        number->setUserInteractionEnabled(false);
        number->setTag(1);
        b->addSubview(number);
        b->addTarget(this, &YTCalendarViewController::BtnCilck, TouchUpInside);
        // Two spellings of one day are needed: the lists of chosen days use plain digits, while
        // the server's busy days are compared in the form with dashes.
        const std::string key = format("%04d%02d%02d", c.year, c.month, c.day);
        const std::string busyKey = format("%04d-%02d-%02d", c.year, c.month, c.day);
        // Compares year, then month, then day. Today itself is not past and stays open.
        const bool past = c.year < todayYear || (c.year == todayYear && c.month < todayMonth) ||
                          (c.year == todayYear && c.month == todayMonth && c.day < todayDay);
        const bool busy = std::find(dataArray->begin(), dataArray->end(), busyKey) != dataArray->end();
        // The walking guide and the guide with a car cannot be booked for the same day, so the
        // days of one are blocked while choosing for the other.
        const bool cross = (tubuIndex == 0 && has(daicheArray, key)) || (tubuIndex == 1 && has(tubuArray, key));
        if (past || busy || cross) {
            b->setEnabled(false);
            number->textColor = Color::white(0.8);
        }
        const bool picked = std::find(dateArray.begin(), dateArray.end(), key) != dateArray.end() ||
                            (tubuIndex == 0 && has(tubuArray, key)) || (tubuIndex == 1 && has(daicheArray, key));
        if (picked) {
            b->setBackgroundImage(picture("pay2_time_box2"));
            b->setBackgroundColor(Color::rgb(243, 168, 64));
            b->setSelected(true);
        }
        contentView->addSubview(b);
        // The grid grows with every cell, so its final height fits the last row. With cells of 42,
        // six rows end at 5 * 43 + 42 = 257.
        contentView->setFrame({0, 80, gw, b->endY()});
    }
    auto bottom = std::make_shared<ImageView>(Rect{0, contentView->endY(), gw, 30});
    bottom->setImage(picture("pay2_time_bj2"));
    contentView->addSubview(line({0, contentView->H(), 0, 0}));
    calendarView->addSubview(bottom);
    calendarView->setFrame({calendarView->X(), calendarView->Y(), gw, bottom->endY() + 10});
}

// Switches a day on or off. The day is found again from the cell number and the shown month, so
// monthCells must return the same list that the grid was drawn from.
void YTCalendarViewController::BtnCilck(const ViewPtr& sender) {
    auto b = std::dynamic_pointer_cast<Button>(sender);
    if (!b) return;
    const int n = int(b->tag() - 600);
    const auto cells = YTTravelDateViewController::monthCells(shownYear, shownMonth);
    if (n < 1 || n > int(cells.size())) return;
    const auto& c = cells[size_t(n - 1)];
    const std::string key = format("%04d%02d%02d", c.year, c.month, c.day);
    auto at = std::find(dateArray.begin(), dateArray.end(), key);
    if (b->isSelected()) {
        if (at != dateArray.end()) dateArray.erase(at);
        b->setBackgroundImage(nullptr);
        b->setBackgroundColor(Color::white());
        b->setSelected(false);
    } else {
        // The search above keeps a day from being entered twice, which would otherwise raise the
        // day count and with it the price.
        if (at == dateArray.end()) dateArray.push_back(key);
        b->setBackgroundImage(picture("pay2_time_box2"));
        b->setBackgroundColor(Color::rgb(243, 168, 64));
        b->setSelected(true);
    }
    // A tap on the last cell of a six-week grid also turns to the next month. The day is stored
    // before this, so the newly drawn month already takes it into account.
    if (n == 42) nextMonth();
    showSummary();
}

void YTCalendarViewController::lastMonth() {
    // Going back from month 1 gives 0, which becomes month 12 of the year before. Past months can
    // be opened, but their days are disabled.
    if (--shownMonth < 1) {
        shownMonth = 12;
        --shownYear;
    }
    monthLabel->setText(format("%04d-%02d", shownYear, shownMonth));
    if (dataArray) initContentonth();
}

void YTCalendarViewController::nextMonth() {
    if (++shownMonth > 12) {
        shownMonth = 1;
        ++shownYear;
    }
    monthLabel->setText(format("%04d-%02d", shownYear, shownMonth));
    // Before the busy days have arrived only the caption moves on; Successful then draws whichever
    // month is shown.
    if (dataArray) initContentonth();
}

void YTCalendarViewController::PreservationClick(ViewPtr) {
    // The days are sent in calendar order, whatever the order of the taps. An empty list is sent
    // as well, and that is how a person clears a kind: CalendarNotif stores it as chosen without
    // days.
    auto sorted = dateArray;
    std::sort(sorted.begin(), sorted.end());
    NotificationCenter::defaultCenter().post(kAnswer, Value::object({{"date", valueList(sorted)}}));
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void YTCalendarViewController::backClick(ViewPtr) {
    auto alert = std::make_shared<AlertView>("提示", "你未选择行程时间，确定要退出吗？", sharedAs<AlertViewDelegate>(this),
                                             std::string("取消"), std::vector<std::string>{"确定"});
    alert->setTag(5200);
    alert->show();
}

void YTCalendarViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (alert.tag() != 5200) return YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    // Confirming leaves without posting, so changes made in this calendar are dropped and the
    // services page keeps its former days.
    if (index == 1)
        if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ====================================================================
// YTContactInformationViewController
// ====================================================================

bool YTContactInformationViewController::emailAccepted(const std::string& email) {
    // Top-level domains of any length (".travel", ".museum") are real ones.
    static const Regex pattern("^[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$");
    return pattern.matches(email);
}

void YTContactInformationViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    // Must run before loadXIB below, which takes the form from "HomeXIB".
    registerHomeParts();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav("我的联系方式", kLeftBack, kNone);
    root->addSubview(bar);
    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, H - 64});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
    auto form = loadXIB("HomeXIB", 73000);
    form->setBackgroundColor(Color::clear());
    form->setFrame({0, 0, W, form->H()});
    scrollView->addSubview(form);
    for (int tag : {7300, 7302}) {
        if (auto v = form->viewWithTag(tag)) {
            v->setBackgroundColor(Color::clear());
            v->setBorderColor(Color::lightGray());
            v->setBorderWidth(1.5);
            v->setCornerRadius(15);
            v->setClipsToBounds(true);
        }
    }
    for (int tag = 7303; tag <= 7306; ++tag)
        if (auto v = form->viewWithTag(tag)) v->setBackgroundColor(Color::rgb(239, 239, 239));
    const Color blue = Color::rgb(31, 132, 223);
    const Value user = net::SignedInState::user();
    // The labels and fields from here on are used without a check, so the form must contain tags
    // 7301, 7307 to 7310 and 7320. The frames styled above are skipped when absent.
    nameLab = form->viewWithTagAs<Label>(7301);
    nameLab->textColor = blue;
    nameLab->setText(user["realName"].stringValue());
    phoneLab = form->viewWithTagAs<Label>(7307);
    phoneLab->textColor = blue;
    // Name and first phone come from the signed-in user and are labels, so they cannot be edited
    // here.
    phoneLab->setText(user["user_id"].stringValue());
    passportTxt = form->viewWithTagAs<TextField>(7320);
    phoneTxt = form->viewWithTagAs<TextField>(7308);
    weixinTxt = form->viewWithTagAs<TextField>(7309);
    emailTxt = form->viewWithTagAs<TextField>(7310);
    for (auto [tf, kb] : {std::pair{passportTxt, KeyboardType::NumbersAndPunctuation},
                          std::pair{phoneTxt, KeyboardType::NumbersAndPunctuation},
                          std::pair{weixinTxt, KeyboardType::WebSearch}, std::pair{emailTxt, KeyboardType::EmailAddress}}) {
        tf->keyboardType = kb;
        tf->returnKeyType = ReturnKeyType::Done;
        tf->clearButtonMode = TextFieldViewMode::WhileEditing;
        tf->textColor = blue;
        tf->setDelegate(sharedAs<TextFieldDelegate>(this));
    }
    passportTxt->placeholder = "请输入你的护照号码";
    emailTxt->placeholder = "不建议使用QQ邮箱";

    auto sep = line({10, form->endY() + 10, W - 20, 1}, Color::lightGray());
    scrollView->addSubview(sep);
    auto heading = plainLabel({0, sep->endY() + 20, W, 20}, "其他备注", 14, Color::gray(), TextAlignment::Center);
    scrollView->addSubview(heading);
    auto box = std::make_shared<View>(Rect{20, heading->endY() + 10, W - 40, 100});
    box->setBackgroundColor(Color::rgb(239, 239, 239));
    box->setBorderColor(Color::lightGray());
    box->setBorderWidth(1.5);
    box->setCornerRadius(15);
    box->setClipsToBounds(true);
    scrollView->addSubview(box);
    consultTxt = std::make_shared<TextView>(Rect{20, 10, box->W() - 40, 80});
    consultTxt->setBackgroundColor(Color::clear());
    consultTxt->returnKeyType = ReturnKeyType::Done;
    consultTxt->setDelegate(sharedAs<TextViewDelegate>(this));
    box->addSubview(consultTxt);
    PlaceholderLab = plainLabel({22, 10, box->W() - 40, 60},
                                "您可以在这里标注你的特殊要求。比如是否需要接机、包车等,以及需要对方知晓的其他细节", 13,
                                Color::lightGray());
    PlaceholderLab->numberOfLines = 0;
    // The placeholder lies over the text view; without touch handling of its own it lets a tap
    // through to start typing.
    PlaceholderLab->setUserInteractionEnabled(false);
    box->addSubview(PlaceholderLab);
    fasongBtn = blueButton({20, box->endY() + 20, W - 40, 50}, "确定");
    fasongBtn->setBorderWidth(1);
    fasongBtn->addTarget(this, &YTContactInformationViewController::FaSongCilck, TouchUpInside);
    scrollView->addSubview(fasongBtn);
    scrollView->setContentSize({W, fasongBtn->endY() + 20});

    auto& center = NotificationCenter::defaultCenter();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Makes room for the keyboard by shortening the scroll view and then moving the edited field
    // into sight. textIndex tells which part is edited; 0 is the passport field, for which nothing
    // is moved.
    center.addObserver(shared_from_this(), kKeyboardWillShowNotification, [weak](const Notification& n) {
        auto me = std::static_pointer_cast<YTContactInformationViewController>(weak.lock());
        if (!me || me->textIndex == 0) return;
        const double keyboard = n.userInfo["frameEnd"]["height"].doubleValue();
        auto sv = me->scrollView;
        const double H = me->view()->H();
        sv->setFrame({sv->X(), sv->Y(), sv->W(), H - 64 - keyboard});
        const double y = me->textIndex == 1 ? 230 : sv->contentSize().height - sv->H();
        // Keeps the offset within the scrollable range. With a view of 568, a keyboard of 216 and
        // content of 700, the scroll view is 288 high and the limit is 412: the text fields scroll
        // to 230, the remarks to 412. The inner max covers content shorter than the view.
        sv->setContentOffset({0, std::clamp(y, 0.0, std::max(0.0, sv->contentSize().height - sv->H()))}, true);
    });
    center.addObserver(shared_from_this(), kKeyboardWillHideNotification, [weak](const Notification&) {
        auto me = std::static_pointer_cast<YTContactInformationViewController>(weak.lock());
        if (!me) return;
        auto sv = me->scrollView;
        // Restores the height given in viewDidLoad, so the two expressions must stay the same.
        sv->setFrame({sv->X(), sv->Y(), sv->W(), me->view()->H() - 64});
        sv->setContentOffset({0, 0}, true);
    });
    auto tap = std::make_shared<TapGestureRecognizer>();
    tap->addTarget([weak](const GestureRecognizerPtr&) {
        if (auto me = weak.lock()) me->view()->endEditing(true);
    });
    // A tap outside ends editing, yet still reaches the view under the finger; otherwise the
    // confirm button would lose its taps to this recogniser.
    tap->cancelsTouchesInView = false;
    root->addGestureRecognizer(tap);

    // Fills in what was entered last time. The remarks are not restored, and name and first phone
    // were already taken from the signed-in user.
    const Value kept = earlier::storedContact();
    if (kept.isObject()) {
        phoneTxt->setText(kept["phone2"].stringValue());
        weixinTxt->setText(kept["weixin"].stringValue());
        emailTxt->setText(kept["emailtxt"].stringValue());
        passportTxt->setText(kept["passportNo"].stringValue());
    }
}

// Checks the fields in turn and stops at the first that fails, so one message appears at a time.
// Passport, spare phone and WeChat need just some text, the mail address must fit the pattern, and
// the remarks may stay empty.
void YTContactInformationViewController::FaSongCilck() {
    view()->endEditing(true);
    if (passportTxt->text().empty()) return alertShowWithMsg("请填写你的护照号码");
    if (phoneTxt->text().empty()) return alertShowWithMsg("请填写备用电话");
    if (weixinTxt->text().empty()) return alertShowWithMsg("请填写你的微信号");
    if (!emailAccepted(emailTxt->text())) return alertShowWithMsg("请填写正确的邮箱号");
    const Value record = Value::object({{"passportNo", passportTxt->text()},
                                        {"name", nameLab->text()},
                                        {"phone1", phoneLab->text()},
                                        {"phone2", phoneTxt->text()},
                                        {"weixin", weixinTxt->text()},
                                        {"emailtxt", emailTxt->text()},
                                        {"consult", consultTxt->text()}});
    // Kept for the next time the form opens, and posted to the booking page, whose table row and
    // orderRequest read the record by these same keys.
    earlier::storeContact(record);
    NotificationCenter::defaultCenter().post(kAnswer, record);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

bool YTContactInformationViewController::textFieldShouldBeginEditing(TextField& tf) {
    // Notes which field is about to be edited, for the keyboard handler: 0 for the passport, 1 for
    // the other text fields. The fields are told apart by address.
    textIndex = &tf == passportTxt.get() ? 0 : 1;
    return true;
}

bool YTContactInformationViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

bool YTContactInformationViewController::textViewShouldBeginEditing(TextView&) {
    textIndex = 2;
    return true;
}

void YTContactInformationViewController::textViewDidChangeSelection(TextView& tv) {
    // The placeholder is emptied as soon as there is text and written again when the text is gone,
    // so the label itself stays in place.
    PlaceholderLab->setText(tv.text().empty()
                                ? "你可以注明一些出行的需求，比如明确出行的目的安排行程，是否接机，是否需要包车等等"
                                : "");
}

bool YTContactInformationViewController::textViewShouldChangeTextInRange(TextView& tv, Range, const std::string& text) {
    // The return key closes the keyboard, and the line break is not inserted. The test is on the
    // whole replacement, so pasted text with line breaks among other characters goes in unchanged.
    if (text == "\n") {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}

// ====================================================================
// YTBeforeBookingViewController
// ====================================================================

std::pair<std::string, std::string> YTBeforeBookingViewController::policy(int64_t id) {
    // Gives the badge picture and the wording for a cancellation policy. The ids differ in their
    // limits: 30 and 14 days, 14 and 7, 7 and 3. In each paragraph the shares add up to 100, as in
    // 35 + 50 + 15, so change them together. An unknown id gives two empty texts, and the callers
    // then leave picture and wording out.
    switch (id) {
        case 1:
            return {"x9_i4",
                    "行程开始前30天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n行程开始前14天以上30天以内取消，"
                    "退还旅行者35%的费用，50%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n行程开始前14天内取消，旅行者已付费用"
                    "不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。"};
        case 2:
            return {"x9_i3",
                    "行程开始前14天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n行程开始前7天以上14天以内取消，退"
                    "还旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n行程开始前7天内取消，旅行者已付费用不予退"
                    "还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。"};
        case 3:
            return {"x9_i2",
                    "行程开始前7天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n行程开始前3天以上7天以内取消，退还"
                    "旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n行程开始前3天内取消，旅行者已付费用不予退还，"
                    "其中85%转给小9作为补偿款，剩余的15%作为平台服务费。"};
        default:
            return {"", ""};
    }
}

void YTBeforeBookingViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H(), cx = W / 2;
    auto bar = addNav("", kLeftBack, kNone);
    bar->setBackgroundColor(Color::clear());
    nav_leftBtn->setImage(picture("icon_fhano"));
    nav_fengexiaLab->setAlpha(0);
    auto bg = std::make_shared<ImageView>(Rect{0, 0, W, H});
    // Where the picture is missing, the plain blue set below serves as the background and the
    // white texts stay readable.
    if (auto ground = imageNamedOrNull("login_bj")) bg->setImage(ground);
    bg->setBackgroundColor(Color::rgb(40, 90, 140));
    root->addSubview(bg);
    auto map = std::make_shared<ImageView>(Rect{0, 0, W, H});
    map->setImage(picture("bg_wmap"));
    root->addSubview(map);
    scrollView = std::make_shared<ScrollView>(Rect{0, 0, W, H});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
    // The bar is made first, because the avatar is placed from its lower edge, but added after the
    // full-screen scroll view, which would otherwise cover the back button and take its taps.
    root->addSubview(bar);
    auto avatar = std::make_shared<ImageView>(Rect{cx - 40, bar->endY() - 10, 80, 80});
    avatar->setContentMode(ContentMode::ScaleAspectFill);
    avatar->setBorderColor(Color::white());
    avatar->setBorderWidth(1.5);
    avatar->setCornerRadius(40);
    avatar->setClipsToBounds(true);
    loadAvatar(avatar, guideDic["icon"].stringValue());
    scrollView->addSubview(avatar);
    auto name = plainLabel({0, avatar->endY() + 10, W, 20}, guideDic["realName"].stringValue(), 15, Color::white(),
                           TextAlignment::Center);
    scrollView->addSubview(name);
    auto bubble = std::make_shared<ImageView>(Rect{20, name->endY() + 10, W - 40, 120});
    bubble->setImage(picture("chat_box2"));
    bubble->setBackgroundColor(Color::white());
    bubble->setCornerRadius(12);
    scrollView->addSubview(bubble);
    auto notice = std::make_shared<Label>(Rect{20, 10, bubble->W() - 40, 100});
    notice->font = Font::system(12);
    notice->numberOfLines = 0;
    notice->setAttributedText(AttributedSpaceStr(3,
                                                 "请在付款前确认已经和我沟通过。\n为确保安全性,所以需要我二次确认。\n\n在你付款后"
                                                 "24小时内,我会选择接受或者拒绝。\n如果拒绝,定金会原额退回到你的账户。\n谢谢您的预订"));
    // Room for the spacing under the last line as well, so nothing is cut.
    const Size fit = notice->sizeThatFits({notice->W(), 8000});
    notice->setFrame({20, 10, notice->W(), fit.height + 12});
    bubble->addSubview(notice);
    // The bubble started with a guessed height of 120 and now takes that of the measured notice.
    // What follows is placed from its lower edge, so this has to happen before the badge is built.
    bubble->setFrame({20, name->endY() + 10, W - 40, notice->endY() + 10});
    const auto [badgeImage, text] = policy(guideDic["back_order"].intValue());
    auto badge = std::make_shared<Button>(Rect{cx - 40, bubble->endY() + 40, 80, 80});
    badge->accessibilityIdentifier = "policyBadge";
    badge->addTarget(this, &YTBeforeBookingViewController::TuiDingCilck, TouchUpInside);
    auto badgeView = std::make_shared<ImageView>(Rect{0, 0, 80, 80});
    if (!badgeImage.empty()) badgeView->setImage(picture(badgeImage));
    // The picture sits inside the button and leaves the taps to it. Badge and link below open the
    // same policy card.
    badgeView->setUserInteractionEnabled(false);
    badge->addSubview(badgeView);
    scrollView->addSubview(badge);
    auto link = std::make_shared<Button>(Rect{cx - 70, badge->endY() + 10, 140, 20});
    link->titleLabel()->font = Font::system(12);
    link->setTitle("点击查看TA的退订政策");
    link->setTitleColor(Color::white());
    link->addTarget(this, &YTBeforeBookingViewController::TuiDingCilck, TouchUpInside);
    scrollView->addSubview(link);
    auto agree = blueButton({20, link->endY() + 40, W - 40, 50}, "同意,下一步");
    agree->addTarget(this, &YTBeforeBookingViewController::TongYiCilck, TouchUpInside);
    scrollView->addSubview(agree);
    auto hint = plainLabel({20, agree->endY() + 20, W / 2, 20}, "点击后即刻表示您同意", 10, Color::white(),
                           TextAlignment::Right);
    scrollView->addSubview(hint);
    auto disclaimer = std::make_shared<Button>(Rect{hint->endX(), hint->Y(), 60, 20});
    auto dl = plainLabel({0, 0, 60, 17}, "免责申明", 13, Color::white(), TextAlignment::Center);
    dl->setUserInteractionEnabled(false);
    disclaimer->addSubview(dl);
    disclaimer->addSubview(line({0, 17, 60, 1}, Color::white()));
    disclaimer->accessibilityIdentifier = "disclaimer";
    disclaimer->addTarget(this, &YTBeforeBookingViewController::ShenMingCilck, TouchUpInside);
    scrollView->addSubview(disclaimer);
    scrollView->setContentSize({W, hint->endY() + 40});
}

// Builds the policy card anew on each tap, as a layer over the whole page. The layer starts at
// alpha 0 and nothing else here raises it, so the call to HideArrow at the end has to come after
// the card is complete.
void YTBeforeBookingViewController::TuiDingCilck() {
    auto root = view();
    const double W = root->W(), H = root->H();
    tuidingView = std::make_shared<View>(Rect{0, 0, W, H});
    tuidingView->setAlpha(0);
    auto bg = std::make_shared<ImageView>(tuidingView->bounds());
    bg->setImage(picture("pub_bj11"));
    bg->setBackgroundColor(Color::white(0, 0.6));
    tuidingView->addSubview(bg);
    root->addSubview(tuidingView);
    auto container = std::make_shared<View>(Rect{0, 0, W, 240});
    auto card = std::make_shared<View>(Rect{10, 20, W - 20, 200});
    card->setBackgroundColor(Color::white());
    card->setCornerRadius(20);
    container->addSubview(card);
    const auto [badgeImage, text] = policy(guideDic["back_order"].intValue());
    auto badge = std::make_shared<ImageView>(Rect{W / 2 - 40, 0, 80, 80});
    if (!badgeImage.empty()) badge->setImage(picture(badgeImage));
    container->addSubview(badge);
    // The badge overlaps the card's upper edge and ends 60 points below it, so the text starts at
    // 70. With no policy text the label keeps height 0 and the card still has room for its foot
    // line.
    auto label = std::make_shared<Label>(Rect{10, 70, card->W() - 20, 0});
    label->font = Font::system(12);
    label->numberOfLines = 0;
    if (!text.empty()) {
        label->setText(text);
        // Measured as the label draws it, so no line is cut off.
        const Size size = label->sizeThatFits({card->W() - 20, 2000});
        label->setFrame({10, 70, card->W() - 20, size.height + 12});
    }
    card->addSubview(label);
    // The card follows the text, with 40 points kept below it for the foot line, which is placed
    // from the card's new height and must therefore be added after this.
    card->setFrame({10, 20, W - 20, label->endY() + 40});
    card->addSubview(plainLabel({10, card->H() - 30, card->W() - 20, 20}, "(旅行者时间取消预定日期以北京时间为准)", 12,
                                Color::lightGray(), TextAlignment::Center));
    // Centres the finished card. A measured text of 100 gives a label of 112, a card of 222 and a
    // container of 262, which starts at (568 - 262) / 2 = 153 in a view of 568.
    container->setFrame({0, (H - card->endY() - 20) / 2, W, card->endY() + 20});
    tuidingView->addSubview(container);
    HideArrow(tuidingView);
}

void YTBeforeBookingViewController::touchesBegan(Point) {
    // There is no layer until the policy was opened once, so a touch before that does nothing.
    if (tuidingView) ShowArrow(tuidingView);
}

void YTBeforeBookingViewController::TongYiCilck() {
    // Agreeing just closes the page and posts no answer. The booking page underneath already has
    // its order and shows the payment panel that Successful slid in.
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void YTBeforeBookingViewController::ShenMingCilck() {
    auto page = std::make_shared<YTDescriptionViewController>();
    // Title and text are set before the push, so the page has both by the time it loads its view.
    page->titlStr = "免责声明";
    page->contentStr =
        "\n\t「云途星球」是为出境自由行旅行者提供当地居民服务的平台。"
        "\n\t「云途星球」是中介性质的网络平台，为旅行者与当地小9牵线搭桥，并代收、保管小9的服务费用直至行程结束；小9独立提供服务，"
        "与平台之间不存在雇佣或代理关系。"
        "\n\t出境旅行存在交通事故、战争、自然灾害、罢工、抢劫、疾病、绑架等风险，「云途星球」对此不承担责任，并在出行前为旅行者购买保险。"
        "\n\t旅行者与小9应相互尊重；小9仅提供翻译、讲解和陪同，遇到违法行为请向当地警方报告，「云途星球」将配合警方工作。"
        "\n\t「云途星球」不对用户个人资料的真实性作保证，小9在行程前核实旅行者身份，风险自担。"
        "\n\t旅行者在行程结束后方可评价小9，评价后服务费支付给小9，评价应客观公正。"
        "\n\t平台上小9的信息由用户自行发布，并由其本人负责。"
        "\n\t转载的内容不代表「云途星球」赞同其观点。"
        "\n\t因网络维护或故障、黑客、病毒、停电、罢工、灾害、政府行为等平台无法控制的原因造成服务中断或延迟，「云途星球」不承担责任，"
        "但将尽力减少损失。";
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// ====================================================================
// YTPayFailureViewController
// ====================================================================

void YTPayFailureViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    // The page consists of the navigation bar with its back button and holds no other content.
    view()->addSubview(addNav("活动详情", kLeftBack, kNone));
}
