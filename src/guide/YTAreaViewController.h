#pragma once
// The service-city picker of the guide application: the server's cities by
// initial letter with a side index and a search; a pick is handed back under
// the user-defaults key "Area".

#include <string>
#include <vector>

#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "screenkit/YTBaseViewController.h"

class YTAreaViewController : public YTBaseViewController,
                             public plat::TableViewDataSource,
                             public plat::TableViewDelegate,
                             public plat::TextFieldDelegate {
public:
    PLAT_CLASS_NAME(YTAreaViewController)

    // The list letters: "A" to "Z" without "I".
    static const std::vector<std::string>& letters();

    plat::Value dataArray = plat::Value::array();    // {"firstLetter", "Country": rows}
    plat::Value PacketArray = plat::Value::array();  // the sections' letters
    plat::Value sumArray = plat::Value::array();     // every listed row, section order
    plat::Value searchArray = plat::Value::array();  // rows matching the search text

    plat::TableViewPtr tableView;
    plat::TableViewPtr searchTableView;
    std::shared_ptr<plat::TextField> searchBar;
    // The phone's search bar around the field: its grey band and, while a
    // search is on, "取消", which ends it (the list then covers the bar).
    plat::ViewPtr searchBand;
    plat::ButtonPtr searchCancelBtn;

    void viewDidLoad() override;
    void LoadDatas();
    void Successful(const plat::Value& answer);
    void Failure(const plat::Value& failure);
    // Groups the answer's rows into the sections.
    void buildSections(const plat::Value& rows);
    void filterContentForSearchText(const std::string& text);

    int numberOfSectionsInTableView(plat::TableView& tv) override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    std::string titleForHeaderInSection(plat::TableView& tv, int section) override;
    std::vector<std::string> sectionIndexTitlesForTableView(plat::TableView& tv) override;
    std::optional<double> heightForHeaderInSection(plat::TableView& tv, int section) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& indexPath) override;
    bool textFieldShouldReturn(plat::TextField& tf) override;

private:
    void searchBegan(plat::ViewPtr sender);
    void searchChanged(plat::ViewPtr sender);
    void searchEnded(plat::ViewPtr sender);
    void searchCancelled(plat::ViewPtr sender);
    void layoutSearchBand(bool searching);
    plat::Value rowAt(plat::TableView& tv, const plat::IndexPath& indexPath) const;
};
