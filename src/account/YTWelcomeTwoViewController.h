#pragma once
// The four welcome pictures, paged, with picture dots and a skip button; the
// last page has the "立即体验" button. Presented once by the application
// delegate and again from the settings.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "screenkit/YTBaseViewController.h"

class YTWelcomeTwoViewController : public YTBaseViewController, public plat::ScrollViewDelegate {
public:
    PLAT_CLASS_NAME(YTWelcomeTwoViewController)
    static constexpr int kPages = 4;

    void viewDidLoad() override;
    // The skip button and the last page's button: dismisses, animated.
    void leapfrogCilck(plat::ViewPtr sender);
    // Escape skips the pages, as the skip button does.
    bool performEscape() override;
    // Keeps the dots and the skip button in step with the page.
    void scrollViewDidEndDecelerating(plat::ScrollView& sv) override;
    void scrollViewDidScroll(plat::ScrollView& sv) override;
    void viewDidDisappear(bool animated) override;

    // Called once the pages are gone from the screen.
    std::function<void()> whenGone;

    // "welcome4s1".. for a view 480 points high or less, else "welcome5s1"..
    static std::vector<std::string> pictureNames(double viewHeight);

    std::shared_ptr<plat::ScrollView> myscrollView;
    plat::PageControlPtr pageControl;
    plat::ButtonPtr tiaoguoBtn;

private:
    void showPagesInView(plat::ScrollView& sv);
    std::vector<std::string> pageNames_;
    std::vector<std::shared_ptr<plat::ImageView>> pages_;
};
