// Voice: the device manager records from a WAV on the run loop's clock,
// converts to AMR off the main thread and plays through a WAV twin; the chat
// screen records, sends, receives and plays a voice message end to end.

#include <gtest/gtest.h>

#include <filesystem>

#include "chat/ChatFixture.h"
#include "chat/IMVoiceConverter.h"
#include "chat/VoiceTestSupport.h"
#include "platform/foundation/AppDirs.h"
#include "platform/media/Wav.h"
#include "rules/ChatRecords.h"

using namespace plat;
using chattest::ChatFixture;
namespace fs = std::filesystem;

namespace {

// What a stop handed to its completion. The starting values can't be taken for an answer: called
// stays false and duration stays -1 if the completion never ran.
struct Stopped {
    bool called = false;
    std::string path;
    int duration = -1;
    IMErrorOpt error;
};

class VoiceDevice : public ChatFixture {
protected:
    IMCDDeviceManager& device() { return IMCDDeviceManager::sharedInstance(); }
    // Give a second tone in the same test its own name, or it overwrites the first.
    std::string toneFile(double freq, double seconds, const std::string& name = "tone.wav") {
        std::string p = dataDir->path() + "/" + name;
        EXPECT_TRUE(writeWavFile(p, makeTone(freq, seconds, 8000, 0.5)));
        return p;
    }
    IMErrorOpt start(const std::string& name) {
        // The starting error tells "not answered" from "no error". The completion has to run
        // inside the call, so a start that did not answer at once would come back as 12345.
        IMErrorOpt got = IMError{12345, "not called"};
        device().asyncStartRecordingWithFileName(name, [&](IMErrorOpt e) { got = e; });
        return got;
    }
    Stopped stop() {
        // Shared with the completion, which may run after this method has returned or not at all.
        auto out = std::make_shared<Stopped>();
        device().asyncStopRecordingWithCompletion([out](const std::string& p, int d, IMErrorOpt e) {
            out->called = true;
            out->path = p;
            out->duration = d;
            out->error = e;
        });
        // The conversion runs off the main thread, so idle() stands between two turns of the run
        // loop; the completion needs the second one.
        advance(0);
        idle();
        advance(0);
        return *out;
    }
    std::string folder() { return IMCDDeviceManager::voiceFolder(); }
};

TEST_F(VoiceDevice, ARecordingFromAWavBecomesAnAmrFileOfWholeSeconds) {
    ASSERT_TRUE(AudioInput::useFile(toneFile(440, 5.0)));
    EXPECT_FALSE(start("rec1"));
    EXPECT_TRUE(device().isRecording());
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::kRecord);
    advance(3.4);
    // The meter shows the tone's peak, the 0.5 that toneFile() writes.
    EXPECT_NEAR(device().imPeekRecorderVoiceMeter(), 0.5, 0.02);
    auto s = stop();
    ASSERT_TRUE(s.called);
    EXPECT_FALSE(s.error);
    // The duration drops the fraction of 3.4 s, while the file below keeps all of it.
    EXPECT_EQ(s.duration, 3);
    EXPECT_EQ(s.path, folder() + "/rec1.amr");
    // 3.4 s = 27200 samples = 170 whole frames.
    EXPECT_EQ(fs::file_size(s.path), 6u + 170u * 32u);
    EXPECT_FALSE(fs::exists(folder() + "/rec1.wav")) << "the WAV goes once converted";
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::kAmbient);
    EXPECT_FALSE(AudioSession::shared().isActive());
    // With no recorder running the meter falls back to 0 and does not keep its last reading.
    EXPECT_EQ(device().imPeekRecorderVoiceMeter(), 0);
}

TEST_F(VoiceDevice, RecordedAndPlayedVoiceFilesAreTheOwnersOnly) {
    // Just the permission bits, compared as a whole below: any right for the group or for others
    // makes the comparison fail.
    auto mode = [](const std::string& p) { return fs::status(p).permissions() & fs::perms::mask; };
    ASSERT_TRUE(AudioInput::useFile(toneFile(440, 3.0)));
    EXPECT_FALSE(start("own"));
    advance(2.5);
    auto s = stop();
    ASSERT_TRUE(s.called);
    ASSERT_FALSE(s.error);
    EXPECT_EQ(mode(s.path), fs::perms::owner_read | fs::perms::owner_write) << s.path;
    // Playing makes the WAV twin.
    const std::string twin = folder() + "/own.wav";
    // The recording's own WAV had this same name and went after the conversion. Its absence here
    // proves that the file measured below was written for playing.
    ASSERT_FALSE(fs::exists(twin));
    device().asyncPlayingWithPath(s.path, [](IMErrorOpt) {});
    idle();
    advance(0);
    ASSERT_EQ(AudioPlayer::history().size(), 1u);
    EXPECT_EQ(AudioPlayer::history()[0].path, twin);
    EXPECT_EQ(mode(twin), fs::perms::owner_read | fs::perms::owner_write);
    // Outlasts the 2.5 s voice, so the playback ends within the test.
    advance(3);
}

TEST_F(VoiceDevice, TooShortRecordingsFailAtOnceAndTheRecorderStopsASecondLater) {
    EXPECT_FALSE(start("short"));
    advance(0.5);
    // Half a second is too short: the completion gets -100 at once, although the recorder itself
    // has not stopped yet.
    auto s = stop();
    ASSERT_TRUE(s.called);
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->code, -100);
    EXPECT_TRUE(device().isRecording()) << "runs on for a second";
    // While the recorder runs on, a new start is refused with -102. It must not disturb the file
    // being written, as the length checked at the end shows.
    auto again = start("other");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code, -102);
    advance(1.0);
    idle();
    advance(0);
    EXPECT_FALSE(device().isRecording());
    // A recording that is too short stays as a WAV and is not converted.
    EXPECT_TRUE(fs::exists(folder() + "/short.wav"));
    EXPECT_FALSE(fs::exists(folder() + "/short.amr"));
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::kAmbient);
    // Written as the recorder's settings say: 8000 Hz, 16-bit, one channel.
    const auto& setting = IMAudioRecorderUtil::sharedInstance().recordSetting();
    EXPECT_EQ(setting.formatID, AudioRecordSettings::kFormatLinearPCM);
    EXPECT_EQ(setting.sampleRate, 8000.0);
    EXPECT_EQ(setting.bitDepth, 16);
    auto kept = readWavFile(folder() + "/short.wav");
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->sampleRate, 8000);
    EXPECT_EQ(kept->channels, 1);
    // 0.5 s before the stop and 1.0 s after it.
    EXPECT_NEAR(kept->seconds(), 1.5, 0.01) << "it ran on for a second";
}

// The system player's and recorder's ends reach the device through their
// delegates: a WAV twin cut short breaks off with error 1037; a recording
// that cannot be written ends with no voice and no completion.
TEST_F(VoiceDevice, ADecodingErrorAndAnUnwritableRecordingEndAsFailures) {
    // Both share one stem, since the device looks for the twin under the AMR file's name with the
    // other extension.
    const std::string amr = dataDir->path() + "/cut.amr", twin = dataDir->path() + "/cut.wav";
    ASSERT_EQ(IMVoiceConverter::wavToAmr(toneFile(440, 2.0), amr), 0);
    ASSERT_TRUE(IMCDDeviceManager::convertAMR(amr).toWAV(twin));
    // 8000 bytes are 4000 samples of 16 bits, 0.5 s. The header still promises 2 s, and that
    // mismatch is what ends the playback with an error.
    fs::resize_file(twin, fs::file_size(twin) - 8000);  // its last half second gone
    std::vector<IMErrorOpt> ends;
    device().asyncPlayingWithPath(amr, [&](IMErrorOpt e) { ends.push_back(e); });
    idle();
    advance(0);
    ASSERT_EQ(AudioPlayer::history().size(), 1u);
    EXPECT_NEAR(AudioPlayer::history()[0].audio.seconds(), 1.5, 0.01);
    // Past the 1.5 s that are left but short of the promised 2 s, so the error has to come where
    // the samples run out.
    advance(1.6);
    ASSERT_EQ(ends.size(), 1u);
    ASSERT_TRUE(ends[0]);
    EXPECT_EQ(ends[0]->code, 1037);
    EXPECT_FALSE(device().isPlaying());
    EXPECT_FALSE(AudioPlayer::history()[0].finished);
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::kAmbient);

    EXPECT_FALSE(start("lost"));
    const std::string wav = folder() + "/lost.wav";
    // Any file made at the start is cleared away first, as a directory can't be created over it.
    fs::remove(wav);
    fs::create_directory(wav);  // where the recording would be written
    advance(2);
    auto s = stop();
    // Not even an error arrives, unlike a stop with no recording before it, which answers -103.
    // This is what the called flag is for.
    EXPECT_FALSE(s.called);
    EXPECT_FALSE(device().isRecording());
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::kAmbient);
    EXPECT_FALSE(fs::exists(folder() + "/lost.amr"));
}

TEST_F(VoiceDevice, StartAndStopRefuseWhatMakesNoSense) {
    auto s = stop();
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->code, -103);
    // 0 and not the -1 that Stopped starts with, so the completion really passed a duration.
    EXPECT_EQ(s.duration, 0);
    // The name becomes part of a path in the voice folder, so an empty one, one with a separator
    // and ".." are refused before anything is recorded.
    for (const char* bad : {"", "../escape", "a/b", ".."}) {
        auto e = start(bad);
        ASSERT_TRUE(e) << bad;
        EXPECT_EQ(e->code, 1010) << bad;
    }
    // Makes the recorder's creation fail once: the name is good this time, and the error is 1035
    // instead of 1010.
    AudioRecorder::failNextCreate();
    auto e = start("x");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 1035);
}

TEST_F(VoiceDevice, AFailedConversionIsAFailureNotAVoice) {
    // A directory of the same name stands in the way of the AMR file. The call also makes the
    // voice folder itself if it is not there yet.
    fs::create_directories(folder() + "/bad.amr");  // the AMR file cannot be written
    EXPECT_FALSE(start("bad"));
    advance(2);
    auto s = stop();
    ASSERT_TRUE(s.called);
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->code, imerror::ConvertFail);
    // A failure hands over no path, so a caller can't go on to send a file that was not made.
    EXPECT_TRUE(s.path.empty());
    EXPECT_TRUE(fs::exists(folder() + "/bad.wav")) << "the recording is kept";
}

TEST_F(VoiceDevice, PlayingAnAmrFilePlaysItsWavTwinMadeOnceWithTheTone) {
    std::string amr = dataDir->path() + "/v.amr";
    ASSERT_EQ(IMVoiceConverter::wavToAmr(toneFile(440, 2.0), amr), 0);
    // Gathers the completions of all the playbacks below; the growing count shows which of them
    // ended.
    std::vector<IMErrorOpt> ends;
    device().asyncPlayingWithPath(amr, [&](IMErrorOpt e) { ends.push_back(e); });
    idle();
    advance(0);
    EXPECT_TRUE(device().isPlaying());
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::kPlayback);
    ASSERT_EQ(AudioPlayer::history().size(), 1u);
    const auto& played = AudioPlayer::history()[0];
    EXPECT_EQ(played.path, dataDir->path() + "/v.wav");
    EXPECT_NEAR(played.audio.seconds(), 2.0, 0.001);
    // The twin must hold the tone itself: a file of the right length with other content would pass
    // the check on the seconds.
    EXPECT_GT(voicetest::goertzel(played.audio.samples, 440, 8000, 800), 20 * voicetest::goertzel(played.audio.samples, 1000, 8000, 800));
    advance(2.0);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0]);
    EXPECT_FALSE(device().isPlaying());
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::kAmbient);

    // The twin is reused: made unreadable as AMR, the file still plays.
    auto twinTime = fs::last_write_time(dataDir->path() + "/v.wav");
    device().asyncPlayingWithPath(amr, [&](IMErrorOpt e) { ends.push_back(e); });
    advance(0);
    // An unchanged write time means that the second playback did not write the twin again.
    EXPECT_EQ(fs::last_write_time(dataDir->path() + "/v.wav"), twinTime);
    // Starting another playback drops the first's completion.
    std::string amr2 = dataDir->path() + "/w.amr";
    ASSERT_EQ(IMVoiceConverter::wavToAmr(toneFile(880, 1.0, "t2.wav"), amr2), 0);
    device().asyncPlayingWithPath(amr2, [&](IMErrorOpt e) { ends.push_back(e); });
    idle();
    // Three seconds outlast the replaced 2 s voice as well as the new 1 s one. The count of 2 is
    // the first playback and w.amr; a completion from the replaced one would make it 3.
    advance(3);
    EXPECT_EQ(ends.size(), 2u);

    device().asyncPlayingWithPath(dataDir->path() + "/none.amr", [&](IMErrorOpt e) { ends.push_back(e); });
    // Checked without a turn of the run loop: a missing file is answered inside the call.
    ASSERT_EQ(ends.size(), 3u);
    ASSERT_TRUE(ends[2]);
    EXPECT_EQ(ends[2]->code, -101);
}

struct SensorDelegate : IMCDDeviceManagerDelegate {
    // Reports in the order they came, so that a missing, doubled or late one shows.
    std::vector<bool> reports;
    void proximitySensorChanged(bool close) override { reports.push_back(close); }
};

TEST_F(VoiceDevice, ProximitySensorOnlyWhereThereIsOne) {
    auto d = std::make_shared<SensorDelegate>();
    device().setDelegate(d);
    // Without a sensor, enabling and disabling both answer false, and a report does not reach the
    // delegate.
    EXPECT_FALSE(device().isSupportProximitySensor());
    EXPECT_FALSE(device().enableProximitySensor());
    EXPECT_FALSE(device().disableProximitySensor());
    ProximitySensor::report(true);
    EXPECT_TRUE(d->reports.empty());
    // The manager looks for the sensor once, when it is made: one fitted
    // later is not seen, and monitoring stays off.
    ProximitySensor::setSupported(true);
    // The answer is the one found at creation, even though the sensor is there by now.
    EXPECT_FALSE(device().isSupportProximitySensor());
    EXPECT_FALSE(device().enableProximitySensor());
    EXPECT_FALSE(ProximitySensor::isMonitoringEnabled());
    // A manager made with the sensor there finds it and leaves monitoring off.
    device().resetForTests();
    EXPECT_TRUE(device().isSupportProximitySensor());
    EXPECT_FALSE(ProximitySensor::isMonitoringEnabled());
    // Set again because the reset made the manager anew.
    device().setDelegate(d);
    EXPECT_TRUE(device().enableProximitySensor());
    ProximitySensor::report(true);
    EXPECT_EQ(d->reports, std::vector<bool>{true});
    EXPECT_TRUE(device().isCloseToUser());
    EXPECT_TRUE(device().disableProximitySensor());
    // Disabling clears the state by itself: the sensor's last report was still "close".
    EXPECT_FALSE(device().isCloseToUser());
    // The sensor's notification is observed from the manager's creation on,
    // until the manager lets it go.
    device().unregisterNotifications();
    // Monitoring and observing are separate: the sensor can be switched on here while its reports
    // no longer reach the manager.
    EXPECT_TRUE(device().enableProximitySensor());
    ProximitySensor::report(true);
    EXPECT_EQ(d->reports.size(), 1u) << "not observed";
    device().registerNotifications();
    ProximitySensor::report(false);
    // The report made in between is not delivered later; just the new one is added.
    EXPECT_EQ(d->reports, (std::vector<bool>{true, false}));
    // Looking for the sensor leaves monitoring off.
    device()._setupProximitySensor();
    // Monitoring was on from the enabling above, so the look for a sensor really switched it off.
    EXPECT_FALSE(ProximitySensor::isMonitoringEnabled());
    EXPECT_TRUE(device().isSupportProximitySensor());
}

TEST(RecordLevelPicture, LevelsMapToTenPictures) {
    // The number is the level times ten, rounded up, plus one, and at most 10. 0.15 gives 2 + 1 =
    // 3, and 0.8 gives 8 + 1 = 9, while 0.81 already gives 10. A level on a step's upper edge
    // belongs to the lower picture.
    const std::pair<double, const char*> cases[] = {{0, "VoiceSearchFeedback001"},   {0.01, "VoiceSearchFeedback002"},
                                                    {0.1, "VoiceSearchFeedback002"}, {0.15, "VoiceSearchFeedback003"},
                                                    {0.5, "VoiceSearchFeedback006"}, {0.8, "VoiceSearchFeedback009"},
                                                    {0.81, "VoiceSearchFeedback010"}, {1.0, "VoiceSearchFeedback010"}};
    for (auto& [level, name] : cases) EXPECT_EQ(DXRecordView::imageNameForLevel(level), name) << level;
}

// ---------------------------------------------------------------- the screen

class VoiceChat : public ChatFixture {
protected:
    std::shared_ptr<Button> recordButton() { return screen->chatToolBar->recordButton; }
    void toVoiceMode() {
        ASSERT_TRUE(tap(ViewQuery::id("styleChangeButton")).ok);
        advance(0.3);
        ASSERT_FALSE(recordButton()->isHidden());
    }
    void press() {
        // Sent straight to the button in its own coordinates, without going through the window's
        // hit testing.
        recordButton()->touchesBegan({10, 10});
        advance(0);
    }
    void release(bool inside = true) {
        // A lift inside the button ends the recording and sends it; one far outside cancels it.
        recordButton()->touchesEnded(inside ? Point{10, 10} : Point{-100, -100});
        advance(0);
    }
};

TEST_F(VoiceChat, RecordedSentReceivedConvertedBackAndPlayed) {
    signIn();
    // The ear checks near the end need a sensor: without one the manager refuses to switch
    // monitoring on.
    fitProximitySensor();
    std::string wav = dataDir->path() + "/speech.wav";
    // Four seconds outlast the 3.4 s the button is held.
    ASSERT_TRUE(writeWavFile(wav, makeTone(440, 4.0, 8000, 0.6)));
    openChat();
    service("audio", "source", Value::object({{"path", wav}}));
    toVoiceMode();
    press();
    auto indicator = std::dynamic_pointer_cast<DXRecordView>(screen->chatToolBar->recordView);
    ASSERT_TRUE(indicator->superview()) << "the indicator shows while the button is held";
    EXPECT_TRUE(indicator->isTimerRunning());
    advance(1.0);
    // The first picture stands for level 0, so another one proves that the tone from the source
    // reaches the indicator.
    EXPECT_NE(indicator->recordAnimationView->accessibilityIdentifier, "VoiceSearchFeedback001") << "the level moves";
    // Grey ground, level picture and hint: no time line, no count.
    EXPECT_EQ(indicator->subviews().size(), 3u);
    EXPECT_EQ(indicator->timeLab, nullptr);
    EXPECT_EQ(indicator->CountdownTime, 0);
    shot("chat-recording");
    // Dragging out and back in just changes the hint. The touch does not end, so the recording
    // goes on and the seconds before and after add up.
    recordButton()->sendActionsForControlEvents(TouchDragExit);
    EXPECT_EQ(indicator->textLabel->text(), "松开手指,取消发送");
    shot("chat-recording-cancel-hint");
    recordButton()->sendActionsForControlEvents(TouchDragEnter);
    EXPECT_EQ(indicator->textLabel->text(), "手指上滑,取消发送");
    // 1.0 + 2.4 = 3.4 s held: 27200 samples or 170 frames in the file, and 3 whole seconds in the
    // message.
    advance(2.4);
    release();
    EXPECT_FALSE(indicator->superview());
    idle();
    advance(0);

    // Sent: an AMR voice of 3 s with the sender's record.
    ASSERT_EQ(chat().sentMessages().size(), 1u);
    auto sent = chat().sentMessages()[0];
    ASSERT_EQ(sent->kind(), BodyKind::Voice);
    EXPECT_EQ(sent->firstBody()->duration, 3);
    EXPECT_EQ(sent->firstBody()->displayName, "audio");
    std::string amr = sent->firstBody()->localPath;
    EXPECT_EQ(amr.substr(amr.size() - 4), ".amr");
    EXPECT_EQ(IMVoiceConverter::isAMRFile(amr), 1);
    EXPECT_EQ(fs::file_size(amr), 6u + 170u * 32u);
    EXPECT_EQ(sent->ext["user"]["hx_id"].stringValue(), kMe);
    // The bubble shows the message's whole seconds, not the 3.4 s of the file.
    auto cell = cellOf(lastRow());
    auto bubble = std::dynamic_pointer_cast<IMChatAudioBubbleView>(cell->bubbleView);
    ASSERT_TRUE(bubble);
    EXPECT_EQ(bubble->timeLabel->text(), "3'");
    EXPECT_TRUE(bubble->isReadView->isHidden()) << "own voices never show the dot";

    // The partner's device sends it back: the file travels, is fetched and
    // named by the client.
    auto a = service("chat", "deliver", Value::object({{"from", kGuide}, {"kind", 5}, {"path", amr}, {"duration", 3},
                                                       {"ext", Value::object({{"user", guideRecord()}, {"time", chatrecords::timeTextNow()}})}}));
    advance(0);
    auto received = lastModel();
    ASSERT_EQ(received->type, 5);
    EXPECT_FALSE(received->isSender);
    const MessageBody& body = *received->message->firstBody();
    EXPECT_EQ(body.attachmentDownloadState, DownloadState::Succeeded);
    // The partner's file lies on the same disk here, so equal paths would mean that nothing was
    // fetched.
    EXPECT_NE(body.localPath, amr) << "a copy of the client's own";
    EXPECT_EQ(fs::path(body.localPath).parent_path(), fs::path(AppDirs::caches()) / "chat");
    EXPECT_FALSE(received->message->isReadAcked) << "a voice is acknowledged when played";
    // Looked up again, because the last row is now the received voice and no longer the sent one.
    cell = cellOf(lastRow());
    bubble = std::dynamic_pointer_cast<IMChatAudioBubbleView>(cell->bubbleView);
    EXPECT_FALSE(bubble->isReadView->isHidden()) << "unplayed: the red dot";
    shot("chat-voice");

    // Tapped: converted back to WAV off the main thread and played.
    ASSERT_TRUE(tapOn(cell->bubbleView));
    idle();
    advance(0);
    EXPECT_TRUE(screen->isPlayingAudio);
    EXPECT_TRUE(ProximitySensor::isMonitoringEnabled());
    ASSERT_EQ(AudioPlayer::history().size(), 1u);
    const auto& played = AudioPlayer::history()[0];
    EXPECT_EQ(fs::path(played.path).extension(), ".wav");
    // The twin is made from all 170 frames, so it lasts 3.4 s although the message says 3.
    EXPECT_NEAR(played.audio.seconds(), 3.4, 0.001);
    double at440 = voicetest::goertzel(played.audio.samples, 440, 8000, 800);
    EXPECT_GT(at440, 0.03);
    EXPECT_GT(at440, 20 * voicetest::goertzel(played.audio.samples, 700, 8000, 800));
    EXPECT_TRUE(received->message->isReadAcked);
    EXPECT_TRUE(received->message->ext["isPlayed"].boolValue());
    // The played mark is added to the message's extension and must not replace the sender's record
    // in it.
    EXPECT_EQ(received->message->ext["user"]["hx_id"].stringValue(), kGuide) << "the record stays";

    // Held to the ear and away again.
    ProximitySensor::report(true);
    // Near the ear the session changes its category in the middle of playing, and it must go back
    // to plain playback when the sensor clears.
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::kPlayAndRecord);
    ProximitySensor::report(false);
    EXPECT_EQ(AudioSession::shared().category(), AudioSession::kPlayback);

    // Longer than the 3.4 s voice, so the playback comes to its own end.
    advance(3.5);
    EXPECT_FALSE(screen->isPlayingAudio);
    EXPECT_FALSE(ProximitySensor::isMonitoringEnabled());
    EXPECT_TRUE(AudioPlayer::history()[0].finished);
    cell = cellOf(lastRow());
    bubble = std::dynamic_pointer_cast<IMChatAudioBubbleView>(cell->bubbleView);
    EXPECT_TRUE(bubble->isReadView->isHidden()) << "played: the dot goes";
}

TEST_F(VoiceChat, TappingThePlayingVoiceStopsIt) {
    signIn();
    openChat();
    ASSERT_NO_FATAL_FAILURE(playPartnersVoice());
    auto cell = cellOf(lastRow());
    // The tap that starts a voice also stops it while it plays.
    ASSERT_TRUE(tapOn(cell->bubbleView));
    advance(0);
    EXPECT_FALSE(IMCDDeviceManager::sharedInstance().isPlaying());
    EXPECT_FALSE(screen->isPlayingAudio);
    // Stopped and not played out: the player's record must tell the two apart.
    EXPECT_FALSE(AudioPlayer::history()[0].finished);
}

TEST_F(VoiceChat, ATooShortRecordingSendsNothingAndRestsTheButtonForASecond) {
    signIn();
    openChat();
    toVoiceMode();
    press();
    // Below the shortest length allowed, so the device answers the stop with an error and there is
    // nothing to send.
    advance(0.6);
    release();
    idle();
    advance(0);
    EXPECT_TRUE(chat().sentMessages().empty());
    ASSERT_TRUE(screen->HUD);
    EXPECT_EQ(screen->HUD->labelText, "录音时间太短了");
    // The recorder runs on for a second after a recording that is too short and refuses a new
    // start meanwhile. The button rests for that second, so no press can fall into it.
    EXPECT_FALSE(recordButton()->isEnabled());
    shot("chat-record-too-short");
    advance(1.0);
    EXPECT_TRUE(recordButton()->isEnabled());
}

TEST_F(VoiceChat, RecordingWaitsForThePermissionAnswer) {
    signIn();
    openChat();
    toVoiceMode();
    // With "ask" the question stays open until answerPermission, so the test decides what happens
    // between press and answer.
    service("audio", "permission", Value::object({{"answer", "ask"}}));
    press();
    EXPECT_FALSE(IMCDDeviceManager::sharedInstance().isRecording()) << "nothing before the answer";
    service("audio", "answerPermission", Value::object({{"granted", true}}));
    // The finger is still down, so the answer itself starts the recording and no second press is
    // needed.
    EXPECT_TRUE(IMCDDeviceManager::sharedInstance().isRecording());
    release(false);  // lifted outside: cancelled
    EXPECT_FALSE(IMCDDeviceManager::sharedInstance().isRecording());
    EXPECT_TRUE(chat().sentMessages().empty());

    // Let go before the answer: nothing starts afterwards.
    service("audio", "permission", Value::object({{"answer", "ask"}}));
    press();
    // The lift comes first this time. The late answer must find that the press is over, or a
    // recording would start with nobody holding the button.
    release();
    service("audio", "answerPermission", Value::object({{"granted", true}}));
    EXPECT_FALSE(IMCDDeviceManager::sharedInstance().isRecording());
    EXPECT_FALSE(screen->HUD && screen->HUD->superview()) << "a press that started nothing ends in nothing";
    EXPECT_TRUE(recordButton()->isEnabled());

    // Refused: the microphone alert.
    service("audio", "permission", Value::object({{"answer", "denied"}}));
    // A refusal is known at the press: nothing is recorded, and the alert stands in place of the
    // indicator.
    press();
    release();
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "麦克风不可用");
    EXPECT_FALSE(IMCDDeviceManager::sharedInstance().isRecording());
}

// A machine without a microphone is a refused record permission: holding
// the record button shows the refusal, records nothing and sends nothing.
TEST_F(VoiceChat, WithoutAMicrophoneHoldingTheButtonShowsTheRefusalAndSendsNothing) {
    signIn();
    openChat();
    toVoiceMode();
    auto a = service("audio", "microphone", Value::object({{"present", false}}));
    EXPECT_FALSE(a["present"].boolValue());
    EXPECT_EQ(AudioSession::shared().recordPermission(), AudioSession::Permission::Denied) << "though it was granted";
    // Held long enough for a voice to be sent with a microphone, so that nothing sent here is due
    // to the refusal and not to the length.
    ASSERT_TRUE(driver().hold(centreInWindow(recordButton()), 2.5).ok);
    idle();
    advance(0);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "麦克风不可用");
    EXPECT_EQ(alert->message, "请在iPhone的“设置-隐私-麦克风”中，允许云途星球访问麦克风");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"取消", "确定"}));
    EXPECT_FALSE(IMCDDeviceManager::sharedInstance().isRecording());
    EXPECT_FALSE(screen->chatToolBar->recordView->superview()) << "no recording indicator";
    EXPECT_FALSE(screen->HUD && screen->HUD->superview()) << "no 'too short' either";
    EXPECT_TRUE(recordButton()->isEnabled());
    EXPECT_TRUE(chat().sentMessages().empty());
    const std::string voices = IMCDDeviceManager::voiceFolder();
    // The folder may not exist yet, and is_empty() throws for a missing path, so exists() has to
    // be asked first.
    EXPECT_TRUE(!fs::exists(voices) || fs::is_empty(voices)) << "no file recorded";
    shot("chat-microphone-missing");

    // "确定" opens the application's settings page; "取消" only closes.
    ASSERT_TRUE(command(Value::object({{"cmd", "alert"}, {"button", "确定"}}))["ok"].boolValue());
    advance(0.5);
    EXPECT_EQ(Application::shared().openedURLs().back(), "app-settings:");
    // Taken after the first alert opened the settings, so that "取消" can be shown to open nothing
    // more.
    const size_t opened = Application::shared().openedURLs().size();
    ASSERT_TRUE(driver().hold(centreInWindow(recordButton()), 1.5).ok);
    advance(0.5);
    ASSERT_TRUE(shownAlert());
    ASSERT_TRUE(command(Value::object({{"cmd", "alert"}, {"button", "取消"}}))["ok"].boolValue());
    advance(0.5);
    EXPECT_EQ(Application::shared().openedURLs().size(), opened);
    EXPECT_FALSE(shownAlert());

    // A microphone again: the same hold records and sends.
    service("audio", "microphone", Value::object({{"present", true}}));
    // The hold is as long as the refused one, so the microphone is the one difference. 2.5 s are
    // sent as 2.
    ASSERT_TRUE(driver().hold(centreInWindow(recordButton()), 2.5).ok);
    idle();
    advance(0);
    EXPECT_FALSE(shownAlert());
    ASSERT_EQ(chat().sentMessages().size(), 1u);
    EXPECT_EQ(chat().sentMessages()[0]->firstBody()->duration, 2);
}

// A sound card whose layer's ups and downs and open devices are counted.
struct CountingCard : SoundCard {
    int ups = 0, downs = 0;
    // Tests set this before the press, which is when the card is asked.
    int captures = 1;  // capture devices it reports; below 0: it cannot say
    std::vector<uint32_t> devices;
    uint32_t next = 1;
    // Counts and not a flag, so that a layer brought up twice and let down once still counts as
    // up.
    bool up() const { return ups > downs; }
    bool bringUp() override {
        ++ups;
        return true;
    }
    void takeDown() override { ++downs; }
    // With false, open() answers 0, the id that stands for no device; real ids start at 1.
    bool opens = true;
    uint32_t open(bool, int, int) override {
        if (!opens) return 0;
        devices.push_back(next);
        return next++;
    }
    void queue(uint32_t, const int16_t*, size_t) override {}
    size_t dequeue(uint32_t, int16_t*, size_t) override { return 0; }
    void close(uint32_t d) override { std::erase(devices, d); }
    int captureDevices() override { return captures; }
};

// The sound card's layer keeps a thread of its own awake while it is up: an
// idle chat after a recorded and a played voice has it down again, whether
// the voice played to its end or was stopped.
TEST_F(VoiceChat, TheSoundCardIsUpOnlyWhileAVoiceRecordsOrPlays) {
    auto card = std::make_shared<CountingCard>();
    SoundCard::useForTests(card);
    // A guard object, because a failed ASSERT leaves the test early and the card must be taken out
    // then too.
    struct Unuse {
        ~Unuse() { SoundCard::useForTests(nullptr); }
    } unuse;
    signIn();
    openChat();
    toVoiceMode();
    press();
    EXPECT_TRUE(card->up()) << "the microphone is open while the button is held";
    EXPECT_EQ(card->devices.size(), 1u);
    advance(2.0);
    release();
    idle();
    advance(0);
    ASSERT_EQ(chat().sentMessages().size(), 1u);
    EXPECT_TRUE(card->devices.empty());
    EXPECT_FALSE(card->up()) << "recorded: the layer is down";
    EXPECT_FALSE(SoundCard::isUp());

    const std::string amr = chat().sentMessages()[0]->firstBody()->localPath;
    // The same voice is delivered anew in each pass, so the last row holds an unplayed message
    // both times.
    for (bool toTheEnd : {true, false}) {
        SCOPED_TRACE(toTheEnd ? "played to its end" : "stopped by a tap");
        service("chat", "deliver", Value::object({{"from", kGuide}, {"kind", 5}, {"path", amr}, {"duration", 2}}));
        advance(0);
        ASSERT_TRUE(tapOn(cellOf(lastRow())->bubbleView));
        idle();
        advance(0);
        ASSERT_TRUE(IMCDDeviceManager::sharedInstance().isPlaying());
        EXPECT_TRUE(card->up());
        // One device: the microphone was closed after the recording, so this one is the player's.
        EXPECT_EQ(SoundCard::openDevices(), 1);
        if (toTheEnd) {
            // Outlasts the 2 s voice; the other pass ends it with a second tap.
            advance(3.0);
        } else {
            ASSERT_TRUE(tapOn(cellOf(lastRow())->bubbleView));
            advance(0);
        }
        EXPECT_FALSE(IMCDDeviceManager::sharedInstance().isPlaying());
        EXPECT_TRUE(card->devices.empty());
        EXPECT_FALSE(card->up()) << "played: the layer is down";
        EXPECT_EQ(SoundCard::openDevices(), 0);
    }
    // Once more for the question, at the press, whether it can capture.
    EXPECT_EQ(card->ups, 4);
}

// Where the sound card is used, its capture devices say whether there is a
// microphone; a source the driver chose is one whatever the card says.
TEST_F(VoiceChat, TheSoundCardsCaptureDevicesDecideWhetherThereIsAMicrophone) {
    // The first three fields are what the press finds, and records is what must come of it: either
    // a voice or the alert.
    struct Case {
        int captures;
        bool opens;
        bool chosenSource;
        bool records;
    };
    // A count above 0 is a microphone, and 0 is none. With -1 the card can't say, so opening a
    // device decides, once each way. In the last row the card has nothing and opens nothing, and
    // the chosen source is enough.
    const Case cases[] = {{1, true, false, true},  {2, true, false, true},  {0, true, false, false},
                          {-1, true, false, true}, {-1, false, false, false}, {0, false, true, true}};
    struct Unuse {
        ~Unuse() { SoundCard::useForTests(nullptr); }
    } unuse;
    signIn();
    openChat();
    toVoiceMode();
    for (const auto& c : cases) {
        SCOPED_TRACE("captures " + std::to_string(c.captures) + (c.opens ? "" : ", opens none") +
                     (c.chosenSource ? ", a chosen source" : ""));
        // Drops any source chosen before, since a chosen source counts as a microphone whatever
        // the card says. The card is changed before the press for the same reason: the press asks
        // it.
        AudioInput::resetForTests();
        auto card = std::make_shared<CountingCard>();
        card->captures = c.captures;
        card->opens = c.opens;
        SoundCard::useForTests(card);
        if (c.chosenSource) service("audio", "source", Value::object({{"frequency", 440}}));
        // The sent messages pile up over the cases, so each one is measured against the count
        // before it.
        const size_t sentBefore = chat().sentMessages().size();
        press();
        EXPECT_EQ(IMCDDeviceManager::sharedInstance().isRecording(), c.records);
        // Exactly one of the two must happen: a recording without an alert, or an alert without a
        // recording.
        EXPECT_EQ(bool(shownAlert()), !c.records);
        advance(2.0);
        release();
        idle();
        advance(1.0);
        EXPECT_EQ(chat().sentMessages().size(), sentBefore + (c.records ? 1 : 0));
        if (auto alert = shownAlert()) {
            EXPECT_EQ(alert->title, "麦克风不可用");
            // Closed here, or the next case would find this alert still showing and take it for
            // its own.
            alert->pressButton("取消");
            advance(0.5);
        }
        // Holds for the refused cases too: a card brought up just to be asked must not stay up.
        EXPECT_FALSE(card->up()) << "asked and let down again";
        EXPECT_TRUE(card->devices.empty());
        SoundCard::useForTests(nullptr);
    }
}

}  // namespace
