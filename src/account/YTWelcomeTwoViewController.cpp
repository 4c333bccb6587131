/*
 * Shows four full-screen pictures side by side in a paging scroll view. viewDidLoad creates the
 * pages without pictures, and showPagesInView fills them as scrolling brings them into view. The
 * skip button, the start button and Escape all end in leapfrogCilck, which only dismisses;
 * whenGone is run later, from viewDidDisappear.
 */
#include "account/YTWelcomeTwoViewController.h"

#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

using namespace plat;

std::vector<std::string> YTWelcomeTwoViewController::pictureNames(double viewHeight) {
    // A height of exactly 480 still takes the "welcome4s" set. The numbers start at 1, so a taller
    // view gets "welcome5s1" to "welcome5s4".
    const std::string prefix = viewHeight <= 480 ? "welcome4s" : "welcome5s";
    std::vector<std::string> names;
    for (int i = 1; i <= kPages; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

void YTWelcomeTwoViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->setBackgroundColor(Color::rgb(239, 239, 239));
    const double w = root->bounds().width(), h = root->bounds().height();

    myscrollView = std::make_shared<ScrollView>(Rect{0, 0, w, h});
    myscrollView->pagingEnabled = true;
    myscrollView->bounces = false;
    myscrollView->showsHorizontalScrollIndicator = false;
    myscrollView->showsVerticalScrollIndicator = false;
    myscrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    myscrollView->setContentSize({w * kPages, h});
    root->addSubview(myscrollView);

    pageNames_ = pictureNames(h);
    pages_.clear();
    for (int i = 0; i < kPages; ++i) {
        auto page = std::make_shared<ImageView>(Rect{w * i, 0, w, h});
        pages_.push_back(page);
        page->setContentMode(ContentMode::ScaleAspectFill);
        page->setClipsToBounds(true);
        myscrollView->addSubview(page);
        if (i == kPages - 1) {
            // Touches must be enabled on the picture itself, or they would not reach the start
            // button inside it.
            page->setUserInteractionEnabled(true);
            auto start = std::make_shared<Button>(Rect{w / 2 - 50, h - 105, 100, 35});
            start->setBackgroundImage(imageNamed("welcomBtn")->withCapInsets({10, 10, 10, 10}));
            start->setTitle("立即体验");
            start->setTitleColor(Color::rgb(27, 158, 251));
            start->titleLabel()->font = Font::system(15);
            start->addTarget(this, &YTWelcomeTwoViewController::leapfrogCilck, TouchUpInside);
            page->addSubview(start);
        }
    }

    pageControl = std::make_shared<PageControl>(Rect{10, h - 50, w - 20, 10});
    pageControl->setNumberOfPages(kPages);
    pageControl->setCurrentPage(0);
    pageControl->setDotSpacing(12);
    pageControl->setDotDiameter(10);
    pageControl->setUserInteractionEnabled(false);
    pageControl->setPageImage(imageNamed("wel_none"));
    pageControl->setCurrentPageImage(imageNamed("wel_checked"));
    root->addSubview(pageControl);

    tiaoguoBtn = std::make_shared<Button>(Rect{w - 55, 24, 40, 40});
    tiaoguoBtn->setImage(imageNamed("wel_leapfrog"));
    tiaoguoBtn->addTarget(this, &YTWelcomeTwoViewController::leapfrogCilck, TouchUpInside);
    root->addSubview(tiaoguoBtn);
    // No scrolling has happened yet, so the first picture is requested here.
    showPagesInView(*myscrollView);
}

// A full-screen picture takes tens of milliseconds to decode: each page is
// read when it comes into view, and not kept once this screen goes.
void YTWelcomeTwoViewController::showPagesInView(ScrollView& sv) {
    const double w = sv.bounds().width();
    // Written as a negated test so that a NaN width returns as well as zero or less.
    if (!(w > 0)) return;
    const double x0 = sv.contentOffset().x, x1 = x0 + w;
    for (size_t i = 0; i < pages_.size() && i < pageNames_.size(); ++i) {
        const Rect f = pages_[i]->frame();
        // A page that only touches the visible edge does not count. With width 320 and offset 100,
        // pages 0 and 1 are filled; at offset 320, page 0 ends exactly at the left edge and is
        // passed over. Pages that already have a picture are not read again.
        if (pages_[i]->image() || f.maxX() <= x0 || f.minX() >= x1) continue;
        pages_[i]->setImage(imageNamedOnce(pageNames_[i]));
    }
}

void YTWelcomeTwoViewController::scrollViewDidScroll(ScrollView& sv) { showPagesInView(sv); }

void YTWelcomeTwoViewController::leapfrogCilck(ViewPtr) { dismissViewControllerAnimated(true); }

void YTWelcomeTwoViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // A screen can also disappear because another one covers it. It still has its presenter then,
    // so the callback is kept until the real dismissal.
    if (!whenGone || presentingViewController()) return;
    // Once: after the transition that took the pages away has ended.
    RunLoop::main().post([gone = std::move(whenGone)] { gone(); });
    // A moved-from std::function has an unspecified state. Clearing it makes the test above stop a
    // second call.
    whenGone = nullptr;
}

bool YTWelcomeTwoViewController::performEscape() {
    leapfrogCilck(tiaoguoBtn);
    return true;
}

void YTWelcomeTwoViewController::scrollViewDidEndDecelerating(ScrollView& sv) {
    const double screenWidth = Screen::size().width;
    // The cast drops the fraction: offset 640 on a 320-point screen gives page 2. A zero width
    // falls back to page 0 instead of dividing.
    const int page = screenWidth > 0 ? static_cast<int>(sv.contentOffset().x / screenWidth) : 0;
    pageControl->setCurrentPage(page);
    // The last page has the start button, which does the same as skipping, so the skip button is
    // made invisible there and comes back on the other pages.
    tiaoguoBtn->setAlpha(page == kPages - 1 ? 0 : 1);
}
