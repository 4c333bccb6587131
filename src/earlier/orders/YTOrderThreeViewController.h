/*
 * Declares a trip list with two tabs on top of EarlierTripListScreen. The overrides supply what
 * differs from the base: the request, how rows are read from the answer, the cells and what a tap
 * opens. The remaining methods are touch handlers, each bound to the buttons of one list.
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

class YTOrderThreeViewController : public EarlierTripListScreen {
public:
    PLAT_CLASS_NAME(YTOrderThreeViewController)
    std::string title() const override { return "我的旅程"; }
    std::vector<std::string> tabTitles() const override { return {"我的预约", "我的旅程"}; }
    bool dividesTabs() const override { return true; }
    bool indicatorFillsTab() const override { return true; }
    // The list number is ignored, so argsFor has to tell the server which tab is meant.
    std::string pathFor(int) const override { return "/seline/list"; }
    plat::Value argsFor(int list, int page) const override;
    // Overridden because the answer carries its orders in two arrays, which have to become one run
    // of rows.
    plat::Value rowsOf(int list, const plat::Value& answer) const override;
    plat::TableViewCellPtr cellFor(int list, size_t row) override;
    void rowTapped(int list, size_t row) override;

    // A row's total: the first text grey at 14 points, the amount red at 17.
    static plat::AttributedString sumAttributedColorStr(const std::string& str1, const std::string& str2);

    // This handler and zhifuCilck look up their row in list 0; the three after them use list 1.
    void chatCilck(plat::ViewPtr sender);
    void zhifuCilck(plat::ViewPtr sender);
    void chatTwoCilck(plat::ViewPtr sender);
    void commentCilck(plat::ViewPtr sender);
    void tripClick(plat::ViewPtr sender);
};

}  // namespace earlier::orders
