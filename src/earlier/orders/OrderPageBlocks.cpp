/*
 * Lays out an order's booked days as stacked sections with the remark under them, and starts phone
 * calls for a page. build creates the views and fills months and tables, then reloads the tables,
 * which call back into the same object for sections, cells, heights and headers. Those callbacks
 * find their service by comparing the table's address with the tables array, so an entry must be
 * stored before its table is reloaded. restack comes last because it reads the content heights
 * that follow from the reload.
 */
#include "earlier/orders/OrderPageBlocks.h"

#include <algorithm>
#include <memory>
#include <string>

#include "earlier/orders/OrderCells.h"
#include "earlier/orders/OrderRecords.h"
#include "earlier/orders/OrderViews.h"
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

namespace earlier::orders::pageblocks {

namespace {

// Shared by the counts, the day numbers and the badge that stands in for a missing service
// picture.
const Color kDayBlue = Color::rgb(31, 132, 223);

}  // namespace

// Positions set here are provisional: a section with days starts 100 high and moves y on by 100,
// then restack closes the gaps. For a service that has days, look.icons must hold a non-null
// string, since it is converted to std::string.
std::shared_ptr<ServiceDays> ServiceDays::build(YTBaseViewController& screen, const ViewPtr& block, double y, double w,
                                                const Value& order, const Look& look, const std::string& remarkText) {
    auto days = std::make_shared<ServiceDays>();
    days->top_ = y;
    struct Kind {
        const char *dates, *num, *unit, *name;
    };
    // The index k ties everything together: these rows, the two identifier lists, the arrays in
    // look and the sections, tables and months members must keep one order. The unit counts people
    // for the first two and times for a pick-up.
    static const Kind kinds[] = {{"tp_run_date", "tp_run_num", "人", "徒步"},
                                 {"tp_car_date", "tp_car_num", "人", "带车"},
                                 {"serve_pp_date", "pp_num", "次", "接机"}};
    static const char* ids[] = {"tubuView", "daicheView", "jiejiView"};
    static const char* tableIds[] = {"tubuTableView", "daicheTableView", "jiejiTableView"};
    for (size_t k = 0; k < 3; ++k) {
        auto section = std::make_shared<View>(Rect{0, y, w, 100});
        section->setClipsToBounds(true);
        section->accessibilityIdentifier = ids[k];
        block->addSubview(section);
        days->sections[k] = section;
        const auto dates = fieldDays(order, kinds[k].dates);
        // Such a service leaves tables[k] null and months[k] empty; the reload below and restack
        // both test for the null table.
        if (dates.empty()) {
            // No day of this service: the section takes no room and shows nothing.
            section->setFrame({0, y, 0, 0});
            continue;
        }
        auto picture = pictureOr(look.icons[k], look.iconFrames[k], kinds[k].name, kDayBlue);
        if (look.iconsCentred) picture->setContentMode(ContentMode::Center);
        section->addSubview(picture);
        const Rect tableFrame{w - 20 - look.dayWidth, 10, look.dayWidth, 80};
        // The count keeps its place and its 14 points wherever the text ends
        // clear of the day table (2 points short of it at least); only a count
        // that would come nearer shrinks, every digit kept, to end 5 short.
        const std::string countText = std::string("共") + order[kinds[k].num].stringValue() + kinds[k].unit;
        Rect countFrame = look.countFrames[k];
        const double toTable = std::max(0.0, tableFrame.minX() - countFrame.minX());
        const double natural = boundingSize(countText, Font::system(14), {10000, 100}).width;
        // With the count at x 70 and 60 wide and the table at x 140, toTable is 70: a text 50 wide
        // keeps 60, one 66 wide gets 67, and one 69 wide exceeds 68 and is shrunk into 65.
        const double width = natural <= toTable - 2 ? std::min(std::max(countFrame.width(), natural + 1), toTable)
                                                    : std::max(0.0, toTable - 5);
        countFrame = {countFrame.minX(), countFrame.minY(), width, countFrame.height()};
        auto count = makeLabel(section, countFrame, Font::system(14), kDayBlue, countText);
        count->accessibilityIdentifier = "countLab";
        count->adjustsFontSizeToFitWidth = true;
        days->months[k] = YTBaseViewController::GroupingDate(dates);
        auto table = std::make_shared<TableView>(tableFrame, TableViewStyle::Grouped);
        table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
        table->setBackgroundColor(Color::clear());
        table->scrollEnabled = false;
        table->showsVerticalScrollIndicator = false;
        table->setUserInteractionEnabled(look.tablesTakeTouches);
        table->accessibilityIdentifier = tableIds[k];
        table->setDataSource(days);
        table->setDelegate(days);
        section->addSubview(table);
        days->tables[k] = table;
        y += 100;
    }


    auto note = std::make_shared<View>(Rect{0, y, w, 60});
    note->setClipsToBounds(true);
    note->accessibilityIdentifier = "beizhuView";
    block->addSubview(note);
    auto notePicture = pictureOr("pay_icon5", look.remarkIcon, "备注", Color::rgb(253, 163, 43));
    if (look.iconsCentred) notePicture->setContentMode(ContentMode::Center);
    note->addSubview(notePicture);
    const double tw = look.dayWidth;
    auto l = makeLabel(note, {w - tw - 20, 20, tw, 20}, Font::system(11), Color::gray(), remarkText);
    l->numberOfLines = 0;
    // Measured with the label's own font and width, so the frame matches how the text wraps. The
    // floor of 14 keeps the label from collapsing when the remark is empty.
    const Size fit = YTBaseViewController::labelAutoCalculateRectWith(remarkText, l->font, {tw, 3000});
    l->setFrame({w - tw - 20, 20, tw, std::max(fit.height, 14.0)});
    // The label starts at y 20, so a text 39 high ends at 59 and fits the fixed 60, while one 50
    // high makes the section 70.
    note->setFrame({0, y, w, fit.height < 40 ? 60 : l->frame().maxY()});
    if (look.remarkRule) {
        auto dash = screen.huaxuxianView();
        dash->setFrame({10, note->bounds().height() - 3, w - 20, 3});
        note->addSubview(dash);
    }
    days->remark = note;

    for (auto& t : days->tables)
        if (t) t->reloadData();
    days->restack();
    return days;
}

// Starts from top_ each time, so it can be run again without the sections drifting. A table at y
// 10 with 95 of content makes its section 105 high. After a change to months, reload the tables
// first, or the old content height is used.
double ServiceDays::restack() {
    double y = top_;
    for (size_t k = 0; k < 3; ++k) {
        auto& section = sections[k];
        if (!section) continue;
        const Rect f = section->frame();
        if (!tables[k]) {
            section->setFrame({f.minX(), y, 0, 0});
            continue;
        }
        const Rect tf = tables[k]->frame();
        tables[k]->setFrame({tf.minX(), tf.minY(), tf.width(), tables[k]->contentSize().height});
        section->setFrame({f.minX(), y, f.width(), tables[k]->frame().maxY()});
        y = section->frame().maxY();
    }
    if (remark) {
        const Rect f = remark->frame();
        remark->setFrame({f.minX(), y, f.width(), f.height()});
        y = remark->frame().maxY();
    }
    return y;
}

// The result points into months and is valid only until months changes. It is null for an unknown
// table or a section out of range, which callers turn into a bare cell, zero height or a blank
// heading.
const std::vector<std::string>* ServiceDays::monthOf(const TableView& tv, int section) const {
    for (size_t k = 0; k < 3; ++k)
        if (tables[k].get() == &tv)
            return section >= 0 && size_t(section) < months[k].size() ? &months[k][size_t(section)] : nullptr;
    return nullptr;
}

int ServiceDays::numberOfSectionsInTableView(TableView& tv) {
    for (size_t k = 0; k < 3; ++k)
        if (tables[k].get() == &tv) return int(months[k].size());
    return 0;
}

// Drops the first six characters of each day, so 20160301 and 20160302 give "01 02", wrapped at
// the table's width. The cell and the row height both use this label, which keeps them in
// agreement.
LabelPtr ServiceDays::dayLabel(const TableView& tv, const std::vector<std::string>& month) const {
    std::string text;
    for (const auto& d : month) text += (text.empty() ? "" : " ") + utf16SubstringFrom(d, 6);
    const Rect df = YTOrederDetailsTableViewCell::loadFromNib()->dateLab->frame();
    const double width = tv.bounds().width();
    auto l = std::make_shared<Label>(Rect{df.minX(), df.minY(), width, df.height()});
    l->font = Font::system(20);
    l->textColor = kDayBlue;
    l->numberOfLines = 0;
    l->setText(text);
    l->accessibilityIdentifier = "dayRow";
    const Size fit = YTBaseViewController::labelAutoCalculateRectWith(text, l->font, {width, 5000});
    l->setFrame({df.minX(), df.minY(), width, fit.height});
    return l;
}

TableViewCellPtr ServiceDays::cellForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    auto cell = tv.dequeueReusableCell<YTOrederDetailsTableViewCell>(YTOrederDetailsTableViewCell::kNibName);
    if (!cell) cell = YTOrederDetailsTableViewCell::loadFromNib();
    cell->setBackgroundColor(Color::clear());
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    // A reused cell still carries the label of the month it showed before, and the new one would
    // be drawn over it.
    for (auto& v : cell->contentView()->subviews())
        if (v->accessibilityIdentifier == "dayRow") v->removeFromSuperview();
    const auto* month = monthOf(tv, indexPath.section);
    if (!month) return cell;
    auto l = dayLabel(tv, *month);
    cell->contentView()->addSubview(l);
    return cell;
}

// Uses the label's bottom edge rather than its height, so the offset above it counts: at y 5 and
// 24 high, the row is 29.
std::optional<double> ServiceDays::heightForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    const auto* month = monthOf(tv, indexPath.section);
    if (!month) return 0.0;
    return dayLabel(tv, *month)->frame().maxY();
}

ViewPtr ServiceDays::viewForHeaderInSection(TableView& tv, int section) {
    const auto* month = monthOf(tv, section);
    const double width = tv.bounds().width();
    // The height of 15 matches heightForHeaderInSection; change the two together.
    auto header = std::make_shared<View>(Rect{0, 0, width, 15});
    auto l = makeLabel(header, {0, 0, width, 15}, Font::system(12), Color::gray(), month ? monthHeading(*month) : "");
    l->accessibilityIdentifier = "monthLab";
    return header;
}

void ServiceDays::didSelectRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    tv.deselectRowAtIndexPath(indexPath, true);
}

// A number that dialableNumber rejects raises an alert and loads nothing. The zero-sized web view
// is created on the first valid number and kept on the screen object for later calls.
void dialNumber(YTBaseViewController& screen, const std::string& number) {
    auto dialable = dialableNumber(number);
    if (!dialable) {
        screen.alertString("电话号码无效");
        return;
    }
    if (!screen.phoneCallWebView) screen.phoneCallWebView = std::make_shared<WebView>(Rect{0, 0, 0, 0});
    screen.phoneCallWebView->loadRequest("tel:" + *dialable);
}

}  // namespace earlier::orders::pageblocks
