#pragma once
// A picture, or a frame animation that runs on the run loop's clock.

#include <vector>

#include "platform/media/Image.h"
#include "platform/ui/View.h"

namespace plat {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(Rect frame);
    // Sized to the image.
    explicit ImageView(ImagePtr image);
    std::string className() const override { return "ImageView"; }

    ImagePtr image() const { return image_; }
    void setImage(ImagePtr img) { image_ = std::move(img); }
    ImagePtr highlightedImage;
    bool highlighted = false;

    // Frame animation. A repeat count of 0 repeats without end; the duration
    // defaults to 1/30 s per image when 0.
    std::vector<ImagePtr> animationImages;
    double animationDuration = 0;
    int animationRepeatCount = 0;
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    // The frame showing now (by the clock), -1 when not animating.
    int currentAnimationFrame() const;
    // What a person sees: the current frame, else the (highlighted) image.
    ImagePtr displayedImage() const;

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override;

private:
    double cycle() const;
    ImagePtr image_;
    bool animating_ = false;
    double animationStart_ = 0;
};

using ImageViewPtr = std::shared_ptr<ImageView>;

}  // namespace plat
