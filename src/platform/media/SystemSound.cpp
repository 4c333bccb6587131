/*
 * Keeps one process-wide table of loaded sounds and starts a separate player for each play of one.
 * create fills the table and hands out the id the other calls take; when a play ends, PlayEnd
 * drops its player and ended calls the sound's completion. The vibration has no player, only a
 * timer leading to the same ended. A reset replaces the whole table.
 */
#include "platform/media/SystemSound.h"

#include <map>
#include <memory>

#include "platform/foundation/RunLoop.h"
#include "platform/media/Audio.h"
#include "platform/media/Wav.h"

namespace plat {

namespace {

struct Sound {
    std::string path;
    PcmAudio audio;
};

struct Sounds {
    uint32_t next = 1;
    std::map<uint32_t, Sound> made;
    std::map<uint32_t, SystemSound::Completion> completions;
    std::vector<uint32_t> played, disposed;
    // Each play's player and what hears its end, kept until it ends.
    std::map<uint64_t, std::pair<std::shared_ptr<AudioPlayer>, std::shared_ptr<AudioPlayerDelegate>>> playing;
    uint64_t nextPlay = 0;
    // Ends hold this token weakly. A reset replaces it, so an end left over from before finds it
    // expired and leaves the new state alone.
    std::shared_ptr<int> generation = std::make_shared<int>(0);
};

Sounds& sounds() {
    static auto* s = new Sounds;  // never destroyed: see Application::shutdown
    return *s;
}

// The completion is looked up when the play ends, not when it starts, so one added meanwhile is
// called and a disposed one is not.
void ended(uint32_t id) {
    auto& s = sounds();
    auto it = s.completions.find(id);
    if (it == s.completions.end() || !it->second) return;
    auto completion = it->second;  // the completion may dispose of the sound
    completion(id);
}

// One play's end, however it ends: the player goes and the sound's completion is told.
class PlayEnd : public AudioPlayerDelegate {
public:
    PlayEnd(std::weak_ptr<int> generation, uint64_t key, uint32_t soundId)
        : generation_(std::move(generation)), key_(key), soundId_(soundId) {}
    void audioPlayerDidFinishPlaying(AudioPlayer&, bool) override { end(); }
    void audioPlayerDecodeErrorDidOccur(AudioPlayer&, const std::string&) override { end(); }

private:
    void end() {
        if (generation_.expired()) return;
        const uint32_t id = soundId_;
        sounds().playing.erase(key_);  // this object may go with it: nothing of it is read after
        ended(id);
    }
    std::weak_ptr<int> generation_;
    uint64_t key_;
    uint32_t soundId_;
};

}  // namespace

uint32_t SystemSound::create(const std::string& path) {
    auto audio = readCafFile(path);
    if (!audio) audio = readWavFile(path);
    if (!audio || audio->samples.empty()) return 0;
    auto& s = sounds();
    // Made ids run 4094, 4096, because 4095 is the vibration. They start at 1, which leaves 0 to
    // mean failure.
    if (s.next == kVibrate) ++s.next;
    uint32_t id = s.next++;
    s.made[id] = {path, std::move(*audio)};
    return id;
}

bool SystemSound::addCompletion(uint32_t soundId, Completion completion) {
    if (!exists(soundId)) return false;
    sounds().completions[soundId] = std::move(completion);
    return true;
}

bool SystemSound::exists(uint32_t soundId) { return soundId == kVibrate || sounds().made.count(soundId) > 0; }

void SystemSound::play(uint32_t soundId) {
    auto& s = sounds();
    // Recorded before the lookup, so a play of an unknown id is listed though nothing sounds.
    s.played.push_back(soundId);
    std::weak_ptr<int> gen = s.generation;
    if (soundId == kVibrate) {
        RunLoop::main().after(kVibrationSeconds, [gen] {
            if (!gen.expired()) ended(kVibrate);
        });
        return;
    }
    auto it = s.made.find(soundId);
    if (it == s.made.end()) return;
    auto player = AudioPlayer::make(it->second.path, it->second.audio);
    uint64_t key = ++s.nextPlay;
    auto end = std::make_shared<PlayEnd>(gen, key, soundId);
    player->delegate = end;
    // Stored before play(), so an end reported during that call finds its entry to erase. The key
    // belongs to the play, not the sound, so a sound can overlap itself.
    s.playing[key] = {player, end};
    player->play();
}

// A running play stays in playing until it ends, but its completion is no longer called. For the
// vibration this removes the completion and still returns false.
bool SystemSound::dispose(uint32_t soundId) {
    auto& s = sounds();
    s.disposed.push_back(soundId);
    bool had = s.made.erase(soundId) > 0;
    s.completions.erase(soundId);
    return had;
}

const std::vector<uint32_t>& SystemSound::played() { return sounds().played; }
const std::vector<uint32_t>& SystemSound::disposed() { return sounds().disposed; }

void SystemSound::resetForTests() { sounds() = Sounds(); }

}  // namespace plat
