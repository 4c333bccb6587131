/*
 * Declares the list of coming and past journeys on top of EarlierTripListScreen. It overrides the
 * request, the cells and the tap, and leaves the reading of rows from the answer to the base
 * class. Its two touch handlers both serve list 0.
 */
#pragma once

#include <string>
#include <vector>

#include "earlier/orders/TripListScreen.h"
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

class YTOrderTwoViewController : public EarlierTripListScreen {
public:
    PLAT_CLASS_NAME(YTOrderTwoViewController)
    std::string title() const override { return "我的旅程"; }
    std::vector<std::string> tabTitles() const override { return {"即将开始的旅程", "过去的旅程"}; }
    // The tabs ask different paths, so list 0 needs no type argument; argsFor adds one for list 1.
    std::string pathFor(int list) const override { return list == 0 ? "/order/willgo/list" : "/order/list"; }
    plat::Value argsFor(int list, int page) const override;
    plat::TableViewCellPtr cellFor(int list, size_t row) override;
    void rowTapped(int list, size_t row) override;

    // What this does depends on the order's payment and itinerary, in step with the caption that
    // cellFor gave the button.
    void orederCilck(plat::ViewPtr sender);
    void seeCilck(plat::ViewPtr sender);
};

}  // namespace earlier::orders
