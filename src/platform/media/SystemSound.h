#pragma once
// Stand-in for the system's short sounds: a sound made from a file (16-bit
// linear PCM, CAF or WAV) plays through the sound card where one is used and
// lasts its length on the run loop's clock; the vibration is sound 4095,
// which lasts kVibrationSeconds. A completion added to a sound is told on the
// run loop each time a play of it ends. What was asked is kept for tests.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

class SystemSound {
public:
    static constexpr uint32_t kVibrate = 4095;
    static constexpr double kVibrationSeconds = 0.4;
    using Completion = std::function<void(uint32_t soundId)>;

    // A new sound from the file; 0 when it cannot be read as one.
    static uint32_t create(const std::string& path);
    // False for a sound that is not there (never made, or disposed).
    static bool addCompletion(uint32_t soundId, Completion completion);
    static void play(uint32_t soundId);
    // Frees a made sound and its completion; false when there was none.
    static bool dispose(uint32_t soundId);
    static bool exists(uint32_t soundId);

    // Every play asked for, and every dispose, oldest first.
    static const std::vector<uint32_t>& played();
    static const std::vector<uint32_t>& disposed();
    static void resetForTests();
};

}  // namespace plat
