/*
 * Declares a list page that acts as data source and delegate of its own table, with rows drawn
 * from a per-object copy of a shared list.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

// The native-province list of step 1; the row goes back as "chengshi".
class YTOriginViewController : public YTBaseViewController,
                               public plat::TableViewDataSource,
                               public plat::TableViewDelegate {
public:
    PLAT_CLASS_NAME(YTOriginViewController)
    static const std::vector<std::string>& provinces();
    // Copied when the page is made, so a change here touches this page alone. Row numbers index it
    // directly: its order is the order on screen.
    std::vector<std::string> dataArray = provinces();
    std::shared_ptr<plat::TableView> tableView;
    void viewDidLoad() override;
    int numberOfRowsInSection(plat::TableView& tv, int section) override;
    plat::TableViewCellPtr cellForRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
    void didSelectRowAtIndexPath(plat::TableView& tv, const plat::IndexPath& ip) override;
};

}  // namespace earlier
