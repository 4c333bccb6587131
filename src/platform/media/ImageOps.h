#pragma once
// Pixel operations on images: resampling, cropping, orientation repair, blur
// and compositing. Each returns a new image and leaves its input alone.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/media/Image.h"
#include "platform/ui/Color.h"

namespace plat {

// Resamples the stored pixels to w x h (area average when shrinking, bilinear
// when growing, in premultiplied alpha so edges do not darken). Keeps scale and
// orientation. Null when either side is not positive.
ImagePtr scaledToPixels(const Image& image, int w, int h);
// Upright (orientation applied) and resampled to size points at the given scale.
ImagePtr scaledToSize(const Image& image, Size size, double scale = 1);

// A rectangle of the stored pixels (rounded to whole pixels and clipped to the
// image); null when nothing of it lies inside.
ImagePtr cropped(const Image& image, Rect pixelRect);

// The image with its pixels rotated and flipped as its orientation says, and
// orientation Up. An Up image is returned as the same object.
ImagePtr fixOrientation(const ImagePtr& image);
// Always a new image.
ImagePtr fixOrientation(const Image& image);

// Box blur: box size = int(radius x scale), made odd; run `iterations` times
// in both directions with edges extended. A tint with alpha above 0 is then
// added (plus-lighter) at alpha 0.25. An empty image comes back as itself.
ImagePtr blurred(const ImagePtr& image, double radius, unsigned iterations, std::optional<Color> tint = std::nullopt);
// The box size blurred() uses for a radius at a scale.
int blurBoxSize(double radius, double scale);

// Pixels of Cairo's premultiplied native-endian ARGB (a drawn frame) as
// straight RGBA; in and out may be the same.
void straightFromPremultiplied(const uint8_t* in, size_t pixels, uint8_t* out);

// overlay drawn over base (source-over) with its top-left at pixel (x, y);
// the result has base's size, scale and orientation.
ImagePtr composited(const Image& base, const Image& overlay, int x, int y);

}  // namespace plat
