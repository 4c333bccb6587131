/*
 * Builds a zoomable picture page: one image view filling the page, with a double-tap and a
 * single-tap recogniser on it. create makes the page and then adopts it as its own delegate, so
 * that questions about which view zooms come back to viewForZoomingInScrollView.
 */
#include "platform/ui/ZoomPage.h"

#include <algorithm>

#include "platform/ui/TapCount.h"

namespace plat {

ZoomPage::ZoomPage(Rect frame) : ScrollView(frame) {
    showsHorizontalScrollIndicator = false;
    showsVerticalScrollIndicator = false;
    minimumZoomScale = 1;
    maximumZoomScale = 3;
    zoomImageView = std::make_shared<ImageView>(Rect{0, 0, frame.width(), frame.height()});
    zoomImageView->setContentMode(ContentMode::ScaleAspectFit);
    zoomImageView->setUserInteractionEnabled(true);
    addSubview(zoomImageView);

    auto twice = std::make_shared<TapGestureRecognizer>();
    twice->numberOfTapsRequired = 2;
    twice->addTarget([this](const GestureRecognizerPtr&) { doubleTap(); });
    zoomImageView->addGestureRecognizer(twice);
    // A single tap waits for the double tap to fail.
    auto once = std::make_shared<WaitingTapGestureRecognizer>();
    once->requireGestureRecognizerToFail(twice);
    once->addTarget([this](const GestureRecognizerPtr&) {
        if (onSingleTap) onSingleTap();
    });
    zoomImageView->addGestureRecognizer(once);
}

std::shared_ptr<ZoomPage> ZoomPage::create(Rect frame) {
    auto page = std::make_shared<ZoomPage>(frame);
    adopt(page);
    return page;
}

void ZoomPage::adopt(const std::shared_ptr<ZoomPage>& page) {
    // Runs after make_shared, as the constructor has no shared_ptr to the page yet. The pointer
    // shares the page's own count, so the page is not deleted twice.
    page->setDelegate(std::shared_ptr<ScrollViewDelegate>(page, static_cast<ScrollViewDelegate*>(page.get())));
}

ViewPtr ZoomPage::viewForZoomingInScrollView(ScrollView&) { return zoomImageView; }

void ZoomPage::doubleTap() {
    // zoomedIn decides, not the scale: 1 goes to 2, and the next double tap back to 1. From 1.8
    // with zoomedIn false, 3.6 is cut to the largest scale, 3.
    if (!zoomedIn)
        setZoomScale(std::min(zoomScale() * 2, maximumZoomScale), true);
    else
        setZoomScale(minimumZoomScale, true);
    zoomedIn = !zoomedIn;
}

}  // namespace plat
