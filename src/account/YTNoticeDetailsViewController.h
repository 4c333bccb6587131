#pragma once
// One long system notice on a page of its own.

#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/YTBaseViewController.h"

class YTNoticeDetailsViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTNoticeDetailsViewController)

    // Set by the opener before the push.
    std::string detailsStr;

    void viewDidLoad() override;

    std::shared_ptr<plat::ScrollView> scrollView;
    plat::LabelPtr detailsLab;
};
