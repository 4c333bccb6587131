/*
 * Edits the itinerary of one order as a table with a section per day and a row per item. The days
 * live in dataArray, where the items of a day are joined in its travel_content; an edit finds its
 * row with rowOf, splits the text with itemsOf and writes it back with setItems. Leaving without a
 * successful submission stores the days together with base_, the server's days they started from.
 * On the next visit that copy is shown first, and the server's answer decides whether it stays. A
 * submission sends all days, deletes the copy and posts "daojishi".
 */
#include "orders/YTFormulateTripViewController.h"

#include <algorithm>

#include "net/Envelope.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "screenkit/YTFormulateTripTableViewCell.h"

using namespace plat;

namespace {

constexpr const char* kPlainCellId = "Cell";
constexpr double kHeaderHeight = 30;
constexpr double kFooterHeight = 120;

// Checks the shape alone: "20241399" passes here and is left for parseDate to judge.
bool isDayDate(const std::string& text) {
    if (text.size() != 8) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Keeps the objects in their order and drops everything else, so the table code can look up keys
// in each day. [1, {"id": "7"}] becomes a list of one day.
Value objectsOf(const Value& list) {
    Value out = Value::array();
    for (const auto& v : list.items())
        if (v.isObject()) out.push(v);
    return out;
}

}  // namespace

YTFormulateTripViewController::~YTFormulateTripViewController() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- the unsent copy ----

std::string YTFormulateTripViewController::unsentKey(const std::string& orderId) {
    // The order's id under a prefix of its own: an id from the server never
    // names another entry of the defaults.
    return "UnsentItinerary:" + orderId;
}

std::string YTFormulateTripViewController::unsentKey() const { return unsentKey(guidDic["id"].stringValue()); }

void YTFormulateTripViewController::Preservation() {
    // Before a list has been shown, dataArray would overwrite a stored copy with nothing of use;
    // after a submission, storing would bring back days already sent.
    if (!listSet_ || submitted_) return;
    auto& defaults = UserDefaults::standard();
    // The base goes in with the edited days, because the next visit needs it to tell whether the
    // server's days have changed since.
    defaults.setObject(storeKey_, Value::object({{"base", base_}, {"days", dataArray}}));
    defaults.synchronize();
}

bool YTFormulateTripViewController::sameDays(const Value& a, const Value& b) {
    if (!a.isArray() || !b.isArray() || a.count() != b.count()) return false;
    // Days count as the same when these fields agree at each position, so a different order of
    // days is a difference. The null test is separate because a null and an empty text can read as
    // the same string.
    static const char* keys[] = {"id", "order_id", "travel_date", "travel_content", "travel_status", "travel_type"};
    for (size_t i = 0; i < a.count(); ++i)
        for (const char* k : keys)
            if (a[i][k].stringValue() != b[i][k].stringValue() || a[i][k].isNull() != b[i][k].isNull()) return false;
    return true;
}

// ---- screen ----

void YTFormulateTripViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    // Remembers what to repeat after a login: false repeats the load, true the submission.
    isfalg = false;
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    root->setBackgroundColor(Color::rgb(239, 239, 244));
    root->addSubview(addNav("", kLeftBack, kNone));
    // The same mode text also picks the address in SubmitLoadDatas, so both places have to know a
    // new mode.
    if (titleLab) titleLab->setText(jiemianCtr == "制定" ? "制定行程" : jiemianCtr == "修改" ? "修改行程" : "");

    tableView = std::make_shared<TableView>(Rect{0, kBarHeight, W, H - kBarHeight}, TableViewStyle::Grouped);
    tableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    tableView->setDataSource(sharedAs<TableViewDataSource>(this));
    tableView->setDelegate(sharedAs<TableViewDelegate>(this));
    tableView->accessibilityIdentifier = "tripTable";
    auto footer = std::make_shared<View>(Rect{0, 0, W, kFooterHeight});
    auto submit = std::make_shared<Button>(Rect{10, 50, W - 20, 40});
    // Left and top caps of 15 on a 30-point picture: the one point between
    // them is what stretches.
    submit->setBackgroundImage(imageNamed("bg_ksts")->withCapInsets({15, 15, 14, 14}));
    submit->setTitle(std::string("提交"));
    submit->setTitleColor(Color::white());
    submit->accessibilityIdentifier = "tripSubmit";
    submit->addTarget(this, &YTFormulateTripViewController::submitCilck, TouchUpInside);
    footer->addSubview(submit);
    tableView->setTableFooterView(footer);
    root->insertSubview(tableView, 0);

    // A tap outside the items ends editing; a tap on an item goes to it.
    auto recognizer = std::make_shared<TapGestureRecognizer>();
    // Touches still reach the buttons and text views below; the recognizer only adds its own
    // reaction.
    recognizer->cancelsTouchesInView = false;
    // The recognizer hangs on this controller's own view, so a strong pointer in its handlers
    // would make a cycle that keeps the controller alive.
    std::weak_ptr<YTFormulateTripViewController> weak =
        std::static_pointer_cast<YTFormulateTripViewController>(shared_from_this());
    // Asked as each touch starts: whatever focused an item before is past.
    recognizer->shouldBegin = [weak](GestureRecognizer&) {
        if (auto me = weak.lock()) me->focusedByTouch_ = false;
        return true;
    };
    recognizer->addTarget([weak](const GestureRecognizerPtr& g) {
        auto me = weak.lock();
        if (!me) return;
        // This very tap focused an item (and the table may have moved under it).
        if (me->focusedByTouch_) return;
        auto hit = me->view()->hitTest(g->locationInView(me->view()));
        // The touch may hit a view inside a text view, so the parents are searched too before
        // editing is ended.
        for (auto v = hit; v; v = v->superview())
            if (std::dynamic_pointer_cast<TextView>(v)) return;
        me->tap();
    });
    root->addGestureRecognizer(recognizer);

    // The copy belongs to the order, whichever account signed in left it; the
    // server's days decide below whether it still stands.
    storeKey_ = unsentKey();
    const Value stored = UserDefaults::standard().objectForKey(storeKey_);
    if (stored.isObject() && stored["days"].isArray() && stored["base"].isArray()) {
        // Shown at once; the server is still asked whether it moved on meanwhile.
        base_ = objectsOf(stored["base"]);
        showDays(objectsOf(stored["days"]));
        // Makes the next successful load compare its days with base_ instead of replacing the copy
        // outright.
        copyUnchecked_ = true;
    } else if (!stored.isNull()) {
        // An entry without both lists cannot be shown or compared, so it is removed and the load
        // goes on as if there were none.
        UserDefaults::standard().removeObject(storeKey_);
        UserDefaults::standard().synchronize();
    }
    LoadDatas();

    auto& nc = NotificationCenter::defaultCenter();
    nc.addObserver(self(), kKeyboardWillChangeFrameNotification, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->keyboardWillChangeFrame(n);
    });
    nc.addObserver(self(), kKeyboardWillHideNotification, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->hideKeyboard(n);
    });
}

void YTFormulateTripViewController::tap() { view()->endEditing(true); }

void YTFormulateTripViewController::backClick(ViewPtr sender) {
    YTBaseViewController::backClick(sender);
    // The back button and the back swipe are separate ways out, so both backClick and
    // finishPanBack store the unsent days.
    Preservation();
}

void YTFormulateTripViewController::finishPanBack(NavigationController&) { Preservation(); }

void YTFormulateTripViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // A submission is built again from dataArray, so the edits survive the login; a load here
    // would put them up against the server's answer instead.
    if (isfalg) SubmitLoadDatas();
    else LoadDatas();
}

// ---- load ----

void YTFormulateTripViewController::LoadDatas() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/travel/getItinerarys"), "POST",
                                    paramDic(Value::object({{"order_id", guidDic["id"].stringValue()}})), self(),
                                    handler(&YTFormulateTripViewController::Successful),
                                    handler(&YTFormulateTripViewController::Failure), nullptr);
}

void YTFormulateTripViewController::Successful(const Value& answer) {
    const Value& list = answer["respBody"];
    if (!list.isArray()) return alertString(net::kMsgNotJson);
    Value days = objectsOf(list);
    // Suppose the copy changed one day's text. If the server still returns the days in base_, the
    // function returns and the edit stays on screen; if it returns other days, the copy is deleted
    // and the server's days replace the edit.
    if (copyUnchecked_) {
        // No day can be read from it ("[]", "[1,\"a\"]") while the copy has days:
        // a failed load, the copy stays as it is.
        if (days.count() == 0 && base_.count() > 0) return alertString(net::kMsgNotJson);
        copyUnchecked_ = false;
        // The copy stands while the server still holds the days it started from.
        if (sameDays(days, base_)) return;
        UserDefaults::standard().removeObject(storeKey_);
        UserDefaults::standard().synchronize();
    }
    // Assigned before the move below, after which the contents of days can no longer be relied on.
    base_ = days;
    showDays(std::move(days));
}

void YTFormulateTripViewController::Failure(const Value& answer) {
    if (loginAgainIfLapsed(answer)) return;
    alertString(format("%@", answer["msg"]));
}

void YTFormulateTripViewController::showDays(Value days) {
    // No text view may keep editing a row that is about to change.
    view()->endEditing(true);
    dataArray = std::move(days);
    // From here on Preservation may store, even when the list is empty.
    listSet_ = true;
    if (tableView) tableView->reloadData();
}

// ---- table ----

std::vector<std::string> YTFormulateTripViewController::itemsOf(const Value& day) {
    // Items have no storage of their own: a and b are kept as a, kSeparator, b. This split and the
    // join in setItems must use the same separator.
    return componentsSeparatedBy(day["travel_content"].stringValue(), kSeparator);
}

std::string YTFormulateTripViewController::dayText(const Value& day) {
    const std::string text = day["travel_date"].stringValue();
    // A date of another shape gives an empty header. "20240506" is shown as "2024-05-06".
    if (!isDayDate(text)) return "";
    auto date = parseDate(text, "yyyyMMdd");
    return date ? formatDate(*date, "yyyy-MM-dd") : "";
}

int YTFormulateTripViewController::numberOfSectionsInTableView(TableView&) { return int(dataArray.count()); }

int YTFormulateTripViewController::numberOfRowsInSection(TableView&, int section) {
    // Counted from the stored text, so a row may be inserted or deleted only together with the
    // matching setItems call.
    return int(itemsOf(dataArray[section]).size());
}

TableViewCellPtr YTFormulateTripViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    const Value& day = dataArray[ip.section];
    if (isPickUpDay(day)) {
        // Pick-up days have a plain cell under an identifier of its own, so it is not handed out
        // for an item that needs a text view.
        auto cell = tv.dequeueReusableCellWithIdentifier(kPlainCellId);
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kPlainCellId);
        cell->textLabel()->setText(kPickUpText);
        cell->textLabel()->font = Font::system(15);
        cell->setBackgroundColor(Color::clear());
        cell->selectionStyle = TableViewCellSelectionStyle::None;
        return cell;
    }
    auto cell = tv.dequeueReusableCell<YTFormulateTripTableViewCell>(YTFormulateTripTableViewCell::kNibName);
    if (!cell) cell = YTFormulateTripTableViewCell::fromNib();
    if (!cell) return nullptr;
    // A reused cell whose text view is editing another item stops editing
    // first, so no keystroke reaches the item it is about to show.
    if (cell->txtView->isFirstResponder() && editingPath_ != ip) cell->txtView->resignFirstResponder();
    const auto items = itemsOf(day);
    const std::string item = ip.row < int(items.size()) ? items[size_t(ip.row)] : "";
    // The last row carries the add button and the rows above it delete. With three items, rows 0
    // and 1 are selected (delete) and row 2 is not (add); addDeleteCilck reads the selected state
    // to choose its action.
    const bool last = ip.row + 1 >= int(items.size());
    cell->setBackgroundColor(Color::clear());
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    cell->txtView->setText(item);
    cell->txtView->returnKeyType = ReturnKeyType::Done;
    cell->txtView->setDelegate(sharedAs<TextViewDelegate>(this));
    cell->tishiLab->setText(item.empty() ? YTFormulateTripTableViewCell::kHint : "");
    cell->addDeleteBtn->setSelected(!last);
    // Deleting a row switches its button off, and the cell may come back for another row, so it is
    // switched on again here.
    cell->addDeleteBtn->setUserInteractionEnabled(true);
    cell->addDeleteBtn->accessibilityIdentifier = last ? "tripAdd" : "tripDelete";
    cell->txtView->accessibilityIdentifier = "tripItem";
    // A reused cell still has the target from its last use; adding another without clearing would
    // run the handler twice for one press.
    cell->addDeleteBtn->removeAllTargets();
    cell->addDeleteBtn->addTarget(this, &YTFormulateTripViewController::addDeleteCilck, TouchUpInside);
    return cell;
}

std::optional<double> YTFormulateTripViewController::heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    return isPickUpDay(dataArray[ip.section]) ? tv.rowHeight() : YTFormulateTripTableViewCell::kHeight;
}

std::optional<double> YTFormulateTripViewController::heightForHeaderInSection(TableView&, int) { return kHeaderHeight; }

ViewPtr YTFormulateTripViewController::viewForHeaderInSection(TableView& tv, int section) {
    const double W = tv.bounds().width();
    auto header = std::make_shared<View>(Rect{0, 0, W, kHeaderHeight});
    if (section > 0) {
        auto line = std::make_shared<View>(Rect{0, 0, W, 1});
        line->setBackgroundColor(Color::rgb(220, 220, 220));
        header->addSubview(line);
    }
    auto label = std::make_shared<Label>(Rect{10, 5, W - 20, 20});
    label->font = Font::system(14);
    label->textColor = Color::rgb(50, 50, 50);
    label->setText(dayText(dataArray[section]));
    label->accessibilityIdentifier = "tripDate" + std::to_string(section);
    header->addSubview(label);
    return header;
}

// ---- items ----

std::optional<IndexPath> YTFormulateTripViewController::rowOf(const View* v,
                                                              std::shared_ptr<YTFormulateTripTableViewCell>* found) {
    if (!v || !tableView) return std::nullopt;
    // Climbs from a text view or button to the cell around it, so the row comes from the table's
    // present state and not from an index stored earlier.
    for (auto up = v->superview(); up; up = up->superview()) {
        if (auto cell = std::dynamic_pointer_cast<YTFormulateTripTableViewCell>(up)) {
            if (cell->tableView() != tableView) return std::nullopt;
            auto ip = tableView->indexPathForCell(cell);
            // Only the section is checked against the data. Code that indexes the items has to
            // compare the row itself, as textViewDidChange and addDeleteCilck do.
            if (!ip || ip->section >= int(dataArray.count())) return std::nullopt;
            if (found) *found = cell;
            return ip;
        }
    }
    return std::nullopt;
}

void YTFormulateTripViewController::setItems(int section, const std::vector<std::string>& items) {
    // Takes the whole day and puts it back with just the text replaced, so its id, date and type
    // stay as loaded.
    Value day = dataArray[section];
    day.set("travel_content", join(items, kSeparator));
    dataArray.at(size_t(section)) = day;
}

void YTFormulateTripViewController::textViewDidChange(TextView& tv) {
    std::shared_ptr<YTFormulateTripTableViewCell> cell;
    auto ip = rowOf(&tv, &cell);
    // Typing into a text view that shows no row changes no item.
    if (!ip || isPickUpDay(dataArray[ip->section])) return;
    // The separator would split the item in two: it is left out.
    std::string text = replaceAll(tv.text(), kSeparator, "");
    // The limit counts UTF-16 units, in which many emoji take two.
    if (utf16Length(text) > kItemLimit) text = truncateUtf16(text, kItemLimit);
    // Written back only when something was removed or cut, so ordinary typing does not reset the
    // text view.
    if (text != tv.text()) tv.setText(text);
    auto items = itemsOf(dataArray[ip->section]);
    if (ip->row >= int(items.size())) return;
    items[size_t(ip->row)] = text;
    setItems(ip->section, items);
    cell->tishiLab->setText(text.empty() ? YTFormulateTripTableViewCell::kHint : "");
}

void YTFormulateTripViewController::textViewDidEndEditing(TextView&) { editingPath_.reset(); }

void YTFormulateTripViewController::textViewDidChangeSelection(TextView& tv) {
    std::shared_ptr<YTFormulateTripTableViewCell> cell;
    if (!rowOf(&tv, &cell)) return;
    cell->tishiLab->setText(tv.text().empty() ? YTFormulateTripTableViewCell::kHint : "");
}

bool YTFormulateTripViewController::textViewShouldChangeTextInRange(TextView& tv, Range, const std::string& replacement) {
    // The return key closes the keyboard and adds no line. Only a lone line break is caught;
    // pasted text with a break among other characters goes through.
    if (replacement == "\n") {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}

void YTFormulateTripViewController::textViewDidBeginEditing(TextView& tv) {
    // Set before the row is looked up, so the tap recognizer leaves the keyboard up for this touch
    // whatever the lookup finds.
    focusedByTouch_ = true;
    auto ip = rowOf(&tv);
    editingPath_ = ip;
    if (!ip) return;
    // The row's lower edge in the table's content, kept because keyboardWillChangeFrame needs it
    // again when the table's height changes.
    CellHT = tableView->rectForRowAtIndexPath(*ip).maxY();
    scrollToEditedRow();
}

void YTFormulateTripViewController::scrollToEditedRow() {
    const double h = tableView->bounds().height();
    // With CellHT at 700 and a height of 500 the offset becomes 200, which puts the row's lower
    // edge at the bottom of the visible part. A row that ends within the first screenful needs no
    // scrolling.
    if (CellHT > h) tableView->setContentOffset({0, CellHT - h}, true);
}

void YTFormulateTripViewController::addDeleteCilck(ViewPtr sender) {
    auto button = std::dynamic_pointer_cast<Button>(sender);
    std::shared_ptr<YTFormulateTripTableViewCell> cell;
    auto ip = button ? rowOf(button.get(), &cell) : std::nullopt;
    if (!ip || isPickUpDay(dataArray[ip->section])) return;
    auto items = itemsOf(dataArray[ip->section]);
    if (ip->row >= int(items.size())) return;

    if (!button->isSelected()) {
        if (cell->txtView->text().empty()) {
            cell->txtView->resignFirstResponder();
            alertString("请输入你要制定的行程");
            return;
        }
        // Read before the insertion moves the cells, to know afterwards whether the new empty row
        // should have the keyboard.
        const bool editing = cell->txtView->isFirstResponder();
        // The edited row moves down with the insertion. Its path has to follow, or
        // cellForRowAtIndexPath would take the cell for one editing another item and end its
        // editing.
        if (editingPath_ && editingPath_->section == ip->section && editingPath_->row >= ip->row) ++editingPath_->row;
        items.push_back("");
        setItems(ip->section, items);
        // The data gains its empty item at the end, yet the table inserts at the pressed row. With
        // items a and b and row 1 pressed, the data becomes a, b, "" and the pressed cell slides
        // to row 2. That cell is then emptied and a new one at row 1 shows b, so the keyboard can
        // stay with the cell being typed in.
        tableView->insertRowsAtIndexPaths({*ip}, TableViewRowAnimation::Automatic);
        // The pressed row is now one further down: the new empty last row.
        const IndexPath lastRow{ip->section, ip->row + 1};
        // There may be no such cell to update, for instance when the row is off screen;
        // cellForRowAtIndexPath then fills it from the data once it is shown.
        if (auto moved = std::dynamic_pointer_cast<YTFormulateTripTableViewCell>(tableView->cellForRowAtIndexPath(lastRow))) {
            moved->txtView->setText("");
            moved->tishiLab->setText(YTFormulateTripTableViewCell::kHint);
            moved->addDeleteBtn->setSelected(false);
            moved->addDeleteBtn->accessibilityIdentifier = "tripAdd";
            if (editing && !moved->txtView->isFirstResponder()) moved->txtView->becomeFirstResponder();
        }
        if (auto written = std::dynamic_pointer_cast<YTFormulateTripTableViewCell>(tableView->cellForRowAtIndexPath(*ip))) {
            written->txtView->setText(items[size_t(ip->row)]);
            written->tishiLab->setText(items[size_t(ip->row)].empty() ? YTFormulateTripTableViewCell::kHint : "");
            written->addDeleteBtn->setSelected(true);
            written->addDeleteBtn->accessibilityIdentifier = "tripDelete";
        }
        CellHT = tableView->rectForRowAtIndexPath(lastRow).maxY();
        scrollToEditedRow();
        return;
    }

    if (items.size() < 2) return;  // a day keeps its last row
    // Stops a second press on the same button while its row is still being animated away.
    button->setUserInteractionEnabled(false);
    // Ending the editing clears editingPath_ through textViewDidEndEditing, so the adjustment
    // below concerns an edit in some other row.
    if (cell->txtView->isFirstResponder()) cell->txtView->resignFirstResponder();
    // If row 3 is being edited and row 1 goes, the edited item is now row 2. A row above the
    // deleted one keeps its number.
    if (editingPath_ && editingPath_->section == ip->section && editingPath_->row > ip->row) --editingPath_->row;
    items.erase(items.begin() + ip->row);
    // The data changes before the table is told, since the table's row count is read from it.
    setItems(ip->section, items);
    tableView->deleteRowsAtIndexPaths({*ip}, TableViewRowAnimation::Automatic);
}

// ---- keyboard ----

void YTFormulateTripViewController::keyboardWillChangeFrame(const Notification& note) {
    const double W = view()->bounds().width(), H = view()->bounds().height();
    const double keyboard = note.userInfo["frameEnd"]["height"].doubleValue();
    // Zero is the floor, so a keyboard higher than the space under the bar does not give the table
    // a negative height.
    const double height = std::max(0.0, H - kBarHeight - keyboard);
    // Scrolled before the table shrinks, so the edited row never leaves the
    // table (a row that leaves it gives up the keyboard).
    if (CellHT > height) tableView->setContentOffset({0, CellHT - height}, true);
    tableView->setFrame({0, kBarHeight, W, height});
}

void YTFormulateTripViewController::hideKeyboard(const Notification&) {
    const double W = view()->bounds().width(), H = view()->bounds().height();
    // Goes back to the full height set in viewDidLoad, whatever the last keyboard height was.
    tableView->setFrame({0, kBarHeight, W, H - kBarHeight});
}

// ---- submission ----

void YTFormulateTripViewController::submitCilck(ViewPtr) { SubmitLoadDatas(); }

void YTFormulateTripViewController::SubmitLoadDatas() {
    // Set before the request, so that a login forced by its answer is followed by another
    // submission and not by a load.
    isfalg = true;
    view()->endEditing(true);
    // The complete list is built before anything is sent: one empty item on an ordinary day stops
    // the submission with an alert, and no part of it goes out.
    Value list = Value::array();
    for (const auto& day : dataArray.items()) {
        // A fresh record carries only the fields set here; other keys the server sent with the day
        // are not returned to it.
        Value record = Value::object({{"id", day["id"]}, {"order_id", day["order_id"]}, {"travel_date", day["travel_date"]}});
        // A pick-up day cannot be edited, so it sends its fixed text and skips the check for empty
        // items.
        if (isPickUpDay(day)) {
            record.set("travel_content", kPickUpText);
        } else {
            for (const auto& item : itemsOf(day))
                if (item.empty()) return alertString("请认真给游客制定每一天的行程");
            record.set("travel_content", day["travel_content"]);
        }
        record.set("travel_status", "1");
        record.set("travel_type", day["travel_type"]);
        list.push(std::move(record));
    }
    // Every mode other than "制定" uses the update address, including an unset one, for which the
    // title stays blank.
    const char* path = jiemianCtr == "制定" ? "/travel/addItinerary" : "/travel/updateItineraryByGuide";
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID(path), "POST", paramDic(Value::object({{"respBody", list}})), self(),
                                    handler(&YTFormulateTripViewController::SubmitSuccessful),
                                    handler(&YTFormulateTripViewController::SubmitFailure), view());
}

void YTFormulateTripViewController::SubmitSuccessful(const Value&) {
    // Set before the one-second wait: going back by hand in that time calls Preservation, which
    // would otherwise store the days just sent.
    submitted_ = true;
    UserDefaults::standard().removeObject(storeKey_);
    UserDefaults::standard().synchronize();
    alertString("提交成功");
    // An order list that registered when it opened this editor reloads on this, taking "1" as its
    // tab.
    NotificationCenter::defaultCenter().post("daojishi", Value::object({{"Status", "1"}}));
    leaveAfter(1.0, [](NavigationController& nav) {
        // Index 2 is the third controller. From a stack of five, going back to it removes two
        // screens; in a stack of three it would be this editor itself, hence the plain pop.
        const auto& stack = nav.viewControllers();
        // The order list sits third on both roads; a shorter stack just goes back.
        if (stack.size() > 3) nav.popToViewController(stack[2], true);
        else nav.popViewControllerAnimated(true);
    });
}

void YTFormulateTripViewController::SubmitFailure(const Value& answer) {
    // After a failure submitted_ is still false, so the days stay editable and are stored on
    // leaving.
    if (loginAgainIfLapsed(answer)) return;
    alertString(format("%@", answer["msg"]));
}
