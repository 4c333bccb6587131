/*
 * Builds a sideways pager of full-size pictures, with a bar, page dots and a button laid over it.
 * viewDidLoad does the whole layout, taking its picture names from pictureNames by the view's
 * height. After that two events drive the screen: a swipe that comes to rest moves the dots, and a
 * tap on the button pushes a new application form onto the navigation stack.
 */
#include "guide/YTGuideApplicationViewController.h"

#include <algorithm>

#include "guide/YTGuideApplicationTwoViewController.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"

using namespace plat;

namespace {
const Color kBlue = Color::rgb(27, 159, 252);
}

// A height of exactly 480 still takes the short set, giving "RequestWizard4S1" to
// "RequestWizard4S4"; 481 gives "RequestWizard5s1" and so on. Numbering starts at 1, while
// viewDidLoad indexes the list from 0.
std::vector<std::string> YTGuideApplicationViewController::pictureNames(double viewHeight) {
    // The tall set is spelt with a lower-case "s".
    const std::string prefix = viewHeight <= 480 ? "RequestWizard4S" : "RequestWizard5s";
    std::vector<std::string> names;
    for (int i = 1; i <= kPages; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

void YTGuideApplicationViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double w = root->bounds().width(), h = root->bounds().height();

    scrollView = std::make_shared<ScrollView>(Rect{0, 0, w, h});
    scrollView->pagingEnabled = true;
    scrollView->bounces = false;
    scrollView->showsHorizontalScrollIndicator = false;
    // Without the delegate, scrollViewDidEndDecelerating is not delivered and the dots stay on the
    // first page.
    scrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    scrollView->setContentSize({w * kPages, h});
    root->addSubview(scrollView);
    const auto names = pictureNames(h);
    for (int i = 0; i < kPages; ++i) {
        auto page = std::make_shared<ImageView>(Rect{w * i, 0, w, h});
        page->setImage(imageNamed(names[size_t(i)]));
        page->setContentMode(ContentMode::ScaleAspectFill);
        page->setClipsToBounds(true);
        scrollView->addSubview(page);
    }
    // The bar sits over the pictures.
    root->addSubview(addNav("成为发布者", kLeftBack, kNone));

    // Added to the root rather than to the scroll view, so the dots stay put while the pictures
    // slide beneath them.
    pageControl = std::make_shared<PageControl>(Rect{0, h - 80, w, 20});
    pageControl->setNumberOfPages(kPages);
    pageControl->setCurrentPage(0);
    pageControl->setUserInteractionEnabled(false);
    pageControl->setCurrentPageIndicatorTintColor(kBlue);
    pageControl->setPageIndicatorTintColor(Color::lightGray());
    root->addSubview(pageControl);

    auto button = std::make_shared<Button>(Rect{0, h - 50, w, 50});
    button->setBackgroundColor(kBlue);
    button->accessibilityIdentifier = "guideApply";
    button->addTarget(this, &YTGuideApplicationViewController::guideCilck, TouchUpInside);
    // The caption: text then the picture, centred, not taking touches; as
    // wide as the text needs, so the text is never cut.
    const std::string title = "成为云途星球向导";
    const Font font = Font::system(15);
    const double textW = labelAutoCalculateRectWith(title, font, {w, 50}).width;
    // The 24 points are a gap of 4 plus the 20-point icon. A text 120 wide gives a caption of 144;
    // one 100 wide would give 124, so the minimum of 130 applies.
    const double captionW = std::max(130.0, textW + 24);
    auto caption = std::make_shared<View>(Rect{(w - captionW) / 2, 0, captionW, 50});
    caption->setUserInteractionEnabled(false);
    auto text = std::make_shared<Label>(Rect{0, 0, textW, 50});
    text->font = font;
    text->textColor = Color::white();
    text->setText(title);
    caption->addSubview(text);
    auto icon = std::make_shared<ImageView>(Rect{textW + 4, 15, 20, 20});
    icon->setImage(imageNamed("person_main_pic_bjgrzl"));
    icon->setContentMode(ContentMode::ScaleAspectFit);
    caption->addSubview(icon);
    button->addSubview(caption);
    root->addSubview(button);
}

void YTGuideApplicationViewController::guideCilck(ViewPtr) {
    if (auto nav = navigationController())
        nav->pushViewController(std::make_shared<YTGuideApplicationTwoViewController>(), true);
}

// Dividing by the screen width gives the page when the view spans the screen: at width 320, an
// offset of 640 gives page 2, the third dot. The cast drops any fraction, and a zero width falls
// back to page 0.
void YTGuideApplicationViewController::scrollViewDidEndDecelerating(ScrollView& sv) {
    const double screenWidth = Screen::size().width;
    pageControl->setCurrentPage(screenWidth > 0 ? static_cast<int>(sv.contentOffset().x / screenWidth) : 0);
}
