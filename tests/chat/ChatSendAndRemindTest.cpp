// The send helper's group-flag operations, the device manager's microphone
// check and its reminders (the new-message sound and the vibration).

#include <gtest/gtest.h>

#include "chat/ChatFixture.h"
#include "platform/foundation/AppDirs.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/SystemSound.h"
#include "support/EnvVar.h"

using namespace plat;
using chattest::ChatFixture;

namespace {

// Sends messages through the send helper and plays reminders through the device manager, then
// reads the results from the records the platform keeps: the client's sent messages, the audio
// session's permission requests, and the system sound and player histories. The sending case signs
// in first and walks a table of senders, each called for a single chat and for a group. The
// reminder cases need no sign-in; they start a sound or vibration, move time on with advance(),
// and check that it is disposed of only after it has ended.
class ChatSendGroupFlag : public ChatFixture {};

TEST_F(ChatSendGroupFlag, EachGroupFlagTwinSendsItsKindToTheClient) {
    signIn();
    std::string voice = dataDir->path() + "/v.amr";
    std::string video = dataDir->path() + "/v.mp4";
    // The voice and video bodies are built from paths, so both files must exist first; their
    // content is a few plain bytes, not real media.
    for (const auto& p : {voice, video}) ASSERT_TRUE(writeFileAtomically(p, "bytes"));
    auto picture = Image::solid(8, 8, 200, 30, 30, 255);
    const Value ext = Value::object({{"time", "1709640000000"}});
    using Send = std::function<MessagePtr(bool group)>;
    // The order must match kinds below, which is read by position. Video alone passes true for
    // encryption, which the isEncrypted check in the loop relies on.
    const std::pair<const char*, Send> twins[] = {
        {"text", [&](bool g) { return ChatSendHelper::sendTextMessageWithString("你好😊", "partner_x", g, false, ext); }},
        {"picture", [&](bool g) { return ChatSendHelper::sendImageMessageWithImage(picture, "partner_x", g, false, ext); }},
        {"voice",
         [&](bool g) { return ChatSendHelper::sendVoice(MessageBody::makeVoice(voice, "audio", 3), "partner_x", g, false, ext); }},
        {"video", [&](bool g) { return ChatSendHelper::sendVideo(MessageBody::makeVideo(video), "partner_x", g, true, ext); }},
        {"place", [&](bool g) { return ChatSendHelper::sendLocationLatitude(35.6, 139.7, "东京", "partner_x", g, false, ext); }},
    };
    const BodyKind kinds[] = {BodyKind::Text, BodyKind::Image, BodyKind::Voice, BodyKind::Video, BodyKind::Location};
    size_t i = 0;
    for (const auto& [name, send] : twins) {
        for (bool group : {false, true}) {
            auto m = send(group);
            ASSERT_TRUE(m) << name;
            EXPECT_EQ(m->chatType, group ? ChatType::GroupChat : ChatType::Chat) << name;
            EXPECT_EQ(m->to, "partner_x") << name;
            EXPECT_EQ(m->kind(), kinds[i]) << name;
            EXPECT_EQ(m->ext.toJson(), ext.toJson()) << name;
            EXPECT_EQ(m->isEncrypted, std::string(name) == "video") << name;
            EXPECT_EQ(chat().sentMessages().back(), m) << name << ": handed to the client";
        }
        // Moves on once per sender, after both the single and the group send, so the two sends
        // share one expected kind.
        ++i;
    }
    // Each sender adds two messages, so index 0 is the first text and index 2 the first picture,
    // after the two texts.
    EXPECT_EQ(chat().sentMessages().front()->firstBody()->text, "你好[):]") << "emoji travel as codes";
    EXPECT_DOUBLE_EQ(chat().sentMessages()[2]->firstBody()->compressionQuality, 0.6);
}

class DeviceRemind : public ChatFixture {
protected:
    IMCDDeviceManager& device() { return IMCDDeviceManager::sharedInstance(); }
};

TEST_F(DeviceRemind, TheMicrophoneCheckGivesTheAnswerKnownWhenItReturns) {
    // Ask comes last so that the permission is still undecided after the loop. One pending request
    // then also shows that the granted and denied checks asked nothing.
    const std::pair<AudioSession::Permission, bool> cases[] = {{AudioSession::Permission::Granted, true},
                                                               {AudioSession::Permission::Denied, false},
                                                               {AudioSession::Permission::Ask, false}};
    for (auto [permission, available] : cases) {
        AudioSession::shared().setRecordPermission(permission);
        EXPECT_EQ(device().imCheckMicrophoneAvailability(), available) << int(permission);
    }
    // The undecided one was asked; the person's later answer changes the next check.
    ASSERT_EQ(AudioSession::shared().pendingPermissionRequests(), 1u);
    ASSERT_TRUE(AudioSession::shared().answerRecordPermission(true));
    advance(0);
    EXPECT_TRUE(device().imCheckMicrophoneAvailability());
}

TEST_F(DeviceRemind, TheNewMessageSoundPlaysOnceAndIsFreedAfterwards) {
    uint32_t id = device().playNewMessageSound();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(SystemSound::played(), std::vector<uint32_t>{id});
    ASSERT_EQ(AudioPlayer::history().size(), 1u);
    EXPECT_EQ(AudioPlayer::history()[0].path, ChatClient::resourceBundlePath() + "/in.caf");
    // The length is taken from the loaded audio, so the wait below follows the sound file. The
    // lower bound rules out an empty sound.
    double length = AudioPlayer::history()[0].audio.seconds();
    EXPECT_GT(length, 0.1);
    EXPECT_TRUE(SystemSound::exists(id)) << "kept while it plays";
    advance(length + 0.01);
    EXPECT_FALSE(SystemSound::exists(id));
    EXPECT_EQ(SystemSound::disposed(), std::vector<uint32_t>{id});
    EXPECT_TRUE(AudioPlayer::history()[0].finished);
    EXPECT_NE(device().playNewMessageSound(), id) << "each play makes its own sound";
}

TEST_F(DeviceRemind, WithoutTheSoundFileNothingPlays) {
    testsupport::EnvVar resources("GUIDEAPP_RESOURCES");
    resources.set(dataDir->path());  // resources without the client's bundle
    // Zero is the id returned when no sound was made.
    EXPECT_EQ(device().playNewMessageSound(), 0u);
    EXPECT_TRUE(SystemSound::played().empty());
}

TEST_F(DeviceRemind, TheVibrationPlaysAndIsDisposedWhenDone) {
    device().playVibration();
    EXPECT_EQ(SystemSound::played(), std::vector<uint32_t>{SystemSound::kVibrate});
    EXPECT_TRUE(SystemSound::disposed().empty());
    advance(SystemSound::kVibrationSeconds);
    EXPECT_EQ(SystemSound::disposed(), std::vector<uint32_t>{SystemSound::kVibrate});
    // The vibration has one fixed id, so a second round must work after the first disposal; the
    // records gain a repeated entry, hence the counts of two.
    device().playVibration();
    advance(SystemSound::kVibrationSeconds);
    EXPECT_EQ(SystemSound::played().size(), 2u);
    EXPECT_EQ(SystemSound::disposed().size(), 2u);
}

}  // namespace
