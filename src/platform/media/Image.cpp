#include "platform/media/Image.h"

#include <cmath>

#include "platform/media/ImageCodec.h"

namespace plat {

Image::Image(int pixelWidth, int pixelHeight, std::vector<uint8_t> rgba, double scale, ImageOrientation orientation)
    : w_(std::max(0, pixelWidth)),
      h_(std::max(0, pixelHeight)),
      scale_(std::isfinite(scale) && scale > 0 ? scale : 1),
      orientation_(orientation) {
    if (w_ == 0 || h_ == 0) w_ = h_ = 0;
    // A short or long buffer would make every reader bounds-check; fix it once here.
    rgba.resize(static_cast<size_t>(w_) * h_ * 4, 0);
    px_ = std::make_shared<const std::vector<uint8_t>>(std::move(rgba));
}

Size Image::size() const {
    double w = w_ / scale_, h = h_ / scale_;
    switch (orientation_) {
        case ImageOrientation::Left:
        case ImageOrientation::Right:
        case ImageOrientation::LeftMirrored:
        case ImageOrientation::RightMirrored:
            return {h, w};
        default:
            return {w, h};
    }
}

std::array<uint8_t, 4> Image::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return {0, 0, 0, 0};
    const uint8_t* p = px_->data() + (static_cast<size_t>(y) * w_ + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

std::shared_ptr<void> Image::drawCache() const {
    std::lock_guard lock(drawCache_.mu);
    return drawCache_.value;
}

void Image::setDrawCache(std::shared_ptr<void> cache, size_t bytes) const {
    std::lock_guard lock(drawCache_.mu);
    const size_t was = drawCache_.bytes;
    drawCache_.bytes = cache ? bytes : 0;
    drawCache_.value = std::move(cache);
    if (drawCache_.tally) *drawCache_.tally += static_cast<long long>(drawCache_.bytes) - static_cast<long long>(was);
}

void Image::countDrawBytesIn(ByteTally tally) const {
    std::lock_guard lock(drawCache_.mu);
    if (drawCache_.tally == tally) return;
    const auto bytes = static_cast<long long>(drawCache_.bytes);
    if (drawCache_.tally) *drawCache_.tally -= bytes;
    drawCache_.tally = std::move(tally);
    if (drawCache_.tally) *drawCache_.tally += bytes;
}

size_t Image::drawCacheBytes() const {
    std::lock_guard lock(drawCache_.mu);
    return drawCache_.bytes;
}

ImagePtr Image::withCapInsets(EdgeInsets caps) const {
    auto copy = std::make_shared<Image>(*this);
    copy->caps_ = caps;
    return copy;
}

ImagePtr Image::withName(std::string name) const {
    auto copy = std::make_shared<Image>(*this);
    copy->name_ = std::move(name);
    return copy;
}

ImagePtr Image::withOrientation(ImageOrientation o) const {
    auto copy = std::make_shared<Image>(*this);
    copy->orientation_ = o;
    return copy;
}

ImagePtr Image::solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    w = std::max(0, w);
    h = std::max(0, h);
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = a;
    }
    return std::make_shared<Image>(w, h, std::move(px));
}

ImagePtr Image::named(const std::string& name) { return imageNamed(name); }

}  // namespace plat
