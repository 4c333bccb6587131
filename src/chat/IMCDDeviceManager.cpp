/*
 * Runs the chat's voice recording and playback on top of two helper singletons, one holding the
 * system recorder and one the system player. A stopped recording becomes a WAV that a serial queue
 * turns into AMR, and the outcome is posted back to the main run loop before the caller hears it.
 * Playback goes the other way, making a WAV beside the AMR when there is none yet. Each helper
 * keeps one system object and one completion, and compares the object with the one a callback
 * names, so late callbacks from a replaced object are dropped. The manager alone switches the
 * audio session, remembering the last category and activity.
 */
#include "chat/IMCDDeviceManager.h"

#include <cmath>
#include <filesystem>
#include <iostream>

#include "chat/IMVoiceConverter.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/SystemSound.h"
#include "platform/services/ChatClient.h"

using namespace plat;

namespace {

// True only for a regular file, so a directory or an empty path gives false. The error_code form
// makes a failed lookup answer false instead of throwing.
bool exists(const std::string& p) {
    std::error_code ec;
    return !p.empty() && std::filesystem::is_regular_file(p, ec);
}

// Swaps only the last extension and adds one where there is none: "a/v1.amr" and "a/v1" both
// become "a/v1.wav" for "wav". A name with a dot of its own loses its tail, so "v1.2" also becomes
// "v1.wav".
std::string withExtension(const std::string& path, const std::string& ext) {
    std::filesystem::path p(path);
    p.replace_extension(ext);
    return p.string();
}

// One serial queue for conversions, made on first use and ended at exit
// (never detached: a thread still running while the process ends could reach
// freed state).
DispatchQueue& voiceQueue() {
    static DispatchQueue q("voice");
    return q;
}

// Work off the main thread whose result comes back on the run loop; the
// queue counts it as in flight so an idle wait covers it.
template <class R>
void offMain(std::function<R()> work, std::function<void(R)> then) {
    // Both lambdas are mutable so that the result and the callback can be moved onwards; captures
    // of a plain lambda are const and would be copied instead.
    voiceQueue().async([work = std::move(work), then = std::move(then)]() mutable {
        R r = work();
        RunLoop::main().post([r = std::move(r), then = std::move(then)]() mutable { then(std::move(r)); });
    });
}

}  // namespace

// A code without a case of its own, InitFail among them, keeps its number but gets the player's
// text. That is why the recorder's start builds its InitFail error by hand, with the recorder's
// key.
IMError imerror::make(int code) {
    switch (code) {
        case RecordTooShort: return {code, "error.recordTooShort"};
        case PlayPrepareFail: return {code, "error.initRecorderFail"};
        case RecordStoping: return {code, "error.recordStoping"};
        case RecordNotBegin: return {code, "error.recordNotBegin"};
        case ConvertFail: return {code, "error.convertFail"};
        case NotFound: return {code, "error.notFound"};
        case PlayFail: return {code, "error.palyFail"};
        default: return {code, "error.initPlayerFail"};
    }
}

// ---------------------------------------------------------------- recorder util

IMAudioRecorderUtil& IMAudioRecorderUtil::sharedInstance() {
    // Owned by a shared pointer so the system recorder can hold it weakly as
    // its delegate; never destroyed (see Application::shutdown): a chat screen
    // ended with the application stops its recording through it.
    static auto* u = new std::shared_ptr<IMAudioRecorderUtil>(new IMAudioRecorderUtil);
    return **u;
}

const AudioRecordSettings& IMAudioRecorderUtil::recordSetting() {
    if (!recordSetting_) {
        AudioRecordSettings s;
        s.formatID = AudioRecordSettings::kFormatLinearPCM;
        // At this rate one second of sound takes 8000 x 2 bytes x 1 channel = 16000 bytes of
        // samples.
        s.sampleRate = 8000.0;
        s.bitDepth = 16;
        s.channels = 1;
        recordSetting_ = s;
    }
    return *recordSetting_;
}

// The path's extension is replaced, so the caller's "v1" is recorded as "v1.wav". From the moment
// the recorder is made isRecording() is true; if it can't be made the pointer stays null and a
// later start is free to try again.
void IMAudioRecorderUtil::asyncStartRecordingWithPreparePath(const std::string& path,
                                                             const std::function<void(IMErrorOpt)>& completion) {
    std::string wav = withExtension(path, "wav");
    recorder = AudioRecorder::make(wav, recordSetting());
    if (!recorder) {
        if (completion) completion(IMError{imerror::InitFail, "error.initRecorderFail"});
        return;
    }
    startDate = RunLoop::main().now();
    // imPeekRecorderVoiceMeter reads the level from this recorder while it runs.
    recorder->meteringEnabled = true;
    recorder->delegate = weak_from_this();
    recorder->record();
    if (completion) completion(std::nullopt);
}

void IMAudioRecorderUtil::asyncStopRecordingWithCompletion(std::function<void(std::optional<std::string>)> completion) {
    // Stored before stop(), so the finish callback finds it even if the recorder reports its end
    // during that call.
    recordFinish = std::move(completion);
    if (recorder) recorder->stop();
}

void IMAudioRecorderUtil::audioRecorderDidFinishRecording(AudioRecorder& r, bool successfully) {
    if (recorder.get() != &r) return;  // cancelled or replaced meanwhile
    // The completion is taken out and the members are cleared before it is called, so it sees
    // isRecording() as false and can start a new recording without having that one's state wiped
    // afterwards.
    auto finish = std::move(recordFinish);
    recordFinish = nullptr;
    std::optional<std::string> path;
    // The path is copied out before the reset below, which may free the recorder that r refers to.
    if (successfully) path = r.path();
    recorder.reset();
    if (finish) finish(path);
}

// Only logs: the recorder and recordFinish stay in place until the finish callback or a cancel
// clears them.
void IMAudioRecorderUtil::audioRecorderEncodeErrorDidOccur(AudioRecorder&, const std::string&) {
    std::cerr << "audioRecorderEncodeErrorDidOccur" << std::endl;
}

void IMAudioRecorderUtil::cancelCurrentRecording() {
    if (recorder) {
        // The delegate is cut before stop(), so the stop can't come back as a finished recording.
        // The waiting completion is dropped without being called.
        recorder->delegate.reset();
        recorder->stop();
    }
    recorder.reset();
    recordFinish = nullptr;
}

// ---------------------------------------------------------------- player util

IMAudioPlayerUtil& IMAudioPlayerUtil::sharedInstance() {
    // Owned by a shared pointer so the system player can hold it weakly as its
    // delegate; never destroyed (see Application::shutdown): a chat screen
    // ended with the application stops its playing through it.
    static auto* u = new std::shared_ptr<IMAudioPlayerUtil>(new IMAudioPlayerUtil);
    return **u;
}

// Stricter than isPlaying(), which only asks whether a player exists: here the player must also be
// sounding, otherwise the result is empty.
std::string IMAudioPlayerUtil::playingFilePath() const {
    return player && player->isPlaying() ? player->path() : std::string();
}

// The common end for success and failure. Player and completion are cleared first, so a completion
// that starts the next sound doesn't lose it when this returns.
void IMAudioPlayerUtil::finish(IMErrorOpt error) {
    player.reset();
    auto done = std::move(playFinish);
    playFinish = nullptr;
    if (done) done(error);
}

void IMAudioPlayerUtil::asyncPlayingWithPath(const std::string& path, std::function<void(IMErrorOpt)> completion) {
    // Stored first because the failures below also report through finish(). It replaces an earlier
    // completion, which is then not called; the manager stops a running sound before it gets here.
    playFinish = std::move(completion);
    if (!exists(path)) {
        finish(imerror::make(imerror::NotFound));
        return;
    }
    player = AudioPlayer::make(path);
    if (!player) {
        finish(IMError{imerror::InitFail, "error.initPlayerFail"});
        return;
    }
    // The delegate is set before play(), so an early end or decoding error still reaches this
    // object.
    player->delegate = weak_from_this();
    player->prepareToPlay();
    player->play();
}

void IMAudioPlayerUtil::audioPlayerDidFinishPlaying(AudioPlayer& p, bool) {
    // A player that was stopped or replaced no longer matches, and its late callback must not end
    // the current sound.
    if (player.get() == &p) finish(std::nullopt);
}

void IMAudioPlayerUtil::audioPlayerDecodeErrorDidOccur(AudioPlayer& p, const std::string&) {
    if (player.get() == &p) finish(imerror::make(imerror::PlayFail));
}

// Silences the delegate, then stops; the completion is dropped uncalled. Whoever stops a sound
// this way must therefore see to the audio session, which the manager's completion would otherwise
// have reset.
void IMAudioPlayerUtil::stopCurrentPlaying() {
    if (player) {
        player->delegate.reset();
        player->stop();
    }
    player.reset();
    playFinish = nullptr;
}

// ---------------------------------------------------------------- manager

IMCDDeviceManager& IMCDDeviceManager::sharedInstance() {
    static IMCDDeviceManager* m = new IMCDDeviceManager;  // never destroyed: see Application::shutdown
    return *m;
}

// Creation and reset share one path, so both leave the same state. This runs while
// sharedInstance() is still initialising its static, so nothing reached from here may call
// IMCDDeviceManager::sharedInstance().
IMCDDeviceManager::IMCDDeviceManager() { resetForTests(); }

void IMCDDeviceManager::_setupProximitySensor() {
    // Monitoring stays off on a device without a sensor.
    ProximitySensor::setMonitoringEnabled(true);
    // Reading the switch back is the test for a sensor. It is then turned off again, and
    // monitoring starts only with enableProximitySensor().
    isSupportProximitySensor_ = ProximitySensor::isMonitoringEnabled();
    if (isSupportProximitySensor_) ProximitySensor::setMonitoringEnabled(false);
    registerNotifications();
}

void IMCDDeviceManager::registerNotifications() {
    // Removing first keeps a repeated call from leaving two observers, which would tell the
    // delegate of each change twice.
    unregisterNotifications();
    if (!isSupportProximitySensor_) return;
    NotificationCenter::defaultCenter().addObserver(observerToken_, ProximitySensor::kStateDidChange,
                                                    [this](const Notification&) { sensorStateChanged(); });
}

void IMCDDeviceManager::unregisterNotifications() {
    NotificationCenter::defaultCenter().removeObserver(observerToken_.get());
}

void IMCDDeviceManager::resetForTests() {
    // Must come before the token is replaced, since the old observer is found by the old token's
    // address. The new token in turn must exist before _setupProximitySensor registers with it.
    unregisterNotifications();
    observerToken_ = std::make_shared<int>(0);
    _setupProximitySensor();
    delegate_.reset();
    currCategory_.clear();
    currActive_ = false;
    isCloseToUser_ = false;
    recorderStartDate = recorderEndDate = 0;
    // Calls the helpers directly and not the manager's own cancel and stop, so a reset doesn't
    // touch the audio session.
    IMAudioRecorderUtil::sharedInstance().cancelCurrentRecording();
    IMAudioPlayerUtil::sharedInstance().stopCurrentPlaying();
}

bool IMCDDeviceManager::isProximitySensorEnabled() const {
    return isSupportProximitySensor() && ProximitySensor::isMonitoringEnabled();
}

bool IMCDDeviceManager::enableProximitySensor() {
    if (!isSupportProximitySensor()) return false;
    ProximitySensor::setMonitoringEnabled(true);
    return true;
}

bool IMCDDeviceManager::disableProximitySensor() {
    if (!isSupportProximitySensor()) return false;
    ProximitySensor::setMonitoringEnabled(false);
    // Cleared by hand, without waiting for a state notification once monitoring is off.
    isCloseToUser_ = false;
    return true;
}

void IMCDDeviceManager::sensorStateChanged() {
    if (!isSupportProximitySensor()) return;
    isCloseToUser_ = ProximitySensor::state();
    // The weak delegate is locked into d, which keeps it alive for the length of the call.
    if (auto d = delegate()) d->proximitySensorChanged(isCloseToUser_);
}

std::string IMCDDeviceManager::voiceFolder() { return AppDirs::library() + "/appdata/chatbuffer"; }

// Passes on only what differs from the remembered state; a mode other than 1 or 2 means ambient.
// From idle, (2, true) sets the record category and then activates; (0, false) afterwards sets
// ambient and deactivates; a second (0, false) does nothing.
IMErrorOpt IMCDDeviceManager::setupAudioSessionCategory(int mode, bool isActive) {
    bool changeActive = isActive != currActive_;
    if (changeActive) currActive_ = isActive;
    std::string category = mode == 1   ? AudioSession::kPlayback
                           : mode == 2 ? AudioSession::kRecord
                                       : AudioSession::kAmbient;
    auto& session = AudioSession::shared();
    if (category != currCategory_) session.setCategory(category);
    if (changeActive && !session.setActive(isActive)) return IMError{imerror::InitFail, "error.initPlayerFail"};
    currCategory_ = category;
    return std::nullopt;
}

void IMCDDeviceManager::asyncStartRecordingWithFileName(const std::string& fileName,
                                                        const std::function<void(IMErrorOpt)>& completion) {
    if (isRecording()) {
        if (completion) completion(imerror::make(imerror::RecordStoping));
        return;
    }
    // Names are the application's own; anything that could leave the folder is refused.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..") {
        if (completion) completion(imerror::make(imerror::NotFound));
        return;
    }
    // The session is in record mode before the recorder is made, and goes back to idle when the
    // recording is stopped or cancelled.
    setupAudioSessionCategory(2, true);
    recorderStartDate = RunLoop::main().now();
    std::string folder = voiceFolder();
    // The folder is made on each start, since the recorder needs it to be there; mode 0700 opens
    // it to its owner alone.
    makeDirectories(folder, 0700);
    IMAudioRecorderUtil::sharedInstance().asyncStartRecordingWithPreparePath(folder + "/" + fileName, completion);
}

// Ends in one of three ways: an immediate error when nothing is recording, an immediate error when
// the recording is too short, or a stop followed by conversion, with the completion called later
// from the run loop.
void IMCDDeviceManager::asyncStopRecordingWithCompletion(
    std::function<void(const std::string&, int, IMErrorOpt)> completion) {
    auto& util = IMAudioRecorderUtil::sharedInstance();
    if (!util.isRecording()) {
        if (completion) completion({}, 0, imerror::make(imerror::RecordNotBegin));
        return;
    }
    recorderEndDate = RunLoop::main().now();
    double duration = recorderEndDate - recorderStartDate;
    // After 0.6 seconds, for example, the caller hears RecordTooShort at once, but the recorder is
    // still held. Until it has finished, isRecording() stays true and a new start is refused with
    // RecordStoping.
    if (duration < recordMinDuration()) {
        if (completion) completion({}, 0, imerror::make(imerror::RecordTooShort));
        // The recorder runs on for one more second, then stops quietly.
        RunLoop::main().after(recordMinDuration(), [this] {
            IMAudioRecorderUtil::sharedInstance().asyncStopRecordingWithCompletion(
                [this](std::optional<std::string>) { setupAudioSessionCategory(0, false); });
        });
        return;
    }
    // Cuts the fraction off: 3.9 seconds counts as 3. The minimum checked above keeps the result
    // at 1 or more.
    int seconds = static_cast<int>(duration);
    util.asyncStopRecordingWithCompletion([this, seconds, completion = std::move(completion)](
                                              std::optional<std::string> path) {
        if (!completion) return;
        if (!path) {
            setupAudioSessionCategory(0, false);
            return;
        }
        std::string wav = *path, amr = withExtension(wav, "amr");
        // The worker gets copies of the two paths and touches only files; the manager's state is
        // changed only in the callback, on the run loop.
        offMain<bool>([wav, amr] { return convertWAV(wav).toAMR(amr); },
                      [this, wav, amr, seconds, completion](bool ok) {
                          // The WAV goes only once a good AMR exists, so a failed conversion
                          // leaves the recording on disk. A failed removal is ignored.
                          if (ok) {
                              std::error_code ec;
                              std::filesystem::remove(wav, ec);
                          }
                          // The session is released before the completion runs, so a completion
                          // that starts playing or recording keeps the mode it sets.
                          setupAudioSessionCategory(0, false);
                          if (ok) completion(amr, seconds, std::nullopt);
                          else completion({}, 0, imerror::make(imerror::ConvertFail));
                      });
    });
}

void IMCDDeviceManager::cancelCurrentRecording() {
    auto& util = IMAudioRecorderUtil::sharedInstance();
    // Read before the cancel, which clears it. Without this test, a cancel with nothing being
    // recorded would switch the session off under a sound that is playing.
    const bool recording = util.isRecording();
    util.cancelCurrentRecording();
    // A cancelled voice lets the microphone go, as a sent one does.
    if (recording) setupAudioSessionCategory(0, false);
}

// Takes the path of either form and plays the WAV of the same name. "v1.amr" is converted to
// "v1.wav" the first time, and later calls find that file and skip the conversion.
void IMCDDeviceManager::asyncPlayingWithPath(const std::string& path, std::function<void(IMErrorOpt)> completion) {
    auto& player = IMAudioPlayerUtil::sharedInstance();
    // Stopping the old sound leaves the session as it was, so the new sound takes it over without
    // a switch to idle and back.
    if (player.isPlaying()) player.stopCurrentPlaying();
    else setupAudioSessionCategory(1, true);
    std::string wav = withExtension(path, "wav");
    // Shared by the direct route and the one through the conversion, whose success arrives as
    // ready.
    auto play = [this, wav, completion](bool ready) {
        if (!ready) {
            if (completion) completion(imerror::make(imerror::PlayPrepareFail));
            return;
        }
        IMAudioPlayerUtil::sharedInstance().asyncPlayingWithPath(wav, [this, completion](IMErrorOpt e) {
            // Back to idle before the completion runs, for the same reason as after a recording.
            setupAudioSessionCategory(0, false);
            if (completion) completion(e);
        });
    };
    // The WAV is looked for before the source, so a voice still plays when only its WAV is left.
    if (exists(wav)) {
        play(true);
        return;
    }
    if (!exists(path)) {
        play(false);
        return;
    }
    // This call returns before the conversion is done; the player is made only when play runs on
    // the run loop.
    offMain<bool>([path, wav] { return convertAMR(path).toWAV(wav); }, play);
}

void IMCDDeviceManager::stopPlaying() {
    IMAudioPlayerUtil::sharedInstance().stopCurrentPlaying();
    // Stopping drops the playback completion that would have put the session back to idle, so it
    // is done here.
    setupAudioSessionCategory(0, false);
}

// With change false the session keeps its category and activity, for a caller that goes on to set
// its own.
void IMCDDeviceManager::stopPlayingWithChangeCategory(bool change) {
    IMAudioPlayerUtil::sharedInstance().stopCurrentPlaying();
    if (change) setupAudioSessionCategory(0, false);
}

bool IMCDDeviceManager::AmrSource::toWAV(const std::string& wavPath) const {
    if (!exists(path)) return false;
    // The converter reports success as 0; the file must also be there before the target counts as
    // good.
    return IMVoiceConverter::amrToWav(path, wavPath) == 0 && exists(wavPath);
}

bool IMCDDeviceManager::WavSource::toAMR(const std::string& amrPath) const {
    if (!exists(path)) return false;
    return IMVoiceConverter::wavToAmr(path, amrPath) == 0 && exists(amrPath);
}

// When the permission is granted this returns true and when it is denied false, whatever answer
// was passed; answer is returned only while the decision is open and the request has not yet
// replied.
bool IMCDDeviceManager::askRecordPermission(bool answer) {
    auto& session = AudioSession::shared();
    // The stand-in answers on the run loop, after the request returns; an
    // answer that is already decided is what that later answer will say.
    auto known = std::make_shared<bool>(answer);
    if (session.recordPermission() != AudioSession::Permission::Ask)
        *known = session.recordPermission() == AudioSession::Permission::Granted;
    // The callback holds its own share of the flag, because it may run after this function has
    // returned, when a local variable would be gone.
    session.requestRecordPermission([known](bool granted) { *known = granted; });
    return *known;
}

bool IMCDDeviceManager::imCheckMicrophoneAvailability() { return askRecordPermission(false); }

namespace {
// Frees a reminder sound once it has played.
void disposeWhenPlayed(uint32_t soundId) {
    SystemSound::addCompletion(soundId, [](uint32_t id) { SystemSound::dispose(id); });
}
}  // namespace

uint32_t IMCDDeviceManager::playNewMessageSound() {
    uint32_t id = SystemSound::create(ChatClient::resourceBundlePath() + "/in.caf");
    if (!id) return 0;
    // Registered before playing, so that even a very short sound can't end before its clean-up is
    // in place.
    disposeWhenPlayed(id);
    SystemSound::play(id);
    return id;
}

void IMCDDeviceManager::playVibration() {
    disposeWhenPlayed(SystemSound::kVibrate);
    SystemSound::play(SystemSound::kVibrate);
}

// Turns the peak of channel 0 from decibels into a linear amplitude, 10^(dB / 20): 0 dB gives 1,
// -20 dB gives 0.1 and -40 dB gives 0.01. Without a running recorder the result is 0.
double IMCDDeviceManager::imPeekRecorderVoiceMeter() const {
    auto r = IMAudioRecorderUtil::sharedInstance().recorder;
    if (!r || !r->isRecording()) return 0;
    // The meters must be refreshed first, or the peak read below would be an old one.
    r->updateMeters();
    return std::pow(10.0, 0.05 * r->peakPowerForChannel(0));
}
