/*
 * Fills a two-tab list of trips and reacts to its rows and buttons. List 0 holds orders still to
 * be paid and list 1 paid ones: argsFor asks for one or the other, rowsOf joins the two arrays of
 * the answer, and cellFor draws a row and chooses its buttons. A button handler finds its row
 * again from the sender, with the list number fixed in its code, so it may be wired only to
 * buttons of that list. Both drawing and tapping branch on order_type, where "0" marks a service
 * order.
 */
#include "earlier/orders/YTOrderThreeViewController.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "booking/YTChoicePaymentViewController.h"
#include "earlier/orders/OrderCells.h"
#include "earlier/orders/OrderRecords.h"
#include "earlier/orders/OrderViews.h"
#include "earlier/orders/PagedLists.h"
#include "earlier/orders/TripListScreen.h"
#include "earlier/orders/YTOrderDetailsThreeViewController.h"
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

Value YTOrderThreeViewController::argsFor(int list, int page) const {
    Value args = EarlierListScreen::argsFor(list, page);
    // Both lists share one path, so this value alone separates them: list 0 sends "0" and list 1
    // sends "4". It is set after the base class has built its arguments, which are kept.
    args.set("type", list == 0 ? "0" : "4");
    return args;
}

Value YTOrderThreeViewController::rowsOf(int, const Value& answer) const {
    Value out = Value::array();
    // The two arrays become one, area orders first. With 2 area orders and 3 from the other array,
    // rows 0 to 1 are the former and 2 to 4 the latter; later code can't tell them apart by
    // position and reads order_type instead.
    for (const char* key : {"areaOrders", "selineOrders"})
        for (const auto& r : answer["respBody"][key].items()) out.push(r);
    return out;
}


AttributedString YTOrderThreeViewController::sumAttributedColorStr(const std::string& str1, const std::string& str2) {
    AttributedString a(str1 + str2);
    // The length is taken from an AttributedString, not from str1.size(), so that the ranges below
    // are in the units that addFont and addColor use. "合计：" is three characters but nine bytes in
    // UTF-8, and a byte count would push the grey range into the amount.
    const size_t n = AttributedString(str1).length();
    a.addFont(0, n, Font::system(14));
    a.addColor(0, n, Color::rgb(180, 180, 180));
    a.addFont(n, a.length() - n, Font::system(17));
    a.addColor(n, a.length() - n, Color::rgb(250, 90, 93));
    return a;
}

TableViewCellPtr YTOrderThreeViewController::cellFor(int list, size_t i) {
    const Value& order = row(list, i);
    auto cell = YTOrederThreeTableViewCell::loadFromNib();
    cell->numberLab->setText("订单编号：" + order["id"].stringValue());
    cell->moneyLab->setAttributedText(sumAttributedColorStr("合计：", order["cny_money"].stringValue()));
    const std::string type = order["order_type"].stringValue();
    const bool service = type == "0";
    std::string title;
    // Service orders build their title from start date and area name, while the others carry a
    // ready title, picture and day count in the GAME fields. On list 1 an order that isn't "0"
    // takes the second branch whatever its type; on list 0 it must be "1".
    if (service) {
        setImageWithURL(cell->iconImgVIEW, order["area_img"].stringValue());
        title = startDayText(order, "yyyy-MM-dd开始的") + order["area_name"].stringValue() + "自由行";
        cell->cityLab->setText(order["area_name"].stringValue());
        cell->timeLab->setText(std::to_string(serviceDays(order).size()) + "天");
    } else if (type == "1" || list == 1) {
        setImageWithURL(cell->iconImgVIEW, order["GAME_IMG"].stringValue());
        title = order["GAME_TITLE"].stringValue();
        cell->cityLab->setText(order["area_name"].stringValue());
        cell->timeLab->setText(order["GAME_DAY"].stringValue() + "天");
    }
    const Rect bf = cell->biaoTiLab->frame();
    // The title gets a label made here because its height depends on the text. In a cell 320 wide
    // the label is 130 wide, and a title needing 95 points is cut to 80. It starts at the top of
    // the nib's own title label, which is emptied below so that two texts don't overlap.
    auto titleLab = std::make_shared<Label>(Rect{100, bf.minY(), cell->frame().width() - 190, 20});
    titleLab->font = Font::system(15);
    titleLab->numberOfLines = 0;
    titleLab->setText(title);
    titleLab->accessibilityIdentifier = "titleLab";
    const Size fit = labelAutoCalculateRectWith(title, titleLab->font, {titleLab->frame().width(), 80});
    titleLab->setFrame({100, bf.minY(), titleLab->frame().width(), std::min(80.0, fit.height)});
    cell->cityDetaildeView->addSubview(titleLab);
    cell->biaoTiLab->setText("");

    // Strips whatever look the button has from the nib, so that a row with a single action shows
    // no second button.
    auto clear = [](const ButtonPtr& b) {
        b->setTitle(std::nullopt);
        b->setBackgroundImage(nullptr);
        b->setBackgroundColor(Color::clear());
    };
    // The list is tested first, so com_Num plays no part for unpaid orders. On list 1, a service
    // order with com_Num 0 offers the itinerary and a rating; with com_Num 1 it reads "已评价" and
    // keeps just the chat button. An order of another type keeps just the chat button too, but
    // reads "已支付" whatever its com_Num.
    if (list == 0) {
        cell->orederStatusLab->setText("待支付");
        cell->orederStatusLab->textColor = Color::red();
        styleButton(cell->lianXiBtn, "联系小九", "bg_qpj", Color::rgb(30, 30, 30));
        cell->lianXiBtn->addTarget(this, &YTOrderThreeViewController::chatCilck, TouchUpInside);
        styleButton(cell->zhifuBtn, "去支付", "bg_ksts", Color::white());
        cell->zhifuBtn->addTarget(this, &YTOrderThreeViewController::zhifuCilck, TouchUpInside);
    } else if (service && order["com_Num"].intValue() < 1) {
        cell->orederStatusLab->setText("已支付");
        cell->orederStatusLab->textColor = Color::rgb(0, 156, 255);
        styleButton(cell->lianXiBtn, "查看行程", "bg_qpj", Color::rgb(30, 30, 30));
        cell->lianXiBtn->addTarget(this, &YTOrderThreeViewController::tripClick, TouchUpInside);
        styleButton(cell->zhifuBtn, "去评价", "bg_ksts", Color::white());
        cell->zhifuBtn->addTarget(this, &YTOrderThreeViewController::commentCilck, TouchUpInside);
    } else {
        cell->orederStatusLab->setText(service ? "已评价" : "已支付");
        cell->orederStatusLab->textColor = service ? Color::rgb(150, 150, 150) : Color::rgb(0, 156, 255);
        clear(cell->lianXiBtn);
        styleButton(cell->zhifuBtn, service ? "联系小九" : "联系小9", "bg_qpj", Color::rgb(30, 30, 30));
        cell->zhifuBtn->addTarget(this, &YTOrderThreeViewController::chatTwoCilck, TouchUpInside);
    }
    return cell;
}

void YTOrderThreeViewController::rowTapped(int list, size_t i) {
    const Value& order = row(list, i);
    if (order["order_type"].stringValue() == "0") {
        auto detail = std::make_shared<YTOrderDetailsTwoViewController>();
        detail->guideDic = order;
        // Unpaid orders pass shijian on to the detail screen. Paid ones get state 2 once com_Num
        // is above 0; below that the screen keeps its own default.
        if (list == 0) detail->shijianindxe = shijian;
        else if (order["com_Num"].intValue() > 0) detail->stasindxe = 2;
        pushScreen(*this, detail);
    } else {
        auto page = std::make_shared<YTOrderDetailsThreeViewController>();
        page->stactStr = list == 0 ? "0" : "1";
        page->dataDic = order;
        pushScreen(*this, page);
    }
}

void YTOrderThreeViewController::chatCilck(ViewPtr sender) {
    const int r = rowOfButton(0, sender);
    // A negative row means that the button belongs to no row. It must be turned away before the
    // cast, since -1 as size_t would become a huge index.
    if (r >= 0) openChat(*this, row(0, size_t(r)), "area_city");
}

// Does for list 1 what chatCilck does for list 0; two handlers are needed because rowOfButton has
// to be told which list to search.
void YTOrderThreeViewController::chatTwoCilck(ViewPtr sender) {
    const int r = rowOfButton(1, sender);
    if (r >= 0) openChat(*this, row(1, size_t(r)), "area_city");
}

void YTOrderThreeViewController::zhifuCilck(ViewPtr sender) {
    const int r = rowOfButton(0, sender);
    if (r < 0) return;
    auto pay = std::make_shared<YTChoicePaymentViewController>();
    // The order and the flag are set before the push, so the payment screen has them whenever it
    // loads.
    pay->guideDic = row(0, size_t(r));
    pay->isChoice = false;
    pushScreen(*this, pay);
}

void YTOrderThreeViewController::commentCilck(ViewPtr sender) {
    const int r = rowOfButton(1, sender);
    // The row goes to confirmRating as it stands; cellFor wires this button just for paid service
    // orders with com_Num below 1.
    if (r >= 0) confirmRating(row(1, size_t(r)));
}

void YTOrderThreeViewController::tripClick(ViewPtr sender) {
    const int r = rowOfButton(1, sender);
    if (r < 0) return;
    const Value& order = row(1, size_t(r));
    if (hasItinerary(order)) {
        auto trip = std::make_shared<YTSeeTripViewController>();
        trip->guidDic = order;
        trip->GuidStr = "游客";
        pushScreen(*this, trip);
    } else {
        // With no itinerary to show, com_Num picks the message: 0 or less says that none has been
        // drawn up yet, above 0 says that the order is finished.
        alertString(order["com_Num"].intValue() <= 0 ? "小9还没给您制定行程，请联系小9" : "订单已完成");
    }
}

}  // namespace earlier::orders
