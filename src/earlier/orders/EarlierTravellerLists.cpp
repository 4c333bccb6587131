// The traveller's first-generation lists: my orders by state, my trips, and
// bookings and trips.

#include <algorithm>
#include <cstdio>

#include "booking/YTChoicePaymentViewController.h"
#include "earlier/orders/EarlierOrderScreens.h"
#include "orders/YTSeeTripViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"

using namespace plat;

namespace earlier::orders {

namespace {

// Marks the paid state on trip rows; YTOrderTwoViewController::cellFor uses it for both of its
// paid cases.
const Color kBlue = Color::rgb(27, 158, 252);

// Without an icon address the bundled "head" picture is centred at its own size rather than
// stretched. The other branch leaves the content mode alone, which works because cellFor loads its
// cell anew for each row.
void showIcon(const ImageViewPtr& view, const Value& order) {
    const std::string icon = order["icon"].stringValue();
    if (icon.empty()) {
        view->setImage(imageNamed("head"));
        view->setContentMode(ContentMode::Center);
    } else {
        setImageWithURL(view, icon);
    }
}

// The picture name also picks the colour behind it: "bg_ksts" gives blue and any other name gives
// light grey. The button is shown as well, so a caller that wants a button hidden by default must
// hide it first and style it later.
void styleButton(const ButtonPtr& b, const std::string& title, const char* picture, Color color) {
    b->setTitle(title);
    b->setTitleColor(color);
    b->setBackgroundImage(imageNamed(picture));
    b->setBackgroundColor(std::string(picture) == "bg_ksts" ? Color::rgb(0, 156, 255) : Color::rgb(235, 235, 235));
    b->setHidden(false);
}

// A screen outside a navigation controller has nowhere to push, so the tap then does nothing.
void pushScreen(ViewController& from, const ViewControllerPtr& vc) {
    if (auto nav = from.navigationController()) nav->pushViewController(vc, true);
}

// "你还没有“…”哦" over a button "开始探索".
ViewPtr tripsEmptyView(EarlierListScreen& screen, int list, const std::string& name,
                       void (*wire)(EarlierListScreen&, const ButtonPtr&)) {
    // The box takes its size from the list's table, so that table must already exist when the
    // empty view is made.
    const Rect tf = screen.lists[size_t(list)]->table->bounds();
    auto box = std::make_shared<View>(Rect{0, 0, tf.width(), tf.height()});
    box->setUserInteractionEnabled(true);
    auto label = std::make_shared<Label>(Rect{0, 0, tf.width() - 40, 40});
    label->setText("你还没有“" + name + "”哦");
    label->textColor = Color::rgb(120, 120, 120);
    label->numberOfLines = 0;
    label->textAlignment = TextAlignment::Center;
    // The label sits a little above the middle. In a table 480 points high its top is 480 / 2 - 60
    // - 20 = 160 and its bottom is 200.
    label->setFrame({20, tf.height() / 2 - 60 - 20, tf.width() - 40, 40});
    box->addSubview(label);
    // Placed from the label's final frame, so this has to follow setFrame. With the label ending
    // at 200 the button starts at 240, and in a 320-point table its left edge is (320 - 150) / 2 =
    // 85.
    auto button = std::make_shared<Button>(Rect{(tf.width() - 150) / 2, label->frame().maxY() + 40, 150, 50});
    styleButton(button, "开始探索", "bg_ksts", Color::white());
    // Each screen has its own travelClick member, so the caller passes in the function that
    // attaches the tap.
    wire(screen, button);
    box->addSubview(button);
    return box;
}

// A badge grows from its 12-point circle to fit a longer count.
void showBadge(const LabelPtr& badge, const std::string& text) {
    badge->setText(text);
    // Two points of padding go on each side and 12 is the floor. Text measured 6 wide gives 10 and
    // stays at 12, while text measured 14 wide gives 18. The left edge is kept, so the badge grows
    // to the right.
    const double w = std::max(12.0, YTBaseViewController::labelAutoCalculateRectWith(text, badge->font, {100, 12}).width + 4);
    const Rect f = badge->frame();
    badge->setFrame({f.minX(), f.minY(), w, 12});
}

// The notice is posted before the pop, and it goes out even when there is no navigation controller
// to pop from.
void leaveWithOrder(ViewController& screen) {
    NotificationCenter::defaultCenter().post("Order");
    if (auto nav = screen.navigationController()) nav->popViewControllerAnimated(true);
}

}  // namespace

// ---- my orders ----

std::string YTOrderViewController::stateCode(int list) {
    // Maps a tab to the type code sent with its request: the first tab asks for "4" and the next
    // three for "1", "2" and "3". An index outside 0 to 3 gives an empty string rather than
    // reading past the table. The order must match the states in cellFor.
    static const char* codes[] = {"4", "1", "2", "3"};
    return list >= 0 && list < 4 ? codes[list] : "";
}

// Keeps the base arguments for the list and page and adds the state code, so every page of a tab
// asks for the same state.
Value YTOrderViewController::argsFor(int list, int page) const {
    Value args = EarlierListScreen::argsFor(list, page);
    args.set("type", stateCode(list));
    return args;
}

// The base class loads first because the badges are placed from the frames of the tab buttons and
// added to the view.
void YTOrderViewController::viewDidLoad() {
    EarlierListScreen::viewDidLoad();
    for (int i = 0; i < 2; ++i) {
        auto& b = tabButtons[size_t(i)];
        // The badge overlaps the top right corner of its tab. For a tab whose right edge is at 80
        // and top at 0, it starts at 60, 5.
        auto badge = std::make_shared<Label>(Rect{b->frame().maxX() - 20, b->frame().minY() + 5, 12, 12});
        badge->font = Font::system(10);
        badge->textAlignment = TextAlignment::Center;
        badge->textColor = Color::white();
        badge->setBackgroundColor(Color::red());
        // Half of the 12-point height, which makes a circle at the smallest width and rounded ends
        // when showBadge widens it. Clipping makes the red background follow the corners.
        badge->setCornerRadius(6);
        badge->setClipsToBounds(true);
        // Badges start invisible; pageArrived and countAnswered raise the alpha once there is a
        // count to show.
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

void YTOrderViewController::selectTab(int tab) {
    EarlierListScreen::selectTab(tab);
    // Choosing a tab shows it afresh from its first page.
    if (tab >= 0 && size_t(tab) < lists.size()) {
        lists[size_t(tab)]->setHeaderLoading(true);
        refreshList(tab);
    }
}

// Updates the badges on the first two tabs; the other two have none. The first list also asks the
// server for a count, so the second tab can show its badge before its own rows have been loaded.
// That badge therefore has two sources, the server count and the rows held for list 1, and
// whichever arrives last stays.
void YTOrderViewController::pageArrived(int list) {
    const size_t n = lists[size_t(list)]->rows.count();
    if (list == 0) {
        net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/order/listcount"), "POST", paramDic(Value()), self(),
                                        handler(&YTOrderViewController::countAnswered),
                                        handler(&YTOrderViewController::countFailed), nullptr);
    }
    if (list <= 1) {
        auto& badge = list == 0 ? pinjiaLab0 : pinjiaLab;
        showBadge(badge, std::to_string(n));
        // Zero rows hides the badge through its alpha instead of showing a 0.
        badge->setAlpha(n ? 1 : 0);
    }
}

// Fills the second tab's badge. The same field is read as a number for the zero test and as text
// for display. On zero the old text stays in the label but can't be seen.
void YTOrderViewController::countAnswered(const Value& answer) {
    const Value& rows1 = answer["respBody"]["rows1"];
    if (rows1.intValue() != 0) {
        showBadge(pinjiaLab, rows1.stringValue());
        pinjiaLab->setAlpha(1);
    } else {
        pinjiaLab->setAlpha(0);
    }
}

// A failed count shows its message and leaves both badges as they were.
void YTOrderViewController::countFailed(const Value& failure) { alertShowWithMsg(failure["msg"].description()); }

TableViewCellPtr YTOrderViewController::cellFor(int list, size_t i) {
    const Value& order = row(list, i);
    auto cell = YTOrderTableViewCell::loadFromNib();
    // Indexed directly by list, so list must be 0 to 3. The order follows stateCode: list 0,
    // requested with "4", reads 待付款.
    static const char* states[] = {"待付款", "待评价", "已评价", "已过期"};
    cell->surplusLab->setText(states[list]);
    cell->surplusLab->textColor = list <= 1 ? Color::rgb(31, 132, 223) : Color::lightGray();
    const std::string start = startDayText(order, "yyyy-MM-dd开始");
    cell->dateLab->setText(start);
    // The length of the trip is the number of entries serviceDays gives for the order, so three
    // entries read 共3天.
    cell->totalDayLab->setText("共" + std::to_string(serviceDays(order).size()) + "天");
    cell->cityLab->setText(order["area_name"].stringValue());
    cell->nameLab->setText(order["realName"].stringValue());
    cell->moneyLab->setText(order["cny_money"].stringValue());
    setImageWithURL(cell->nameImgView, order["icon"].stringValue());
    cell->nameImgView->setContentMode(ContentMode::ScaleAspectFill);
    // Half the height rounds a square picture into a circle: the 44-point one from buildOrderCell
    // gets a radius of 22. The clipping below is needed for the picture itself to be cut to it.
    cell->nameImgView->setCornerRadius(cell->nameImgView->bounds().height() / 2);
    cell->nameImgView->setClipsToBounds(true);
    cell->totalMoneyLab->font = Font::named("Arial-BoldMT", 15);
    auto dash = std::make_shared<View>(Rect{20, cell->nameLab->frame().maxY() + 32, cell->frame().width() - 50, 1});
    ShapeLayer rule;
    rule.frame = dash->bounds();
    // The line runs through the middle of a view one point high, so its one-point stroke covers 0
    // to 1 and fits exactly. The pattern draws five points and skips five.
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
    // The detail screen's state counts from one, so the tabs 0 to 3 become 1 to 4.
    detail->stasindxe = list + 1;
    detail->guideDic = row(list, i);
    detail->indexPath = int(i);
    pushScreen(*this, detail);
}

// ---- my trips ----

EarlierTripListScreen::~EarlierTripListScreen() {
    // The timer repeats and may be parked in the distant future, where its callback would not run
    // to notice that the screen is gone. Stopping it here covers that case.
    if (timer) timer->invalidate();
}

void EarlierTripListScreen::viewDidLoad() {
    // The callback holds the screen weakly, so the repeating timer doesn't keep it alive. The
    // screen must already be owned by a shared_ptr for shared_from_this to work.
    std::weak_ptr<EarlierTripListScreen> weak =
        std::static_pointer_cast<EarlierTripListScreen>(shared_from_this());
    // Counts the seconds since the first list last arrived, stopping at 3600. The tick after that
    // value is reached parks the timer rather than ending it, so pageArrived can start it again.
    timer = RunLoop::main().scheduleTimer(1, true, [weak](Timer& t) {
        auto me = weak.lock();
        if (!me) return t.invalidate();
        if (me->shijian >= 3600) t.setFireDate(kDistantFuture);
        else ++me->shijian;
    });
    // Parked at once, and set up before the base class loads, so that a page requested or
    // delivered during that load finds a timer to work with.
    timer->setFireDate(kDistantFuture);
    EarlierListScreen::viewDidLoad();
}

// Holds the count while the first list is being fetched; pageArrived restarts it. Requests for the
// other list don't disturb it.
void EarlierTripListScreen::pageRequested(int list) {
    if (list == 0 && timer) timer->setFireDate(kDistantFuture);
}

// Any page of the first list sets the count back to zero and makes the timer due now. The rows'
// detail screens receive this count as shijianindxe, so it measures the age of the data they are
// given.
void EarlierTripListScreen::pageArrived(int list) {
    if (list != 0 || !timer) return;
    shijian = 0;
    timer->setFireDate(RunLoop::main().now());
}

Value YTOrderTwoViewController::argsFor(int list, int page) const {
    Value args = EarlierListScreen::argsFor(list, page);
    // The upcoming list sends the base arguments unchanged; the past list alone sets a type.
    if (list == 1) args.set("type", "2");
    return args;
}

ViewPtr YTOrderTwoViewController::makeEmptyView(int list) {
    return tripsEmptyView(*this, list, list == 0 ? "即将开始的旅程" : "过去的旅程",
                          [](EarlierListScreen& s, const ButtonPtr& b) {
                              // The downcast holds because the screen handed to tripsEmptyView is
                              // this very object. The lambda captures nothing, as it must to
                              // convert to a plain function pointer.
                              b->addTarget(static_cast<YTOrderTwoViewController*>(&s),
                                           &YTOrderTwoViewController::travelClick, TouchUpInside);
                          });
}

void YTOrderTwoViewController::travelClick(ViewPtr) { leaveWithOrder(*this); }

TableViewCellPtr YTOrderTwoViewController::cellFor(int list, size_t i) {
    const Value& order = row(list, i);
    std::shared_ptr<YTOrederWillTableViewCell> cell =
        list == 0 ? YTOrederWillTableViewCell::loadFromNib()
                  : std::static_pointer_cast<YTOrederWillTableViewCell>(YTOrederAlreadyTableViewCell::loadFromNib());
    const std::string date = startDayText(order, list == 0 ? "yyyy-MM-dd将开始的旅程" : "yyyy-MM-dd去过的旅程");
    // The two spaces keep the date clear of the icon that the cell's setSelected places at the
    // left of this field.
    cell->dateTxt->setText("  " + date);
    cell->cityLab->setText(order["area_name"].stringValue());
    cell->dayLab->setText("x" + std::to_string(serviceDays(order).size()) + "天");
    cell->nameLab->setText(order["realName"].stringValue());
    showIcon(cell->iconImgView, order);
    cell->moneyLab->setAttributedText(amountText("总金额：￥", order["cny_money"].stringValue()));
    // Past trips must return here: buildAlreadyCell makes no buttons, and the lines below use both
    // of them.
    if (list == 1) {
        cell->stateLab->setText("已评价");
        cell->stateLab->textColor = Color::rgb(153, 153, 153);
        return cell;
    }
    // Hidden first; styleButton shows it again just for a paid order that has an itinerary.
    cell->seeBtn->setHidden(true);
    cell->orederBtn->addTarget(this, &YTOrderTwoViewController::orederCilck, TouchUpInside);
    // Three cases share one main button. An unpaid order offers payment, a paid one with an
    // itinerary offers viewing plus a second button for rating, and a paid one without an
    // itinerary offers rating. orederCilck repeats these tests, so a change here needs the same
    // change there.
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

// An upcoming trip passes on the seconds counted so far, while a past one passes state 2 instead.
void YTOrderTwoViewController::rowTapped(int list, size_t i) {
    auto detail = std::make_shared<YTOrderDetailsTwoViewController>();
    detail->guideDic = row(list, i);
    if (list == 0) detail->shijianindxe = shijian;
    else detail->stasindxe = 2;
    pushScreen(*this, detail);
}

// The caption isn't consulted: the order is looked up from the button's row and tested again as in
// cellFor. The list is 0 because past rows have no buttons, and a button whose row isn't found is
// ignored.
void YTOrderTwoViewController::orederCilck(ViewPtr sender) {
    const int r = rowOfButton(0, sender);
    if (r < 0) return;
    const Value& order = row(0, size_t(r));
    if (order["pay_status"].intValue() == 0) {
        auto detail = std::make_shared<YTOrderDetailsTwoViewController>();
        detail->guideDic = order;
        // Set on this path from the payment button but not in rowTapped, although both open the
        // same screen.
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

// Goes straight to rating with no further test, since cellFor shows this button just for paid
// orders with an itinerary.
void YTOrderTwoViewController::seeCilck(ViewPtr sender) {
    const int r = rowOfButton(0, sender);
    if (r >= 0) confirmRating(row(0, size_t(r)));
}

// ---- bookings and trips ----

Value YTOrderThreeViewController::argsFor(int list, int page) const {
    Value args = EarlierListScreen::argsFor(list, page);
    args.set("type", list == 0 ? "0" : "4");
    return args;
}

// Joins two arrays of the answer into one list, with the areaOrders rows ahead of the selineOrders
// rows. Row numbers count through the joined list, and later code tells the kinds apart by
// order_type.
Value YTOrderThreeViewController::rowsOf(int, const Value& answer) const {
    Value out = Value::array();
    for (const char* key : {"areaOrders", "selineOrders"})
        for (const auto& r : answer["respBody"][key].items()) out.push(r);
    return out;
}

ViewPtr YTOrderThreeViewController::makeEmptyView(int list) {
    return tripsEmptyView(*this, list, list == 0 ? "我的预约" : "我的旅程", [](EarlierListScreen& s, const ButtonPtr& b) {
        b->addTarget(static_cast<YTOrderThreeViewController*>(&s), &YTOrderThreeViewController::travelClick,
                     TouchUpInside);
    });
}

void YTOrderThreeViewController::travelClick(ViewPtr) { leaveWithOrder(*this); }

TableViewCellPtr YTOrderThreeViewController::cellFor(int list, size_t i) {
    const Value& order = row(list, i);
    auto cell = YTOrederThreeTableViewCell::loadFromNib();
    cell->numberLab->setText("订单编号：" + order["id"].stringValue());
    {
        AttributedString a("合计：" + order["cny_money"].stringValue());
        // The label 合计： is three characters, so the first range covers it and the second covers
        // the amount. For 合计：100 the length is 6 and the amount's range is 3 characters starting
        // at 3.
        a.addFont(0, 3, Font::system(14));
        a.addColor(0, 3, Color::rgb(180, 180, 180));
        a.addFont(3, a.length() - 3, Font::system(17));
        a.addColor(3, a.length() - 3, Color::rgb(250, 90, 93));
        cell->moneyLab->setAttributedText(a);
    }
    const std::string type = order["order_type"].stringValue();
    const bool service = type == "0";
    std::string title;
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
    // The nib's title label lends just its vertical position. A new label of measured height
    // carries the text, and the old one is blanked below so that the two don't overlap.
    const Rect bf = cell->biaoTiLab->frame();
    auto titleLab = std::make_shared<Label>(Rect{100, bf.minY(), cell->frame().width() - 190, 20});
    titleLab->font = Font::system(15);
    titleLab->numberOfLines = 0;
    titleLab->setText(title);
    titleLab->accessibilityIdentifier = "titleLab";
    const Size fit = labelAutoCalculateRectWith(title, titleLab->font, {titleLab->frame().width(), 80});
    // A title measured at 36 points gets 36, and one measured at 100 is held to 80.
    titleLab->setFrame({100, bf.minY(), titleLab->frame().width(), std::min(80.0, fit.height)});
    cell->cityDetaildeView->addSubview(titleLab);
    cell->biaoTiLab->setText("");

    // Strips the button's look without hiding it, so it keeps its place in the row.
    auto clear = [](const ButtonPtr& b) {
        b->setTitle(std::nullopt);
        b->setBackgroundImage(nullptr);
        b->setBackgroundColor(Color::clear());
    };
    // Buttons are wired by list: the first list uses handlers that search list 0, the second uses
    // handlers that search list 1. Mixing them would look the row up in the wrong list.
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

// Service orders open the two-state detail screen, with the elapsed seconds for a booking or state
// 2 for a rated trip. An unrated trip keeps that screen's defaults. Other orders open their own
// screen, told by "0" or "1" which list they came from.
void YTOrderThreeViewController::rowTapped(int list, size_t i) {
    const Value& order = row(list, i);
    if (order["order_type"].stringValue() == "0") {
        auto detail = std::make_shared<YTOrderDetailsTwoViewController>();
        detail->guideDic = order;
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

// Serves the first list; chatTwoCilck does the same for the second, because the button alone
// doesn't say which list it belongs to.
void YTOrderThreeViewController::chatCilck(ViewPtr sender) {
    const int r = rowOfButton(0, sender);
    if (r >= 0) openChat(*this, row(0, size_t(r)), "area_city");
}

void YTOrderThreeViewController::chatTwoCilck(ViewPtr sender) {
    const int r = rowOfButton(1, sender);
    if (r >= 0) openChat(*this, row(1, size_t(r)), "area_city");
}

// Hands the whole order to the payment screen; a button whose row isn't found opens nothing.
void YTOrderThreeViewController::zhifuCilck(ViewPtr sender) {
    const int r = rowOfButton(0, sender);
    if (r < 0) return;
    auto pay = std::make_shared<YTChoicePaymentViewController>();
    pay->guideDic = row(0, size_t(r));
    pay->isChoice = false;
    pushScreen(*this, pay);
}

void YTOrderThreeViewController::commentCilck(ViewPtr sender) {
    const int r = rowOfButton(1, sender);
    if (r >= 0) confirmRating(row(1, size_t(r)));
}

// The button is drawn whether or not an itinerary exists, so the check is made at the tap. Without
// one the traveller gets a message chosen by com_Num instead of an empty trip screen.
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
        alertString(order["com_Num"].intValue() <= 0 ? "小9还没给您制定行程，请联系小9" : "订单已完成");
    }
}

}  // namespace earlier::orders
