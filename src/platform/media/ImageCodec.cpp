#include "platform/media/ImageCodec.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "platform/foundation/Memory.h"
#include "platform/media/ImageOps.h"

namespace plat {

namespace {

// Refuse images whose pixels alone would take more than 256 MB: a hostile
// header must not make us allocate gigabytes.
constexpr uint64_t kMaxPixels = 64ull * 1024 * 1024;
constexpr uint32_t kMaxSide = 32768;

bool sizeAcceptable(uint64_t w, uint64_t h) {
    return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

// The picture fits: within maxSide (when given) and the decoded-pixel cap.
bool fits(uint64_t w, uint64_t h, int maxSide) {
    if (maxSide > 0 && (w > uint64_t(maxSide) || h > uint64_t(maxSide))) return false;
    return w * h <= kMaxDecodedPixels;
}

// The smallest whole factor that makes a w x h picture fit.
int shrinkFactor(uint64_t w, uint64_t h, int maxSide) {
    int f = 1;
    while (!fits((w + f - 1) / f, (h + f - 1) / f, maxSide)) ++f;
    return f;
}

// Averages rows of RGBA pixels in f x f boxes (the last ones may be partial),
// one source row at a time.
class BoxShrinker {
public:
    BoxShrinker(size_t width, size_t height, int factor)
        : w_(width), h_(height), f_(size_t(factor)), ow_((width + f_ - 1) / f_), oh_((height + f_ - 1) / f_),
          sums_(ow_ * 4, 0), out_(ow_ * oh_ * 4, 0) {}
    size_t width() const { return ow_; }
    size_t height() const { return oh_; }
    void addRow(const uint8_t* rgba) {
        for (size_t ox = 0, x = 0; ox < ow_; ++ox) {
            uint64_t* sum = sums_.data() + ox * 4;
            for (const size_t end = std::min(w_, x + f_); x < end; ++x) {
                const uint8_t* p = rgba + x * 4;
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
                sum[3] += p[3];
            }
        }
        ++rows_;
        ++y_;
        if (rows_ == f_ || y_ == h_) flush();
    }
    std::vector<uint8_t> take() { return std::move(out_); }

private:
    void flush() {
        uint8_t* out = out_.data() + outRow_ * ow_ * 4;
        for (size_t ox = 0; ox < ow_; ++ox) {
            const size_t cols = std::min(f_, w_ - ox * f_);
            const uint64_t n = uint64_t(cols) * rows_;
            for (size_t c = 0; c < 4; ++c) out[ox * 4 + c] = uint8_t((sums_[ox * 4 + c] + n / 2) / n);
        }
        std::fill(sums_.begin(), sums_.end(), 0);
        rows_ = 0;
        ++outRow_;
    }
    size_t w_, h_, f_, ow_, oh_;
    std::vector<uint64_t> sums_;
    std::vector<uint8_t> out_;
    size_t rows_ = 0, y_ = 0, outRow_ = 0;
};

std::vector<uint8_t> shrinkPixels(const std::vector<uint8_t>& rgba, size_t w, size_t h, int factor, size_t& ow,
                                  size_t& oh) {
    BoxShrinker box(w, h, factor);
    for (size_t y = 0; y < h; ++y) box.addRow(rgba.data() + y * w * 4);
    ow = box.width();
    oh = box.height();
    return box.take();
}

// ---- libjpeg plumbing ----

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool truncated = false;
};

[[noreturn]] void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void jpegEmitMessage(j_common_ptr cinfo, int level) {
    // Level -1 is a warning; libjpeg pads a truncated stream with grey and only
    // warns, but a half image is as bad as none for us.
    if (level < 0) {
        auto* err = reinterpret_cast<JpegError*>(cinfo->err);
        if (cinfo->err->msg_code == JWRN_JPEG_EOF) err->truncated = true;
        cinfo->err->num_warnings++;
    }
}

void jpegSilence(j_common_ptr) {}

uint16_t read16(const uint8_t* p, bool big) { return big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]); }
uint32_t read32(const uint8_t* p, bool big) {
    return big ? (uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
               : (uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

// The orientation tag (0x0112) of IFD0 in an APP1 "Exif" segment, or 0.
int exifOrientation(const uint8_t* d, size_t n) {
    if (n < 14 || std::memcmp(d, "Exif\0\0", 6) != 0) return 0;
    const uint8_t* t = d + 6;
    size_t tn = n - 6;
    bool big;
    if (t[0] == 'M' && t[1] == 'M') big = true;
    else if (t[0] == 'I' && t[1] == 'I') big = false;
    else return 0;
    if (read16(t + 2, big) != 42) return 0;
    uint32_t ifd = read32(t + 4, big);
    if (ifd > tn || tn - ifd < 2) return 0;
    uint16_t count = read16(t + ifd, big);
    size_t entries = ifd + 2;
    for (uint16_t i = 0; i < count; ++i) {
        size_t e = entries + size_t(i) * 12;
        if (e + 12 > tn) return 0;
        if (read16(t + e, big) != 0x0112) continue;
        uint16_t type = read16(t + e + 2, big);
        if (type != 3) return 0;  // SHORT
        uint16_t v = read16(t + e + 8, big);
        return v >= 1 && v <= 8 ? v : 0;
    }
    return 0;
}

ImageOrientation orientationFromExif(int v) {
    switch (v) {
        case 2: return ImageOrientation::UpMirrored;
        case 3: return ImageOrientation::Down;
        case 4: return ImageOrientation::DownMirrored;
        case 5: return ImageOrientation::LeftMirrored;
        case 6: return ImageOrientation::Right;
        case 7: return ImageOrientation::RightMirrored;
        case 8: return ImageOrientation::Left;
        default: return ImageOrientation::Up;
    }
}

int exifFromOrientation(ImageOrientation o) {
    switch (o) {
        case ImageOrientation::Up: return 1;
        case ImageOrientation::UpMirrored: return 2;
        case ImageOrientation::Down: return 3;
        case ImageOrientation::DownMirrored: return 4;
        case ImageOrientation::LeftMirrored: return 5;
        case ImageOrientation::Right: return 6;
        case ImageOrientation::RightMirrored: return 7;
        case ImageOrientation::Left: return 8;
    }
    return 1;
}

// Everything the decoder touches lives here, reached through a pointer, so
// nothing depends on local variables surviving a longjmp.
struct JpegDecodeState {
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> row;
    // An opaque picture kept whole is decoded straight into the premultiplied
    // BGRA rows a drawing surface uses (no straight copy, no zero-fill).
    std::shared_ptr<uint8_t[]> bgra;
    int orientation = 0;
    bool created = false;
    int maxSide = 0;
};

bool runJpegDecode(JpegDecodeState* s, const uint8_t* data, size_t size) {
    s->cinfo.err = jpeg_std_error(&s->err.mgr);
    s->err.mgr.error_exit = jpegErrorExit;
    s->err.mgr.emit_message = jpegEmitMessage;
    s->err.mgr.output_message = jpegSilence;
    if (setjmp(s->err.jump)) return false;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK) return false;
    for (jpeg_saved_marker_ptr m = s->cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && !s->orientation) s->orientation = exifOrientation(m->data, m->data_length);
    }
    if (!sizeAcceptable(s->cinfo.image_width, s->cinfo.image_height)) return false;
    // The decoder itself scales down by n/8: the largest n that fits, else 1/8.
    const uint64_t iw = s->cinfo.image_width, ih = s->cinfo.image_height;
    unsigned num = 8;
    while (num > 1 && !fits((iw * num + 7) / 8, (ih * num + 7) / 8, s->maxSide)) --num;
    s->cinfo.scale_num = num;
    s->cinfo.scale_denom = 8;
    bool cmyk = s->cinfo.jpeg_color_space == JCS_CMYK || s->cinfo.jpeg_color_space == JCS_YCCK;
    jpeg_calc_output_dimensions(&s->cinfo);
    const bool direct = !cmyk && shrinkFactor(s->cinfo.output_width, s->cinfo.output_height, s->maxSide) == 1;
    // The decoder fills the fourth byte of its extended spaces with 255: opaque,
    // so BGRA is already premultiplied.
    s->cinfo.out_color_space = cmyk ? JCS_CMYK : direct ? JCS_EXT_BGRA : JCS_EXT_RGBA;
    jpeg_start_decompress(&s->cinfo);
    const size_t w = s->cinfo.output_width, h = s->cinfo.output_height;
    if (s->cinfo.output_components != 4) return false;
    if (direct) {
        s->bgra.reset(new (std::nothrow) uint8_t[w * h * 4]);
        if (!s->bgra) return false;
        prefaultForWriting(s->bgra.get(), w * h * 4);
        while (s->cinfo.output_scanline < h) {
            if (s->err.truncated) return false;
            JSAMPROW rowp = s->bgra.get() + size_t(s->cinfo.output_scanline) * w * 4;
            if (jpeg_read_scanlines(&s->cinfo, &rowp, 1) != 1) return false;
        }
        if (s->err.truncated) return false;
        jpeg_finish_decompress(&s->cinfo);
        return !s->err.truncated;
    }
    s->pixels.assign(w * h * 4, 0);
    s->row.assign(w * 4, 0);
    const bool inverted = cmyk && s->cinfo.saw_Adobe_marker;
    while (s->cinfo.output_scanline < h) {
        if (s->err.truncated) return false;
        size_t y = s->cinfo.output_scanline;
        JSAMPROW rowp = s->row.data();
        if (jpeg_read_scanlines(&s->cinfo, &rowp, 1) != 1) return false;
        uint8_t* out = s->pixels.data() + y * w * 4;
        if (!cmyk) {
            std::memcpy(out, s->row.data(), w * 4);
            continue;
        }
        for (size_t x = 0; x < w; ++x) {
            const uint8_t* p = s->row.data() + x * 4;
            int c = p[0], m = p[1], yy = p[2], k = p[3];
            if (!inverted) c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
            out[x * 4] = uint8_t(c * k / 255);
            out[x * 4 + 1] = uint8_t(m * k / 255);
            out[x * 4 + 2] = uint8_t(yy * k / 255);
            out[x * 4 + 3] = 255;
        }
    }
    if (s->err.truncated) return false;
    jpeg_finish_decompress(&s->cinfo);
    return !s->err.truncated;
}

struct JpegEncodeState {
    jpeg_compress_struct cinfo;
    JpegError err;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    std::vector<uint8_t> row;
    bool created = false;
};

bool runJpegEncode(JpegEncodeState* s, const Image& image, int quality) {
    s->cinfo.err = jpeg_std_error(&s->err.mgr);
    s->err.mgr.error_exit = jpegErrorExit;
    s->err.mgr.output_message = jpegSilence;
    if (setjmp(s->err.jump)) return false;
    jpeg_create_compress(&s->cinfo);
    s->created = true;
    jpeg_mem_dest(&s->cinfo, &s->out, &s->outSize);
    const int w = image.pixelWidth(), h = image.pixelHeight();
    s->cinfo.image_width = w;
    s->cinfo.image_height = h;
    s->cinfo.input_components = 3;
    s->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s->cinfo);
    jpeg_set_quality(&s->cinfo, quality, TRUE);
    jpeg_start_compress(&s->cinfo, TRUE);
    if (image.orientation() != ImageOrientation::Up) {
        // A minimal big-endian TIFF with one IFD0 entry: the orientation.
        const uint8_t o = static_cast<uint8_t>(exifFromOrientation(image.orientation()));
        const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, o, 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&s->cinfo, JPEG_APP0 + 1, exif, sizeof exif);
    }
    s->row.resize(size_t(w) * 3);
    const uint8_t* src = image.rgba().data();
    while (s->cinfo.next_scanline < s->cinfo.image_height) {
        const uint8_t* in = src + size_t(s->cinfo.next_scanline) * w * 4;
        for (int x = 0; x < w; ++x) {
            unsigned a = in[x * 4 + 3];
            for (int c = 0; c < 3; ++c) s->row[x * 3 + c] = uint8_t((in[x * 4 + c] * a + 127) / 255);
        }
        JSAMPROW rowp = s->row.data();
        jpeg_write_scanlines(&s->cinfo, &rowp, 1);
    }
    jpeg_finish_compress(&s->cinfo);
    return true;
}

// Larger than any picture the decoders take (kMaxPixels, stored plainly).
constexpr uint64_t kMaxFileBytes = kMaxPixels * 4 + (uint64_t(1) << 20);

// Straight from the file, at its size: the screens read dozens of small
// pictures while they are built. Opened without blocking (a FIFO put in a
// picture's place never holds the reader) and read only when a regular file
// of a size a picture can have.
std::optional<std::vector<uint8_t>> readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(std::max<off_t>(st.st_size, 0)) > kMaxFileBytes) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes(size_t(std::max<off_t>(st.st_size, 0)));
    size_t done = 0;
    bool ok = true;
    for (;;) {
        if (done == bytes.size()) {  // grown since: read on to its end, within the bound
            if (bytes.size() >= kMaxFileBytes) {
                ok = false;
                break;
            }
            bytes.resize(bytes.size() + 4096);
        }
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    if (!ok) return std::nullopt;
    bytes.resize(done);
    return bytes;
}

// Straight to the file: a stream adds a millisecond to a screenshot's write.
// A user's picture is owner-only (ownerOnly), also when the file was wider.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, bool ownerOnly = false) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly ? 0600 : 0666);
    if (fd < 0) return false;
    if (ownerOnly) ::fchmod(fd, 0600);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    const bool closed = ::close(fd) == 0;
    return done == bytes.size() && closed;
}

// ---- the named-image cache ----

struct NamedEntry {
    ImagePtr image;
    bool placeholder = false;
};

struct NamedCache {
    std::mutex mu;
    std::map<std::string, NamedEntry> byKey;  // key: directory + '\n' + name
    std::vector<std::string> misses;
};

NamedCache& namedCache() {
    static NamedCache* cache = new NamedCache;  // never destroyed: images may be asked for during exit
    return *cache;
}

}  // namespace

ImageFormat sniffImageFormat(const uint8_t* data, size_t size) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data) return ImageFormat::Unknown;
    if (size >= 8 && std::memcmp(data, png, 8) == 0) return ImageFormat::Png;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::Jpeg;
    return ImageFormat::Unknown;
}

ImagePtr decodeJpeg(const uint8_t* data, size_t size, double scale, int maxSide) {
    if (!data || size < 4) return nullptr;
    auto state = std::make_unique<JpegDecodeState>();
    state->maxSide = maxSide;
    bool ok = runJpegDecode(state.get(), data, size);
    if (state->created) jpeg_destroy_decompress(&state->cinfo);
    if (!ok) return nullptr;
    const size_t sourceWidth = state->cinfo.image_width;
    size_t w = state->cinfo.output_width, h = state->cinfo.output_height;
    if (state->bgra) {
        uint8_t* rows = state->bgra.get();
        auto image = Image::overPremultipliedRows(static_cast<int>(w), static_cast<int>(h), static_cast<int>(w * 4),
                                                  rows, std::shared_ptr<void>(std::move(state->bgra), rows),
                                                  scale * double(w) / double(sourceWidth));
        const ImageOrientation o = orientationFromExif(state->orientation);
        if (o == ImageOrientation::Up) return image;
        return image->withOrientation(o);
    }
    std::vector<uint8_t> pixels = std::move(state->pixels);
    // Still too large at 1/8: the rest in boxes.
    if (const int f = shrinkFactor(w, h, maxSide); f > 1) {
        size_t ow = 0, oh = 0;
        pixels = shrinkPixels(pixels, w, h, f, ow, oh);
        w = ow;
        h = oh;
    }
    // The same size in points, with fewer pixels.
    const double shownScale = scale * double(w) / double(sourceWidth);
    return std::make_shared<Image>(static_cast<int>(w), static_cast<int>(h), std::move(pixels), shownScale,
                                   orientationFromExif(state->orientation));
}

namespace {

// A PNG too large to keep whole, read one row at a time into f x f boxes.
struct PngShrinkState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t offset = 0;
    std::vector<uint8_t> row;
    std::unique_ptr<BoxShrinker> box;
};

void pngReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
    auto* s = static_cast<PngShrinkState*>(png_get_io_ptr(png));
    if (length > s->size - s->offset) png_error(png, "truncated");
    std::memcpy(out, s->data + s->offset, length);
    s->offset += length;
}

[[noreturn]] void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngWarn(png_structp, png_const_charp) {}

bool runPngShrink(PngShrinkState* s, int maxSide) {
    if (setjmp(png_jmpbuf(s->png))) return false;
    png_set_read_fn(s->png, s, pngReadFromMemory);
    png_read_info(s->png, s->info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(s->png, s->info, &w, &h, &depth, &color, &interlace, nullptr, nullptr);
    // Interlaced rows only come whole at the last pass: such a picture is never read in rows.
    if (!sizeAcceptable(w, h) || interlace != PNG_INTERLACE_NONE) return false;
    png_set_expand(s->png);
    png_set_strip_16(s->png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s->png);
    png_set_filler(s->png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(s->png, s->info);
    if (png_get_rowbytes(s->png, s->info) != size_t(w) * 4) return false;
    s->row.assign(size_t(w) * 4, 0);
    s->box = std::make_unique<BoxShrinker>(w, h, shrinkFactor(w, h, maxSide));
    for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(s->png, s->row.data(), nullptr);
        s->box->addRow(s->row.data());
    }
    png_read_end(s->png, nullptr);
    return true;
}

}  // namespace

namespace {

// libpng stops after the pixels and never looks for the end chunk; without
// it the file was cut short (a broken download), so refuse it like a cut JPEG.
bool pngHasEnd(const uint8_t* data, size_t size) {
    static const char iend[] = "IEND";
    return data && size >= 20 && std::search(data + 8, data + size - 4, iend, iend + 4) != data + size - 4;
}

// A whole PNG's straight RGBA pixels; empty when it does not decode.
std::vector<uint8_t> pngPixels(const uint8_t* data, size_t size) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) return {};
    img.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> px;
    px.reserve(PNG_IMAGE_SIZE(img));
    prefaultForWriting(px.data(), PNG_IMAGE_SIZE(img));
    px.resize(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
        png_image_free(&img);
        return {};
    }
    return px;
}

}  // namespace

ImagePtr decodePng(const uint8_t* data, size_t size, double scale, int maxSide) {
    if (!data || size < 8) return nullptr;
    if (!pngHasEnd(data, size)) return nullptr;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) return nullptr;
    if (!sizeAcceptable(img.width, img.height)) {
        png_image_free(&img);
        return nullptr;
    }
    if (!fits(img.width, img.height, maxSide)) {
        const png_uint_32 sourceWidth = img.width;
        png_image_free(&img);
        auto state = std::make_unique<PngShrinkState>();
        state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
        if (!state->png) return nullptr;
        state->info = png_create_info_struct(state->png);
        state->data = data;
        state->size = size;
        const bool ok = state->info && runPngShrink(state.get(), maxSide);
        png_destroy_read_struct(&state->png, state->info ? &state->info : nullptr, nullptr);
        if (!ok || !state->box) return nullptr;
        const size_t w = state->box->width(), h = state->box->height();
        return std::make_shared<Image>(static_cast<int>(w), static_cast<int>(h), state->box->take(),
                                       scale * double(w) / double(sourceWidth));
    }
    png_image_free(&img);
    std::vector<uint8_t> pixels = pngPixels(data, size);
    if (pixels.empty()) return nullptr;
    return std::make_shared<Image>(static_cast<int>(img.width), static_cast<int>(img.height), std::move(pixels),
                                   scale);
}

ImagePtr decodeImage(const uint8_t* data, size_t size, double scale, int maxSide) {
    switch (sniffImageFormat(data, size)) {
        case ImageFormat::Jpeg: return decodeJpeg(data, size, scale, maxSide);
        case ImageFormat::Png: return decodePng(data, size, scale, maxSide);
        case ImageFormat::Unknown: break;
    }
    return nullptr;
}

namespace {

bool runJpegHeader(JpegDecodeState* s, const uint8_t* data, size_t size) {
    s->cinfo.err = jpeg_std_error(&s->err.mgr);
    s->err.mgr.error_exit = jpegErrorExit;
    s->err.mgr.emit_message = jpegEmitMessage;
    s->err.mgr.output_message = jpegSilence;
    if (setjmp(s->err.jump)) return false;
    jpeg_create_decompress(&s->cinfo);
    s->created = true;
    jpeg_mem_src(&s->cinfo, data, static_cast<unsigned long>(size));
    return jpeg_read_header(&s->cinfo, TRUE) == JPEG_HEADER_OK;
}

}  // namespace

bool imagePixelSize(const uint8_t* data, size_t size, int& width, int& height) {
    uint64_t w = 0, h = 0;
    switch (sniffImageFormat(data, size)) {
        case ImageFormat::Jpeg: {
            auto state = std::make_unique<JpegDecodeState>();
            const bool ok = runJpegHeader(state.get(), data, size);
            if (ok) w = state->cinfo.image_width, h = state->cinfo.image_height;
            if (state->created) jpeg_destroy_decompress(&state->cinfo);
            if (!ok) return false;
            break;
        }
        case ImageFormat::Png: {
            png_image img;
            std::memset(&img, 0, sizeof img);
            img.version = PNG_IMAGE_VERSION;
            if (!png_image_begin_read_from_memory(&img, data, size)) return false;
            w = img.width, h = img.height;
            png_image_free(&img);
            break;
        }
        case ImageFormat::Unknown: return false;
    }
    if (!sizeAcceptable(w, h)) return false;
    width = int(w);
    height = int(h);
    return true;
}

namespace {

double scaleFromFileName(const std::string& file) {
    return file.find("@3x") != std::string::npos ? 3 : file.find("@2x") != std::string::npos ? 2 : 1;
}

}  // namespace

ImagePtr loadImageFile(const std::string& path, double scale, int maxSide) {
    auto bytes = readFile(path);
    if (!bytes) return nullptr;
    if (scale <= 0) scale = scaleFromFileName(std::filesystem::path(path).filename().string());
    return decodeImage(*bytes, scale, maxSide);
}

std::optional<std::vector<uint8_t>> encodeJpeg(const Image& image, double quality) {
    if (image.pixelWidth() <= 0 || image.pixelHeight() <= 0) return std::nullopt;
    if (std::isnan(quality)) quality = 1;
    quality = std::clamp(quality, 0.0, 1.0);
    int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    auto state = std::make_unique<JpegEncodeState>();
    bool ok = runJpegEncode(state.get(), image, q);
    if (state->created) jpeg_destroy_compress(&state->cinfo);
    std::optional<std::vector<uint8_t>> result;
    if (ok && state->out) result.emplace(state->out, state->out + state->outSize);
    std::free(state->out);
    return result;
}

namespace {

void putBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    out.insert(out.end(), b, b + 4);
}

void putChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t size) {
    putBigEndian(out, static_cast<uint32_t>(size));
    const size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    putBigEndian(out, static_cast<uint32_t>(::crc32(0, out.data() + at, static_cast<uInt>(size + 4))));
}

// One band of rows, unfiltered (a screen's flat areas deflate best as they
// are, and fastest), deflated as raw data; every band but the last ends on a
// byte boundary with the stream left open, so the bands concatenate into one
// stream. Adler-32 of the row bytes (each led by its filter byte) goes in
// checksum. row(y, scratch) gives row y as straight RGBA.
template <typename RowOf>
bool deflateBand(RowOf&& row, int width, int fromRow, int toRow, bool last, std::vector<uint8_t>& out,
                 uLong& checksum) {
    z_stream z{};
    // Screenshots are written often and read rarely: speed over the last bytes.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    const size_t stride = size_t(width) * 4;
    std::vector<uint8_t> scratch(stride);
    checksum = adler32(0, nullptr, 0);
    // Screens deflate to a tenth or less: room for an eighth first, grown when
    // needed, rather than the worst case zero-filled for every band.
    out.resize((stride + 1) * size_t(toRow - fromRow) / 8 + 1024);
    // Feeds one input (possibly none) with a flush, growing the output as needed.
    auto feed = [&](const uint8_t* data, size_t size, int flush) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = static_cast<uInt>(size);
        for (;;) {
            if (z.total_out + 16 > out.size()) out.resize(out.size() * 2);
            z.next_out = out.data() + z.total_out;
            z.avail_out = static_cast<uInt>(out.size() - z.total_out);
            const int rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) return false;
            if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0)) return true;
        }
    };
    static const uint8_t kNoFilter = 0;
    bool ok = true;
    for (int y = fromRow; y < toRow && ok; ++y) {
        const uint8_t* rgba = row(y, scratch.data());
        checksum = adler32(checksum, &kNoFilter, 1);
        checksum = adler32(checksum, rgba, static_cast<uInt>(stride));
        ok = feed(&kNoFilter, 1, Z_NO_FLUSH) && feed(rgba, stride, Z_NO_FLUSH);
    }
    if (ok) ok = feed(nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return ok;
}

}  // namespace

// A whole screen takes milliseconds to deflate: many small bands taken in
// turn by a few cores, so one busy band (a photo) does not hold the rest up.
// With makeRows, the rows of each of its bands are made first, by the same
// threads: a band made is deflated while others are still being made.
std::optional<std::vector<uint8_t>> encodePngRowsMadeInBands(int w, int h, const uint8_t* pixels, size_t stride,
                                                             bool premultiplied, const std::vector<int>& cuts,
                                                             const std::function<void(int, int)>& makeRows) {
    if (w <= 0 || h <= 0 || !pixels || stride < size_t(w) * 4) return std::nullopt;
    if (cuts.size() < 2 || cuts.front() != 0 || cuts.back() != h) return std::nullopt;
    for (size_t i = 1; i < cuts.size(); ++i)
        if (cuts[i] <= cuts[i - 1]) return std::nullopt;
    // Pieces of about 96 KB within each made band.
    struct Piece {
        int from, to, band;
    };
    std::vector<Piece> pieces;
    const int made = int(cuts.size()) - 1;
    for (int b = 0; b < made; ++b) {
        const int rows = cuts[size_t(b) + 1] - cuts[size_t(b)];
        const size_t bytes = size_t(w) * size_t(rows) * 4;
        const int n = static_cast<int>(std::clamp<size_t>(bytes / (96 * 1024), 1, std::min(32, rows)));
        for (int i = 0; i < n; ++i)
            pieces.push_back({cuts[size_t(b)] + int(int64_t(rows) * i / n), cuts[size_t(b)] + int(int64_t(rows) * (i + 1) / n), b});
    }
    const int count = int(pieces.size());
    std::vector<std::vector<uint8_t>> parts(static_cast<size_t>(count));
    std::vector<uLong> sums(static_cast<size_t>(count));
    std::vector<char> done(static_cast<size_t>(count), 0);

    // The tallest bands are made first: the last to be made holds the rest up.
    std::vector<int> order(static_cast<size_t>(made));
    for (int b = 0; b < made; ++b) order[size_t(b)] = b;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return cuts[size_t(a) + 1] - cuts[size_t(a)] > cuts[size_t(b) + 1] - cuts[size_t(b)];
    });
    std::mutex mu;
    std::condition_variable madeOne;
    int nextMade = makeRows ? 0 : made;
    std::vector<int> ready;  // pieces whose rows are made, not yet taken
    int taken = 0;
    if (!makeRows)
        for (int i = count - 1; i >= 0; --i) ready.push_back(i);
    auto work = [&] {
        auto row = [&](int y, uint8_t* scratch) -> const uint8_t* {
            const uint8_t* at = pixels + size_t(y) * stride;
            if (!premultiplied) return at;
            straightFromPremultiplied(at, size_t(w), scratch);
            return scratch;
        };
        std::unique_lock lock(mu);
        for (;;) {
            if (nextMade < made) {
                const int b = order[size_t(nextMade++)];
                lock.unlock();
                makeRows(cuts[size_t(b)], cuts[size_t(b) + 1]);
                lock.lock();
                for (int i = count - 1; i >= 0; --i)
                    if (pieces[size_t(i)].band == b) ready.push_back(i);
                madeOne.notify_all();
            } else if (!ready.empty()) {
                const int i = ready.back();
                ready.pop_back();
                ++taken;
                lock.unlock();
                const Piece& p = pieces[size_t(i)];
                done[size_t(i)] = deflateBand(row, w, p.from, p.to, i + 1 == count, parts[size_t(i)], sums[size_t(i)]);
                lock.lock();
            } else if (taken == count) {
                return;
            } else {
                madeOne.wait(lock);
            }
        }
    };
    // Three threads at most: a screen's bands and deflating take no less
    // time with more, only more processor time (thread set-up, memory).
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    for (int i = 1; i < std::min({std::max(count, made), static_cast<int>(cores), 3}); ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the bands left are taken by the others
        }
    }
    work();
    for (auto& t : helpers) t.join();
    if (std::find(done.begin(), done.end(), 0) != done.end()) return std::nullopt;

    std::vector<uint8_t> out;
    size_t total = 64;
    for (const auto& p : parts) total += p.size();
    out.reserve(total);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.insert(out.end(), signature, signature + 8);
    std::vector<uint8_t> header;
    putBigEndian(header, static_cast<uint32_t>(w));
    putBigEndian(header, static_cast<uint32_t>(h));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filters, no interlace
    putChunk(out, "IHDR", header.data(), header.size());
    // One IDAT: the zlib header, the bands' streams, the Adler-32 of them all.
    std::vector<uint8_t> data;
    data.reserve(total);
    data.insert(data.end(), {0x78, 0x01});
    uLong sum = sums[0];
    const size_t lineBytes = size_t(w) * 4 + 1;
    for (int i = 0; i < count; ++i) {
        data.insert(data.end(), parts[size_t(i)].begin(), parts[size_t(i)].end());
        if (i > 0)
            sum = adler32_combine(sum, sums[size_t(i)],
                                  static_cast<z_off_t>(lineBytes * size_t(pieces[size_t(i)].to - pieces[size_t(i)].from)));
    }
    putBigEndian(data, static_cast<uint32_t>(sum));
    constexpr size_t kChunk = size_t(1) << 20;
    for (size_t at = 0; at < data.size(); at += kChunk)
        putChunk(out, "IDAT", data.data() + at, std::min(kChunk, data.size() - at));
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

std::optional<std::vector<uint8_t>> encodePngRows(int w, int h, const uint8_t* pixels, size_t stride,
                                                  bool premultiplied) {
    if (h <= 0) return std::nullopt;
    return encodePngRowsMadeInBands(w, h, pixels, stride, premultiplied, {0, h}, nullptr);
}

bool writePngRowsMadeInBands(const std::string& path, int width, int height, const uint8_t* pixels, size_t stride,
                             bool premultiplied, const std::vector<int>& cuts,
                             const std::function<void(int, int)>& makeRows) {
    auto bytes = encodePngRowsMadeInBands(width, height, pixels, stride, premultiplied, cuts, makeRows);
    return bytes && writeFile(path, *bytes);
}

bool writePngRows(const std::string& path, int width, int height, const uint8_t* pixels, size_t stride,
                  bool premultiplied) {
    auto bytes = encodePngRows(width, height, pixels, stride, premultiplied);
    return bytes && writeFile(path, *bytes);
}

std::optional<std::vector<uint8_t>> encodePng(const Image& source) {
    ImagePtr upright = source.orientation() == ImageOrientation::Up ? nullptr : fixOrientation(source);
    const Image& image = upright ? *upright : source;
    const int w = image.pixelWidth(), h = image.pixelHeight();
    return encodePngRows(w, h, image.rgba().data(), size_t(std::max(0, w)) * 4, false);
}

bool writePng(const Image& image, const std::string& path) {
    auto bytes = encodePng(image);
    return bytes && writeFile(path, *bytes, true);
}

bool writeJpeg(const Image& image, const std::string& path, double quality) {
    auto bytes = encodeJpeg(image, quality);
    return bytes && writeFile(path, *bytes, true);
}

std::string resourcesDirectory() {
    if (const char* env = std::getenv("GUIDEAPP_RESOURCES"); env && *env) return env;
#ifdef GUIDEAPP_RESOURCES_DIR
    return GUIDEAPP_RESOURCES_DIR;
#else
    return "resources";
#endif
}

namespace {

// The PNG's pixels written as premultiplied BGRA rows (Cairo's ARGB32, the
// same values a conversion of its straight pixels gives).
bool pngPremultipliedRows(const uint8_t* data, size_t size, uint32_t w, uint32_t h, uint8_t* rows, size_t stride) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) return false;
    if (img.width != w || img.height != h || stride > size_t(INT32_MAX)) {
        png_image_free(&img);
        return false;
    }
    img.format = PNG_FORMAT_BGRA;
    if (!png_image_finish_read(&img, nullptr, rows, png_int_32(stride), nullptr)) {
        png_image_free(&img);
        return false;
    }
    for (uint32_t y = 0; y < h; ++y) {
        uint8_t* p = rows + size_t(y) * stride;
        for (uint32_t x = 0; x < w; ++x, p += 4) {
            const uint32_t a = p[3];
            if (a == 255) continue;
            p[0] = uint8_t((p[0] * a + 127) / 255);
            p[1] = uint8_t((p[1] * a + 127) / 255);
            p[2] = uint8_t((p[2] * a + 127) / 255);
        }
    }
    return true;
}

// A resource PNG that decodes whole: its size now, its pixels made where
// first drawn (straight into the drawn form) or read. Null where it must be
// decoded as any other file.
ImagePtr pngLater(std::shared_ptr<const std::vector<uint8_t>> bytes, double scale) {
    const uint8_t* data = bytes->data();
    const size_t size = bytes->size();
    if (sniffImageFormat(data, size) != ImageFormat::Png || !pngHasEnd(data, size)) return nullptr;
    png_image img;
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, size)) return nullptr;
    const uint32_t w = img.width, h = img.height;
    png_image_free(&img);
    if (!sizeAcceptable(w, h) || !fits(w, h, 0)) return nullptr;
    return Image::later(
        static_cast<int>(w), static_cast<int>(h),
        [bytes] {
            auto px = pngPixels(bytes->data(), bytes->size());
            if (px.empty()) std::fprintf(stderr, "guideapp: a resource picture does not decode; drawn clear\n");
            return px;
        },
        scale,
        [bytes, w, h](uint8_t* rows, size_t stride) {
            if (pngPremultipliedRows(bytes->data(), bytes->size(), w, h, rows, stride)) return true;
            std::fprintf(stderr, "guideapp: a resource picture does not decode; drawn clear\n");
            for (uint32_t y = 0; y < h; ++y) std::memset(rows + size_t(y) * stride, 0, size_t(w) * 4);
            return true;
        });
}

// The file of a resource image, or null.
ImagePtr readNamed(const std::string& dir, const std::string& name) {
    // Names are ours, but a path separator would let one escape the folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return nullptr;
    const std::filesystem::path base = std::filesystem::path(dir) / "images";
    // Scale 0: read from the file name, so "logo@2x" finds logo@2x.png at 2x.
    const std::pair<std::string, double> tries[] = {
        {name, 0}, {name + ".png", 0}, {name + "@2x.png", 2}, {name + ".jpg", 0}};
    for (const auto& [file, scale] : tries) {
        auto bytes = readFile((base / file).string());
        if (!bytes) continue;
        const double k = scale > 0 ? scale : scaleFromFileName(file);
        auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
        if (auto image = pngLater(shared, k)) return image;
        if (auto image = decodeImage(*shared, k)) return image;
    }
    return nullptr;
}

}  // namespace

ImagePtr imageNamed(const std::string& name) {
    const std::string dir = resourcesDirectory();
    const std::string key = dir + '\n' + name;
    NamedCache& cache = namedCache();
    {
        std::lock_guard lock(cache.mu);
        if (auto it = cache.byKey.find(key); it != cache.byKey.end()) return it->second.image;
    }
    ImagePtr image = readNamed(dir, name);
    bool placeholder = !image;
    if (placeholder) image = Image::solid(1, 1, 0, 0, 0, 0);
    image = image->withName(name);
    std::lock_guard lock(cache.mu);
    auto [it, inserted] = cache.byKey.emplace(key, NamedEntry{image, placeholder});
    if (inserted && placeholder && !name.empty()) cache.misses.push_back(name);
    return it->second.image;
}

ImagePtr imageNamedOnce(const std::string& name) {
    const std::string dir = resourcesDirectory();
    {
        NamedCache& cache = namedCache();
        std::lock_guard lock(cache.mu);
        if (auto it = cache.byKey.find(dir + '\n' + name); it != cache.byKey.end()) return it->second.image;
    }
    // A missing one goes through imageNamed, which records the miss.
    // Made where first drawn: nothing else holds it meanwhile, so it goes
    // with the last view showing it.
    ImagePtr image = readNamed(dir, name);
    return image ? image->withName(name) : imageNamed(name);
}

size_t namedImageCount() {
    NamedCache& cache = namedCache();
    std::lock_guard lock(cache.mu);
    return cache.byKey.size();
}

bool isPlaceholderImage(const ImagePtr& image) {
    if (!image) return false;
    NamedCache& cache = namedCache();
    std::lock_guard lock(cache.mu);
    for (const auto& [key, entry] : cache.byKey) {
        if (entry.image == image) return entry.placeholder;
    }
    return false;
}

std::vector<std::string> missingImageNames() {
    NamedCache& cache = namedCache();
    std::lock_guard lock(cache.mu);
    return cache.misses;
}

void clearImageCache() {
    NamedCache& cache = namedCache();
    std::lock_guard lock(cache.mu);
    cache.byKey.clear();
    cache.misses.clear();
}

}  // namespace plat
