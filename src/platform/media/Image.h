#pragma once
// A decoded picture: RGBA pixels (8 bits each, not premultiplied), a scale
// (pixels per point) and an orientation as cameras record it. Shared and
// immutable once made; operations return new images.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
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

    // A picture over premultiplied BGRA rows (Cairo's ARGB32) that `owner`
    // keeps alive, nothing copied: a frame drawn elsewhere. Its straight RGBA
    // is made only when rgba() is read (once, shared by its copies); pixel()
    // reads the rows.
    static std::shared_ptr<Image> overPremultipliedRows(int pixelWidth, int pixelHeight, int stride,
                                                        const uint8_t* rows, std::shared_ptr<void> owner,
                                                        double scale = 1);

    // The rows a picture made by overPremultipliedRows() lies over, with what
    // keeps them alive; null data for any other picture.
    struct PremultipliedRows {
        const uint8_t* data = nullptr;
        int stride = 0;
        std::shared_ptr<void> owner;
    };
    PremultipliedRows premultipliedRows() const;

    // A picture whose size is known and whose pixels `make` gives at the first
    // read of them (once, shared by its copies, whichever thread asks first;
    // the others wait). A result of the wrong size reads as transparent.
    static std::shared_ptr<Image> later(int pixelWidth, int pixelHeight, std::function<std::vector<uint8_t>()> make,
                                        double scale = 1);
    // The same, where the picture can also be written straight into
    // premultiplied BGRA rows (Cairo's ARGB32) for drawing, so a picture only
    // ever drawn never holds its straight pixels too. `makeRows` fills
    // pixelHeight rows of `stride` bytes and says whether it could.
    using RowsMaker = std::function<bool(uint8_t* rows, size_t stride)>;
    static std::shared_ptr<Image> later(int pixelWidth, int pixelHeight, std::function<std::vector<uint8_t>()> make,
                                        double scale, RowsMaker makeRows);
    // Writes the picture's premultiplied rows through its RowsMaker while its
    // straight pixels are not made yet; false when it has none, or they are
    // (the caller converts rgba() then).
    bool makePremultipliedRows(uint8_t* rows, size_t stride) const;
    // Makes the pixels of a picture from later() now, if no one has yet.
    void makePixels() const { (void)rgba(); }

    int pixelWidth() const { return w_; }
    int pixelHeight() const { return h_; }
    double scale() const { return scale_; }
    ImageOrientation orientation() const { return orientation_; }
    // Size in points, with the orientation applied (Left/Right swap the sides).
    Size size() const;
    const std::vector<uint8_t>& rgba() const;
    // Cap insets of a stretchable image (background images of buttons).
    EdgeInsets capInsets() const { return caps_; }
    const std::string& name() const { return name_; }
    // Tells pictures apart for the whole run, where an address may be reused
    // by the next picture; a copy is another picture.
    uint64_t serial() const { return serial_.value; }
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
    // The ready-to-draw form, made by `make` (the form and its bytes) when
    // there is none yet; threads asking meanwhile wait for that one.
    using DrawCacheMaker = std::function<std::pair<std::shared_ptr<void>, size_t>()>;
    std::shared_ptr<void> drawCacheMadeOnce(const DrawCacheMaker& make) const;
    size_t drawCacheBytes() const;
    // Whoever draws pictures may make their ready-to-draw form ahead, off the
    // main thread, as soon as the pixels are there (decoders call this).
    using DrawPreparer = void (*)(const Image&);
    static void setDrawPreparer(DrawPreparer prepare);
    void prepareForDrawing() const;
    // A cache that keeps this picture counts its drawn bytes in the tally:
    // they are added now and whenever they change, and taken out again when
    // the picture is handed to another tally or none (nullptr).
    using ByteTally = std::shared_ptr<std::atomic<long long>>;
    void countDrawBytesIn(ByteTally tally) const;

    static ImagePtr solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);
    // A resource image by name; never null (see imageNamed in media/ImageCodec.h).
    static ImagePtr named(const std::string& name);

private:
    Image() = default;
    int w_ = 0, h_ = 0;
    // Shared by the copies withName() and the like make: pixels never change.
    std::shared_ptr<const std::vector<uint8_t>> px_;
    // Premultiplied rows the straight pixels are made from on first read.
    struct Rows {
        const uint8_t* data = nullptr;
        int stride = 0;
        std::shared_ptr<void> owner;
        std::once_flag once;
        std::vector<uint8_t> straight;
    };
    std::shared_ptr<Rows> rows_;
    struct Later {
        std::function<std::vector<uint8_t>()> make;
        RowsMaker makeRows;
        std::once_flag once;
        std::mutex mu;      // guards made and the makers' swap
        bool made = false;  // px is there
        std::vector<uint8_t> px;
    };
    std::shared_ptr<Later> later_;
    double scale_ = 1;
    ImageOrientation orientation_ = ImageOrientation::Up;
    EdgeInsets caps_;
    std::string name_;
    struct Serial {
        uint64_t value;
        Serial();
        Serial(const Serial&) : Serial() {}
        Serial& operator=(const Serial&) {
            *this = Serial();
            return *this;
        }
        Serial& operator=(Serial&& o) {
            value = o.value;
            return *this;
        }
    };
    Serial serial_;
    struct CacheSlot {
        std::mutex making;  // held while the form is made, outside mu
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
