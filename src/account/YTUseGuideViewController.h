#pragma once
// The use guide: four topics, each opening a page.

#include <vector>

#include "platform/ui/Control.h"
#include "screenkit/YTBaseViewController.h"

class YTUseGuideViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTUseGuideViewController)
    static constexpr double kRowHeight = 60;

    void viewDidLoad() override;
    // Rows tagged 300 to 303.
    void manyCilck(plat::ViewPtr sender);

    std::vector<plat::ViewPtr> rows;
};
