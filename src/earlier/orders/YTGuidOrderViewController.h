/*
 * Declares a guide's order list without tabs of its own, which serves two uses: all orders, or
 * those listed for writing itineraries. isTrip switches the title and the request path together,
 * while rows, taps and the empty text stay the same.
 */
#pragma once

#include <string>

#include "earlier/orders/PagedLists.h"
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

// Set isTrip before the view loads, so that the title and the first request agree.
class YTGuidOrderViewController : public EarlierListScreen {
public:
    PLAT_CLASS_NAME(YTGuidOrderViewController)
    bool isTrip = false;
    std::string title() const override { return isTrip ? "制定行程" : "我的订单"; }
    // The path is worked out on each call, so a later change of isTrip would affect the next call.
    std::string pathFor(int) const override { return isTrip ? "/order/guide/travel/list" : "/order/guide/list"; }
    std::string emptyText(int) const override { return "这里暂时还没有订单哦"; }
    bool startsWithHeader() const override { return false; }
    // The screen's own centre, taken as a point of the list.
    std::optional<plat::Point> emptyViewCentre(int) override {
        // A view of 320 by 480 gives the point (160, 240).
        return plat::Point{view()->W() / 2, view()->H() / 2};
    }
    plat::TableViewCellPtr cellFor(int list, size_t row) override;
    void rowTapped(int list, size_t row) override;
    void orederCilck(plat::ViewPtr sender);
};

}  // namespace earlier::orders
