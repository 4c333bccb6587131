#pragma once
// Stand-ins for the audio session, the recorder and the player. A recording
// takes its samples from a source that a test or the driver chooses (a WAV
// file or a tone) for as long as the run loop's clock says it ran; playback
// lasts the file's length on the same clock and is recorded so a test can
// hear what was played. The program on the steady clock also uses the sound
// card through SDL2 where one opens. A machine without a microphone refuses
// the record permission, as a phone whose person said no. Every callback
// comes on the main run loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/Wav.h"

namespace plat {

// What the microphone hears.
class AudioInput {
public:
    // The file's samples from the start of each recording; silence after its end.
    static bool useFile(const std::string& wavPath);
    static void useTone(double frequency, double amplitude = 0.5);
    static void useSilence();
    // Whether there is a microphone to record from. The stand-in's source is
    // one unless a test or the driver takes it away; where the sound card is
    // used (the program on the steady clock) and no source was chosen, the
    // card's capture devices decide.
    static bool isAvailable();
    // False: the machine has no microphone; true: the usual answer again.
    static void setAvailable(bool present);
    // The samples of a recording from 0 to `seconds` after it started.
    static PcmAudio samples(double seconds, int sampleRate);
    // The peak amplitude (0..1) of the 50 ms before `seconds`.
    static double peak(double seconds);
    static void resetForTests();
};

// The sound card under the recorder and the player, where one is used (SDL2
// in the program on the steady clock). Its layer runs threads of its own while
// it is up (the watch for devices coming and going), so it is up only while a
// device is open: after a recording or a playback the program sleeps again.
class SoundCard {
public:
    virtual ~SoundCard() = default;
    // The audio layer up (false: no sound card this time) and down again.
    virtual bool bringUp() = 0;
    virtual void takeDown() = 0;
    // A device for playback or capture, running; 0 when none opens.
    virtual uint32_t open(bool capture, int sampleRate, int channels) = 0;
    virtual void queue(uint32_t device, const int16_t* samples, size_t count) = 0;
    // Up to `count` samples heard so far; how many.
    virtual size_t dequeue(uint32_t device, int16_t* into, size_t count) = 0;
    virtual void close(uint32_t device) = 0;
    // Capture devices while the layer is up; below 0 when the card cannot say.
    virtual int captureDevices() = 0;

    // The card's layer is up now.
    static bool isUp();
    // Devices open now.
    static int openDevices();
    // Tests: this card instead of the system's (null: the system's again).
    static void useForTests(std::shared_ptr<SoundCard> card);
};

class AudioSession {
public:
    static AudioSession& shared();
    enum class Permission { Granted, Denied, Ask };

    static constexpr const char* kAmbient = "AVAudioSessionCategoryAmbient";
    static constexpr const char* kPlayback = "AVAudioSessionCategoryPlayback";
    static constexpr const char* kRecord = "AVAudioSessionCategoryRecord";
    static constexpr const char* kPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";

    const std::string& category() const { return category_; }
    bool isActive() const { return active_; }
    void setCategory(const std::string& category) { category_ = category; }
    // False (nothing changes) while activation is made to fail.
    bool setActive(bool active);

    // The answer comes on the run loop: at once for Granted and Denied; with
    // Ask it waits until the person answers (answerRecordPermission). Without
    // a microphone the answer is a refusal at once, whatever was set.
    void requestRecordPermission(std::function<void(bool granted)> answer);
    void setRecordPermission(Permission p) { permission_ = p; }
    // Denied while there is no microphone.
    Permission recordPermission() const;
    bool answerRecordPermission(bool granted);
    size_t pendingPermissionRequests() const { return pending_.size(); }

    void failActivation(bool on) { failActivation_ = on; }
    void resetForTests();

private:
    std::string category_ = kAmbient;
    bool active_ = false;
    bool failActivation_ = false;
    Permission permission_ = Permission::Granted;
    std::vector<std::function<void(bool)>> pending_;
};

// What a recorder writes.
struct AudioRecordSettings {
    static constexpr const char* kFormatLinearPCM = "lpcm";
    std::string formatID = kFormatLinearPCM;
    double sampleRate = 8000;
    int bitDepth = 16;
    int channels = 1;
};

class AudioRecorder;
// Told on the run loop how a recording ended; held weakly.
class AudioRecorderDelegate {
public:
    virtual ~AudioRecorderDelegate() = default;
    virtual void audioRecorderDidFinishRecording(AudioRecorder& recorder, bool successfully) {}
    // The recording could not be written; the end follows, unsuccessful.
    virtual void audioRecorderEncodeErrorDidOccur(AudioRecorder& recorder, const std::string& error) {}
};

class AudioRecorder : public std::enable_shared_from_this<AudioRecorder> {
public:
    ~AudioRecorder();
    // Mono 16-bit linear PCM only; null for other settings, when the file
    // cannot be created, or when a test said the next creation fails.
    static std::shared_ptr<AudioRecorder> make(const std::string& path, const AudioRecordSettings& settings);
    static void failNextCreate();

    const std::string& path() const { return path_; }
    bool record();
    // Writes the file with what was heard and tells the delegate on the run loop.
    void stop();
    bool isRecording() const { return recording_; }
    double currentTime() const;
    bool meteringEnabled = false;
    void updateMeters() {}
    // dB of full scale; -160 for silence.
    double peakPowerForChannel(int channel) const;
    // Told once, after stop(); not after the recorder is dropped.
    std::weak_ptr<AudioRecorderDelegate> delegate;

    static void resetForTests();

private:
    AudioRecorder(std::string path, int rate, int channels) : path_(std::move(path)), rate_(rate), channels_(channels) {}
    std::string path_;
    int rate_, channels_;
    bool recording_ = false;
    double startedAt_ = 0;
    uint32_t device_ = 0;  // the sound card's microphone, where one is used
    std::shared_ptr<SoundCard> card_;
};

class AudioPlayer;
// Told on the run loop how a playback ended; held weakly.
class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) {}
    // The sound broke off where the file's samples end before its header says.
    virtual void audioPlayerDecodeErrorDidOccur(AudioPlayer& player, const std::string& error) {}
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // Null, with a reason, when the file is no readable 16-bit WAV.
    static std::shared_ptr<AudioPlayer> make(const std::string& path, std::string* error = nullptr);
    // Samples already read (a system sound); `path` names them in the history.
    static std::shared_ptr<AudioPlayer> make(const std::string& path, PcmAudio audio);

    struct Played {
        std::string path;
        PcmAudio audio;
        bool finished = false;  // ran to its end (not stopped)
    };
    // Every playback started, oldest first.
    static const std::vector<Played>& history();
    static void resetForTests();

    ~AudioPlayer();
    bool prepareToPlay() { return true; }
    bool play();
    void stop();
    bool isPlaying() const { return playing_; }
    double duration() const { return audio_.seconds(); }
    const std::string& path() const { return path_; }
    // Told once when the sound ends by itself; not after stop().
    std::weak_ptr<AudioPlayerDelegate> delegate;

private:
    AudioPlayer(std::string path, PcmAudio audio, bool cutShort = false)
        : path_(std::move(path)), audio_(std::move(audio)), cutShort_(cutShort) {}
    void closeDevice();
    uint32_t device_ = 0;  // the sound card, where one is used
    std::shared_ptr<SoundCard> card_;
    std::string path_;
    PcmAudio audio_;
    bool cutShort_ = false;  // the file's samples end before its header says
    bool playing_ = false;
    size_t historyIndex_ = 0;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

// The proximity sensor: off the phone there is none unless a test fits one.
class ProximitySensor {
public:
    static constexpr const char* kStateDidChange = "UIDeviceProximityStateDidChangeNotification";
    static bool isSupported();
    static void setSupported(bool on);
    static bool isMonitoringEnabled();
    // Without a sensor monitoring stays off.
    static void setMonitoringEnabled(bool on);
    static bool state();
    // The other side: the phone comes to or leaves the ear; posts the
    // notification while monitoring is on.
    static void report(bool close);
    static void resetForTests();
};

}  // namespace plat
