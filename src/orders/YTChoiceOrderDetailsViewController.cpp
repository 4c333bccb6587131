/*
 * Fits the services order screen to a featured line by overriding steps of its sheet building.
 * willBuildSheet collects the package prices in detailPriceArray, which has to happen before
 * priceBreakdown passes them to the price rules. addHeaderCard draws the line itself and chooses
 * the place and days frames by measured text width. detailedJiaGaView lets the base draw the price
 * view and then adjusts the labels it finds there by identifier.
 */
#include "orders/YTChoiceOrderDetailsViewController.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "screenkit/BookingParts.h"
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
    // The width of 10000 keeps the text on one line, and rounding up keeps a label of exactly this
    // width from being a fraction too narrow.
    return std::ceil(boundingSize(text, Font::system(size), {10000, 100}).width);
}

}  // namespace

void YTChoiceOrderDetailsViewController::willBuildSheet() {
    // Emptied first, since a second build would otherwise append the same prices again.
    detailPriceArray = Value::array();
    for (const auto& entry : rules::priceEntries(gameInfoDic()["price"])) detailPriceArray.push(entry);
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
    // The space goes in only between two non-empty parts, so a lone city does not start with a
    // gap.
    if (!placeText.empty() && !city.empty()) placeText += " ";
    placeText += city;
    const std::string when = line["day"].stringValue();
    // Half the width each; a place too long for that takes the days' room,
    // and when the two do not fit side by side the days go a line lower.
    const double half = (W - 120) / 2;
    // With W at 320, half is 100 and room 205. A place 110 wide beside days of 80 needs 200 with
    // the gap and stays on one line, the days starting at 225. Days of 90 would need 210, so they
    // move down to y 68.
    const double room = W - 115;
    const double whenWidth = textWidth("时间：" + when, 15);
    const double placeWidth = textWidth("地点：" + placeText, 15);
    Rect placeFrame{105, 45, half - 5, 20};
    Rect whenFrame{105 + half, 45, half + 5, 20};
    if (placeWidth > half - 5) {
        if (placeWidth + 10 + whenWidth <= room) {
            placeFrame = {105, 45, placeWidth, 20};
            whenFrame = {105 + placeWidth + 10, 45, room - placeWidth - 10, 20};
        } else {
            placeFrame = {105, 45, room, 20};
            whenFrame = {105, 68, room, 20};
        }
    }
    // A grey key and its value, shrinking rather than cutting a long value.
    auto addKeyed = [&](const plat::Rect& frame, const char* key, const std::string& value, const char* id) {
        auto label = makeLabel(frame, "", 15);
        label->adjustsFontSizeToFitWidth = true;
        label->minimumScaleFactor = 0.7;
        label->setAttributedText(diDianAttributedColorStr(key, value));
        label->accessibilityIdentifier = id;
        card->addSubview(label);
    };
    addKeyed(placeFrame, "地点：", placeText, "linePlace");
    addKeyed(whenFrame, "时间：", when, "lineDays");
    scrollView->addSubview(card);
}

void YTChoiceOrderDetailsViewController::detailedJiaGaView() {
    // The base must run first: the search below changes labels that already exist under
    // scrollView.
    YTOrderDetails15ViewController::detailedJiaGaView();
    // A package of a million keeps its 70 points and every digit: the amount
    // shrinks to its room rather than ending in an ellipsis.
    std::string packageRow = "-";
    // A package in the first row gives "priceRow0". Without a package the "-" stays, which no
    // "priceRow" identifier equals.
    for (size_t i = 0; i < price.rows.size(); ++i)
        if (price.rows[i].package) packageRow = "priceRow" + std::to_string(i);
    // Held in a std::function because the lambda calls itself to go down through the subviews, and
    // a lambda declared with auto could not name itself.
    std::function<void(const ViewPtr&)> fit = [&](const ViewPtr& v) {
        if (!v) return;
        if (auto l = std::dynamic_pointer_cast<Label>(v);
            l && (l->accessibilityIdentifier == "packagePrice" || l->accessibilityIdentifier == packageRow))
            l->adjustsFontSizeToFitWidth = true;
        for (const auto& sub : v->subviews()) fit(sub);
    };
    fit(scrollView);
}

rules::PriceBreakdown YTChoiceOrderDetailsViewController::priceBreakdown() {
    // No day count is passed, unlike guideOrderPrice, which takes the days as well as the
    // travellers.
    return rules::lineOrderPrice(detailPriceArray, serviceAry(), renshu_index, CouponDic, dataDic["cny_money"]);
}
