#pragma once
// How booking works, step by step.

#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMeasure.h"
#include "screenkit/YTBaseViewController.h"

class YTUseLiuChengViewController : public YTBaseViewController {
public:
    PLAT_CLASS_NAME(YTUseLiuChengViewController)

    void viewDidLoad() override;
    // Heading and body as one text, styled apart (not the base screen's joining).
    static plat::AttributedString AttributedStr(const std::string& heading, const std::string& body);

    std::shared_ptr<plat::ScrollView> scrollView;
    std::vector<plat::LabelPtr> sectionLabs;
    plat::ImageViewPtr logoView;
};
