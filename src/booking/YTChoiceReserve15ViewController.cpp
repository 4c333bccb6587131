/*
 * Loads one line's record, price list and services from the server and turns them into a booking
 * form on top of BookingFormScreen. LoadData sends the request, and Successful fills gameInfoDic,
 * serviceAry and detailPriceArray before it has the view built, because the card, the prices and
 * the total are read from them. Prices hang on renshu_index, which picks the entry both in the
 * line's list and in a service's own. At the end bookingSummary merges the line's record with the
 * user's choices for the confirmation screen.
 */
#include "booking/YTChoiceReserve15ViewController.h"

#include <limits>

#include <algorithm>

#include "screenkit/BookingParts.h"
#include "booking/YTChoiceConfirmResViewController.h"
#include "booking/YTChoiceDateViewController.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "screenkit/AccountForms.h"
#include "rules/Money.h"

using namespace plat;
using namespace booking;

void YTChoiceReserve15ViewController::LoadData() {
    Value args = Value::object({{"accID", dataDic["userID"].stringValue()}, {"gameID", dataDic["id"].stringValue()}});
    net::RQHttpKit::AsyncRequestApi("/choice/reserveOrder", "POST", paramDic(args), self(),
                                    handler(&YTChoiceReserve15ViewController::Successful),
                                    handler(&YTChoiceReserve15ViewController::Failure), view());
}

// The shape of the answer is checked before the first assignment, so one without an object as its
// first gameInfo entry only raises the alert and leaves the form's data as it was.
void YTChoiceReserve15ViewController::Successful(const Value& answer) {
    const Value& body = answer["respBody"];
    if (!body["gameInfo"].isArray() || body["gameInfo"].count() == 0 || !body["gameInfo"][0].isObject())
        return alertShowWithMsg("数据错误");
    gameInfoDic = body["gameInfo"][0];
    serviceAry = Value::array();
    for (const auto& s : body["serviceList"].items())
        if (s.isObject()) serviceAry.push(s);
    if (gameInfoDic.count() == 0) return;
    detailPriceArray = Value::array();
    for (const auto& p : rules::priceEntries(gameInfoDic["price"])) detailPriceArray.push(p);
    // As many travellers as the list prices: the plus button stops there.
    mixPersonNum = int(std::clamp<size_t>(detailPriceArray.count(), 1, size_t(std::numeric_limits<int>::max())));
    // A traveller count above the new list's length is pulled back: with 4 prices and a
    // renshu_index of 6 the form goes on with 4. An empty list still leaves a limit of 1.
    if (renshu_index > mixPersonNum) renshu_index = mixPersonNum;
    isExpland.clear();
    hangBanArray = Value();
    choiceReserveView();
}

void YTChoiceReserve15ViewController::Failure(const Value& answer) { account::loginAgainOrAlert(*this, answer); }

void YTChoiceReserve15ViewController::LoginSuccessful(const Value& answer) {
    BookingFormScreen::LoginSuccessful(answer);
    LoadData();
}

AttributedString YTChoiceReserve15ViewController::peiYouAttributedColorStr(const std::string& s1,
                                                                           const std::string& s2,
                                                                           const std::string& s3,
                                                                           const std::string& s4) {
    AttributedString a;
    a.text = format("%@%@%@%@", s1, s2, s3, s4);
    // Runs are measured in UTF-16 units, not bytes, and lie end to end. For the escort row the
    // parts are 4, 7, 3 and 1 units long, so the runs start at 0, 4, 11 and 14.
    size_t at = 0;
    const std::pair<const std::string*, Color> parts[] = {
        {&s1, Color::black()}, {&s2, Color::gray()}, {&s3, priceRed()}, {&s4, Color::gray()}};
    for (const auto& [text, color] : parts) {
        const size_t n = utf16Length(*text);
        a.runs.push_back({at, n, std::nullopt, color});
        at += n;
    }
    return a;
}

ViewPtr YTChoiceReserve15ViewController::makeCard(double W) { return lineCard(gameInfoDic, W); }

void YTChoiceReserve15ViewController::addListHeaderExtras(View& header, double W) {
    addEscortLines(header, W, peiYouAttributedColorStr("陪游服务", "(包含此服务,", "必选项", ")"));
    // The tick is a plain picture without an action, as the escort service can't be deselected.
    auto check = std::make_shared<ImageView>(Rect{W - 35, 60, 20, 20});
    check->setImage(Image::named("all_main_btn_xz"));
    header.addSubview(check);
    // Ends at W - 40, five points before the tick. The label stays empty here; refreshListHeader
    // finds it by its tag and fills it in.
    auto price = std::make_shared<Label>(Rect{W - 125, 46, 85, 22});
    price->setTag(kEscortPriceTag);
    price->textAlignment = TextAlignment::Right;
    header.addSubview(price);
    header.addSubview(hairline({15, 99.5, W - 15, 0.5}));
}

// Returns quietly while the list or its price label doesn't exist yet. Otherwise it reads the
// entry for the present renshu_index, and an unusable price empties the label so that no earlier
// amount stays on show.
void YTChoiceReserve15ViewController::refreshListHeader() {
    if (!serviceListView) return;
    auto price = std::dynamic_pointer_cast<Label>(serviceListView->viewWithTag(kEscortPriceTag));
    if (!price) return;
    auto cents = rules::priceCents(detailPriceArray, renshu_index);
    // The price list kept as a list: read it through a price object.
    if (!cents) cents = rules::priceCents(Value::object({{"price", detailPriceArray}}), renshu_index);
    if (cents)
        price->setAttributedText(amountText(splitCents(*cents), 14, 11, priceRed()));
    else
        price->setText("");
}

std::optional<SplitAmount> YTChoiceReserve15ViewController::servicePrice(const Value& s) const {
    // No day factor on a line: every service shows its entry as sent.
    return rules::sentPriceEntry(s["PRICE"], renshu_index);
}

// Adds the line's price once and then each chosen service's, all for the same renshu_index and
// without a day factor: a line at 300000 cents and one service at 20000 give 320000.
rules::Amount YTChoiceReserve15ViewController::computeTotal() const {
    rules::CentsSum total;
    // A line or chosen service without a usable price leaves no total to book.
    total.add(rules::priceCents(Value::object({{"price", detailPriceArray}}), renshu_index));
    for (const auto& s : serviceArray.items()) total.add(rules::priceCents(s["PRICE"], renshu_index));
    return total.value();
}

std::shared_ptr<YTBaseViewController> YTChoiceReserve15ViewController::makeCalendar() {
    auto calendar = std::make_shared<YTChoiceDateViewController>();
    calendar->guideDic = gameInfoDic;
    calendar->dateArray = dateArray;
    return calendar;
}

// Only the first entry counts, since a line has just a start day: "20300105" shows as
// "2030-01-05开始". Text that doesn't parse brings back the grey prompt.
void YTChoiceReserve15ViewController::showDates() {
    const std::string first = dateArray[0].stringValue();
    auto date = parseDate(first, "yyyyMMdd");
    dateLab->setText(date ? formatDate(*date, "yyyy-MM-dd") + "开始" : "请选择出行时间");
    dateLab->textColor = date ? textDark() : Color::lightGray();
}

// The order of writing decides: a key in both records takes the value from gameInfoDic, and the
// traveller count and date then replace entries of the same name. Here "date" is a single string,
// not an array of days.
Value YTChoiceReserve15ViewController::bookingSummary() const {
    Value summary = dataDic.isObject() ? dataDic : Value::object();
    for (const auto& key : gameInfoDic.keys()) summary.set(key, gameInfoDic[key]);
    summary.set("renshu", format("%d", renshu_index));
    summary.set("date", dateArray[0].stringValue());
    addFormEntries(summary);
    return summary;
}

std::shared_ptr<YTBaseViewController> YTChoiceReserve15ViewController::makeConfirmation(const Value& summary) {
    auto confirm = std::make_shared<YTChoiceConfirmResViewController>();
    confirm->dataDic = summary;
    return confirm;
}
