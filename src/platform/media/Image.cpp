/*
 * Keeps an image's pixels in one of three forms: straight RGBA given at once, premultiplied rows
 * kept alive by an owner, or a function that makes them on first use. rgba() turns each form into
 * straight RGBA, and the making or converting happens once under call_once. Bad sizes or missing
 * sources give an empty 0 by 0 image, not a null pointer. The with... methods copy the image and
 * change one property, sharing the pixel storage. A draw cache and its byte count are kept beside
 * the pixels under their own mutex.
 */
#include "platform/media/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/media/ImageCodec.h"
#include "platform/media/ImageOps.h"

namespace plat {

namespace {

// One premultiplied pixel as straight RGBA.
std::array<uint8_t, 4> premultipliedAt(const uint8_t* p) {
    std::array<uint8_t, 4> out;
    straightFromPremultiplied(p, 1, out.data());
    return out;
}

// rgba() returns a reference, so an empty image needs a vector that outlives the call; this one is
// never destroyed.
const std::vector<uint8_t>& noPixels() {
    static const auto* none = new std::vector<uint8_t>;
    return *none;
}

}  // namespace

Image::Serial::Serial() {
    // Counting starts at 1, so 0 is not handed out. Relaxed order is enough because only the
    // number's uniqueness matters, not what other threads see around it.
    static std::atomic<uint64_t> next{1};
    value = next.fetch_add(1, std::memory_order_relaxed);
}

Image::Image(int pixelWidth, int pixelHeight, std::vector<uint8_t> rgba, double scale, ImageOrientation orientation)
    : w_(std::max(0, pixelWidth)),
      h_(std::max(0, pixelHeight)),
      scale_(std::isfinite(scale) && scale > 0 ? scale : 1),
      orientation_(orientation) {
    // One zero side empties both, so 0 by 5 becomes 0 by 0 and no reader meets a half-empty size.
    if (w_ == 0 || h_ == 0) w_ = h_ = 0;
    // A short or long buffer would make every reader bounds-check; fix it once here.
    rgba.resize(static_cast<size_t>(w_) * h_ * 4, 0);
    px_ = std::make_shared<const std::vector<uint8_t>>(std::move(rgba));
}

// The rows are not copied: `owner` is held so that `rows` stays valid as long as the image or a
// copy needs it.
std::shared_ptr<Image> Image::overPremultipliedRows(int pixelWidth, int pixelHeight, int stride,
                                                   const uint8_t* rows, std::shared_ptr<void> owner, double scale) {
    std::shared_ptr<Image> image(new Image);
    image->scale_ = std::isfinite(scale) && scale > 0 ? scale : 1;
    // A row must hold its pixels: a width of 10 needs a stride of at least 40 bytes. Otherwise the
    // image stays 0 by 0 with only its scale set.
    if (pixelWidth <= 0 || pixelHeight <= 0 || !rows || stride < pixelWidth * 4) return image;
    image->w_ = pixelWidth;
    image->h_ = pixelHeight;
    image->rows_ = std::make_shared<Rows>();
    image->rows_->data = rows;
    image->rows_->stride = stride;
    image->rows_->owner = std::move(owner);
    return image;
}

// The owner goes out with the pointer, so the rows can outlive the image in the caller's hands.
Image::PremultipliedRows Image::premultipliedRows() const {
    if (!rows_) return {};
    return {rows_->data, rows_->stride, rows_->owner};
}

std::shared_ptr<Image> Image::later(int pixelWidth, int pixelHeight, std::function<std::vector<uint8_t>()> make,
                                    double scale) {
    std::shared_ptr<Image> image(new Image);
    image->scale_ = std::isfinite(scale) && scale > 0 ? scale : 1;
    // The size must be known before the pixels are, since size() and the bounds checks use it
    // without running `make`.
    if (pixelWidth <= 0 || pixelHeight <= 0 || !make) return image;
    image->w_ = pixelWidth;
    image->h_ = pixelHeight;
    image->later_ = std::make_shared<Later>();
    image->later_->make = std::move(make);
    return image;
}

std::shared_ptr<Image> Image::later(int pixelWidth, int pixelHeight, std::function<std::vector<uint8_t>()> make,
                                    double scale, RowsMaker makeRows) {
    auto image = later(pixelWidth, pixelHeight, std::move(make), scale);
    // An empty image has no `later_`, and the row maker is then dropped.
    if (image->later_) image->later_->makeRows = std::move(makeRows);
    return image;
}

// Fills the caller's rows without making the straight pixels first. False means nothing was gained
// this way and the caller has to use rgba().
bool Image::makePremultipliedRows(uint8_t* rows, size_t stride) const {
    if (!later_ || !rows || stride < static_cast<size_t>(w_) * 4) return false;
    Later& l = *later_;
    RowsMaker makeRows;
    {
        std::lock_guard lock(l.mu);
        // Once the pixels exist the row maker is gone. It is copied under the lock because rgba()
        // clears it under the same one, and called after the lock is released, so a slow maker
        // holds nobody up.
        if (l.made) return false;
        makeRows = l.makeRows;
    }
    return makeRows && makeRows(rows, stride);
}

const std::vector<uint8_t>& Image::rgba() const {
    if (px_) return *px_;
    if (later_) {
        Later& l = *later_;
        // Threads that arrive together wait here for one run of `make`, so the reference returned
        // below is to finished pixels.
        std::call_once(l.once, [&] {
            std::vector<uint8_t> px = l.make();
            const size_t want = static_cast<size_t>(w_) * h_ * 4;
            // A maker that returns the wrong size yields transparent black at the promised size,
            // so pixel() cannot index past the end.
            if (px.size() != want) px.assign(want, 0);
            std::lock_guard lock(l.mu);
            l.px = std::move(px);
            l.made = true;
            // What they captured (the file's bytes) goes now.
            l.make = nullptr;
            l.makeRows = nullptr;
        });
        return l.px;
    }
    if (!rows_) return noPixels();
    Rows& r = *rows_;
    std::call_once(r.once, [&] {
        std::vector<uint8_t> out(static_cast<size_t>(w_) * h_ * 4);
        // Rows may be padded, so the source advances by the stride and the packed result by width
        // times 4.
        for (int y = 0; y < h_; ++y)
            straightFromPremultiplied(r.data + static_cast<size_t>(y) * r.stride, static_cast<size_t>(w_),
                                      out.data() + static_cast<size_t>(y) * w_ * 4);
        r.straight = std::move(out);
    });
    return r.straight;
}

// In points, after turning: 200 by 100 pixels at scale 2 is 100 by 50, and with Left or Right 50
// by 100.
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
    // Converts this one pixel only, without building the straight copy of the whole image.
    if (rows_) return premultipliedAt(rows_->data + static_cast<size_t>(y) * rows_->stride + x * 4);
    // For an image made later, this first call may run its maker.
    const uint8_t* p = rgba().data() + (static_cast<size_t>(y) * w_ + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

namespace {
// Atomic because it can be set while other threads prepare images; null means there is nothing to
// prepare.
std::atomic<Image::DrawPreparer> drawPreparer{nullptr};
}  // namespace

void Image::setDrawPreparer(DrawPreparer prepare) { drawPreparer = prepare; }

void Image::prepareForDrawing() const {
    if (w_ <= 0 || h_ <= 0) return;
    if (auto prepare = drawPreparer.load()) prepare(*this);
}

std::shared_ptr<void> Image::drawCache() const {
    std::lock_guard lock(drawCache_.mu);
    return drawCache_.value;
}

// Looks once without waiting, then again once it holds `making`, since another thread may have
// finished meanwhile. `mu` is not held while `make` runs, so drawCache() still answers. A null
// result is not kept, and the next call tries again.
std::shared_ptr<void> Image::drawCacheMadeOnce(const DrawCacheMaker& make) const {
    if (auto kept = drawCache()) return kept;
    std::lock_guard making(drawCache_.making);
    if (auto kept = drawCache()) return kept;
    auto [cache, bytes] = make();
    if (cache) setDrawCache(cache, bytes);
    return cache;
}

void Image::setDrawCache(std::shared_ptr<void> cache, size_t bytes) const {
    std::lock_guard lock(drawCache_.mu);
    const size_t was = drawCache_.bytes;
    drawCache_.bytes = cache ? bytes : 0;
    drawCache_.value = std::move(cache);
    // The tally moves by the difference: from 400 to 1000 bytes adds 600, and a null cache takes
    // 400 off. Both are made signed first so that a shrinking cache gives a negative number.
    if (drawCache_.tally) *drawCache_.tally += static_cast<long long>(drawCache_.bytes) - static_cast<long long>(was);
}

void Image::countDrawBytesIn(ByteTally tally) const {
    std::lock_guard lock(drawCache_.mu);
    // Counting in the same tally again must not add the bytes twice.
    if (drawCache_.tally == tally) return;
    const auto bytes = static_cast<long long>(drawCache_.bytes);
    // The bytes leave the old tally before they enter the new one, so they are counted in one
    // place only.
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

// Only the label changes; the pixels are not turned, and size() swaps its sides by it.
ImagePtr Image::withOrientation(ImageOrientation o) const {
    auto copy = std::make_shared<Image>(*this);
    copy->orientation_ = o;
    return copy;
}

ImagePtr Image::solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // Negative sides become 0 before the multiplication, where they would turn into a huge size_t.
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
