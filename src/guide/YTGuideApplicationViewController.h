#pragma once
// The introduction to becoming a guide: four pictures paged sideways and the
// button that opens the application form.

#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/YTBaseViewController.h"

class YTGuideApplicationViewController : public YTBaseViewController, public plat::ScrollViewDelegate {
public:
    PLAT_CLASS_NAME(YTGuideApplicationViewController)
    static constexpr int kPages = 4;

    std::shared_ptr<plat::ScrollView> scrollView;
    std::shared_ptr<plat::PageControl> pageControl;

    // The pictures for a view of this height: the short screen's set up to 480 points.
    static std::vector<std::string> pictureNames(double viewHeight);

    void viewDidLoad() override;
    void guideCilck(plat::ViewPtr sender);
    void scrollViewDidEndDecelerating(plat::ScrollView& sv) override;
};
