#pragma once
// Pictures a test uploads to the sample server, and the address of an
// upload's smaller picture as the lists ask for it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"

namespace testsupport {

// A PNG of that size in one colour.
inline std::string png(int w, int h, uint8_t shade) {
    const auto bytes = plat::encodePng(plat::Image(w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, shade)));
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// "…/u1_2.png" of size "300x300": "…/u1_2_300x300.png".
inline std::string variantOf(const std::string& address, const std::string& size) {
    const size_t dot = address.rfind('.');
    return address.substr(0, dot) + "_" + size + address.substr(dot);
}

}  // namespace testsupport
