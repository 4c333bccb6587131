/*
 * Writes and reads 16-bit PCM audio as WAV, reads short CAF sounds, and makes sine tones in
 * memory. Both readers walk the file chunk by chunk, pass over the chunks they do not know, and
 * return at the first data chunk, which must come after the format chunk. A file that breaks these
 * rules gives nullopt. WAV numbers are little-endian and CAF headers big-endian, hence the two
 * sets of byte helpers; the file handle closes itself on every return.
 */
#include "platform/media/Wav.h"
#include "platform/foundation/AppDirs.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace plat {

namespace {

struct Closer {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

void put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xff));
    s.push_back(char(v >> 8));
}
void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}
// The top byte is widened to unsigned before the shift, because 0x80 or more moved up 24 bits does
// not fit a signed int.
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t be32(const unsigned char* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
uint64_t be64(const unsigned char* p) { return (uint64_t(be32(p)) << 32) | be32(p + 4); }

}  // namespace

bool writeWavFile(const std::string& path, const PcmAudio& audio) {
    std::string h;
    uint32_t dataBytes = static_cast<uint32_t>(audio.samples.size() * 2);
    h += "RIFF";
    // The 36 bytes are what stands between this field and the samples: 4 for WAVE, 24 for the
    // format chunk and 8 for the data header. 100 mono samples give 200 data bytes, 236 here and a
    // file of 244.
    put32(h, 36 + dataBytes);
    h += "WAVEfmt ";
    put32(h, 16);
    put16(h, 1);
    put16(h, static_cast<uint16_t>(audio.channels));
    put32(h, static_cast<uint32_t>(audio.sampleRate));
    put32(h, static_cast<uint32_t>(audio.sampleRate * audio.channels * 2));
    put16(h, static_cast<uint16_t>(audio.channels * 2));
    put16(h, 16);
    h += "data";
    put32(h, dataBytes);
    std::unique_ptr<FILE, Closer> f(openOwnerOnlyForWriting(path));
    if (!f) return false;
    if (std::fwrite(h.data(), 1, h.size(), f.get()) != h.size()) return false;
    std::string body;
    body.reserve(dataBytes);
    for (int16_t s : audio.samples) put16(body, static_cast<uint16_t>(s));
    if (std::fwrite(body.data(), 1, body.size(), f.get()) != body.size()) return false;
    // Buffered bytes may fail only when they reach the disk, and the result of closing is not
    // looked at, so the flush is where a full disk is noticed.
    return std::fflush(f.get()) == 0;
}

// cutShort becomes true only when samples are returned but the data chunk promised more bytes than
// the file held. It is cleared first, so a refused file leaves it false.
std::optional<PcmAudio> readWavFile(const std::string& path, bool* cutShort) {
    if (cutShort) *cutShort = false;
    std::unique_ptr<FILE, Closer> f(openRegularForReading(path, size_t(256) << 20));  // hours of voice
    if (!f) return std::nullopt;
    unsigned char riff[12];
    if (std::fread(riff, 1, 12, f.get()) != 12 || std::memcmp(riff, "RIFF", 4) || std::memcmp(riff + 8, "WAVE", 4))
        return std::nullopt;
    PcmAudio a;
    bool haveFormat = false;
    unsigned char hdr[8];
    while (std::fread(hdr, 1, 8, f.get()) == 8) {
        uint32_t size = le32(hdr + 4);
        if (std::memcmp(hdr, "fmt ", 4) == 0) {
            // The fields read below reach byte 15, so 16 is the least that will do; 64 is the size
            // of the buffer.
            if (size < 16 || size > 64) return std::nullopt;
            unsigned char fmt[64];
            if (std::fread(fmt, 1, size, f.get()) != size) return std::nullopt;
            if (le16(fmt) != 1 || le16(fmt + 14) != 16) return std::nullopt;
            a.channels = le16(fmt + 2);
            a.sampleRate = static_cast<int>(le32(fmt + 4));
            if (a.channels < 1 || a.sampleRate < 1) return std::nullopt;
            haveFormat = true;
            if (size & 1) std::fgetc(f.get());
            continue;
        }
        if (std::memcmp(hdr, "data", 4) == 0) {
            if (!haveFormat) return std::nullopt;
            std::vector<unsigned char> raw;
            unsigned char buf[4096];
            // A length of all ones is taken as unknown: the samples run to the end of the file and
            // do not count as cut short.
            size_t want = size == 0xffffffffu ? SIZE_MAX : size;
            while (raw.size() < want) {
                size_t n = std::fread(buf, 1, std::min(sizeof buf, want - raw.size()), f.get());
                if (n == 0) break;
                raw.insert(raw.end(), buf, buf + n);
            }
            // An odd last byte is dropped: 7 bytes make 3 samples.
            a.samples.resize(raw.size() / 2);
            for (size_t i = 0; i < a.samples.size(); ++i) a.samples[i] = static_cast<int16_t>(le16(&raw[2 * i]));
            if (cutShort) *cutShort = want != SIZE_MAX && raw.size() < want;
            return a;
        }
        // Chunks are padded to an even length, so one of 5 bytes is passed over by 6.
        if (std::fseek(f.get(), long(size) + long(size & 1), SEEK_CUR) != 0) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<PcmAudio> readCafFile(const std::string& path) {
    constexpr size_t kLimit = size_t(16) << 20;  // a short sound, never hours
    std::unique_ptr<FILE, Closer> f(openRegularForReading(path, kLimit));
    if (!f) return std::nullopt;
    unsigned char head[8];
    if (std::fread(head, 1, 8, f.get()) != 8 || std::memcmp(head, "caff", 4) || head[4] != 0 || head[5] != 1)
        return std::nullopt;
    PcmAudio a;
    bool haveFormat = false, littleEndian = false;
    unsigned char hdr[12];
    while (std::fread(hdr, 1, 12, f.get()) == 12) {
        uint64_t size = be64(hdr + 4);
        if (std::memcmp(hdr, "desc", 4) == 0) {
            unsigned char d[32];
            if (size != 32 || std::fread(d, 1, 32, f.get()) != 32) return std::nullopt;
            // The rate is stored as the bits of a big-endian double. The range test below is
            // written as a negation so that a NaN is refused too, and it keeps the later cast to
            // int in range.
            uint64_t rateBits = be64(d);
            double rate;
            std::memcpy(&rate, &rateBits, sizeof rate);
            uint32_t flags = be32(d + 12), bytesPerPacket = be32(d + 16), framesPerPacket = be32(d + 20);
            uint32_t channels = be32(d + 24), bits = be32(d + 28);
            // Integer samples only (flag bit 0 is floating point).
            if (std::memcmp(d + 8, "lpcm", 4) || (flags & 1) || bits != 16 || framesPerPacket != 1 ||
                channels < 1 || channels > 8 || bytesPerPacket != 2 * channels || !(rate >= 1 && rate <= 384000))
                return std::nullopt;
            // This flag sets the byte order of the samples alone; the headers stay big-endian.
            littleEndian = flags & 2;
            a.channels = static_cast<int>(channels);
            a.sampleRate = static_cast<int>(rate);
            haveFormat = true;
            continue;
        }
        if (std::memcmp(hdr, "data", 4) == 0) {
            bool toEnd = size == std::numeric_limits<uint64_t>::max();
            if (!haveFormat || (size < 4 && !toEnd)) return std::nullopt;
            // The chunk's size counts these four bytes ahead of the samples, so 204 means 200
            // bytes of sound, or 100 mono samples. They are read only to get past them.
            unsigned char edits[4];
            if (std::fread(edits, 1, 4, f.get()) != 4) return std::nullopt;
            // A size of -1 runs to the end of the file.
            size_t want = toEnd ? kLimit : size_t(std::min<uint64_t>(size - 4, kLimit));
            std::vector<unsigned char> raw;
            unsigned char buf[4096];
            while (raw.size() < want) {
                size_t n = std::fread(buf, 1, std::min(sizeof buf, want - raw.size()), f.get());
                if (n == 0) break;
                raw.insert(raw.end(), buf, buf + n);
            }
            a.samples.resize(raw.size() / 2);
            for (size_t i = 0; i < a.samples.size(); ++i) {
                const unsigned char* p = &raw[2 * i];
                a.samples[i] = static_cast<int16_t>(littleEndian ? le16(p) : uint16_t((p[0] << 8) | p[1]));
            }
            return a;
        }
        // The limit is tested before the cast, as a 64-bit size could turn negative as a long and
        // send the seek backwards. No pad byte is added here, unlike in WAV.
        if (size > kLimit || std::fseek(f.get(), long(size), SEEK_CUR) != 0) return std::nullopt;
    }
    return std::nullopt;
}

// The length is rounded to whole samples: 0.5 s at 8000 Hz is 4000. At 1000 Hz and amplitude 0.5,
// sample 2 is a quarter turn in and holds the peak, 16384. The amplitude must stay within -1 to 1
// to fit 16 bits, and seconds must not be negative.
PcmAudio makeTone(double frequency, double seconds, int sampleRate, double amplitude) {
    PcmAudio a;
    a.sampleRate = sampleRate;
    size_t n = static_cast<size_t>(std::llround(seconds * sampleRate));
    a.samples.resize(n);
    for (size_t i = 0; i < n; ++i)
        a.samples[i] = static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * frequency * double(i) / sampleRate)));
    return a;
}

}  // namespace plat
