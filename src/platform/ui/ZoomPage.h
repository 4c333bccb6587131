#pragma once
// One page of a picture viewer: a picture that a double tap zooms to twice its
// scale (at most the largest) and back, that Ctrl+wheel zooms about the
// pointer (WheelPinch), and that a drag pans once zoomed; a drag that reaches
// its edge carries on into the pager around it (ScrollView). A single tap
// waits for the double tap to fail and then goes to onSingleTap.

#include <functional>
#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"

namespace plat {

class ZoomPage : public ScrollView, public ScrollViewDelegate {
public:
    explicit ZoomPage(Rect frame);
    PLAT_CLASS_NAME(ZoomPage)
    // A page that is its own scroll delegate.
    static std::shared_ptr<ZoomPage> create(Rect frame);

    ImageViewPtr zoomImageView;
    // The last double tap zoomed in.
    bool zoomedIn = false;
    std::function<void()> onSingleTap;

    ViewPtr viewForZoomingInScrollView(ScrollView& sv) override;
    void doubleTap();

protected:
    // For subclasses' create(): the page becomes its own delegate.
    static void adopt(const std::shared_ptr<ZoomPage>& page);
};

}  // namespace plat
