// One phone beside a sample started afresh. A person registers on the
// screens, signs in, writes to 咨询客服 and to 王小九, and signs out; the
// program ends, the data folder's sample-server/ is removed and the program
// starts again; another person registers in the fresh world and signs in on
// the same phone. The second person's chats hold nothing of the first's, and
// on 王小九's phone each person's lines stay in a conversation of their own.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "account/YTNewLogonViewController.h"
#include "account/YTNewRegisterViewController.h"
#include "account/YTRegister_PwdViewController.h"
#include "account/YTSetUpViewController.h"
#include "chat/SampleChatFixture.h"
#include "net/SignedInState.h"
#include "platform/foundation/Crypto.h"
#include "platform/store/Database.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleServerProcess.h"
#include "support/TempDir.h"
#include "support/Waits.h"

using namespace plat;

namespace {

class ChatFreshSample : public chattest::SampleChatFixture {
protected:
    void SetUp() override {
        SampleChatFixture::SetUp();
        desk = serviceAccount(0);
        UserDefaults::standard().setObject(
            "AreaCode", Value::object({{"shortCode", "CN"}, {"code", "86"}, {"chinese", "中国"}, {"english", "China"}}));
    }
    void TearDown() override {
        if (guidePhone) guidePhone->resetForTests();
        guidePhone.reset();
        SampleChatFixture::TearDown();
        sample.reset();
        process.reset();
    }

    // The sample server's folder inside the phone's data folder, as the program keeps it.
    std::string sampleFolder() const { return dataDir->path() + "/sample-server"; }
    // The program starts: its sample server on that folder (in a process of
    // its own, on the port it had, when `asProcess`), the screens and the chat talking to it.
    void startProgram() {
        if (asProcess)
            process = std::make_unique<testsupport::ServerProcess>(sampleFolder(), process ? process->port() : 0);
        else
            sample = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact, sampleFolder());
        Bundle::main().set("baseUrl", samplePlace());
        chat().setServiceUrl(relayUrl(), 0, 1);
        launch();
    }
    // The program ends: its window (the log-in screen over it) goes with it;
    // a sample server of its own process is killed.
    void endProgram() {
        screen.reset();
        nav.reset();
        root.reset();
        chat().resetForTests();
        sample.reset();
        if (process) process->kill();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }
    std::string samplePlace() const { return process ? "127.0.0.1:" + std::to_string(process->port()) : sample->hostPort(); }
    std::string relayUrl() const { return "http://" + samplePlace(); }

    // Runs requests and polls (the phone's and 王小九's), the clock moving a
    // step at a time (toasts and transitions run out), until the condition
    // holds; bounded by the wait a loaded machine's server may take.
    bool exchangeUntil(const std::function<bool()>& done, double step = 1) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kServerWait);
        while (!done()) {
            if (std::chrono::steady_clock::now() > bound) return false;
            RunLoop::main().runUntil(done, 0.1);
            if (!done()) advance(step);
        }
        return true;
    }
    bool screenComes(const std::string& name) {
        return exchangeUntil([&] { return topScreen() == name; }, 0.25);
    }

    // 我的 while signed out: the log-in screen; 快速注册 with the number and
    // the code the sample sends; the password twice and 完成注册.
    void registerOnScreens(const std::string& phone) {
        ASSERT_FALSE(net::SignedInState::isSignedIn());
        // A log-in screen on its way in (a start signed out) comes first.
        advance(1);
        settle();
        if (topScreen() != "YTNewLogonViewController") {
            nav->popToRootViewControllerAnimated(false);
            advance(0.5);
            const auto tapped = driver().tap(ViewQuery::tagged(YTTabBarViewController::kMyTabTag));
            ASSERT_TRUE(tapped.ok) << tapped.error << " on " << topScreen();
        }
        ASSERT_TRUE(screenComes("YTNewLogonViewController")) << topScreen();
        advance(0.5);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(3507)).ok);  // 快速注册
        advance(0.5);
        ASSERT_EQ(topScreen(), "YTNewRegisterViewController");
        typeInto(ViewQuery::tagged(3603), phone);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(3604)).ok);  // the code
        idle();
        advance(0.6);
        typeInto(ViewQuery::tagged(3605), sample::kSmsCode);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(3607)).ok);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(3610)).ok);
        ASSERT_TRUE(screenComes("YTRegister_PwdViewController")) << topScreen();
        advance(0.5);
        auto step2 = std::dynamic_pointer_cast<YTRegister_PwdViewController>(window->topViewController());
        ASSERT_TRUE(step2);
        for (const auto& field : {step2->passwrodTxt, step2->pwdTxt}) typeInto(field, kPassword);
        ASSERT_TRUE(driver().tap(ViewQuery::text("完成注册")).ok);
        ASSERT_TRUE(screenComes("YTNewLogonViewController")) << topScreen();
        advance(1);
    }
    // The number and password on the log-in screen, and 登录: signed in, the
    // chat logged in under the messaging id the world gave the account.
    void signInOnLogInScreen(const std::string& phone) {
        auto logon = std::dynamic_pointer_cast<YTNewLogonViewController>(window->topViewController());
        ASSERT_TRUE(logon) << topScreen();
        logon->phoneTxt->setText("");
        typeInto(logon->phoneTxt, phone);
        typeInto(logon->pwdTxt, kPassword);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(3506)).ok);
        ASSERT_TRUE(exchangeUntil([&] {
            return net::SignedInState::isSignedIn() && chat().isLoggedIn() &&
                   chat().currentUsername() == net::SignedInState::userField("hx_id") &&
                   topScreen() != "YTNewLogonViewController";
        }, 0.25)) << topScreen();
        advance(1);
        ASSERT_EQ(net::SignedInState::userField("user_id"), phone);
    }
    void typeInto(const ViewQuery& q, const std::string& text) {
        auto target = driver().find(q);
        ASSERT_TRUE(target) << q.describe();
        typeInto(target, text);
    }
    void typeInto(const ViewPtr& field, const std::string& text) {
        ASSERT_TRUE(driver().tap(field).ok);
        ASSERT_TRUE(driver().type(text, field).ok);
        if (auto f = std::dynamic_pointer_cast<TextField>(field)) f->pressReturn();
        advance(0.3);
    }

    // 聊天, then the 咨询客服 row.
    void openDeskChat() {
        screen.reset();
        nav->popToRootViewControllerAnimated(false);
        advance(0.5);
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kChatTabTag)).ok);
        advance(0.5);
        ASSERT_TRUE(driver().tap(ViewQuery::text("咨询客服")).ok);
        advance(0.5);
        screen = std::dynamic_pointer_cast<ChatViewController>(window->topViewController());
        ASSERT_TRUE(screen) << topScreen();
        ASSERT_EQ(screen->chatter(), desk);
        settle();
    }
    // The line written in the open chat and delivered.
    void say(const std::string& text) {
        typeAndSend(text);
        ASSERT_TRUE(exchangeUntil([&] { return lastModel() && lastModel()->content == text && lastModel()->status() == 2; }))
            << text;
    }
    // The lines the open chat shows: text, and whether drawn as the person's own.
    std::vector<std::pair<std::string, bool>> shownLines() const {
        std::vector<std::pair<std::string, bool>> lines;
        for (const auto& r : screen->dataSource())
            if (r.model) lines.emplace_back(r.model->content, r.model->isSender);
        return lines;
    }
    // 设置 → 注销登录 → 确定: the log-in screen comes.
    void signOutInSettings() {
        screen.reset();
        ASSERT_NO_FATAL_FAILURE(confirmSignOutInSettings());
        ASSERT_TRUE(screenComes("YTNewLogonViewController")) << topScreen();
        advance(0.5);
        ASSERT_FALSE(net::SignedInState::isSignedIn());
    }

    // 王小九's own phone (a device of its own), signed in to the messaging
    // service of the sample now running: after a fresh start the new relay
    // knows none of its sessions, so it signs in again, its store kept.
    void guideSignsIn() {
        if (guidePhone) guidePhone->resetForTests();
        guidePhone = std::make_unique<ChatClient>(guideDevice.path());
        guidePhone->setServiceUrl(relayUrl(), 0, 1);
        std::optional<ChatError> error{ChatError{-1, ""}};
        guidePhone->login(kSampleGuide, md5Hex(sample::kGuidePassword),
                          [&](const Value&, const std::optional<ChatError>& e) { error = e; });
        ASSERT_TRUE(until([&] { return !error || error->code != -1; }));
        ASSERT_FALSE(error) << error->code;
    }
    // The texts of the lines 王小九's phone keeps in its conversation with that account, with their senders.
    std::vector<std::pair<std::string, std::string>> guideKeeps(const std::string& hx) {
        std::vector<std::pair<std::string, std::string>> lines;
        if (auto c = guidePhone->existingConversation(hx))
            for (const auto& m : c->loadAllMessages()) lines.emplace_back(m->firstBody() ? m->firstBody()->text : "", m->from);
        return lines;
    }

    // Whether the phone's store keeps that message under that owner.
    size_t storedUnder(const std::string& owner, const std::string& id) {
        Database store;
        if (!store.open(chat().storePath())) return 0;
        auto st = store.prepare("SELECT COUNT(*) FROM messages WHERE owner = ? AND id = ?");
        st.bindAll({owner, id});
        return st.step() ? size_t(st.integer(0)) : 0;
    }

    static constexpr const char* kPassword = "abc_123";
    std::string desk;
    std::unique_ptr<sample::SampleServer> sample;
    bool asProcess = false;
    std::unique_ptr<testsupport::ServerProcess> process;
    testsupport::TempDir guideDevice;
    std::unique_ptr<ChatClient> guidePhone;
};

TEST_F(ChatFreshSample, APersonOfAFreshSampleSeesNoneOfAnEarlierWorldsPersonsLinesAndTheGuideKeepsThemApart) {
    const std::string secret = "乙的秘密-2718", toGuide = "甲问王小九", secondToGuide = "乙问王小九";
    startProgram();
    ASSERT_NO_FATAL_FAILURE(guideSignsIn());

    // The first person.
    ASSERT_NO_FATAL_FAILURE(registerOnScreens("13712340001"));
    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen("13712340001"));
    const std::string first = net::SignedInState::userField("hx_id");
    ASSERT_EQ(first, "yt" + net::SignedInState::userField("uid"));
    ASSERT_NO_FATAL_FAILURE(openDeskChat());
    ASSERT_NO_FATAL_FAILURE(say(secret));
    const std::string secretId = lastModel()->messageId();
    openChat(kSampleGuide, Value::object({{"uid", "1001"}, {"realName", "王小九"}, {"area_city", "101"},
                                          {"hx_id", kSampleGuide}, {"back_order", "1"}, {"accType", "1"}, {"icon", ""}}));
    ASSERT_NO_FATAL_FAILURE(say(toGuide));
    ASSERT_TRUE(exchangeUntil([&] { return guideKeeps(first).size() == 1; }));
    ASSERT_NO_FATAL_FAILURE(signOutInSettings());

    // The program ends, the sample's folder goes, and the program starts again.
    endProgram();
    ASSERT_TRUE(std::filesystem::remove_all(sampleFolder()) > 0);
    startProgram();
    ASSERT_NO_FATAL_FAILURE(guideSignsIn());

    // The second person, on the same phone.
    ASSERT_NO_FATAL_FAILURE(registerOnScreens("13712340002"));
    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen("13712340002"));
    const std::string second = net::SignedInState::userField("hx_id");
    EXPECT_EQ(second, "yt" + net::SignedInState::userField("uid"));
    EXPECT_NE(second, first) << "the fresh world gave the earlier world's messaging id again";
    exchange();

    // 聊天: nothing of the first person's, in the list or in 咨询客服.
    nav->popToRootViewControllerAnimated(false);
    advance(0.5);
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kChatTabTag)).ok);
    advance(0.5);
    for (const auto& text : {secret, toGuide}) EXPECT_FALSE(driver().find(ViewQuery::text(text))) << text;
    for (const auto& c : chat().loadAllConversationsFromDatabase())
        for (const auto& m : c->loadAllMessages()) {
            EXPECT_NE(m->from, first) << c->chatter();
            EXPECT_NE(m->firstBody() ? m->firstBody()->text : "", secret) << c->chatter();
        }
    ASSERT_NO_FATAL_FAILURE(openDeskChat());
    EXPECT_TRUE(shownLines().empty()) << shownLines().size() << " lines";
    EXPECT_FALSE(driver().find(ViewQuery::text(secret)));
    // What the second person writes is drawn as theirs, alone.
    ASSERT_NO_FATAL_FAILURE(say("乙的第一句"));
    EXPECT_EQ(shownLines(), (std::vector<std::pair<std::string, bool>>{{"乙的第一句", true}}));
    openChat(kSampleGuide, Value::object({{"uid", "1001"}, {"realName", "王小九"}, {"area_city", "101"},
                                          {"hx_id", kSampleGuide}, {"back_order", "1"}, {"accType", "1"}, {"icon", ""}}));
    EXPECT_TRUE(shownLines().empty());
    ASSERT_NO_FATAL_FAILURE(say(secondToGuide));
    EXPECT_EQ(shownLines(), (std::vector<std::pair<std::string, bool>>{{secondToGuide, true}}));

    // The first person's lines stay on the phone, under the first person alone.
    EXPECT_EQ(storedUnder(first, secretId), 1u);
    EXPECT_EQ(storedUnder(second, secretId), 0u);

    // 王小九's phone: one conversation a person, each with that person's line only.
    ASSERT_TRUE(exchangeUntil([&] { return guideKeeps(second).size() == 1; }));
    EXPECT_EQ(guideKeeps(first), (std::vector<std::pair<std::string, std::string>>{{toGuide, first}}));
    EXPECT_EQ(guideKeeps(second), (std::vector<std::pair<std::string, std::string>>{{secondToGuide, second}}));
    std::set<std::string> chatters;
    for (const auto& c : guidePhone->loadAllConversationsFromDatabase()) {
        chatters.insert(c->chatter());
        for (const auto& m : c->loadAllMessages()) EXPECT_TRUE(m->from == c->chatter() || m->from == kSampleGuide) << c->chatter();
    }
    EXPECT_EQ(chatters, (std::set<std::string>{first, second}));
}

// ---- a store set back ----------------------------------------------------------

// The sample's folder put back from a copy made before a person registered,
// or its log cut to nothing by a crash: the next person to register takes
// none of the lost account's numbers, nor its lines, nor what was waiting for it.
enum class SetBack { CopyPutBack, LogCut };

class ChatSampleSetBack : public ChatFreshSample, public ::testing::WithParamInterface<SetBack> {
protected:
    std::string storeFile() const { return sampleFolder() + "/" + sample::SampleWorld::kStoreFile; }
    // What the log holds goes into the store file, the log emptied, with the
    // server stopped: all that follows is in the log alone.
    bool checkpoint() {
        process->pause();
        bool emptied = false;
        {
            Database db;
            if (db.open(storeFile())) {
                auto st = db.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
                emptied = st.step() && st.integer(0) == 0;
            }
        }
        process->resume();
        return emptied;
    }
    MessagePtr guideKept(const std::string& hx, const std::string& id) {
        if (auto c = guidePhone->existingConversation(hx))
            for (const auto& m : c->loadAllMessages())
                if (m->messageId == id) return m;
        return nullptr;
    }
};

TEST_P(ChatSampleSetBack, TheNextPersonTakesNoneOfTheLostAccountsIdsLinesOrWaitingLines) {
    namespace fs = std::filesystem;
    const std::string firstLine = "甲的第一句", secondLine = "甲的第二句", waiting = "王小九给甲的留言";
    const std::string firstPhone = "13712360001", secondPhone = "13712360002";
    asProcess = true;
    startProgram();
    ASSERT_NO_FATAL_FAILURE(guideSignsIn());

    // The operator copies the folder aside (or the log starts empty).
    testsupport::TempDir aside;
    if (GetParam() == SetBack::CopyPutBack) {
        process->pause();
        fs::copy(sampleFolder(), aside.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        process->resume();
    } else {
        bool emptied = false;
        for (int i = 0; i < 50 && !emptied; ++i)
            if (!(emptied = checkpoint())) RunLoop::main().runUntil([] { return false; }, 0.1);
        ASSERT_TRUE(emptied);
    }

    // Person A registers and writes two lines to 王小九, who takes both.
    ASSERT_NO_FATAL_FAILURE(registerOnScreens(firstPhone));
    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen(firstPhone));
    const std::string first = net::SignedInState::userField("hx_id"), firstUid = net::SignedInState::userField("uid");
    const Value guideUser = Value::object({{"uid", "1001"}, {"realName", "王小九"}, {"area_city", "101"},
                                           {"hx_id", kSampleGuide}, {"back_order", "1"}, {"accType", "1"}, {"icon", ""}});
    openChat(kSampleGuide, guideUser);
    ASSERT_NO_FATAL_FAILURE(say(firstLine));
    ASSERT_NO_FATAL_FAILURE(say(secondLine));
    ASSERT_TRUE(exchangeUntil([&] { return guideKeeps(first).size() == 2; }));
    ASSERT_NO_FATAL_FAILURE(signOutInSettings());

    // Everything ends (the server killed); 王小九 writes to A meanwhile, his line waiting on his phone.
    endProgram();
    const MessagePtr toFirst = guidePhone->sendMessage(Message::make(first, MessageBody::makeText(waiting)));
    const std::string waitingId = toFirst->messageId;
    for (int i = 0; i < 3; ++i) {
        RunLoop::main().runUntil([] { return false; }, 0.1);
        advance(0.5);
    }
    ASSERT_TRUE(guideKept(first, waitingId));
    ASSERT_NE(guideKept(first, waitingId)->deliveryState, DeliveryState::Delivered);
    guidePhone->resetForTests();
    guidePhone.reset();

    // The store is set back.
    if (GetParam() == SetBack::CopyPutBack) {
        fs::remove_all(sampleFolder());
        fs::copy(aside.path(), sampleFolder(), fs::copy_options::recursive);
    } else {
        const std::string log = storeFile() + "-wal";
        std::error_code ec;
        ASSERT_GT(fs::file_size(log, ec), 0u) << "the log holds what followed";
        fs::resize_file(log, 0);
    }
    startProgram();
    const Value keptAfter = testsupport::keptWorld(sampleFolder());
    ASSERT_TRUE(keptAfter["accounts"].isArray());
    for (const auto& a : keptAfter["accounts"].items())
        ASSERT_NE(a["phone"].stringValue(), firstPhone) << "the lost account is lost";

    // Person B registers on the same phone: numbers of its own, an empty chat.
    ASSERT_NO_FATAL_FAILURE(registerOnScreens(secondPhone));
    ASSERT_NO_FATAL_FAILURE(signInOnLogInScreen(secondPhone));
    const std::string second = net::SignedInState::userField("hx_id"), secondUid = net::SignedInState::userField("uid");
    EXPECT_EQ(second, "yt" + secondUid);
    EXPECT_EQ(secondUid.size(), 15u) << secondUid;
    EXPECT_NE(secondUid, firstUid);
    EXPECT_NE(second, first);
    exchange();
    openChat(kSampleGuide, guideUser);
    EXPECT_TRUE(shownLines().empty()) << shownLines().size() << " lines";

    // 王小九's phone starts again: his waiting line goes, to A's id, never to B.
    ASSERT_NO_FATAL_FAILURE(guideSignsIn());
    ASSERT_TRUE(exchangeUntil([&] {
        const MessagePtr m = guideKept(first, waitingId);
        return m && m->deliveryState != DeliveryState::Delivering && m->deliveryState != DeliveryState::Pending;
    }));
    ASSERT_NO_FATAL_FAILURE(say("乙问王小九"));
    ASSERT_TRUE(exchangeUntil([&] { return guideKeeps(second).size() == 1; }));
    exchange(4);
    EXPECT_EQ(shownLines(), (std::vector<std::pair<std::string, bool>>{{"乙问王小九", true}}));
    for (const auto& text : {firstLine, secondLine, waiting}) EXPECT_FALSE(driver().find(ViewQuery::text(text))) << text;
    for (const auto& c : chat().loadAllConversationsFromDatabase())
        for (const auto& m : c->loadAllMessages()) {
            const std::string text = m->firstBody() ? m->firstBody()->text : "";
            if (m->to == second || m->from == second)
                for (const auto& t : {firstLine, secondLine, waiting}) EXPECT_NE(text, t) << c->chatter();
        }

    // 王小九 keeps two conversations, each with its own person's lines.
    std::set<std::string> chatters;
    for (const auto& c : guidePhone->loadAllConversationsFromDatabase()) chatters.insert(c->chatter());
    EXPECT_EQ(chatters, (std::set<std::string>{first, second}));
    EXPECT_EQ(guideKeeps(second), (std::vector<std::pair<std::string, std::string>>{{"乙问王小九", second}}));
    const auto firstKept = guideKeeps(first);
    ASSERT_EQ(firstKept.size(), 3u);
    EXPECT_EQ(firstKept[0], std::make_pair(firstLine, first));
    EXPECT_EQ(firstKept[1], std::make_pair(secondLine, first));
    EXPECT_EQ(firstKept[2], std::make_pair(waiting, std::string(kSampleGuide)));
}

INSTANTIATE_TEST_SUITE_P(Roads, ChatSampleSetBack, ::testing::Values(SetBack::CopyPutBack, SetBack::LogCut),
                         [](const ::testing::TestParamInfo<SetBack>& info) {
                             return std::string(info.param == SetBack::CopyPutBack ? "CopyPutBack" : "LogCut");
                         });

}  // namespace
