/*
 * Turns raw order records into display text and action choices, and builds the list cells that
 * show them. The date helpers feed one another: comma-separated fields become one list of distinct
 * days, and the earliest of those becomes the start day. The policy helpers all switch on the same
 * back_order code, so their cases must stay in step. Cells come through a nib registry, with
 * builder functions in this code supplying the layout when a name has no nib yet. Part of the
 * cells' styling is applied later, in their setSelected overrides.
 */
#include "earlier/orders/EarlierOrderRecords.h"

#include <algorithm>

#include "discover/GuidePageSupport.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Nib.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier::orders {

// The shares in each tier account for the whole fee: 85+15, then 35+50+15, then 85+15. The middle
// tier differs from the other two policies, which refund 50 and pass on 35, so the texts can't be
// merged by swapping the day counts alone.
const char* const kPolicy30Days =
    "行程开始前30天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n"
    "行程开始前14天以上30天以内取消，退还旅行者35%的费用，50%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n"
    "行程开始前14天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";
const char* const kPolicy14Days =
    "行程开始前14天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n"
    "行程开始前7天以上14天以内取消，退还旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n"
    "行程开始前7天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";
const char* const kPolicy7Days =
    "行程开始前7天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n\n"
    "行程开始前3天以上7天以内取消，退还旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n\n"
    "行程开始前3天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";

// Empty text gives an empty list here, so callers can test for "no days" with empty() and never
// depend on how the splitter treats an empty string.
std::vector<std::string> fieldDays(const Value& order, const char* key) {
    const std::string text = order[key].stringValue();
    if (text.empty()) return {};
    return componentsSeparatedBy(text, ",");
}

// Keeps the order in which days are first met, not date order. With "20240105,20240103" in the
// first field and "20240103,20240107" in the second, the result is 20240105, 20240103, 20240107.
std::vector<std::string> serviceDays(const Value& order) {
    std::vector<std::string> out;
    for (const char* key : {"tp_run_date", "tp_car_date", "serve_pp_date"})
        for (auto& day : fieldDays(order, key))
            if (std::find(out.begin(), out.end(), day) == out.end()) out.push_back(day);
    return out;
}

// Compares the days as text, which matches calendar order as long as they are all eight digits
// with the year first: "20231231" sorts before "20240101". The list from serviceDays is unsorted,
// so taking its front would not do.
std::string startDay(const Value& order) {
    auto days = serviceDays(order);
    if (days.empty()) return {};
    return *std::min_element(days.begin(), days.end());
}

// An empty result means either that the order has no service day or that its earliest one does not
// parse as yyyyMMdd.
std::string startDayText(const Value& order, const std::string& pattern) {
    const std::string day = startDay(order);
    if (day.empty()) return {};
    auto date = parseDate(day, "yyyyMMdd");
    if (!date) return {};
    return formatDate(*date, pattern);
}

std::string createTimeText(const Value& order, const std::string& pattern) {
    // createDate is divided from milliseconds to whole seconds, dropping the remainder:
    // 1700000000999 becomes 1700000000.
    const long long seconds = order["createDate"].intValue() / 1000;
    return formatDate(Date(seconds), pattern);
}

// Codes outside 1 to 3 yield empty text, so a caller can tell that there is no policy to show.
std::string policyText(const Value& order) {
    switch (order["back_order"].intValue()) {
        case 1: return kPolicy30Days;
        case 2: return kPolicy14Days;
        case 3: return kPolicy7Days;
        default: return {};
    }
}

// The picture numbers run against the codes: code 1 takes i4 and code 3 takes i2.
std::string policyPicture(const Value& order) {
    switch (order["back_order"].intValue()) {
        case 1: return "x9_i4";
        case 2: return "x9_i3";
        case 3: return "x9_i2";
        default: return {};
    }
}

std::string policyLevel(const Value& order) {
    switch (order["back_order"].intValue()) {
        case 1: return "高";
        case 2: return "中";
        case 3: return "低";
        default: return {};
    }
}

// Reads year and month from the first day alone, so the group must already hold days of a single
// month. "20240105" gives "2024年01月".
std::string monthHeading(const std::vector<std::string>& group) {
    if (group.empty()) return {};
    const std::string& d = group.front();
    return utf16Substring(d, 0, 4) + "年" + utf16Substring(d, 4, 2) + "月";
}

// Writes one paragraph per date group, then the count. If "20240105,20240106" falls into one
// group, a count of "2" with trips set gives "2024年01月05、06", a blank line and "x2次". With no
// dates the text starts with the blank line.
std::string serviceCardText(const std::string& dates, const std::string& count, bool trips) {
    std::vector<std::string> days = dates.empty() ? std::vector<std::string>{} : componentsSeparatedBy(dates, ",");
    std::string joined;
    for (const auto& group : YTBaseViewController::GroupingDate(days)) {
        std::string text = monthHeading(group);
        // Characters 6 and 7 of yyyyMMdd are the day of the month; the separator goes before every
        // day but the first.
        for (size_t i = 0; i < group.size(); ++i) text += (i ? "、" : "") + utf16Substring(group[i], 6, 2);
        joined += (joined.empty() ? "" : "\n\n") + text;
    }
    return joined + "\n\nx" + count + (trips ? "次" : "人");
}

// areaKey names the order field that holds the city, since it differs between kinds of order. The
// result stores it under area_city whichever field it came from.
Value chatPartner(const Value& order, const char* areaKey) {
    Value user = Value::object();
    user.set("uid", order["uid"].stringValue());
    user.set("realName", order["realName"].stringValue());
    user.set("area_city", order[areaKey].stringValue());
    user.set("hx_id", order["hx_id"].stringValue());
    user.set("back_order", order["back_order"].stringValue());
    user.set("accType", order["accType"].stringValue());
    user.set("icon", order["icon"].stringValue());
    return user;
}

// False means the order has no hx_id and nothing was opened, leaving the caller to react. True
// says only that the chat was requested.
bool openChat(ViewController& from, const Value& order, const char* areaKey) {
    const std::string chatter = order["hx_id"].stringValue();
    if (chatter.empty()) return false;
    Value data = order;
    // The field list below asks for area_city by that fixed name, so the city has to be put there
    // before the call.
    data.set("area_city", order[areaKey]);
    discover::openChatWithPartner(from, chatter, data,
                                  {"uid", "realName", "area_city", "back_order", "accType", "icon"});
    return true;
}

// Accepts digits with an optional leading plus and returns the text unchanged. "+86123" passes;
// "010-123" fails on the hyphen, and a lone "+" fails because it has no digits.
std::optional<std::string> dialableNumber(const std::string& number) {
    if (number.empty()) return std::nullopt;
    size_t digits = 0;
    for (size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (c == '+' && i == 0) continue;
        if (c < '0' || c > '9') return std::nullopt;
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return number;
}

bool hasItinerary(const Value& order) { return !order["itinerary_id"].stringValue().empty(); }

// The checks run in order of precedence. A com_Num of 1 or more settles the answer before
// travel_status is read, and an unrated order without an itinerary gives Write whatever its
// status. Status therefore matters only for unrated orders that have an itinerary: 1 and 3 give
// View, 2 gives ViewOrChange, and other values give None.
ItineraryAction itineraryAction(const Value& order) {
    const bool rated = order["com_Num"].intValue() >= 1;
    if (rated) return hasItinerary(order) ? ItineraryAction::ViewEnded : ItineraryAction::Ended;
    if (!hasItinerary(order)) return ItineraryAction::Write;
    switch (order["travel_status"].intValue()) {
        case 1:
        case 3: return ItineraryAction::View;
        case 2: return ItineraryAction::ViewOrChange;
        default: return ItineraryAction::None;
    }
}

AttributedString amountText(const std::string& prefix, const std::string& amount) {
    AttributedString a(prefix + amount);
    // Attribute ranges count UTF-16 units, not bytes. For "￥" and "120" the head is 1 unit long,
    // although the sign takes 3 bytes in UTF-8, and the amount covers 3 units from offset 1.
    const size_t head = utf16Length(prefix);
    a.addFont(0, head, Font::system(14));
    a.addColor(0, head, Color::black());
    a.addFont(head, utf16Length(amount), Font::system(20));
    a.addColor(head, utf16Length(amount), Color::rgb(253, 164, 42));
    return a;
}

// Falls back to a round text badge when the name is empty, the image isn't found, or it is at most
// 1 wide. Both results carry the name as their identifier, so lookups by identifier work either
// way.
ViewPtr pictureOr(const std::string& name, Rect frame, const std::string& text, Color color) {
    auto image = name.empty() ? nullptr : imageNamed(name);
    if (image && image->size().width > 1) {
        auto view = std::make_shared<ImageView>(frame);
        view->setImage(image);
        view->setContentMode(ContentMode::ScaleAspectFit);
        view->accessibilityIdentifier = name;
        return view;
    }
    // The badge is the largest centred square in the frame: 80 by 40 gives a side of 40, inset 20
    // from the left. Half the side as corner radius then makes it a circle.
    const double side = std::min(frame.width(), frame.height());
    auto badge = std::make_shared<Label>(
        Rect{frame.minX() + (frame.width() - side) / 2, frame.minY() + (frame.height() - side) / 2, side, side});
    badge->setText(text);
    badge->textAlignment = TextAlignment::Center;
    badge->textColor = Color::white();
    // Longer text gets a smaller font, never below 10. With a side of 40, one unit is drawn at
    // about 18.2 and two or more at 12.5.
    badge->font = Font::boldSystem(std::max(10.0, side / (utf16Length(text) > 1 ? 3.2 : 2.2)));
    badge->setBackgroundColor(color);
    badge->setCornerRadius(side / 2);
    badge->setClipsToBounds(true);
    badge->accessibilityIdentifier = name;
    return badge;
}

// ---- cells ----

namespace {

// Attaches the label to the parent as well as returning it, so the rectangle is in the parent's
// coordinates and call order sets the stacking.
LabelPtr label(const ViewPtr& parent, Rect r, double size, const char* id, Color color = Color::darkGray()) {
    auto l = std::make_shared<Label>(r);
    l->font = Font::system(size);
    l->textColor = color;
    l->accessibilityIdentifier = id;
    parent->addSubview(l);
    return l;
}

// An existing nib of this name wins; build is registered only when there is none. The first loaded
// view of type Cell is returned.
template <class Cell>
std::shared_ptr<Cell> fromNib(const char* name, std::vector<ViewPtr> (*build)()) {
    if (!hasNib(name)) registerNib(name, build);
    for (auto& v : loadNib(name))
        if (auto cell = std::dynamic_pointer_cast<Cell>(v)) return cell;
    // Reached when the loaded nib holds no Cell. The cast is unchecked, so build must return a
    // non-empty list whose first view really is a Cell.
    return std::static_pointer_cast<Cell>(build().front());
}

std::vector<ViewPtr> buildDetailsCell() {
    auto cell = std::make_shared<YTOrederDetailsTableViewCell>();
    cell->setFrame({0, 0, 160, 30});
    cell->contentView()->setFrame({0, 0, 160, 30});
    cell->dateLab = label(cell->contentView(), {0, 0, 160, 30}, 20, "dateLab");
    return {cell};
}

// The whole body is compiled for each Cell type, so even the type built without buttons must
// declare orederBtn and seeBtn.
template <class Cell>
void buildWillParts(const std::shared_ptr<Cell>& cell, bool buttons) {
    const double w = 320, h = buttons ? 150 : 120;
    cell->setFrame({0, 0, w, h});
    auto c = cell->contentView();
    c->setFrame({0, 0, w, h});
    // Added first so that the labels and pictures lie above it.
    cell->bgImgView = std::make_shared<ImageView>(Rect{8, 4, w - 16, h - 8});
    cell->bgImgView->setBackgroundColor(Color::white());
    c->addSubview(cell->bgImgView);
    cell->dateTxt = std::make_shared<TextField>(Rect{10, 8, 220, 24});
    cell->dateTxt->font = Font::system(13);
    cell->dateTxt->accessibilityIdentifier = "dateTxt";
    c->addSubview(cell->dateTxt);
    cell->stateLab = label(c, {222, 8, 80, 24}, 13, "stateLab");
    cell->stateLab->textAlignment = TextAlignment::Right;
    cell->iconImgView = std::make_shared<ImageView>(Rect{18, 40, 50, 50});
    cell->iconImgView->accessibilityIdentifier = "iconImgView";
    c->addSubview(cell->iconImgView);
    cell->nameLab = label(c, {14, 92, 60, 20}, 12, "nameLab");
    cell->nameLab->textAlignment = TextAlignment::Center;
    cell->cityLab = label(c, {80, 42, 150, 22}, 16, "cityLab", Color::black());
    cell->dayLab = label(c, {80, 66, 80, 20}, 13, "dayLab");
    cell->numberLab = label(c, {160, 66, 70, 20}, 13, "numberLab");
    cell->moneyLab = label(c, {80, 86, 220, 26}, 14, "moneyLab");
    // Without buttons the cell is 120 high and both button fields are left unassigned here.
    if (!buttons) return;
    // The two buttons sit side by side at the right: this one spans x 220 to 306 and seeBtn 124 to
    // 210. Their bottom at 142 needs the taller 150 layout.
    cell->orederBtn = std::make_shared<Button>(Rect{w - 100, 114, 86, 28});
    cell->orederBtn->accessibilityIdentifier = "orederBtn";
    cell->orederBtn->titleLabel()->font = Font::system(14);
    c->addSubview(cell->orederBtn);
    cell->seeBtn = std::make_shared<Button>(Rect{w - 196, 114, 86, 28});
    cell->seeBtn->accessibilityIdentifier = "seeBtn";
    cell->seeBtn->titleLabel()->font = Font::system(14);
    c->addSubview(cell->seeBtn);
}

std::vector<ViewPtr> buildWillCell() {
    auto cell = std::make_shared<YTOrederWillTableViewCell>();
    buildWillParts(cell, true);
    return {cell};
}

std::vector<ViewPtr> buildAlreadyCell() {
    auto cell = std::make_shared<YTOrederAlreadyTableViewCell>();
    buildWillParts(cell, false);
    return {cell};
}

std::vector<ViewPtr> buildOrderCell() {
    auto cell = std::make_shared<YTOrderTableViewCell>();
    cell->setFrame({0, 0, 320, 110});
    auto c = cell->contentView();
    c->setFrame({0, 0, 320, 110});
    // The card is only a backdrop. The labels go on the content view rather than in it, so their
    // positions are not relative to the card's 8 by 4 inset.
    auto card = std::make_shared<View>(Rect{8, 4, 304, 102});
    card->setBackgroundColor(Color::white());
    card->setUserInteractionEnabled(false);
    c->addSubview(card);
    cell->nameImgView = std::make_shared<ImageView>(Rect{18, 12, 44, 44});
    cell->nameImgView->accessibilityIdentifier = "nameImgView";
    c->addSubview(cell->nameImgView);
    cell->nameLab = label(c, {70, 12, 120, 20}, 14, "nameLab", Color::black());
    cell->surplusLab = label(c, {200, 12, 100, 20}, 13, "surplusLab");
    cell->surplusLab->textAlignment = TextAlignment::Right;
    cell->cityLab = label(c, {70, 34, 120, 20}, 13, "cityLab");
    cell->dateLab = label(c, {18, 70, 150, 20}, 12, "dateLab");
    cell->totalDayLab = label(c, {170, 70, 50, 20}, 12, "totalDayLab");
    cell->currencyLab = label(c, {210, 40, 30, 20}, 12, "currencyLab");
    // The currency sign and the total's caption are fixed here; the other labels start without
    // text.
    cell->currencyLab->setText("￥");
    cell->moneyLab = label(c, {225, 36, 80, 24}, 17, "moneyLab", Color::rgb(253, 163, 43));
    cell->moneyLab->textAlignment = TextAlignment::Right;
    cell->totalMoneyLab = label(c, {225, 70, 80, 20}, 12, "totalMoneyLab");
    cell->totalMoneyLab->setText("总金额");
    cell->totalMoneyLab->textAlignment = TextAlignment::Right;
    return {cell};
}

std::vector<ViewPtr> buildThreeCell() {
    auto cell = std::make_shared<YTOrederThreeTableViewCell>();
    cell->setFrame({0, 0, 320, 170});
    auto c = cell->contentView();
    c->setFrame({0, 0, 320, 170});
    // The card leaves 5 free above and below within the 170 height, which shows as a gap of 10
    // between stacked rows.
    auto card = std::make_shared<View>(Rect{0, 5, 320, 160});
    card->setBackgroundColor(Color::white());
    card->setUserInteractionEnabled(false);
    c->addSubview(card);
    cell->numberLab = label(c, {10, 10, 200, 20}, 12, "numberLab");
    cell->orederStatusLab = label(c, {220, 10, 90, 20}, 13, "orederStatusLab");
    cell->orederStatusLab->textAlignment = TextAlignment::Right;
    cell->iconImgVIEW = std::make_shared<ImageView>(Rect{10, 36, 80, 70});
    cell->iconImgVIEW->accessibilityIdentifier = "iconImgVIEW";
    c->addSubview(cell->iconImgVIEW);
    // Lies over the picture, covering y 30 to 110. The title inside it at y 6 lands at 36 in the
    // cell, level with the picture's top; the city and time labels belong to the content view
    // instead.
    cell->cityDetaildeView = std::make_shared<View>(Rect{0, 30, 320, 80});
    c->addSubview(cell->cityDetaildeView);
    cell->biaoTiLab = label(cell->cityDetaildeView, {100, 6, 130, 40}, 15, "biaoTiLab");
    cell->cityLab = label(c, {100, 92, 100, 20}, 13, "cityLab");
    cell->timeLab = label(c, {200, 92, 60, 20}, 13, "timeLab");
    cell->moneyLab = label(c, {10, 128, 120, 26}, 14, "moneyLab");
    cell->lianXiBtn = std::make_shared<Button>(Rect{140, 128, 80, 28});
    cell->lianXiBtn->accessibilityIdentifier = "lianXiBtn";
    cell->lianXiBtn->titleLabel()->font = Font::system(13);
    c->addSubview(cell->lianXiBtn);
    cell->zhifuBtn = std::make_shared<Button>(Rect{230, 128, 80, 28});
    cell->zhifuBtn->accessibilityIdentifier = "zhifuBtn";
    cell->zhifuBtn->titleLabel()->font = Font::system(13);
    c->addSubview(cell->zhifuBtn);
    return {cell};
}

}  // namespace

// In each loadFromNib the builder must create the same class as the template argument, because
// fromNib's fallback relies on it.
std::shared_ptr<YTOrederDetailsTableViewCell> YTOrederDetailsTableViewCell::loadFromNib() {
    return fromNib<YTOrederDetailsTableViewCell>(kNibName, buildDetailsCell);
}
std::shared_ptr<YTOrederWillTableViewCell> YTOrederWillTableViewCell::loadFromNib() {
    return fromNib<YTOrederWillTableViewCell>(kNibName, buildWillCell);
}
std::shared_ptr<YTOrederAlreadyTableViewCell> YTOrederAlreadyTableViewCell::loadFromNib() {
    return fromNib<YTOrederAlreadyTableViewCell>(kNibName, buildAlreadyCell);
}
std::shared_ptr<YTOrderTableViewCell> YTOrderTableViewCell::loadFromNib() {
    return fromNib<YTOrderTableViewCell>(kNibName, buildOrderCell);
}
std::shared_ptr<YTOrederThreeTableViewCell> YTOrederThreeTableViewCell::loadFromNib() {
    return fromNib<YTOrederThreeTableViewCell>(kNibName, buildThreeCell);
}

// Applies styling that buildWillParts leaves out, so a cell lacks it until this first runs. It
// runs again on each selection change, so its steps must be repeatable, and the null checks allow
// for parts that a nib did not supply.
void YTOrederWillTableViewCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    if (bgImgView) bgImgView->setImage(imageNamed("ico_byios"));
    if (iconImgView) {
        // Half the current height rounds a square picture into a circle, 25 for the built 50 by 50
        // one. The radius is not updated if the picture is resized later.
        iconImgView->setCornerRadius(iconImgView->bounds().height() / 2);
        iconImgView->setClipsToBounds(true);
        iconImgView->setBackgroundColor(Color::rgb(230, 230, 230));
    }
    if (dateTxt) {
        // The text field serves as a label with an icon, so it must not take touches or start
        // editing.
        dateTxt->setUserInteractionEnabled(false);
        // Creates the icon once; without this test each selection change would build another.
        if (!dateTxt->leftView()) {
            auto icon = std::make_shared<ImageView>(Rect{0, 0, 16, 16});
            icon->setImage(imageNamed("ico_jjkslc"));
            dateTxt->setLeftView(icon);
        }
        dateTxt->leftViewMode = TextFieldViewMode::Always;
    }
}

void YTOrederThreeTableViewCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    if (iconImgVIEW) {
        iconImgVIEW->setBackgroundColor(Color::rgb(230, 230, 230));
        // Aspect fill can draw beyond the picture's bounds, so it needs the clipping set next.
        iconImgVIEW->setContentMode(ContentMode::ScaleAspectFill);
        iconImgVIEW->setClipsToBounds(true);
    }
    // Zero lifts the line limit, as in UIKit, so a long title can wrap.
    if (biaoTiLab) biaoTiLab->numberOfLines = 0;
}

}  // namespace earlier::orders
