#include "booking/YTChoiceConfirmResViewController.h"

#include "booking/BookingParts.h"
#include "booking/YTChoiceReserve15ViewController.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"

using namespace plat;
using namespace booking;

Value YTChoiceConfirmResViewController::detailPriceArray() const {
    Value list = Value::array();
    for (const auto& p : priceEntries(dataDic["price"])) list.push(p);
    return list;
}

ViewPtr YTChoiceConfirmResViewController::makeCard(double W) {
    auto card = whiteBlock({0, 0, W, 100});
    auto cover = std::make_shared<ImageView>(Rect{15, 10, 80, 80});
    cover->setContentMode(ContentMode::ScaleAspectFill);
    cover->setClipsToBounds(true);
    cover->setBackgroundColor(Color::white(0.9));
    setImageWithURL(cover, dataDic["coverIMG"].stringValue());
    card->addSubview(cover);
    auto name = makeLabel({105, 10, W - 120, 44}, dataDic["name"].stringValue(), 18, textDark());
    name->numberOfLines = 2;
    card->addSubview(name);
    // The place is the longer of the two: it gets three fifths of the line.
    const double half = (W - 105) * 0.6;
    auto pair = [](const std::string& caption, const std::string& value) {
        AttributedString a;
        a.text = caption + value;
        a.runs.push_back({0, utf16Length(caption), Font::system(14), Color::gray()});
        a.runs.push_back({utf16Length(caption), utf16Length(value), Font::system(14), Color::black()});
        return a;
    };
    auto where = std::make_shared<Label>(Rect{105, 62, half, 24});
    where->setAttributedText(pair("地点：", format("%@ %@", dataDic["conntry"], dataDic["city"])));
    card->addSubview(where);
    auto when = std::make_shared<Label>(Rect{105 + half, 62, W - 105 - half - 10, 24});
    when->setAttributedText(pair("时间：", dataDic["day"].stringValue()));
    card->addSubview(when);
    return card;
}

std::string YTChoiceConfirmResViewController::tripSecondRow() const {
    auto date = parseDate(dataDic["date"].stringValue(), "yyyyMMdd");
    return date ? formatDate(*date, "yyyy-MM-dd") : dataDic["date"].stringValue();
}

void YTChoiceConfirmResViewController::addListHeaderExtras(View& header, double W) {
    auto sep = std::make_shared<ImageView>(Rect{0, 40, W, 0.5});
    sep->setImage(Image::named("all_main_xx"));
    sep->setBackgroundColor(Color::rgb(220, 220, 220));
    header.addSubview(sep);
    // Price on the first line, the explanation on the whole second line.
    auto first = std::make_shared<Label>(Rect{15, 46, W - 140, 22});
    first->setAttributedText(
        YTChoiceReserve15ViewController::peiYouAttributedColorStr("陪游服务", "(包含此服务，", "必选项", ")"));
    header.addSubview(first);
    auto second = makeLabel({15, 72, W - 60, 20}, "具体是徒步/带车陪游服务根据线路安排而定", 12, Color::gray());
    header.addSubview(second);
    auto price = std::make_shared<Label>(Rect{W - 125, 46, 110, 22});
    price->setTag(kEscortPriceTag);
    price->textAlignment = TextAlignment::Right;
    if (auto cents = priceCents(dataDic["price"], renshu_index))
        price->setAttributedText(amountText(splitCents(*cents), 14, 11, priceRed()));
    header.addSubview(price);
    if (serviceAry.count() > 0) header.addSubview(hairline({15, 99.5, W - 15, 0.5}));
}

std::optional<SplitAmount> YTChoiceConfirmResViewController::servicePrice(const Value& s) const {
    auto cents = priceCents(s["PRICE"], renshu_index);
    if (!cents) return std::nullopt;
    return splitCents(*cents);
}

std::vector<BookingConfirmScreen::PriceRow> YTChoiceConfirmResViewController::priceRows() const {
    std::vector<PriceRow> rows;
    rows.push_back({"套餐价格", priceCents(dataDic["price"], renshu_index).value_or(0)});
    for (const auto& s : serviceAry.items())
        rows.push_back({s["SERVICE_TITLE"].stringValue(), priceCents(s["PRICE"], renshu_index).value_or(0)});
    return rows;
}

Value YTChoiceConfirmResViewController::orderRequest() const {
    Value r = Value::object();
    if (dataDic.has("areaCity")) r.set("area_id", dataDic["areaCity"].stringValue());
    if (dataDic.has("id")) r.set("areaLine_id", dataDic["id"].stringValue());
    if (dataDic.has("userID")) r.set("serve_uid", dataDic["userID"].stringValue());
    if (dataDic.has("date")) r.set("start_date", dataDic["date"].stringValue());
    addCommonOrderFields(r);
    return r;
}
