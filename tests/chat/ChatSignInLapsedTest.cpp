// A phone still signed in whose chat has no sign-in: the relay refuses the
// kept session (the sample started afresh), the chat's store is lost, or the
// sign-in was made where no messaging service answered. The person is told
// "登录失效，请重新登录！" and the log-in screen comes; signed in again, the
// account's earlier lines are there and what it writes goes once, as its own.
// No line is ever kept or drawn without its author. A store found damaged
// after it opened leaves the chat as a start on it would: signed in and
// receiving, or asking for the sign-in, with what can still be read carried
// into the fresh store.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "SampleData.h"
#include "SampleServer.h"
#include "account/YTNewLogonViewController.h"
#include "chat/SampleChatFixture.h"
#include "net/SignedInState.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/store/Database.h"
#include "support/RelayProxy.h"
#include "support/SampleWorldCalls.h"
#include "support/TempDir.h"
#include "support/Waits.h"

using namespace plat;

namespace {

class ChatSignInLapsed : public chattest::SampleChatFixture {
protected:
    void SetUp() override {
        SampleChatFixture::SetUp();
        startSample();
        UserDefaults::standard().setObject(
            "AreaCode", Value::object({{"shortCode", "CN"}, {"code", "86"}, {"chinese", "中国"}, {"english", "China"}}));
    }
    void TearDown() override {
        SampleChatFixture::TearDown();
        sample.reset();
    }

    // The sample server on a world folder of its own: a new folder is the
    // sample started afresh.
    void startSample() {
        sample.reset();
        world = std::make_unique<testsupport::TempDir>();
        sample = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact, world->path());
    }
    std::string relayUrl() const { return "http://" + sample->hostPort(); }

    static Value travellerRecord() {
        return Value::object({{"uid", sample::kTravellerUid},
                              {"user_id", sample::kTravellerPhone},
                              {"phoneType", "86"},
                              {"user_pw", md5Hex(sample::kTravellerPassword)},
                              {"hx_id", kTraveller},
                              {"guide_status", "10"},
                              {"nickName", "旅行者小云"},
                              {"realName", "旅行者小云"},
                              {"icon", ""},
                              {"pasp_stat", "0"}});
    }
    static Value guideCard() {
        return Value::object({{"uid", "1001"}, {"realName", "王小九"}, {"area_city", "101"}, {"hx_id", kSampleGuide},
                              {"back_order", "1"}, {"accType", "1"}, {"icon", ""}});
    }

    // Signed in as the log-in screen leaves it: the record kept, the chat
    // logged in and its automatic log-in on. Then a line to 王小九.
    void signInAndSay(const std::string& text) {
        ASSERT_NO_FATAL_FAILURE(signInAsTraveller());
        chat().setIsAutoLoginEnabled(true);
        launch();
        openChat(kSampleGuide, guideCard());
        typeAndSend(text);
        exchange();
        ASSERT_TRUE(lastModel());
        ASSERT_EQ(lastModel()->content, text);
        ASSERT_EQ(lastModel()->status(), 2) << "delivered";
    }
    // The program ends.
    void endProgram() {
        screen.reset();
        nav.reset();
        root.reset();
        chat().resetForTests();
    }
    // It starts again beside the kept data folder.
    void startAgain(const std::string& service) {
        if (!service.empty()) chat().setServiceUrl(service, 0, 1);
        launch();
    }
    // Told once, signed out, and the log-in screen a second later.
    void expectAskedToSignIn() {
        ASSERT_TRUE(until([] { return !net::SignedInState::isSignedIn(); })) << "still signed in";
        EXPECT_FALSE(chat().isLoggedIn());
        EXPECT_FALSE(chat().isAutoLoginEnabled()) << "the log-in screen's sign-in logs in to the chat";
        EXPECT_EQ(toasts(), std::vector<std::string>{"登录失效，请重新登录！"});
        advance(1);
        settle();
        ASSERT_EQ(topScreen(), "YTNewLogonViewController");
    }
    // The number and password on the log-in screen, and "登录".
    void signInOnLogInScreen() {
        server->scriptJson("/login", Value::object({{"errCode", "0000"},
                                                    {"msg", ""},
                                                    {"respBody", Value::object({{"user", travellerRecord()},
                                                                                {"services", Value::object()}})}}));
        auto logon = std::dynamic_pointer_cast<YTNewLogonViewController>(window->topViewController());
        ASSERT_TRUE(logon) << topScreen();
        logon->phoneTxt->setText("");
        ASSERT_TRUE(driver().tap(logon->phoneTxt).ok);
        ASSERT_TRUE(driver().type(sample::kTravellerPhone, logon->phoneTxt).ok);
        ASSERT_TRUE(driver().tap(logon->pwdTxt).ok);
        ASSERT_TRUE(driver().type(sample::kTravellerPassword, logon->pwdTxt).ok);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(3506)).ok);
        ASSERT_TRUE(until([&] {
            return chat().isLoggedIn() && chat().currentUsername() == kTraveller &&
                   topScreen() != "YTNewLogonViewController";
        })) << topScreen();
        advance(1);
        EXPECT_TRUE(net::SignedInState::isSignedIn());
        EXPECT_TRUE(chat().isAutoLoginEnabled());
    }

    // The lines the open chat shows: text, drawn as the person's, state.
    struct Line {
        std::string text;
        bool own;
        int status;
        bool operator==(const Line&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const Line& l) {
            return os << "{" << l.text << (l.own ? ", own, " : ", theirs, ") << l.status << "}";
        }
    };
    std::vector<Line> shownLines() const {
        std::vector<Line> lines;
        for (const auto& r : screen->dataSource())
            if (r.model) lines.push_back({r.model->content, r.model->isSender, r.model->status()});
        return lines;
    }
    // Rows kept under no one or written by no one.
    size_t authorlessRows() {
        Database store;
        if (!store.open(chat().storePath())) return 0;
        auto st = store.prepare("SELECT COUNT(*) FROM messages WHERE owner = '' OR sender = ''");
        return st.step() ? size_t(st.integer(0)) : 0;
    }
    // How often the relay's history holds that message among the traveller's sends.
    int inHistory(const std::string& id) {
        testsupport::CallsTo calls(sample->hostPort());
        calls.logIn(sample::kTravellerPhone, sample::kTravellerPassword);
        const Value answer = calls.post("/hx/hisMessage", Value::object(), calls.lastCookie)["respBody"];
        int n = 0;
        for (const auto& item : answer["send_msg"].items())
            n += Value::parse(item["MESSAGES"].stringValue()).value_or(Value())["msg_id"].stringValue() == id;
        return n;
    }
    // After the sign-in asked for: the chat with 王小九 shows `before`, and a
    // new line is drawn as the traveller's and goes once.
    void afterTheSignIn(const std::vector<Line>& before) {
        openChat(kSampleGuide, guideCard());
        exchange();
        EXPECT_EQ(shownLines(), before);
        typeAndSend("又来了");
        exchange();
        auto last = lastModel();
        ASSERT_TRUE(last);
        EXPECT_EQ((Line{last->content, last->isSender, last->status()}), (Line{"又来了", true, 2}));
        EXPECT_EQ(last->message->from, kTraveller);
        EXPECT_EQ(inHistory(last->messageId()), 1);
        EXPECT_EQ(authorlessRows(), 0u);
    }

    std::unique_ptr<testsupport::TempDir> world;
    std::unique_ptr<sample::SampleServer> sample;
};

// The sample started afresh beside the kept phone: the new relay knows no
// session the phone kept, and refuses it at the first poll.
TEST_F(ChatSignInLapsed, TheRelayRefusingTheKeptSessionAtStartAsksForASignIn) {
    chat().setServiceUrl(relayUrl(), 0, 1);
    ASSERT_NO_FATAL_FAILURE(signInAndSay("hi1"));
    endProgram();
    startSample();
    startAgain(relayUrl());
    ASSERT_NO_FATAL_FAILURE(expectAskedToSignIn());

    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen());
    ASSERT_NO_FATAL_FAILURE(afterTheSignIn({{"hi1", true, 2}}));

    // And at the start after that, the new session holds: nothing is asked.
    endProgram();
    startAgain(relayUrl());
    exchange();
    EXPECT_TRUE(net::SignedInState::isSignedIn());
    EXPECT_TRUE(chat().isLoggedIn());
    EXPECT_EQ(topScreen(), "YTTabBarViewController");
}

// The chat's store lost with the program stopped, the marketplace sign-in
// kept: removed, or truncated to nothing. What 王小九 said meanwhile comes at
// the sign-in asked for.
TEST_F(ChatSignInLapsed, TheChatsStoreLostAsksForASignIn) {
    for (const bool truncated : {false, true}) {
        SCOPED_TRACE(truncated ? "truncated" : "removed");
        chat().setServiceUrl(relayUrl(), 0, 1);
        ASSERT_NO_FATAL_FAILURE(signInAndSay("hi1"));
        endProgram();
        {
            // 王小九 answers while the phone is off.
            testsupport::TempDir guideDevice;
            ChatClient guide{guideDevice.path()};
            guide.setServiceUrl(relayUrl(), 0, 1);
            std::optional<ChatError> error{ChatError{-1, ""}};
            guide.login(kSampleGuide, md5Hex(sample::kGuidePassword),
                        [&](const Value&, const std::optional<ChatError>& e) { error = e; });
            ASSERT_TRUE(until([&] { return !error || error->code != -1; }));
            ASSERT_FALSE(error);
            auto said = guide.sendMessage(Message::make(kTraveller, MessageBody::makeText("收到")));
            ASSERT_TRUE(said);
            ASSERT_TRUE(until([&] { return said->deliveryState == DeliveryState::Delivered; }));
            guide.resetForTests();
        }
        const std::string store = chat().storePath();
        for (const char* tail : {"", "-wal", "-shm"}) std::filesystem::remove(store + tail);
        if (truncated) std::ofstream(store, std::ios::trunc).close();
        startAgain(relayUrl());
        ASSERT_NO_FATAL_FAILURE(expectAskedToSignIn());

        ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen());
        ASSERT_NO_FATAL_FAILURE(afterTheSignIn({{"收到", false, 2}}));
        endProgram();
    }
}

// Signed in where no messaging service answered (the chat played by the
// program itself), then opened with the relay: no session was ever handed out.
TEST_F(ChatSignInLapsed, ASignInMadeWithoutTheServiceAsksForOneWhenItIsThere) {
    ASSERT_NO_FATAL_FAILURE(signInAndSay("hi1"));
    endProgram();
    startAgain(relayUrl());
    ASSERT_NO_FATAL_FAILURE(expectAskedToSignIn());

    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen());
    ASSERT_NO_FATAL_FAILURE(afterTheSignIn({{"hi1", true, 2}}));
}

// A line written while the chat has no account at all: nothing is kept or
// shown for no one, and the person is asked to sign in; signed in, the line
// written again is theirs.
TEST_F(ChatSignInLapsed, ALineWrittenWithNoChatAccountIsNotKeptAndAsksForASignIn) {
    net::SignedInState::storeUser(travellerRecord());
    launch();
    openChat(kSampleGuide, guideCard());
    ASSERT_FALSE(chat().isLoggedIn());
    typeAndSend("hi1");
    EXPECT_TRUE(shownLines().empty());
    EXPECT_EQ(authorlessRows(), 0u);
    EXPECT_TRUE(chat().sentMessages().empty());
    ASSERT_NO_FATAL_FAILURE(expectAskedToSignIn());

    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen());
    openChat(kSampleGuide, guideCard());
    typeAndSend("hi2");
    exchange();
    EXPECT_EQ(shownLines(), (std::vector<Line>{{"hi2", true, 2}}));
    EXPECT_EQ(authorlessRows(), 0u);
}


// ---------------------------------------------------------------- a store damaged after it opened

// Which page of the chat's store a failing disk damaged while the program was stopped.
enum class Damaged { SettingsPage, SettingsPageSignedWithoutService, MessagesPage, NewestMessagesPage, IndexPage, Tail };

class ChatStoreDamaged : public ChatSignInLapsed {
protected:
    static constexpr int kHistory = 120;
    static constexpr const char* kFirst = "first-line";
    static constexpr const char* kWaiting = "waiting-line";
    static std::string historyText(int i) {
        char text[32];
        std::snprintf(text, sizeof text, "history-line-%03d", i);
        return text;
    }

    // An earlier run's lines with 王小九 before the first one said, and after
    // it one still waiting to go (that run ended mid-send), as it kept them.
    void keepHistory() {
        Database store;
        ASSERT_TRUE(store.open(chat().storePath()));
        long long first = 0;
        {
            auto newest = store.prepare("SELECT MAX(timestamp) FROM messages");
            ASSERT_TRUE(newest.step());
            first = newest.integer(0);
        }
        auto keep = [&](const std::string& id, const std::string& text, bool mine, long long time, int delivery) {
            Value bodies = Value::array({MessageBody::makeText(text).toValue()});
            ASSERT_TRUE(store.run(
                "INSERT INTO messages(owner, id, conversation, sender, receiver, chat_type, group_sender, timestamp,"
                " is_read, is_read_acked, is_delivered_acked, encrypted, delivery, bodies, ext)"
                " VALUES(?, ?, ?, ?, ?, 0, '', ?, 1, 0, 0, 0, ?, ?, NULL)",
                {kTraveller, id, kSampleGuide, mine ? kTraveller : kSampleGuide, mine ? kSampleGuide : kTraveller,
                 int64_t(time), int64_t(delivery), bodies.toJson()}));
        };
        ASSERT_TRUE(store.begin());
        for (int i = 0; i < kHistory; ++i)
            ASSERT_NO_FATAL_FAILURE(keep(Message::newMessageId(), historyText(i), i % 2 == 1,
                                         first - (kHistory - i) * 1000LL, 2));
        waitingId = Message::newMessageId();
        ASSERT_NO_FATAL_FAILURE(keep(waitingId, kWaiting, true, first + 1000, 1));
        ASSERT_TRUE(store.commit());
    }

    // The page, damaged as a failing disk leaves one: zero-filled,
    // overwritten or half-written. The texts of the lines it held are lost.
    void damage(Damaged what) {
        const std::string path = chat().storePath();
        std::map<std::string, int64_t> roots;
        int64_t pageSize = 0;
        {
            Database store;
            ASSERT_TRUE(store.open(path));
            auto st = store.prepare("SELECT name, rootpage FROM sqlite_master WHERE rootpage > 0");
            while (st.step()) roots[st.text(0)] = st.integer(1);
            auto size = store.prepare("PRAGMA page_size");
            ASSERT_TRUE(size.step());
            pageSize = size.integer(0);
        }
        for (const char* tail : {"-wal", "-shm"}) ASSERT_FALSE(fileExists(path + tail)) << "the store was closed whole";
        std::string bytes;
        ASSERT_TRUE(readFile(path, bytes));
        ASSERT_GT(pageSize, 0);
        const size_t ps = size_t(pageSize);
        ASSERT_EQ(bytes.size() % ps, 0u);
        auto big = [&](size_t at, int n) {
            uint32_t v = 0;
            for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(bytes[at + i]);
            return v;
        };
        size_t page = 0;  // 1-based
        enum class How { Zeros, Garbage, Half } how = How::Garbage;
        switch (what) {
            case Damaged::SettingsPage:
            case Damaged::SettingsPageSignedWithoutService:
                page = size_t(roots["settings"]);
                how = How::Zeros;
                break;
            case Damaged::MessagesPage:
            case Damaged::NewestMessagesPage: {
                // The first leaf of the messages (the oldest rows, the first line
                // said among them), or the last (the newest, the waiting line's).
                const size_t root = size_t(roots["messages"]);
                const size_t at = (root - 1) * ps;
                ASSERT_EQ(uint8_t(bytes[at]), 0x05) << "the messages span more than one page";
                page = what == Damaged::MessagesPage ? big(at + big(at + 12, 2), 4) : big(at + 8, 4);
                break;
            }
            case Damaged::IndexPage:
                page = size_t(roots["messages_by_conversation"]);
                how = How::Half;
                break;
            case Damaged::Tail: page = bytes.size() / ps; break;
        }
        ASSERT_GT(page, 1u);
        ASSERT_LE(page, bytes.size() / ps);
        const size_t at = (page - 1) * ps;
        const std::string held = bytes.substr(at, ps);
        for (const std::string& text : allTexts())
            if (held.find('"' + text + '"') != std::string::npos) lost.insert(text);
        for (size_t i = 0; i < ps; ++i) {
            if (how == How::Half && i < ps / 2) continue;
            bytes[at + i] = how == How::Garbage ? char(0xA5 ^ (i * 31)) : char(0);
        }
        // The last page written but half: the file ends within it.
        if (what == Damaged::Tail) bytes.resize(bytes.size() - ps / 2);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good());
    }
    static std::vector<std::string> allTexts() {
        std::vector<std::string> texts;
        for (int i = 0; i < kHistory; ++i) texts.push_back(historyText(i));
        texts.push_back(kFirst);
        texts.push_back(kWaiting);
        return texts;
    }
    // The files of the store set aside as damaged: its copy, and nothing
    // beside it (it was closed whole before; reading it makes nothing).
    size_t keptAside() {
        size_t n = 0;
        const auto folder = std::filesystem::path(chat().storePath()).parent_path();
        for (const auto& e : std::filesystem::directory_iterator(folder))
            n += e.path().filename().string().rfind("chat.sqlite.broken-", 0) == 0;
        return n;
    }
    // 王小九 writes from his own phone.
    void guideSays(const std::string& text) {
        testsupport::TempDir guideDevice;
        ChatClient guide{guideDevice.path()};
        guide.setServiceUrl(relayUrl(), 0, 1);
        std::optional<ChatError> error{ChatError{-1, ""}};
        guide.login(kSampleGuide, md5Hex(sample::kGuidePassword),
                    [&](const Value&, const std::optional<ChatError>& e) { error = e; });
        ASSERT_TRUE(until([&] { return !error || error->code != -1; }));
        ASSERT_FALSE(error);
        auto said = guide.sendMessage(Message::make(kTraveller, MessageBody::makeText(text)));
        ASSERT_TRUE(said);
        ASSERT_TRUE(until([&] { return said->deliveryState == DeliveryState::Delivered; }));
        guide.resetForTests();
    }
    // The open chat shows what the relay brought, within a few polls.
    bool shows(const std::string& text) {
        for (int i = 0; i < 20; ++i) {
            auto lines = shownLines();
            if (!lines.empty() && lines.back().text == text) return true;
            exchange(1);
        }
        return false;
    }

    std::string waitingId;
    std::set<std::string> lost;
};

class ChatStoreDamagedPage : public ChatStoreDamaged, public ::testing::WithParamInterface<Damaged> {};

// The traveller wrote to 王小九 with the messaging relay on (or signed in
// where none answered); the program ended with a long history kept and a
// line still waiting to go; one page of the chat's store was damaged. At the
// next start the damage is found after the store opened and the store is
// made afresh. With the sign-in unreadable the person is asked for it before
// anything can be typed; else the chat stays signed in and polling. Either
// way every line that can still be read is there, the waiting line goes once
// (unless its own page was lost), the person's next line goes once, and
// 王小九's answer arrives.
TEST_P(ChatStoreDamagedPage, TheChatGoesOnAsAStartOnTheFreshStoreWouldWithWhatCouldBeRead) {
    const Damaged what = GetParam();
    const bool settings = what == Damaged::SettingsPage || what == Damaged::SettingsPageSignedWithoutService;
    if (what != Damaged::SettingsPageSignedWithoutService) chat().setServiceUrl(relayUrl(), 0, 1);
    ASSERT_NO_FATAL_FAILURE(signInAndSay(kFirst));
    endProgram();
    ASSERT_NO_FATAL_FAILURE(keepHistory());
    ASSERT_NO_FATAL_FAILURE(damage(what));
    // The settings and an index hold no line; the first page of the messages the oldest ones.
    if (settings || what == Damaged::IndexPage) EXPECT_TRUE(lost.empty()) << testing::PrintToString(lost);
    if (what == Damaged::MessagesPage) EXPECT_TRUE(lost.count(kFirst)) << testing::PrintToString(lost);
    if (what == Damaged::NewestMessagesPage) EXPECT_TRUE(lost.count(kWaiting)) << testing::PrintToString(lost);

    startAgain(relayUrl());
    if (settings) {
        ASSERT_NO_FATAL_FAILURE(expectAskedToSignIn());
        ASSERT_TRUE(until([&] { return keptAside() == 1; })) << "found damaged after it opened";
        ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen());
    } else {
        ASSERT_TRUE(until([&] { return keptAside() == 1; })) << "found damaged after it opened";
        exchange();
        EXPECT_TRUE(net::SignedInState::isSignedIn());
        EXPECT_TRUE(chat().isLoggedIn());
        EXPECT_EQ(root->needLoginCalls, 0);
        EXPECT_TRUE(toasts().empty()) << testing::PrintToString(toasts());
        EXPECT_EQ(topScreen(), "YTTabBarViewController");
    }
    // 聊天 lists the conversation with its newest line that could be read.
    const std::string newestKept = !lost.count(kWaiting) ? kWaiting : !lost.count(kFirst) ? kFirst : historyText(kHistory - 1);
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kChatTabTag)).ok);
    advance(0.5);
    EXPECT_TRUE(driver().find(ViewQuery::text(newestKept))) << newestKept;

    openChat(kSampleGuide, guideCard());
    exchange();
    typeAndSend("又来了");
    exchange();
    const auto typed = lastModel();
    ASSERT_TRUE(typed);
    ASSERT_EQ(typed->content, "又来了");
    ASSERT_NO_FATAL_FAILURE(guideSays("收到了"));
    ASSERT_TRUE(shows("收到了")) << "received";

    // What the chat holds: every line that could be read, in their order, then the two new ones.
    std::vector<std::string> expected;
    for (int i = 0; i < kHistory; ++i)
        if (!lost.count(historyText(i))) expected.push_back(historyText(i));
    for (const char* text : {kFirst, kWaiting})
        if (!lost.count(text)) expected.push_back(text);
    expected.push_back("又来了");
    expected.push_back("收到了");
    std::vector<std::string> held;
    for (const auto& m : chat().existingConversation(kSampleGuide)->loadAllMessages())
        held.push_back(m->firstBody() ? m->firstBody()->text : "");
    EXPECT_EQ(held, expected);

    std::vector<Line> newest;
    if (!lost.count(kWaiting)) newest.push_back({kWaiting, true, 2});
    newest.push_back({"又来了", true, 2});
    newest.push_back({"收到了", false, 2});
    auto shown = shownLines();
    ASSERT_GE(shown.size(), newest.size());
    EXPECT_EQ(std::vector<Line>(shown.end() - std::ptrdiff_t(newest.size()), shown.end()), newest);
    EXPECT_EQ(inHistory(waitingId), lost.count(kWaiting) ? 0 : 1) << "the line that waited, sent once";
    EXPECT_EQ(inHistory(typed->messageId()), 1) << "the new line, sent once";
    EXPECT_EQ(authorlessRows(), 0u);
    EXPECT_EQ(keptAside(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Page, ChatStoreDamagedPage,
                         ::testing::Values(Damaged::SettingsPage, Damaged::SettingsPageSignedWithoutService,
                                           Damaged::MessagesPage, Damaged::NewestMessagesPage, Damaged::IndexPage,
                                           Damaged::Tail),
                         [](const ::testing::TestParamInfo<Damaged>& info) -> std::string {
                             switch (info.param) {
                                 case Damaged::SettingsPage: return "Settings";
                                 case Damaged::SettingsPageSignedWithoutService: return "SettingsSignedWithoutService";
                                 case Damaged::MessagesPage: return "Messages";
                                 case Damaged::NewestMessagesPage: return "NewestMessages";
                                 case Damaged::IndexPage: return "Index";
                                 case Damaged::Tail: return "Tail";
                             }
                             return "Unknown";
                         });

// ---------------------------------------------------------------- a store damaged where no seek reaches

// Damage that leaves no way from the table's top to lines on whole pages:
// its top page garbled, the file cut at its last page (or back into the
// newest lines' page), or its first page (the header and the table list)
// wiped, alone or with the page of the settings (the sign-in then lost).
enum class Unreached { MessagesTop, LastPageCut, TailCutIntoLines, FirstPage, FirstAndSettingsPages };

class ChatStoreUnreached : public ChatStoreDamaged, public ::testing::WithParamInterface<Unreached> {
protected:
    struct Kept {
        std::string id, text;
        BodyKind kind;
        bool mine, waiting;
    };
    // An earlier run's lines both ways (texts, pictures, voices), and two of
    // the traveller's still waiting to go, as it kept them.
    void keepMixedHistory() {
        Database store;
        ASSERT_TRUE(store.open(chat().storePath()));
        long long first = 0;
        {
            auto newest = store.prepare("SELECT MAX(timestamp) FROM messages");
            ASSERT_TRUE(newest.step());
            first = newest.integer(0);
        }
        auto keep = [&](const Kept& k, long long time) {
            MessageBody body;
            if (k.kind == BodyKind::Text) {
                body = MessageBody::makeText(k.text);
            } else {
                body.kind = k.kind;
                body.displayName = k.kind == BodyKind::Image ? "image" : "audio";
                body.remotePath = relayUrl() + "/files/" + k.id;
                body.duration = k.kind == BodyKind::Voice ? 2 : 0;
                body.attachmentDownloadState = DownloadState::Pending;
                body.thumbnailDownloadState = DownloadState::Pending;
            }
            Value bodies = Value::array({body.toValue()});
            ASSERT_TRUE(store.run(
                "INSERT INTO messages(owner, id, conversation, sender, receiver, chat_type, group_sender, timestamp,"
                " is_read, is_read_acked, is_delivered_acked, encrypted, delivery, bodies, ext)"
                " VALUES(?, ?, ?, ?, ?, 0, '', ?, 1, 0, 0, 0, ?, ?, NULL)",
                {kTraveller, k.id, kSampleGuide, k.mine ? kTraveller : kSampleGuide, k.mine ? kSampleGuide : kTraveller,
                 int64_t(time), int64_t(k.waiting ? 1 : 2), bodies.toJson()}));
        };
        ASSERT_TRUE(store.begin());
        for (int i = 0; i < kHistory; ++i) {
            const BodyKind kind = i % 5 == 3 ? BodyKind::Image : i % 7 == 5 ? BodyKind::Voice : BodyKind::Text;
            Kept k{Message::newMessageId(), historyText(i), kind, i % 2 == 1, false};
            ASSERT_NO_FATAL_FAILURE(keep(k, first - (kHistory - i) * 1000LL));
            history.push_back(k);
        }
        for (int i = 0; i < 2; ++i) {
            Kept k{Message::newMessageId(), "waiting-" + std::to_string(i), BodyKind::Text, true, true};
            ASSERT_NO_FATAL_FAILURE(keep(k, first + 1000 * (i + 1)));
            history.push_back(k);
        }
        ASSERT_TRUE(store.commit());
    }

    // The damage; the ids of the lines whose rows the damaged bytes held.
    void damageUnreached(Unreached what) {
        const std::string path = chat().storePath();
        int64_t messagesRoot = 0, settingsRoot = 0;
        {
            Database store;
            ASSERT_TRUE(store.open(path));
            auto st = store.prepare("SELECT name, rootpage FROM sqlite_master WHERE name IN ('messages', 'settings')");
            while (st.step()) (st.text(0) == "messages" ? messagesRoot : settingsRoot) = st.integer(1);
        }
        ASSERT_GT(settingsRoot, 1);
        ASSERT_FALSE(fileExists(path + "-wal")) << "the store was closed whole";
        std::string bytes;
        ASSERT_TRUE(readFile(path, bytes));
        const size_t ps = size_t(uint8_t(bytes[16])) << 8 | uint8_t(bytes[17]);
        ASSERT_EQ(bytes.size() % ps, 0u);
        ASSERT_GT(bytes.size() / ps, 10u);
        const size_t pages = bytes.size() / ps;
        // A leaf of the lines (an index page holds their ids too, but no line).
        auto holdsLines = [&](size_t page) {
            const std::string_view held = std::string_view(bytes).substr((page - 1) * ps, ps);
            if (uint8_t(held[0]) != 0x0D) return false;
            for (const auto& k : history)
                if (held.find(k.id) != std::string_view::npos) return true;
            return false;
        };
        size_t page = 0, count = 1;
        switch (what) {
            case Unreached::MessagesTop: page = size_t(messagesRoot); break;
            case Unreached::LastPageCut: page = pages; break;
            case Unreached::TailCutIntoLines:
                page = pages;
                while (page > 2 && !holdsLines(page)) --page;
                count = pages - page + 1;
                break;
            case Unreached::FirstPage:
            case Unreached::FirstAndSettingsPages: page = 1; break;
        }
        const size_t at = (page - 1) * ps;
        if (what == Unreached::MessagesTop) ASSERT_EQ(uint8_t(bytes[at]), 0x05) << "the messages span several pages";
        for (size_t p = page; p < page + count; ++p) {
            if (!holdsLines(p)) continue;
            const std::string_view held = std::string_view(bytes).substr((p - 1) * ps, ps);
            for (const auto& k : history)
                if (held.find(k.id) != std::string_view::npos) lostIds.insert(k.id);
        }
        lostPages = count;
        switch (what) {
            case Unreached::MessagesTop:
                for (size_t i = 0; i < ps; ++i) bytes[at + i] = char(0xA5 ^ (i * 31));
                break;
            case Unreached::LastPageCut:
            case Unreached::TailCutIntoLines: bytes.resize(at); break;
            case Unreached::FirstAndSettingsPages:
                ASSERT_FALSE(holdsLines(size_t(settingsRoot)));
                std::fill_n(bytes.begin() + long(settingsRoot - 1) * long(ps), ps, '\0');
                lostPages = 2;
                [[fallthrough]];
            case Unreached::FirstPage: std::fill_n(bytes.begin() + long(at), ps, '\0'); break;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        ASSERT_TRUE(out.good());
    }

    std::vector<Kept> history;
    std::set<std::string> lostIds;
    size_t lostPages = 0;
};

// The traveller's phone kept a long history with 王小九 (texts, pictures and
// voices both ways) and two lines still waiting to go; the program ended and
// the store was damaged (beside the lines' own pages, or cut into them). At
// the next start the store is kept aside and made afresh, the chat stays
// signed in (or, its settings' page lost, asks for the sign-in as before),
// every line on a whole page is there in its order, the phone says on stderr
// how many were carried and what could not be read, and the waiting lines go
// once.
TEST_P(ChatStoreUnreached, EveryLineOnAWholePageIsCarriedAndTheWaitingOnesGoOnce) {
    const Unreached what = GetParam();
    chat().setServiceUrl(relayUrl(), 0, 1);
    ASSERT_NO_FATAL_FAILURE(signInAndSay(kFirst));
    endProgram();
    ASSERT_NO_FATAL_FAILURE(keepMixedHistory());
    ASSERT_NO_FATAL_FAILURE(damageUnreached(what));
    if (what == Unreached::TailCutIntoLines) EXPECT_FALSE(lostIds.empty()) << "the cut takes lines";
    else if (what != Unreached::LastPageCut) EXPECT_TRUE(lostIds.empty()) << "the lines' own pages are whole";

    const bool signInLost = what == Unreached::FirstAndSettingsPages;
    testing::internal::CaptureStderr();
    startAgain(relayUrl());
    // With the sign-in's page lost, the person is asked for it, as before.
    if (signInLost) expectAskedToSignIn();
    const bool keptOnce = until([&] { return keptAside() == 1; });
    if (!signInLost) exchange();
    const std::string said = testing::internal::GetCapturedStderr();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(keptOnce) << said;
    if (signInLost) {
        ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen());
        exchange();
    } else {
        EXPECT_TRUE(net::SignedInState::isSignedIn());
        EXPECT_TRUE(chat().isLoggedIn());
        EXPECT_EQ(root->needLoginCalls, 0);
        EXPECT_TRUE(toasts().empty()) << testing::PrintToString(toasts());
    }

    // Every line on a whole page, in its order (the first line said, between
    // the history and the waiting lines, lies on a page of the first run's).
    std::vector<std::string> expected;
    size_t carried = 1;
    for (const auto& k : history)
        if (!lostIds.count(k.id)) expected.push_back(k.id);
    carried += expected.size();
    std::vector<std::string> held;
    auto conv = chat().existingConversation(kSampleGuide);
    ASSERT_TRUE(conv);
    bool firstHeld = false;
    for (const auto& m : conv->loadAllMessages()) {
        if (m->firstBody() && m->firstBody()->text == kFirst) firstHeld = true;
        else held.push_back(m->messageId);
    }
    EXPECT_TRUE(firstHeld);
    EXPECT_EQ(held, expected);
    for (const auto& m : conv->loadAllMessages()) {
        auto k = std::find_if(history.begin(), history.end(), [&](const Kept& h) { return h.id == m->messageId; });
        if (k == history.end()) continue;
        ASSERT_TRUE(m->firstBody());
        EXPECT_EQ(m->firstBody()->kind, k->kind) << k->id;
        if (k->kind == BodyKind::Text) EXPECT_EQ(m->firstBody()->text, k->text);
    }
    EXPECT_NE(said.find("chat: " + std::to_string(carried) + " lines of the damaged store carried into the fresh one"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(std::to_string(lostPages) + " of its"), std::string::npos) << said;

    // 聊天 lists the conversation with its newest line.
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kChatTabTag)).ok);
    advance(0.5);
    std::string newest = kFirst;
    for (const auto& k : history)
        if (k.waiting && !lostIds.count(k.id)) newest = k.text;
    EXPECT_TRUE(driver().find(ViewQuery::text(newest))) << newest;
    openChat(kSampleGuide, guideCard());
    exchange();
    typeAndSend("又来了");
    exchange();
    const auto typed = lastModel();
    ASSERT_TRUE(typed);
    ASSERT_NO_FATAL_FAILURE(guideSays("收到了"));
    ASSERT_TRUE(shows("收到了")) << "received";
    for (size_t i = history.size() - 2; i < history.size(); ++i)
        EXPECT_EQ(inHistory(history[i].id), lostIds.count(history[i].id) ? 0 : 1) << "waiting line " << i << ", sent once";
    EXPECT_EQ(inHistory(typed->messageId()), 1);
    EXPECT_EQ(authorlessRows(), 0u);
    EXPECT_EQ(keptAside(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Damage, ChatStoreUnreached,
                         ::testing::Values(Unreached::MessagesTop, Unreached::LastPageCut, Unreached::TailCutIntoLines,
                                           Unreached::FirstPage, Unreached::FirstAndSettingsPages),
                         [](const ::testing::TestParamInfo<Unreached>& info) -> std::string {
                             switch (info.param) {
                                 case Unreached::MessagesTop: return "MessagesTop";
                                 case Unreached::LastPageCut: return "LastPageCut";
                                 case Unreached::TailCutIntoLines: return "TailCutIntoLines";
                                 case Unreached::FirstPage: return "FirstPage";
                                 case Unreached::FirstAndSettingsPages: return "FirstAndSettingsPages";
                             }
                             return "Unknown";
                         });

// The damage is found while the start's first poll and the send of the line
// that waited are with the relay, their answers held. The repair keeps both:
// the poll's answer is taken and the chat polls on, and the send's answer
// marks the line delivered in the fresh store; it went once.
TEST_F(ChatStoreDamaged, APollAndASendUnderWayAtTheRepairAreAnsweredAndTheChatPollsOn) {
    testsupport::RelayProxy relay{relayUrl()};
    chat().setServiceUrl(relay.base(), 0, 1);
    ASSERT_NO_FATAL_FAILURE(signInAndSay(kFirst));
    endProgram();
    ASSERT_NO_FATAL_FAILURE(keepHistory());
    // The oldest lines' page: the start reads the newest and the line that waits, and sends it.
    ASSERT_NO_FATAL_FAILURE(damage(Damaged::MessagesPage));
    ASSERT_FALSE(lost.count(kWaiting));

    relay.hold("/im/poll");
    relay.hold("/im/send");
    startAgain(relay.base());
    ASSERT_TRUE(until([&] { return relay.waiting() == 2 && keptAside() == 1; }))
        << "waiting " << relay.waiting() << ", kept aside " << keptAside();
    relay.release();
    exchange();
    EXPECT_TRUE(net::SignedInState::isSignedIn());
    EXPECT_TRUE(chat().isLoggedIn());
    EXPECT_EQ(root->needLoginCalls, 0);

    openChat(kSampleGuide, guideCard());
    exchange();
    auto shown = shownLines();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), (Line{kWaiting, true, 2}));
    EXPECT_EQ(inHistory(waitingId), 1);
    size_t sends = 0;
    for (const auto& r : relay.requestsTo("/im/send"))
        sends += Value::parse(r.body).value_or(Value())["message"]["id"].stringValue() == waitingId;
    EXPECT_EQ(sends, 1u) << "asked once";
    ASSERT_NO_FATAL_FAILURE(guideSays("收到了"));
    ASSERT_TRUE(shows("收到了")) << "received";
}

}  // namespace
