/*
 * Converts voices between WAV and AMR-NB, one frame of 160 samples at a time, and recognises AMR
 * and ID3-tagged files by their first bytes. Both converters check the source before they open the
 * target, code frames in a loop for as long as ok holds, and end with a checked flush; once the
 * target is open, a failure removes it. Decoding writes the WAV header twice, because the frame
 * count is known only at the end.
 */
#include "chat/IMVoiceConverter.h"
#include "platform/foundation/AppDirs.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

extern "C" {
#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>
}

namespace voicefile {

namespace {

constexpr char kMagic[] = "#!AMR\n";
constexpr size_t kMagicLen = 6;
// A frame lasts 20 ms: 8000 Hz / 50 = 160 samples, or 320 bytes of 16-bit mono.
constexpr int kSamplesPerFrame = 160;
// Mode 7 fills this exactly, with 31 bytes of speech and one header byte. amrFrameBytes returns no
// more than that, which keeps the reads into frame + 1 in bounds.
constexpr int kMaxFrameBytes = 32;

// The result of fclose is dropped here, so a converter has to flush its target and check that
// before letting go of it; a full disk would otherwise go unnoticed.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Voices are the user's own: what is written is owner-only.
File openFile(const std::string& path, const char* mode) {
    if (std::string_view(mode) == "wb") return File(plat::openOwnerOnlyForWriting(path));
    // A voice is read only from a regular file of a voice's size: never a FIFO or device.
    if (std::string_view(mode) == "rb") return File(plat::openRegularForReading(path, size_t(256) << 20));
    return File(std::fopen(path.c_str(), mode));
}

// The top byte is made unsigned first: 128 or more shifted by 24 would reach the sign bit of an
// int.
uint32_t le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

void put16(unsigned char* p, uint16_t v) {
    p[0] = v & 0xff;
    p[1] = v >> 8;
}
void put32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xff;
}

void removeQuietly(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The 48-byte header of a WAV file of `frames` frames, at the current position.
bool writeWavFileHeader(FILE* f, uint32_t frames) {
    unsigned char h[48] = {};
    uint32_t dataBytes = frames * kSamplesPerFrame * 2;
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes, hence 48 - 8 = 40 on top of the samples. For
    // 50 frames, dataBytes is 50 * 160 * 2 = 16000 and this field 16040.
    put32(h + 4, dataBytes + 40);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    put32(h + 16, 20);
    put16(h + 20, 1);
    put16(h + 22, 1);
    put32(h + 24, 8000);
    put32(h + 28, 16000);
    put16(h + 32, 2);
    put16(h + 34, 16);
    // 36..39: extension size and padding, zero
    std::memcpy(h + 40, "data", 4);
    put32(h + 44, dataBytes);
    return std::fwrite(h, 1, sizeof h, f) == sizeof h;
}

// Positions the file at the first sample of the "data" chunk; the chunk's
// byte count (0 when it runs to the end of the file) or -1 when there is none.
long long seekToSamples(FILE* f) {
    unsigned char riff[12];
    if (std::fread(riff, 1, 12, f) != 12) return -1;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return -1;
    unsigned char hdr[8];
    for (int guard = 0; guard < 64; ++guard) {
        if (std::fread(hdr, 1, 8, f) != 8) return -1;
        uint32_t size = le32(hdr + 4);
        // A declared size of 0 and the unknown size 0xffffffff both come back as 0, and the caller
        // then reads to the end of the file.
        if (std::memcmp(hdr, "data", 4) == 0) return size == 0xffffffffu ? 0 : static_cast<long long>(size);
        // Chunks are padded to an even length.
        long skip = static_cast<long>(size) + (size & 1);
        // Where long has 32 bits, a size of 2 GiB or more turns negative and would seek backwards.
        if (skip < 0 || std::fseek(f, skip, SEEK_CUR) != 0) return -1;
    }
    return -1;
}

struct Encoder {
    // The argument 0 switches discontinuous transmission off, so silence is coded as ordinary
    // speech frames too.
    void* state = Encoder_Interface_init(0);
    ~Encoder() {
        if (state) Encoder_Interface_exit(state);
    }
};
struct Decoder {
    void* state = Decoder_Interface_init();
    ~Decoder() {
        if (state) Decoder_Interface_exit(state);
    }
};

}  // namespace

// Bytes of speech in 20 ms, rounded, plus one for the header. Mode 7: 12200 / 50 / 8 = 30.5,
// rounded to 31, gives 32; mode 0: 11.875, rounded to 12, gives 13.
int amrFrameBytes(int mode) {
    static constexpr int kRates[8] = {4750, 5150, 5900, 6700, 7400, 7950, 10200, 12200};
    if (mode < 0 || mode > 7) return 0;
    int a = static_cast<int>(kRates[mode] / 50.0 / 8 + 0.5);
    return static_cast<int>(a + 0.5 + 0.5);
}

// The format chunk is skipped unread, so the caller must supply 8000 Hz, 16-bit mono samples.
int wavFileToAmrFile(const std::string& wavPath, const std::string& amrPath) {
    File in = openFile(wavPath, "rb");
    if (!in) return 0;
    long long dataBytes = seekToSamples(in.get());
    if (dataBytes < 0) return 0;
    File out = openFile(amrPath, "wb");
    if (!out) return 0;
    int frames = 0;
    bool ok = std::fwrite(kMagic, 1, kMagicLen, out.get()) == kMagicLen;
    Encoder enc;
    ok = ok && enc.state;
    // -1 stands for an unknown length and disables the count. With 1000 data bytes, three blocks
    // of 320 are coded and the last 40 bytes dropped.
    long long left = dataBytes > 0 ? dataBytes : -1;
    unsigned char raw[kSamplesPerFrame * 2];
    short speech[kSamplesPerFrame];
    unsigned char frame[kMaxFrameBytes];
    while (ok) {
        if (left >= 0 && left < static_cast<long long>(sizeof raw)) break;  // a final partial block is dropped
        if (std::fread(raw, 1, sizeof raw, in.get()) != sizeof raw) break;
        if (left >= 0) left -= sizeof raw;
        for (int i = 0; i < kSamplesPerFrame; ++i)
            speech[i] = static_cast<short>(static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8)));
        int n = Encoder_Interface_Encode(enc.state, MR122, speech, frame, 0);
        if (n <= 0 || n > kMaxFrameBytes || std::fwrite(frame, 1, static_cast<size_t>(n), out.get()) != size_t(n)) {
            ok = false;
            break;
        }
        ++frames;
    }
    ok = ok && std::fflush(out.get()) == 0;
    out.reset();
    // A target with the magic but no frame counts as a failure too.
    if (!ok || frames == 0) {
        removeQuietly(amrPath);
        return 0;
    }
    return frames;
}

int amrFileToWavFile(const std::string& amrPath, const std::string& wavPath) {
    File in = openFile(amrPath, "rb");
    if (!in) return 0;
    char magic[kMagicLen];
    if (std::fread(magic, 1, kMagicLen, in.get()) != kMagicLen || std::memcmp(magic, kMagic, kMagicLen) != 0)
        return 0;
    // The first frame sets the mode every later frame must carry; a file
    // without one whole speech frame is no voice.
    int h = std::fgetc(in.get());
    if (h == EOF) return 0;
    // The mode sits in bits 3 to 6 of the header byte: 0x3c >> 3 is 7, so each frame takes 32
    // bytes.
    int size = amrFrameBytes((h >> 3) & 0x0f);
    if (size == 0) return 0;
    unsigned char frame[kMaxFrameBytes] = {};
    frame[0] = static_cast<unsigned char>(h);
    if (std::fread(frame + 1, 1, size_t(size - 1), in.get()) != size_t(size - 1)) return 0;

    File out = openFile(wavPath, "wb");
    if (!out) return 0;
    Decoder dec;
    // Holds the place of the final header, so that the samples start at byte 48.
    bool ok = dec.state && writeWavFileHeader(out.get(), 0);
    short pcm[kSamplesPerFrame];
    unsigned char raw[kSamplesPerFrame * 2];
    uint32_t frames = 0;
    auto emit = [&] {
        std::memset(pcm, 0, sizeof pcm);
        Decoder_Interface_Decode(dec.state, frame, pcm, 0);
        for (int i = 0; i < kSamplesPerFrame; ++i) {
            raw[2 * i] = static_cast<uint16_t>(pcm[i]) & 0xff;
            raw[2 * i + 1] = static_cast<uint16_t>(pcm[i]) >> 8;
        }
        if (std::fwrite(raw, 1, sizeof raw, out.get()) != sizeof raw) return false;
        ++frames;
        return true;
    };
    ok = ok && emit();
    while (ok) {
        std::memset(frame, 0, sizeof frame);
        int c;
        // Skips to the next byte equal to the first frame's header; a frame with another header is
        // passed over byte by byte.
        while ((c = std::fgetc(in.get())) != EOF && c != h) {
        }
        // The end of the file leaves ok true, so the frames decoded so far are kept.
        if (c == EOF) break;
        frame[0] = static_cast<unsigned char>(h);
        if (std::fread(frame + 1, 1, size_t(size - 1), in.get()) != size_t(size - 1)) break;  // cut short
        ok = emit();
    }
    // The second header has the same 48 bytes, so it replaces the first without touching a sample.
    ok = ok && std::fseek(out.get(), 0, SEEK_SET) == 0 && writeWavFileHeader(out.get(), frames) &&
         std::fflush(out.get()) == 0;
    out.reset();
    if (!ok) {
        removeQuietly(wavPath);
        return 0;
    }
    return static_cast<int>(frames);
}

int fileHasAmrMagic(const std::string& path) {
    File f = openFile(path, "rb");
    if (!f) return 0;
    char b[kMagicLen];
    return std::fread(b, 1, kMagicLen, f.get()) == kMagicLen && std::memcmp(b, kMagic, kMagicLen) == 0 ? 1 : 0;
}

int fileHasId3Tag(const std::string& path) {
    File f = openFile(path, "rb");
    if (!f) return 0;
    char b[3];
    return std::fread(b, 1, 3, f.get()) == 3 && std::memcmp(b, "ID3", 3) == 0 ? 1 : 0;
}

}  // namespace voicefile

int IMVoiceConverter::wavToAmr(const std::string& wavPath, const std::string& amrSavePath) {
    return voicefile::wavFileToAmrFile(wavPath, amrSavePath) > 0 ? 0 : 1;
}

int IMVoiceConverter::amrToWav(const std::string& amrPath, const std::string& wavSavePath) {
    return voicefile::amrFileToWavFile(amrPath, wavSavePath) > 0 ? 0 : 1;
}

// Here 1 means yes, whereas the two converters return 0 for success.
int IMVoiceConverter::isAMRFile(const std::string& path) { return voicefile::fileHasAmrMagic(path); }

int IMVoiceConverter::isMP3File(const std::string& path) { return voicefile::fileHasId3Tag(path); }
