/*
 * Builds a full-screen pager from a single list of page sources. sources() turns the mode and the
 * opener's arrays into that list; viewDidLoad makes one zoomable page per entry, opens on the
 * requested one and writes the counter, which the scroll callback then keeps current. The pages
 * are built once, so the arrays, the mode and the start index must be set before the view loads.
 */
#include "discover/YTPhotoScrollViewController.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Window.h"

using namespace plat;

// Pages are made here because adopt takes the owning shared_ptr, which does not exist yet inside a
// constructor.
std::shared_ptr<YTZoomScrollView> YTZoomScrollView::create(Rect frame) {
    auto page = std::make_shared<YTZoomScrollView>(frame);
    adopt(page);
    return page;
}

std::string YTPhotoScrollViewController::slaveAddress(const std::string& address) {
    // "a.jpg" has five characters, so the cut is at 1 and gives "a_slave.jpg". Under four
    // characters the cut is at 0 and "_slave" goes in front.
    const size_t at = address.size() >= 4 ? address.size() - 4 : 0;
    return address.substr(0, at) + "_slave" + address.substr(at);
}

std::vector<YTPhotoScrollViewController::PageSource> YTPhotoScrollViewController::sources() const {
    std::vector<PageSource> out;
    // Remote pictures come first and imgIndex counts through both groups: with two remote and
    // three given images, index 2 is the first given one.
    if (isWonderful == "Wonderful") {
        for (size_t i = 0; i < dataImgArray.count(); ++i) out.push_back({dataImgArray[i]["img"].stringValue(), nullptr, true});
        for (auto& img : imgImages) out.push_back({"", img, false});
    } else if (isWonderful == "jingcai") {
        for (size_t i = 0; i < imgArray.count(); ++i) out.push_back({slaveAddress(imgArray[i].stringValue()), nullptr, false});
    } else if (isImage) {
        for (auto& img : imgImages) out.push_back({"", img, false});
    } else {
        for (size_t i = 0; i < imgArray.count(); ++i) out.push_back({imgArray[i].stringValue(), nullptr, false});
    }
    return out;
}

// Counted from the inputs and not from pages, so it also answers before the view has loaded.
size_t YTPhotoScrollViewController::pageCount() const { return sources().size(); }

void YTPhotoScrollViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    auto bar = addNav("", kLeftBack, kNone);
    root->addSubview(bar);
    bar->setBackgroundColor(Color::clear());
    if (titleLab) titleLab->textColor = Color::white();
    if (nav_leftBtn) nav_leftBtn->setImage(imageNamed("icon_fhano"));
    if (nav_fengexiaLab) nav_fengexiaLab->setAlpha(0);
    root->setBackgroundColor(Color::white(0, 0.7));

    scrollView = std::make_shared<ScrollView>(Rect{0, 0, W, H});
    scrollView->pagingEnabled = true;
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->showsVerticalScrollIndicator = false;
    scrollView->setDelegate(sharedAs<ScrollViewDelegate>(this));
    root->addSubview(scrollView);
    // The bar was added first and the full-size scroll view now covers it; the back button has to
    // be in front to be tapped.
    root->bringSubviewToFront(bar);

    const auto list = sources();
    for (size_t i = 0; i < list.size(); ++i) {
        auto page = YTZoomScrollView::create({W * double(i), 0, W, H});
        if (list[i].image)
            page->zoomImageView->setImage(list[i].image);
        else
            setImageWithURL(page->zoomImageView, list[i].url);
        if (list[i].remote) page->setBackgroundColor(Color::red());
        scrollView->addSubview(page);
        pages.push_back(page);
    }
    scrollView->setContentSize({W * double(list.size()), H});

    // An index outside the pictures opens on the nearest one that exists.
    int64_t first = list.empty() ? 0 : std::clamp<int64_t>(imgIndex, 0, int64_t(list.size()) - 1);
    // With five pictures, width 320 and imgIndex 7, first is 4 and the offset 1280.
    scrollView->setContentOffset({W * double(first), 0});

    // The two labels each fill half the width and align towards the middle, so "3 " and " /8" read
    // as one counter.
    pageLab = std::make_shared<Label>(Rect{0, 0, W / 2, 40});
    pageLab->setCenter({W / 4, H - 40});
    pageLab->font = Font::boldSystem(20);
    pageLab->textColor = Color::white();
    pageLab->textAlignment = TextAlignment::Right;
    pageLab->setText(format("%d ", list.empty() ? 0 : first + 1));
    root->addSubview(pageLab);
    totalLab = std::make_shared<Label>(Rect{0, 0, W / 2, 40});
    totalLab->setCenter({W * 3 / 4, H - 40});
    totalLab->font = Font::system(14);
    totalLab->textColor = Color::white(0.8);
    totalLab->textAlignment = TextAlignment::Left;
    totalLab->setText(format(" /%d", int64_t(list.size())));
    root->addSubview(totalLab);
}

bool YTPhotoScrollViewController::performEscape() {
    backClick(nav_leftBtn);
    return true;
}

void YTPhotoScrollViewController::scrollViewDidEndDecelerating(ScrollView& sv) {
    const double W = sv.bounds().width();
    // The delegate is set before pageLab is made, and the width is a divisor below.
    if (W <= 0 || !pageLab) return;
    // Pages count from 0 and the label from 1: offset 640 at width 320 is page 2, shown as 3.
    pageLab->setText(format("%d ", int64_t(std::floor(sv.contentOffset().x / W)) + 1));
}
