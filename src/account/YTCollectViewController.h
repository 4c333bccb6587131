#pragma once
// The favourites list: a server page of the featured lines and guides the
// user has marked, which opens a line or a guide through its own commands.

#include <string>

#include "screenkit/WebBridge.h"

class YTCollectViewController : public YTPageScreenViewController {
public:
    PLAT_CLASS_NAME(YTCollectViewController)
    YTCollectViewController();

    // The tab the page shows when loaded again: true the featured lines, false the guides.
    bool isChoice = true;

    void viewDidLoad() override;
    // Loads the page again for the current tab at every appearance.
    void viewWillAppear(bool animated) override;

    // "/Collect15/serverList?uid=<uid>&tabIndex=<0|1>" for the current tab.
    std::string pagePath() const;

    bool pageCommand(const std::string& command, const std::string& argument) override;
};
