/*
 * Lets the user choose records from a list grouped under index letters, and offers a search bar
 * with its own results table. When the chooser loads, it asks its delegate for records, sorts them
 * into one list per title and keeps those lists in dataSource, parallel to sectionTitles. Table
 * callbacks read both by section number, and taps collect index paths until doneAction turns them
 * back into records for the delegate. The search controller stands apart from this: it watches the
 * bar's text field, shows or removes its table and leaves cells, heights and selection to optional
 * callbacks.
 */
#include "earlier/chat_kit/IMChooseViewController.h"

#include <algorithm>
#include <memory>


#include "earlier/chat_kit/ChatKitViews.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/IcuModule.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Font.h"
#include "platform/ui/Label.h"

using namespace plat;

namespace earlier {

// ---- collation ----

IndexCollation IndexCollation::current() {
    IndexCollation c;
    c.locale_ = deviceLocale();
    // The locale's letters, and Latin letters always, as the phone's index has them.
    if (const GuideIcuTable* t = icu()) {
        // The labels arrive through a plain function pointer, so the lambda captures nothing and
        // gets the vector as an untyped pointer. A label without a positive length is kept as an
        // empty title.
        t->indexLabels(
            c.locale_.c_str(),
            [](void* titles, const char* label, int32_t length) {
                static_cast<std::vector<std::string>*>(titles)->emplace_back(label, size_t(length > 0 ? length : 0));
            },
            &c.titles_);
    }
    // With no ICU table, or no labels from it, the index falls back to the 26 Latin letters.
    if (c.titles_.empty())
        for (char ch = 'A'; ch <= 'Z'; ++ch) c.titles_.emplace_back(1, ch);
    // Has to stay last, because sectionForString treats the final title as the place for whatever
    // fits no other. After A to Z, "#" is section 26 of 27 titles.
    c.titles_.push_back("#");
    return c;
}

int IndexCollation::sectionForString(const std::string& text) const {
    // Find the label of the text's bucket among the titles; other buckets go to "#".
    const GuideIcuTable* t = icu();
    std::string label;
    if (t && t->indexBucketLabel(locale_.c_str(), text.data(), int32_t(text.size()), appendUtf8Sink, &label)) {
        auto it = std::find(titles_.begin(), titles_.end(), label);
        if (it != titles_.end()) return static_cast<int>(it - titles_.begin());
    }
    // Reached without ICU, when the lookup fails or when the label isn't a title. A collation that
    // holds no titles gives -1 here, so callers check the range.
    return static_cast<int>(titles_.size()) - 1;
}

int IndexCollation::compare(const std::string& a, const std::string& b) const {
    const GuideIcuTable* t = icu();
    // Stays false when there is no ICU table or the collator fails, and then plain byte order
    // decides, so two strings can still be compared.
    bool ok = false;
    const int order = t ? t->collatorCompare(locale_.c_str(), a.data(), int32_t(a.size()), b.data(),
                                             int32_t(b.size()), &ok)
                        : 0;
    return ok ? order : a.compare(b);
}

std::string localized(const std::string& key) { return Bundle::main().localizedString(key); }

// ---- chooser ----

IMChooseViewController::IMChooseViewController() { edgesForExtendedLayout = RectEdgeNone; }

namespace {
// Equals the 20 points left free at the top plus the 44 of the back button; the table begins right
// below.
constexpr double kBar = 64;

std::string upper(std::string s) {
    // toupper is undefined for negative values, and where char is signed the bytes of non-ASCII
    // UTF-8 text are negative, hence the cast.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

// Builds the table on first use and then returns the same one. It passes itself on as data source
// and delegate, so the controller must already be owned by a shared_ptr.
TableViewPtr IMChooseViewController::tableView() {
    if (!tableView_) {
        auto v = view();
        tableView_ = std::make_shared<TableView>(Rect{0, kBar, v->W(), v->H() - kBar}, TableViewStyle::Plain);
        tableView_->setSeparatorStyle(TableViewCellSeparatorStyle::None);
        tableView_->setBackgroundColor(Color::white());
        tableView_->setTableFooterView(std::make_shared<View>(Rect{0, 0, 0, 0}));
        tableView_->setDataSource(std::dynamic_pointer_cast<TableViewDataSource>(shared_from_this()));
        tableView_->setDelegate(std::dynamic_pointer_cast<TableViewDelegate>(shared_from_this()));
    }
    return tableView_;
}

void IMChooseViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Comes before loadDataSource, which takes its titles and sections from this collation.
    indexCollation = IndexCollation::current();
    auto root = view();
    root->setBackgroundColor(Color::white());

    // The phone's bar is not drawn here, so the chooser draws its own: back,
    // and the choose / done button the navigation item carries.
    auto bar = std::make_shared<View>(Rect{0, 0, root->W(), kBar});
    bar->setBackgroundColor(Color::white(0.97));
    auto back = std::make_shared<Button>(Rect{0, 20, 44, 44});
    back->setImage(imageNamed("icon_fhano(1)"));
    back->accessibilityIdentifier = "back";
    // The button is held by the controller's own view, so a strong pointer in its action would
    // keep both alive in a cycle.
    std::weak_ptr<ViewController> weak = shared_from_this();
    back->addTarget(
        [weak](const ViewPtr&) {
            if (auto me = weak.lock())
                if (auto nav = me->navigationController()) nav->popViewControllerAnimated(true);
        },
        TouchUpInside);
    bar->addSubview(back);
    auto title = std::make_shared<Label>(Rect{60, 20, root->W() - 120, 44});
    // Copied once, so the navigation item's title must be set before the view loads.
    title->setText(navigationItem.title);
    title->textAlignment = TextAlignment::Center;
    title->font = Font::system(18);
    bar->addSubview(title);

    barButton = std::make_shared<Button>(Rect{root->W() - 64, 22, 60, 40});
    barButton->setBackgroundColor(Color::clear());
    barButton->setTitleColor(Color::rgb(0, 122, 255));
    // Two ways of working: with defaultEditing the list is open for choosing from the start and
    // the button finishes at once; otherwise the first tap starts choosing and the second
    // finishes.
    if (defaultEditing) {
        barButton->setTitle(localized("down"));
        barButton->addTarget(this, &IMChooseViewController::doneAction, TouchUpInside);
    } else {
        barButton->setTitle(localized("choose"), StateNormal);
        barButton->setTitle(localized("down"), StateSelected);
        barButton->addTarget(this, &IMChooseViewController::chooseAction, TouchUpInside);
    }
    navigationItem.rightItem = barButton;
    bar->addSubview(barButton);
    auto line = std::make_shared<View>(Rect{0, kBar - 1, root->W(), 1});
    line->setBackgroundColor(Color::white(0.85));
    bar->addSubview(line);
    root->addSubview(bar);

    root->addSubview(tableView());
    if (defaultEditing) setEditingMode(true);
    // Runs when the views exist but no records have been asked for, so the block can still set the
    // comparison callbacks that sorting needs.
    if (viewDidLoadBlock) viewDidLoadBlock(*this);
    loadDataSource();
}

int IMChooseViewController::sectionForString(const std::string& text) const {
    // An empty text has no section, whereas the collation itself would have to put it somewhere.
    if (text.empty()) return -1;
    return indexCollation.sectionForString(upper(text));
}

// Returns one list for each title, empty ones included, so that section numbers and titles keep
// matching. The grouping text is put in capitals first: "bob" becomes "BOB" and goes under "B",
// section 1 if the titles begin with A and B. Without objectComparisonStringBlock no record is
// placed and every list stays empty.
std::vector<std::vector<Value>> IMChooseViewController::sortRecords(const std::vector<Value>& records) {
    sectionTitles = indexCollation.sectionTitles();
    std::vector<std::vector<Value>> sections(sectionTitles.size());
    if (objectComparisonStringBlock)
        for (const auto& r : records) {
            int s = indexCollation.sectionForString(upper(objectComparisonStringBlock(r)));
            if (s >= 0 && s < static_cast<int>(sections.size())) sections[size_t(s)].push_back(r);
        }
    if (comparisonObjectSelector)
        for (auto& s : sections)
            std::stable_sort(s.begin(), s.end(),
                             [this](const Value& a, const Value& b) { return comparisonObjectSelector(a, b) < 0; });
    return sections;
}

void IMChooseViewController::loadDataSource() {
    // With no delegate there is no source of records, so the indicator isn't even shown.
    auto d = delegate.lock();
    if (!d) return;
    showHudInView(view(), localized("loadData"));
    auto records = d->viewControllerLoadDataSource(*this);
    // No answer and an empty list differ: the first ends here without touching the table, the
    // second goes on and yields a full set of empty sections.
    if (!records) {
        // A delegate that supplies nothing shows no indicator.
        if (HUD) HUD->removeFromSuperview();
        HUD.reset();
        return;
    }
    // Sections are appended, so their numbers match sectionTitles only if dataSource was empty
    // before.
    for (auto& s : sortRecords(*records)) dataSource.push_back(std::move(s));
    hideHud();
    tableView()->reloadData();
}

void IMChooseViewController::chooseAction() {
    // The button's selected state is the memory of the mode: it is flipped first, and the new
    // value tells whether choosing has just begun or ended.
    barButton->setSelected(!barButton->isSelected());
    if (barButton->isSelected()) {
        setEditingMode(true);
    } else {
        setEditingMode(false);
        // Works from selectedIndexPaths and not from the table's own selection. If the delegate
        // refuses, the screen stays open with editing already off.
        doneAction();
    }
    // Marks depend on the editing state, so rows already on screen have to be built again.
    tableView()->reloadData();
}

void IMChooseViewController::setEditingMode(bool editing) {
    // While editing, rows are chosen several at a time and show their mark.
    auto tv = tableView();
    tv->setEditing(editing, true);
    // In editing mode a table ignores taps on rows unless this is set.
    tv->allowsSelectionDuringEditing = true;
    tv->allowsMultipleSelection = editing;
}

// Hands over the records in the order they were tapped, not in list order. Paths that no longer
// point into dataSource are skipped, so the delegate may get fewer records than there were taps,
// or none.
void IMChooseViewController::doneAction() {
    if (auto d = delegate.lock()) {
        std::vector<Value> chosen;
        for (const auto& ip : selectedIndexPaths)
            if (ip.section >= 0 && size_t(ip.section) < dataSource.size() && ip.row >= 0 &&
                size_t(ip.row) < dataSource[size_t(ip.section)].size())
                chosen.push_back(dataSource[size_t(ip.section)][size_t(ip.row)]);
        auto answer = d->didFinishSelectedSources(*this, chosen);
        // Only an explicit false keeps the chooser open; true, no answer or no delegate closes it.
        if (answer && !*answer) return;
    }
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

int IMChooseViewController::numberOfSectionsInTableView(TableView&) { return static_cast<int>(dataSource.size()); }

int IMChooseViewController::numberOfRowsInSection(TableView&, int section) {
    return section >= 0 && size_t(section) < dataSource.size() ? static_cast<int>(dataSource[size_t(section)].size())
                                                               : 0;
}

TableViewCellPtr IMChooseViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    TableViewCellPtr cell;
    // The caller's block has first say; if it is missing or returns null, a stock cell is reused
    // or made.
    if (cellForRowAtIndexPathBlock) cell = cellForRowAtIndexPathBlock(tv, ip);
    if (!cell) {
        cell = tv.dequeueReusableCellWithIdentifier("Cell");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Cell");
    }
    // While editing, a chosen row shows its mark.
    const bool chosen =
        std::find(selectedIndexPaths.begin(), selectedIndexPaths.end(), ip) != selectedIndexPaths.end();
    // Set for each cell in both cases, because a reused cell may still carry the mark of its
    // former row. This also overrides an accessory chosen by the block.
    cell->setAccessoryType(tv.isEditing() && chosen ? TableViewCellAccessoryType::Checkmark
                                                     : TableViewCellAccessoryType::None);
    return cell;
}

std::optional<double> IMChooseViewController::heightForRowAtIndexPath(TableView&, const IndexPath& ip) {
    // The callback takes a record, not a path, so it is asked only when the path leads to one;
    // otherwise the height is 50.
    if (heightForRowAtIndexPathCompletion && ip.section >= 0 && size_t(ip.section) < dataSource.size() &&
        ip.row >= 0 && size_t(ip.row) < dataSource[size_t(ip.section)].size())
        return heightForRowAtIndexPathCompletion(dataSource[size_t(ip.section)][size_t(ip.row)]);
    return 50;
}

// Decides for header height and header view alike, so an empty section gets neither a gap nor a
// title unless showAllIndex is on.
bool IMChooseViewController::sectionShown(int section) const {
    if (showAllIndex) return true;
    return section >= 0 && size_t(section) < dataSource.size() && !dataSource[size_t(section)].empty();
}

std::optional<double> IMChooseViewController::heightForHeaderInSection(TableView&, int section) {
    return sectionShown(section) ? 22 : 0;
}

ViewPtr IMChooseViewController::viewForHeaderInSection(TableView& tv, int section) {
    if (!sectionShown(section)) return nullptr;
    auto header = std::make_shared<View>(Rect{0, 0, tv.W(), 22});
    header->setBackgroundColor(Color::white(0.88));
    auto label = std::make_shared<Label>(Rect{10, 0, 100, 22});
    label->setBackgroundColor(Color::clear());
    // The title is looked up by section number, which relies on sectionTitles and dataSource
    // running in parallel.
    if (section >= 0 && size_t(section) < sectionTitles.size()) label->setText(sectionTitles[size_t(section)]);
    header->addSubview(label);
    return header;
}

std::vector<std::string> IMChooseViewController::sectionIndexTitlesForTableView(TableView&) {
    if (showAllIndex) return sectionTitles;
    std::vector<std::string> out;
    // Leaves out the titles of empty sections, so a position in this list is no longer a section
    // number; sectionForSectionIndexTitle translates it back.
    for (size_t i = 0; i < dataSource.size() && i < sectionTitles.size(); ++i)
        if (!dataSource[i].empty()) out.push_back(sectionTitles[i]);
    return out;
}

int IMChooseViewController::sectionForSectionIndexTitle(TableView&, const std::string& title, int index) {
    // The section of that title, so a shortened index still lands right.
    auto it = std::find(sectionTitles.begin(), sectionTitles.end(), title);
    return it == sectionTitles.end() ? index : static_cast<int>(it - sectionTitles.begin());
}

void IMChooseViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    // A set callback takes over the tap completely: it gets the record, and nothing is added to
    // selectedIndexPaths.
    if (didSelectRowAtIndexPathCompletion) {
        if (ip.section >= 0 && size_t(ip.section) < dataSource.size() && ip.row >= 0 &&
            size_t(ip.row) < dataSource[size_t(ip.section)].size())
            didSelectRowAtIndexPathCompletion(dataSource[size_t(ip.section)][size_t(ip.row)]);
        return;
    }
    // A path is stored once at most, so a repeated report can't hand the same row to the delegate
    // twice.
    if (std::find(selectedIndexPaths.begin(), selectedIndexPaths.end(), ip) == selectedIndexPaths.end())
        selectedIndexPaths.push_back(ip);
    // The mark is drawn in cellForRowAtIndexPath, so the rows must be built again for it to
    // appear.
    if (tv.isEditing()) tv.reloadData();
}

void IMChooseViewController::didDeselectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    // Removes the path if present; a row that was never recorded changes nothing.
    std::erase(selectedIndexPaths, ip);
    if (tv.isEditing()) tv.reloadData();
}

// ---- search bar ----

IMSearchBar::IMSearchBar(Rect frame) : View(frame) {
    setBackgroundColor(Color::white(0.9));
    textField = std::make_shared<TextField>(Rect{8, 8, frame.width() - 16, frame.height() - 16});
    textField->borderStyle = TextBorderStyle::None;
    textField->setCornerRadius(6);
    textField->setClipsToBounds(true);
    textField->setBackgroundColor(Color::white());
    textField->font = Font::system(14);
    // The text starts clear of the rounded edge.
    textField->setLeftView(std::make_shared<View>(Rect{0, 0, 8, 1}));
    textField->leftViewMode = TextFieldViewMode::Always;
    addSubview(textField);
    cancelButton = std::make_shared<Button>(Rect{frame.width() - 60, 0, 60, frame.height()});
    cancelButton->setTitleColor(Color::rgb(0, 122, 255));
    // Starts hidden, and layoutSubviews gives the field the full width for as long as it is.
    cancelButton->setHidden(true);
    addSubview(cancelButton);
}

void IMSearchBar::layoutSubviews() {
    // A visible button costs the field 60 points: in a bar 320 wide the field shrinks from 304 to
    // 244 and ends at 252, 8 points before the button at 260.
    const double cancel = cancelButton->isHidden() ? 0 : 60;
    textField->setFrame({8, 8, W() - 16 - cancel, H() - 16});
    cancelButton->setFrame({W() - 60, 0, 60, H()});
}

void IMSearchBar::setCancelButtonTitle(const std::string& title) {
    if (cancelButton) cancelButton->setTitle(title, StateNormal);
}

// ---- search results ----

std::shared_ptr<IMSearchDisplayController> IMSearchDisplayController::create(const std::shared_ptr<IMSearchBar>& bar,
                                                                             const ViewControllerPtr& contents) {
    // Made through this factory because the table and the field take the controller as a shared
    // pointer, which doesn't exist inside a constructor.
    auto c = std::make_shared<IMSearchDisplayController>();
    c->bar_ = bar;
    c->contents_ = contents;
    c->searchResultsTitle = localized("searchResults");
    c->searchResultsTableView = std::make_shared<TableView>(Rect{0, 0, 0, 0}, TableViewStyle::Plain);
    c->searchResultsTableView->accessibilityIdentifier = "searchResults";
    c->searchResultsTableView->setDataSource(c);
    c->searchResultsTableView->setDelegate(c);
    if (bar) {
        bar->textField->setDelegate(c);
        // The bar's controls keep these actions, so they hold the controller weakly and do nothing
        // once it is gone.
        std::weak_ptr<IMSearchDisplayController> weak = c;
        bar->textField->addTarget(
            [weak](const ViewPtr& field) {
                auto me = weak.lock();
                auto tf = std::dynamic_pointer_cast<TextField>(field);
                if (!me || !tf) return;
                // An emptied field keeps the results open while the cursor is still in it; they
                // close only when it is neither filled nor being edited.
                me->setActive(!tf->text().empty() || tf->isEditing());
                // Called before the reload, so the owner can work out the new matches that the
                // table is about to show.
                if (me->searchStringChanged) me->searchStringChanged(tf->text());
                me->reloadResults();
            },
            EditingChanged);
        bar->cancelButton->addTarget(
            [weak](const ViewPtr&) {
                if (auto me = weak.lock()) me->setActive(false);
            },
            TouchUpInside);
        bar->setCancelButtonTitle("取消");
    }
    return c;
}

// Brings bar and table into line with the given state. It runs on each change of the text, so
// repeating the same state must do no harm.
void IMSearchDisplayController::setActive(bool active) {
    active_ = active;
    // Both are held weakly; if either is gone, the table isn't placed but taken off the screen.
    auto bar = bar_.lock();
    auto contents = contents_.lock();
    if (bar) {
        bar->cancelButton->setHidden(!active);
        // The field's width depends on whether the button is hidden, so a change there needs a new
        // layout.
        bar->setNeedsLayout();
        if (!active) {
            bar->textField->setText("");
            bar->textField->resignFirstResponder();
        }
    }
    if (active && contents && bar) {
        auto root = contents->view();
        // The bar may sit inside other views, so its bounds are converted to the root's
        // coordinates. With the bar ending at 108 in a root 568 high, the table gets the remaining
        // 460; a bar ending below the root gives 0 and not a negative height.
        const Rect barFrame = bar->convertRect(bar->bounds(), root.get());
        searchResultsTableView->setFrame(
            {0, barFrame.maxY(), root->W(), std::max(0.0, root->H() - barFrame.maxY())});
        // Added only once, while the frame above is brought up to date on every call.
        if (!searchResultsTableView->superview()) root->addSubview(searchResultsTableView);
        reloadResults();
    } else {
        searchResultsTableView->removeFromSuperview();
    }
}

void IMSearchDisplayController::reloadResults() { searchResultsTableView->reloadData(); }

TableViewCellPtr IMSearchDisplayController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    if (cellForRowAtIndexPathCompletion)
        if (auto cell = cellForRowAtIndexPathCompletion(tv, ip)) return cell;
    auto cell = tv.dequeueReusableCellWithIdentifier("ContactListCell");
    if (!cell) cell = std::make_shared<BaseTableViewCell>(TableViewCellStyle::Default, "ContactListCell");
    return cell;
}

bool IMSearchDisplayController::canEditRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    // Without a block no row can be edited.
    return canEditRowAtIndexPathBlock ? canEditRowAtIndexPathBlock(tv, ip) : false;
}

std::optional<double> IMSearchDisplayController::heightForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    // Falls back to 50, the same height the chooser uses for its rows.
    return heightForRowAtIndexPathCompletion ? heightForRowAtIndexPathCompletion(tv, ip) : 50;
}

void IMSearchDisplayController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    // With no callback set, a tap on a result has no effect beyond the table's own highlighting.
    if (didSelectRowAtIndexPathCompletion) didSelectRowAtIndexPathCompletion(tv, ip);
}

void IMSearchDisplayController::didDeselectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    if (didDeselectRowAtIndexPathCompletion) didDeselectRowAtIndexPathCompletion(tv, ip);
}

}  // namespace earlier
