/*
 * Lays pictures side by side in a paging scroll view and turns them on a repeating timer. current_
 * ties the parts together: showPage sets it for the timer, settledOnPage sets it after a drag,
 * both move the dots to match, and a tap reports it. A drag drops the timer, and settling on a
 * page starts a new one if there was one before.
 */
#include "discover/YTCycleBannerView.h"

#include <algorithm>

#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

YTCycleBannerView::YTCycleBannerView(Rect frame, std::vector<std::string> imageURLs, const std::string& placeholder)
    : View(frame), urls_(std::move(imageURLs)) {
    setClipsToBounds(true);
    const double w = frame.width(), h = frame.height();
    scroll_ = std::make_shared<ScrollView>(Rect{0, 0, w, h});
    scroll_->pagingEnabled = true;
    scroll_->showsHorizontalScrollIndicator = false;
    scroll_->showsVerticalScrollIndicator = false;
    // One frame width per picture makes each paging step one picture: three pictures at width 320
    // give 960, the last starting at 640.
    scroll_->setContentSize({w * double(urls_.size()), h});
    addSubview(scroll_);
    auto ph = placeholder.empty() ? nullptr : imageNamed(placeholder);
    for (size_t i = 0; i < urls_.size(); ++i) {
        auto iv = std::make_shared<ImageView>(Rect{w * double(i), 0, w, h});
        iv->setContentMode(ContentMode::ScaleAspectFill);
        iv->setClipsToBounds(true);
        setImageWithURL(iv, urls_[i], ph);
        scroll_->addSubview(iv);
        pictures_.push_back(iv);
    }
    dots_ = std::make_shared<PageControl>(Rect{0, h - 20, w, 20});
    dots_->setNumberOfPages(int(urls_.size()));
    dots_->setCurrentPageIndicatorTintColor(Color::rgb(31, 132, 223));
    dots_->setPageIndicatorTintColor(Color::white());
    dots_->setUserInteractionEnabled(false);
    addSubview(dots_);

    auto tap = std::make_shared<TapGestureRecognizer>([this](const GestureRecognizerPtr&) {
        // With no pictures current_ is 0 and the comparison fails, so a tap reports nothing.
        if (onSelect && current_ < urls_.size()) onSelect(current_);
    });
    addGestureRecognizer(tap);
}

YTCycleBannerView::~YTCycleBannerView() { stopAutoScroll(); }

void YTCycleBannerView::startAutoScroll() {
    // Calling this twice must not leave two timers turning the same pages.
    stopAutoScroll();
    if (urls_.size() < 2) return;
    // The timer holds the banner weakly; a strong reference would keep the banner alive for as
    // long as the timer repeats.
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = RunLoop::main().scheduleTimer(kInterval, true, [weak](Timer& t) {
        auto self = std::static_pointer_cast<YTCycleBannerView>(weak.lock());
        if (!self) {
            t.invalidate();
            return;
        }
        // Wraps at the end: with three pictures, index 2 is followed by 0.
        self->showPage((self->current_ + 1) % self->urls_.size());
    });
    if (!window()) timer_->setFireDate(kDistantFuture);  // starts turning once shown
}

bool YTCycleBannerView::isTurning() const {
    // A timer parked at kDistantFuture is still valid, so validity alone would count a covered
    // banner as turning.
    return timer_ && timer_->isValid() && timer_->fireDate() < kDistantFuture;
}

void YTCycleBannerView::didMoveToWindow() {
    // Done here because no shared_ptr owns the banner yet while its constructor runs.
    if (scroll_ && !scroll_->delegate()) scroll_->setDelegate(plat::sharedAs<ScrollViewDelegate>(this));
    // A banner under another screen (its view taken out of the window) does
    // not turn: no wake-ups and no frames for pages nobody sees. Shown again,
    // it waits a whole interval before turning.
    if (!timer_ || !timer_->isValid()) return;
    timer_->setFireDate(window() ? RunLoop::main().now() + kInterval : kDistantFuture);
}

void YTCycleBannerView::stopAutoScroll() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void YTCycleBannerView::showPage(size_t index) {
    if (index >= urls_.size()) return;
    current_ = index;
    scroll_->setContentOffset({bounds().width() * double(index), 0});
    dots_->setCurrentPage(int(index));
}


void YTCycleBannerView::scrollViewWillBeginDragging(ScrollView&) {
    // A new drag may begin before the last one settled, when the timer is already gone; the "or"
    // keeps the earlier wish to resume.
    resumeAfterDrag_ = resumeAfterDrag_ || timer_ != nullptr;
    stopAutoScroll();
}

void YTCycleBannerView::scrollViewDidEndDragging(ScrollView&, bool willDecelerate) {
    // If the pages still glide, settling waits for scrollViewDidEndDecelerating.
    if (!willDecelerate) settledOnPage();
}

void YTCycleBannerView::scrollViewDidEndDecelerating(ScrollView&) { settledOnPage(); }

void YTCycleBannerView::settledOnPage() {
    // Without pictures the upper bound of the clamp below would be -1, less than its lower bound.
    if (urls_.empty()) return;
    const int page = scroll_->currentPage();
    current_ = size_t(std::clamp(page, 0, int(urls_.size()) - 1));
    dots_->setCurrentPage(int(current_));
    if (resumeAfterDrag_) {
        resumeAfterDrag_ = false;
        startAutoScroll();
    }
}
