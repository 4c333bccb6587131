#pragma once
// Stand-in for the system's short sounds (the vibration is sound 4095): a
// screen asks for one; what was asked is kept for tests to read.

#include <cstdint>
#include <vector>

namespace plat {

class SystemSound {
public:
    static constexpr uint32_t kVibrate = 4095;
    static void play(uint32_t soundId);
    static const std::vector<uint32_t>& played();
    static void resetForTests();
};

}  // namespace plat
