#pragma once

#include <string>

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
#include "screenkit/YTBaseViewController.h"

namespace earlier::orders::pageblocks {

// The service blocks of a guest card or the order-placed page: icon, count and
// the days month by month; returns the bottom.
double serviceBlocks(const plat::ViewPtr& in, double y, double w, const plat::Value& order, const char* const icons[3],
                     double dayWidth);

// The remark block; returns the bottom.
double remarkBlock(YTBaseViewController& screen, const plat::ViewPtr& in, double y, double w, const std::string& remark,
                   double textWidth);

void dialNumber(YTBaseViewController& screen, const std::string& number);

}  // namespace earlier::orders::pageblocks
