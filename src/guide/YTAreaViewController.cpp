/*
 * Loads the cities once, groups them by initial letter and shows them in one table, with search
 * matches in a second table laid over it. The page is data source and delegate of both, so the
 * shared callbacks compare the table they are given with searchTableView to choose the data.
 * buildSections fills the arrays behind the sections and the flat list that the search runs
 * through. Typing refilters and shows or hides the second table, while searchBegan, searchEnded
 * and searchCancelled move the main list and lay out the search band. Picking a row in either
 * table stores it and goes back.
 */
#include "guide/YTAreaViewController.h"

#include "net/Envelope.h"
#include "platform/foundation/UserDefaults.h"

using namespace plat;

namespace {
constexpr double kSearchHeight = 44;
constexpr double kStatusBar = 20;
constexpr const char* kAreaKey = "Area";
}  // namespace

const std::vector<std::string>& YTAreaViewController::letters() {
    static const std::vector<std::string> all = {"A", "B", "C", "D", "E", "F", "G", "H", "J", "K", "L", "M", "N",
                                                 "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    return all;
}

void YTAreaViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    root->addSubview(addNav("选择所在地区", kLeftBack, kNone));

    // These pointers share ownership with the page but point at its data source and delegate
    // bases. If no shared_ptr owned the page, lock would give null, where shared_from_this would
    // throw, and both would still point here without owning anything.
    auto me = weak_from_this().lock();
    auto ds = std::shared_ptr<TableViewDataSource>(me, static_cast<TableViewDataSource*>(this));
    auto dl = std::shared_ptr<TableViewDelegate>(me, static_cast<TableViewDelegate*>(this));

    searchBand = std::make_shared<View>(Rect{0, 0, W, kSearchHeight});
    searchBand->setBackgroundColor(Color::rgb(201, 201, 206));
    searchBar = std::make_shared<TextField>(Rect{8, 7, W - 16, kSearchHeight - 14});
    searchBar->setBackgroundColor(Color::white());
    searchBar->setCornerRadius(5);
    searchBar->setClipsToBounds(true);
    searchBar->font = Font::system(14);
    // The text starts clear of the rounded edge.
    searchBar->setLeftView(std::make_shared<View>(Rect{0, 0, 10, 10}));
    searchBar->leftViewMode = TextFieldViewMode::Always;
    searchBar->placeholder = "搜索";
    searchBar->autocapitalizationType = 0;
    searchBar->returnKeyType = ReturnKeyType::Search;
    searchBar->setDelegate(sharedAs<TextFieldDelegate>(this));
    searchBar->addTarget(this, &YTAreaViewController::searchBegan, EditingDidBegin);
    searchBar->addTarget(this, &YTAreaViewController::searchChanged, EditingChanged);
    searchBar->addTarget(this, &YTAreaViewController::searchEnded, EditingDidEnd);
    searchBand->addSubview(searchBar);
    searchCancelBtn = std::make_shared<Button>(Rect{W - 58, 0, 50, kSearchHeight});
    searchCancelBtn->setTitle("取消");
    searchCancelBtn->setTitleColor(Color::rgb(31, 132, 223));
    searchCancelBtn->titleLabel()->font = Font::system(15);
    // Starts hidden; layoutSearchBand shows it and makes room for it beside the field.
    searchCancelBtn->setHidden(true);
    searchCancelBtn->addTarget(this, &YTAreaViewController::searchCancelled, TouchUpInside);
    searchBand->addSubview(searchCancelBtn);

    tableView = std::make_shared<TableView>(Rect{0, kBarHeight, W, H - kBarHeight}, TableViewStyle::Grouped);
    // As the table's header the band scrolls with the list and moves when the table's frame does.
    tableView->setTableHeaderView(searchBand);
    tableView->setDataSource(ds);
    tableView->setDelegate(dl);
    root->addSubview(tableView);

    // The results list keeps the fixed width it was designed with.
    searchTableView = std::make_shared<TableView>(Rect{0, kStatusBar + kSearchHeight, 320, H - kStatusBar - kSearchHeight});
    searchTableView->setDataSource(ds);
    searchTableView->setDelegate(dl);
    searchTableView->setHidden(true);
    root->addSubview(searchTableView);
    LoadDatas();
}

void YTAreaViewController::LoadDatas() {
    net::RQHttpKit::AsyncRequestApi("/area/getCitys", "POST", Value(), self(),
                                    handler(&YTAreaViewController::Successful),
                                    handler(&YTAreaViewController::Failure), nullptr);
}

void YTAreaViewController::Successful(const Value& answer) {
    // The arrays have to be rebuilt before the reload, which reads its sections and rows from
    // them.
    buildSections(answer["respBody"]);
    tableView->reloadData();
}

void YTAreaViewController::Failure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

// Goes through all rows once per letter, so sections come out in alphabetical order and rows keep
// the server's order within them. Rows with index B, A, B give section A with one row and B with
// two. A row whose area_index is missing, lower case or otherwise not in letters() is left out, of
// the search too.
void YTAreaViewController::buildSections(const Value& rows) {
    dataArray = Value::array();
    PacketArray = Value::array();
    sumArray = Value::array();
    searchArray = Value::array();
    for (const auto& letter : letters()) {
        Value group = Value::array();
        for (const auto& row : rows.items())
            if (row.isObject() && row["area_index"].isString() && row["area_index"].stringValue() == letter)
                group.push(row);
        // Letters without cities get no section and no entry in the side index.
        if (group.count() == 0) continue;
        for (const auto& row : group.items()) sumArray.push(row);
        // dataArray and PacketArray grow together, so one section number fits both.
        dataArray.push(Value::object({{"firstLetter", letter}, {"Country", group}}));
        PacketArray.push(letter);
    }
}

// Matches the text anywhere in the name, byte for byte, so upper and lower case count as
// different. Empty text gives no matches rather than all rows.
void YTAreaViewController::filterContentForSearchText(const std::string& text) {
    searchArray = Value::array();
    if (text.empty()) return;
    for (const auto& row : sumArray.items())
        if (row["area_name"].stringValue().find(text) != std::string::npos) searchArray.push(row);
}

// Raises the list to 20 so that it takes the navigation bar's place during a search.
void YTAreaViewController::searchBegan(ViewPtr) {
    const double W = view()->bounds().width(), H = view()->bounds().height();
    tableView->setFrame({0, kStatusBar, W, H - kStatusBar});
    layoutSearchBand(true);
}

void YTAreaViewController::layoutSearchBand(bool searching) {
    const double W = searchBand->bounds().width();
    searchCancelBtn->setHidden(!searching);
    // The 54 makes room for the cancel button: at W = 375 the field is 305 wide and ends at 313,
    // and the button starts at 317. Without a search it is 359 wide.
    searchBar->setFrame({8, 7, W - 16 - (searching ? 54 : 0), kSearchHeight - 14});
}

// As the phone's search display: the text goes, the results go, the list
// comes back under the bar with its back button.
void YTAreaViewController::searchCancelled(ViewPtr) {
    // The text must be emptied first, because searchEnded reads it to decide whether the search
    // stays on.
    searchBar->setText("");
    searchChanged(searchBar);
    // Giving up focus raises EditingDidEnd and so runs searchEnded; without focus there is no such
    // event, and it is called directly.
    if (searchBar->isFirstResponder())
        searchBar->resignFirstResponder();
    else
        searchEnded(searchBar);
    layoutSearchBand(false);
}

void YTAreaViewController::searchChanged(ViewPtr) {
    filterContentForSearchText(searchBar->text());
    // The results table covers the main list only while there is text, even if nothing matches.
    searchTableView->setHidden(searchBar->text().empty());
    searchTableView->reloadData();
}

void YTAreaViewController::searchEnded(ViewPtr) {
    const double W = view()->bounds().width(), H = view()->bounds().height();
    // While results show, the search stays on with its "取消"; the list keeps
    // its place under the bar either way.
    tableView->setFrame({0, kBarHeight, W, H - kBarHeight});
    layoutSearchBand(!searchBar->text().empty());
}

bool YTAreaViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

int YTAreaViewController::numberOfSectionsInTableView(TableView& tv) {
    return &tv == searchTableView.get() ? 1 : static_cast<int>(dataArray.count());
}

int YTAreaViewController::numberOfRowsInSection(TableView& tv, int section) {
    if (&tv == searchTableView.get()) return static_cast<int>(searchArray.count());
    return static_cast<int>(dataArray[section]["Country"].count());
}

// The one place that turns a table and index path into a row, so the cell shown and the row picked
// come from the same data.
Value YTAreaViewController::rowAt(TableView& tv, const IndexPath& indexPath) const {
    if (&tv == searchTableView.get()) return searchArray[indexPath.row];
    return dataArray[indexPath.section]["Country"][indexPath.row];
}

TableViewCellPtr YTAreaViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    auto cell = tv.dequeueReusableCellWithIdentifier("mycell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "mycell");
    cell->textLabel()->setText(rowAt(tv, indexPath)["area_name"].stringValue());
    return cell;
}

std::string YTAreaViewController::titleForHeaderInSection(TableView& tv, int section) {
    return &tv == searchTableView.get() ? "搜索结果" : PacketArray[section].stringValue();
}

// One title per section in section order, so a title's position is also its section number. The
// results table gets no index.
std::vector<std::string> YTAreaViewController::sectionIndexTitlesForTableView(TableView& tv) {
    std::vector<std::string> out;
    if (&tv == searchTableView.get()) return out;
    for (const auto& letter : PacketArray.items()) out.push_back(letter.stringValue());
    return out;
}

std::optional<double> YTAreaViewController::heightForHeaderInSection(TableView&, int section) {
    return section == 0 ? 30.0 : 15.0;
}

void YTAreaViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    tv.deselectRowAtIndexPath(indexPath, true);
    const Value row = rowAt(tv, indexPath);
    // Only an object is stored; anything else leaves the saved city alone and the page open.
    if (!row.isObject()) return;
    auto& defaults = UserDefaults::standard();
    // The choice is written before the page goes, so the previous page can read it on return.
    defaults.setObject(kAreaKey, row);
    defaults.synchronize();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
