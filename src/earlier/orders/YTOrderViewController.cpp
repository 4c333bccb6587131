/*
 * Runs an order list with four tabs, one for each payment or rating state. A touch on a tab goes
 * through its handler to selectTab, then listView, then the tab's builder, which records the tab
 * and starts its list again. Requests go out through sendPage and LoadDatas, which translate
 * between list number and state code, and answers are passed to the base class. When a page has
 * arrived, pageArrived updates the red count badges on the first two tabs.
 */
#include "earlier/orders/YTOrderViewController.h"

#include <algorithm>
#include <memory>
#include <string>

#include "earlier/orders/OrderCells.h"
#include "earlier/orders/OrderRecords.h"
#include "earlier/orders/PagedLists.h"
#include "earlier/orders/TripListScreen.h"
#include "earlier/orders/YTOrderDetailsViewController.h"
#include "net/SignedInState.h"
#include "net/WebSession.h"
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
using namespace earlier::orders::trips;

namespace earlier::orders {

namespace {

// A badge grows from its 12-point circle to fit a longer count.
void showBadge(const LabelPtr& badge, const std::string& text) {
    badge->setText(text);
    // A text 6 points wide gives 10, raised to the minimum of 12; one 14 wide gives 18. The left
    // edge stays put, so the badge grows to the right.
    const double w = std::max(12.0, YTBaseViewController::labelAutoCalculateRectWith(text, badge->font, {100, 12}).width + 4);
    const Rect f = badge->frame();
    badge->setFrame({f.minX(), f.minY(), w, 12});
}

}  // namespace

std::string YTOrderViewController::stateCode(int list) {
    // Indexed by tab, so the first tab, "待付款", is "4" and the others follow as "1" to "3". The
    // codes must stay distinct, because LoadDatas finds the list again by comparing them. An index
    // outside 0 to 3 yields an empty text, which matches no list there.
    static const char* codes[] = {"4", "1", "2", "3"};
    return list >= 0 && list < 4 ? codes[list] : "";
}

Value YTOrderViewController::argsFor(int list, int page) const {
    Value args = EarlierListScreen::argsFor(list, page);
    args.set("type", stateCode(list));
    return args;
}

void YTOrderViewController::viewDidLoad() {
    // The base class goes first: the lines below index four lists and four tab buttons, which must
    // exist by then.
    EarlierListScreen::viewDidLoad();
    tableView = lists[0]->table;
    tableView1 = lists[1]->table;
    tableView2 = lists[2]->table;
    tableView3 = lists[3]->table;
    paymentBtn = tabButtons[0];
    evaluateBtn1 = tabButtons[1];
    evaluateBtn2 = tabButtons[2];
    overdueBtn = tabButtons[3];
    // Just the first two tabs carry a badge. It sits 20 points in from the tab's right edge, so a
    // tab ending at 80 has its badge at 60; radius 6 on a side of 12 makes it a circle. Alpha 0
    // keeps it unseen until a count arrives.
    for (int i = 0; i < 2; ++i) {
        auto& b = tabButtons[size_t(i)];
        auto badge = std::make_shared<Label>(Rect{b->frame().maxX() - 20, b->frame().minY() + 5, 12, 12});
        badge->font = Font::system(10);
        badge->textAlignment = TextAlignment::Center;
        badge->textColor = Color::white();
        badge->setBackgroundColor(Color::red());
        badge->setCornerRadius(6);
        badge->setClipsToBounds(true);
        badge->setAlpha(0);
        badge->accessibilityIdentifier = i == 0 ? "pinjiaLab0" : "pinjiaLab";
        view()->addSubview(badge);
        (i == 0 ? pinjiaLab0 : pinjiaLab) = badge;
    }
    for (size_t i = 0; i < tabButtons.size(); ++i) {
        tabButtons[i]->setTitleColor(Color::rgb(199, 190, 190));
        tabButtons[i]->setTitleColor(Color::rgb(0, 156, 255), StateSelected);
    }
}

void YTOrderViewController::wireTab(const ButtonPtr& tab, int index) {
    using Action = void (YTOrderViewController::*)(ViewPtr);
    // Listed in tab order, so that an index picks the handler of the same tab. A tab with an index
    // outside 0 to 3 is left without a target.
    static const Action actions[] = {&YTOrderViewController::PaymentCilck, &YTOrderViewController::EvaluateOneCilck,
                                     &YTOrderViewController::EvaluateTwoCilck, &YTOrderViewController::OverdueCilck};
    if (index >= 0 && index < 4) tab->addTarget(this, actions[index], TouchUpInside);
}

void YTOrderViewController::PaymentCilck(ViewPtr) { selectTab(0); }
void YTOrderViewController::EvaluateOneCilck(ViewPtr) { selectTab(1); }
void YTOrderViewController::EvaluateTwoCilck(ViewPtr) { selectTab(2); }
void YTOrderViewController::OverdueCilck(ViewPtr) { selectTab(3); }

void YTOrderViewController::selectTab(int tab) {
    EarlierListScreen::selectTab(tab);
    // Choosing a tab shows it afresh from its first page.
    listView(tab);
}

void YTOrderViewController::listView(int list) {
    switch (list) {
        case 0: PaymentView(); break;
        case 1: EvaluateOneView(); break;
        case 2: EvaluateTwoView(); break;
        case 3: OverdueView(); break;
        default: break;
    }
}

void YTOrderViewController::PaymentView() {
    // The builder sets the current tab itself, so that it can be called directly and still leave
    // currentTab matching the list it starts.
    currentTab = 0;
    startList(0);
}

void YTOrderViewController::EvaluateOneView() {
    currentTab = 1;
    startList(1);
}

void YTOrderViewController::EvaluateTwoView() {
    currentTab = 2;
    startList(2);
}

void YTOrderViewController::OverdueView() {
    currentTab = 3;
    startList(3);
}

void YTOrderViewController::sendPage(int list) { LoadDatas(stateCode(list)); }

// Works back from a state code to its list: "4" finds list 0, "2" finds list 2. The return ends
// the loop at the first match, so one call sends at most one request, and an unknown code sends
// none.
void YTOrderViewController::LoadDatas(const std::string& type) {
    for (int list = 0; list < 4; ++list)
        if (stateCode(list) == type)
            return send(list, handler(&YTOrderViewController::Successful), handler(&YTOrderViewController::Failure));
}

// One pair of handlers serves all four lists. The list number isn't passed along here, so telling
// which list was answered is left to the base class.
void YTOrderViewController::Successful(const Value& answer) { listAnswered(answer); }

void YTOrderViewController::Failure(const Value& failure) { listFailed(failure); }

void YTOrderViewController::pageArrived(int list) {
    const size_t n = lists[size_t(list)]->rows.count();
    // The first list's arrival also asks for the number of orders to rate. Tab 1 isn't loaded at
    // the start, so without this request its badge would stay hidden until the tab was opened.
    if (list == 0) {
        net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/order/listcount"), "POST", paramDic(Value()), self(),
                                        handler(&YTOrderViewController::NumberSuccessful),
                                        handler(&YTOrderViewController::NumberFailure), nullptr);
    }
    // The count is of the rows held now, not a total from the server, and zero hides the badge.
    // Tab 1's badge is written here and in NumberSuccessful, and the later of the two wins. The
    // label isn't checked for null, so no page may arrive before viewDidLoad has made the badges.
    if (list <= 1) {
        auto& badge = list == 0 ? pinjiaLab0 : pinjiaLab;
        showBadge(badge, std::to_string(n));
        badge->setAlpha(n ? 1 : 0);
    }
}

void YTOrderViewController::NumberSuccessful(const Value& answer) {
    const Value& rows1 = answer["respBody"]["rows1"];
    // rows1 is read as a number to test for zero but shown as text. At zero the old text stays in
    // the label, unseen at alpha 0.
    if (rows1.intValue() != 0) {
        showBadge(pinjiaLab, rows1.stringValue());
        pinjiaLab->setAlpha(1);
    } else {
        pinjiaLab->setAlpha(0);
    }
}

// The badge keeps its last state when the count fails; just the message is shown.
void YTOrderViewController::NumberFailure(const Value& failure) { alertShowWithMsg(failure["msg"].description()); }

TableViewCellPtr YTOrderViewController::cellFor(int list, size_t i) {
    const Value& order = row(list, i);
    auto cell = YTOrderTableViewCell::loadFromNib();
    static const char* states[] = {"待付款", "待评价", "已评价", "已过期"};
    // The list number indexes the table directly, so it must lie between 0 and 3. Tabs 0 and 1,
    // where something is still to be done, get blue; the other two get grey.
    cell->surplusLab->setText(states[list]);
    cell->surplusLab->textColor = list <= 1 ? Color::rgb(31, 132, 223) : Color::lightGray();
    const std::string start = startDayText(order, "yyyy-MM-dd开始");
    cell->dateLab->setText(start);
    cell->totalDayLab->setText("共" + std::to_string(serviceDays(order).size()) + "天");
    cell->cityLab->setText(order["area_name"].stringValue());
    cell->nameLab->setText(order["realName"].stringValue());
    cell->moneyLab->setText(order["cny_money"].stringValue());
    setImageWithURL(cell->nameImgView, order["icon"].stringValue());
    cell->nameImgView->setContentMode(ContentMode::ScaleAspectFill);
    // Half the height as radius turns a square picture into a circle, 40 points giving 20.
    // Clipping is needed as well, since the image would otherwise still be drawn over the corners.
    cell->nameImgView->setCornerRadius(cell->nameImgView->bounds().height() / 2);
    cell->nameImgView->setClipsToBounds(true);
    cell->totalMoneyLab->font = Font::named("Arial-BoldMT", 15);
    auto dash = std::make_shared<View>(Rect{20, cell->nameLab->frame().maxY() + 5, cell->frame().width() - 50, 1});
    ShapeLayer rule;
    rule.frame = dash->bounds();
    // The line runs at 0.5, the middle of a view one point high, so a stroke of width 1 fills it
    // exactly. Dashes and gaps are 5 points each, and the rule ends 30 points short of the cell's
    // right edge.
    rule.path = {{0, 0.5}, {dash->W(), 0.5}};
    rule.strokeColor = Color::lightGray();
    rule.lineWidth = 1;
    rule.lineJoin = "round";
    rule.dashPattern = {5, 5};
    dash->addShapeLayer(rule);
    dash->accessibilityIdentifier = "rowRule";
    cell->contentView()->addSubview(dash);
    return cell;
}

void YTOrderViewController::rowTapped(int list, size_t i) {
    auto detail = std::make_shared<YTOrderDetailsViewController>();
    // This state is the tab number plus one, not the request code: the first tab passes 1 here
    // although stateCode gives "4" for it.
    detail->stasindxe = list + 1;
    detail->guideDic = row(list, i);
    detail->indexPath = int(i);
    pushScreen(*this, detail);
}

}  // namespace earlier::orders
