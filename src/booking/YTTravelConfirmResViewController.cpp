#include "booking/YTTravelConfirmResViewController.h"

#include "booking/BookingParts.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/ui/ImageView.h"

using namespace plat;
using namespace booking;

ViewPtr YTTravelConfirmResViewController::makeCard(double W) {
    auto card = whiteBlock({0, 0, W, 100});
    auto icon = std::make_shared<ImageView>(Rect{15, 10, 80, 80});
    icon->setContentMode(ContentMode::ScaleAspectFill);
    icon->setClipsToBounds(true);
    icon->setBackgroundColor(Color::white(0.9));
    setImageWithURL(icon, dataDic["icon"].stringValue());
    card->addSubview(icon);
    card->addSubview(makeLabel({105, 10, W - 120, 22}, dataDic["realName"].stringValue(), 16, textDark()));
    AttributedString place;
    place.text = "地点：" + format("%@ %@", dataDic["area_country"], dataDic["area_city"]);
    place.runs.push_back({0, 3, Font::system(13), Color::gray()});
    place.runs.push_back({3, utf16Length(place.text) - 3, Font::system(13), Color::black()});
    auto where = std::make_shared<Label>(Rect{105, 10, W - 120, 22});
    where->textAlignment = TextAlignment::Right;
    where->setAttributedText(place);
    card->addSubview(where);
    auto intro = makeLabel({105, 36, W - 120, 56}, dataDic["present_content"].stringValue(), 14, Color::gray());
    intro->numberOfLines = 3;
    card->addSubview(intro);
    return card;
}

std::string YTTravelConfirmResViewController::tripSecondRow() const {
    return format("%lu天", static_cast<unsigned long>(dataDic["date"].count()));
}

std::optional<SplitAmount> YTTravelConfirmResViewController::servicePrice(const Value& s) const {
    auto cents = guideServiceCents(s, renshu_index, pricedDays(dataDic["date"]));
    if (!cents) return std::nullopt;
    return splitCents(*cents);
}

std::vector<BookingConfirmScreen::PriceRow> YTTravelConfirmResViewController::priceRows() const {
    std::vector<PriceRow> rows;
    const int days = pricedDays(dataDic["date"]);
    for (const auto& s : serviceAry.items())
        rows.push_back({s["SERVICE_TITLE"].stringValue(), guideServiceCents(s, renshu_index, days).value_or(0)});
    return rows;
}

Value YTTravelConfirmResViewController::orderRequest() const {
    Value r = Value::object();
    if (dataDic.has("area_id")) r.set("area_id", dataDic["area_id"].stringValue());
    if (dataDic.has("uid")) r.set("serve_uid", dataDic["uid"].stringValue());
    addCommonOrderFields(r);
    r.set("dates", dataDic["date"].isArray() ? dataDic["date"] : Value::array());
    return r;
}
