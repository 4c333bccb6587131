/*
 * Turns an order record into what the order pages show or act on, such as service days, policy
 * texts, a chat partner, an itinerary action or a styled amount. The functions keep no state
 * between calls and read the record's fields by key. The day functions build on each other:
 * fieldDays splits one field, serviceDays merges the three, startDay picks the earliest and
 * startDayText formats it. An empty result is the usual sign that the record has nothing to show.
 */
#include "earlier/orders/OrderRecords.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "discover/GuidePageSupport.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier::orders {

// In each tier of these three texts the shares add up to 100: here 85 + 15, then 35 + 50 + 15,
// then 85 + 15 with no refund. policyText picks the text, so a changed threshold or share has to
// be edited inside the string.
const char* const kPolicy30Days =
    "行程开始前30天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n"
    "行程开始前14天以上30天以内取消，退还旅行者35%的费用，50%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n"
    "行程开始前14天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";

const char* const kPolicy14Days =
    "行程开始前14天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n"
    "行程开始前7天以上14天以内取消，退还旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n"
    "行程开始前7天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";

const char* const kPolicy7Days =
    "行程开始前7天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n"
    "行程开始前3天以上7天以内取消，退还旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n"
    "行程开始前3天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";

// Returns before splitting when the field is empty, so an empty list means the service isn't
// booked; ServiceDays::build relies on that to skip the day table.
std::vector<std::string> fieldDays(const Value& order, const char* key) {
    const std::string text = order[key].stringValue();
    if (text.empty()) return {};
    return componentsSeparatedBy(text, ",");
}

// Keeps the order of first appearance, not date order, and drops a day already listed by an
// earlier service.
std::vector<std::string> serviceDays(const Value& order) {
    std::vector<std::string> out;
    for (const char* key : {"tp_run_date", "tp_car_date", "serve_pp_date"})
        for (auto& day : fieldDays(order, key))
            if (std::find(out.begin(), out.end(), day) == out.end()) out.push_back(day);
    return out;
}

// Compares the days as text, which gives date order only because yyyyMMdd has a fixed width with
// the year first: "20160301" sorts before "20160415", whichever service it came from.
std::string startDay(const Value& order) {
    auto days = serviceDays(order);
    if (days.empty()) return {};
    return *std::min_element(days.begin(), days.end());
}

std::string startDayText(const Value& order, const std::string& pattern) {
    const std::string day = startDay(order);
    if (day.empty()) return {};
    auto date = parseDate(day, "yyyyMMdd");
    // A day that doesn't parse gives the same empty text as an order without days.
    if (!date) return {};
    return formatDate(*date, pattern);
}

std::string createTimeText(const Value& order, const std::string& pattern) {
    // createDate is in milliseconds; the integer division drops the fraction, so 1456790400500
    // becomes 1456790400.
    const long long seconds = order["createDate"].intValue() / 1000;
    return formatDate(Date(seconds), pattern);
}

// policyPicture and policyLevel switch on the same back_order codes, so a new code needs a case in
// all three; any other value gives an empty string.
std::string policyText(const Value& order) {
    switch (order["back_order"].intValue()) {
        case 1: return kPolicy30Days;
        case 2: return kPolicy14Days;
        case 3: return kPolicy7Days;
        default: return {};
    }
}

std::string policyPicture(const Value& order) {
    switch (order["back_order"].intValue()) {
        case 1: return "x9_i4";
        case 2: return "x9_i3";
        case 3: return "x9_i2";
        default: return {};
    }
}

std::string policyLevel(const Value& order) {
    switch (order["back_order"].intValue()) {
        case 1: return "高";
        case 2: return "中";
        case 3: return "低";
        default: return {};
    }
}

// Reads only the first day, so the group must hold days of a single month: "20160301" gives
// "2016年03月".
std::string monthHeading(const std::vector<std::string>& group) {
    if (group.empty()) return {};
    const std::string& d = group.front();
    return utf16Substring(d, 0, 4) + "年" + utf16Substring(d, 4, 2) + "月";
}

// For "20160301,20160302,20160405" with count "2" and trips false, the text is "2016年03月01、02", a
// blank line, "2016年04月05", another blank line and "x2人". The count part is added even when there
// are no dates.
std::string serviceCardText(const std::string& dates, const std::string& count, bool trips) {
    std::vector<std::string> days = dates.empty() ? std::vector<std::string>{} : componentsSeparatedBy(dates, ",");
    std::string joined;
    for (const auto& group : YTBaseViewController::GroupingDate(days)) {
        std::string text = monthHeading(group);
        for (size_t i = 0; i < group.size(); ++i) text += (i ? "、" : "") + utf16Substring(group[i], 6, 2);
        joined += (joined.empty() ? "" : "\n\n") + text;
    }
    return joined + "\n\nx" + count + (trips ? "次" : "人");
}

Value chatPartner(const Value& order, const char* areaKey) {
    Value user = Value::object();
    user.set("uid", order["uid"].stringValue());
    user.set("realName", order["realName"].stringValue());
    user.set("area_city", order[areaKey].stringValue());
    user.set("hx_id", order["hx_id"].stringValue());
    user.set("back_order", order["back_order"].stringValue());
    user.set("accType", order["accType"].stringValue());
    user.set("icon", order["icon"].stringValue());
    return user;
}

// Returns false without opening anything when hx_id is empty. area_city is filled from the field
// areaKey names, because the key list passed on asks for area_city.
bool openChat(ViewController& from, const Value& order, const char* areaKey) {
    const std::string chatter = order["hx_id"].stringValue();
    if (chatter.empty()) return false;
    Value data = order;
    data.set("area_city", order[areaKey]);
    discover::openChatWithPartner(from, chatter, data,
                                  {"uid", "realName", "area_city", "back_order", "accType", "icon"});
    return true;
}

// Accepts digits with an optional plus in first place and returns the number unchanged. "+86138"
// passes, while "138-0000" fails on the dash and a lone "+" fails for having no digit.
std::optional<std::string> dialableNumber(const std::string& number) {
    if (number.empty()) return std::nullopt;
    size_t digits = 0;
    for (size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (c == '+' && i == 0) continue;
        if (c < '0' || c > '9') return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return number;
}

bool hasItinerary(const Value& order) { return !order["itinerary_id"].stringValue().empty(); }

// The checks run in order of precedence: a com_Num of 1 or more decides first, then a missing
// itinerary, and only then travel_status. A rated order with an itinerary is ViewEnded even if its
// travel_status is 2.
ItineraryAction itineraryAction(const Value& order) {
    const bool rated = order["com_Num"].intValue() >= 1;
    if (rated) return hasItinerary(order) ? ItineraryAction::ViewEnded : ItineraryAction::Ended;
    if (!hasItinerary(order)) return ItineraryAction::Write;
    switch (order["travel_status"].intValue()) {
        case 1:
        case 3: return ItineraryAction::View;
        case 2: return ItineraryAction::ViewOrChange;
        default: return ItineraryAction::None;
    }
}

AttributedString amountText(const std::string& prefix, const std::string& amount) {
    AttributedString a(prefix + amount);
    // Ranges are counted in UTF-16 units, not bytes: with the prefix "总额" and the amount "350",
    // the first range is 0 to 2 and the second starts at 2 with length 3.
    const size_t head = utf16Length(prefix);
    a.addFont(0, head, Font::system(14));
    a.addColor(0, head, Color::black());
    a.addFont(head, utf16Length(amount), Font::system(20));
    a.addColor(head, utf16Length(amount), Color::rgb(253, 164, 42));
    return a;
}

ViewPtr pictureOr(const std::string& name, Rect frame, const std::string& text, Color color) {
    auto image = name.empty() ? nullptr : imageNamed(name);
    // An image no more than 1 wide counts as missing and gets the badge instead.
    if (image && image->size().width > 1) {
        auto view = std::make_shared<ImageView>(frame);
        view->setImage(image);
        view->setContentMode(ContentMode::ScaleAspectFit);
        view->accessibilityIdentifier = name;
        return view;
    }
    // The badge is a circle on the frame's shorter side, centred in it: a 45 x 33 frame at x 20
    // gives a side of 33 at x 26.
    const double side = std::min(frame.width(), frame.height());
    auto badge = std::make_shared<Label>(
        Rect{frame.minX() + (frame.width() - side) / 2, frame.minY() + (frame.height() - side) / 2, side, side});
    badge->setText(text);
    badge->textAlignment = TextAlignment::Center;
    badge->textColor = Color::white();
    // Longer text gets a smaller font, never under 10: a side of 33 gives about 10.3 for two
    // characters and 15 for one.
    badge->font = Font::boldSystem(std::max(10.0, side / (utf16Length(text) > 1 ? 3.2 : 2.2)));
    badge->setBackgroundColor(color);
    badge->setCornerRadius(side / 2);
    badge->setClipsToBounds(true);
    badge->accessibilityIdentifier = name;
    return badge;
}

}  // namespace earlier::orders
