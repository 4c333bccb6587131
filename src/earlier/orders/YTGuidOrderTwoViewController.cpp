/*
 * Shows a guide's orders under two tabs, where list 0 holds featured-line orders and list 1
 * guide-service orders. The paged-list base asks for pages through sendPage, and the answers
 * return through the named handlers to listAnswered or listFailed. rowsOf, cellFor and rowTapped
 * then branch on the list index, because the two kinds of order differ in answer shape, cell
 * content and detail screen. List 1 leaves its cell content and button action to GuideServiceRows.
 */
#include "earlier/orders/YTGuidOrderTwoViewController.h"

#include <algorithm>
#include <memory>
#include <string>

#include "earlier/orders/GuideServiceRows.h"
#include "earlier/orders/OrderCells.h"
#include "earlier/orders/OrderRecords.h"
#include "earlier/orders/OrderViews.h"
#include "earlier/orders/YTGuidOrderDetailsViewController.h"
#include "earlier/orders/YTOrderDetailsThreeViewController.h"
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
using namespace earlier::orders::servicerows;

namespace earlier::orders {

// The two answers nest differently: list 0 has its rows under "selineOrders" inside "respBody",
// while for list 1 "respBody" is itself the rows.
Value YTGuidOrderTwoViewController::rowsOf(int list, const Value& answer) const {
    return list == 0 ? answer["respBody"]["selineOrders"] : answer["respBody"];
}

void YTGuidOrderTwoViewController::viewDidLoad() {
    EarlierListScreen::viewDidLoad();
    // Has to follow the base load, since the loop colours the tab buttons that exist by then.
    for (auto& b : tabButtons) b->setTitleColor(Color::rgb(0, 156, 255), StateSelected);
    JXTableView = lists[0]->table;
    ZYXTableView = lists[1]->table;
    jingXuanBtn = tabButtons[0];
    ziYouXingBtn = tabButtons[1];
}

// Tab 0 and tab 1 get separate handlers, though both end in selectTab with their own index.
void YTGuidOrderTwoViewController::wireTab(const ButtonPtr& tab, int index) {
    if (index == 0) tab->addTarget(this, &YTGuidOrderTwoViewController::jingXuanCilck, TouchUpInside);
    else tab->addTarget(this, &YTGuidOrderTwoViewController::ziYouXingCilck, TouchUpInside);
}

void YTGuidOrderTwoViewController::jingXuanCilck(ViewPtr) { selectTab(0); }

void YTGuidOrderTwoViewController::ziYouXingCilck(ViewPtr) { selectTab(1); }

void YTGuidOrderTwoViewController::sendPage(int list) {
    if (list == 0) JXLoadDatas();
    else LoadDatas();
}

void YTGuidOrderTwoViewController::JXLoadDatas() {
    send(0, handler(&YTGuidOrderTwoViewController::JXSuccessful), handler(&YTGuidOrderTwoViewController::JXFailure));
}

void YTGuidOrderTwoViewController::LoadDatas() {
    send(1, handler(&YTGuidOrderTwoViewController::Successful), handler(&YTGuidOrderTwoViewController::Failure));
}

void YTGuidOrderTwoViewController::JXSuccessful(const Value& answer) { listAnswered(answer); }

void YTGuidOrderTwoViewController::JXFailure(const Value& failure) { listFailed(failure); }

void YTGuidOrderTwoViewController::Successful(const Value& answer) { listAnswered(answer); }

void YTGuidOrderTwoViewController::Failure(const Value& failure) { listFailed(failure); }

// Loads a new cell from the nib on each call, so no text or button target is left over from
// another row.
TableViewCellPtr YTGuidOrderTwoViewController::cellFor(int list, size_t i) {
    const Value& order = row(list, i);
    auto cell = YTOrederWillTableViewCell::loadFromNib();
    // Guide-service rows are finished here; the code after this block fills featured-line rows
    // only.
    if (list == 1) {
        GuideServiceRows::fill(*cell, order);
        cell->orederBtn->addTarget(this, &YTGuidOrderTwoViewController::orederCilck, TouchUpInside);
        return cell;
    }
    std::string start;
    // The pattern carries the words that follow the date, so both come out of one call. If
    // start_date does not parse, start stays empty and the label gets just its two leading spaces.
    if (auto d = parseDate(order["start_date"].stringValue(), "yyyyMMdd")) start = formatDate(*d, "yyyy-MM-dd将开始的旅行");
    cell->dateTxt->setText("  " + start);
    // Fixed text: every row of this list reads as reviewed, whatever the record holds.
    cell->stateLab->setText("已评价");
    cell->stateLab->textColor = Color::rgb(153, 153, 153);
    cell->cityLab->setText(order["area_name"].stringValue());
    cell->dayLab->setText("x" + order["GAME_DAY"].stringValue() + "天");
    cell->nameLab->setText(order["realName"].stringValue());
    setImageWithURL(cell->iconImgView, order["icon"].stringValue());
    cell->moneyLab->setAttributedText(amountText("总金额：￥", order["cny_money"].stringValue()));
    // A featured-line row offers just one button, the chat with the traveller.
    cell->seeBtn->setHidden(true);
    titled(cell->orederBtn, "联系游客", "bg_qpj", Color::rgb(30, 30, 30));
    cell->orederBtn->addTarget(this, &YTGuidOrderTwoViewController::chatCilck, TouchUpInside);
    return cell;
}

// The record is handed over before the push, and under a different field for each screen: guideDic
// for guide-service orders, dataDic for featured-line ones.
void YTGuidOrderTwoViewController::rowTapped(int list, size_t i) {
    if (list == 1) {
        auto detail = std::make_shared<YTGuidOrderDetailsViewController>();
        detail->guideDic = row(list, i);
        push(*this, detail);
    } else {
        auto page = std::make_shared<YTOrderDetailsThreeViewController>();
        page->dataDic = row(list, i);
        push(*this, page);
    }
}

// Wired to cells of list 1 alone, so the button is looked up in that list.
void YTGuidOrderTwoViewController::orederCilck(ViewPtr sender) {
    const int r = rowOfButton(1, sender);
    // The sign is tested before the cast, because a negative row turned into size_t would become a
    // huge index.
    if (r >= 0) GuideServiceRows::act(*this, row(1, size_t(r)));
}

// The counterpart for list 0, whose cells are the ones wired to it.
void YTGuidOrderTwoViewController::chatCilck(ViewPtr sender) {
    const int r = rowOfButton(0, sender);
    if (r >= 0) openChat(*this, row(0, size_t(r)), "area_city");
}

}  // namespace earlier::orders
