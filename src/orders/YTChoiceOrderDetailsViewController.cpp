#include "orders/YTChoiceOrderDetailsViewController.h"

#include <algorithm>
#include <cmath>

#include "booking/BookingParts.h"
#include "orders/OrderSheetParts.h"
#include "platform/http/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace plat;
using booking::makeLabel;
using booking::whiteBlock;

namespace {

Color grey150() { return Color::white(150 / 255.0); }

double textWidth(const std::string& text, double size) {
    return std::ceil(boundingSize(text, Font::system(size), {10000, 100}).width);
}

}  // namespace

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

orders::PriceBreakdown YTChoiceOrderDetailsViewController::priceBreakdown() {
    return orders::lineOrderPrice(detailPriceArray, serviceAry(), renshu_index, CouponDic, dataDic["cny_money"]);
}
