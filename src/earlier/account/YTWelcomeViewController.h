#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

namespace earlier {

class YTWelcomeViewController : public YTBaseViewController, public plat::ScrollViewDelegate {
public:
    PLAT_CLASS_NAME(YTWelcomeViewController)
    ~YTWelcomeViewController() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    bool prefersStatusBarHidden() const { return true; }
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    void dongHua(const plat::ImageViewPtr& picture);
    void WelcomelmgCilck(plat::ViewPtr sender);
    // The three pictures' names for a screen of that height.
    static std::vector<std::string> pictureNames(double screenHeight);

    std::shared_ptr<plat::ScrollView> myscrollView;
    std::shared_ptr<plat::PageControl> pageControl;
    std::vector<plat::ImageViewPtr> pictures;
    plat::ButtonPtr startBtn;
    // Swelling steps begun, for the screen's own checks.
    int swellSteps = 0;

private:
    bool stopped_ = false;
};

}  // namespace earlier
