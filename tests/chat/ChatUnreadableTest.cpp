// What a failing disk does to the chat's keeping while the program is
// stopped or the chat is open: a few bytes garbled inside a stored line's body
// (the store itself sees no damage), a picture's file cut short while it is
// still there. The traveller talks to the sample guide (a second messaging
// client in this process) through the sample world's relay. A line that
// cannot be read is never drawn as an empty line: it is set aside, named on
// stderr, and "聊天消息同步" brings it back from the relay. A picture that
// cannot be read is fetched again from the relay, its bubble's thumbnail too;
// with no copy anywhere the tap says so. A picture whose record on the relay
// a crash's cut log lost still opens at its receiver's tap. A voice whose file
// does not play or is gone is fetched again and played; with no copy anywhere
// the tap says so and the voice stays unheard.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "account/YTSetUpViewController.h"
#include "chat/ChatBubbles.h"
#include "chat/SampleChatFixture.h"
#include "chat/VoiceTestSupport.h"
#include "chat/YTChatWithTableViewCell.h"
#include "net/AnswerBounds.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"
#include "platform/media/PhotoBrowser.h"
#include "platform/media/Wav.h"
#include "platform/store/Database.h"
#include "rules/ChatRecords.h"
#include "screenkit/Toast.h"
#include "support/RelayCalls.h"
#include "support/RelayProxy.h"
#include "support/SampleServerProcess.h"
#include "support/SampleWorldCalls.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

struct Rgb {
    int r, g, b;
};

class ChatUnreadable : public chattest::SampleChatFixture {
protected:
    void SetUp() override {
        SampleChatFixture::SetUp();
        url = "http://" + sample.hostPort();
        chat().setServiceUrl(url, 0, 1);
        guide.setServiceUrl(url, 0, 1);
    }
    void TearDown() override {
        guide.resetForTests();
        SampleChatFixture::TearDown();
    }
    static Value sampleGuideRecord() {
        return Value::object({{"uid", "1001"},
                              {"realName", "王小九"},
                              {"area_city", "101"},
                              {"hx_id", kSampleGuide},
                              {"back_order", "1"},
                              {"accType", "1"},
                              {"icon", ""}});
    }

    // The traveller signed in (kept for the next start) and the guide on the second client.
    void bothSignIn() {
        ASSERT_NO_FATAL_FAILURE(signInAsTraveller());
        chat().setIsAutoLoginEnabled(true);
        std::optional<ChatError> guideError{ChatError{-1, ""}};
        guide.login(kSampleGuide, md5Hex(sample::kGuidePassword),
                    [&](const Value&, const std::optional<ChatError>& e) { guideError = e; });
        ASSERT_TRUE(until([&] { return !guideError || guideError->code != -1; }));
        ASSERT_FALSE(guideError);
    }
    // As until, the clock moving `step` seconds a round (polls, tries and fetches run on it).
    bool waitFor(const std::function<bool()>& done, double step) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kServerWait);
        while (!done()) {
            if (std::chrono::steady_clock::now() > bound) return false;
            RunLoop::main().runUntil(done, 0.1);
            advance(step);
        }
        return true;
    }
    MessagePtr held(const std::string& id) {
        auto c = chat().existingConversation(kSampleGuide);
        return c ? c->messageWithId(id) : nullptr;
    }
    // The guide says it; the traveller holds it.
    MessagePtr guideSends(MessageBody body) {
        auto m = guide.sendMessage(
            Message::make(kTraveller, std::move(body), ChatType::Chat,
                          Value::object({{"user", sampleGuideRecord()}, {"time", chatrecords::timeTextNow()}})));
        EXPECT_TRUE(waitFor([&] { return held(m->messageId) != nullptr; }, 1)) << "reached the traveller";
        exchange();
        return m;
    }
    // Said on the open chat, and delivered.
    MessagePtr travellerSays(const std::string& words) {
        typeAndSend(words);
        auto m = chat().sentMessages().back();
        EXPECT_TRUE(waitFor([&] { return m->deliveryState == DeliveryState::Delivered; }, 1)) << words;
        return m;
    }
    // A picture picked in the open chat, and delivered.
    MessagePtr travellerSendsPicture(Rgb c) {
        EXPECT_TRUE(tap(ViewQuery::id("moreButton")).ok);
        EXPECT_TRUE(tap(ViewQuery::id("photoButton")).ok);
        advance(0.5);
        auto picker = std::dynamic_pointer_cast<ImagePickerController>(screen->presentedViewController());
        EXPECT_TRUE(picker);
        if (!picker) return nullptr;
        EXPECT_TRUE(picker->pick(Image::solid(640, 480, c.r, c.g, c.b, 255)));
        advance(0.5);
        auto m = chat().sentMessages().back();
        EXPECT_EQ(m->kind(), BodyKind::Image);
        EXPECT_TRUE(waitFor([&] { return m->deliveryState == DeliveryState::Delivered; }, 1));
        // The picker gone and the picture's row drawn, as the person sees it before tapping.
        EXPECT_TRUE(waitFor(
            [&] { return !window->rootViewController()->presentedViewController() && cellOfMessage(m->messageId); },
            0.5));
        return m;
    }

    void endProgram() {
        screen.reset();
        nav.reset();
        root.reset();
        chat().resetForTests();
    }
    void startProgram(const std::string& service) {
        chat().setServiceUrl(service, 0, 1);
        launch();
        ASSERT_TRUE(chat().isLoggedIn());
        exchange();
    }

    // A few bytes of every copy of `words` in the closed store's files
    // overwritten as a failing disk does: what is left is no UTF-8.
    size_t garble(const std::string& words) {
        {
            // Everything in the file itself first: the log's frames carry checksums of their own.
            Database store;
            EXPECT_TRUE(store.open(chat().storePath()));
            EXPECT_TRUE(store.run("PRAGMA wal_checkpoint(TRUNCATE)"));
        }
        const std::string log = chat().storePath() + "-wal";
        std::error_code ec;
        EXPECT_TRUE(!fileExists(log) || std::filesystem::file_size(log, ec) == 0) << "nothing left in the log";
        size_t copies = 0;
        std::string bytes;
        if (!readFile(chat().storePath(), bytes)) return 0;
        for (size_t at = bytes.find(words); at != std::string::npos; at = bytes.find(words, at + 1)) {
            bytes[at + 1] = '\xff';
            bytes[at + 2] = '\xfe';
            ++copies;
        }
        EXPECT_TRUE(writeFileAtomically(chat().storePath(), bytes));
        return copies;
    }
    std::string integrity() {
        Database store;
        if (!store.open(chat().storePath())) return "cannot open";
        auto st = store.prepare("PRAGMA integrity_check");
        return st.step() ? st.text(0) : "no answer";
    }
    std::set<std::string> asideIds() {
        std::set<std::string> ids;
        Database store;
        if (!store.open(chat().storePath())) return ids;
        auto st = store.prepare("SELECT id FROM messages_aside");
        while (st.step()) ids.insert(st.text(0));
        return ids;
    }

    // The 聊天 pane's preview of the guide's conversation.
    std::string listPreview() {
        nav->popToRootViewControllerAnimated(false);
        advance(0.5);
        EXPECT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kChatTabTag)).ok);
        advance(0.5);
        root->chatTableView->reloadData();
        root->chatTableView->layoutIfNeeded();
        for (size_t i = 0; i < root->chatarray.size(); ++i) {
            if (root->chatarray[i]->chatter() != kSampleGuide) continue;
            auto cell = std::dynamic_pointer_cast<YTChatWithTableViewCell>(
                root->chatTableView->cellForRowAtIndexPath(IndexPath::forRow(int(i), 0)));
            return cell ? cell->xiaoxiLab.lock()->text() : "no cell";
        }
        return "no row";
    }
    // What the open chat draws: each message row's words, or "<kind n>" for
    // one with none (an empty bubble).
    std::vector<std::string> drawnLines() {
        std::vector<std::string> out;
        for (const auto& r : rows())
            if (r.model)
                out.push_back(r.model->type == 1 && !r.model->content.empty()
                                  ? r.model->content
                                  : "<kind " + std::to_string(r.model->type) + ">");
        return out;
    }
    void openGuideChat() {
        screen.reset();
        nav->popToRootViewControllerAnimated(false);
        advance(0.5);
        openChat(kSampleGuide, Value());
        settle();
    }
    // 设置 → 聊天消息同步, until it says it is done.
    void syncHistory() {
        screen.reset();
        nav->popToRootViewControllerAnimated(false);
        auto settings = std::make_shared<YTSetUpViewController>();
        nav->pushViewController(settings, false);
        advance(1);
        auto r = driver().tap(ViewQuery::text("聊天消息同步"));
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_TRUE(waitFor(
            [&] { return toast::visibleTexts(settings->view()) == std::vector<std::string>{"消息同步成功"}; }, 0.2))
            << testing::PrintToString(toast::visibleTexts(settings->view()));
        nav->popViewControllerAnimated(false);
        advance(0);
    }

    // --- pictures ---
    std::shared_ptr<IMChatViewCell> cellOfMessage(const std::string& id) {
        auto ds = screen->dataSource();
        for (size_t i = 0; i < ds.size(); ++i)
            if (ds[i].model && ds[i].model->message && ds[i].model->message->messageId == id) return cellOf(i);
        return nullptr;
    }
    static bool near(const ImagePtr& image, Rgb c) {
        if (!image || image->pixelWidth() <= 0) return false;
        const auto p = image->pixel(image->pixelWidth() / 2, image->pixelHeight() / 2);
        return std::abs(p[0] - c.r) <= 16 && std::abs(p[1] - c.g) <= 16 && std::abs(p[2] - c.b) <= 16;
    }
    // The bubble of that message draws its picture (not the grey of one missing).
    bool bubbleShows(const std::string& id, Rgb c) {
        auto cell = cellOfMessage(id);
        auto bubble = cell ? std::dynamic_pointer_cast<IMChatImageBubbleView>(cell->bubbleView) : nullptr;
        return bubble && near(bubble->imageView->image(), c);
    }
    static bool reads(const std::string& path) { return !path.empty() && loadImageFile(path, 1) != nullptr; }
    static void cut(const std::string& path) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        ASSERT_FALSE(ec) << path;
        std::filesystem::resize_file(path, size / 2, ec);
        ASSERT_FALSE(ec) << path;
        ASSERT_TRUE(fileExists(path));
        ASSERT_FALSE(reads(path)) << path;
    }
    std::shared_ptr<PhotoBrowser> viewer() {
        return std::dynamic_pointer_cast<PhotoBrowser>(window->topViewController());
    }
    bool hintShown(const std::string& words) { return driver().find(ViewQuery::text(words)) != nullptr; }
    // A tap on the picture's bubble: the viewer opens on it (closed again
    // after), or the person is told it cannot be had.
    enum class Tapped { Viewer, Told, Nothing };
    Tapped tapPicture(const std::string& id, Rgb c) {
        EXPECT_TRUE(waitFor([&] { return cellOfMessage(id) != nullptr; }, 0.1));
        auto cell = cellOfMessage(id);
        if (!cell || !tapOn(cell->bubbleView)) return Tapped::Nothing;
        settle();
        waitFor([&] { return viewer() || hintShown("大图获取失败!"); }, 0.1);
        advance(1);
        if (auto browser = viewer()) {
            EXPECT_EQ(browser->photoCount(), 1u);
            auto page = browser->pageImageView(0);
            EXPECT_TRUE(page && near(page->image(), c)) << "the picture itself";
            EXPECT_TRUE(driver().key("Escape").ok);
            advance(1);
            return Tapped::Viewer;
        }
        return hintShown("大图获取失败!") ? Tapped::Told : Tapped::Nothing;
    }

    // --- voices ---
    // The guide's 2-second voice, recorded where the guide's chat records them.
    std::string guideVoiceFile() {
        const std::string folder = guideDevice.path() + "/appdata/chatbuffer";
        EXPECT_TRUE(makeDirectories(folder));
        const std::string wav = folder + "/said.wav", amr = folder + "/said.amr";
        EXPECT_TRUE(writeWavFile(wav, makeTone(440, 2.0, 8000, 0.5)));
        EXPECT_EQ(IMVoiceConverter::wavToAmr(wav, amr), 0);
        return amr;
    }
    void toVoiceMode() {
        if (!screen->chatToolBar->recordButton->isHidden()) return;
        ASSERT_TRUE(tap(ViewQuery::id("styleChangeButton")).ok);
        advance(0.3);
        ASSERT_FALSE(screen->chatToolBar->recordButton->isHidden());
    }
    // "按住说话" held for 2.2 seconds over a 440 Hz voice; delivered.
    MessagePtr travellerRecords() {
        const std::string wav = dataDir->path() + "/speech.wav";
        EXPECT_TRUE(writeWavFile(wav, makeTone(440, 30.0, 8000, 0.6)));
        service("audio", "source", Value::object({{"path", wav}}));
        toVoiceMode();
        std::string error;
        auto aimed = driver().aimAt(screen->chatToolBar->recordButton, error);
        EXPECT_TRUE(aimed) << error;
        if (!aimed) return nullptr;
        const size_t before = chat().sentMessages().size();
        auto r = driver().hold(*aimed, 2.2);
        EXPECT_TRUE(r.ok) << r.error;
        settle();
        EXPECT_TRUE(waitFor([&] { return chat().sentMessages().size() > before; }, 0.1));
        if (chat().sentMessages().size() <= before) return nullptr;
        auto m = chat().sentMessages().back();
        EXPECT_EQ(m->kind(), BodyKind::Voice);
        EXPECT_TRUE(waitFor([&] { return m->deliveryState == DeliveryState::Delivered; }, 1));
        return m;
    }
    std::shared_ptr<IMChatAudioBubbleView> voiceBubble(const std::string& id) {
        auto cell = cellOfMessage(id);
        return cell ? std::dynamic_pointer_cast<IMChatAudioBubbleView>(cell->bubbleView) : nullptr;
    }
    bool dotShown(const std::string& id) {
        auto bubble = voiceBubble(id);
        return bubble && !bubble->isReadView->isHidden();
    }
    static std::string twin(const std::string& path) {
        return std::filesystem::path(path).replace_extension(".wav").string();
    }
    // The path the relay is asked for the voice's file.
    std::string remoteOf(const std::string& id) {
        auto m = held(id);
        std::string remote = m && m->firstBody() ? m->firstBody()->remotePath : std::string();
        if (auto scheme = remote.find("://"); scheme != std::string::npos) {
            const auto slash = remote.find('/', scheme + 3);
            remote = slash == std::string::npos ? "/" : remote.substr(slash);
        }
        return remote;
    }
    // Garbage of the same size over the file and its played twin, as a failing disk leaves them.
    static void garbage(const std::string& path) {
        for (const std::string& p : {path, twin(path)}) {
            if (!fileExists(p)) continue;
            std::error_code ec;
            const auto size = std::filesystem::file_size(p, ec);
            ASSERT_FALSE(ec) << p;
            std::string bytes(size, '\0');
            for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + 17) & 0xff);
            voicetest::writeAll(p, bytes);
            ASSERT_EQ(std::filesystem::file_size(p, ec), size);
        }
    }
    // A tap on the voice's bubble: it plays (its own file, or one fetched again), or the person is told.
    enum class Heard { Played, Told, Nothing };
    Heard tapVoice(const std::string& id) {
        EXPECT_TRUE(waitFor([&] { return cellOfMessage(id) != nullptr; }, 0.1));
        auto cell = cellOfMessage(id);
        const size_t before = AudioPlayer::history().size();
        if (!cell || !tapOn(cell->bubbleView)) return Heard::Nothing;
        auto played = [&] {
            auto m = held(id);
            return AudioPlayer::history().size() > before && m &&
                   AudioPlayer::history().back().path == twin(m->firstBody()->localPath);
        };
        waitFor([&] { return played() || hintShown("语音获取失败!"); }, 0.1);
        if (played()) return Heard::Played;
        return hintShown("语音获取失败!") ? Heard::Told : Heard::Nothing;
    }

    sample::SampleServer sample;
    std::string url;
    testsupport::TempDir guideDevice;
    ChatClient guide{guideDevice.path()};
};

// Lines of both sides, the newest among them, garbled on the disk while the
// program was stopped. At the next start the 聊天 row previews the newest line
// that can be read, the chat draws no empty line, stderr names each line set
// aside, and the history sync brings them back in their places.
TEST_F(ChatUnreadable, ALineWhoseBodyCannotBeReadIsSetAsideNamedAndComesBackWithTheHistorySync) {
    // The history sync asks the sample world.
    Bundle::main().set("baseUrl", sample.hostPort());
    ASSERT_NO_FATAL_FAILURE(bothSignIn());
    launch();
    openChat(kSampleGuide, sampleGuideRecord());
    const std::vector<std::string> talk = {"第一句：我到了", "第二句：好的，稍等", "第三句：我在门口见",
                                           "第四句：马上就到"};
    std::vector<std::string> ids;
    ids.push_back(travellerSays(talk[0])->messageId);
    ids.push_back(guideSends(MessageBody::makeText(talk[1]))->messageId);
    ids.push_back(travellerSays(talk[2])->messageId);
    ids.push_back(guideSends(MessageBody::makeText(talk[3]))->messageId);
    ASSERT_EQ(drawnLines(), talk);

    endProgram();
    // The traveller's own line and the newest, the guide's.
    EXPECT_GE(garble("门口见"), 1u);
    EXPECT_GE(garble("马上就到"), 1u);
    EXPECT_EQ(integrity(), "ok") << "the store itself sees no damage";

    testing::internal::CaptureStderr();
    ASSERT_NO_FATAL_FAILURE(startProgram(url));
    const std::string preview = listPreview();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(preview, talk[1]) << "the newest line that can be read";
    for (size_t i : {2u, 3u}) {
        EXPECT_NE(said.find("line " + ids[i]), std::string::npos) << ids[i] << " named on stderr:\n" << said;
    }
    EXPECT_NE(said.find("cannot be read"), std::string::npos) << said;
    EXPECT_EQ(asideIds(), (std::set<std::string>{ids[2], ids[3]})) << "set aside, not lost";

    openGuideChat();
    EXPECT_EQ(drawnLines(), (std::vector<std::string>{talk[0], talk[1]})) << "no empty line";
    for (size_t i : {0u, 1u}) EXPECT_TRUE(driver().find(ViewQuery::text(talk[i]))) << talk[i];

    ASSERT_NO_FATAL_FAILURE(syncHistory());
    openGuideChat();
    EXPECT_EQ(drawnLines(), talk) << "back from the relay, in their places";
    for (const auto& words : talk) EXPECT_TRUE(driver().find(ViewQuery::text(words))) << words;
    EXPECT_EQ(listPreview(), talk[3]);

    // They stay: the next start reads them whole.
    endProgram();
    ASSERT_NO_FATAL_FAILURE(startProgram(url));
    openGuideChat();
    EXPECT_EQ(drawnLines(), talk);
}

// A long history: the traveller's talk with the service desk, said from
// another device before this phone signed in, 500-character lines enough to
// pass 4 MiB in the export. The sync takes the one answer whole: it ends with
// "消息同步成功", the line set aside comes back in its place, and every desk
// line is kept in its conversation.
TEST_F(ChatUnreadable, AHistoryPastFourMebibytesIsSyncedWholeAndBringsBackTheLineSetAside) {
    Bundle::main().set("baseUrl", sample.hostPort());
    const std::string base = "http://" + sample.hostPort();
    std::vector<std::string> desks;
    for (const auto& d : Bundle::main().infoValue("serviceChatAccounts").items()) desks.push_back(d.stringValue());
    ASSERT_EQ(desks.size(), 4u);
    // Within what the relay keeps of each conversation and of one sender.
    constexpr size_t kLines = 2400;
    std::string filler;
    for (int i = 0; i < 490; ++i) filler += "长";
    auto words = [&](size_t i) { return "第" + std::to_string(i) + "句" + filler; };
    {
        auto call = [&](const std::string& path, const std::string& token, const Value& body) {
            return Value::parse(testsupport::relayCall(base, path, token, body.toJson()).body).value_or(Value());
        };
        const std::string token =
            call("/im/login", {},
                 Value::object({{"account", kTraveller}, {"password", md5Hex(sample::kTravellerPassword)}, {"device", "pad"}}))
                ["token"]
                    .stringValue();
        ASSERT_FALSE(token.empty());
        const Value me = Value::object({{"uid", sample::kTravellerUid}, {"realName", "旅行者小云"}, {"hx_id", kTraveller},
                                        {"accType", "0"}, {"icon", ""}});
        for (size_t i = 0; i < kLines; ++i) {
            const Value m = Value::object(
                {{"id", "long" + std::to_string(i)},
                 {"to", desks[i % desks.size()]},
                 {"bodies", Value::array({Value::object({{"kind", 1}, {"text", words(i)}})})},
                 {"ext", Value::object({{"user", me}, {"time", std::to_string(1717200000000LL + i)}})}});
            ASSERT_TRUE(call("/im/send", token, Value::object({{"message", m}}))["ok"].boolValue()) << i;
        }
    }
    {
        testsupport::CallsTo calls(sample.hostPort());
        calls.logIn(sample::kTravellerPhone, sample::kTravellerPassword);
        const Value answer = calls.post("/hx/hisMessage", Value::object(), calls.lastCookie);
        ASSERT_EQ(answer["respBody"]["send_msg"].count(), kLines);
        EXPECT_GT(answer.toJson().size(), net::kMaxAnswerBytes) << "past the bound every answer had";
    }

    ASSERT_NO_FATAL_FAILURE(bothSignIn());
    launch();
    openChat(kSampleGuide, sampleGuideRecord());
    const std::vector<std::string> talk = {"第一句：我到了", "第二句：好的，稍等", "第三句：我在门口见"};
    std::vector<std::string> ids;
    ids.push_back(travellerSays(talk[0])->messageId);
    ids.push_back(guideSends(MessageBody::makeText(talk[1]))->messageId);
    ids.push_back(travellerSays(talk[2])->messageId);
    endProgram();
    EXPECT_GE(garble("门口见"), 1u);
    ASSERT_NO_FATAL_FAILURE(startProgram(url));
    EXPECT_EQ(asideIds(), (std::set<std::string>{ids[2]}));

    ASSERT_NO_FATAL_FAILURE(syncHistory());
    openGuideChat();
    EXPECT_EQ(drawnLines(), talk) << "back from the relay, in its place";
    for (size_t d = 0; d < desks.size(); ++d) {
        auto conv = chat().existingConversation(desks[d]);
        ASSERT_TRUE(conv) << desks[d];
        const auto kept = conv->loadAllMessages();
        ASSERT_EQ(kept.size(), kLines / desks.size()) << desks[d];
        EXPECT_EQ(kept.front()->firstBody()->text, words(d));
        EXPECT_EQ(kept.back()->firstBody()->text, words(kLines - desks.size() + d));
    }
}

// The guide's picture as the traveller fetched it from the relay, then cut:
// the whole picture while the chat is open, then the thumbnail and the
// picture while the program is stopped. Each tap shows the picture, fetched
// again; the bubble draws its thumbnail again.
TEST_F(ChatUnreadable, TheReceiversFetchedPictureCutIsFetchedAgainFromTheRelay) {
    ASSERT_NO_FATAL_FAILURE(bothSignIn());
    launch();
    openChat(kSampleGuide, sampleGuideRecord());
    const Rgb blue{30, 120, 200};
    auto body = guide.makeImageBody(*Image::solid(480, 640, blue.r, blue.g, blue.b, 255), 0.8);
    ASSERT_TRUE(body);
    const std::string id = guideSends(*body)->messageId;
    ASSERT_TRUE(waitFor([&] { return bubbleShows(id, blue); }, 0.2)) << "the thumbnail, fetched as it came";
    ASSERT_EQ(tapPicture(id, blue), Tapped::Viewer);
    auto mine = held(id);
    ASSERT_TRUE(mine && reads(mine->firstBody()->localPath));

    // Cut while the chat is open.
    ASSERT_NO_FATAL_FAILURE(cut(mine->firstBody()->localPath));
    EXPECT_EQ(tapPicture(id, blue), Tapped::Viewer) << "fetched again";
    EXPECT_TRUE(reads(held(id)->firstBody()->localPath));

    // Cut while the program is stopped: the thumbnail and the picture.
    const std::string thumb = held(id)->firstBody()->thumbnailLocalPath, whole = held(id)->firstBody()->localPath;
    endProgram();
    ASSERT_NO_FATAL_FAILURE(cut(thumb));
    ASSERT_NO_FATAL_FAILURE(cut(whole));
    ASSERT_NO_FATAL_FAILURE(startProgram(url));
    openGuideChat();
    EXPECT_TRUE(waitFor([&] { return bubbleShows(id, blue); }, 0.2)) << "the bubble's thumbnail, fetched again";
    EXPECT_TRUE(reads(held(id)->firstBody()->thumbnailLocalPath));
    EXPECT_EQ(tapPicture(id, blue), Tapped::Viewer);
    EXPECT_TRUE(reads(held(id)->firstBody()->localPath));
    EXPECT_FALSE(hintShown("大图获取失败!"));
    EXPECT_FALSE(hintShown("缩略图获取失败!"));
}

// The traveller's own picture in `chatfiles/`, cut while the chat is open,
// and another cut with its thumbnail while the program is stopped: the
// relay's copy of each is fetched and shown, and the bubble draws again.
TEST_F(ChatUnreadable, TheSendersOwnPictureCutIsFetchedAgainFromTheRelay) {
    ASSERT_NO_FATAL_FAILURE(bothSignIn());
    launch();
    openChat(kSampleGuide, sampleGuideRecord());
    const Rgb red{200, 60, 40}, green{40, 170, 60};
    auto first = travellerSendsPicture(red);
    ASSERT_TRUE(first);
    const std::string own = first->firstBody()->localPath;
    ASSERT_NE(own.find("/chatfiles/"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(cut(own));
    EXPECT_EQ(tapPicture(first->messageId, red), Tapped::Viewer) << "fetched again while the chat is open";
    EXPECT_TRUE(reads(held(first->messageId)->firstBody()->localPath));

    auto second = travellerSendsPicture(green);
    ASSERT_TRUE(second);
    const std::string whole = second->firstBody()->localPath, thumb = second->firstBody()->thumbnailLocalPath;
    ASSERT_NE(whole, thumb);
    endProgram();
    ASSERT_NO_FATAL_FAILURE(cut(whole));
    ASSERT_NO_FATAL_FAILURE(cut(thumb));
    ASSERT_NO_FATAL_FAILURE(startProgram(url));
    openGuideChat();
    EXPECT_TRUE(waitFor([&] { return bubbleShows(second->messageId, green); }, 0.2))
        << "the bubble's thumbnail, fetched again";
    EXPECT_EQ(tapPicture(second->messageId, green), Tapped::Viewer) << "fetched again after a start";
    EXPECT_TRUE(bubbleShows(first->messageId, red));
    EXPECT_EQ(tapPicture(first->messageId, red), Tapped::Viewer);
}

// Where the relay holds no copy either (it answers the fetch "not found"),
// a tap on the cut picture tells the person, and no viewer opens on nothing.
TEST_F(ChatUnreadable, ACutPictureWithNoCopyAnywhereIsToldAtItsTap) {
    // The relay behind a proxy that passes no download.
    testsupport::RelayProxy relay{url};
    chat().setServiceUrl(relay.base(), 0, 1);
    ASSERT_NO_FATAL_FAILURE(bothSignIn());
    launch();
    openChat(kSampleGuide, sampleGuideRecord());
    const Rgb red{200, 60, 40};
    auto sent = travellerSendsPicture(red);
    ASSERT_TRUE(sent);
    ASSERT_NO_FATAL_FAILURE(cut(sent->firstBody()->localPath));
    EXPECT_EQ(tapPicture(sent->messageId, red), Tapped::Told);
    EXPECT_FALSE(viewer());
    // Told again at the next tap: the relay is asked again each time.
    advance(3);
    EXPECT_FALSE(hintShown("大图获取失败!"));
    EXPECT_EQ(tapPicture(sent->messageId, red), Tapped::Told);
    relay.release();
}

// The sample server in a process of its own, killed as a crash kills it.
class ChatPictureRecordLost : public ChatUnreadable {
protected:
    void SetUp() override {
        ChatUnreadable::SetUp();
        server = std::make_unique<testsupport::ServerProcess>(folder.path());
        url = server->base();
        chat().setServiceUrl(url, 0, 1);
        guide.setServiceUrl(url, 0, 1);
    }
    void TearDown() override {
        ChatUnreadable::TearDown();
        server.reset();
    }
    std::string store() const { return folder.path() + "/" + sample::SampleWorld::kStoreFile; }
    // What the log holds goes into the store file: what follows is all in the log.
    bool logEmptied() {
        for (int i = 0; i < 50; ++i) {
            server->pause();
            bool emptied = false;
            {
                Database db;
                if (db.open(store())) {
                    auto st = db.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
                    emptied = st.step() && st.integer(0) == 0;
                }
            }
            server->resume();
            if (emptied) return true;
            advance(0.1);
        }
        return false;
    }
    testsupport::TempDir folder;
    std::unique_ptr<testsupport::ServerProcess> server;
};

// 王小九 writes "pw2-看图" and sends a picture; the traveller's chat shows both.
// Both programs end; the server is killed and its log cut to nothing, which
// takes the picture's record with it. At the next start the traveller's tap
// on the picture opens it: the bytes the relay kept are still sent to her.
TEST_F(ChatPictureRecordLost, TheReceiversTapOpensAPictureWhoseRecordACutLogLost) {
    ASSERT_NO_FATAL_FAILURE(bothSignIn());
    ASSERT_TRUE(logEmptied());
    launch();
    openChat(kSampleGuide, sampleGuideRecord());
    const Rgb blue{30, 120, 200};
    guideSends(MessageBody::makeText("pw2-看图"));
    auto body = guide.makeImageBody(*Image::solid(480, 640, blue.r, blue.g, blue.b, 255), 0.8);
    ASSERT_TRUE(body);
    const std::string id = guideSends(*body)->messageId;
    ASSERT_TRUE(waitFor([&] { return bubbleShows(id, blue); }, 0.2)) << "the thumbnail, fetched as it came";
    EXPECT_TRUE(driver().find(ViewQuery::text("pw2-看图")));
    const std::string remote = held(id)->firstBody()->remotePath;
    const std::string kept = folder.path() + "/messaging/files/" + remote.substr(remote.rfind('/') + 1);
    ASSERT_TRUE(fileExists(kept)) << remote;

    endProgram();
    guide.resetForTests();
    const int port = server->port();
    server->kill();
    const std::string log = store() + "-wal";
    std::error_code ec;
    ASSERT_GT(std::filesystem::file_size(log, ec), 0u) << "the log holds the picture's record";
    std::filesystem::resize_file(log, 0);
    server = std::make_unique<testsupport::ServerProcess>(folder.path(), port);

    ASSERT_NO_FATAL_FAILURE(startProgram(url));
    EXPECT_TRUE(fileExists(kept)) << "its bytes are kept";
    openGuideChat();
    EXPECT_EQ(tapPicture(id, blue), Tapped::Viewer);
    EXPECT_FALSE(hintShown("大图获取失败!"));
    EXPECT_TRUE(reads(held(id)->firstBody()->localPath));
}

// A voice's file in the chat's keeping damaged as a failing disk does
// (garbage of the same size, its played twin too) or gone (its folder
// removed), while the chat is open or the program is stopped: the received
// one and the traveller's own. A tap asks the relay for its copy once and
// plays that; the hint of a failure never shows.
TEST_F(ChatUnreadable, AVoiceWhoseFileDoesNotPlayOrIsGoneIsFetchedAgainFromTheRelayAndPlays) {
    // Behind a proxy that passes everything, so what the relay is asked is seen.
    testsupport::RelayProxy relay{url};
    relay.passFiles(true);
    chat().setServiceUrl(relay.base(), 0, 1);
    ASSERT_NO_FATAL_FAILURE(bothSignIn());
    launch();
    openChat(kSampleGuide, sampleGuideRecord());
    const std::string said = guideVoiceFile();
    const std::string saidBytes = voicetest::readAll(said);

    enum class Damage { Garbage, FolderGone };
    struct Case {
        const char* what;
        bool own;
        bool heardBefore;
        Damage damage;
        bool whileStopped;
    } cases[] = {
        {"received, garbage of the same size", false, false, Damage::Garbage, false},
        {"received, the chat's cache folder removed", false, false, Damage::FolderGone, false},
        {"received and heard, then it and its twin garbage while stopped", false, true, Damage::Garbage, true},
        {"own, garbage of the same size", true, false, Damage::Garbage, false},
        {"own, its folder removed while stopped", true, false, Damage::FolderGone, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MessagePtr m = c.own ? travellerRecords() : guideSends(MessageBody::makeVoice(said, "audio", 2));
        ASSERT_TRUE(m);
        const std::string id = m->messageId;
        ASSERT_TRUE(waitFor([&] { auto h = held(id); return h && fileExists(h->firstBody()->localPath); }, 0.2));
        const std::string local = held(id)->firstBody()->localPath;
        const std::string kept = c.own ? voicetest::readAll(local) : saidBytes;
        if (!c.own) {
            EXPECT_EQ(voicetest::readAll(local), saidBytes);
            EXPECT_TRUE(dotShown(id)) << "unheard";
        }
        if (c.heardBefore) {
            ASSERT_EQ(tapVoice(id), Heard::Played);
            advance(3);
            ASSERT_TRUE(fileExists(twin(local)));
        }
        const std::string remote = remoteOf(id);
        ASSERT_EQ(remote.rfind("/im/file/", 0), 0u) << remote;
        if (c.whileStopped) endProgram();
        if (c.damage == Damage::Garbage) {
            ASSERT_NO_FATAL_FAILURE(garbage(local));
        } else {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(local).parent_path(), ec);
            ASSERT_FALSE(ec);
            ASSERT_FALSE(fileExists(local));
        }
        if (c.whileStopped) {
            ASSERT_NO_FATAL_FAILURE(startProgram(relay.base()));
            openGuideChat();
        }
        const size_t asked = relay.requestsTo(remote).size();

        ASSERT_EQ(tapVoice(id), Heard::Played);
        EXPECT_EQ(relay.requestsTo(remote).size(), asked + 1) << "the relay's copy, asked once";
        const std::string fetched = held(id)->firstBody()->localPath;
        EXPECT_NE(fetched, local);
        EXPECT_EQ(voicetest::readAll(fetched), kept) << "the relay's copy";
        const auto& played = AudioPlayer::history().back();
        EXPECT_NEAR(played.audio.seconds(), c.own ? 2.2 : 2.0, 0.05);
        EXPECT_GT(voicetest::goertzel(played.audio.samples, 440, 8000, 800), 0.03) << "the voice itself";
        EXPECT_TRUE(screen->isPlayingAudio);
        advance(3);
        EXPECT_TRUE(AudioPlayer::history().back().finished);
        EXPECT_FALSE(screen->isPlayingAudio);
        EXPECT_FALSE(hintShown("语音获取失败!"));
        EXPECT_FALSE(screen->HUD && screen->HUD->superview()) << "the fetch's indicator gone";
        EXPECT_FALSE(dotShown(id)) << "heard";
        // Played from its own file at the next tap: nothing asked.
        ASSERT_EQ(tapVoice(id), Heard::Played);
        advance(3);
        EXPECT_EQ(relay.requestsTo(remote).size(), asked + 1);
    }
}

// The relay holds no copy either (its downloads answer "not found"): the tap
// on a damaged received voice or on the traveller's own removed one tells the
// person, plays nothing, and a received one keeps its "unheard" dot, at every
// tap and after a start.
TEST_F(ChatUnreadable, AVoiceWithNoCopyAnywhereIsToldAtItsTapAndStaysUnheard) {
    testsupport::RelayProxy relay{url};
    relay.passFiles(true);
    chat().setServiceUrl(relay.base(), 0, 1);
    ASSERT_NO_FATAL_FAILURE(bothSignIn());
    launch();
    openChat(kSampleGuide, sampleGuideRecord());
    const std::string received = guideSends(MessageBody::makeVoice(guideVoiceFile(), "audio", 2))->messageId;
    auto own = travellerRecords();
    ASSERT_TRUE(own);
    for (const auto& id : {received, own->messageId})
        ASSERT_TRUE(waitFor([&] { auto h = held(id); return h && fileExists(h->firstBody()->localPath); }, 0.2));
    relay.passFiles(false);
    ASSERT_NO_FATAL_FAILURE(garbage(held(received)->firstBody()->localPath));
    ASSERT_TRUE(std::filesystem::remove(held(own->messageId)->firstBody()->localPath));
    ASSERT_TRUE(dotShown(received));

    const size_t playedBefore = AudioPlayer::history().size();
    for (const auto& id : {received, own->messageId}) {
        SCOPED_TRACE(id == received ? "received" : "own");
        const std::string remote = remoteOf(id);
        for (int round = 0; round < 2; ++round) {
            const size_t asked = relay.requestsTo(remote).size();
            EXPECT_EQ(tapVoice(id), Heard::Told);
            EXPECT_EQ(relay.requestsTo(remote).size(), asked + 1) << "the relay was asked";
            EXPECT_FALSE(screen->isPlayingAudio);
            advance(3);
            EXPECT_FALSE(screen->HUD && screen->HUD->superview());
            EXPECT_FALSE(hintShown("语音获取失败!")) << "a hint's time";
        }
    }
    EXPECT_EQ(AudioPlayer::history().size(), playedBefore) << "nothing played";
    EXPECT_TRUE(dotShown(received)) << "still unheard";
    EXPECT_FALSE(held(received)->ext["isPlayed"].boolValue());

    // Kept so: unheard after a start too.
    endProgram();
    ASSERT_NO_FATAL_FAILURE(startProgram(relay.base()));
    openGuideChat();
    EXPECT_TRUE(dotShown(received));
    relay.release();
}

}  // namespace
