/*
 * Shows three full-screen welcome pages in a paging scroll view, with a start button on the last
 * one that dismisses the screen. A fixed table supplies the pictures, texts and slogan sizes, and
 * viewDidLoad builds every page from it in one loop. Each picture slowly swells and shrinks in a
 * chain of animations in which every end starts the next. The stopped_ flag breaks that chain, so
 * it is set before the animations are removed.
 */
#include "earlier/account/YTWelcomeViewController.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier {

namespace {

struct WelcomePage {
    const char* picture;
    const char* title;
    const char* slogan;
    // The offset is half the width, rounded down, and centres the slogan: 243 wide starts 121 left
    // of the middle.
    double sloganWidth, sloganOffset;
    const char* caption;
    const char* smallPicture;
};

// The order is the page order, and viewDidLoad treats index 2 as the page with the start button.
// The loop, the content width and the dot count all assume three entries.
const WelcomePage kPages[3] = {
    {"welcomeImg1@2x.jpg", "因为一个人  认识一座城", "wlslogan1", 243, 121, "新加坡  没有想过会爱上它", "wel1@2x.jpg"},
    {"welcomeImg2@2x.jpg", "看纯正的风情  赏最美的风景", "wlslogan2", 215, 107, "韩国  韩剧的浪漫都将是实现",
     "wel2@2x.jpg"},
    {"welcomeImg3@2x.jpg", "云途星球  预见你的遇见", "wlslogan3", 155, 77, "马德里  用别样的历史重识你的世界",
     "wel3@2x.jpg"},
};

}  // namespace

std::vector<std::string> YTWelcomeViewController::pictureNames(double screenHeight) {
    std::vector<std::string> out;
    for (const auto& p : kPages) out.push_back(screenHeight <= 480 ? p.smallPicture : p.picture);
    return out;
}

YTWelcomeViewController::~YTWelcomeViewController() { stopped_ = true; }

void YTWelcomeViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();
    root->setBackgroundColor(Color::rgb(239, 239, 239));

    myscrollView = std::make_shared<ScrollView>(root->bounds());
    myscrollView->pagingEnabled = true;
    myscrollView->bounces = false;
    myscrollView->showsHorizontalScrollIndicator = false;
    myscrollView->showsVerticalScrollIndicator = false;
    myscrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    myscrollView->setContentSize({3 * w, h});
    myscrollView->accessibilityIdentifier = "welcomePager";
    root->addSubview(myscrollView);

    pageControl = std::make_shared<PageControl>(Rect{10, h - 30, w - 20, 20});
    pageControl->setNumberOfPages(3);
    pageControl->setCurrentPage(0);
    pageControl->setDotSpacing(12);
    pageControl->setDotDiameter(10);
    pageControl->setUserInteractionEnabled(false);
    pageControl->setPageImage(imageNamed("wl_feny1"));
    pageControl->setCurrentPageImage(imageNamed("wl_feny2"));
    pageControl->accessibilityIdentifier = "pageControl";
    // Equals h - 10, as the dots start at h - 30 and are 20 high. The button and captions are
    // placed upwards from here.
    const double dotsBottom = pageControl->frame().maxY();

    // In scroll content coordinates: 2 * w reaches the third page, and w / 2 - 61 centres a button
    // 123 wide on it.
    const Rect startFrame{2 * w + w / 2 - 61, dotsBottom - 80, 123, 40};
    const auto names = pictureNames(h);
    for (int k = 0; k < 3; ++k) {
        const WelcomePage& p = kPages[k];
        auto page = std::make_shared<View>(Rect{k * w, 0, w, h});
        // The picture grows past its page while swelling; a width of 400 becomes 408. Clipping
        // keeps the extra 4 points on each side off the neighbouring page.
        page->setClipsToBounds(true);
        auto picture = std::make_shared<ImageView>(Rect{0, 0, w, h});
        picture->setImage(imageNamed(names[size_t(k)]));
        picture->setContentMode(ContentMode::ScaleAspectFill);
        picture->accessibilityIdentifier = "welcomePicture" + std::to_string(k);
        page->addSubview(picture);
        auto title = std::make_shared<Label>(Rect{0, 80, w, 20});
        title->font = Font::system(20);
        title->textAlignment = TextAlignment::Center;
        title->textColor = Color::rgb(0, 152, 252);
        title->setText(p.title);
        // Title, slogan and caption lie inside the picture, so they swell with it.
        picture->addSubview(title);
        auto slogan = std::make_shared<ImageView>(
            Rect{w / 2 - p.sloganOffset, title->frame().maxY() + 20, p.sloganWidth, 15});
        slogan->setImage(imageNamed(p.slogan));
        picture->addSubview(slogan);
        // The last page lifts its caption to clear the start button. At a height of 667 the button
        // starts at 577 and the caption at 537, while the other captions sit at 597.
        const double captionY = k == 2 ? startFrame.minY() - 40 : dotsBottom - 60;
        auto caption = std::make_shared<Label>(Rect{0, captionY, w, 20});
        caption->font = Font::system(13);
        caption->textAlignment = TextAlignment::Center;
        caption->textColor = Color::white();
        caption->setText(p.caption);
        picture->addSubview(caption);
        myscrollView->addSubview(page);
        // Kept so that both ways of closing can remove the animations from every picture.
        pictures.push_back(picture);
        dongHua(picture);
    }
    startBtn = std::make_shared<Button>(startFrame);
    startBtn->setImage(imageNamed("wlbtn_start"));
    startBtn->accessibilityIdentifier = "wlbtn_start";
    startBtn->addTarget(this, &YTWelcomeViewController::WelcomelmgCilck, TouchUpInside);
    // Added after the pages, so it lies above the third one and scrolls with it. The dots go on
    // the root instead and stay put.
    myscrollView->addSubview(startBtn);
    root->addSubview(pageControl);
}

void YTWelcomeViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    // The endless swelling ends with the screen.
    stopped_ = true;
    // The flag is already set here, so a completion that runs because of the removal starts no new
    // swell.
    for (auto& p : pictures) p->removeAllAnimations();
}

void YTWelcomeViewController::scrollViewDidScroll(ScrollView& sv) {
    // The width check also guards the division below, for a call that comes before the view has a
    // size.
    if (&sv != myscrollView.get() || sv.bounds().width() <= 0) return;
    // Rounding down changes the dot only when the next page is fully in: at a width of 320, offset
    // 319 is still page 0 and 320 is page 1. Going back, the dot changes as soon as the page
    // starts to move.
    pageControl->setCurrentPage(int(std::floor(sv.contentOffset().x / sv.bounds().width())));
}

// Runs one cycle, five seconds up to 1.02 and five seconds back to normal size, then calls itself
// for the next. A stopped screen or a null picture ends the chain.
void YTWelcomeViewController::dongHua(const ImageViewPtr& picture) {
    if (stopped_ || !picture) return;
    ++swellSteps;
    // The completions hold weak references, since a strong one in an endless chain would keep the
    // screen alive for good. Each link locks them again and gives up if the screen is gone.
    std::weak_ptr<YTWelcomeViewController> weak = std::static_pointer_cast<YTWelcomeViewController>(shared_from_this());
    std::weak_ptr<ImageView> pic = picture;
    View::animate(5, 0, {}, [picture] { picture->setTransform(AffineTransform::scale(1.02, 1.02)); },
                  [weak, pic](bool finished) {
                      auto me = weak.lock();
                      auto p = pic.lock();
                      // An interrupted animation reports finished as false and ends the chain
                      // here, leaving the picture without the way back down.
                      if (!finished || !me || !p || me->stopped_) return;
                      View::animate(5, 0, {}, [p] { p->setTransform(AffineTransform::identity()); },
                                    [weak, pic](bool done) {
                                        auto again = weak.lock();
                                        // A picture that is gone locks to null, which dongHua
                                        // turns away.
                                        if (done && again) again->dongHua(pic.lock());
                                    });
                  });
}

void YTWelcomeViewController::WelcomelmgCilck(ViewPtr) {
    // Ends the swelling before the dismissal, so no cycle starts while the screen is closing;
    // viewDidDisappear repeats this without harm.
    stopped_ = true;
    for (auto& p : pictures) p->removeAllAnimations();
    dismissViewControllerAnimated(true);
}

}  // namespace earlier
