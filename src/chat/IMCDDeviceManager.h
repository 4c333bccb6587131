#pragma once
// The process-wide voice device: audio-session modes, WAV recording with a
// one-second minimum, AMR conversion off the main thread, playback through a
// WAV twin, the proximity sensor and the microphone level. Completions come
// on the main run loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/media/Audio.h"

struct IMError {
    int code = 0;
    std::string text;  // the localised text of its key (the key itself here)
};
using IMErrorOpt = std::optional<IMError>;

namespace imerror {
inline constexpr int RecordTooShort = -100;
inline constexpr int PlayPrepareFail = -101;
inline constexpr int RecordStoping = -102;
inline constexpr int RecordNotBegin = -103;
inline constexpr int ConvertFail = -104;  // the recording could not be turned into a voice file
inline constexpr int NotFound = 1010;
inline constexpr int InitFail = 1035;
inline constexpr int PlayFail = 1037;
IMError make(int code);
}  // namespace imerror

class IMCDDeviceManagerDelegate {
public:
    virtual ~IMCDDeviceManagerDelegate() = default;
    virtual void proximitySensorChanged(bool isCloseToUser) {}
};

// Records one WAV file at a time; the system recorder's delegate.
class IMAudioRecorderUtil : public plat::AudioRecorderDelegate,
                            public std::enable_shared_from_this<IMAudioRecorderUtil> {
public:
    static IMAudioRecorderUtil& sharedInstance();
    bool isRecording() const { return recorder != nullptr; }
    // The completion runs before this returns.
    void asyncStartRecordingWithPreparePath(const std::string& path, const std::function<void(IMErrorOpt)>& completion);
    // The recorded path, or nothing when the recording did not end well.
    void asyncStopRecordingWithCompletion(std::function<void(std::optional<std::string>)> completion);
    void cancelCurrentRecording();
    // Linear PCM, 8000 Hz, 16 bits, one channel; made on first use and kept.
    const plat::AudioRecordSettings& recordSetting();
    // The system recorder's end: recordFinish hears the path, or nothing when
    // it did not end well; then the recorder and recordFinish go.
    void audioRecorderDidFinishRecording(plat::AudioRecorder& recorder, bool successfully) override;
    void audioRecorderEncodeErrorDidOccur(plat::AudioRecorder& recorder, const std::string& error) override;
    std::shared_ptr<plat::AudioRecorder> recorder;
    std::function<void(std::optional<std::string>)> recordFinish;
    double startDate = 0;

private:
    IMAudioRecorderUtil() = default;
    std::optional<plat::AudioRecordSettings> recordSetting_;
};

// Plays one file at a time; the system player's delegate.
class IMAudioPlayerUtil : public plat::AudioPlayerDelegate, public std::enable_shared_from_this<IMAudioPlayerUtil> {
public:
    static IMAudioPlayerUtil& sharedInstance();
    bool isPlaying() const { return player != nullptr; }
    std::string playingFilePath() const;
    void asyncPlayingWithPath(const std::string& path, std::function<void(IMErrorOpt)> completion);
    void stopCurrentPlaying();
    // The end of the sound: playFinish hears nothing at a normal end, error
    // 1037 on a decoding error; the player and playFinish go.
    void audioPlayerDidFinishPlaying(plat::AudioPlayer& player, bool successfully) override;
    void audioPlayerDecodeErrorDidOccur(plat::AudioPlayer& player, const std::string& error) override;
    std::shared_ptr<plat::AudioPlayer> player;
    std::function<void(IMErrorOpt)> playFinish;

private:
    IMAudioPlayerUtil() = default;
    void finish(IMErrorOpt error);
};

class IMCDDeviceManager {
public:
    static IMCDDeviceManager& sharedInstance();

    // Held weakly.
    void setDelegate(const std::shared_ptr<IMCDDeviceManagerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<IMCDDeviceManagerDelegate> delegate() const { return delegate_.lock(); }

    // Steps of creation: the sensor looked for once (monitoring switched on
    // and off again), then, with a sensor, its notification observed.
    void _setupProximitySensor();
    void registerNotifications();
    void unregisterNotifications();

    // ---- proximity sensor ----
    // Found when the manager is made: a sensor fitted later is not seen.
    bool isSupportProximitySensor() const { return isSupportProximitySensor_; }
    bool isCloseToUser() const { return isCloseToUser_; }
    bool isProximitySensorEnabled() const;
    bool enableProximitySensor();
    bool disableProximitySensor();

    // ---- media ----
    static double recordMinDuration() { return 1.0; }
    // "Library/appdata/chatbuffer" under the data directory.
    static std::string voiceFolder();
    void asyncStartRecordingWithFileName(const std::string& fileName, const std::function<void(IMErrorOpt)>& completion);
    // The AMR path and whole seconds; a failed conversion is an error, never a path.
    void asyncStopRecordingWithCompletion(
        std::function<void(const std::string& path, int duration, IMErrorOpt error)> completion);
    void cancelCurrentRecording();
    bool isRecording() const { return IMAudioRecorderUtil::sharedInstance().isRecording(); }
    void asyncPlayingWithPath(const std::string& path, std::function<void(IMErrorOpt)> completion);
    void stopPlaying();
    void stopPlayingWithChangeCategory(bool change);
    bool isPlaying() const { return IMAudioPlayerUtil::sharedInstance().isPlaying(); }
    // 0 idle (ambient), 1 playback, 2 record.
    IMErrorOpt setupAudioSessionCategory(int mode, bool isActive);
    // convertAMR(amr).toWAV(wav) and convertWAV(wav).toAMR(amr): false when
    // the source is missing, else whether a good target was written (a
    // conversion that fails leaves none). Safe off the main thread.
    struct AmrSource {
        std::string path;
        bool toWAV(const std::string& wavPath) const;
    };
    struct WavSource {
        std::string path;
        bool toAMR(const std::string& amrPath) const;
    };
    static AmrSource convertAMR(const std::string& amrPath) { return {amrPath}; }
    static WavSource convertWAV(const std::string& wavPath) { return {wavPath}; }

    // ---- microphone ----
    double imPeekRecorderVoiceMeter() const;
    // Asks for the record permission; the answer known when the request
    // returns (false while the person has not answered).
    bool imCheckMicrophoneAvailability();
    // The record-permission request with `answer` as the starting answer:
    // a permission already decided is known at once, one still to be asked
    // leaves the starting answer (the request's answer comes later).
    static bool askRecordPermission(bool answer);

    // ---- remind ----
    // Plays the client's new-message sound "in.caf" and frees it when it has
    // played; its sound identifier (0 when the sound cannot be made).
    uint32_t playNewMessageSound();
    void playVibration();

    double recorderStartDate = 0, recorderEndDate = 0;
    const std::string& currCategory() const { return currCategory_; }
    bool currActive() const { return currActive_; }

    // As if the manager were made anew (the sensor looked for again).
    void resetForTests();

private:
    IMCDDeviceManager();
    void sensorStateChanged();
    std::weak_ptr<IMCDDeviceManagerDelegate> delegate_;
    std::shared_ptr<int> observerToken_ = std::make_shared<int>(0);
    std::string currCategory_;
    bool currActive_ = false;
    bool isSupportProximitySensor_ = false;
    bool isCloseToUser_ = false;
};
