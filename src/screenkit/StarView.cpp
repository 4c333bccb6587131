/*
 * Draws a star as two image views side by side, a filled left part and an empty right part,
 * divided at percent_. Changes of fraction, image or size all end in redraw, which makes the views
 * on first need and then sets their images, frames and visibility.
 */
#include "screenkit/StarView.h"

#include <algorithm>
#include <cmath>

#include "platform/media/ImageCodec.h"
#include "platform/media/ImageOps.h"
#include "platform/ui/Window.h"

using namespace plat;

ImagePtr StarView::starHighLightImage() {
    if (!high_) high_ = imageNamed("me_star11");
    return high_;
}

void StarView::setStarHighLightImage(ImagePtr image) {
    // A null image brings the default back, since the getter loads it again when redraw asks.
    high_ = std::move(image);
    redraw();
}

ImagePtr StarView::starNormalImage() {
    if (!normal_) normal_ = imageNamed("me_star21");
    return normal_;
}

void StarView::setStarNormalImage(ImagePtr image) {
    normal_ = std::move(image);
    redraw();
}

void StarView::setPercent(double percent) {
    // Callers pass 0..1; anything else is held to the nearest end.
    percent_ = std::isnan(percent) ? 0 : std::clamp(percent, 0.0, 1.0);
    setNeedsDisplay();
    redraw();
}

void StarView::layoutSubviews() { redraw(); }

void StarView::boundsSizeChanged(Size) { redraw(); }

ImagePtr StarView::segmentImage(const ImagePtr& image, double fraction, bool fromLeft) {
    // Written as a negation so that NaN is refused too.
    if (!image || !(fraction > 0)) return nullptr;
    fraction = std::min(fraction, 1.0);
    const double scale = Screen::scale() > 0 ? Screen::scale() : 1;
    Size size = image->size();
    // Redrawn at the screen's scale first, so the cut below is measured in the pixels of that
    // copy.
    auto upright = scaledToSize(*image, size, scale);
    if (!upright) return nullptr;
    const double pw = upright->pixelWidth(), ph = upright->pixelHeight();
    const double partW = pw * fraction;
    // For an image 60 pixels wide, 0.25 from the left takes 0 to 15, and 0.75 from the right takes
    // 15 to 60, so the two parts meet.
    Rect part = fromLeft ? Rect{0, 0, partW, ph} : Rect{pw - partW, 0, partW, ph};
    return cropped(*upright, part);
}

void StarView::redraw() {
    const double w = bounds().width(), h = bounds().height();
    if (!full_) {
        full_ = std::make_shared<ImageView>();
        full_->setUserInteractionEnabled(false);
        addSubview(full_);
    }
    if (!empty_) {
        empty_ = std::make_shared<ImageView>();
        empty_->setUserInteractionEnabled(false);
        addSubview(empty_);
    }
    if (percent_ >= 1) {
        full_->setImage(starHighLightImage());
        full_->setFrame({0, 0, w, h});
        full_->setHidden(false);
        // The unused view is hidden rather than cleared, so each branch must set both hidden
        // flags.
        empty_->setHidden(true);
    } else if (percent_ <= 0) {
        empty_->setImage(starNormalImage());
        empty_->setFrame({0, 0, w, h});
        empty_->setHidden(false);
        full_->setHidden(true);
    } else {
        // A star 20 wide at 0.25 splits at 5: the full part is 5 wide and the empty one 15,
        // matching the image parts, so neither is stretched sideways against the other.
        const double split = w * percent_;
        full_->setImage(segmentImage(starHighLightImage(), percent_, true));
        full_->setFrame({0, 0, split, h});
        full_->setHidden(false);
        empty_->setImage(segmentImage(starNormalImage(), 1 - percent_, false));
        empty_->setFrame({split, 0, w - split, h});
        empty_->setHidden(false);
    }
}
