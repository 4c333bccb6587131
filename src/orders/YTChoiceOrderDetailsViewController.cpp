#include "orders/YTChoiceOrderDetailsViewController.h"

#include <algorithm>
#include <cmath>

#include "booking/BookingParts.h"
#include "orders/OrderSheetParts.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace plat;
using booking::hairline;
using booking::makeLabel;
using booking::whiteBlock;

namespace {

Color grey150() { return Color::white(150 / 255.0); }

double textWidth(const std::string& text, double size) {
    return std::ceil(boundingSize(text, Font::system(size), {10000, 100}).width);
}

}  // namespace

AttributedString YTChoiceOrderDetailsViewController::peiYouAttributedColorStr(const std::string& str1,
                                                                              const std::string& str2,
                                                                              const std::string& str3,
                                                                              const std::string& str4) {
    AttributedString a(str1 + str2 + str3 + str4);
    size_t at = 0;
    const std::pair<const std::string*, Color> parts[] = {
        {&str1, Color::black()}, {&str2, grey150()}, {&str3, booking::priceRed()}, {&str4, grey150()}};
    for (const auto& [text, colour] : parts) {
        const size_t n = utf16Length(*text);
        a.addColor(at, n, colour);
        at += n;
    }
    return a;
}

void YTChoiceOrderDetailsViewController::willBuildSheet() {
    detailPriceArray = Value::array();
    for (const auto& entry : booking::priceEntries(gameInfoDic()["price"])) detailPriceArray.push(entry);
}

void YTChoiceOrderDetailsViewController::addHeaderCard(double W, double y) {
    const Value& line = gameInfoDic();
    auto card = whiteBlock({0, y, W, 100});
    card->accessibilityIdentifier = "lineCard";
    auto pic = std::make_shared<ImageView>(Rect{15, 10, 80, 80});
    pic->setBackgroundColor(Color::white(239 / 255.0));
    pic->setCornerRadius(3);
    pic->setClipsToBounds(true);
    pic->setContentMode(ContentMode::ScaleAspectFill);
    pic->accessibilityIdentifier = "lineCover";
    const std::string cover = line["coverIMG"].stringValue();
    if (!cover.empty()) setImageWithURL(pic, cover);
    card->addSubview(pic);

    // An order whose content names no line still gets its card, saying so.
    const bool known = line.count() > 0;
    auto name = makeLabel({105, 10, W - 115, 30}, known ? line["name"].stringValue() : "暂无线路信息", 18,
                          known ? Color::white(20 / 255.0) : grey150());
    name->adjustsFontSizeToFitWidth = true;
    name->minimumScaleFactor = 0.7;
    name->accessibilityIdentifier = "lineName";
    card->addSubview(name);

    std::string placeText = line["conntry"].stringValue();
    const std::string city = line["city"].stringValue();
    if (!placeText.empty() && !city.empty()) placeText += " ";
    placeText += city;
    const std::string when = line["day"].stringValue();
    // Half the width each; a long place takes what the days leave.
    const double half = (W - 120) / 2;
    const double whenWidth = textWidth("时间：" + when, 15);
    const double placeWidth = textWidth("地点：" + placeText, 15);
    double whenX = 105 + half + 10;
    if (placeWidth > half) whenX = std::min(105 + placeWidth + 10, W - 10 - whenWidth);
    whenX = std::max(whenX, 105 + half / 2);
    auto place = makeLabel({105, 45, whenX - 105 - 5, 20}, "", 15);
    place->adjustsFontSizeToFitWidth = true;
    place->minimumScaleFactor = 0.7;
    place->setAttributedText(orders::twoColours("地点：", placeText));
    place->accessibilityIdentifier = "linePlace";
    card->addSubview(place);
    auto days = makeLabel({whenX, 45, W - 10 - whenX, 20}, "", 15);
    days->adjustsFontSizeToFitWidth = true;
    days->minimumScaleFactor = 0.7;
    days->setAttributedText(orders::twoColours("时间：", when));
    days->accessibilityIdentifier = "lineDays";
    card->addSubview(days);
    scrollView->addSubview(card);
}

ViewPtr YTChoiceOrderDetailsViewController::servicesTableHeader(double W) {
    auto header = whiteBlock({0, 0, W, 100});
    header->addSubview(hairline({0, 0, W, 1}));
    header->addSubview(makeLabel({15, 0, W - 30, 40}, "旅游服务", 15, orders::labelGrey()));
    auto rule = std::make_shared<ImageView>(Rect{15, 40, W - 15, 1});
    rule->setImage(imageNamed("all_main_xx"));
    rule->setBackgroundColor(Color::rgb(216, 216, 216));
    header->addSubview(rule);

    // The companion service every featured line includes, at the line's package price.
    auto title = makeLabel({15, 50, W - 105, 20}, "", 14);
    title->setAttributedText(peiYouAttributedColorStr("陪游服务", "(包含此服务，", "必选项", ")"));
    header->addSubview(title);
    header->addSubview(makeLabel({15, 70, W - 30, 20}, "具体是徒步/带车陪游服务根据线路安排而定", 13, grey150()));
    auto price = makeLabel({W - 85, 50, 70, 20}, "", 14, booking::priceRed(), TextAlignment::Right);
    price->accessibilityIdentifier = "packagePrice";
    if (auto cents = orders::listEntryCents(detailPriceArray, renshu_index))
        price->setAttributedText(booking::amountText(splitCents(*cents), 14, 11, booking::priceRed()));
    else
        price->setText(orders::kUnpricedText), price->textColor = grey150();
    header->addSubview(price);
    if (serviceAry().count() > 0) {
        auto line = std::make_shared<View>(Rect{15, 99.5, W - 15, 0.5});
        line->setBackgroundColor(Color::rgb(216, 216, 216));
        header->addSubview(line);
    }
    return header;
}

orders::PriceBreakdown YTChoiceOrderDetailsViewController::priceBreakdown() {
    return orders::lineOrderPrice(detailPriceArray, serviceAry(), renshu_index, CouponDic, dataDic["cny_money"]);
}
