#include "platform/media/ImageCropper.h"

#include <algorithm>
#include <cmath>

#include "platform/media/ImageOps.h"

namespace plat {

ImageCropperViewController::ImageCropperViewController(ImagePtr image, Rect cropFrame, double limitScaleRatio)
    : image_(std::move(image)), cropFrame_(cropFrame), limitScale_(limitScaleRatio) {}

ImagePtr ImageCropperViewController::cropToFrame(const ImagePtr& image, Rect frame) {
    if (!image || frame.width() <= 0 || frame.height() <= 0)
        return nullptr;
    auto upright = fixOrientation(image);
    const int w = upright->pixelWidth(), h = upright->pixelHeight();
    if (w <= 0 || h <= 0)
        return nullptr;
    const double aspect = frame.width() / frame.height();
    int cw = w, ch = static_cast<int>(std::lround(w / aspect));
    if (ch > h) {
        ch = h;
        cw = std::max(1, static_cast<int>(std::lround(h * aspect)));
    }
    ch = std::max(1, ch);
    return cropped(*upright, Rect{double((w - cw) / 2), double((h - ch) / 2), double(cw), double(ch)});
}

bool ImageCropperViewController::finish() {
    if (!onFinish)
        return false;
    auto keep = shared_from_this();
    onFinish(*this, cropToFrame(image_, cropFrame_));
    return true;
}

bool ImageCropperViewController::cancel() {
    if (!onCancel)
        return false;
    auto keep = shared_from_this();
    onCancel(*this);
    return true;
}

}  // namespace plat
