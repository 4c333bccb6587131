/*
 * Reworks whole RGBA buffers held by an Image, with an upright picture and a tightly packed row as
 * the common ground. Resampling and blurring take the same road: bytes become premultiplied
 * floats, one pass runs along rows and one along columns, and the floats are divided by alpha
 * again on the way back to bytes. Cropping and turning copy pixels untouched, so nothing is
 * rounded there. scaledToSize() turns first and resamples second, since its size is meant for the
 * picture as seen. The functions share no state; the helpers trust their callers for positive
 * sizes.
 */
#include "platform/media/ImageOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace plat {

namespace {

// Weights each colour by its alpha so that averaging gives a transparent pixel's colour no say;
// alpha itself stays on 0..255. A red of 200 at alpha 128 becomes about 100.4.
std::vector<float> premultipliedFloats(const Image& image) {
    const auto& px = image.rgba();
    std::vector<float> out(px.size());
    for (size_t i = 0; i < px.size(); i += 4) {
        float a = px[i + 3] / 255.0f;
        out[i] = px[i] * a;
        out[i + 1] = px[i + 1] * a;
        out[i + 2] = px[i + 2] * a;
        out[i + 3] = px[i + 3];
    }
    return out;
}

// Rounds to nearest before clamping, so sums that drift slightly past either end still fit a byte.
// The bounds are long because lround returns long and clamp wants one type.
uint8_t clampByte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Undoes premultipliedFloats(): 100.4 at alpha 128 times 255/128 is 200 again. The buffer starts
// zeroed, which is what lets the loop skip a pixel and leave it clear, and the skip also keeps k
// from dividing by zero.
std::vector<uint8_t> unpremultiplied(const std::vector<float>& in) {
    std::vector<uint8_t> out(in.size());
    for (size_t i = 0; i < in.size(); i += 4) {
        float a = in[i + 3];
        if (a <= 0.5f) continue;  // fully transparent: leave it 0,0,0,0
        float k = 255.0f / a;
        out[i] = clampByte(in[i] * k);
        out[i + 1] = clampByte(in[i + 1] * k);
        out[i + 2] = clampByte(in[i + 2] * k);
        out[i + 3] = clampByte(a);
    }
    return out;
}

struct Tap {
    int index;
    float weight;
};

// For each output sample along one axis, the source samples and weights.
std::vector<std::vector<Tap>> resampleTaps(int src, int dst) {
    std::vector<std::vector<Tap>> taps(dst);
    // Source samples per output sample: above 1 the axis shrinks, otherwise it grows or stays.
    const double s = double(src) / dst;
    for (int i = 0; i < dst; ++i) {
        auto& t = taps[i];
        if (s > 1) {
            // Area average over [i*s, (i+1)*s).
            double a = i * s, b = std::min<double>((i + 1) * s, src);
            // Each source sample counts by how much of it the span covers. From 5 to 2, s is 2.5:
            // output 0 takes samples 0, 1 and 2 at 0.4, 0.4 and 0.2, output 1 takes 2, 3 and 4 at
            // 0.2, 0.4 and 0.4. Capping b at src keeps k inside the line.
            for (int k = int(std::floor(a)); k < b; ++k) {
                double w = std::min<double>(k + 1, b) - std::max<double>(k, a);
                // Drops slivers that come from floating rounding at a span's edge.
                if (w > 1e-9) t.push_back({k, float(w / s)});
            }
        } else {
            // Matches sample centres rather than corners. From 2 to 4, s is 0.5: output 1 sits at
            // 0.25 and takes 0.75 of sample 0 and 0.25 of sample 1, while output 0 sits at -0.25,
            // where clamping puts both taps on sample 0.
            double c = (i + 0.5) * s - 0.5;
            int k0 = int(std::floor(c));
            float f = float(c - k0);
            int a = std::clamp(k0, 0, src - 1), b = std::clamp(k0 + 1, 0, src - 1);
            t.push_back({a, 1 - f});
            if (f > 0) t.push_back({b, f});
        }
    }
    return taps;
}

// Running box sum along lines with edges extended. `count` lines of `len`
// samples each; sample j of line l sits at base(l) + j*step (in floats, 4 channels).
void boxPass(const std::vector<float>& in, std::vector<float>& out, int lines, int len, size_t lineStride,
             size_t step, int box) {
    // The box must be odd: r samples on either side plus the middle make exactly box samples, so
    // inv keeps the brightness.
    const int r = box / 2;
    const double inv = 1.0 / box;
    for (int l = 0; l < lines; ++l) {
        const float* src = in.data() + size_t(l) * lineStride;
        float* dst = out.data() + size_t(l) * lineStride;
        // Clamping the index is what extends the edges. Values are summed as double because the
        // running sum adds and subtracts along the whole line and float error would build up.
        auto at = [&](long j, int c) { return double(src[size_t(std::clamp<long>(j, 0, len - 1)) * step + c]); };
        for (int c = 0; c < 4; ++c) {
            // Sum over k = -r..r of sample clamp(k): the edge copies in closed form.
            double sum = (r + 1.0) * at(0, c);
            const long inside = std::min<long>(r, len - 1);
            for (long k = 1; k <= inside; ++k) sum += at(k, c);
            // The box reaches past the far end, so the last sample stands in for the rest. With
            // len 3 and r 4 the weights are 5 for sample 0, 1 for sample 1 and 1 + 2 for sample 2,
            // which makes the 9 of the box.
            if (r > len - 1) sum += double(r - (len - 1)) * at(len - 1, c);
            for (int x = 0; x < len; ++x) {
                dst[size_t(x) * step + c] = float(sum * inv);
                // Slides the window from x to x + 1: one sample enters on the right, one leaves on
                // the left, so the cost per sample does not grow with the box.
                sum += at(long(x) + r + 1, c) - at(long(x) - r, c);
            }
        }
    }
}

}  // namespace

ImagePtr scaledToPixels(const Image& image, int w, int h) {
    if (w <= 0 || h <= 0) return nullptr;
    const int sw = image.pixelWidth(), sh = image.pixelHeight();
    if (sw <= 0 || sh <= 0) return nullptr;
    // An equal size skips the trip through floats, so even fully transparent pixels keep their
    // stored colour.
    if (sw == w && sh == h) return std::make_shared<Image>(image);
    const auto src = premultipliedFloats(image);
    // Horizontal, then vertical.
    const auto tx = resampleTaps(sw, w);
    // The halfway picture has the new width but still the old height. Widening to size_t first
    // keeps the product out of int.
    std::vector<float> mid(size_t(w) * sh * 4);
    for (int y = 0; y < sh; ++y) {
        const float* row = src.data() + size_t(y) * sw * 4;
        float* out = mid.data() + size_t(y) * w * 4;
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            for (const Tap& t : tx[x])
                for (int c = 0; c < 4; ++c) acc[c] += row[t.index * 4 + c] * t.weight;
            std::memcpy(out + x * 4, acc, sizeof acc);
        }
    }
    // The vertical pass adds whole weighted rows into dst, which therefore has to start at zero.
    const auto ty = resampleTaps(sh, h);
    std::vector<float> dst(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        float* out = dst.data() + size_t(y) * w * 4;
        for (const Tap& t : ty[y]) {
            const float* row = mid.data() + size_t(t.index) * w * 4;
            for (int i = 0; i < w * 4; ++i) out[i] += row[i] * t.weight;
        }
    }
    return std::make_shared<Image>(w, h, unpremultiplied(dst), image.scale(), image.orientation());
}

ImagePtr scaledToSize(const Image& image, Size size, double scale) {
    // Written as !(scale > 0) so that NaN also falls back to 1.
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    if (!(size.width > 0) || !(size.height > 0) || !std::isfinite(size.width) || !std::isfinite(size.height))
        return nullptr;
    // A very thin size still yields a pixel: 0.3 points at scale 1 rounds to 0 and is raised to 1.
    const int w = std::max(1, int(std::lround(size.width * scale)));
    const int h = std::max(1, int(std::lround(size.height * scale)));
    ImagePtr up = fixOrientation(image);
    ImagePtr out = scaledToPixels(*up, w, h);
    if (!out) return nullptr;
    // scaledToPixels() carries over the source's scale, so the pixels are wrapped again with the
    // scale asked for.
    return std::make_shared<Image>(out->pixelWidth(), out->pixelHeight(), out->rgba(), scale);
}

ImagePtr cropped(const Image& image, Rect r) {
    // Rounds the edges, not the width: from 10.4 to 15.6 gives pixels 10 up to 16, six wide.
    // Rectangles that share an edge therefore neither overlap nor leave a gap.
    const double x0 = std::max(0.0, std::round(r.minX())), y0 = std::max(0.0, std::round(r.minY()));
    const double x1 = std::min<double>(image.pixelWidth(), std::round(r.maxX()));
    const double y1 = std::min<double>(image.pixelHeight(), std::round(r.maxY()));
    if (!(x1 > x0) || !(y1 > y0)) return nullptr;
    const int ix = int(x0), iy = int(y0), w = int(x1 - x0), h = int(y1 - y0);
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        std::memcpy(px.data() + size_t(y) * w * 4,
                    image.rgba().data() + (size_t(iy + y) * image.pixelWidth() + ix) * 4, size_t(w) * 4);
    }
    return std::make_shared<Image>(w, h, std::move(px), image.scale(), image.orientation());
}

ImagePtr fixOrientation(const ImagePtr& image) {
    if (!image || image->orientation() == ImageOrientation::Up) return image;
    return fixOrientation(*image);
}

ImagePtr fixOrientation(const Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    const ImageOrientation o = image.orientation();
    const bool swap = o == ImageOrientation::Left || o == ImageOrientation::Right ||
                      o == ImageOrientation::LeftMirrored || o == ImageOrientation::RightMirrored;
    // A quarter turn exchanges the sides, so rows of the result are h pixels long.
    const int dw = swap ? h : w, dh = swap ? w : h;
    std::vector<uint8_t> out(image.rgba().size());
    const uint8_t* src = image.rgba().data();
    // Where stored pixel (x, y) lands when shown, after the EXIF meaning of each orientation.
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int dx = x, dy = y;
            // For a stored 3 x 2 picture marked Right, the result is 2 x 3 and stored pixel (0, 0)
            // lands at (1, 0), the top right corner.
            switch (o) {
                case ImageOrientation::Up: break;
                case ImageOrientation::UpMirrored: dx = w - 1 - x; break;
                case ImageOrientation::Down: dx = w - 1 - x, dy = h - 1 - y; break;
                case ImageOrientation::DownMirrored: dy = h - 1 - y; break;
                case ImageOrientation::LeftMirrored: dx = y, dy = x; break;
                case ImageOrientation::Right: dx = h - 1 - y, dy = x; break;
                case ImageOrientation::RightMirrored: dx = h - 1 - y, dy = w - 1 - x; break;
                case ImageOrientation::Left: dx = y, dy = w - 1 - x; break;
            }
            std::memcpy(out.data() + (size_t(dy) * dw + dx) * 4, src + (size_t(y) * w + x) * 4, 4);
        }
    }
    auto result = std::make_shared<Image>(dw, dh, std::move(out), image.scale(), ImageOrientation::Up);
    // The new Image is built without a name, so the source's name is put on afterwards.
    return image.name().empty() ? result : result->withName(image.name());
}

int blurBoxSize(double radius, double scale) {
    // Radius 5 at scale 2 gives 10, made 11; radius 0.4 at scale 1 truncates to 0 and becomes 1,
    // which blurred() takes as no blur. NaN also ends at 1.
    double v = radius * scale;
    if (!(v > 0)) return 1;
    // Anything wider than this only averages edge copies; keep the sums finite.
    v = std::min(v, double(1 << 20));
    int box = static_cast<int>(v);
    return box % 2 == 0 ? box + 1 : box;
}

ImagePtr blurred(const ImagePtr& image, double radius, unsigned iterations, std::optional<Color> tint) {
    if (!image) return nullptr;
    Size s = image->size();
    if (std::floor(s.width) * std::floor(s.height) <= 0) return image;
    const int w = image->pixelWidth(), h = image->pixelHeight();
    const int box = blurBoxSize(radius, image->scale());
    std::vector<float> a = premultipliedFloats(*image), b(a.size());
    if (box > 1) {
        for (unsigned i = 0; i < iterations; ++i) {
            // Each round goes from a to b along rows and back to a along columns, so the result is
            // in a whatever the count. The two calls swap line stride and sample step.
            boxPass(a, b, h, w, size_t(w) * 4, 4, box);       // rows
            boxPass(b, a, w, h, 4, size_t(w) * 4, box);       // columns
        }
    }
    if (tint && tint->a > 0) {
        // The tint's own alpha only switches it on. A tint channel of 1 adds 0.25 x 255 = 63.75,
        // and because the buffer is premultiplied, colour and alpha can simply be added.
        const float ta = 0.25f * 255, tr = float(tint->r) * ta, tg = float(tint->g) * ta, tb = float(tint->b) * ta;
        for (size_t i = 0; i < a.size(); i += 4) {
            a[i] = std::min(255.0f, a[i] + tr);
            a[i + 1] = std::min(255.0f, a[i + 1] + tg);
            a[i + 2] = std::min(255.0f, a[i + 2] + tb);
            a[i + 3] = std::min(255.0f, a[i + 3] + ta);
        }
    }
    return std::make_shared<Image>(w, h, unpremultiplied(a), image->scale(), image->orientation());
}

ImagePtr composited(const Image& base, const Image& overlay, int ox, int oy) {
    std::vector<uint8_t> px = base.rgba();
    const int bw = base.pixelWidth(), bh = base.pixelHeight();
    // Clips the overlay to the base, so an offset may be negative: with ox = -3 the loop starts at
    // overlay pixel 3. An overlay wholly outside leaves the base's pixels as they are.
    const int x0 = std::max(0, ox), y0 = std::max(0, oy);
    const int x1 = std::min<long>(bw, long(ox) + overlay.pixelWidth());
    const int y1 = std::min<long>(bh, long(oy) + overlay.pixelHeight());
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const auto s = overlay.pixel(x - ox, y - oy);
            uint8_t* d = px.data() + (size_t(y) * bw + x) * 4;
            const float sa = s[3] / 255.0f, da = d[3] / 255.0f;
            const float oa = sa + da * (1 - sa);
            // Both pixels are fully transparent; the division by oa below would be by zero.
            if (oa <= 0) {
                std::memset(d, 0, 4);
                continue;
            }
            for (int c = 0; c < 3; ++c) d[c] = clampByte((s[c] * sa + d[c] * da * (1 - sa)) / oa);
            d[3] = clampByte(oa * 255);
        }
    }
    return std::make_shared<Image>(bw, bh, std::move(px), base.scale(), base.orientation());
}

void straightFromPremultiplied(const uint8_t* in, size_t pixels, uint8_t* out) {
    for (size_t i = 0; i < pixels; ++i, in += 4, out += 4) {
        uint32_t v;
        // The whole pixel is read before anything is written, which is what allows in and out to
        // be the same buffer. Reading it as one native integer puts alpha in the top byte on
        // either byte order.
        std::memcpy(&v, in, 4);
        const uint32_t a = v >> 24;
        uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
        // Rounds to nearest in integers: 100 at alpha 128 is (25500 + 64) / 128 = 199. Alpha 255
        // needs no change and alpha 0 cannot be divided by; the cap handles a colour larger than
        // its alpha.
        if (a != 255 && a != 0) {
            r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
            g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
            b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
        }
        out[0] = uint8_t(r), out[1] = uint8_t(g), out[2] = uint8_t(b), out[3] = uint8_t(a);
    }
}

}  // namespace plat
