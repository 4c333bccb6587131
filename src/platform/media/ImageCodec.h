#pragma once
// JPEG and PNG decoding and encoding, and resource images by name.
// Every decoder takes untrusted bytes: garbage, truncated or oversized input
// gives nullptr, never a crash.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media/Image.h"

namespace plat {

enum class ImageFormat { Unknown, Jpeg, Png };

ImageFormat sniffImageFormat(const uint8_t* data, size_t size);

// No decoded picture holds more pixels than this (64 MB): a larger one is
// scaled down while it is decoded, never decoded whole first.
inline constexpr uint64_t kMaxDecodedPixels = 16ull * 1024 * 1024;

// A JPEG's EXIF orientation becomes the image's orientation; the pixels stay
// as stored (fixOrientation in media/ImageOps.h turns them upright).
// maxSide > 0: the longer side of the result is at most maxSide pixels (what
// the views showing it can use); a larger picture is scaled down while it is
// decoded, its size in points kept (its scale is lowered with it).
ImagePtr decodeJpeg(const uint8_t* data, size_t size, double scale = 1, int maxSide = 0);
ImagePtr decodePng(const uint8_t* data, size_t size, double scale = 1, int maxSide = 0);
// Either format, by its signature.
ImagePtr decodeImage(const uint8_t* data, size_t size, double scale = 1, int maxSide = 0);
inline ImagePtr decodeImage(std::string_view bytes, double scale = 1, int maxSide = 0) {
    return decodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), scale, maxSide);
}
inline ImagePtr decodeImage(const std::vector<uint8_t>& bytes, double scale = 1, int maxSide = 0) {
    return decodeImage(bytes.data(), bytes.size(), scale, maxSide);
}
// A picture's stored size in pixels from its header alone (no decoding); false
// for bytes of neither format or a size no decoder here would take.
bool imagePixelSize(const uint8_t* data, size_t size, int& width, int& height);
// scale 0 takes it from the file name ("@2x" → 2, "@3x" → 3, else 1).
ImagePtr loadImageFile(const std::string& path, double scale = 0, int maxSide = 0);

// quality 0..1 maps to libjpeg's 1..100. Alpha is dropped as if drawn on black;
// a non-up orientation is written as an EXIF tag.
std::optional<std::vector<uint8_t>> encodeJpeg(const Image& image, double quality);
// PNG carries no orientation here, so the pixels are turned upright first.
std::optional<std::vector<uint8_t>> encodePng(const Image& image);

// A PNG of width x height pixels read from rows of `stride` bytes at `pixels`
// (straight RGBA, or cairo's premultiplied native-endian ARGB, made straight
// as it is deflated), deflated in bands on a few threads; nullopt for no
// pixels or a failure.
std::optional<std::vector<uint8_t>> encodePngRows(int width, int height, const uint8_t* pixels, size_t stride,
                                                  bool premultiplied);
// The same for rows made as they are encoded: the rows [cuts[i], cuts[i+1])
// are made by makeRows(cuts[i], cuts[i+1]), on a few threads at once, each
// band deflated as soon as it is made. cuts rise from 0 to height.
std::optional<std::vector<uint8_t>> encodePngRowsMadeInBands(int width, int height, const uint8_t* pixels,
                                                             size_t stride, bool premultiplied,
                                                             const std::vector<int>& cuts,
                                                             const std::function<void(int, int)>& makeRows);
bool writePngRowsMadeInBands(const std::string& path, int width, int height, const uint8_t* pixels, size_t stride,
                             bool premultiplied, const std::vector<int>& cuts,
                             const std::function<void(int, int)>& makeRows);
// The same, written to the file at path.
bool writePngRows(const std::string& path, int width, int height, const uint8_t* pixels, size_t stride,
                  bool premultiplied);
// A picture of the user's, written owner-only (0600).
bool writePng(const Image& image, const std::string& path);
bool writeJpeg(const Image& image, const std::string& path, double quality);

// The resources directory: $GUIDEAPP_RESOURCES when set, else the build's.
std::string resourcesDirectory();

// An image from <resources>/images/: tries "name", "name.png", "name@2x.png"
// (scale 2) and "name.jpg". Cached by name. A missing image gives a 1x1
// transparent placeholder carrying the name, and the name is recorded.
ImagePtr imageNamed(const std::string& name);
// The same picture for one-off use (a welcome page): read now and not kept
// by the cache, so it goes with the last view showing it.
ImagePtr imageNamedOnce(const std::string& name);
size_t namedImageCount();
bool isPlaceholderImage(const ImagePtr& image);
std::vector<std::string> missingImageNames();
void clearImageCache();

}  // namespace plat
