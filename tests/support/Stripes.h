#pragma once
// A small photo of diagonal stripes in changing colours, as straight RGBA: drawn
// scaled, any step of difference in its filtering shows.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

constexpr int kStripesWidth = 61, kStripesHeight = 47;

inline std::vector<uint8_t> stripedPixels() {
    std::vector<uint8_t> px(size_t(kStripesWidth) * kStripesHeight * 4);
    for (int y = 0; y < kStripesHeight; ++y)
        for (int x = 0; x < kStripesWidth; ++x) {
            uint8_t* p = &px[(size_t(y) * kStripesWidth + x) * 4];
            const bool dark = ((x + y) / 5) % 2 == 0;
            p[0] = uint8_t(dark ? 90 + y : 200 - x), p[1] = uint8_t(dark ? 60 : 150 + y), p[2] = uint8_t(140 + x), p[3] = 255;
        }
    return px;
}

}  // namespace testsupport
