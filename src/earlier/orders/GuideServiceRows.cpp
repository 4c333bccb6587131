/*
 * Draws a guide's service-order row and carries out the tap on its button. The two halves meet in
 * itineraryAction: fill turns its result into a caption, and act turns the same result into an
 * editor, a viewer, an alert or nothing. Neither keeps any state, so the caption and the action
 * agree as long as both are given the same order. A new action needs a case in both switches.
 */
#include "earlier/orders/GuideServiceRows.h"

#include <algorithm>
#include <memory>
#include <string>

#include "earlier/orders/OrderCells.h"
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
using namespace earlier::orders::servicerows;

namespace earlier::orders::servicerows {

// Picks the background colour from the picture name and leaves the hidden flag alone, so showing
// or hiding stays with the caller.
void titled(const ButtonPtr& b, const std::string& title, const char* picture, Color color) {
    b->setTitle(title);
    b->setTitleColor(color);
    b->setBackgroundImage(imageNamed(picture));
    b->setBackgroundColor(std::string(picture) == "bg_ksts" ? Color::rgb(0, 156, 255) : Color::rgb(235, 235, 235));
}

}  // namespace earlier::orders::servicerows

namespace earlier::orders {

// Uses both buttons, so the cell must be one built with them. The second button is hidden for
// every guide row.
void GuideServiceRows::fill(YTOrederWillTableViewCell& cell, const Value& order) {
    cell.cityLab->setText(order["area_name"].stringValue());
    cell.dayLab->setText("x" + std::to_string(serviceDays(order).size()) + "天");
    cell.nameLab->setText(order["realName"].stringValue());
    setImageWithURL(cell.iconImgView, order["icon"].stringValue());
    cell.moneyLab->setAttributedText(amountText("总金额：￥", order["cny_money"].stringValue()));
    cell.orederBtn->titleLabel()->font = Font::system(14);
    cell.seeBtn->setHidden(true);
    const Color dark = Color::rgb(30, 30, 30);
    // Below 1 the trip is still ahead or under way and the button depends on the itinerary; from 1
    // upwards the row reads as ended.
    if (order["com_Num"].intValue() < 1) {
        cell.dateTxt->setText("  " + startDayText(order, "yyyy-MM-dd将开始的旅程"));
        cell.stateLab->setText("已付款");
        cell.stateLab->textColor = Color::rgb(27, 158, 252);
        switch (itineraryAction(order)) {
            case ItineraryAction::Write: titled(cell.orederBtn, "制定行程", "bg_ksts", Color::white()); break;
            case ItineraryAction::View: titled(cell.orederBtn, "查看行程", "bg_qpj", dark); break;
            case ItineraryAction::ViewOrChange: titled(cell.orederBtn, "修改行程", "bg_qpj", dark); break;
            // With nothing to write, view or change, the button is hidden so that it can't be
            // tapped.
            default: cell.orederBtn->setHidden(true); break;
        }
    } else {
        cell.dateTxt->setText("  " + startDayText(order, "yyyy-MM-dd去过的旅程"));
        cell.stateLab->setText("已结束");
        cell.stateLab->textColor = Color::rgb(150, 150, 150);
        // An ended row gets this caption whatever itineraryAction says; for Ended, act then
        // answers with an alert rather than the trip.
        titled(cell.orederBtn, "查看行程", "bg_qpj", dark);
    }
}

void GuideServiceRows::act(YTBaseViewController& from, const Value& order) {
    // One editor screen serves both writing and changing, and jiemianCtr tells it which.
    auto editor = [&](const char* how) {
        auto e = std::make_shared<YTFormulateTripViewController>();
        e->guidDic = order;
        e->jiemianCtr = how;
        push(from, e);
    };
    switch (itineraryAction(order)) {
        case ItineraryAction::Write: editor("制定"); break;
        case ItineraryAction::ViewOrChange: editor("修改"); break;
        case ItineraryAction::View:
        case ItineraryAction::ViewEnded: {
            auto v = std::make_shared<YTSeeTripViewController>();
            v->guidDic = order;
            push(from, v);
            break;
        }
        case ItineraryAction::Ended: from.alertString("订单已结束"); break;
        case ItineraryAction::None: break;
    }
}

}  // namespace earlier::orders
