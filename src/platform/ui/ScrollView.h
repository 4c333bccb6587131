#pragma once
// A scrolling view: bounds.origin is the content offset, as on the phone.
// Automation moves it with dragTo(), which sends the calls a finger would.

#include <memory>

#include "platform/ui/View.h"

namespace plat {

class ScrollView;

// Every method is optional (empty default).
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& sv) {}
    virtual void scrollViewWillBeginDragging(ScrollView& sv) {}
    virtual void scrollViewDidEndDragging(ScrollView& sv, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(ScrollView& sv) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& sv) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& sv) {}
    virtual void scrollViewDidZoom(ScrollView& sv) {}
    virtual ViewPtr viewForZoomingInScrollView(ScrollView& sv) { return nullptr; }
    virtual void scrollViewDidEndZooming(ScrollView& sv, const ViewPtr& view, double scale) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView& sv) { return true; }
};

class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(Rect frame);
    std::string className() const override { return "ScrollView"; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s) { contentSize_ = s; }
    Point contentOffset() const { return bounds().origin; }
    // Sets the offset as code does: didScroll when it changes; animated adds
    // didEndScrollingAnimation after the scroll time on the clock.
    void setContentOffset(Point p, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets e);
    EdgeInsets scrollIndicatorInsets;
    // The offsets the content may rest at (insets included).
    Point minContentOffset() const;
    Point maxContentOffset() const;
    // Brings a rectangle of the content into view.
    void scrollRectToVisible(Rect r, bool animated);

    bool pagingEnabled = false;
    bool bounces = true;
    bool alwaysBounceVertical = false;
    bool alwaysBounceHorizontal = false;
    bool scrollEnabled = true;
    bool showsHorizontalScrollIndicator = true;
    bool showsVerticalScrollIndicator = true;
    bool scrollsToTop = true;
    bool directionalLockEnabled = false;
    bool delaysContentTouches = true;
    bool canCancelContentTouches = true;
    double decelerationRate = 0.998;

    // Zoom.
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double s, bool animated = false);
    double minimumZoomScale = 1;
    double maximumZoomScale = 1;
    bool bouncesZoom = true;
    bool isZooming() const { return false; }

    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    bool isTracking() const { return dragging_; }

    void setDelegate(const std::shared_ptr<ScrollViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<ScrollViewDelegate> delegate() const { return delegate_.lock(); }

    // Driver entry: a finger drags the content to this offset and lets go.
    // Sends willBeginDragging, didScroll, didEndDragging(willDecelerate) and,
    // when it decelerates (paging snap or a moving offset), didEndDecelerating.
    // With paging on the offset snaps to the nearest page. Ignored (false)
    // when scrolling is disabled. Offsets are kept within the content unless
    // the view bounces (then they are still clamped when it comes to rest).
    bool dragTo(Point offset);

    // A finger moving the content step by step (the window's drags): begin,
    // move to each offset (past an edge the content follows at half the
    // finger's speed when it bounces), then let go with the finger's speed in
    // points a second. Letting go settles with the scroll time on the clock:
    // momentum, the nearest page (or the next one after a flick) and back
    // inside the content, whose insets the end-of-drag calls may have changed.
    bool beginDragging();
    void dragMoved(Point fingerOffset);
    void endDragging(Point velocity);
    // Ends a settle at once at its resting offset (the driver's drags).
    void finishDecelerating();
    // A finger landing on content still settling stops it where it is: true
    // when it was moving. Lifted without a drag, comeToRest then puts content
    // left between pages or past an edge at its rest, and ends the settle.
    bool stopMoving();
    void comeToRest();
    // A pinch to this scale, clamped to min/max; needs viewForZooming.
    bool pinchTo(double scale);

    // The page (horizontal) as paging pagers count it.
    int currentPage() const;

    static constexpr double kScrollAnimationDuration = 0.3;
    // Points a second from which a finger lifting is a flick.
    static constexpr double kFlickSpeed = 250;

protected:
    // Subclasses (tables, collections) lay out when the offset moves.
    virtual void contentOffsetChanged() {}

private:
    void applyOffset(Point p);
    Point clampOffset(Point p) const;
    Point rubberBand(Point p) const;
    void settleStep(uint64_t run);
    Point settleFrom_, settleTo_;
    double settleStart_ = 0;
    uint64_t settleRun_ = 0;
    bool settling_ = false;
    Size contentSize_;
    EdgeInsets contentInset_;
    double zoomScale_ = 1;
    bool dragging_ = false;
    bool decelerating_ = false;
    std::weak_ptr<ScrollViewDelegate> delegate_;
};

}  // namespace plat
