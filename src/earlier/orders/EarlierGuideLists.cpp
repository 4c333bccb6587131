// The guide's first-generation order lists.

#include "earlier/orders/EarlierOrderScreens.h"
#include "orders/YTFormulateTripViewController.h"
#include "orders/YTSeeTripViewController.h"
#include "platform/foundation/Dates.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"

using namespace plat;

namespace earlier::orders {

namespace {

// Does nothing when the screen isn't inside a navigation controller.
void push(ViewController& from, const ViewControllerPtr& vc) {
    if (auto nav = from.navigationController()) nav->pushViewController(vc, true);
}

// The picture's name also picks the colour set behind it: blue for "bg_ksts", light grey for any
// other. It is turned into a string first because comparing the bare pointers would compare
// addresses, not text.
void titled(const ButtonPtr& b, const std::string& title, const char* picture, Color color) {
    b->setTitle(title);
    b->setTitleColor(color);
    b->setBackgroundImage(imageNamed(picture));
    b->setBackgroundColor(std::string(picture) == "bg_ksts" ? Color::rgb(0, 156, 255) : Color::rgb(235, 235, 235));
}

}  // namespace

// Expects a freshly loaded cell: it hides buttons but doesn't show them again, so a reused cell
// could keep a hidden button from an earlier order.
void GuideServiceRows::fill(YTOrederWillTableViewCell& cell, const Value& order) {
    cell.cityLab->setText(order["area_name"].stringValue());
    cell.dayLab->setText("x" + std::to_string(serviceDays(order).size()) + "天");
    cell.nameLab->setText(order["realName"].stringValue());
    setImageWithURL(cell.iconImgView, order["icon"].stringValue());
    cell.moneyLab->setAttributedText(amountText("总金额：￥", order["cny_money"].stringValue()));
    cell.orederBtn->titleLabel()->font = Font::system(14);
    cell.seeBtn->setHidden(true);
    const Color dark = Color::rgb(30, 30, 30);
    // Below 1 the order counts as paid and not yet over, and itineraryAction picks the button;
    // from 1 on it is shown as ended and the button reads "查看行程" whatever the action is.
    if (order["com_Num"].intValue() < 1) {
        cell.dateTxt->setText("  " + startDayText(order, "yyyy-MM-dd将开始的旅程"));
        cell.stateLab->setText("已付款");
        cell.stateLab->textColor = Color::rgb(27, 158, 252);
        switch (itineraryAction(order)) {
            case ItineraryAction::Write: titled(cell.orederBtn, "制定行程", "bg_ksts", Color::white()); break;
            case ItineraryAction::View: titled(cell.orederBtn, "查看行程", "bg_qpj", dark); break;
            case ItineraryAction::ViewOrChange: titled(cell.orederBtn, "修改行程", "bg_qpj", dark); break;
            // Any action other than the three above leaves nothing to offer on an unfinished
            // order, so the button goes.
            default: cell.orederBtn->setHidden(true); break;
        }
    } else {
        cell.dateTxt->setText("  " + startDayText(order, "yyyy-MM-dd去过的旅程"));
        cell.stateLab->setText("已结束");
        cell.stateLab->textColor = Color::rgb(150, 150, 150);
        titled(cell.orederBtn, "查看行程", "bg_qpj", dark);
    }
}

// Works out the action again from the order instead of reading the button's title, so what a tap
// does follows itineraryAction alone. A new action needs a case both here and in fill.
void GuideServiceRows::act(YTBaseViewController& from, const Value& order) {
    // Writing and changing share one editor screen; the text handed over tells it which of the two
    // was asked for.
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
        // Shows a message and stays on the list, where the cases above open a screen.
        case ItineraryAction::Ended: from.alertString("订单已结束"); break;
        case ItineraryAction::None: break;
    }
}

// ---- one list ----

TableViewCellPtr YTGuidOrderViewController::cellFor(int list, size_t i) {
    // Each call loads a new cell, which is what fill relies on.
    auto cell = YTOrederWillTableViewCell::loadFromNib();
    GuideServiceRows::fill(*cell, row(list, i));
    cell->orederBtn->addTarget(this, &YTGuidOrderViewController::orederCilck, TouchUpInside);
    return cell;
}

void YTGuidOrderViewController::rowTapped(int list, size_t i) {
    auto detail = std::make_shared<YTGuidOrderDetailsViewController>();
    // Set before the push, so the detail already has its order when it comes on screen.
    detail->guideDic = row(list, i);
    push(*this, detail);
}

void YTGuidOrderViewController::orederCilck(ViewPtr sender) {
    // The handler gets only the button, so the row is looked up from it. A negative result means
    // no row, and it must be tested before the cast to size_t, which would turn -1 into a huge
    // index.
    const int r = rowOfButton(0, sender);
    if (r >= 0) GuideServiceRows::act(*this, row(0, size_t(r)));
}

// ---- two tabs ----

Value YTGuidOrderTwoViewController::rowsOf(int list, const Value& answer) const {
    // The two answers differ in shape: the first tab's rows lie one level deeper, under
    // "selineOrders", while for the second the body itself is the list.
    return list == 0 ? answer["respBody"]["selineOrders"] : answer["respBody"];
}

// List 1 holds service orders and shares its filling with the one-list screen. List 0 has other
// fields, such as "start_date" and "GAME_DAY", so its cells are filled here and their button opens
// a chat.
TableViewCellPtr YTGuidOrderTwoViewController::cellFor(int list, size_t i) {
    const Value& order = row(list, i);
    auto cell = YTOrederWillTableViewCell::loadFromNib();
    if (list == 1) {
        GuideServiceRows::fill(*cell, order);
        cell->orederBtn->addTarget(this, &YTGuidOrderTwoViewController::orederCilck, TouchUpInside);
        return cell;
    }
    std::string start;
    // A start date that doesn't parse as eight digits leaves the text empty, so the label shows
    // only the two leading spaces.
    if (auto d = parseDate(order["start_date"].stringValue(), "yyyyMMdd")) start = formatDate(*d, "yyyy-MM-dd将开始的旅行");
    cell->dateTxt->setText("  " + start);
    cell->stateLab->setText("已评价");
    cell->stateLab->textColor = Color::rgb(153, 153, 153);
    cell->cityLab->setText(order["area_name"].stringValue());
    cell->dayLab->setText("x" + order["GAME_DAY"].stringValue() + "天");
    cell->nameLab->setText(order["realName"].stringValue());
    setImageWithURL(cell->iconImgView, order["icon"].stringValue());
    cell->moneyLab->setAttributedText(amountText("总金额：￥", order["cny_money"].stringValue()));
    cell->seeBtn->setHidden(true);
    titled(cell->orederBtn, "联系游客", "bg_qpj", Color::rgb(30, 30, 30));
    cell->orederBtn->addTarget(this, &YTGuidOrderTwoViewController::chatCilck, TouchUpInside);
    return cell;
}

// The tabs open different screens, and the one for list 0 takes its order in dataDic, not
// guideDic.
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

void YTGuidOrderTwoViewController::orederCilck(ViewPtr sender) {
    // The list number must match the one whose cells cellFor wired to this handler: 1 here, 0 for
    // chatCilck. With the wrong one the button would be looked up among the other tab's rows.
    const int r = rowOfButton(1, sender);
    if (r >= 0) GuideServiceRows::act(*this, row(1, size_t(r)));
}

void YTGuidOrderTwoViewController::chatCilck(ViewPtr sender) {
    const int r = rowOfButton(0, sender);
    if (r >= 0) openChat(*this, row(0, size_t(r)), "area_city");
}

}  // namespace earlier::orders
