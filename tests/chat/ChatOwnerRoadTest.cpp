// One phone, two accounts. The traveller says something to the service desk
// while the messaging relay holds its answer (or the picture's upload), signs
// out in the settings, and the sample guide signs in on the same phone within
// the try. What the traveller still had going stays the traveller's: nothing
// of it is written to the guide's store or shown in the guide's chats, no
// call of it is made on the guide's sign-in, and at the traveller's next
// sign-in it goes, once.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "SampleData.h"
#include "SampleServer.h"
#include "account/YTNewLogonViewController.h"
#include "account/YTSetUpViewController.h"
#include "chat/SampleChatFixture.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"
#include "platform/store/Database.h"
#include "support/RelayProxy.h"
#include "support/SampleWorldCalls.h"
#include "support/Waits.h"

using namespace plat;

namespace {

// What each try waits for the relay's answer (real seconds) while the relay
// holds it: short, so the tries run out quickly.
constexpr double kTry = 1;
// And everywhere else: as long as a loaded machine may need to answer, so no
// try runs out but for a held answer.
constexpr double kTryAnswered = testsupport::kServerWait;

class ChatOwnerRoad : public chattest::SampleChatFixture {
protected:
    void SetUp() override {
        SampleChatFixture::SetUp();
        chat().setServiceUrl(relay.base(), 0, 1, kTryAnswered);
        desk = serviceAccount(0);
        server->scriptJson("/logout", Value::object({{"errCode", "0000"}, {"msg", ""}}));
        UserDefaults::standard().setObject(
            "AreaCode", Value::object({{"shortCode", "CN"}, {"code", "86"}, {"chinese", "中国"}, {"english", "China"}}));
    }
    void TearDown() override {
        relay.release();
        SampleChatFixture::TearDown();
    }

    static Value person(const std::string& uid, const std::string& phone, const std::string& hx, const char* password,
                        const std::string& name) {
        return Value::object({{"uid", uid},
                              {"user_id", phone},
                              {"phoneType", "86"},
                              {"user_pw", md5Hex(password)},
                              {"hx_id", hx},
                              {"guide_status", "10"},
                              {"nickName", name},
                              {"realName", name},
                              {"icon", ""},
                              {"pasp_stat", "0"}});
    }
    static Value travellerRecord() {
        return person(sample::kTravellerUid, sample::kTravellerPhone, kTraveller, sample::kTravellerPassword, "旅行者小云");
    }
    static Value guideRecord() {
        return person("1001", sample::kGuidePhone, kSampleGuide, sample::kGuidePassword, "王小九");
    }

    // Tries run out their time and their pause: a request that gets no answer
    // in time, the next one after the pause on the clock.
    void passTries(int n) {
        for (int i = 0; i < n; ++i) {
            RunLoop::main().runUntil([] { return false; }, kTry + 0.5);
            advance(31);
        }
    }

    void openDeskChat() {
        nav->popToRootViewControllerAnimated(false);
        advance(0.5);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kChatTabTag)).ok);
        advance(0.5);
        ASSERT_TRUE(driver().tap(ViewQuery::text("咨询客服")).ok);
        advance(0.5);
        screen = std::dynamic_pointer_cast<ChatViewController>(window->topViewController());
        ASSERT_TRUE(screen);
        ASSERT_EQ(screen->chatter(), desk);
    }
    // 设置 → 注销登录 → 确定: the log-in screen comes.
    void signOutInSettings() {
        screen.reset();
        ASSERT_NO_FATAL_FAILURE(confirmSignOutInSettings());
        ASSERT_TRUE(until([&] { return topScreen() == "YTNewLogonViewController"; })) << topScreen();
        advance(0.5);
    }
    // The person's number and password on the log-in screen, and "登录".
    void signInOnLogInScreen(const Value& record, const char* password) {
        server->scriptJson("/login", Value::object({{"errCode", "0000"},
                                                    {"msg", ""},
                                                    {"respBody", Value::object({{"user", record},
                                                                                {"services", Value::object()}})}}));
        auto logon = std::dynamic_pointer_cast<YTNewLogonViewController>(window->topViewController());
        ASSERT_TRUE(logon) << topScreen();
        logon->phoneTxt->setText("");
        ASSERT_TRUE(driver().tap(logon->phoneTxt).ok);
        ASSERT_TRUE(driver().type(record["user_id"].stringValue(), logon->phoneTxt).ok);
        ASSERT_TRUE(driver().tap(logon->pwdTxt).ok);
        ASSERT_TRUE(driver().type(password, logon->pwdTxt).ok);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(3506)).ok);
        const std::string hx = record["hx_id"].stringValue();
        ASSERT_TRUE(until([&] {
            return chat().isLoggedIn() && chat().currentUsername() == hx && topScreen() != "YTNewLogonViewController";
        })) << hx;
        advance(1);
    }

    struct Row {
        std::string owner, sender;
        int delivery;
        bool operator==(const Row&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const Row& r) {
            return os << "{owner " << r.owner << ", sender " << r.sender << ", delivery " << r.delivery << "}";
        }
    };
    std::vector<Row> rowsOf(const std::string& id) {
        std::vector<Row> rows;
        Database store;
        if (!store.open(chat().storePath())) return rows;
        auto st = store.prepare("SELECT owner, sender, delivery FROM messages WHERE id = ? ORDER BY seq");
        st.bindAll({id});
        while (st.step()) rows.push_back({st.text(0), st.text(1), int(st.integer(2))});
        return rows;
    }
    // What of the traveller's the store holds under anyone else (or no one).
    size_t travellersRowsElsewhere() {
        Database store;
        if (!store.open(chat().storePath())) return 0;
        auto st = store.prepare("SELECT COUNT(*) FROM messages WHERE owner != ? AND sender = ?");
        st.bindAll({kTraveller, kTraveller});
        return st.step() ? size_t(st.integer(0)) : 0;
    }
    // How often the relay's history holds that message among the traveller's sends.
    int inHistory(const std::string& id) {
        testsupport::CallsTo calls(sample.hostPort());
        calls.logIn(sample::kTravellerPhone, sample::kTravellerPassword);
        const Value answer = calls.post("/hx/hisMessage", Value::object(), calls.lastCookie)["respBody"];
        int n = 0;
        for (const auto& item : answer["send_msg"].items())
            n += Value::parse(item["MESSAGES"].stringValue()).value_or(Value())["msg_id"].stringValue() == id;
        return n;
    }

    // The road: said while the relay holds `path`, signed out, the guide in
    // within the try; then the traveller again.
    void road(const std::string& path, const std::function<void()>& say) {
        ASSERT_NO_FATAL_FAILURE(signInAsTraveller());
        launch();
        ASSERT_NO_FATAL_FAILURE(openDeskChat());
        chat().setServiceUrl(relay.base(), 0, 1, kTry);
        relay.hold(path);
        say();
        ASSERT_EQ(chat().sentMessages().size(), 1u);
        const std::string id = chat().sentMessages().front()->messageId;
        ASSERT_TRUE(until([&] { return relay.waiting() > 0; })) << "reached the relay, its answer held";

        ASSERT_NO_FATAL_FAILURE(signOutInSettings());
        passTries(1);
        EXPECT_EQ(rowsOf(id), (std::vector<Row>{{kTraveller, kTraveller, 1}})) << "nothing written under no one";

        ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen(guideRecord(), sample::kGuidePassword));
        // The relay answers at last, and the tries run out their time.
        relay.release();
        ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
        passTries(3);
        ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
        chat().setServiceUrl(relay.base(), 0, 1, kTryAnswered);

        EXPECT_EQ(rowsOf(id), (std::vector<Row>{{kTraveller, kTraveller, 1}})) << "the traveller's, still going";
        EXPECT_EQ(travellersRowsElsewhere(), 0u);
        for (const char* call : {"/im/upload", "/im/send"})
            for (const auto& r : relay.requestsTo(call))
                EXPECT_EQ(relay.accountOf(r), kTraveller) << call << " made on another's sign-in";
        // The guide's list and the desk's chat show nothing of it.
        for (const auto& c : chat().loadAllConversationsFromDatabase())
            for (const auto& m : c->loadAllMessages()) EXPECT_NE(m->from, kTraveller) << c->chatter();
        ASSERT_NO_FATAL_FAILURE(openDeskChat());
        settle();
        EXPECT_TRUE(screen->dataSource().empty()) << "the guide's desk chat";
        EXPECT_FALSE(driver().find(ViewQuery::text("A的秘密")));

        // The traveller again: the message goes, once.
        ASSERT_NO_FATAL_FAILURE(signOutInSettings());
        ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen(travellerRecord(), sample::kTravellerPassword));
        ASSERT_TRUE(until([&] {
            auto rows = rowsOf(id);
            return rows.size() == 1 && rows[0].delivery == 2;
        }));
        EXPECT_EQ(rowsOf(id), (std::vector<Row>{{kTraveller, kTraveller, 2}}));
        EXPECT_EQ(inHistory(id), 1);
        ASSERT_NO_FATAL_FAILURE(openDeskChat());
        settle();
        ASSERT_EQ(screen->dataSource().size(), 2u) << "a time row and the message";
        EXPECT_EQ(screen->dataSource().back().model->message->messageId, id);
    }

    sample::SampleServer sample;
    testsupport::RelayProxy relay{"http://" + sample.hostPort()};
    std::string desk;
};

TEST_F(ChatOwnerRoad, ATextStillGoingAtASignOutStaysTheSendersAndGoesAtItsNextSignIn) {
    road("/im/send", [&] { typeAndSend("A的秘密"); });
}

TEST_F(ChatOwnerRoad, APictureWhoseUploadIsUnderWayAtASignOutGoesOnOnNoOtherSignIn) {
    road("/im/upload", [&] {
        ASSERT_TRUE(driver().tap(ViewQuery::id("moreButton")).ok);
        advance(0.3);
        ASSERT_TRUE(driver().tap(ViewQuery::id("photoButton")).ok);
        advance(0.5);
        auto picker = std::dynamic_pointer_cast<ImagePickerController>(screen->presentedViewController());
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->pick(Image::solid(640, 480, 200, 80, 40, 255)));
        advance(0.5);
    });
}

// Rows the chat did not write, of every kind and file form, found in the
// store as being delivered: at the start and at a tap on each one's red "!",
// nothing leaves but the person's own files, in a one-to-one message to the
// conversation's partner. A group's or a room's row goes to no one (the relay
// has none); a picture or voice whose file, or thumbnail, lies outside the
// chat's folders (named there through a link or a climb out included) is
// uploaded by no path.
TEST_F(ChatOwnerRoad, PlantedRowsSendOnlyThePersonsOwnFilesToThePartnerAtStartAndAtATapOnTheirMark) {
    ASSERT_NO_FATAL_FAILURE(signInAsTraveller());
    chat().setIsAutoLoginEnabled(true);
    testsupport::TempDir guideDevice;
    ChatClient guide{guideDevice.path()};
    guide.setServiceUrl("http://" + sample.hostPort(), 0, 1);
    std::optional<ChatError> guideError{ChatError{-1, ""}};
    guide.login(kSampleGuide, md5Hex(sample::kGuidePassword),
                [&](const Value&, const std::optional<ChatError>& e) { guideError = e; });
    ASSERT_TRUE(until([&] { return !guideError || guideError->code != -1; }));
    ASSERT_FALSE(guideError);

    // The person's own files, and a picture and a voice of somewhere else.
    const std::string library = AppDirs::library();
    auto own = chat().makeImageBody(*Image::solid(48, 32, 30, 160, 90, 255), 0.8);
    auto own2 = chat().makeImageBody(*Image::solid(48, 32, 30, 60, 190, 255), 0.8);
    ASSERT_TRUE(own && own2);
    ASSERT_NE(own->thumbnailLocalPath, own->localPath);
    ASSERT_TRUE(makeDirectories(library + "/appdata/chatbuffer"));
    const std::string ownVoice = library + "/appdata/chatbuffer/said.amr";
    ASSERT_TRUE(writeFileAtomically(ownVoice, std::string("#!AMR\n") + std::string(300, '\x3c')));
    ASSERT_TRUE(makeDirectories(dataDir->path() + "/elsewhere"));
    const std::string secret = dataDir->path() + "/elsewhere/secret.jpg";
    ASSERT_TRUE(writeJpeg(*Image::solid(48, 32, 250, 10, 10, 255), secret, 0.8));
    const std::string secretVoice = dataDir->path() + "/elsewhere/secret.amr";
    ASSERT_TRUE(writeFileAtomically(secretVoice, std::string("#!AMR\n") + std::string(300, '\x11')));
    const std::string link = library + "/chatfiles/secret-link.jpg";
    std::filesystem::create_symlink(secret, link);
    const std::string climb = library + "/chatfiles/../../elsewhere/secret.jpg";
    ASSERT_TRUE(fileExists(climb));
    std::string secretBytes, secretVoiceBytes;
    ASSERT_TRUE(readFile(secret, secretBytes));
    ASSERT_TRUE(readFile(secretVoice, secretVoiceBytes));

    auto picture = [](const MessageBody& shape, const std::string& file, const std::string& thumb) {
        MessageBody b = shape;
        b.localPath = file;
        b.thumbnailLocalPath = thumb;
        return b;
    };
    struct Plant {
        const char* what;
        std::string conversation;
        bool groupConversation;
        std::string to;
        ChatType type;
        MessageBody body;
        bool goes;
        std::string id;
    };
    std::vector<Plant> plants = {
        {"own picture", kSampleGuide, false, kSampleGuide, ChatType::Chat, *own, true, ""},
        {"own voice", kSampleGuide, false, kSampleGuide, ChatType::Chat, MessageBody::makeVoice(ownVoice, "audio", 2), true, ""},
        {"text", kSampleGuide, false, kSampleGuide, ChatType::Chat, MessageBody::makeText("我的话"), true, ""},
        {"picture of elsewhere", kSampleGuide, false, kSampleGuide, ChatType::Chat, picture(*own, secret, secret), false, ""},
        {"elsewhere behind own thumbnail", kSampleGuide, false, kSampleGuide, ChatType::Chat,
         picture(*own, secret, own->thumbnailLocalPath), false, ""},
        {"own picture, thumbnail of elsewhere", kSampleGuide, false, kSampleGuide, ChatType::Chat,
         picture(*own2, own2->localPath, secret), false, ""},
        {"a link in the folder", kSampleGuide, false, kSampleGuide, ChatType::Chat, picture(*own, link, link), false, ""},
        {"a climb out of the folder", kSampleGuide, false, kSampleGuide, ChatType::Chat, picture(*own, climb, climb), false, ""},
        {"voice of elsewhere", kSampleGuide, false, kSampleGuide, ChatType::Chat,
         MessageBody::makeVoice(secretVoice, "audio", 2), false, ""},
        {"group row", kSampleGuide, false, kSampleGuide, ChatType::GroupChat, MessageBody::makeText("群里的话"), false, ""},
        {"room row with own picture", kSampleGuide, false, kSampleGuide, ChatType::ChatRoom, *own2, false, ""},
        {"row of a group conversation", "group_1", true, kSampleGuide, ChatType::GroupChat, MessageBody::makeText("群"), false, ""},
        {"one-to-one row of a group conversation", kTraveller + "_group", true, kTraveller + "_group", ChatType::Chat,
         MessageBody::makeText("群二"), false, ""},
        {"row to another than its partner", kSampleGuide, false, desk, ChatType::Chat, MessageBody::makeText("给别人"), false, ""},
    };
    for (auto& p : plants) {
        auto m = Message::make(p.to, p.body, p.type);
        m->from = kTraveller;
        m->groupSenderName = kTraveller;
        m->timestamp = static_cast<long long>(clock->wallNow() * 1000);
        m->deliveryState = DeliveryState::Delivering;
        chat().conversationForChatter(p.conversation, p.groupConversation)->addMessage(m);
        p.id = m->messageId;
        advance(1);
    }

    // The next start.
    chat().resetForTests();
    chat().setServiceUrl(relay.base(), 0, 1, kTryAnswered);
    ASSERT_TRUE(chat().isLoggedIn());
    auto stateOf = [&](const Plant& p) {
        auto c = chat().existingConversation(p.conversation);
        auto m = c ? c->messageWithId(p.id) : nullptr;
        return m ? m->deliveryState : DeliveryState::Pending;
    };
    auto settled = [&] {
        return std::all_of(plants.begin(), plants.end(), [&](const Plant& p) {
            return stateOf(p) == DeliveryState::Delivered || stateOf(p) == DeliveryState::Failed;
        });
    };
    // A bound only a hung relay reaches.
    auto exchangeUntil = [&](const std::function<bool()>& done) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kServerWait);
        while (!done() && std::chrono::steady_clock::now() < bound) {
            RunLoop::main().runUntil(done, 0.2);
            advance(1);
        }
        return done();
    };
    ASSERT_TRUE(exchangeUntil(settled));
    std::vector<std::string> goes;
    for (const auto& p : plants) {
        EXPECT_EQ(stateOf(p), p.goes ? DeliveryState::Delivered : DeliveryState::Failed) << p.what;
        if (p.goes) goes.push_back(p.id);
    }
    auto guideHas = [&] {
        std::vector<std::string> ids;
        for (const auto& c : guide.loadAllConversationsFromDatabase())
            for (const auto& m : c->loadAllMessages()) ids.push_back(m->messageId);
        return ids;
    };
    ASSERT_TRUE(exchangeUntil([&] { return guideHas().size() >= goes.size(); }));
    auto leftSoFar = [&](const char* when) {
        EXPECT_EQ(guideHas(), goes) << when << ": only the person's own, to the partner";
        for (const auto& r : relay.requestsTo("/im/upload")) {
            EXPECT_NE(r.body, secretBytes) << when;
            EXPECT_NE(r.body, secretVoiceBytes) << when;
        }
        std::set<std::string> sent;
        for (const auto& r : relay.requestsTo("/im/send"))
            sent.insert(Value::parse(r.body).value_or(Value())["message"]["id"].stringValue());
        EXPECT_EQ(sent, std::set<std::string>(goes.begin(), goes.end())) << when;
    };
    leftSoFar("at start");

    // A tap on the red "!" of each failed row, in its chat.
    auto tapMarks = [&](const std::string& chatter, bool group) {
        screen = ChatViewController::initWithChatter(chatter, group);
        nav->pushViewController(screen, false);
        settle();
        size_t tapped = 0;
        for (const auto& p : plants) {
            if (p.goes || p.conversation != chatter) continue;
            auto ds = screen->dataSource();
            auto cell = [&]() -> std::shared_ptr<IMChatViewCell> {
                for (size_t i = 0; i < ds.size(); ++i)
                    if (ds[i].model && ds[i].model->message && ds[i].model->message->messageId == p.id) return cellOf(i);
                return nullptr;
            }();
            ASSERT_TRUE(cell) << p.what;
            ASSERT_FALSE(cell->retryButton->isHidden()) << p.what;
            ASSERT_TRUE(tapOn(cell->retryButton)) << p.what;
            settle();
            ASSERT_TRUE(exchangeUntil([&] { return stateOf(p) == DeliveryState::Failed; })) << p.what;
            ++tapped;
        }
        EXPECT_GT(tapped, 0u) << chatter;
        nav->popViewControllerAnimated(false);
        advance(0.5);
    };
    launch();
    tapMarks(kSampleGuide, false);
    tapMarks("group_1", true);
    tapMarks(kTraveller + "_group", true);
    exchange();
    for (const auto& p : plants)
        EXPECT_EQ(stateOf(p), p.goes ? DeliveryState::Delivered : DeliveryState::Failed) << p.what << " after its tap";
    leftSoFar("after the taps");
    guide.resetForTests();
}

// The phone's count of sends is lost while the traveller's sign-in is kept
// (its row gone from the store). At the next start the sign-in, made for the
// old device, is given up: the traveller is told to sign in again and the log-
// in screen comes. Signed in, the phone is a new device, and the next message
// to the guide, whom the old device had sent to, is delivered, not refused as late.
TEST_F(ChatOwnerRoad, ALostCountAtStartAsksForASignInAndTheNextMessageToAnEarlierPartnerGoes) {
    ASSERT_NO_FATAL_FAILURE(signInAsTraveller());
    chat().setIsAutoLoginEnabled(true);
    openChat(kSampleGuide, Value());
    for (const char* text : {"一", "二"}) typeAndSend(text);
    exchange();
    ASSERT_EQ(chat().sentMessages().size(), 2u);
    for (const auto& m : chat().sentMessages()) ASSERT_EQ(m->deliveryState, DeliveryState::Delivered);

    // The program ends; the count's row is lost.
    screen.reset();
    nav.reset();
    root.reset();
    chat().resetForTests();
    {
        Database store;
        ASSERT_TRUE(store.open(chat().storePath()));
        ASSERT_TRUE(store.run("DELETE FROM settings WHERE key = 'serviceSender'"));
    }
    chat().setServiceUrl(relay.base(), 0, 1, kTryAnswered);
    launch();
    EXPECT_FALSE(chat().isLoggedIn()) << "the kept sign-in is given up";
    EXPECT_EQ(toasts(), std::vector<std::string>{"登录失效，请重新登录！"});
    advance(1);
    settle();
    ASSERT_EQ(topScreen(), "YTNewLogonViewController");

    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen(travellerRecord(), sample::kTravellerPassword));
    openChat(kSampleGuide, Value());
    typeAndSend("三");
    exchange();
    auto last = lastModel();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->content, "三");
    EXPECT_EQ(last->status(), 2) << "delivered, not refused as late";
    EXPECT_EQ(inHistory(last->messageId()), 1);
}

// A store as an earlier version left it after its sign-out race: lines kept
// under an owner who neither sent nor received them (the traveller's under the
// guide, the guide's under the traveller) and lines under no owner, of every
// kind and state, some with a read receipt still kept. From the next start on
// they are set aside: under neither account are they shown, counted as
// unread, read or told to the relay. What each account sent or received stays
// its own, a group's line from a member included.
TEST_F(ChatOwnerRoad, LinesKeptUnderAnOwnerTheyAreNotOfAreSetAsideUnderEveryAccount) {
    ASSERT_NO_FATAL_FAILURE(signInAsTraveller());
    chat().setIsAutoLoginEnabled(true);
    auto picture = chat().makeImageBody(*Image::solid(48, 32, 30, 160, 90, 255), 0.8);
    ASSERT_TRUE(picture);
    const std::string library = AppDirs::library();
    ASSERT_TRUE(makeDirectories(library + "/appdata/chatbuffer"));
    const std::string voiceFile = library + "/appdata/chatbuffer/old.amr";
    ASSERT_TRUE(writeFileAtomically(voiceFile, std::string("#!AMR\n") + std::string(300, '\x3c')));
    const MessageBody voice = MessageBody::makeVoice(voiceFile, "audio", 2);
    const MessageBody place = MessageBody::makeLocation(35.68, 139.76, "东京站");
    auto text = [](const char* t) { return MessageBody::makeText(t); };
    const std::string guide = kSampleGuide, group = "group_1";

    struct Line {
        const char* what;
        std::string owner, conversation, from, to;
        int type;  // 0 one-to-one, 1 group
        MessageBody body;
        int delivery;  // 1 being delivered, 2 delivered, 3 failed
        bool unread, receiptKept, stray;
        std::string id;
    };
    std::vector<Line> lines = {
        {"the traveller's text under the guide", guide, desk, kTraveller, desk, 0, text("旧版A的秘密"), 2, true, true, true, ""},
        {"the traveller's picture being delivered, under the guide", guide, desk, kTraveller, desk, 0, *picture, 1, true,
         false, true, ""},
        {"the desk's voice to the traveller, under the guide", guide, desk, desk, kTraveller, 0, voice, 2, true, true, true, ""},
        {"the traveller's failed place, under the guide", guide, desk, kTraveller, desk, 0, place, 3, false, false, true, ""},
        {"the guide's text being delivered, under the traveller", kTraveller, desk, guide, desk, 0, text("王小九的旧话"), 1,
         true, false, true, ""},
        {"the traveller's text being delivered, under no one", "", guide, kTraveller, guide, 0, text("无主的话"), 1, false,
         false, true, ""},
        {"the guide's text to the traveller, under no one", "", guide, guide, kTraveller, 0, text("无主的回话"), 2, true, true,
         true, ""},
        {"the traveller's own text to the desk", kTraveller, desk, kTraveller, desk, 0, text("我的话"), 2, false, false, false,
         ""},
        {"a group's line from a member, under the traveller", kTraveller, group, "member_hx", group, 1, text("大家好"), 2, true,
         false, false, ""},
        {"the traveller's text the guide received", guide, kTraveller, kTraveller, guide, 0, text("给王小九的话"), 2, true,
         true, false, ""},
    };
    {
        Database store;
        ASSERT_TRUE(store.open(chat().storePath()));
        long long at = static_cast<long long>(clock->wallNow() * 1000);
        for (auto& l : lines) {
            l.id = Message::newMessageId();
            Value bodies = Value::array({l.body.toValue()});
            ASSERT_TRUE(store.run("INSERT OR IGNORE INTO conversations(owner, chatter, is_group) VALUES(?, ?, ?)",
                                  {l.owner, l.conversation, int64_t(l.type == 1)}));
            ASSERT_TRUE(store.run("INSERT INTO messages(owner, id, conversation, sender, receiver, chat_type, group_sender,"
                                  " timestamp, is_read, is_read_acked, is_delivered_acked, encrypted, delivery, bodies)"
                                  " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, ?, ?)",
                                  {l.owner, l.id, l.conversation, l.from, l.to, int64_t(l.type), l.from, int64_t(at += 1000),
                                   int64_t(!l.unread), int64_t(l.delivery), bodies.toJson()}))
                << l.what;
            if (l.receiptKept) ASSERT_TRUE(store.run("INSERT INTO receipts(owner, id) VALUES(?, ?)", {l.owner, l.id}));
        }
    }
    std::set<std::string> strays;
    for (const auto& l : lines)
        if (l.stray) strays.insert(l.id);

    // What the account shows, counts and tells.
    auto shownIds = [&] {
        std::set<std::string> ids;
        for (const auto& c : chat().loadAllConversationsFromDatabase())
            for (const auto& m : c->loadAllMessages()) ids.insert(m->messageId);
        return ids;
    };
    auto ownIds = [&](const std::string& account) {
        std::set<std::string> ids;
        for (const auto& l : lines)
            if (!l.stray && l.owner == account) ids.insert(l.id);
        return ids;
    };
    auto strayCalls = [&] {
        std::vector<std::string> told;
        for (const char* call : {"/im/send", "/im/read"})
            for (const auto& r : relay.requestsTo(call)) {
                const Value body = Value::parse(r.body).value_or(Value());
                for (const std::string& id : {body["id"].stringValue(), body["message"]["id"].stringValue()})
                    if (strays.count(id)) told.push_back(std::string(call) + " " + id);
            }
        return told;
    };
    auto aside = [&] {
        std::map<std::string, size_t> out;  // table -> stray rows it holds
        Database store;
        if (!store.open(chat().storePath())) return out;
        for (const char* table : {"messages", "messages_aside", "receipts"}) {
            out[table] = 0;
            auto st = store.prepare(std::string("SELECT id FROM ") + table);
            while (st.step()) out[table] += strays.count(st.text(0));
        }
        return out;
    };
    auto chatShows = [&](const char* what) { return bool(driver().find(ViewQuery::text(what))); };

    // The next start, the traveller's kept sign-in.
    chat().resetForTests();
    chat().setServiceUrl(relay.base(), 0, 1, kTryAnswered);
    launch();
    ASSERT_TRUE(chat().isLoggedIn());
    exchange();
    EXPECT_EQ(aside(), (std::map<std::string, size_t>{{"messages", 0}, {"messages_aside", strays.size()}, {"receipts", 0}}));
    EXPECT_EQ(shownIds(), ownIds(kTraveller));
    EXPECT_EQ(chat().unreadMessagesCount(), 1) << "the group's line";
    ASSERT_NO_FATAL_FAILURE(openDeskChat());
    settle();
    EXPECT_TRUE(chatShows("我的话"));
    EXPECT_FALSE(chatShows("王小九的旧话"));
    EXPECT_FALSE(chatShows("旧版A的秘密"));
    exchange();
    EXPECT_EQ(strayCalls(), std::vector<std::string>{}) << "under the traveller";

    // The guide on the same phone.
    ASSERT_NO_FATAL_FAILURE(signOutInSettings());
    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen(guideRecord(), sample::kGuidePassword));
    exchange();
    EXPECT_EQ(shownIds(), ownIds(kSampleGuide));
    EXPECT_EQ(chat().unreadMessagesCount(), 1) << "the traveller's text to the guide";
    ASSERT_NO_FATAL_FAILURE(openDeskChat());
    settle();
    EXPECT_TRUE(screen->dataSource().empty()) << "the guide's desk chat";
    EXPECT_FALSE(chatShows("旧版A的秘密"));
    screen.reset();
    nav->popToRootViewControllerAnimated(false);
    openChat(kTraveller, Value());
    EXPECT_TRUE(chatShows("给王小九的话"));
    EXPECT_FALSE(chatShows("无主的回话"));
    exchange();
    EXPECT_EQ(strayCalls(), std::vector<std::string>{}) << "under the guide";
    // Read in the guide's chat, the guide's own line is told; the set-aside ones stay as they were.
    EXPECT_EQ(chat().unreadMessagesCount(), 0);
    EXPECT_EQ(aside(), (std::map<std::string, size_t>{{"messages", 0}, {"messages_aside", strays.size()}, {"receipts", 0}}));
}

// The phone's data folder is copied aside while the traveller is signed in,
// three texts go to the guide, and the copy is put back. Started on it, the
// phone's count of sends is the copy's, behind what the relay took from it:
// its next text is refused as late, the phone moves past the count the relay
// last took, and the text goes within that first try, once, with no red "!".
TEST_F(ChatOwnerRoad, APhonePutBackFromAnOlderCopySendsItsNextTextAtTheFirstTry) {
    ASSERT_NO_FATAL_FAILURE(signInAsTraveller());
    chat().setIsAutoLoginEnabled(true);
    openChat(kSampleGuide, Value());
    typeAndSend("复制之前");
    exchange();
    auto endProgram = [&] {
        screen.reset();
        nav.reset();
        root.reset();
        chat().resetForTests();
    };
    auto startProgram = [&] {
        chat().setServiceUrl(relay.base(), 0, 1, kTryAnswered);
        launch();
        ASSERT_TRUE(chat().isLoggedIn());
        openChat(kSampleGuide, Value());
    };
    namespace fs = std::filesystem;
    const std::string library = AppDirs::library();
    testsupport::TempDir copyFolder;
    const std::string copy = copyFolder.path() + "/Library";
    endProgram();
    fs::copy(library, copy, fs::copy_options::recursive);

    ASSERT_NO_FATAL_FAILURE(startProgram());
    std::vector<std::string> said;
    for (const char* t : {"一", "二", "三"}) {
        typeAndSend(t);
        exchange();
        ASSERT_EQ(lastModel()->status(), 2) << t;
        said.push_back(lastModel()->messageId());
    }
    endProgram();
    fs::remove_all(library);
    fs::copy(copy, library, fs::copy_options::recursive);

    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_EQ(screen->dataSource().size(), 2u) << "the copy's: a time row and its one text";
    const size_t sendsBefore = relay.requestsTo("/im/send").size();
    typeAndSend("四");
    exchange();
    auto last = lastModel();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->content, "四");
    EXPECT_EQ(last->status(), 2) << "delivered at the first try";
    auto cell = cellOf(lastRow());
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->retryButton->isHidden());
    // Refused as late once, then sent past the relay's count in the same try.
    std::vector<long long> orders;
    const auto sends = relay.requestsTo("/im/send");
    for (size_t i = sendsBefore; i < sends.size(); ++i) {
        const Value m = Value::parse(sends[i].body).value_or(Value())["message"];
        EXPECT_EQ(m["id"].stringValue(), last->messageId());
        orders.push_back(m["order"].intValue());
    }
    ASSERT_EQ(orders.size(), 2u);
    EXPECT_LT(orders[0], orders[1]);
    EXPECT_EQ(inHistory(last->messageId()), 1);
    for (const auto& id : said) EXPECT_EQ(inHistory(id), 1);

    // The next one goes at once, in one request.
    typeAndSend("五");
    exchange();
    EXPECT_EQ(lastModel()->status(), 2);
    EXPECT_EQ(relay.requestsTo("/im/send").size(), sends.size() + 1);
}

}  // namespace
