/*
 * Supplies the guide-specific parts of the confirmation screen: card, day count, prices and order
 * fields. They all draw on dataDic, the booking handed over, and on dateAry, the days taken from
 * it. Pick-up services are shown at their sent price, others at a price worked out for the days.
 */
#include "booking/YTTravelConfirmResViewController.h"

#include "screenkit/BookingParts.h"
#include "platform/foundation/Text.h"

using namespace plat;
using namespace booking;

// dateAry is filled before the base class loads, so the overrides that read it don't meet the
// empty default.
void YTTravelConfirmResViewController::viewDidLoad() {
    dateAry = dataDic["date"].isArray() ? dataDic["date"] : Value::array();
    BookingConfirmScreen::viewDidLoad();
}

ViewPtr YTTravelConfirmResViewController::makeCard(double W) { return guideCard(dataDic, W, 14); }

std::string YTTravelConfirmResViewController::tripSecondRow() const {
    return format("%lu天", static_cast<unsigned long>(dateAry.count()));
}

std::optional<SplitAmount> YTTravelConfirmResViewController::servicePrice(const Value& s) const {
    if (rules::isPickUp(s)) return rules::sentPriceEntry(s["PRICE"], renshu_index);
    return splitOf(rules::guideServiceCents(s, renshu_index, rules::pricedDays(dateAry)));
}

// Each row carries the computed cents; for a pick-up service the sent entry is added as the text
// to show.
std::vector<BookingConfirmScreen::PriceRow> YTTravelConfirmResViewController::priceRows() const {
    std::vector<PriceRow> rows;
    const int days = rules::pricedDays(dateAry);
    for (const auto& s : serviceAry.items()) {
        PriceRow row{s["SERVICE_TITLE"].stringValue(), rules::guideServiceCents(s, renshu_index, days), {}};
        if (rules::isPickUp(s)) row.shown = rules::sentPriceEntry(s["PRICE"], renshu_index);
        rows.push_back(std::move(row));
    }
    return rows;
}

// The guide's "uid" travels as "serve_uid"; it and the area are left out when the booking lacks
// them.
Value YTTravelConfirmResViewController::orderRequest() const {
    Value r = Value::object();
    if (dataDic.has("area_id")) r.set("area_id", dataDic["area_id"].stringValue());
    if (dataDic.has("uid")) r.set("serve_uid", dataDic["uid"].stringValue());
    addCommonOrderFields(r);
    r.set("dates", dateAry);
    return r;
}
