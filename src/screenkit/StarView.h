#pragma once
// One rating star filled from the left to a fraction: the full image over the
// left part, the empty one over the rest.

#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

class StarView : public plat::View {
public:
    StarView() { redraw(); }
    explicit StarView(plat::Rect frame) : plat::View(frame) { redraw(); }
    PLAT_CLASS_NAME(StarView)

    // "me_star11" and "me_star21" unless set, loaded on first use.
    plat::ImagePtr starHighLightImage();
    void setStarHighLightImage(plat::ImagePtr image);
    plat::ImagePtr starNormalImage();
    void setStarNormalImage(plat::ImagePtr image);

    double percent() const { return percent_; }
    // Stores the fraction (kept within 0..1) and redraws.
    void setPercent(double percent);

    // The left (fromLeft) or right part of the image, `fraction` of its width,
    // at the screen's scale; null when nothing is left of it.
    static plat::ImagePtr segmentImage(const plat::ImagePtr& image, double fraction, bool fromLeft);

    void layoutSubviews() override;

    // What the star shows now: the full part and the empty part.
    const plat::ImageViewPtr& fullPart() const { return full_; }
    const plat::ImageViewPtr& emptyPart() const { return empty_; }

protected:
    void boundsSizeChanged(plat::Size oldSize) override;

private:
    void redraw();
    plat::ImagePtr high_, normal_;
    double percent_ = 0;
    plat::ImageViewPtr full_, empty_;
};
