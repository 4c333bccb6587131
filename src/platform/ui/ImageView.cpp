/*
 * Works out which image to show from stored state and the run loop's clock. No timer advances the
 * frames: startAnimating records a start time, and each query derives the frame from the time
 * passed since. displayedImage prefers the running frame, then the highlighted image, then the
 * plain one.
 */
#include "platform/ui/ImageView.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"

namespace plat {

ImageView::ImageView() { setUserInteractionEnabled(false); }

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(ImagePtr image) : image_(std::move(image)) {
    setUserInteractionEnabled(false);
    if (image_) setFrame({{0, 0}, image_->size()});
}

double ImageView::cycle() const {
    if (animationDuration > 0) return animationDuration;
    return double(animationImages.size()) / 30.0;
}

void ImageView::startAnimating() {
    if (animationImages.empty()) return;
    animating_ = true;
    animationStart_ = RunLoop::main().now();
}

void ImageView::stopAnimating() { animating_ = false; }

bool ImageView::isAnimating() const {
    if (!animating_ || animationImages.empty()) return false;
    if (animationRepeatCount <= 0) return true;
    // A finite animation ends by the clock alone, with animating_ still true. 15 images with no
    // duration set and 2 repeats make a 0.5 s cycle, so this turns false 1 s after the start.
    return RunLoop::main().now() < animationStart_ + cycle() * animationRepeatCount;
}

int ImageView::currentAnimationFrame() const {
    if (!isAnimating()) return -1;
    double c = cycle();
    if (c <= 0) return 0;
    double t = std::fmod(RunLoop::main().now() - animationStart_, c);
    int n = static_cast<int>(animationImages.size());
    // With 4 images over 2 s, 2.6 s after the start t is 0.6, and 0.6 / 2 * 4 = 1.2 gives frame 1.
    int i = static_cast<int>(std::floor(t / c * n));
    return std::clamp(i, 0, n - 1);
}

ImagePtr ImageView::displayedImage() const {
    int f = currentAnimationFrame();
    if (f >= 0) return animationImages[size_t(f)];
    if (highlighted && highlightedImage) return highlightedImage;
    return image_;
}

Size ImageView::sizeThatFits(Size) const { return image_ ? image_->size() : Size{0, 0}; }

Size ImageView::intrinsicContentSize() const { return image_ ? image_->size() : Size{-1, -1}; }

}  // namespace plat
