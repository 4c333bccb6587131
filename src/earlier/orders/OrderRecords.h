#pragma once
// The first-generation order rows as the server sends them (service orders
// and featured-line orders, kept as dictionaries) and the rules every screen
// of this area reads them by: service days, start day, amounts, times,
// cancellation policies, chat partners, telephone numbers and the guide's
// itinerary action.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"

namespace earlier::orders {

// tp_run_date, tp_car_date, serve_pp_date in this order, split at ",", the
// first occurrence of each day kept; absent or empty fields add nothing.
std::vector<std::string> serviceDays(const plat::Value& order);

// The smallest day as text; empty when the order has none.
std::string startDay(const plat::Value& order);

// The start day ("yyyyMMdd") written with the pattern; empty when none.
std::string startDayText(const plat::Value& order, const std::string& pattern);

// A field's days split at ",", or none when absent or empty.
std::vector<std::string> fieldDays(const plat::Value& order, const char* key);

// createDate (milliseconds) to whole seconds, local time, with the pattern.
std::string createTimeText(const plat::Value& order, const std::string& pattern);

// The three policy texts, word for word.
extern const char* const kPolicy30Days;

extern const char* const kPolicy14Days;

extern const char* const kPolicy7Days;

// By back_order 1, 2, 3; empty for any other value.
std::string policyText(const plat::Value& order);

std::string policyPicture(const plat::Value& order);

std::string policyLevel(const plat::Value& order);  // "高", "中", "低"

// "2026年05月" heading of a month group, from its first day.
std::string monthHeading(const std::vector<std::string>& group);

// The card text of one service: months with their days joined by "、",
// months apart by an empty line, then the count line.
std::string serviceCardText(const std::string& dates, const std::string& count, bool trips);

// The chat partner of an order: uid, realName, hx_id, back_order, accType,
// icon and the area id under "area_city" from areaKey.
plat::Value chatPartner(const plat::Value& order, const char* areaKey);

// Sets the partner on the conversation with hx_id and pushes the chat; false
// (and nothing opens) when the order names no messaging account.
bool openChat(plat::ViewController& from, const plat::Value& order, const char* areaKey);

// A telephone number from the server: digits with at most a leading "+";
// nullopt for anything else (empty included).
std::optional<std::string> dialableNumber(const std::string& number);

// What the guide can do with an order's itinerary.
enum class ItineraryAction { Write, View, ViewOrChange, None, Ended, ViewEnded };

ItineraryAction itineraryAction(const plat::Value& order);

bool hasItinerary(const plat::Value& order);

// The amount of a list row: prefix in black 14, amount in orange 20.
plat::AttributedString amountText(const std::string& prefix, const std::string& amount);

// The named picture, or where the resources have none, a round badge with
// the text, so the place never stays blank.
plat::ViewPtr pictureOr(const std::string& name, plat::Rect frame, const std::string& text, plat::Color color);

}  // namespace earlier::orders
