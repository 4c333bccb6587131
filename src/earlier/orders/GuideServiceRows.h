/*
 * Declares stateless helpers that draw a guide's order row and answer its button, with the calling
 * screen passed in so that new screens and alerts appear from it.
 */
#pragma once

#include <algorithm>
#include <string>

#include "earlier/orders/OrderCells.h"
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

namespace earlier::orders {

// Fills a guide-side service-order row and wires its itinerary button.
class GuideServiceRows {
public:
    // Sets the caption and look but attaches no tap target, so a tap reaches act just when the
    // owning screen passes it on. The cell must have both orederBtn and seeBtn.
    static void fill(YTOrederWillTableViewCell& cell, const plat::Value& order);
    // The list button's action by the itinerary rule.
    static void act(YTBaseViewController& from, const plat::Value& order);
};

}  // namespace earlier::orders

namespace earlier::orders::servicerows {

// The picture "bg_ksts" brings a blue background and any other a light grey one. The name is
// compared as a string, so it must not be null.
void titled(const plat::ButtonPtr& b, const std::string& title, const char* picture, plat::Color color);

}  // namespace earlier::orders::servicerows
