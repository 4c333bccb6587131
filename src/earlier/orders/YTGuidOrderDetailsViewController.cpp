/*
 * Builds the detail page of one guide order from guideDic and offers the itinerary buttons that
 * fit its state. viewDidLoad lays the page out from top to bottom, passing a running y from each
 * section to the next, and itineraryAction picks the buttons. Their handlers hand the same record
 * on to the screen that writes, changes or shows the itinerary. The record is read while the view
 * loads, so guideDic has to be set before that.
 */
#include "earlier/orders/YTGuidOrderDetailsViewController.h"

#include <memory>

#include "earlier/orders/OrderRecords.h"
#include "earlier/orders/OrderViews.h"
#include "orders/YTFormulateTripViewController.h"
#include "orders/YTSeeTripViewController.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Animation.h"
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

using namespace plat;

namespace earlier::orders {

namespace {

// Used for the change button alone, to set it apart from the blue view button beside it.
const Color kOrange = Color::rgb(251, 163, 43);

// Shared by the paid state text and the buttons that write or view an itinerary.
const Color kBlue = Color::rgb(27, 158, 252);

}  // namespace

// Calls YTBaseViewController's version by name, not that of the direct base EarlierDetailScreen;
// the head and the peer strip are built here instead.
void YTGuidOrderDetailsViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    buildHead("订单详情");
    buildPeerStrip(false)->addTarget(this, &YTGuidOrderDetailsViewController::chatCilck, TouchUpInside);

    // The top 240 points stay fixed above the scrolling part, hence the same 240 taken off the
    // height.
    scrollView = std::make_shared<ScrollView>(Rect{0, 240, w, h - 240});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);
    auto page = scrollView;
    // One or more in com_Num turns the state row to "已结束" in grey; zero leaves it "已付款" in blue.
    const bool rated = guideDic["com_Num"].intValue() >= 1;

    // From here y is the bottom of what has been placed so far, so the order of these calls is the
    // order on the page.
    double y = sectionHeader(page, 0, "订单信息");
    y = sectionRow(page, y, 50, "订单编号", 100, guideDic["id"].stringValue(), 15, true)->frame().maxY();
    y = sectionRow(page, y, 50, "创建时间", 100, createTimeText(guideDic, "yyy-MM-dd HH:mm"), 15, false)->frame().maxY();
    auto stateRow = sectionRow(page, y, 50, "订单状态", 100, rated ? "已结束" : "已付款", 15, false);
    // sectionRow hands back the whole row, so its value label is found by identifier. The cast
    // relies on the subview marked "value" being a Label.
    for (auto& s : stateRow->subviews())
        if (s->accessibilityIdentifier == "value")
            std::static_pointer_cast<Label>(s)->textColor = rated ? Color::rgb(150, 150, 150) : kBlue;
    endSection(stateRow);
    y = stateRow->frame().maxY();

    y = detailAndRemarkRows(page, y);
    y = feeRow(page, y);

    // Leaves a gap of 60 above the buttons. With y at 500 they span 560 to 620, which is also the
    // content height of y + 120 set below.
    const double by = y + 60;
    switch (itineraryAction(guideDic)) {
        case ItineraryAction::Write:
            makeButton(page, {0, by, w, 60}, "制定行程", kBlue)
                ->addTarget(this, &YTGuidOrderDetailsViewController::formulateTripClick, TouchUpInside);
            break;
        // These three share one button; tripClick itself deals with an order that has no itinerary
        // to show.
        case ItineraryAction::View:
        case ItineraryAction::Ended:
        case ItineraryAction::ViewEnded:
            makeButton(page, {0, by, w, 60}, "查看行程", kBlue)
                ->addTarget(this, &YTGuidOrderDetailsViewController::tripClick, TouchUpInside);
            break;
        // Two half-width buttons share the row: at a width of 320 each takes 160.
        case ItineraryAction::ViewOrChange:
            makeButton(page, {0, by, w / 2, 60}, "查看行程", kBlue)
                ->addTarget(this, &YTGuidOrderDetailsViewController::tripClick, TouchUpInside);
            makeButton(page, {w / 2, by, w / 2, 60}, "修改行程", kOrange)
                ->addTarget(this, &YTGuidOrderDetailsViewController::modifyTripClick, TouchUpInside);
            break;
        // No button is added, yet the content height still includes the empty space.
        case ItineraryAction::None: break;
    }
    page->setContentSize({w, y + 120});
}

void YTGuidOrderDetailsViewController::chatCilck(ViewPtr) { openChat(*this, guideDic, "area_city"); }

// Opens the same screen as modifyTripClick; just the jiemianCtr text tells it which of the two was
// asked for.
void YTGuidOrderDetailsViewController::formulateTripClick(ViewPtr) {
    auto e = std::make_shared<YTFormulateTripViewController>();
    e->guidDic = guideDic;
    e->jiemianCtr = "制定";
    push(*this, e);
}

void YTGuidOrderDetailsViewController::modifyTripClick(ViewPtr) {
    auto e = std::make_shared<YTFormulateTripViewController>();
    e->guidDic = guideDic;
    e->jiemianCtr = "修改";
    push(*this, e);
}

// The view button can also appear for an ended order, so a record without an itinerary gets an
// alert and no screen is pushed.
void YTGuidOrderDetailsViewController::tripClick(ViewPtr) {
    if (!hasItinerary(guideDic)) {
        alertString("订单已结束");
        return;
    }
    auto v = std::make_shared<YTSeeTripViewController>();
    v->guidDic = guideDic;
    v->GuidStr = "小9";
    push(*this, v);
}

}  // namespace earlier::orders
