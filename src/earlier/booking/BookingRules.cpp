/*
 * Works out two results for the booking pages: the favourites text after a change and a service
 * price in cents. Both functions take all they need as arguments and return a new value, so saving
 * the list or showing the price is left to the caller.
 */
#include "earlier/booking/BookingRules.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/RQHttpKit.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/Image.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/WebView.h"
#include "rules/Money.h"

using namespace plat;

namespace earlier {

// The uid is dropped first and then appended, so adding one already listed moves it to the end:
// "3,7,9" plus 7 gives "3,9,7".
std::string favouritesAfter(const std::string& list, const std::string& uid, bool add) {
    std::vector<std::string> kept;
    for (auto& e : componentsSeparatedBy(list, ","))
        if (!e.empty() && e != uid) kept.push_back(e);
    if (add && !uid.empty()) kept.push_back(uid);
    return join(kept, ",");
}

rules::Amount servicePriceCents(const Value& table, int travellers, int days) {
    if (!table.isArray() || travellers < 1) return std::nullopt;
    // Entry 0 is for one traveller. Three travellers read index 2, and eight are capped to six and
    // read index 5. The check above keeps the subtraction from going below zero.
    const size_t k = size_t(std::min(travellers, 6) - 1);
    if (k >= table.count()) return std::nullopt;
    auto cents = rules::priceAmount(table[k]);
    if (!cents) return std::nullopt;
    // A day count of zero or less is charged as one day.
    return rules::timesCount(*cents, std::max(days, 1));
}

}  // namespace earlier
