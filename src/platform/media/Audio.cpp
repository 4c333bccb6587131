/*
 * Runs recording, playback, the record permission and the proximity state against the run loop's
 * clock, with a sound card beside it when currentCard() gives one. A recorder or player takes the
 * card when it starts; openDevice and closeDevice count the devices on each card, so its layer
 * goes up with the first and down with the last. stop() on a recorder builds the sound from the
 * chosen input unless the card captured some, writes the file and posts the outcome. Posted blocks
 * hold recorders and players weakly. The shared state sits in function statics without a lock, so
 * these calls belong on one thread.
 */
#include "platform/media/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/AppDirs.h"

#if __has_include(<SDL2/SDL_audio.h>)
#include <SDL2/SDL.h>
#include <dlfcn.h>
// Set only where SDL's audio header is found at build time; without it currentCard() has no card
// but the one a test supplies.
#define GUIDEAPP_SDL_AUDIO 1
#endif

namespace plat {

namespace {

#ifdef GUIDEAPP_SDL_AUDIO
// The sound card through SDL2, found at run time: only the program on the
// steady clock uses it (tests run on the manual clock and hear the stand-in),
// and only where the library loads and a device opens. GUIDEAPP_AUDIO=off
// keeps it quiet.
class SdlSoundCard : public SoundCard {
public:
    // Null unless the library and all eight functions are found, so the methods below call their
    // pointers unchecked. The library stays loaded because those pointers lead into its code.
    static std::shared_ptr<SoundCard> load() {
        auto s = std::make_shared<SdlSoundCard>();
        void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        s->initSubSystem_ = reinterpret_cast<decltype(s->initSubSystem_)>(dlsym(lib, "SDL_InitSubSystem"));
        s->quitSubSystem_ = reinterpret_cast<decltype(s->quitSubSystem_)>(dlsym(lib, "SDL_QuitSubSystem"));
        s->open_ = reinterpret_cast<decltype(s->open_)>(dlsym(lib, "SDL_OpenAudioDevice"));
        s->pause_ = reinterpret_cast<decltype(s->pause_)>(dlsym(lib, "SDL_PauseAudioDevice"));
        s->queue_ = reinterpret_cast<decltype(s->queue_)>(dlsym(lib, "SDL_QueueAudio"));
        s->dequeue_ = reinterpret_cast<decltype(s->dequeue_)>(dlsym(lib, "SDL_DequeueAudio"));
        s->close_ = reinterpret_cast<decltype(s->close_)>(dlsym(lib, "SDL_CloseAudioDevice"));
        s->count_ = reinterpret_cast<decltype(s->count_)>(dlsym(lib, "SDL_GetNumAudioDevices"));
        if (!s->initSubSystem_ || !s->quitSubSystem_ || !s->open_ || !s->pause_ || !s->queue_ || !s->dequeue_ ||
            !s->close_ || !s->count_)
            return nullptr;
        return s;
    }

    bool bringUp() override { return initSubSystem_(SDL_INIT_AUDIO) == 0; }
    // SDL's device watch (a thread waking several times a second) ends with it.
    void takeDown() override { quitSubSystem_(SDL_INIT_AUDIO); }
    uint32_t open(bool capture, int rate, int channels) override {
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels);
        // Counted in sample frames: at 8000 Hz a buffer of 1024 holds 128 ms.
        want.samples = 1024;
        // A null name asks for the default device. With no allowed changes SDL converts to and
        // from the hardware's format itself, so samples keep the rate and channels asked for here.
        SDL_AudioDeviceID d = open_(nullptr, capture ? 1 : 0, &want, nullptr, 0);
        // SDL opens a device paused; until this call it neither plays nor captures.
        if (d) pause_(d, 0);
        return d;
    }
    // SDL counts bytes while `count` is in 16-bit samples over all channels: 100 samples are 200
    // bytes.
    void queue(uint32_t device, const int16_t* samples, size_t count) override {
        queue_(device, samples, Uint32(count * 2));
    }
    size_t dequeue(uint32_t device, int16_t* into, size_t count) override {
        // Bytes back to samples: 200 bytes read are returned as 100.
        return dequeue_(device, into, Uint32(count * 2)) / 2;
    }
    void close(uint32_t device) override { close_(device); }
    // The 1 asks for capture devices rather than playback ones. SDL answers -1 when it cannot list
    // them, which cardCanCapture settles by trying to open one.
    int captureDevices() override { return count_(1); }

private:
    // Filled by load(). The casts from dlsym check nothing, so each signature must match SDL's own
    // declaration.
    int (*initSubSystem_)(Uint32) = nullptr;
    void (*quitSubSystem_)(Uint32) = nullptr;
    SDL_AudioDeviceID (*open_)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int) = nullptr;
    void (*pause_)(SDL_AudioDeviceID, int) = nullptr;
    int (*queue_)(SDL_AudioDeviceID, const void*, Uint32) = nullptr;
    Uint32 (*dequeue_)(SDL_AudioDeviceID, void*, Uint32) = nullptr;
    void (*close_)(SDL_AudioDeviceID) = nullptr;
    int (*count_)(int) = nullptr;
};
#endif

// Which cards are up, with how many devices open on each.
struct Cards {
    // While set, it is used ahead of the clock and environment checks in currentCard().
    std::shared_ptr<SoundCard> forTests;
    // An entry stays only while its card has open devices. The raw pointer serves as a key for
    // comparison; whoever opened the device holds the shared pointer that keeps the card alive.
    std::vector<std::pair<SoundCard*, int>> up;
};

Cards& cards() {
    static auto* c = new Cards;  // never destroyed: see Application::shutdown
    return *c;
}

std::shared_ptr<SoundCard> currentCard() {
    if (cards().forTests) return cards().forTests;
#ifdef GUIDEAPP_SDL_AUDIO
    // Checked before the load below, so a run on the manual clock does not load SDL through here.
    if (RunLoop::main().clock().isManual()) return nullptr;
    if (const char* e = std::getenv("GUIDEAPP_AUDIO"); e && std::string(e) == "off") return nullptr;
    // Loaded once, on the first call that gets this far; a failed load is kept as null and not
    // tried again.
    static auto* sdl = new std::shared_ptr<SoundCard>(SdlSoundCard::load());  // never destroyed, as cards()
    return *sdl;
#else
    return nullptr;
#endif
}

// A device of the card, its layer brought up for the first one; 0 when none opens.
uint32_t openDevice(const std::shared_ptr<SoundCard>& card, bool capture, int rate, int channels) {
    if (!card) return 0;
    auto& up = cards().up;
    auto it = std::find_if(up.begin(), up.end(), [&](const auto& e) { return e.first == card.get(); });
    if (it == up.end()) {
        // A failed bring-up leaves no entry behind, so the next call tries again.
        if (!card->bringUp()) return 0;
        up.push_back({card.get(), 0});
        // push_back may move the vector's storage, so the iterator is taken afresh.
        it = up.end() - 1;
    }
    if (uint32_t d = card->open(capture, rate, channels)) {
        ++it->second;
        return d;
    }
    // No device opened and none was open before: the layer brought up above goes down again. With
    // a count of 1 or more it stays up for the others.
    if (it->second == 0) {
        up.erase(it);
        card->takeDown();
    }
    return 0;
}

// The device closed, and the card's layer taken down with its last one.
void closeDevice(const std::shared_ptr<SoundCard>& card, uint32_t device) {
    // Device 0 means none was opened, so destructors and repeated stops can come here without
    // checking.
    if (!card || !device) return;
    card->close(device);
    auto& up = cards().up;
    auto it = std::find_if(up.begin(), up.end(), [&](const auto& e) { return e.first == card.get(); });
    // With two devices open the first close takes the count from 2 to 1 and the layer stays; the
    // second takes it to 0 and goes on to the takedown.
    if (it == up.end() || --it->second > 0) return;
    up.erase(it);
    card->takeDown();
}

// Whether the card can capture: its layer brought up for the question when
// it is down, and taken down again.
bool cardCanCapture(const std::shared_ptr<SoundCard>& card) {
    auto& up = cards().up;
    // If a recorder or player already has a device on this card, the layer must survive the
    // question, so only a layer brought up here is taken down here.
    const bool wasUp =
        std::find_if(up.begin(), up.end(), [&](const auto& e) { return e.first == card.get(); }) != up.end();
    // This bring-up is not entered in the list, so isUp() and openDevices() do not show it.
    if (!wasUp && !card->bringUp()) return false;
    int n = card->captureDevices();
    bool can = n > 0;
    if (n < 0) {
        // A card that cannot count its devices is asked for one.
        if (uint32_t d = card->open(true, 8000, 1)) {
            card->close(d);
            can = true;
        }
    }
    if (!wasUp) card->takeDown();
    return can;
}

// The one source behind every recording. It starts as a tone that nobody chose, which leaves
// isAvailable() free to ask the sound card.
struct InputState {
    enum class Kind { Silence, File, Tone } kind = Kind::Tone;
    bool chosen = false;  // a test or the driver chose the source
    bool absent = false;  // no microphone at all
    // The card's last answer and when it was given: one press of a record
    // button asks several times, the card is asked once.
    std::optional<std::pair<double, bool>> cardAnswer;
    // Read only while `kind` is File; choosing a tone or silence later leaves it in memory.
    PcmAudio file;
    double frequency = 440, amplitude = 0.5;
};

InputState& input() {
    static auto* s = new InputState;  // never destroyed: see Application::shutdown
    return *s;
}

// Sample `i` of a recording at `rate`, computed from the index alone. Nothing is kept between
// calls, so peak() can look at a stretch while the recording runs and samples() can make the whole
// of it at the end.
double sampleAt(size_t i, int rate) {
    const auto& s = input();
    switch (s.kind) {
        case InputState::Kind::Silence: return 0;
        // With 2000 Hz at a rate of 8000, sample 1 is a quarter turn in: sin(pi/2) times the
        // amplitude, so 0.5 for an amplitude of 0.5.
        case InputState::Kind::Tone: return s.amplitude * std::sin(2 * M_PI * s.frequency * double(i) / rate);
        case InputState::Kind::File: {
            if (s.file.sampleRate <= 0 || s.file.channels <= 0) return 0;
            // Nearest sample of the file's own rate; first channel.
            size_t j = static_cast<size_t>(double(i) * s.file.sampleRate / rate);
            // Samples are interleaved, so the frame number is multiplied by the channels. Sample
            // 100 of an 8000 Hz recording from a 16000 Hz stereo file is frame 200, found at index
            // 400.
            size_t at = j * static_cast<size_t>(s.file.channels);
            return at < s.file.samples.size() ? s.file.samples[at] / 32768.0 : 0;
        }
    }
    return 0;
}

// Spent by the next AudioRecorder::make(), which clears it.
struct RecorderState {
    bool failNext = false;
};
RecorderState& recorderState() {
    static auto* s = new RecorderState;  // never destroyed: see Application::shutdown
    return *s;
}

// One history for all players; each keeps the index of its latest entry to mark it finished.
std::vector<AudioPlayer::Played>& played() {
    static auto* h = new std::vector<AudioPlayer::Played>;  // never destroyed: see Application::shutdown
    return *h;
}

// `monitoring` is on only while `supported` is: both setters keep it so.
struct Proximity {
    bool supported = false, monitoring = false, state = false;
};
Proximity& proximity() {
    static auto* p = new Proximity;  // never destroyed: see Application::shutdown
    return *p;
}

}  // namespace

// ---------------------------------------------------------------- sound card

bool SoundCard::isUp() { return !cards().up.empty(); }

// The sum over all cards, since a device may still be open on an earlier card after useForTests()
// changed it.
int SoundCard::openDevices() {
    int n = 0;
    for (const auto& e : cards().up) n += e.second;
    return n;
}

// The remembered answer about a microphone came from the card before, so it is dropped. Recorders
// and players already running keep the card they opened.
void SoundCard::useForTests(std::shared_ptr<SoundCard> card) {
    cards().forTests = std::move(card);
    input().cardAnswer.reset();
}

// ---------------------------------------------------------------- input

bool AudioInput::useFile(const std::string& wavPath) {
    // The file is read in full before anything changes; if it cannot be read, the former source
    // stays in use.
    auto a = readWavFile(wavPath);
    if (!a) return false;
    input().kind = InputState::Kind::File;
    input().file = std::move(*a);
    input().chosen = true;
    return true;
}

void AudioInput::useTone(double frequency, double amplitude) {
    input().kind = InputState::Kind::Tone;
    input().chosen = true;
    input().frequency = frequency;
    input().amplitude = std::clamp(amplitude, 0.0, 1.0);
}

// Silence still counts as a microphone: isAvailable() stays true, and recordings have their full
// length in zeros.
void AudioInput::useSilence() {
    input().kind = InputState::Kind::Silence;
    input().chosen = true;
}

bool AudioInput::isAvailable() {
    auto& in = input();
    if (in.absent) return false;
    if (in.chosen) return true;
    auto card = currentCard();
    if (!card) return true;
    const double now = RunLoop::main().now();
    // An answer given at 10.0 serves up to just before 11.0. A clock that has gone back also asks
    // again, or an answer from a later time could last far too long.
    if (!in.cardAnswer || now - in.cardAnswer->first >= 1.0 || now < in.cardAnswer->first)
        in.cardAnswer = std::make_pair(now, cardCanCapture(card));
    return in.cardAnswer->second;
}

// The chosen source is left alone, so it is heard again once the microphone is back.
void AudioInput::setAvailable(bool present) {
    input().absent = !present;
    input().cardAnswer.reset();
}

PcmAudio AudioInput::samples(double seconds, int sampleRate) {
    PcmAudio a;
    a.sampleRate = sampleRate;
    // Rounded to the nearest sample: 0.5 s at 8000 Hz makes 4000. Zero or negative time makes an
    // empty recording.
    size_t n = seconds > 0 ? static_cast<size_t>(std::llround(seconds * sampleRate)) : 0;
    a.samples.resize(n);
    // Clamping comes before scaling, so full scale lands on 32767 or -32767 and cannot overflow 16
    // bits.
    for (size_t i = 0; i < n; ++i)
        a.samples[i] = static_cast<int16_t>(std::lround(std::clamp(sampleAt(i, sampleRate), -1.0, 1.0) * 32767));
    return a;
}

double AudioInput::peak(double seconds) {
    constexpr int rate = 8000;
    if (seconds <= 0) return 0;
    // At 8000 Hz, 400 samples are 50 ms: for 1 s the window runs from sample 7600 to 7999. Earlier
    // than 50 ms it starts at 0 and is shorter.
    size_t end = static_cast<size_t>(seconds * rate), begin = end > 400 ? end - 400 : 0;
    double p = 0;
    for (size_t i = begin; i < end; ++i) p = std::max(p, std::fabs(sampleAt(i, rate)));
    return p;
}

void AudioInput::resetForTests() { input() = InputState(); }

// ---------------------------------------------------------------- session

AudioSession& AudioSession::shared() {
    static auto* s = new AudioSession;  // never destroyed: see Application::shutdown
    return *s;
}

// The forced failure applies to deactivation too, so an active session then stays active.
bool AudioSession::setActive(bool active) {
    if (failActivation_) return false;
    active_ = active;
    return true;
}

// The stored permission is not changed, so it shows again when a microphone returns.
AudioSession::Permission AudioSession::recordPermission() const {
    return AudioInput::isAvailable() ? permission_ : Permission::Denied;
}

void AudioSession::requestRecordPermission(std::function<void(bool)> answer) {
    // Looked at before Ask, so without a microphone no request is left waiting for an answer.
    if (!AudioInput::isAvailable()) {
        RunLoop::main().post([answer = std::move(answer)] {
            if (answer) answer(false);
        });
        return;
    }
    if (permission_ == Permission::Ask) {
        pending_.push_back(std::move(answer));
        return;
    }
    // Fixed now: a permission set between this call and the posted block does not change the
    // answer.
    bool granted = permission_ == Permission::Granted;
    RunLoop::main().post([answer = std::move(answer), granted] {
        if (answer) answer(granted);
    });
}

// One answer settles every waiting request, in the order they were made; false when none waits,
// and the permission then stays as it was.
bool AudioSession::answerRecordPermission(bool granted) {
    if (pending_.empty()) return false;
    auto waiting = std::move(pending_);
    // A moved-from vector has no promised content, so it is emptied explicitly before new requests
    // can join it.
    pending_.clear();
    permission_ = granted ? Permission::Granted : Permission::Denied;
    RunLoop::main().post([waiting = std::move(waiting), granted] {
        for (const auto& a : waiting)
            if (a) a(granted);
    });
    return true;
}

// Requests still waiting are dropped without an answer.
void AudioSession::resetForTests() { *this = AudioSession(); }

// ---------------------------------------------------------------- recorder

std::shared_ptr<AudioRecorder> AudioRecorder::make(const std::string& path, const AudioRecordSettings& settings) {
    // The flag is used up before the settings are looked at, so a call with bad settings spends it
    // as well.
    if (recorderState().failNext) {
        recorderState().failNext = false;
        return nullptr;
    }
    // The fraction is cut off: a rate of 0.5 becomes 0 and is refused below.
    const int sampleRate = static_cast<int>(settings.sampleRate);
    if (path.empty() || settings.formatID != AudioRecordSettings::kFormatLinearPCM || settings.bitDepth != 16 ||
        sampleRate <= 0 || settings.channels != 1)
        return nullptr;
    // The file must be creatable where it is asked for.
    FILE* f = openOwnerOnlyForWriting(path);
    if (!f) return nullptr;
    // Opened only to prove that it can be; the samples are written by stop().
    std::fclose(f);
    return std::shared_ptr<AudioRecorder>(new AudioRecorder(path, sampleRate, settings.channels));
}

void AudioRecorder::failNextCreate() { recorderState().failNext = true; }

// A second call while recording changes nothing, so the start time holds.
bool AudioRecorder::record() {
    if (recording_) return true;
    recording_ = true;
    startedAt_ = RunLoop::main().now();
    card_ = currentCard();
    // 0 is no failure here: stop() then writes the samples of the chosen source.
    device_ = openDevice(card_, true, rate_, channels_);
    return true;
}

double AudioRecorder::currentTime() const { return recording_ ? RunLoop::main().now() - startedAt_ : 0; }

double AudioRecorder::peakPowerForChannel(int) const {
    if (!recording_ || !meteringEnabled) return -160;
    double p = AudioInput::peak(currentTime());
    // log10 of 0 has no finite value, so silence is answered directly. An amplitude of 0.5 gives
    // about -6 dB, and nothing goes below -160.
    return p <= 0 ? -160 : std::max(-160.0, 20 * std::log10(p));
}

void AudioRecorder::stop() {
    if (!recording_) return;
    // Read before `recording_` is cleared, because currentTime() gives 0 from then on.
    double seconds = currentTime();
    recording_ = false;
    PcmAudio heard = AudioInput::samples(seconds, rate_);
    if (device_) {
        // What the microphone really heard.
        std::vector<int16_t> buf(4096);
        PcmAudio mic;
        mic.sampleRate = rate_;
        size_t n;
        // Drained in pieces of up to 4096 samples until none are left, and before the device is
        // closed. The min keeps the copy inside the buffer whatever count the card reports.
        while ((n = card_->dequeue(device_, buf.data(), buf.size())) > 0)
            mic.samples.insert(mic.samples.end(), buf.begin(), buf.begin() + long(std::min(n, buf.size())));
        closeDevice(card_, device_);
        device_ = 0;
        // A device that opened but delivered nothing leaves the source's samples in place.
        if (!mic.samples.empty()) heard = std::move(mic);
    }
    bool ok = writeWavFile(path_, heard);
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    // Posted after the write, so the delegate finds the file finished when it is told.
    RunLoop::main().post([weak, ok] {
        auto self = weak.lock();
        if (!self) return;
        // The delegate is locked anew for each message, since the first one may have led to its
        // release.
        if (!ok)
            if (auto d = self->delegate.lock()) d->audioRecorderEncodeErrorDidOccur(*self, "the recording could not be written");
        if (auto d = self->delegate.lock()) d->audioRecorderDidFinishRecording(*self, ok);
    });
}

// Dropping a running recorder closes its device but writes no samples and tells nobody.
AudioRecorder::~AudioRecorder() { closeDevice(card_, device_); }

void AudioRecorder::resetForTests() { recorderState() = RecorderState(); }

// ---------------------------------------------------------------- player

std::shared_ptr<AudioPlayer> AudioPlayer::make(const std::string& path, std::string* error) {
    bool cutShort = false;
    auto a = readWavFile(path, &cutShort);
    if (!a) {
        if (error) *error = "not a playable file";
        return nullptr;
    }
    // A file cut short is still playable; the flag travels along so that play() reports it at the
    // end.
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(path, std::move(*a), cutShort));
}

std::shared_ptr<AudioPlayer> AudioPlayer::make(const std::string& path, PcmAudio audio) {
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(path, std::move(audio)));
}

// The live list, not a copy: a later play() may move its elements, so a reference to one entry
// does not last.
const std::vector<AudioPlayer::Played>& AudioPlayer::history() { return played(); }

void AudioPlayer::resetForTests() { played().clear(); }

// Playback is the clock's matter: the end comes after duration() whether or not a device opened,
// and the history gets its entry either way.
bool AudioPlayer::play() {
    if (playing_) return true;
    playing_ = true;
    card_ = currentCard();
    device_ = openDevice(card_, false, audio_.sampleRate, audio_.channels);
    if (device_) card_->queue(device_, audio_.samples.data(), audio_.samples.size());
    played().push_back({path_, audio_, false});
    historyIndex_ = played().size() - 1;
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    // A weak hold on the current token. After stop() and a new play(), `playing_` is true again,
    // but the first timer's token has expired, so it cannot end the second playback early.
    std::weak_ptr<int> gen = generation_;
    RunLoop::main().after(duration(), [weak, gen] {
        auto self = weak.lock();
        if (!self || gen.expired() || !self->playing_) return;
        // Cleared before the delegate is told, so the delegate can call play() again from inside
        // its callback.
        self->playing_ = false;
        self->closeDevice();
        auto d = self->delegate.lock();
        // Only the decode error is reported for a cut file, and its history entry stays
        // unfinished.
        if (self->cutShort_) {
            if (d) d->audioPlayerDecodeErrorDidOccur(*self, "the file ends before its samples do");
            return;
        }
        // The history may have been cleared since the start, so the index is checked.
        if (self->historyIndex_ < played().size()) played()[self->historyIndex_].finished = true;
        if (d) d->audioPlayerDidFinishPlaying(*self, true);
    });
    return true;
}

void AudioPlayer::closeDevice() {
    // The namespace is spelled out because the member of the same name hides the free function.
    plat::closeDevice(card_, device_);
    // Without this a later stop() or the destructor would close the same device number twice.
    device_ = 0;
}

AudioPlayer::~AudioPlayer() { closeDevice(); }

void AudioPlayer::stop() {
    closeDevice();
    playing_ = false;
    generation_ = std::make_shared<int>(0);  // the pending end does nothing
}

// ---------------------------------------------------------------- proximity

bool ProximitySensor::isSupported() { return proximity().supported; }
void ProximitySensor::setSupported(bool on) {
    // Taking the sensor away also ends monitoring; fitting it again does not turn it back on.
    proximity().supported = on;
    if (!on) proximity().monitoring = false;
}
bool ProximitySensor::isMonitoringEnabled() { return proximity().monitoring; }
void ProximitySensor::setMonitoringEnabled(bool on) {
    proximity().monitoring = on && proximity().supported;
    // Off means not near: a state left from before does not show while monitoring is off.
    if (!proximity().monitoring) proximity().state = false;
}
bool ProximitySensor::state() { return proximity().state; }
void ProximitySensor::report(bool close) {
    if (!proximity().monitoring) return;
    // Set before the post, so an observer that reads state() gets the new value. Each report
    // posts, even one that repeats the last state.
    proximity().state = close;
    NotificationCenter::defaultCenter().post(kStateDidChange);
}
void ProximitySensor::resetForTests() { proximity() = Proximity(); }

}  // namespace plat
