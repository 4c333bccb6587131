#pragma once
// Stand-in for the outside image cropper: a presented screen showing one
// picture under a crop frame. Finishing gives the part of the picture the
// frame covers (here: the frame's proportions, centred on the picture, as the
// cropper shows it before any pinch); cancelling gives nothing.

#include <functional>

#include "platform/media/Image.h"
#include "platform/ui/ViewController.h"

namespace plat {

class ImageCropperViewController : public ViewController {
public:
    ImageCropperViewController(ImagePtr image, Rect cropFrame, double limitScaleRatio);
    std::string className() const override { return "ImageCropperViewController"; }

    const ImagePtr& originalImage() const { return image_; }
    Rect cropFrame() const { return cropFrame_; }
    double limitScaleRatio() const { return limitScale_; }

    std::function<void(ImageCropperViewController&, const ImagePtr& cropped)> onFinish;
    std::function<void(ImageCropperViewController&)> onCancel;

    // The person's side.
    bool finish();
    bool cancel();

    // The centred part of the upright image with the frame's proportions.
    static ImagePtr cropToFrame(const ImagePtr& image, Rect cropFrame);

private:
    ImagePtr image_;
    Rect cropFrame_;
    double limitScale_;
};

}  // namespace plat
