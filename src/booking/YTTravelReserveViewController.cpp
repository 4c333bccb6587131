#include "booking/YTTravelReserveViewController.h"

#include "booking/BookingParts.h"
#include "booking/YTTravelConfirmResViewController.h"
#include "booking/YTTravelDateViewController.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/ui/ImageView.h"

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
    serviceAry = Value::array();
    for (const auto& s : body["services"].items())
        if (s.isObject()) serviceAry.push(s);
    if (gameInfoDic.count() > 0 && !sheetBuilt_) choiceReserveView();
    if (!sheetBuilt_) addKongBaiImageView();
}

ViewPtr YTTravelReserveViewController::makeCard(double W) {
    auto card = whiteBlock({0, 0, W, 100});
    auto icon = std::make_shared<ImageView>(Rect{15, 10, 80, 80});
    icon->setContentMode(ContentMode::ScaleAspectFill);
    icon->setClipsToBounds(true);
    icon->setBackgroundColor(Color::white(0.9));
    setImageWithURL(icon, gameInfoDic["icon"].stringValue());
    card->addSubview(icon);
    card->addSubview(makeLabel({105, 10, W - 120, 22}, gameInfoDic["realName"].stringValue(), 16, textDark()));
    AttributedString place;
    place.text = "地点：" + format("%@ %@", gameInfoDic["area_country"], gameInfoDic["area_city"]);
    place.runs.push_back({0, 3, Font::system(13), Color::gray()});
    place.runs.push_back({3, utf16Length(place.text) - 3, Font::system(13), Color::black()});
    auto where = std::make_shared<Label>(Rect{105, 10, W - 120, 22});
    where->textAlignment = TextAlignment::Right;
    where->setAttributedText(place);
    card->addSubview(where);
    auto intro = makeLabel({105, 36, W - 120, 56}, gameInfoDic["present_content"].stringValue(), 13, Color::gray());
    intro->numberOfLines = 3;
    card->addSubview(intro);
    return card;
}

std::optional<SplitAmount> YTTravelReserveViewController::servicePrice(const Value& s) const {
    auto cents = guideServiceCents(s, renshu_index, pricedDays(dateArray));
    if (!cents) return std::nullopt;
    return splitCents(*cents);
}

int64_t YTTravelReserveViewController::computeTotal() const {
    int64_t total = 0;
    const int days = pricedDays(dateArray);
    for (const auto& s : serviceArray.items()) total += guideServiceCents(s, renshu_index, days).value_or(0);
    return total;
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
    Value summary = gameInfoDic.isObject() ? gameInfoDic : Value::object();
    summary.set("renshu", format("%d", renshu_index));
    summary.set("date", dateArray);
    summary.set("serviceList", serviceArray);
    if (insuranceDic.isObject()) summary.set("insurance", insuranceDic);
    summary.set("phone", phoneTxt ? phoneTxt->text() : "");
    summary.set("weixin", weixinTxt ? weixinTxt->text() : "");
    summary.set("beizhu", beizhuTxt ? beizhuTxt->text() : "");
    summary.set("hangBan", flightList());
    summary.set("sumMoney", formatCents(sumMoney_cents));
    return summary;
}

std::shared_ptr<YTBaseViewController> YTTravelReserveViewController::makeConfirmation(const Value& summary) {
    auto confirm = std::make_shared<YTTravelConfirmResViewController>();
    confirm->dataDic = summary;
    return confirm;
}
