#pragma once
// A PNG of width x height pixels of one colour that compresses to very little:
// the kind of picture whose decoded pixels cost hundreds of times its bytes.
// Written row by row, so making it never holds the pixels.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

inline std::string pngChunk(const char* type, const std::string& data) {
    std::string out;
    const uint32_t n = static_cast<uint32_t>(data.size());
    for (int i = 3; i >= 0; --i) out += char((n >> (8 * i)) & 0xff);
    std::string body = std::string(type, 4) + data;
    out += body;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    for (int i = 3; i >= 0; --i) out += char((crc >> (8 * i)) & 0xff);
    return out;
}

inline std::string solidPngBomb(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b) {
    std::string ihdr;
    for (uint32_t v : {width, height})
        for (int i = 3; i >= 0; --i) ihdr += char((v >> (8 * i)) & 0xff);
    ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, not interlaced
    std::vector<uint8_t> row(size_t(width) * 3 + 1);
    row[0] = 0;  // no filter
    for (size_t x = 0; x < width; ++x) {
        row[1 + x * 3] = r;
        row[2 + x * 3] = g;
        row[3 + x * 3] = b;
    }
    z_stream z{};
    deflateInit(&z, 9);
    std::string idat;
    std::vector<uint8_t> out(1 << 16);
    auto pump = [&](int flush) {
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, flush);
            idat.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    };
    for (uint32_t y = 0; y < height; ++y) {
        z.next_in = row.data();
        z.avail_in = uInt(row.size());
        pump(y + 1 == height ? Z_FINISH : Z_NO_FLUSH);
    }
    deflateEnd(&z);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat) + pngChunk("IEND", "");
}

}  // namespace testsupport
