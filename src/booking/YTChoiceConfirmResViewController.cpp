/*
 * Supplies the line-specific parts of the confirmation step to BookingConfirmScreen through its
 * overrides: card, trip row, escort header, price rows and order request. They read the line from
 * dataDic and the services from serviceAry. renshu_index picks the price entry throughout, so the
 * header label, the service prices and the breakdown must keep using the same index.
 */
#include "booking/YTChoiceConfirmResViewController.h"

#include "screenkit/BookingParts.h"
#include "booking/YTChoiceReserve15ViewController.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"

using namespace plat;
using namespace booking;

Value YTChoiceConfirmResViewController::detailPriceArray() const {
    Value list = Value::array();
    for (const auto& p : rules::priceEntries(dataDic["price"])) list.push(p);
    return list;
}

AttributedString YTChoiceConfirmResViewController::peiYouAttributedColorStr(const std::string& s1,
                                                                            const std::string& s2,
                                                                            const std::string& s3,
                                                                            const std::string& s4) {
    // Forwards to the form's own function, so a change to the wording's styling there shows on
    // both screens.
    return YTChoiceReserve15ViewController::peiYouAttributedColorStr(s1, s2, s3, s4);
}

ViewPtr YTChoiceConfirmResViewController::makeCard(double W) { return lineCard(dataDic, W); }

std::string YTChoiceConfirmResViewController::tripSecondRow() const {
    // "20240305" is shown as "2024-03-05"; a text that does not parse is shown as it came.
    auto date = parseDate(dataDic["date"].stringValue(), "yyyyMMdd");
    return date ? formatDate(*date, "yyyy-MM-dd") : dataDic["date"].stringValue();
}

void YTChoiceConfirmResViewController::addListHeaderExtras(View& header, double W) {
    addEscortLines(header, W,
                   peiYouAttributedColorStr("陪游服务", "(包含此服务，", "必选项", ")"));
    auto price = std::make_shared<Label>(Rect{W - 125, 46, 110, 22});
    price->setTag(kEscortPriceTag);
    price->textAlignment = TextAlignment::Right;
    if (auto amount = rules::sentPriceEntry(dataDic["price"], renshu_index))
        price->setAttributedText(amountText(*amount, 14, 11, priceRed()));
    // The label is added even without an amount, so the view tagged kEscortPriceTag exists in
    // either case.
    header.addSubview(price);
    // The line ends at 100, the bottom edge given by listHeaderHeight, and is drawn only when
    // service rows follow.
    if (serviceAry.count() > 0) header.addSubview(hairline({15, 99.5, W - 15, 0.5}));
}

std::optional<SplitAmount> YTChoiceConfirmResViewController::servicePrice(const Value& s) const {
    return rules::sentPriceEntry(s["PRICE"], renshu_index);
}

std::vector<BookingConfirmScreen::PriceRow> YTChoiceConfirmResViewController::priceRows() const {
    std::vector<PriceRow> rows;
    // The line's and every service's entry show as the server wrote them.
    rows.push_back({"套餐价格", rules::priceCents(dataDic["price"], renshu_index),
                    rules::sentPriceEntry(dataDic["price"], renshu_index)});
    // Each row takes its cents and its displayed amount from the same entry; keep the two
    // arguments in step when changing either.
    for (const auto& s : serviceAry.items())
        rows.push_back({s["SERVICE_TITLE"].stringValue(), rules::priceCents(s["PRICE"], renshu_index),
                        rules::sentPriceEntry(s["PRICE"], renshu_index)});
    return rows;
}

Value YTChoiceConfirmResViewController::orderRequest() const {
    Value r = Value::object();
    // Each key is copied only when the line has it, so an absent one is left out of the request
    // instead of being sent as an empty text. The date goes out as stored, not in the dashed form
    // of tripSecondRow.
    if (dataDic.has("areaCity")) r.set("area_id", dataDic["areaCity"].stringValue());
    if (dataDic.has("id")) r.set("areaLine_id", dataDic["id"].stringValue());
    if (dataDic.has("userID")) r.set("serve_uid", dataDic["userID"].stringValue());
    if (dataDic.has("date")) r.set("start_date", dataDic["date"].stringValue());
    addCommonOrderFields(r);
    return r;
}
