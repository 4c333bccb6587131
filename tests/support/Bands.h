#pragma once
// A picture that is not square: three bands of 20 pixels along its long side,
// green, red and blue, as straight RGBA. Aspect-filled into a square only the
// red middle shows; squashed to fill, the green and blue ends show too.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/Renderer.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"

namespace testsupport {

struct Bands {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

inline Bands bands(bool wide) {
    Bands b{wide ? 60 : 20, wide ? 20 : 60, {}};
    b.rgba.resize(size_t(b.width) * b.height * 4);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            const int band = (wide ? x : y) / 20;
            uint8_t* p = &b.rgba[(size_t(y) * b.width + x) * 4];
            p[0] = band == 1 ? 255 : 0, p[1] = band == 0 ? 255 : 0, p[2] = band == 2 ? 255 : 0, p[3] = 255;
        }
    return b;
}

// The picture as a PNG file's bytes; empty when it cannot be encoded.
inline std::string pngOf(const Bands& b) {
    const auto png = plat::encodePng(plat::Image(b.width, b.height, b.rgba));
    return png ? std::string(png->begin(), png->end()) : std::string();
}

// Whether a pixel is plainly one band's colour.
inline bool isRed(const std::array<uint8_t, 4>& p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; }
inline bool isGreen(const std::array<uint8_t, 4>& p) { return p[1] > 200 && p[0] < 60 && p[2] < 60; }
inline bool isBlue(const std::array<uint8_t, 4>& p) { return p[2] > 200 && p[0] < 60 && p[1] < 60; }

// A round avatar showing a picture of bands: aspect-filled, so only red shows
// across its middle both ways at each fraction, and clipped to its circle,
// so its corners are clear.
inline void expectRoundAndAspectFilled(const plat::ImageView& avatar, int pictureWidth,
                                       std::initializer_list<double> fractions) {
    ASSERT_TRUE(avatar.image());
    ASSERT_EQ(avatar.image()->pixelWidth(), pictureWidth);  // the picture, not the placeholder
    EXPECT_EQ(avatar.contentMode(), plat::ContentMode::ScaleAspectFill);
    EXPECT_TRUE(avatar.clipsToBounds());
    EXPECT_EQ(avatar.cornerRadius(), avatar.H() / 2);
    auto img = plat::renderViewTree(avatar, avatar.bounds().size, 2);
    ASSERT_TRUE(img);
    const int w = img->pixelWidth(), h = img->pixelHeight();
    for (double f : fractions) {
        SCOPED_TRACE(f);
        EXPECT_TRUE(isRed(img->pixel(int(w * f), h / 2)));
        EXPECT_TRUE(isRed(img->pixel(w / 2, int(h * f))));
    }
    for (const auto& [x, y] : {std::pair{1, 1}, std::pair{w - 2, 1}, std::pair{1, h - 2}, std::pair{w - 2, h - 2}})
        EXPECT_EQ(img->pixel(x, y)[3], 0) << x << ", " << y;
}

}  // namespace testsupport
