#pragma once
// The chat kit's chooser: records in alphabetical sections of the device
// language's index collation (pinyin for Chinese), a section index, an editing
// mode for choosing several, and a delegate that supplies and receives them;
// and its search results controller and flat search bar.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "screenkit/HudKeeper.h"

namespace earlier {

// The localised index collation of the device locale: its section titles
// (letters, then "#" for everything else) and the section a text falls in.
class IndexCollation {
public:
    static IndexCollation current();
    const std::vector<std::string>& sectionTitles() const { return titles_; }
    int sectionForString(const std::string& text) const;
    // Orders texts as the locale does (pinyin for Chinese).
    int compare(const std::string& a, const std::string& b) const;

private:
    std::string locale_;
    std::vector<std::string> titles_;
};

// The application's strings for a key; the key itself where there is none.
std::string localized(const std::string& key);

class IMChooseViewController;

class IMChooseViewDelegate {
public:
    virtual ~IMChooseViewDelegate() = default;
    virtual std::optional<std::vector<plat::Value>> viewControllerLoadDataSource(IMChooseViewController&) {
        return std::nullopt;
    }
    // True lets the chooser close; nullopt: the delegate does not answer.
    virtual std::optional<bool> didFinishSelectedSources(IMChooseViewController&, const std::vector<plat::Value>&) {
        return std::nullopt;
    }
};

class IMChooseViewController : public plat::ViewController,
                               public plat::TableViewDataSource,
                               public plat::TableViewDelegate,
                               public HudKeeper {
public:
    IMChooseViewController();
    std::string className() const override { return "IMChooseViewController"; }
    void viewDidLoad() override;

    std::weak_ptr<IMChooseViewDelegate> delegate;
    std::vector<std::vector<plat::Value>> dataSource;
    std::vector<std::string> sectionTitles;
    std::vector<plat::IndexPath> selectedIndexPaths;
    plat::TableViewPtr tableView();
    IndexCollation indexCollation;
    bool mulChoice = false;
    bool defaultEditing = false;
    bool showAllIndex = false;

    std::function<std::string(const plat::Value&)> objectComparisonStringBlock;
    // Negative, zero or positive as a orders before, with or after b.
    std::function<int(const plat::Value&, const plat::Value&)> comparisonObjectSelector;
    std::function<void(IMChooseViewController&)> viewDidLoadBlock;
    std::function<void()> loadDataSourceBlock;
    // Makes the row cells (the cell-for-row block).
    std::function<plat::TableViewCellPtr(plat::TableView&, const plat::IndexPath&)> cellForRowAtIndexPathBlock;
    std::function<double(const plat::Value&)> heightForRowAtIndexPathCompletion;
    std::function<void(const plat::Value&)> didSelectRowAtIndexPathCompletion;

    int sectionForString(const std::string& text) const;
    std::vector<std::vector<plat::Value>> sortRecords(const std::vector<plat::Value>& records);
    void loadDataSource();
    void chooseAction();
    void doneAction();
    plat::ButtonPtr barButton;

    // ---- table ----
    int numberOfSectionsInTableView(plat::TableView&) override;
    int numberOfRowsInSection(plat::TableView&, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    bool canEditRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override { return true; }
    void commitEditingStyle(plat::TableView&, plat::TableViewCellEditingStyle, const plat::IndexPath&) override {}
    std::optional<double> heightForRowAtIndexPath(plat::TableView&, const plat::IndexPath& ip) override;
    std::optional<double> heightForHeaderInSection(plat::TableView&, int section) override;
    plat::ViewPtr viewForHeaderInSection(plat::TableView&, int section) override;
    std::vector<std::string> sectionIndexTitlesForTableView(plat::TableView&) override;
    int sectionForSectionIndexTitle(plat::TableView&, const std::string& title, int index) override;
    void didSelectRowAtIndexPath(plat::TableView&, const plat::IndexPath& ip) override;
    void didDeselectRowAtIndexPath(plat::TableView&, const plat::IndexPath& ip) override;

private:
    bool sectionShown(int section) const;
    void setEditingMode(bool editing);
    plat::TableViewPtr tableView_;
};

// A search bar: a flat white rounded field on the bar, and a cancel button.
class IMSearchBar : public plat::View {
public:
    explicit IMSearchBar(plat::Rect frame);
    PLAT_CLASS_NAME(IMSearchBar)
    void layoutSubviews() override;
    void setCancelButtonTitle(const std::string& title);
    std::shared_ptr<plat::TextField> textField;
    plat::ButtonPtr cancelButton;
};

// Shows resultsSource in a results table over the contents screen while the
// bar has text; the rows come from the blocks.
class IMSearchDisplayController : public plat::TableViewDataSource,
                                  public plat::TableViewDelegate,
                                  public plat::TextFieldDelegate,
                                  public std::enable_shared_from_this<IMSearchDisplayController> {
public:
    static std::shared_ptr<IMSearchDisplayController> create(const std::shared_ptr<IMSearchBar>& bar,
                                                             const plat::ViewControllerPtr& contents);
    std::vector<plat::Value> resultsSource;
    plat::TableViewCellEditingStyle editingStyle = plat::TableViewCellEditingStyle::Delete;
    std::function<plat::TableViewCellPtr(plat::TableView&, const plat::IndexPath&)> cellForRowAtIndexPathCompletion;
    // Whether a row can be edited (the can-edit block).
    std::function<bool(plat::TableView&, const plat::IndexPath&)> canEditRowAtIndexPathBlock;
    std::function<double(plat::TableView&, const plat::IndexPath&)> heightForRowAtIndexPathCompletion;
    std::function<void(plat::TableView&, const plat::IndexPath&)> didSelectRowAtIndexPathCompletion;
    std::function<void(plat::TableView&, const plat::IndexPath&)> didDeselectRowAtIndexPathCompletion;
    // The searched text changed: the contents screen fills resultsSource.
    std::function<void(const std::string&)> searchStringChanged;

    plat::TableViewPtr searchResultsTableView;
    std::string searchResultsTitle;
    bool isActive() const { return active_; }
    void setActive(bool active);
    void reloadResults();

    int numberOfSectionsInTableView(plat::TableView&) override { return 1; }
    int numberOfRowsInSection(plat::TableView&, int) override { return static_cast<int>(resultsSource.size()); }
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    bool canEditRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    std::optional<double> heightForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    plat::TableViewCellEditingStyle editingStyleForRowAtIndexPath(plat::TableView&, const plat::IndexPath&) override {
        return editingStyle;
    }
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    void didDeselectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;

private:
    std::weak_ptr<IMSearchBar> bar_;
    std::weak_ptr<plat::ViewController> contents_;
    bool active_ = false;
};

}  // namespace earlier
