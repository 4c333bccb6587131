#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "net/RQHttpKit.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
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

namespace earlier {

// The favourite list "user_collect" after adding or removing one guide: whole
// entries only, never a duplicate.
std::string favouritesAfter(const std::string& list, const std::string& uid, bool add);

// Price of a walking or car page: days x the table entry for the travellers
// (the sixth entry beyond six), in cents; nullopt when the table lacks it or
// the price or the product passes its ceiling (rules/Money.h).
rules::Amount servicePriceCents(const plat::Value& table, int travellers, int days);

}  // namespace earlier
