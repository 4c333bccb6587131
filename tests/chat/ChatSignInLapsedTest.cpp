// A phone still signed in whose chat has no sign-in: the relay refuses the
// kept session (the sample started afresh), the chat's store is lost, or the
// sign-in was made where no messaging service answered. The person is told
// "登录失效，请重新登录！" and the log-in screen comes; signed in again, the
// account's earlier lines are there and what it writes goes once, as its own.
// No line is ever kept or drawn without its author.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "SampleData.h"
#include "SampleServer.h"
#include "account/YTNewLogonViewController.h"
#include "chat/SampleChatFixture.h"
#include "net/SignedInState.h"
#include "platform/foundation/Crypto.h"
#include "platform/store/Database.h"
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

}  // namespace
