/*
 * Reads the country table once at load into grouped arrays for the main list and one flat array
 * for searching. Both table views use this controller as data source and delegate, so the
 * callbacks tell them apart by address. Typing refilters the flat array, reloads the results table
 * and moves the main list, whose header carries the search field. Choosing a row in either table
 * stores that country's whole record in the user defaults and pops the screen.
 */
#include "account/YTAreaCodeViewController.h"

#include <fstream>
#include <sstream>

#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

using namespace plat;

namespace {
constexpr double kSearchHeight = 44;
constexpr double kStatusBar = 20;
}  // namespace

// A missing resource, a file that won't open and text that won't parse all end as the same null
// value, so a caller can't tell them apart.
Value YTAreaCodeViewController::countryTable() {
    const std::string path = Bundle::main().pathForResource("Phone_area_code", "json");
    if (path.empty()) return Value();
    std::ifstream in(path, std::ios::binary);
    if (!in) return Value();
    std::stringstream text;
    text << in.rdbuf();
    auto table = Value::parse(text.str());
    return table ? *table : Value();
}

// The search matches against this same string, so its two blanks count: a text running from one
// name into the other matches only with both typed.
std::string YTAreaCodeViewController::rowText(const Value& country) {
    return country["chinese"].stringValue() + "  " + country["english"].stringValue();
}

void YTAreaCodeViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width();
    const double H = root->bounds().height();
    root->addSubview(addNav("选择国家和地区", kLeftBack, kNone));

    const Value table = countryTable();
    for (const auto& group : table["CountryList"]["LetterList"].items()) {
        // Skipped before either push, so dataArray and PacketArray stay in step: one section
        // number indexes the group and its letter.
        if (!group.isObject()) continue;
        dataArray.push(group);
        PacketArray.push(group["firstLetter"].stringValue());
        for (const auto& country : group["Country"].items())
            if (country.isObject()) sumArray.push(country);
    }

    auto me = weak_from_this().lock();
    // These pointers share the controller's ownership but point at its base subobjects. The
    // controller must already be held by a shared_ptr here, else they would own nothing.
    auto ds = std::shared_ptr<TableViewDataSource>(me, static_cast<TableViewDataSource*>(this));
    auto dl = std::shared_ptr<TableViewDelegate>(me, static_cast<TableViewDelegate*>(this));

    // The bar: a grey band holding a white rounded field, its hint in a
    // readable grey and its text clear of the field's left edge.
    auto searchBand = std::make_shared<View>(Rect{0, 0, W, kSearchHeight});
    searchBand->setBackgroundColor(Color::rgb(201, 201, 206));
    searchBar = std::make_shared<TextField>(Rect{8, 8, W - 16, kSearchHeight - 16});
    searchBar->placeholder = "搜索";
    AttributedString hint("搜索");
    hint.addColor(0, hint.length(), Color::rgb(142, 142, 147));
    searchBar->attributedPlaceholder = hint;
    searchBar->font = Font::system(14);
    searchBar->autocapitalizationType = 0;
    searchBar->setBackgroundColor(Color::white());
    searchBar->setCornerRadius(5);
    searchBar->setClipsToBounds(true);
    searchBar->setLeftView(std::make_shared<View>(Rect{0, 0, 10, kSearchHeight - 16}));
    searchBar->leftViewMode = TextFieldViewMode::Always;
    searchBand->addSubview(searchBar);
    searchBar->returnKeyType = ReturnKeyType::Search;
    searchBar->clearButtonMode = TextFieldViewMode::WhileEditing;
    searchBar->setDelegate(sharedAs<TextFieldDelegate>(this));
    searchBar->addTarget(this, &YTAreaCodeViewController::searchBegan, EditingDidBegin);
    searchBar->addTarget(this, &YTAreaCodeViewController::searchChanged, EditingChanged);
    searchBar->addTarget(this, &YTAreaCodeViewController::searchEnded, EditingDidEnd);

    tableView = std::make_shared<TableView>(Rect{0, kBarHeight, W, H - kBarHeight});
    // As the table's header the field scrolls with the list, which is why placeLists has to pin
    // the list during a search.
    tableView->setTableHeaderView(searchBand);
    tableView->setDataSource(ds);
    tableView->setDelegate(dl);
    root->addSubview(tableView);

    // Starts at 20 + 44 = 64, exactly under the search field once placeLists has moved the list up
    // to y 20. Added after the list, so it lies over it.
    searchTableView = std::make_shared<TableView>(Rect{0, kStatusBar + kSearchHeight, W, H - kStatusBar - kSearchHeight});
    searchTableView->setDataSource(ds);
    searchTableView->setDelegate(dl);
    searchTableView->setHidden(true);
    root->addSubview(searchTableView);
}

void YTAreaCodeViewController::searchFor(const std::string& text) {
    searchArray = Value::array();
    // Needed because find("") succeeds at position 0 and would match every country. The old
    // matches are already cleared by then.
    if (text.empty()) return;
    for (const auto& country : sumArray.items())
        if (rowText(country).find(text) != std::string::npos) searchArray.push(country);
}

void YTAreaCodeViewController::placeLists() {
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    // The field rides on top of the list: while results show over the list it
    // stays up with them, so what was typed can still be changed or cleared.
    const bool searching = searchBar->isEditing() || !searchBar->text().empty();
    if (searching) {
        tableView->setFrame({0, kStatusBar, W, H - kStatusBar});
        // Held with the field at its top: a drag on the field moves nothing.
        tableView->setContentOffset({0, 0});
    } else {
        tableView->setFrame({0, kBarHeight, W, H - kBarHeight});
    }
    // With scrolling on, the list could carry its header, and the field in it, away from above the
    // results.
    tableView->scrollEnabled = !searching;
}

void YTAreaCodeViewController::searchBegan(ViewPtr) { placeLists(); }

void YTAreaCodeViewController::searchChanged(ViewPtr) {
    // The matches are refilled before the reload, since the row count and cells are read from
    // searchArray.
    searchFor(searchBar->text());
    searchTableView->setHidden(searchBar->text().empty());
    searchTableView->reloadData();
    placeLists();
}

void YTAreaCodeViewController::searchEnded(ViewPtr) { placeLists(); }

bool YTAreaCodeViewController::textFieldShouldReturn(TextField& tf) {
    // Ends editing without touching the text, so any results stay up and can be scrolled.
    tf.resignFirstResponder();
    return true;
}

int YTAreaCodeViewController::numberOfSectionsInTableView(TableView& tv) {
    if (&tv == searchTableView.get()) return 1;
    return static_cast<int>(dataArray.count());
}

// Must choose its source by the same test as countryAt, or a row number could fall outside the
// array it is looked up in.
int YTAreaCodeViewController::numberOfRowsInSection(TableView& tv, int section) {
    if (&tv == searchTableView.get()) return static_cast<int>(searchArray.count());
    return static_cast<int>(dataArray[section]["Country"].count());
}

Value YTAreaCodeViewController::countryAt(TableView& tv, const IndexPath& indexPath) const {
    if (&tv == searchTableView.get()) return searchArray[indexPath.row];
    return dataArray[indexPath.section]["Country"][indexPath.row];
}

TableViewCellPtr YTAreaCodeViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    auto cell = tv.dequeueReusableCellWithIdentifier("mycell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "mycell");
    // Set on every call, because a reused cell still carries the text of its former row.
    cell->textLabel()->setText(rowText(countryAt(tv, indexPath)));
    return cell;
}

std::string YTAreaCodeViewController::titleForHeaderInSection(TableView& tv, int section) {
    if (&tv == searchTableView.get()) return "搜索结果";
    return PacketArray[section].stringValue();
}

std::vector<std::string> YTAreaCodeViewController::sectionIndexTitlesForTableView(TableView& tv) {
    std::vector<std::string> out;
    if (&tv == searchTableView.get()) return out;
    // One title per section in the same order, so a title's position in the index is also its
    // section number.
    for (const auto& letter : PacketArray.items()) out.push_back(letter.stringValue());
    return out;
}

std::optional<double> YTAreaCodeViewController::heightForHeaderInSection(TableView& tv, int section) {
    // The results' only header and the list's first one get 30 points, the later letters 15.
    if (&tv == searchTableView.get() || section == 0) return 30.0;
    return 15.0;
}

void YTAreaCodeViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
    tv.deselectRowAtIndexPath(indexPath, true);
    const Value country = countryAt(tv, indexPath);
    // The groups keep their raw "Country" entries, while only sumArray was filtered for objects,
    // so a malformed entry can still be tapped in the main list; nothing is stored for it.
    if (!country.isObject()) return;
    auto& defaults = UserDefaults::standard();
    // Stored before the pop, so the screen underneath can read the new choice as it comes back.
    defaults.setObject(net::kDefaultsAreaCode, country);
    defaults.synchronize();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
