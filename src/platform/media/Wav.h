#pragma once
// 16-bit PCM WAV files and test tones: what the recorder stand-in writes and
// the player stand-in reads; 16-bit PCM CAF files for the system's sounds.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat {

struct PcmAudio {
    int sampleRate = 8000;
    int channels = 1;
    std::vector<int16_t> samples;  // interleaved when channels > 1
    double seconds() const {
        return sampleRate > 0 && channels > 0 ? double(samples.size()) / channels / sampleRate : 0;
    }
};

// A plain 44-byte-header WAV; false when it cannot be written.
bool writeWavFile(const std::string& path, const PcmAudio& audio);
// 16-bit PCM only; nullopt for anything else, a truncated header or no data
// chunk. `cutShort` (when given) tells whether the samples end before the
// data chunk's size says.
std::optional<PcmAudio> readWavFile(const std::string& path, bool* cutShort = nullptr);
// A Core Audio Format file of 16-bit integer linear PCM (either byte order),
// as the system's short sounds come; nullopt for anything else.
std::optional<PcmAudio> readCafFile(const std::string& path);
// A sine tone of the given frequency and peak amplitude (0..1).
PcmAudio makeTone(double frequency, double seconds, int sampleRate = 8000, double amplitude = 0.5);

}  // namespace plat
