#pragma once
// A decoded picture: RGBA pixels (8 bits each, not premultiplied), a scale
// (pixels per point) and an orientation as cameras record it. Shared and
// immutable once made; operations return new images.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"

namespace plat {

enum class ImageOrientation { Up, Down, Left, Right, UpMirrored, DownMirrored, LeftMirrored, RightMirrored };

class Image;
using ImagePtr = std::shared_ptr<const Image>;

class Image {
public:
    Image(int pixelWidth, int pixelHeight, std::vector<uint8_t> rgba, double scale = 1,
          ImageOrientation orientation = ImageOrientation::Up);
    // No moves: a moved-from picture would lose its pixels, copies only share them.
    Image(const Image&) = default;
    Image& operator=(const Image&) = default;

    int pixelWidth() const { return w_; }
    int pixelHeight() const { return h_; }
    double scale() const { return scale_; }
    ImageOrientation orientation() const { return orientation_; }
    // Size in points, with the orientation applied (Left/Right swap the sides).
    Size size() const;
    const std::vector<uint8_t>& rgba() const { return *px_; }
    // Cap insets of a stretchable image (background images of buttons).
    EdgeInsets capInsets() const { return caps_; }
    const std::string& name() const { return name_; }
    // One pixel in stored (unoriented) order; outside the image reads transparent.
    std::array<uint8_t, 4> pixel(int x, int y) const;

    ImagePtr withCapInsets(EdgeInsets caps) const;
    ImagePtr withName(std::string name) const;
    ImagePtr withOrientation(ImageOrientation o) const;

    // A ready-to-draw form of the pixels, kept with the picture by whoever draws
    // it (made once, at the first draw), and the bytes it holds, so that caches
    // of pictures can count it. Copies start without one.
    std::shared_ptr<void> drawCache() const;
    void setDrawCache(std::shared_ptr<void> cache, size_t bytes = 0) const;
    size_t drawCacheBytes() const;
    // A cache that keeps this picture counts its drawn bytes in the tally:
    // they are added now and whenever they change, and taken out again when
    // the picture is handed to another tally or none (nullptr).
    using ByteTally = std::shared_ptr<std::atomic<long long>>;
    void countDrawBytesIn(ByteTally tally) const;

    static ImagePtr solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    // A resource image by name; never null (see imageNamed in media/ImageCodec.h).
    static ImagePtr named(const std::string& name);

private:
    int w_, h_;
    // Shared by the copies withName() and the like make: pixels never change.
    std::shared_ptr<const std::vector<uint8_t>> px_;
    double scale_;
    ImageOrientation orientation_;
    EdgeInsets caps_;
    std::string name_;
    struct CacheSlot {
        std::mutex mu;
        std::shared_ptr<void> value;
        size_t bytes = 0;
        ByteTally tally;
        CacheSlot() = default;
        CacheSlot(const CacheSlot&) {}
        CacheSlot& operator=(const CacheSlot&) { return *this; }
    };
    mutable CacheSlot drawCache_;
};

}  // namespace plat
