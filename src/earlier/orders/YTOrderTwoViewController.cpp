/*
 * Fills a two-tab list of journeys, those to come in list 0 and those past in list 1. cellFor
 * draws both kinds through one cell type and gives buttons to list 0 alone. There, a single
 * handler serves the main button in all its states, so orederCilck must repeat the tests by which
 * cellFor chose the caption. Tapping elsewhere on a row opens the order's details.
 */
#include "earlier/orders/YTOrderTwoViewController.h"

#include <memory>
#include <string>

#include "earlier/orders/OrderCells.h"
#include "earlier/orders/OrderRecords.h"
#include "earlier/orders/PagedLists.h"
#include "earlier/orders/TripListScreen.h"
#include "earlier/orders/YTOrderDetailsTwoViewController.h"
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

using namespace plat;
using namespace earlier::orders::trips;

namespace earlier::orders {

namespace {

// Shared by the two paid states, so that both state labels look the same.
const Color kBlue = Color::rgb(27, 158, 252);

void showIcon(const ImageViewPtr& view, const Value& order) {
    const std::string icon = order["icon"].stringValue();
    // An order without a picture address gets the bundled "head" image, centred in the view. With
    // an address the content mode is left as the nib set it.
    if (icon.empty()) {
        view->setImage(imageNamed("head"));
        view->setContentMode(ContentMode::Center);
    } else {
        setImageWithURL(view, icon);
    }
}

}  // namespace

Value YTOrderTwoViewController::argsFor(int list, int page) const {
    Value args = EarlierListScreen::argsFor(list, page);
    // List 0 sends the base arguments unchanged. List 1 asks "/order/list", the path
    // YTOrderViewController also uses, where "2" is the code of its "已评价" tab; that is why cellFor
    // can label each of these rows as rated without looking at the order.
    if (list == 1) args.set("type", "2");
    return args;
}


TableViewCellPtr YTOrderTwoViewController::cellFor(int list, size_t i) {
    const Value& order = row(list, i);
    // The cast gives both arms of the conditional one type. static_pointer_cast checks nothing at
    // run time, so the cell for past journeys must really be a YTOrederWillTableViewCell for the
    // shared lines below to work.
    std::shared_ptr<YTOrederWillTableViewCell> cell =
        list == 0 ? YTOrederWillTableViewCell::loadFromNib()
                  : std::static_pointer_cast<YTOrederWillTableViewCell>(YTOrederAlreadyTableViewCell::loadFromNib());
    const std::string date = startDayText(order, list == 0 ? "yyyy-MM-dd将开始的旅程" : "yyyy-MM-dd去过的旅程");
    cell->dateTxt->setText("  " + date);
    cell->cityLab->setText(order["area_name"].stringValue());
    cell->dayLab->setText("x" + std::to_string(serviceDays(order).size()) + "天");
    cell->nameLab->setText(order["realName"].stringValue());
    showIcon(cell->iconImgView, order);
    cell->moneyLab->setAttributedText(amountText("总金额：￥", order["cny_money"].stringValue()));
    // Past journeys are finished here; everything after this return concerns list 0 and its
    // buttons.
    if (list == 1) {
        cell->stateLab->setText("已评价");
        cell->stateLab->textColor = Color::rgb(153, 153, 153);
        return cell;
    }
    cell->seeBtn->setHidden(true);
    // One target covers three captions. pay_status 0 gives "去付款"; a paid order with an itinerary
    // gives "查看行程", with the rating moved to seeBtn; a paid order without one gives "去评价". A
    // change to these tests has to be made in orederCilck too, or a button will do something other
    // than it says.
    cell->orederBtn->addTarget(this, &YTOrderTwoViewController::orederCilck, TouchUpInside);
    if (order["pay_status"].intValue() == 0) {
        cell->stateLab->setText("未付款");
        cell->stateLab->textColor = Color::red();
        styleButton(cell->orederBtn, "去付款", "bg_ksts", Color::white());
    } else if (hasItinerary(order)) {
        cell->stateLab->setText("已付款");
        cell->stateLab->textColor = kBlue;
        styleButton(cell->orederBtn, "查看行程", "bg_ksts", Color::white());
        cell->seeBtn->addTarget(this, &YTOrderTwoViewController::seeCilck, TouchUpInside);
        styleButton(cell->seeBtn, "去评价", "bg_qpj", Color::rgb(30, 30, 30));
    } else {
        cell->stateLab->setText("已付款");
        cell->stateLab->textColor = kBlue;
        styleButton(cell->orederBtn, "去评价", "bg_ksts", Color::rgb(30, 30, 30));
    }
    return cell;
}

void YTOrderTwoViewController::rowTapped(int list, size_t i) {
    auto detail = std::make_shared<YTOrderDetailsTwoViewController>();
    detail->guideDic = row(list, i);
    // List 0 hands over shijian, while a past journey is opened with state 2.
    if (list == 0) detail->shijianindxe = shijian;
    else detail->stasindxe = 2;
    pushScreen(*this, detail);
}

void YTOrderTwoViewController::orederCilck(ViewPtr sender) {
    const int r = rowOfButton(0, sender);
    if (r < 0) return;
    const Value& order = row(0, size_t(r));
    // Same tests as in cellFor, read from the row at the moment of the touch. An unpaid order goes
    // to its detail screen, not straight to payment, and isBack is set on this route but not when
    // the row itself is tapped.
    if (order["pay_status"].intValue() == 0) {
        auto detail = std::make_shared<YTOrderDetailsTwoViewController>();
        detail->guideDic = order;
        detail->isBack = true;
        detail->shijianindxe = shijian;
        pushScreen(*this, detail);
    } else if (!hasItinerary(order)) {
        confirmRating(order);
    } else {
        auto trip = std::make_shared<YTSeeTripViewController>();
        trip->guidDic = order;
        trip->GuidStr = "游客";
        pushScreen(*this, trip);
    }
}

void YTOrderTwoViewController::seeCilck(ViewPtr sender) {
    const int r = rowOfButton(0, sender);
    // Reached from rows with an itinerary, whose main button is taken by the trip view. A negative
    // row is dropped before the cast to size_t.
    if (r >= 0) confirmRating(row(0, size_t(r)));
}

}  // namespace earlier::orders
