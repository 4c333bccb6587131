// The chat screen of a traveller signed in to the sample world, with the
// guide on a second messaging client in the same process: what the traveller
// types, picks and records reaches the guide through the sample server's
// messaging service, the guide's answer shows on the traveller's screen and
// the messages the guide read say so.

#include <gtest/gtest.h>

#include "SampleData.h"
#include "SampleServer.h"
#include "chat/SampleChatFixture.h"
#include "net/SignedInState.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/media/ImagePicker.h"
#include "platform/media/Wav.h"
#include "rules/ChatRecords.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

// Lets two messaging clients, the traveller's behind the chat screen and a separate guide client,
// talk through one sample server. The traveller's side acts through taps and typing, the guide's
// side through direct client calls, and exchange() carries messages and read receipts between them
// before either side is checked. The guide must be logged in first, and its messages are compared
// with the traveller's sent ones by position. Read state is looked at from both ends: on the
// traveller's cells and on the guide's sent messages.
class ChatRelayRoad : public chattest::SampleChatFixture {
protected:
    void SetUp() override {
        SampleChatFixture::SetUp();
        url = "http://" + sample.hostPort();
        chat().setServiceUrl(url, 0, 1);
        guide.setServiceUrl(url, 0, 1);
    }
    void TearDown() override {
        // The guide's client is reset first, while the server and its own directory still exist.
        guide.resetForTests();
        SampleChatFixture::TearDown();
    }
    static Value sampleGuideRecord() {
        return Value::object({{"uid", "1001"}, {"realName", "王小九"}, {"area_city", "101"}, {"hx_id", kSampleGuide},
                              {"back_order", "1"}, {"accType", "1"}, {"icon", ""}});
    }
    static std::string bytesOf(const std::string& path) {
        std::string b;
        readFile(path, b);
        return b;
    }
    // Finds the row by message id, since time rows between messages shift the indices. Gives null
    // when no row holds the message, so callers assert the result before using it.
    std::shared_ptr<IMChatViewCell> cellOfMessage(const std::string& id) {
        auto ds = screen->dataSource();
        for (size_t i = 0; i < ds.size(); ++i)
            if (ds[i].model && ds[i].model->message && ds[i].model->message->messageId == id) return cellOf(i);
        return nullptr;
    }

    // Members are destroyed in reverse order: the guide's client first, then the directory it
    // stores in, and the server last. Moving guide above guideDevice would also construct it from
    // a path that does not exist yet.
    sample::SampleServer sample;
    std::string url;
    testsupport::TempDir guideDevice;
    ChatClient guide{guideDevice.path()};
};

TEST_F(ChatRelayRoad, TravellersTextPictureAndVoiceReachTheGuideWhoseAnswerAndReadStateShow) {
    signInAsTraveller();
    // Starts out holding an error, so a login whose callback never runs fails the check below just
    // as a refused one does; success replaces it with an empty value.
    std::optional<ChatError> guideError{ChatError{-1, ""}};
    guide.login(kSampleGuide, md5Hex(sample::kGuidePassword),
                [&](const Value&, const std::optional<ChatError>& e) { guideError = e; });
    idle();
    advance(0);
    ASSERT_FALSE(guideError);

    openChat(kSampleGuide, sampleGuideRecord());
    typeAndSend("你好，我下周到东京");

    ASSERT_TRUE(tap(ViewQuery::id("moreButton")).ok);
    ASSERT_TRUE(tap(ViewQuery::id("photoButton")).ok);
    advance(0.5);
    // The cast gives null if anything other than the image picker was presented, which the next
    // line catches.
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pick(Image::solid(640, 480, 200, 80, 40, 255)));
    advance(0.5);

    const std::string wav = dataDir->path() + "/speech.wav";
    // Four seconds of tone outlast the 2.4 seconds the record button is held, so the source does
    // not run dry during the recording.
    ASSERT_TRUE(writeWavFile(wav, makeTone(440, 4.0, 8000, 0.6)));
    service("audio", "source", Value::object({{"path", wav}}));
    ASSERT_TRUE(tap(ViewQuery::id("styleChangeButton")).ok);
    advance(0.3);
    auto record = screen->chatToolBar->recordButton;
    // The button is pressed by calling its touch handlers directly; the time advanced between
    // began and ended is the length of the recording.
    record->touchesBegan({10, 10});
    advance(2.4);
    record->touchesEnded({10, 10});
    idle();
    advance(0);
    exchange();

    auto sent = chat().sentMessages();
    // The order of sending fixes the indices used from here on, on both sides: 0 is the text, 1
    // the picture, 2 the voice.
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& m : sent) EXPECT_EQ(m->deliveryState, DeliveryState::Delivered);

    // On the guide's side: the three, in order, from the traveller, with the
    // traveller's record; the thumbnail and the AMR voice fetched.
    auto conv = guide.existingConversation(kTraveller);
    ASSERT_TRUE(conv);
    auto got = conv->loadAllMessages();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0]->firstBody()->text, "你好，我下周到东京");
    EXPECT_EQ(got[0]->ext["user"]["hx_id"].stringValue(), kTraveller);
    ASSERT_EQ(got[1]->kind(), BodyKind::Image);
    EXPECT_EQ(got[1]->firstBody()->thumbnailDownloadState, DownloadState::Succeeded);
    // Comparing bytes shows that the upload and the download left the thumbnail unchanged; the two
    // paths themselves differ between the clients.
    EXPECT_EQ(bytesOf(got[1]->firstBody()->thumbnailLocalPath), bytesOf(sent[1]->firstBody()->thumbnailLocalPath));
    ASSERT_EQ(got[2]->kind(), BodyKind::Voice);
    EXPECT_EQ(got[2]->firstBody()->duration, sent[2]->firstBody()->duration);
    EXPECT_EQ(got[2]->firstBody()->attachmentDownloadState, DownloadState::Succeeded);
    EXPECT_EQ(bytesOf(got[2]->firstBody()->localPath), bytesOf(sent[2]->firstBody()->localPath));
    // These six bytes open an AMR file, so the voice travelled as AMR and not as the WAV given to
    // the audio source.
    EXPECT_EQ(bytesOf(got[2]->firstBody()->localPath).substr(0, 6), "#!AMR\n");

    // Nothing read yet on the traveller's screen.
    auto textCell = cellOfMessage(sent[0]->messageId);
    ASSERT_TRUE(textCell);
    EXPECT_TRUE(textCell->activityView->isHidden());

    // The guide reads the text and the picture and answers.
    guide.sendReadAck(got[0]);
    guide.sendReadAck(got[1]);
    guide.sendMessage(Message::make(kTraveller, MessageBody::makeText("欢迎！我来接你"), ChatType::Chat,
                                    Value::object({{"user", sampleGuideRecord()}, {"time", chatrecords::timeTextNow()}})));
    exchange();

    auto last = lastModel();
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->isSender);
    EXPECT_EQ(last->content, "欢迎！我来接你");
    EXPECT_TRUE(driver().find(ViewQuery::text("欢迎！我来接你")));
    // A receipt shows on the cell in two steps, the container view and the 已读 label within the
    // row, so both must be visible. The cells are looked up afresh after the exchange.
    for (size_t i : {0u, 1u}) {
        auto cell = cellOfMessage(sent[i]->messageId);
        ASSERT_TRUE(cell) << i;
        EXPECT_FALSE(cell->activityView->isHidden()) << i;
        EXPECT_FALSE(cell->hasRead->isHidden()) << i;
        EXPECT_EQ(cell->hasRead->text(), "已读");
    }
    auto voiceCell = cellOfMessage(sent[2]->messageId);
    ASSERT_TRUE(voiceCell);
    EXPECT_TRUE(voiceCell->activityView->isHidden()) << "the voice is not played yet";
    shot("chat-relay-read");
}

// A chat left open while the application is in the background (its window
// minimised) acknowledges nothing: the guide sees the message unread until
// the traveller's application comes back to the front.
TEST_F(ChatRelayRoad, AMessageArrivingInTheBackgroundIsReadOnlyOnceTheAppIsBack) {
    signInAsTraveller();
    std::optional<ChatError> guideError{ChatError{-1, ""}};
    guide.login(kSampleGuide, md5Hex(sample::kGuidePassword),
                [&](const Value&, const std::optional<ChatError>& e) { guideError = e; });
    idle();
    advance(0);
    ASSERT_FALSE(guideError);
    openChat(kSampleGuide, sampleGuideRecord());
    // Each call sends one message from the guide and runs one exchange, so the text must be the
    // last row when it returns. It is a lambda without a result because ASSERT needs a void
    // function.
    auto says = [&](const std::string& text) {
        guide.sendMessage(Message::make(kTraveller, MessageBody::makeText(text), ChatType::Chat,
                                        Value::object({{"user", sampleGuideRecord()}, {"time", chatrecords::timeTextNow()}})));
        exchange();
        ASSERT_TRUE(lastModel());
        EXPECT_EQ(lastModel()->content, text) << "shown on the open chat";
    };
    // The read flag is looked up on the guide's own copy, which changes only after the receipt has
    // travelled back. The texts in this test differ, so each finds one message.
    auto sentByGuide = [&](const std::string& text) -> MessagePtr {
        for (const auto& m : guide.sentMessages())
            if (m->firstBody() && m->firstBody()->text == text) return m;
        return nullptr;
    };
    auto unread = [&] { return chat().conversationForChatter(kSampleGuide)->unreadMessagesCount(); };

    says("在前台");
    ASSERT_TRUE(sentByGuide("在前台"));
    EXPECT_TRUE(sentByGuide("在前台")->isReadAcked) << "read at once on a chat in front";

    ASSERT_TRUE(command(Value::object({{"cmd", "background"}}))["ok"].boolValue());
    says("你在吗");
    says("到酒店了吗");
    // says() has already run an exchange for each message; this further round gives a receipt sent
    // in answer to the last one time to reach the guide, so its absence means none was sent.
    exchange();
    for (const char* text : {"你在吗", "到酒店了吗"}) {
        ASSERT_TRUE(sentByGuide(text)) << text;
        EXPECT_FALSE(sentByGuide(text)->isReadAcked) << text << ": not read while the application is away";
    }
    // Two, not three: 在前台 was read on arrival, and just the two background messages count.
    EXPECT_EQ(unread(), 2);

    ASSERT_TRUE(command(Value::object({{"cmd", "foreground"}}))["ok"].boolValue());
    // The screen settles first so that it can acknowledge what it now shows; the exchange after it
    // then carries those receipts to the guide.
    settle();
    exchange();
    for (const char* text : {"你在吗", "到酒店了吗"})
        EXPECT_TRUE(sentByGuide(text)->isReadAcked) << text << ": read once the chat shows again";
    EXPECT_EQ(unread(), 0);
}

}  // namespace
