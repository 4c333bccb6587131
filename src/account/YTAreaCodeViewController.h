#pragma once
// The country and dialling-code picker: the "Phone_area_code" table grouped by
// letter with an index and a search; a choice is stored under "AreaCode".

#include <string>

#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class YTAreaCodeViewController : public YTBaseViewController,
                                 public plat::TableViewDataSource,
                                 public plat::TableViewDelegate,
                                 public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTAreaCodeViewController)

    void viewDidLoad() override;

    plat::Value dataArray = plat::Value::array();    // the groups, in order
    plat::Value PacketArray = plat::Value::array();  // their letters
    plat::Value sumArray = plat::Value::array();     // every country, table order
    plat::Value searchArray = plat::Value::array();  // matches of the search text

    plat::TableViewPtr tableView;
    plat::TableViewPtr searchTableView;  // the results, over the list while searching
    std::shared_ptr<plat::TextField> searchBar;

    // The table as read from the resources (null when unreadable).
    static plat::Value countryTable();
    // Row text of a country: "chinese  english".
    static std::string rowText(const plat::Value& country);
    // The records whose row text holds the text (case-sensitive); none for "".
    void searchFor(const std::string& text);

    int numberOfSectionsInTableView(plat::TableView& tv) override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::string titleForHeaderInSection(plat::TableView& tv, int section) override;
    std::vector<std::string> sectionIndexTitlesForTableView(plat::TableView& tv) override;
    std::optional<double> heightForHeaderInSection(plat::TableView& tv, int section) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;

    void searchBegan(plat::ViewPtr sender);
    void searchChanged(plat::ViewPtr sender);
    void searchEnded(plat::ViewPtr sender);
    bool textFieldShouldReturn(plat::TextField& tf) override;

private:
    // The list under the status bar while searching or while results show,
    // else below the bar.
    void placeLists();
    plat::Value countryAt(plat::TableView& tv, const plat::IndexPath& indexPath) const;
};
