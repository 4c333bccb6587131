// "按住说话" held while the window hides: the application goes to the
// background, the press ends as a cancel (nothing reaches the relay, the
// microphone is let go, the indicator goes), and the next press records and
// sends a voice of its own length, whenever the finger lifted.

#include <gtest/gtest.h>

#include <algorithm>

#include "SampleServer.h"
#include "chat/SampleChatFixture.h"
#include "platform/foundation/Crypto.h"
#include "platform/media/Wav.h"
#include "platform/ui/Application.h"
#include "support/TempDir.h"
#include "VoiceTestSupport.h"

using namespace plat;

namespace {

// A sound card whose open capture devices are the microphone in use.
struct MicrophoneCard : SoundCard {
    // Ids opened and not yet closed, oldest first. open() ignores its arguments, so a playback
    // device would be listed here as well; the test plays nothing, which is why one entry means
    // the microphone.
    std::vector<uint32_t> devices;
    uint32_t next = 1;
    bool bringUp() override { return true; }
    void takeDown() override {}
    uint32_t open(bool, int, int) override {
        // Ids count up from 1 and are not reused, so closing an old id can't strike out a device
        // opened later.
        devices.push_back(next);
        return next++;
    }
    void queue(uint32_t, const int16_t*, size_t) override {}
    // Hands over no samples: the sound comes from the WAV that openVoiceChat() names as the
    // source.
    size_t dequeue(uint32_t, int16_t*, size_t) override { return 0; }
    void close(uint32_t d) override { std::erase(devices, d); }
    int captureDevices() override { return 1; }
};

class ChatVoiceAway : public chattest::SampleChatFixture {
protected:
    void SetUp() override {
        SampleChatFixture::SetUp();
        // Traveller and guide are two clients of one server, so what the first sends can be looked
        // up at the second.
        const std::string url = "http://" + sample.hostPort();
        chat().setServiceUrl(url, 0, 1);
        guide.setServiceUrl(url, 0, 1);
        card = std::make_shared<MicrophoneCard>();
        SoundCard::useForTests(card);
    }
    void TearDown() override {
        // The card in use is shared by the whole process, so it is taken out here or the next test
        // would still find it.
        SoundCard::useForTests(nullptr);
        guide.resetForTests();
        SampleChatFixture::TearDown();
    }
    void signInBoth() {
        ASSERT_NO_FATAL_FAILURE(signInAsTraveller());
        // Starts out as an error, so a log-in that is never answered fails the check below just as
        // a refused one does.
        std::optional<ChatError> guideError{ChatError{-1, ""}};
        guide.login(kSampleGuide, md5Hex(sample::kGuidePassword),
                    [&](const Value&, const std::optional<ChatError>& e) { guideError = e; });
        idle();
        advance(0);
        ASSERT_FALSE(guideError);
    }
    void openVoiceChat() {
        openChat(kSampleGuide, Value::object({{"uid", "1001"}, {"realName", "王小九"}, {"area_city", "101"},
                                              {"hx_id", kSampleGuide}, {"back_order", "1"}, {"accType", "1"},
                                              {"icon", ""}}));
        const std::string wav = dataDir->path() + "/speech.wav";
        // Thirty seconds outlast the held time of both passes, 2 x (3 + 2.2) = 10.4 s.
        ASSERT_TRUE(writeWavFile(wav, makeTone(440, 30.0, 8000, 0.6)));
        service("audio", "source", Value::object({{"path", wav}}));
        ASSERT_TRUE(tap(ViewQuery::id("styleChangeButton")).ok);
        advance(0.3);
        ASSERT_FALSE(screen->chatToolBar->recordButton->isHidden());
    }
    bool away(bool hidden) {
        auto a = command(Value::object({{"cmd", hidden ? "background" : "foreground"}}));
        settle();
        return a["ok"].boolValue();
    }
    // What reached the guide through the relay.
    std::vector<MessagePtr> guideGot() {
        // There is no conversation until a first message arrives. The empty list then counts as 0
        // voices, which the first pass compares with.
        auto conv = guide.existingConversation(kTraveller);
        return conv ? conv->loadAllMessages() : std::vector<MessagePtr>{};
    }

    sample::SampleServer sample;
    testsupport::TempDir guideDevice;
    // Built from guideDevice's path, so it has to stay declared after it: the folder is made first
    // and removed last.
    ChatClient guide{guideDevice.path()};
    std::shared_ptr<MicrophoneCard> card;
};

TEST_F(ChatVoiceAway, HidingTheWindowMidRecordingCancelsItAndTheNextPressSendsAVoiceOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(signInBoth());
    ASSERT_NO_FATAL_FAILURE(openVoiceChat());
    auto record = screen->chatToolBar->recordButton;
    std::string error;
    auto aimed = driver().aimAt(record, error);
    ASSERT_TRUE(aimed) << error;
    const Point button = *aimed;
    auto indicator = std::dynamic_pointer_cast<DXRecordView>(screen->chatToolBar->recordView);
    ASSERT_TRUE(indicator);
    auto& device = IMCDDeviceManager::sharedInstance();

    struct Case {
        const char* what;
        bool letGoWhileHidden;
    } cases[] = {
        {"let go while hidden", true},
        {"let go once shown again", false},
    };
    // Voices sent so far, the count expected at both ends. A cancelled press must leave it as it
    // is, and each good press adds one.
    size_t voices = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The touch goes down by hand, not with driver().hold(), because it has to stay down while
        // the window hides.
        window->touchBegin(button);
        advance(3);
        settle();
        ASSERT_TRUE(device.isRecording());
        ASSERT_TRUE(indicator->superview());
        ASSERT_EQ(card->devices.size(), 1u);
        ASSERT_TRUE(record->isHighlighted());

        ASSERT_TRUE(away(true));
        // Checked before any touchEnd(), so the cancel must come from the hiding itself and not
        // from a lifted finger.
        EXPECT_FALSE(window->isTouching());
        EXPECT_FALSE(device.isRecording()) << "the recorder stops";
        EXPECT_TRUE(card->devices.empty()) << "the microphone is let go";
        EXPECT_EQ(AudioSession::shared().category(), AudioSession::kAmbient);
        EXPECT_FALSE(AudioSession::shared().isActive());
        EXPECT_FALSE(indicator->superview()) << "the indicator goes";
        EXPECT_FALSE(indicator->isTimerRunning());
        EXPECT_FALSE(record->isHighlighted()) << "the button shows let go";
        // Ten seconds pass while hidden; a recorder that had run on would show in the length of
        // the next voice.
        advance(10);
        if (c.letGoWhileHidden) window->touchEnd(button);
        ASSERT_TRUE(away(false));
        // Here the lift comes after the window is back, when the press is already cancelled. It
        // must neither send a voice nor raise a message.
        if (!c.letGoWhileHidden) window->touchEnd(button);
        // Several rounds of requests and polls, so that a voice on its way would have arrived
        // before the counts are compared.
        exchange();
        EXPECT_EQ(chat().sentMessages().size(), voices) << "nothing sent";
        EXPECT_EQ(guideGot().size(), voices) << "nothing reached the relay";
        EXPECT_FALSE(device.isRecording());
        EXPECT_FALSE(screen->HUD && screen->HUD->superview()) << "a cancel says nothing";
        EXPECT_TRUE(record->isEnabled());

        // The next short press records afresh and sends its own 2.2 s only.
        auto r = driver().hold(button, 2.2);
        ASSERT_TRUE(r.ok) << r.error;
        exchange();
        ++voices;
        ASSERT_EQ(chat().sentMessages().size(), voices);
        auto sent = chat().sentMessages().back();
        ASSERT_EQ(sent->kind(), BodyKind::Voice);
        EXPECT_EQ(sent->firstBody()->duration, 2);
        auto got = guideGot();
        ASSERT_EQ(got.size(), voices);
        ASSERT_EQ(got.back()->kind(), BodyKind::Voice);
        EXPECT_EQ(got.back()->firstBody()->duration, 2);
        // AMR at 8000 Hz: a 6-byte header and 32 bytes for each 20 ms.
        const std::string bytes = voicetest::readAll(got.back()->firstBody()->localPath);
        // The size is unsigned: with fewer than 6 bytes the subtraction below would wrap round to
        // a huge number.
        ASSERT_GT(bytes.size(), 6u);
        // 2.2 s is 110 frames, so 6 + 110 x 32 = 3526 bytes, and 3520 / 32 x 0.02 gives 2.2 again.
        // With the cancelled 3 s still in it the result would be 5.2.
        EXPECT_NEAR((bytes.size() - 6) / 32 * 0.02, 2.2, 0.05) << "the voice holds the second press only";
        EXPECT_FALSE(device.isRecording());
        EXPECT_TRUE(card->devices.empty());
        EXPECT_FALSE(indicator->superview());
    }
}

}  // namespace
