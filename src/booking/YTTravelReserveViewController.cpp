/*
 * Loads one guide and prices the booking of the guide's services by travellers and days. The
 * answer to LoadData fills gameInfoDic and serviceAry in Successful; the card, the calendar and
 * the summary are then made from gameInfoDic. dateArray is the other shared state: it is handed to
 * the calendar, sets the days in the prices and ends up in the summary.
 */
#include "booking/YTTravelReserveViewController.h"

#include "screenkit/BookingParts.h"
#include "booking/YTTravelConfirmResViewController.h"
#include "booking/YTTravelDateViewController.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Text.h"
#include "rules/Money.h"

using namespace plat;
using namespace booking;

void YTTravelReserveViewController::LoadData() {
    const std::string uid = dataDic["guide"]["uid"].stringValue();
    net::RQHttpKit::AsyncRequestApi("/city/guide/lijiyuding?guide_id=" + percentEncode(uid), "POST",
                                    paramDic(Value()), self(), handler(&YTTravelReserveViewController::Successful),
                                    handler(&BookingFormScreen::Failure), view());
}

void YTTravelReserveViewController::Successful(const Value& answer) {
    const Value& body = answer["respBody"];
    gameInfoDic = body["guide"].isObject() ? body["guide"] : Value::object();
    // Emptied first, so a repeated answer replaces the services instead of adding them twice;
    // entries that are not objects are dropped.
    serviceAry = Value::array();
    for (const auto& s : body["services"].items())
        if (s.isObject()) serviceAry.push(s);
    // An answer without a guide builds no sheet, and once sheetBuilt_ is set a further answer only
    // swaps the data.
    if (gameInfoDic.count() > 0 && !sheetBuilt_) choiceReserveView();
}

ViewPtr YTTravelReserveViewController::makeCard(double W) { return guideCard(gameInfoDic, W, 13); }

std::optional<SplitAmount> YTTravelReserveViewController::servicePrice(const Value& s) const {
    // A pick-up is priced once: its entry shows as the server wrote it.
    if (rules::isPickUp(s)) return rules::sentPriceEntry(s["PRICE"], renshu_index);
    // The days come from rules::pricedDays here and in computeTotal, so a service's row and the
    // total count them alike.
    return splitOf(rules::guideServiceCents(s, renshu_index, rules::pricedDays(dateArray)));
}

rules::Amount YTTravelReserveViewController::computeTotal() const {
    rules::CentsSum total;
    const int days = rules::pricedDays(dateArray);
    // A chosen service without a usable price leaves no total to book.
    for (const auto& s : serviceArray.items()) total.add(rules::guideServiceCents(s, renshu_index, days));
    return total.value();
}

std::shared_ptr<YTBaseViewController> YTTravelReserveViewController::makeCalendar() {
    auto calendar = std::make_shared<YTTravelDateViewController>();
    calendar->guideDic = gameInfoDic;
    calendar->dateArray = dateArray;
    return calendar;
}

void YTTravelReserveViewController::showDates() {
    dateLab->setText(format("%lu天", static_cast<unsigned long>(dateArray.count())));
    dateLab->textColor = textDark();
    sumMoneyAdd(false);
}

Value YTTravelReserveViewController::bookingSummary() const {
    // The guide's entries are the base, or an empty object when there are none; addFormEntries
    // comes last, on top of the travellers and days.
    Value summary = gameInfoDic.isObject() ? gameInfoDic : Value::object();
    summary.set("renshu", format("%d", renshu_index));
    summary.set("date", dateArray);
    addFormEntries(summary);
    return summary;
}

std::shared_ptr<YTBaseViewController> YTTravelReserveViewController::makeConfirmation(const Value& summary) {
    auto confirm = std::make_shared<YTTravelConfirmResViewController>();
    confirm->dataDic = summary;
    return confirm;
}
