/*
 * Runs the order page for one activity: it fetches the detail, lets the user set persons, date,
 * services, insurance and coupon, then posts the order and opens the payment page. The first
 * usable detail answer builds the views once. Changes to the person count or the services drop the
 * coupon and go through sumMoney, which refills the price labels and ends in showTotal. The date,
 * insurance and coupon pages answer through notifications, each handled once and then unobserved.
 * stactStr remembers which request to repeat after a new login.
 */
#include "earlier/booking/YTChoiceReserveViewController.h"

#include <cmath>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "account/YTWebCouponViewController.h"
#include "booking/YTChoiceDateViewController.h"
#include "booking/YTChoicePaymentViewController.h"
#include "booking/YTChoice_InsuranceViewController.h"
#include "booking/YTTravelDateViewController.h"
#include "earlier/booking/PageParts.h"
#include "earlier/booking/ScreenObservers.h"
#include "net/RQHttpKit.h"
#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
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
#include "rules/Prices.h"
#include "screenkit/YTBaseViewController.h"
#include "rules/AnswerCounts.h"

using namespace plat;
using namespace earlier::parts;
using namespace earlier::observers;

namespace {

// Prices are drawn in kRed, prompts and the pay button in kBlue, and values already chosen in
// kDark.
const Color kRed = Color::rgb(250, 90, 93);

const Color kBlue = Color::rgb(0, 156, 255);

const Color kDark = Color::rgb(50, 50, 50);

// A row title shown in a text field that takes no touches, with the arrow.
ViewPtr rowTitle(Rect frame, const std::string& title) {
    auto tf = std::make_shared<TextField>(frame);
    tf->setText(title);
    tf->font = Font::system(16);
    // The field sits inside a row button, so with interaction off a tap reaches that button and
    // does not start editing.
    tf->setUserInteractionEnabled(false);
    auto arrow = std::make_shared<ImageView>(Rect{0, 0, 10, 16});
    arrow->setImage(picture("icon_more"));
    tf->setRightView(arrow);
    tf->rightViewMode = TextFieldViewMode::Always;
    return tf;
}

// The line takes its width from the block at the time of the call, so the block must already have
// its frame.
void topLine(const ViewPtr& block) {
    auto l = std::make_shared<View>(Rect{0, 0, block->W(), 1});
    l->setBackgroundColor(Color::rgb(216, 216, 216));
    block->addSubview(l);
}

// Unpacks a price text into its "price" array, where entry n - 1 is the price for n persons. Text
// without such an array gives an empty one, which the length checks in rebuildServiceRows and
// sumMoney then report as bad data.
Value priceList(const Value& priceText) {
    const Value parsed = parsedJson(priceText);
    return parsed["price"].isArray() ? parsed["price"] : Value::array();
}

}  // namespace

// Drops observations still open when the page goes away, for instance after a subpage was left
// without an answer. The cast passes the ViewController base pointer, the same one the
// notification handlers use for removal.
YTChoiceReserveViewController::~YTChoiceReserveViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void YTChoiceReserveViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    registerHomeParts();
    view()->addSubview(addNav("订单预订", kLeftBack, kNone));
    // A provisional count; choiceReserveView replaces it with the activity's own basicPersen once
    // the detail arrives.
    renshu_index = 1;
    LoadData();
}

// Sets stactStr to "0" before sending, so that LoginSuccessful knows to repeat this request and
// not the order. The id goes percent-encoded into the URL and unencoded into the parameters.
void YTChoiceReserveViewController::LoadData() {
    stactStr = "0";
    const std::string id = dataDic["id"].stringValue();
    net::RQHttpKit::AsyncRequestApi(
        "/enjoy/getGameDetail?gameID=" + percentEncode(id), "POST",
        paramDic(Value::object({{"userID", net::SignedInState::userField("uid")}, {"gameID", id}})), self(),
        handler(&YTChoiceReserveViewController::Successful), handler(&YTChoiceReserveViewController::Failure), view());
}

// Stores the detail, the offered services and the coupon count, then builds the page. The built
// flag makes a repeated answer harmless, since a second pass would add a second set of views. It
// is set only after the detail proves to be an object, so a bad answer still leaves room for a
// later load to build the page.
void YTChoiceReserveViewController::Successful(const Value& answer) {
    if (built || dataDic.count() == 0) return;
    const Value& body = answer["respBody"];
    const Value& detail = body["detail"][size_t(0)];
    if (!detail.isObject()) return alertShowWithMsg("数据异常");
    detailDic = detail;
    serviceAry = body["servics"].isArray() ? body["servics"] : Value::array();
    ticketNum = rules::countOf(body["ticketNum"]);
    built = true;
    choiceReserveView();
}

// When loginAgainIfLapsed takes the failure, no message is shown here; LoginSuccessful repeats the
// load afterwards.
void YTChoiceReserveViewController::Failure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(format("%@", failure["msg"]));
}

// Resumes whatever the lapsed login interrupted: "0" reloads the detail, "1" sends the order
// again, including all its input checks.
void YTChoiceReserveViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (stactStr == "0") LoadData();
    else if (stactStr == "1") orderLoadData();
}

// Lays the page out from top to bottom, placing each block 10 below the endY of the one before, so
// the order of the blocks here matters. Services that are fixed on enter serviceArray along the
// way, which is why the price rows and the total are worked out last.
void YTChoiceReserveViewController::choiceReserveView() {
    auto root = view();
    const double W = root->W(), H = root->H();
    detailPriceArray = priceList(detailDic["price"]);
    // The line's own counts, bounded only so that each stays a count; a
    // table too short for them is the line's bad data ("数据异常").
    mixPersonNum = rules::boundedInt(detailDic["mixPersonNum"], 1);
    // The count is used as renshu_index - 1 to look up prices, so it must never fall below 1.
    renshu_index = rules::boundedInt(detailDic["basicPersen"], 1);
    sumCents = 0;

    // The 124 taken off is 64 above the scroll view and 60 for the bottom bar. With H = 667 the
    // height is 543, so it ends at 607, exactly where the bar begins.
    scrollView = std::make_shared<ScrollView>(Rect{0, 64, W, H - 124});
    scrollView->bounces = false;
    scrollView->showsHorizontalScrollIndicator = false;
    root->addSubview(scrollView);

    // Line card.
    auto card = std::make_shared<View>(Rect{0, 5, W, 100});
    card->setBackgroundColor(Color::white());
    topLine(card);
    auto cover = std::make_shared<ImageView>(Rect{10, 10, 80, 80});
    cover->setBackgroundColor(Color::rgb(239, 239, 239));
    cover->setContentMode(ContentMode::ScaleAspectFill);
    cover->setClipsToBounds(true);
    setImageWithURL(cover, detailDic["picture"].stringValue());
    card->addSubview(cover);
    card->addSubview(plainLabel({100, 10, W - 110, 30}, detailDic["name"].stringValue(), 18, Color::rgb(20, 20, 20)));
    card->addSubview(plainLabel({100, 45, W - 110, 20},
                          format("地点:%@ %@   时间:%@", detailDic["conntry"], detailDic["city"], detailDic["day"]), 14,
                          Color::rgb(150, 150, 150)));
    auto perPerson = std::make_shared<Label>(Rect{100, 70, W - 110, 20});
    // The table entry is the price for the whole group, so it is divided by the count. A total of
    // 10000 cents for 3 persons gives 3333 and prints as ￥33.33. Without a readable amount the
    // label stays empty, and sumMoney reports the fault.
    if (auto total = rules::priceAmount(detailPriceArray[size_t(renshu_index - 1)])) {
        // The share per person rounds to the cent as "%.2lf" prints it.
        const auto split = splitCents(std::llround(double(*total) / renshu_index));
        AttributedString a;
        appendRun(a, "￥" + split.whole, Font::system(18), kRed);
        appendRun(a, "." + split.fraction, Font::system(12), kRed);
        perPerson->setAttributedText(a);
    }
    card->addSubview(perPerson);
    scrollView->addSubview(card);

    // Persons and date.
    auto persons = std::make_shared<View>(Rect{0, card->endY() + 10, W, 101});
    persons->setBackgroundColor(Color::white());
    topLine(persons);
    persons->addSubview(plainLabel({10, 0, 80, 50}, "出行人数", 16));
    auto stepper = std::make_shared<View>(Rect{W - 210, 0, 200, 50});
    auto less = std::make_shared<Button>(Rect{0, 10, 40, 30});
    less->setBackgroundColor(Color::red());
    less->accessibilityIdentifier = "less";
    less->addTarget(this, &YTChoiceReserveViewController::lessCilck, TouchUpInside);
    stepper->addSubview(less);
    renshuLab = plainLabel({50, 10, 100, 30}, std::to_string(renshu_index), 15, Color::black(), TextAlignment::Center);
    renshuLab->setBorderColor(Color::lightGray());
    renshuLab->setBorderWidth(1);
    renshuLab->setCornerRadius(2);
    stepper->addSubview(renshuLab);
    auto more = std::make_shared<Button>(Rect{160, 10, 40, 30});
    more->setBackgroundColor(Color::red());
    more->accessibilityIdentifier = "more";
    more->addTarget(this, &YTChoiceReserveViewController::addCilck, TouchUpInside);
    stepper->addSubview(more);
    persons->addSubview(stepper);
    auto sep = std::make_shared<View>(Rect{0, 51, W, 1});
    sep->setBackgroundColor(Color::rgb(216, 216, 216));
    persons->addSubview(sep);
    auto dateRow = std::make_shared<Button>(Rect{0, 52, W, 50});
    dateRow->accessibilityIdentifier = "dateRow";
    dateRow->addTarget(this, &YTChoiceReserveViewController::dateCilck, TouchUpInside);
    dateRow->addSubview(rowTitle({10, 0, W - 20, 50}, "出行时间"));
    dateLab = plainLabel({80, 15, W - 100, 20}, "请选择", 14, kBlue, TextAlignment::Right);
    dateLab->setUserInteractionEnabled(false);
    dateRow->addSubview(dateLab);
    persons->addSubview(dateRow);
    scrollView->addSubview(persons);

    // Services.
    servicesView = std::make_shared<View>(Rect{0, persons->endY() + 10, W, 52});
    servicesView->setBackgroundColor(Color::white());
    topLine(servicesView);
    servicesView->addSubview(plainLabel({10, 0, W, 50}, "选择其他服务", 16));
    auto sline = std::make_shared<View>(Rect{10, 51, W - 10, 1});
    sline->setBackgroundColor(Color::rgb(216, 216, 216));
    servicesView->addSubview(sline);
    const double bw = (W - 20) / 2;
    double servicesBottom = 52;
    for (size_t i = 0; i < serviceAry.count(); ++i) {
        const Value& s = serviceAry[i];
        // Two buttons to a row: i % 2 picks the column and the integer division i / 2 the row.
        // Index 3 lands in the right column at y = 52 + 40 = 92.
        auto b = std::make_shared<Button>(Rect{10 + (i % 2) * bw, 52 + (i / 2) * 40.0, bw, 40});
        // serviceCilck finds the service by comparing this title, so the two leading spaces must
        // be the same in both places.
        b->setTitle("  " + s["name"].stringValue());
        b->setTitleColor(Color::rgb(20, 20, 20));
        b->titleLabel()->font = Font::system(14);
        b->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
        b->setImage(picture("icon_xk"));
        b->setImage(picture("icon_xkc"), StateSelected);
        b->setTag(300 + int64_t(i));
        b->addTarget(this, &YTChoiceReserveViewController::serviceCilck, TouchUpInside);
        // Here "0" marks a service that cannot be declined: it starts selected, takes no taps and
        // goes straight into serviceArray, so it is priced and ordered with the rest.
        if (s["required"].stringValue() == "0") {
            b->setSelected(true);
            b->setUserInteractionEnabled(false);
            serviceArray.push(s);
        }
        servicesView->addSubview(b);
        // The last button gives the block its height whether its row is full or not. Three
        // services end at 92 + 40 = 132, and no services leave the initial 52.
        servicesBottom = b->endY();
    }
    servicesView->setFrame({0, persons->endY() + 10, W, servicesBottom});
    scrollView->addSubview(servicesView);

    // Insurance.
    InsuranceView = std::make_shared<View>(Rect{0, servicesView->endY() + 10, W, 51});
    InsuranceView->setBackgroundColor(Color::white());
    topLine(InsuranceView);
    auto insuranceRow = std::make_shared<Button>(Rect{0, 1, W, 50});
    insuranceRow->setBackgroundColor(Color::white());
    insuranceRow->accessibilityIdentifier = "insuranceRow";
    insuranceRow->addTarget(this, &YTChoiceReserveViewController::insuranceCilk, TouchUpInside);
    insuranceRow->addSubview(rowTitle({10, 0, W - 20, 50}, "旅行意外险"));
    insuranecLab = plainLabel({100, 0, W - 120, 50}, "免费领取意外伤害险", 14, kBlue, TextAlignment::Right);
    insuranecLab->setUserInteractionEnabled(false);
    insuranceRow->addSubview(insuranecLab);
    InsuranceView->addSubview(insuranceRow);
    scrollView->addSubview(InsuranceView);

    // Coupon.
    couponBtn = std::make_shared<Button>(Rect{0, InsuranceView->endY() + 10, W, 50});
    couponBtn->setBackgroundColor(Color::white());
    couponBtn->accessibilityIdentifier = "couponRow";
    topLine(couponBtn);
    couponBtn->addSubview(rowTitle({10, 0, W - 20, 50}, "选择优惠券"));
    // The coupon count and the coupon name share the same place. CouponNotif hides the count while
    // a name is shown, and dropCoupon brings it back.
    keyongLab = plainLabel({100, 15, W - 120, 20}, format("%d张", ticketNum), 13, Color::rgb(150, 150, 150), TextAlignment::Right);
    couPonLab = plainLabel({100, 15, W - 130, 20}, "", 14, kDark, TextAlignment::Right);
    keyongLab->setUserInteractionEnabled(false);
    couPonLab->setUserInteractionEnabled(false);
    couponBtn->addSubview(keyongLab);
    couponBtn->addSubview(couPonLab);
    couponBtn->addTarget(this, &YTChoiceReserveViewController::couponCilk, TouchUpInside);
    scrollView->addSubview(couponBtn);

    // Prices.
    jiageView = std::make_shared<View>(Rect{0, couponBtn->endY() + 10, W, 41});
    jiageView->setBackgroundColor(Color::white());
    jiageView->setClipsToBounds(true);
    topLine(jiageView);
    auto package = loadXIB("ChoiceXIB", 10000);
    package->setFrame({0, 1, W, package->H()});
    package->setBackgroundColor(Color::white());
    if (auto l = package->viewWithTagAs<Label>(1000)) l->setText("玩法套餐");
    if (auto l = package->viewWithTagAs<Label>(1001)) {
        // The service rows come from the same layout and also carry a label tagged 1001. Retagging
        // this one as 800 lets sumMoney find the package price without mixing it up with theirs.
        l->setTag(800);
        l->textColor = kRed;
        l->setFrame({W - 150, 0, 140, l->H()});
    }
    jiageView->addSubview(package);
    scrollView->addSubview(jiageView);

    // Bottom bar.
    auto bottom = std::make_shared<View>(Rect{0, H - 60, W, 60});
    bottom->setBackgroundColor(Color::white());
    topLine(bottom);
    // Stays empty until showTotal fills it, so a page with faulty prices shows no total.
    moneyLab = plainLabel({0, 0, 0.7 * W - 20, 60}, "", 14, kDark, TextAlignment::Right);
    moneyLab->accessibilityIdentifier = "lineTotal";
    bottom->addSubview(moneyLab);
    auto pay = std::make_shared<Button>(Rect{0.7 * W, 1, 0.3 * W, 59});
    pay->setBackgroundColor(kBlue);
    pay->setTitle("立即支付");
    pay->setTitleColor(Color::white());
    pay->addTarget(this, &YTChoiceReserveViewController::orderLoadData, TouchUpInside);
    bottom->addSubview(pay);
    root->addSubview(bottom);

    // The rows must exist before sumMoney, which writes into their price labels. If rebuilding
    // fails, the fault has already been announced and summing would announce it again.
    if (rebuildServiceRows()) sumMoney();
    restack();
}

// Replaces the service rows in the price block with one row per entry of serviceArray, priced for
// the current count. Returns false after dataFault when a price table is too short, and callers
// must then skip the sum. It changes only the height of the block; restack sets its position and
// the scroll size.
bool YTChoiceReserveViewController::rebuildServiceRows() {
    const double W = view()->W();
    // Walks a copy of the list because removing a view changes the original. The range 500 to 799
    // covers the row tags given below and spares the package price label at 800.
    for (auto v : std::vector<ViewPtr>(jiageView->subviews()))
        if (v->tag() >= 500 && v->tag() < 800) v->removeFromSuperview();
    // One point of top line plus the 40 high package row. Service rows follow at 41, 81, 121 and
    // so on.
    double bottom = 41;
    for (size_t k = 0; k < serviceArray.count(); ++k) {
        const Value& s = serviceArray[k];
        auto row = loadXIB("ChoiceXIB", 10000);
        row->setFrame({0, 41 + 40.0 * k, W, row->H()});
        row->setBackgroundColor(Color::white());
        row->setTag(500 + int64_t(k));
        if (auto l = row->viewWithTagAs<Label>(1000)) l->setText(s["name"].stringValue());
        const Value table = priceList(s["price"]);
        // A count of 3 reads index 2, so the table needs at least three entries.
        if (int(table.count()) < renshu_index) {
            // Fits the block to the rows placed so far before giving up.
            jiageView->setFrame({jiageView->X(), jiageView->Y(), W, bottom});
            dataFault();
            return false;
        }
        if (auto l = row->viewWithTagAs<Label>(1001)) {
            l->textColor = kRed;
            // Label 801 + k belongs to serviceArray[k]. sumMoney relies on this pairing, so the
            // rows must be rebuilt whenever serviceArray changes.
            l->setTag(801 + int64_t(k));
            l->setFrame({W - 150, 0, 140, l->H()});
            l->setText("￥" + table[size_t(renshu_index - 1)].stringValue());
        }
        jiageView->addSubview(row);
        bottom = row->endY();
    }
    jiageView->setFrame({jiageView->X(), jiageView->Y(), W, bottom});
    return true;
}

// Call this after the insurance or price block changes height. It moves the coupon row and the
// price block under the insurance block and updates the scrollable height; the blocks above never
// move. Before the page is built there is no InsuranceView and nothing is done.
void YTChoiceReserveViewController::restack() {
    if (!InsuranceView) return;
    couponBtn->setFrame({0, InsuranceView->endY() + 10, couponBtn->W(), couponBtn->H()});
    jiageView->setFrame({0, couponBtn->endY() + 10, jiageView->W(), jiageView->H()});
    scrollView->setContentSize({scrollView->W(), jiageView->endY() + 10});
}

// The callers return false straight after this, so no total is worked out from a faulty table.
void YTChoiceReserveViewController::dataFault() {
    alertShowWithMsg("数据异常");
    leaveAfter(1);
}

// Adds the package price and the chosen services' prices for the current count, refreshing their
// labels on the way. Entries already cover the whole group, so nothing is multiplied by the count:
// 30000 cents for the package and 5000 for a service make 35000. sumCents is replaced only when
// every price was readable; on false it keeps its former value.
bool YTChoiceReserveViewController::sumMoney() {
    const Value& packageEntry = detailPriceArray[size_t(renshu_index - 1)];
    const auto package = rules::priceAmount(packageEntry);
    // A price that is no amount or past the ceiling is bad data, as a table
    // too short is: it is never shown or booked as costing nothing.
    if (!package) {
        dataFault();
        return false;
    }
    rules::CentsSum total;
    total.add(*package);
    if (auto l = jiageView->viewWithTagAs<Label>(800)) l->setText("￥" + formatCents(*package));
    for (size_t k = 0; k < serviceArray.count(); ++k) {
        const Value table = priceList(serviceArray[k]["price"]);
        // Checked again although rebuildServiceRows did so, because the stepper changes the count
        // and calls sumMoney without rebuilding the rows.
        if (int(table.count()) < renshu_index) {
            dataFault();
            return false;
        }
        if (auto l = jiageView->viewWithTagAs<Label>(801 + int64_t(k)))
            l->setText("￥" + table[size_t(renshu_index - 1)].stringValue());
        const auto entry = rules::priceAmount(table[size_t(renshu_index - 1)]);
        if (!entry) {
            dataFault();
            return false;
        }
        total.add(*entry);
    }
    // The sum may have no value even though each entry was readable on its own, so it is tested
    // before it is stored.
    if (!total.value()) {
        dataFault();
        return false;
    }
    sumCents = *total.value();
    showTotal();
    return true;
}

// Shows the amount after the coupon but leaves sumCents as it was, so a coupon can be swapped or
// dropped without adding the prices up again.
void YTChoiceReserveViewController::showTotal() {
    // Only a coupon with a readable amount is held (CouponNotif); the server
    // charges by the same rule.
    const int64_t amount = rules::applyFirstLineCoupon(sumCents, CouponDic).total;
    AttributedString a;
    appendRun(a, "合计：", Font::system(14), kDark);
    appendRun(a, "￥" + formatCents(amount), Font::system(20), kRed);
    moneyLab->setAttributedText(a);
}

// Forgets the held coupon, which was picked for the earlier sum, and shows the coupon count again.
// The total is not redrawn here; the caller must go on to sumMoney or showTotal.
void YTChoiceReserveViewController::dropCoupon() {
    CouponDic = Value();
    couPonLab->setText("");
    keyongLab->setAlpha(1);
}

void YTChoiceReserveViewController::lessCilck() {
    dropCoupon();
    // Stops at 1, since a count of 0 would make the price index negative.
    if (renshu_index > 1) --renshu_index;
    renshuLab->setText(std::to_string(renshu_index));
    sumMoney();
}

void YTChoiceReserveViewController::addCilck() {
    dropCoupon();
    // mixPersonNum acts as the upper limit here, whatever its name suggests.
    if (renshu_index < mixPersonNum) ++renshu_index;
    renshuLab->setText(std::to_string(renshu_index));
    sumMoney();
}

// Flips the tapped button, brings serviceArray in line with it, then rebuilds the rows, moves the
// blocks and sums again. The coupon goes first because the amount it was chosen for is about to
// change.
void YTChoiceReserveViewController::serviceCilck(const ViewPtr& sender) {
    auto b = std::dynamic_pointer_cast<Button>(sender);
    if (!b) return;
    dropCoupon();
    b->setSelected(!b->isSelected());
    const std::string title = b->currentTitle();
    for (size_t i = 0; i < serviceAry.count(); ++i) {
        const Value& s = serviceAry[i];
        if ("  " + s["name"].stringValue() != title) continue;
        // Remove every equal entry; add it once when chosen.
        Value kept = Value::array();
        for (const auto& e : serviceArray.items())
            if (e != s) kept.push(e);
        serviceArray = kept;
        if (b->isSelected()) serviceArray.push(s);
    }
    // The fault has been reported by then, and sumMoney would meet the same short table and report
    // it twice.
    if (!rebuildServiceRows()) return;
    restack();
    sumMoney();
}

// Opens the date page with the dates chosen so far. The answer comes under the notification name
// of YTTravelDateViewController, not of the class pushed here, and dateNotif must remove that same
// name.
void YTChoiceReserveViewController::dateCilck() {
    auto page = std::make_shared<YTChoiceDateViewController>();
    page->guideDic = dataDic;
    page->dateArray = dateArray;
    if (auto nav = navigationController()) nav->pushViewController(page, true);
    observe(this, YTTravelDateViewController::kAnswerNotification, &YTChoiceReserveViewController::dateNotif);
}

void YTChoiceReserveViewController::dateNotif(const Notification& n) {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       YTTravelDateViewController::kAnswerNotification);
    // An answer without a date array is stored as an empty one, which orderLoadData refuses.
    dateArray = n.userInfo["date"].isArray() ? n.userInfo["date"] : Value::array();
    if (dateArray.count() == 0) return;
    // The first date is the one that counts: it is shown here and sent as start_date.
    dateLab->setText(dayKeyAs(dateArray[size_t(0)].stringValue(), "yyyy-MM-dd开始"));
    dateLab->textColor = kDark;
}

// Passes the current count to the insurance page. If an earlier answer is held, the page opens in
// modify mode and gets that answer's "json" text back.
void YTChoiceReserveViewController::insuranceCilk() {
    auto page = std::make_shared<YTChoice_InsuranceViewController>();
    page->renshu = renshu_index;
    page->ismodify = insuranceDic.isObject() && insuranceDic.count() > 0;
    if (page->ismodify) page->jsStr = insuranceDic["json"].stringValue();
    if (auto nav = navigationController()) nav->pushViewController(page, true);
    observe(this, YTChoice_InsuranceViewController::kAnswerNotification, &YTChoiceReserveViewController::insuranceNotif);
}

// Keeps the whole answer, since orderLoadData needs its "ls" list and insuranceCilk its "json",
// and lists the insured persons under the insurance row.
void YTChoiceReserveViewController::insuranceNotif(const Notification& n) {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       YTChoice_InsuranceViewController::kAnswerNotification);
    insuranceDic = n.userInfo;
    const double W = view()->W();
    // Clears the separator (899) and the person rows (900 and up) of an earlier answer, so that
    // editing the policy again does not pile up rows. The insurance row itself must keep a tag
    // outside that range.
    for (auto v : std::vector<ViewPtr>(InsuranceView->subviews()))
        if (v->tag() >= 900 || v->tag() == 899) v->removeFromSuperview();
    auto sep = std::make_shared<View>(Rect{10, 50, W - 20, 1});
    sep->setBackgroundColor(Color::rgb(216, 216, 216));
    sep->setTag(899);
    InsuranceView->addSubview(sep);
    const Value& people = insuranceDic["ls"];
    double bottom = 51;
    for (size_t i = 0; i < people.count(); ++i) {
        // Two persons give rows at 51 and 91 and a block height of 131; an empty list leaves 51.
        auto row = std::make_shared<View>(Rect{0, 51 + 40.0 * i, W, 40});
        row->setBackgroundColor(Color::white());
        row->setTag(900 + int64_t(i));
        row->addSubview(plainLabel({10, 0, 80, 40}, format("被投保人%d", int(i + 1)), 14, kDark));
        row->addSubview(plainLabel({100, 0, W - 110, 40}, people[i]["INSURANCE_NAME"].stringValue(), 14, kDark,
                             TextAlignment::Right));
        InsuranceView->addSubview(row);
        bottom = row->endY();
    }
    InsuranceView->setFrame({0, InsuranceView->Y(), W, bottom});
    insuranecLab->setText("修改保单信息");
    insuranecLab->textColor = Color::rgb(156, 156, 156);
    restack();
}

// Sends the sum before any coupon, so that choosing again starts from the full price: 35000 cents
// go out as "350.000000". A coupon already held is named to the page by its qid.
void YTChoiceReserveViewController::couponCilk() {
    auto page = std::make_shared<YTWebCouponViewController>();
    page->JsionStr = Value::object({{"payUid", net::SignedInState::userField("uid")},
                                    {"area_id", dataDic["areaCity"].stringValue()},
                                    {"sel_line", "1"},
                                    // six decimals, as the coupon service reads it
                                    {"money", formatCents(sumCents) + "0000"}})
                         .toJson();
    if (CouponDic.isObject() && CouponDic.count() > 0) page->CouponID = CouponDic["qid"].stringValue();
    if (auto nav = navigationController()) nav->pushViewController(page, true);
    observe(this, YTWebCouponViewController::kChosenNotification, &YTChoiceReserveViewController::CouponNotif);
}

void YTChoiceReserveViewController::CouponNotif(const Notification& n) {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       YTWebCouponViewController::kChosenNotification);
    // A coupon whose amount cannot be read is none: nothing is taken off or sent.
    if (!n.userInfo.isObject() || !rules::orderAmount(n.userInfo["qmoney"])) {
        // Refusing the answer also clears a coupon held from before. The prices have not changed,
        // so showTotal is enough and sumMoney is not needed.
        dropCoupon();
        return showTotal();
    }
    CouponDic = n.userInfo;
    keyongLab->setAlpha(0);
    couPonLab->setText(CouponDic["name"].stringValue());
    showTotal();
}

// Checks the date, then the insured persons, then that their number equals the count, and stops
// with a message at the first that fails. The request carries the count, the date and ids but no
// price, so the total shown on the page is not part of the order.
void YTChoiceReserveViewController::orderLoadData() {
    stactStr = "1";
    if (dateArray.count() == 0) return alertShowWithMsg("请选择出行时间");
    const Value& people = insuranceDic["ls"];
    if (!people.isArray() || people.count() == 0) return alertShowWithMsg("请填写保险信息");
    // Changing the count leaves insuranceDic alone, so two insured persons and a count raised to 3
    // are stopped here until the insurance is filled in again.
    if (int(people.count()) != renshu_index) return alertShowWithMsg("保险信息必须与人数一样多");
    Value insured = Value::array(), services = Value::array();
    for (const auto& p : people.items()) insured.push(p["id"].stringValue());
    for (const auto& s : serviceArray.items()) services.push(s["id"].stringValue());
    Value args = Value::object({{"game_num", std::to_string(renshu_index)},
                                {"game_id", dataDic["id"].stringValue()},
                                {"start_date", dateArray[size_t(0)].stringValue()}});
    // The key is left out altogether when no coupon is held.
    if (CouponDic.isObject() && CouponDic.count() > 0) args.set("saverTicketId", CouponDic["qid"].stringValue());
    args.set("insurance_ids", insured);
    args.set("service_ids", services);
    net::RQHttpKit::AsyncRequestApi("/seline/add", "POST", paramDic(args), self(),
                                    handler(&YTChoiceReserveViewController::orderSuccessful),
                                    handler(&YTChoiceReserveViewController::orderFailure), view());
}

// An answer without an order object counts as a failed booking and the page stays open for another
// try. Otherwise the order goes to the payment page, with isChoice set.
void YTChoiceReserveViewController::orderSuccessful(const Value& answer) {
    const Value& order = answer["respBody"]["order"];
    if (!order.isObject()) return alertShowWithMsg("订单创建失败，请重试");
    auto page = std::make_shared<YTChoicePaymentViewController>();
    page->guideDic = order;
    page->isChoice = true;
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// After a lapsed login stactStr is still "1", so LoginSuccessful sends the order again through
// orderLoadData with the choices kept on this page.
void YTChoiceReserveViewController::orderFailure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(format("%@", failure["msg"]));
}
