#include "platform/media/SystemSound.h"

namespace plat {

namespace {
std::vector<uint32_t>& history() {
    static std::vector<uint32_t> h;
    return h;
}
}  // namespace

void SystemSound::play(uint32_t soundId) { history().push_back(soundId); }
const std::vector<uint32_t>& SystemSound::played() { return history(); }
void SystemSound::resetForTests() { history().clear(); }

}  // namespace plat
