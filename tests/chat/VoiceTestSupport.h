#pragma once
// Helpers for voice tests: reading files whole, and measuring a tone's
// strength at one frequency (Goertzel) so a decoded voice is recognised by
// what it sounds like, not only by its length.

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace voicetest {

inline std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline uint32_t le32At(const std::string& s, size_t at) {
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])); };
    return b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
}

// Power of the given frequency in the samples, normalised so a full-scale
// sine gives about 0.25 whatever the length.
inline double goertzel(const std::vector<int16_t>& x, double freq, int rate, size_t from = 0, size_t count = 0) {
    if (count == 0 || from + count > x.size()) count = x.size() > from ? x.size() - from : 0;
    if (count == 0) return 0;
    double w = 2 * M_PI * freq / rate, c = 2 * std::cos(w), s1 = 0, s2 = 0;
    for (size_t i = from; i < from + count; ++i) {
        double s = x[i] / 32768.0 + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    double p = s1 * s1 + s2 * s2 - c * s1 * s2;
    return p / (double(count) * double(count));
}

inline double rms(const std::vector<int16_t>& x, size_t from = 0) {
    double acc = 0;
    size_t n = 0;
    for (size_t i = from; i < x.size(); ++i, ++n) acc += (x[i] / 32768.0) * (x[i] / 32768.0);
    return n ? std::sqrt(acc / n) : 0;
}

}  // namespace voicetest
