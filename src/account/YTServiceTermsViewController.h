#pragma once
// The user agreement: fourteen sections, the disclaimer first. Opened from
// registration the disclaimer is hidden (registration offers it apart).

#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMeasure.h"
#include "screenkit/YTBaseViewController.h"

class YTServiceTermsViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTServiceTermsViewController)

    // Shown from registration; read when the view loads.
    bool isRegister = false;

    void viewDidLoad() override;
    static plat::AttributedString AttributedStr(const std::string& heading, const std::string& body);
    // The disclaimer page's text: the first section's body without its first line break.
    static std::string disclaimerText();

    std::shared_ptr<plat::ScrollView> scrollView;
    std::vector<plat::LabelPtr> sectionLabs;
};
