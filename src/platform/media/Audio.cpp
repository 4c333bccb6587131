#include "platform/media/Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace plat {

namespace {

struct InputState {
    enum class Kind { Silence, File, Tone } kind = Kind::Tone;
    PcmAudio file;
    double frequency = 440, amplitude = 0.5;
};

InputState& input() {
    static InputState s;
    return s;
}

double sampleAt(size_t i, int rate) {
    const auto& s = input();
    switch (s.kind) {
        case InputState::Kind::Silence: return 0;
        case InputState::Kind::Tone: return s.amplitude * std::sin(2 * M_PI * s.frequency * double(i) / rate);
        case InputState::Kind::File: {
            if (s.file.sampleRate <= 0 || s.file.channels <= 0) return 0;
            // Nearest sample of the file's own rate; first channel.
            size_t j = static_cast<size_t>(double(i) * s.file.sampleRate / rate);
            size_t at = j * static_cast<size_t>(s.file.channels);
            return at < s.file.samples.size() ? s.file.samples[at] / 32768.0 : 0;
        }
    }
    return 0;
}

struct RecorderState {
    bool failNext = false;
};
RecorderState& recorderState() {
    static RecorderState s;
    return s;
}

std::vector<AudioPlayer::Played>& played() {
    static std::vector<AudioPlayer::Played> h;
    return h;
}

struct Proximity {
    bool supported = false, monitoring = false, state = false;
};
Proximity& proximity() {
    static Proximity p;
    return p;
}

}  // namespace

// ---------------------------------------------------------------- input

bool AudioInput::useFile(const std::string& wavPath) {
    auto a = readWavFile(wavPath);
    if (!a) return false;
    input().kind = InputState::Kind::File;
    input().file = std::move(*a);
    return true;
}

void AudioInput::useTone(double frequency, double amplitude) {
    input().kind = InputState::Kind::Tone;
    input().frequency = frequency;
    input().amplitude = std::clamp(amplitude, 0.0, 1.0);
}

void AudioInput::useSilence() { input().kind = InputState::Kind::Silence; }

PcmAudio AudioInput::samples(double seconds, int sampleRate) {
    PcmAudio a;
    a.sampleRate = sampleRate;
    size_t n = seconds > 0 ? static_cast<size_t>(std::llround(seconds * sampleRate)) : 0;
    a.samples.resize(n);
    for (size_t i = 0; i < n; ++i)
        a.samples[i] = static_cast<int16_t>(std::lround(std::clamp(sampleAt(i, sampleRate), -1.0, 1.0) * 32767));
    return a;
}

double AudioInput::peak(double seconds) {
    constexpr int rate = 8000;
    if (seconds <= 0) return 0;
    size_t end = static_cast<size_t>(seconds * rate), begin = end > 400 ? end - 400 : 0;
    double p = 0;
    for (size_t i = begin; i < end; ++i) p = std::max(p, std::fabs(sampleAt(i, rate)));
    return p;
}

void AudioInput::resetForTests() { input() = InputState(); }

// ---------------------------------------------------------------- session

AudioSession& AudioSession::shared() {
    static AudioSession s;
    return s;
}

bool AudioSession::setActive(bool active) {
    if (failActivation_) return false;
    active_ = active;
    return true;
}

void AudioSession::requestRecordPermission(std::function<void(bool)> answer) {
    if (permission_ == Permission::Ask) {
        pending_.push_back(std::move(answer));
        return;
    }
    bool granted = permission_ == Permission::Granted;
    RunLoop::main().post([answer = std::move(answer), granted] {
        if (answer) answer(granted);
    });
}

bool AudioSession::answerRecordPermission(bool granted) {
    if (pending_.empty()) return false;
    auto waiting = std::move(pending_);
    pending_.clear();
    permission_ = granted ? Permission::Granted : Permission::Denied;
    RunLoop::main().post([waiting = std::move(waiting), granted] {
        for (const auto& a : waiting)
            if (a) a(granted);
    });
    return true;
}

void AudioSession::resetForTests() { *this = AudioSession(); }

// ---------------------------------------------------------------- recorder

std::shared_ptr<AudioRecorder> AudioRecorder::make(const std::string& path, int sampleRate, int channels) {
    if (recorderState().failNext) {
        recorderState().failNext = false;
        return nullptr;
    }
    if (path.empty() || sampleRate <= 0 || channels != 1) return nullptr;
    // The file must be creatable where it is asked for.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    std::fclose(f);
    return std::shared_ptr<AudioRecorder>(new AudioRecorder(path, sampleRate, channels));
}

void AudioRecorder::failNextCreate() { recorderState().failNext = true; }

bool AudioRecorder::record() {
    if (recording_) return true;
    recording_ = true;
    startedAt_ = RunLoop::main().now();
    return true;
}

double AudioRecorder::currentTime() const { return recording_ ? RunLoop::main().now() - startedAt_ : 0; }

double AudioRecorder::peakPowerForChannel(int) const {
    if (!recording_ || !meteringEnabled) return -160;
    double p = AudioInput::peak(currentTime());
    return p <= 0 ? -160 : std::max(-160.0, 20 * std::log10(p));
}

void AudioRecorder::stop() {
    if (!recording_) return;
    double seconds = currentTime();
    recording_ = false;
    bool ok = writeWavFile(path_, AudioInput::samples(seconds, rate_));
    std::weak_ptr<AudioRecorder> weak = weak_from_this();
    RunLoop::main().post([weak, ok] {
        auto self = weak.lock();
        if (!self || !self->onFinish) return;
        auto finish = std::move(self->onFinish);
        self->onFinish = nullptr;
        finish(ok);
    });
}

void AudioRecorder::resetForTests() { recorderState() = RecorderState(); }

// ---------------------------------------------------------------- player

std::shared_ptr<AudioPlayer> AudioPlayer::make(const std::string& path, std::string* error) {
    auto a = readWavFile(path);
    if (!a) {
        if (error) *error = "not a playable file";
        return nullptr;
    }
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(path, std::move(*a)));
}

const std::vector<AudioPlayer::Played>& AudioPlayer::history() { return played(); }

void AudioPlayer::resetForTests() { played().clear(); }

bool AudioPlayer::play() {
    if (playing_) return true;
    playing_ = true;
    played().push_back({path_, audio_, false});
    historyIndex_ = played().size() - 1;
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    std::weak_ptr<int> gen = generation_;
    RunLoop::main().after(duration(), [weak, gen] {
        auto self = weak.lock();
        if (!self || gen.expired() || !self->playing_) return;
        self->playing_ = false;
        if (self->historyIndex_ < played().size()) played()[self->historyIndex_].finished = true;
        if (auto finish = std::move(self->onFinish)) {
            self->onFinish = nullptr;
            finish(true);
        }
    });
    return true;
}

void AudioPlayer::stop() {
    playing_ = false;
    generation_ = std::make_shared<int>(0);  // the pending end does nothing
}

// ---------------------------------------------------------------- proximity

bool ProximitySensor::isSupported() { return proximity().supported; }
void ProximitySensor::setSupported(bool on) {
    proximity().supported = on;
    if (!on) proximity().monitoring = false;
}
bool ProximitySensor::isMonitoringEnabled() { return proximity().monitoring; }
void ProximitySensor::setMonitoringEnabled(bool on) {
    proximity().monitoring = on && proximity().supported;
    if (!proximity().monitoring) proximity().state = false;
}
bool ProximitySensor::state() { return proximity().state; }
void ProximitySensor::report(bool close) {
    if (!proximity().monitoring) return;
    proximity().state = close;
    NotificationCenter::defaultCenter().post(kStateDidChange);
}
void ProximitySensor::resetForTests() { proximity() = Proximity(); }

}  // namespace plat
