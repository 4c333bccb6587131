/*
 * Turns the form's dictionary dataDic into a confirmation sheet and sends the order. Loading
 * splits dataDic into services, insurance and flights and asks the server how many coupons are
 * usable; the first answer builds the sheet, once. After that the price block alone is rebuilt,
 * each time a coupon answer arrives, and it leaves the sum in sumMoney_cents and sumUnusable,
 * which the coupon chooser and the submit button consult. statcIndex holds which of the two
 * requests went out last, so that a sign-in in between repeats the right one. A created order is
 * handed on to the payment screen.
 */
#include "booking/BookingConfirmScreen.h"

#include <limits>

#include <cstdio>

#include "account/YTWebCouponViewController.h"
#include "screenkit/BookingParts.h"
#include "booking/YTChoicePaymentViewController.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/Text.h"
#include "rules/Money.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "screenkit/AccountForms.h"

using namespace plat;
using namespace booking;

namespace {
// Height of the submit bar. The scroll view is shortened by the same amount, so its last rows are
// not covered by the bar.
constexpr double kBottomBar = 50;

// An empty value gives way to the placeholder in light grey. The value column starts at x 110 and
// stops 15 short of the right edge, hence the 125: in a row 375 wide it is 250 wide and ends at
// 360.
ViewPtr valueRow(Rect frame, const std::string& title, const std::string& value, const std::string& placeholder) {
    auto row = whiteBlock(frame);
    row->addSubview(makeLabel({15, 0, 100, frame.height()}, title, 15, textDark()));
    const bool empty = value.empty();
    row->addSubview(makeLabel({110, 0, frame.width() - 125, frame.height()}, empty ? placeholder : value, 14,
                              empty ? Color::lightGray() : textDark(), TextAlignment::Right));
    return row;
}
}  // namespace

BookingConfirmScreen::~BookingConfirmScreen() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void BookingConfirmScreen::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->setBackgroundColor(screenGrey());
    view()->addSubview(addNav("订单预订", kLeftBack, kNone));
    // A part that is missing or of another type becomes an empty array or object, so the loops
    // over it later run zero times instead of needing checks of their own.
    serviceAry = dataDic["serviceList"].isArray() ? dataDic["serviceList"] : Value::array();
    insuranceDic = dataDic["insurance"].isObject() ? dataDic["insurance"] : Value::object();
    hangBanArray = dataDic["hangBan"].isArray() ? dataDic["hangBan"] : Value::array();
    // isExpland runs parallel to serviceAry, 1 for a pick-up service and 0 otherwise; a pick-up in
    // the second of three places gives 0, 1, 0. makeServiceList indexes it by the service's
    // position without a bounds check, so the two must change together.
    isExpland.clear();
    for (const auto& s : serviceAry.items()) isExpland.push_back(rules::isPickUp(s) ? 1 : 0);
    ticketNum = 0;
    // Comes last because the answer builds the sheet from the fields filled above.
    LoadData();
}

void BookingConfirmScreen::viewDidAppear(bool animated) {
    YTBaseViewController::viewDidAppear(animated);
    // Back from the chooser without a coupon: its registration goes, once
    // the screen is in front again (not as a swipe on the chooser begins).
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       YTWebCouponViewController::kChosenNotification);
}

// The form's own sumMoney is sent as the amount, since the price block that works out
// sumMoney_cents is first built after this answer. Until the request succeeds the screen shows its
// navigation bar without a sheet.
void BookingConfirmScreen::LoadData() {
    statcIndex = 0;
    Value args = Value::object({{"area_id", countAreaId()},
                                {"payUid", net::SignedInState::userField("uid")},
                                {"money", dataDic["sumMoney"].stringValue()},
                                {"sel_line", selLine()}});
    net::RQHttpKit::AsyncRequestApi("/ticket/enable/count", "POST", paramDic(args), self(),
                                    handler(&BookingConfirmScreen::Successful),
                                    handler(&BookingConfirmScreen::Failure), view());
}

void BookingConfirmScreen::Successful(const Value& answer) {
    ticketNum = answer["respBody"]["count"].intValue();
    // A negative count is taken as no coupons. The count has to be settled before the sheet is
    // built, because the badge text is written during the build.
    if (ticketNum < 0) ticketNum = 0;
    // A repeated answer, for instance after a second sign-in, must not lay a second set of views
    // over the first.
    if (!sheetBuilt_) choiceReserveView();
}

void BookingConfirmScreen::Failure(const Value& answer) { account::loginAgainOrAlert(*this, answer); }

// Signing in resumes what was interrupted: 1 was set by OrderLoadData and sends the order again,
// anything else asks for the coupon count again.
void BookingConfirmScreen::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (statcIndex == 1)
        OrderLoadData();
    else
        LoadData();
}

// With duplicate ids the first entry wins. An unknown id and an entry with an empty name both give
// an empty string, which makeServiceList shows as the "optional" hint.
std::string BookingConfirmScreen::flightName(const std::string& id) const {
    for (const auto& e : hangBanArray.items())
        if (e["id"].stringValue() == id) return e["name"].stringValue();
    return {};
}

// Lays the services out downwards with y as the running bottom edge. The block starts with height
// 0 and gets its real height at the end, so the caller can read H() and just move it into place.
ViewPtr BookingConfirmScreen::makeServiceList(double W) {
    auto list = whiteBlock({0, 0, W, 0});
    const double headerH = listHeaderHeight();
    list->addSubview(makeLabel({15, 0, W - 30, 40}, "旅游服务", 16, textDark()));
    list->addSubview(hairline({0, 39.5, W, 0.5}));
    auto header = std::make_shared<View>(Rect{0, 0, W, headerH});
    addListHeaderExtras(*header, W);
    list->addSubview(header);
    double y = headerH;
    const size_t n = serviceAry.count();
    for (size_t i = 0; i < n; ++i) {
        const Value& s = serviceAry[i];
        // y advances by this height alone, not by the pictures drawn further down, so
        // serviceHeaderHeight has to leave room for them.
        const double hh = serviceHeaderHeight(s, W);
        list->addSubview(makeLabel({15, y + 8, W - 150, 22}, s["SERVICE_TITLE"].stringValue(), 14, textDark()));
        list->addSubview(makeLabel({15, y + 32, W - 150, 20}, s["SERVICE_CONTENT"].stringValue(), 13, Color::gray()));
        auto price = std::make_shared<Label>(Rect{W - 140, y, 125, 60});
        price->textAlignment = TextAlignment::Right;
        // A service without a price keeps an empty label.
        if (auto amount = servicePrice(s)) price->setAttributedText(amountText(*amount, 14, 11, priceRed()));
        list->addSubview(price);
        const auto pictures = servicePictures(s);
        // Three pictures share a row: margins of 15 at both sides and two gaps of 10 make the 50.
        // At W 375 each is about 108.3 wide and 72.2 high, and the third ends at 360.
        const double pw = (W - 50) / 3;
        for (size_t k = 0; k < pictures.size(); ++k) {
            auto img = std::make_shared<ImageView>(Rect{15 + k * (pw + 10), y + 60, pw, pw / 6 * 4});
            img->setContentMode(ContentMode::ScaleAspectFill);
            img->setClipsToBounds(true);
            img->setCornerRadius(3);
            img->setBackgroundColor(Color::white(0.9));
            setImageWithURL(img, pictures[k]);
            list->addSubview(img);
        }
        if (i + 1 < n) list->addSubview(hairline({15, y + 59.5, W - 15, 0.5}));
        y += hh;
        // Pick-up services get one more row, 50 high, with the flight entered under the same
        // service ID. y grows only in this branch, so other services leave no gap.
        if (isExpland[i] == 1) {
            list->addSubview(hairline({15, y, W - 15, 0.5}));
            const std::string name = flightName(s["ID"].stringValue());
            list->addSubview(makeLabel({15, y, 80, 50}, "航班信息", 14, textDark()));
            list->addSubview(makeLabel({95, y, W - 110, 50}, name.empty() ? "下单后也可以进行添加或修改(选填)" : name,
                                       name.empty() ? 12 : 14, name.empty() ? Color::lightGray() : textDark(),
                                       TextAlignment::Right));
            y += 50;
        }
        y += 20;  // the section's footer
        // y already includes the footer, so the grey strip starts 20 above it. The next line
        // colours whatever view was added last and must therefore follow this one directly.
        list->addSubview(std::make_shared<View>(Rect{0, y - 20, W, 20}));
        list->subviews().back()->setBackgroundColor(screenGrey());
    }
    list->setFrame({0, 0, W, y});
    return list;
}

// Builds the sheet from top to bottom, each block placed at the end of the one before plus a gap.
// The price block comes last because it needs scrollView, couponBottom_ and sumLab to be set.
void BookingConfirmScreen::choiceReserveView() {
    sheetBuilt_ = true;
    // The form's count, as many as the line or the services price; below one,
    // or past what an int counts, is no count of travellers.
    const int64_t travellers = dataDic["renshu"].intValue();
    // The range is checked on the 64-bit value before narrowing, so a huge count cannot wrap into
    // a plausible one: 3 stays 3, while 0, -2 and 3000000000 all become 0.
    renshu_index = travellers >= 1 && travellers <= std::numeric_limits<int>::max() ? int(travellers) : 0;
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, W, H - kBarHeight - kBottomBar});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);

    auto card = makeCard(W);
    card->setFrame({0, 15, W, 100});
    scrollView->addSubview(card);

    // The card ends at 15 + 100, and a gap of 20 gives 135.
    double y = 135;
    scrollView->addSubview(valueRow({0, y, W, 50}, "出行人数", format("%@人", dataDic["renshu"]), ""));
    scrollView->addSubview(hairline({15, y + 50, W - 15, 0.5}));
    scrollView->addSubview(valueRow({0, y + 50.5, W, 50}, "出行时间", tripSecondRow(), ""));
    // Two rows of 50 with a half-point line between them, then the gap: y goes from 135 to 255.5.
    y += 100.5 + 20;

    auto list = makeServiceList(W);
    list->setFrame({0, y, W, list->H()});
    scrollView->addSubview(list);
    y = list->endY();

    const Value& ls = insuranceDic["ls"];
    const bool hasInsurance = dataDic["insurance"].isObject();
    // 51 for the title row and 40 for each insured person, so two people make 131 and none leaves
    // the title row alone.
    auto insurance = whiteBlock({0, y, W, 51 + 40.0 * ls.count()});
    insurance->addSubview(makeLabel({15, 0, 120, 51}, "保单信息", 15, textDark()));
    if (!hasInsurance)
        insurance->addSubview(
            makeLabel({120, 0, W - 135, 51}, "暂未填写保单信息", 14, Color::lightGray(), TextAlignment::Right));
    for (size_t i = 0; i < ls.count(); ++i) {
        if (auto old = insurance->viewWithTag(kFirstInsuredTag + static_cast<int64_t>(i))) old->removeFromSuperview();
        auto row = std::make_shared<View>(Rect{0, 51 + 40.0 * i, W, 40});
        // Tags follow the index from kFirstInsuredTag on, while the visible number is one higher:
        // index 0 reads "被投保人1".
        row->setTag(kFirstInsuredTag + static_cast<int64_t>(i));
        row->addSubview(hairline({15, 0, W - 15, 0.5}));
        row->addSubview(makeLabel({15, 0, 120, 40}, format("被投保人%d", static_cast<int>(i + 1)), 14, textDark()));
        row->addSubview(makeLabel({120, 0, W - 135, 40}, ls[i]["INSURANCE_NAME"].stringValue(), 14, textDark(),
                                  TextAlignment::Right));
        insurance->addSubview(row);
    }
    scrollView->addSubview(insurance);
    y = insurance->endY() + 20;

    // The first two rows with their line end at 100.5; the remark row starts at 121 after a strip
    // of background and ends at 171, the height given here.
    auto contact = std::make_shared<View>(Rect{0, y, W, 171});
    contact->addSubview(valueRow({0, 0, W, 50}, "联系电话", dataDic["phone"].stringValue(), ""));
    contact->addSubview(hairline({15, 50, W - 15, 0.5}));
    contact->addSubview(valueRow({0, 50.5, W, 50}, "微信号", dataDic["weixin"].stringValue(), "暂未填写"));
    contact->addSubview(valueRow({0, 121, W, 50}, "旅行备注", dataDic["beizhu"].stringValue(), "暂未填写旅行备注"));
    scrollView->addSubview(contact);
    y = contact->endY() + 20;

    auto couponRow = std::make_shared<Button>(Rect{0, y, W, 50});
    couponRow->setBackgroundColor(Color::white());
    couponRow->addTarget(this, &BookingConfirmScreen::couponCilk, TouchUpInside);
    couponRow->addSubview(makeLabel({15, 0, 85, 50}, "选择优惠券", 15, textDark()));
    badgeLab = makeLabel({100, 15, 60, 20}, format("%d张可用", ticketNum), 13, Color::white(),
                         TextAlignment::Center);
    badgeLab->setTag(kBadgeTag);
    badgeLab->setBackgroundColor(priceRed());
    badgeLab->setCornerRadius(4);
    badgeLab->setClipsToBounds(true);
    couponRow->addSubview(badgeLab);
    couponLab = makeLabel({165, 0, W - 195, 50}, "请选择优惠券", 14, Color::gray(), TextAlignment::Right);
    couponRow->addSubview(couponLab);
    auto arrow = std::make_shared<ImageView>(Rect{W - 25, 18, 8, 14});
    arrow->setImage(Image::named("icon_more"));
    couponRow->addSubview(arrow);
    scrollView->addSubview(couponRow);
    // Kept because the price block is placed below this edge again at every rebuild, long after
    // the local views are out of reach.
    couponBottom_ = couponRow->endY();

    // The bar goes into the root view, not the scroll view, so the total and the submit button
    // stay in place while the sheet scrolls.
    auto bar = whiteBlock({0, H - kBottomBar, W, kBottomBar});
    bar->addSubview(hairline({0, 0, W, 0.5}));
    sumLab = std::make_shared<Label>(Rect{0, 0, W * 0.7 - 20, kBottomBar});
    sumLab->textAlignment = TextAlignment::Right;
    bar->addSubview(sumLab);
    auto submit = std::make_shared<Button>(Rect{W * 0.7, 0, W * 0.3, kBottomBar});
    submit->setTitle("提交订单");
    submit->setTitleColor(Color::white());
    submit->setBackgroundColor(mainBlue());
    submit->addTarget(this, &BookingConfirmScreen::reservationsCilck, TouchUpInside);
    bar->addSubview(submit);
    root->addSubview(bar);

    detailedJiaGaView();
}

// Applies the coupon now held to the last computed sum. An unusable sum comes back as no amount,
// which a caller can tell apart from a total of zero.
rules::Amount BookingConfirmScreen::totalCents() const {
    if (!sumMoney_cents) return std::nullopt;
    return rules::applyCoupon(*sumMoney_cents, CouponDic).total;
}

// Throws the old price block away and builds it anew, then brings the bar's total into line. It
// must run after every change of CouponDic, or both totals would still show the earlier coupon.
// Before the sheet exists it does nothing.
void BookingConfirmScreen::detailedJiaGaView() {
    if (!scrollView) return;
    if (jiageView) jiageView->removeFromSuperview();
    const double W = scrollView->bounds().width();
    jiageView = whiteBlock({0, couponBottom_ + 20, W, 0});
    double y = 0;
    rules::CentsSum sum;
    // y is captured by reference, so each call moves the next row down by 40; two price rows, a
    // coupon and the total end at 160.
    auto amountRow = [&](const std::string& title, AttributedString amount, Color titleColor) {
        jiageView->addSubview(makeLabel({15, y, W / 2, 40}, title, 14, titleColor));
        auto value = std::make_shared<Label>(Rect{W / 2, y, W / 2 - 15, 40});
        value->textAlignment = TextAlignment::Right;
        value->setAttributedText(std::move(amount));
        jiageView->addSubview(value);
        y += 40;
    };
    for (const auto& row : priceRows()) {
        // An entry that cannot be priced shows no amount, and leaves the sum unusable.
        const AttributedString shown = !row.cents ? AttributedString(std::string(kUnreadableAmount))
                                       : amountText(row.shown ? *row.shown : splitCents(*row.cents), 14, 11, textDark());
        amountRow(row.title, shown, textDark());
        // The sum takes the row's cents even where the row displays its separate "shown" amount,
        // so what is displayed never feeds the total.
        sum.add(row.cents);
    }
    sumMoney_cents = sum.value();
    sumUnusable = !sumMoney_cents;
    const rules::CouponOutcome outcome =
        sumMoney_cents ? rules::applyCoupon(*sumMoney_cents, CouponDic) : rules::CouponOutcome{};
    // Without a usable sum there is nothing to deduct from, so the coupon row is left out even
    // while a coupon is held.
    if (CouponDic.count() > 0 && !sumUnusable)
        amountRow("优惠抵扣券", deductionText(rules::deductionShown(outcome, CouponDic), priceRed()), textDark());
    jiageView->addSubview(hairline({15, y, W - 15, 0.5}));
    // A sum past the order ceiling has no amount to show.
    const AttributedString shownTotal = sumUnusable ? AttributedString(std::string(kUnreadableAmount))
                                                    : amountText(splitCents(outcome.total), 16, 12, priceRed());
    amountRow("合计金额", shownTotal, Color::black());
    jiageView->setFrame({0, couponBottom_ + 20, W, y});
    scrollView->addSubview(jiageView);
    // The content size follows the rebuilt block, since a coupon row makes it 40 taller; another
    // 40 stays free below it.
    scrollView->setContentSize({W, jiageView->endY() + 40});
    if (sumLab && sumUnusable)
        sumLab->setText(kUnreadableAmount);
    else if (sumLab)
        sumLab->setAttributedText(totalText(splitCents(outcome.total)));
}

// Opens the coupon chooser with the query its page needs and listens for one answer. Without a
// navigation controller the tap does nothing.
void BookingConfirmScreen::couponCilk() {
    auto nav = navigationController();
    if (!nav) return;
    Value query = Value::object({{"payUid", net::SignedInState::userField("uid")}});
    if (dataDic.has("areaCity")) query.set("area_id", dataDic["areaCity"]);
    query.set("sel_line", selLine());
    // No coupon is chosen against a sum that cannot be priced.
    if (!sumMoney_cents) return alertShowWithMsg("服务不可预订");
    // The chooser's page reads the amount as "%lf" writes it (six decimals), exact from the cents.
    query.set("money", formatCents(*sumMoney_cents) + "0000");
    auto chooser = std::make_shared<YTWebCouponViewController>();
    chooser->JsionStr = query.toJson();
    if (CouponDic.count() > 0) chooser->CouponID = CouponDic["qid"].stringValue();
    nav->pushViewController(chooser, true);
    auto& center = NotificationCenter::defaultCenter();
    // An earlier registration is dropped first; otherwise two visits to the chooser could leave
    // two observers and one choice would be handled twice.
    center.removeObserver(static_cast<const ViewController*>(this), YTWebCouponViewController::kChosenNotification);
    // The closure holds the screen weakly, so it does not keep it alive; once the screen is gone,
    // lock gives null and the notification is ignored.
    std::weak_ptr<ViewController> weak = weak_from_this();
    center.addObserver(shared_from_this(), YTWebCouponViewController::kChosenNotification,
                       [weak](const Notification& n) {
                           if (auto me = std::static_pointer_cast<BookingConfirmScreen>(weak.lock()))
                               me->CouponNotif(n);
                       });
}

void BookingConfirmScreen::CouponNotif(const Notification& n) {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       YTWebCouponViewController::kChosenNotification);
    // The answer replaces the coupon held before; one without an id or an
    // amount holds none, so nothing is deducted and nothing is sent.
    const bool usable =
        n.userInfo.isObject() && !n.userInfo["qid"].stringValue().empty() && rules::orderAmount(n.userInfo["qmoney"]);
    CouponDic = usable ? n.userInfo : Value::object();
    if (couponLab) {
        couponLab->setText(usable ? CouponDic["name"].stringValue() : "请选择优惠券");
        couponLab->textColor = usable ? textDark() : Color::gray();
    }
    // The badge is hidden after any answer, usable or not; the label beside it then carries the
    // state.
    if (badgeLab) badgeLab->setAlpha(0);
    // The deduction, both totals and the content size depend on the coupon just replaced.
    detailedJiaGaView();
}

// Ids go out as text, in the order of serviceAry, whatever type the service carries.
Value BookingConfirmScreen::serviceIds() const {
    Value ids = Value::array();
    for (const auto& s : serviceAry.items()) ids.push(s["ID"].stringValue());
    return ids;
}

// These ids keep the type they came with, unlike the service ids, which are turned into text.
Value BookingConfirmScreen::insuranceIds() const {
    Value ids = Value::array();
    for (const auto& p : insuranceDic["ls"].items()) ids.push(p["id"]);
    return ids;
}

// Each entry becomes "id,name": id 12 with the name "CA1234" gives "12,CA1234". Flights are
// optional, so entries with an empty name are dropped.
Value BookingConfirmScreen::flights() const {
    Value list = Value::array();
    for (const auto& e : hangBanArray.items()) {
        const std::string name = e["name"].stringValue();
        if (!name.empty()) list.push(format("%@,%@", e["id"], name));
    }
    return list;
}

// Adds to r the fields taken from the form, the coupon and the three lists. The lists are set even
// when empty, while the coupon id is sent only when a coupon is held.
void BookingConfirmScreen::addCommonOrderFields(Value& r) const {
    // Copies strings and numbers, both as text, so a count of 3 goes out as "3". A missing or null
    // field leaves its key out of the request, but an empty string is still sent.
    auto copy = [&](const char* key, const char* from) {
        if (dataDic[from].isString() || dataDic[from].isNumber()) r.set(key, dataDic[from].stringValue());
    };
    copy("game_num", "renshu");
    copy("phone", "phone");
    copy("weixin", "weixin");
    copy("remark", "beizhu");
    if (CouponDic.count() > 0) r.set("saverTicketId", CouponDic["qid"].stringValue());
    r.set("service_ids", serviceIds());
    r.set("insurance_ids", insuranceIds());
    r.set("fligt", flights());
}

// The submit button's gate: sumUnusable comes from the last run of detailedJiaGaView, so an
// unpriced booking stops here before any request is made.
void BookingConfirmScreen::reservationsCilck() {
    // What the server answers for a booking it cannot price.
    if (sumUnusable) return alertShowWithMsg("服务不可预订");
    OrderLoadData();
}

void BookingConfirmScreen::OrderLoadData() {
    // Set before sending, so that a sign-in prompted by the failure handler leads LoginSuccessful
    // back to the order and not to the coupon count.
    statcIndex = 1;
    net::RQHttpKit::AsyncRequestApi(orderPath(), "POST", paramDic(orderRequest()), self(),
                                    handler(&BookingConfirmScreen::OrderSuccessful),
                                    handler(&BookingConfirmScreen::OrderFailure), view());
}

void BookingConfirmScreen::OrderSuccessful(const Value& answer) {
    const Value order = orderOf(answer);
    std::fprintf(stderr, "order created: %s\n", order["id"].stringValue().c_str());
    // An answer without an order id counts as a failure even though the request succeeded, because
    // the payment screen is opened for that very order.
    if (!order.isObject() || order["id"].stringValue().empty()) return alertShowWithMsg("请求错误");
    auto pay = std::make_shared<YTChoicePaymentViewController>();
    pay->isChoice = true;
    // The order is handed over before the push, so the payment screen has it by the time its view
    // loads.
    pay->guideDic = order;
    if (auto nav = navigationController()) nav->pushViewController(pay, true);
}

void BookingConfirmScreen::OrderFailure(const Value& answer) { account::loginAgainOrAlert(*this, answer); }
