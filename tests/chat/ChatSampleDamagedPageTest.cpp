// The traveller signed in on the program beside the sample server (in a
// process of its own, its folder kept). She writes to 王小九 while his phone
// is away, so her lines wait on the relay; the server ends and one 4096-byte
// block of its store is zeroed, as a failing disk does, on a page that holds
// none of her records. At the next start she is still signed in (nothing asks for a
// sign-in), her waiting lines reach 王小九 once, and 聊天消息同步 succeeds.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "SampleData.h"
#include "SampleWorld.h"
#include "account/YTNewLogonViewController.h"
#include "account/YTSetUpViewController.h"
#include "chat/SampleChatFixture.h"
#include "net/SignedInState.h"
#include "platform/foundation/Crypto.h"
#include "platform/store/Database.h"
#include "platform/store/PageSalvage.h"
#include "screenkit/Toast.h"
#include "support/SampleServerProcess.h"
#include "support/TempDir.h"
#include "support/Waits.h"

using namespace plat;

namespace {

// Which page of the closed store has a block zeroed: a leaf of others'
// records, the records table's top page, or its key index's root.
enum class Page { OthersLeaf, RecordsTop, KeyIndexRoot };

class ChatSampleDamagedPage : public chattest::SampleChatFixture, public ::testing::WithParamInterface<Page> {
protected:
    void SetUp() override {
        SampleChatFixture::SetUp();
        UserDefaults::standard().setObject(
            "AreaCode", Value::object({{"shortCode", "CN"}, {"code", "86"}, {"chinese", "中国"}, {"english", "China"}}));
    }
    void TearDown() override {
        if (guidePhone) guidePhone->resetForTests();
        guidePhone.reset();
        SampleChatFixture::TearDown();
        process.reset();
    }

    std::string sampleFolder() const { return dataDir->path() + "/sample-server"; }
    std::string storeFile() const { return sampleFolder() + "/" + sample::SampleWorld::kStoreFile; }
    std::string relayUrl() const { return process->base(); }

    // The program starts beside its sample server, on the port it had.
    void startProgram() {
        process = std::make_unique<testsupport::ServerProcess>(sampleFolder(), process ? process->port() : 0);
        Bundle::main().set("baseUrl", "127.0.0.1:" + std::to_string(process->port()));
        chat().setServiceUrl(relayUrl(), 0, 1);
        launch();
    }
    // The program ends and its server is killed, as a crash leaves it.
    void endProgram() {
        screen.reset();
        nav.reset();
        root.reset();
        chat().resetForTests();
        process->kill();
        window = std::make_shared<Window>();
        window->makeKeyAndVisible();
    }

    // Requests and polls run, the clock a step at a time, until the
    // condition holds; every toast in sight meanwhile is noted.
    bool exchangeUntil(const std::function<bool()>& done, double step = 1) {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kServerWait);
        for (;;) {
            for (const auto& t : toast::textsInSight(*window)) toastsSeen.insert(t);
            if (done()) return true;
            if (std::chrono::steady_clock::now() > bound) return false;
            RunLoop::main().runUntil(done, 0.1);
            if (!done()) advance(step);
        }
    }
    void typeInto(const ViewPtr& field, const std::string& text) {
        ASSERT_TRUE(driver().tap(field).ok);
        ASSERT_TRUE(driver().type(text, field).ok);
        if (auto f = std::dynamic_pointer_cast<TextField>(field)) f->pressReturn();
        advance(0.3);
    }
    // 我的 while signed out, then the number, the password and 登录.
    void signInOnScreens() {
        ASSERT_FALSE(net::SignedInState::isSignedIn());
        advance(1);
        settle();
        if (topScreen() != "YTNewLogonViewController") {
            nav->popToRootViewControllerAnimated(false);
            advance(0.5);
            const auto tapped = driver().tap(ViewQuery::tagged(YTTabBarViewController::kMyTabTag));
            ASSERT_TRUE(tapped.ok) << tapped.error << " on " << topScreen();
        }
        ASSERT_TRUE(exchangeUntil([&] { return topScreen() == "YTNewLogonViewController"; }, 0.25)) << topScreen();
        advance(0.5);
        auto logon = std::dynamic_pointer_cast<YTNewLogonViewController>(window->topViewController());
        ASSERT_TRUE(logon);
        logon->phoneTxt->setText("");
        ASSERT_NO_FATAL_FAILURE(typeInto(logon->phoneTxt, sample::kTravellerPhone));
        ASSERT_NO_FATAL_FAILURE(typeInto(logon->pwdTxt, sample::kTravellerPassword));
        ASSERT_TRUE(driver().tap(ViewQuery::tagged(3506)).ok);
        ASSERT_TRUE(exchangeUntil([&] {
            return net::SignedInState::isSignedIn() && chat().isLoggedIn() && chat().currentUsername() == kTraveller &&
                   topScreen() != "YTNewLogonViewController";
        }, 0.25)) << topScreen();
        advance(1);
    }
    // The line written in the open chat and delivered to the relay.
    void say(const std::string& text) {
        typeAndSend(text);
        ASSERT_TRUE(exchangeUntil([&] { return lastModel() && lastModel()->content == text && lastModel()->status() == 2; }))
            << text;
    }
    std::vector<std::string> shownLines() const {
        std::vector<std::string> lines;
        for (const auto& r : screen->dataSource())
            if (r.model) lines.push_back(r.model->content);
        return lines;
    }
    void openGuideChat() {
        screen.reset();
        nav->popToRootViewControllerAnimated(false);
        advance(0.5);
        openChat(kSampleGuide, Value::object({{"uid", "1001"}, {"realName", "王小九"}, {"area_city", "101"},
                                              {"hx_id", kSampleGuide}, {"back_order", "1"}, {"accType", "1"}, {"icon", ""}}));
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
        ASSERT_TRUE(exchangeUntil(
            [&] { return toast::visibleTexts(settings->view()) == std::vector<std::string>{"消息同步成功"}; }, 0.2))
            << testing::PrintToString(toast::visibleTexts(settings->view()));
        nav->popViewControllerAnimated(false);
        advance(0);
    }

    // 王小九's own phone (a device of its own), signed in to the relay.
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
    std::vector<std::string> guideKeeps() {
        std::vector<std::string> lines;
        if (auto c = guidePhone->existingConversation(kTraveller))
            for (const auto& m : c->loadAllMessages()) lines.push_back(m->firstBody() ? m->firstBody()->text : "");
        return lines;
    }

    // The closed store with everything of its log in the file itself, so the
    // page zeroed is the only copy of what it held.
    void checkpoint() {
        Database db;
        ASSERT_TRUE(db.open(storeFile()));
        auto st = db.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
        ASSERT_TRUE(st.step());
        ASSERT_EQ(st.integer(0), 0);
    }
    int64_t rootOf(const std::string& name) {
        Database db;
        EXPECT_TRUE(db.openReadOnly(storeFile()));
        auto st = db.prepare("SELECT rootpage FROM sqlite_master WHERE name = ?");
        st.bindAll({name});
        return st.step() ? st.integer(0) : 0;
    }
    // The page to zero, read off the closed store by the page reader. A leaf
    // of others' records: the first none of whose records is the
    // traveller's (her account, its number, her sign-ins, relay session,
    // events and history all name her uid, number or messaging id).
    uint32_t choosePage(const Salvage& read) {
        if (GetParam() == Page::RecordsTop) return uint32_t(rootOf("records"));
        if (GetParam() == Page::KeyIndexRoot) return uint32_t(rootOf("sqlite_autoindex_records_1"));
        const auto hers = [](const std::string& text) {
            for (const std::string mark : {std::string(sample::kTravellerUid), std::string(sample::kTravellerPhone)})
                if (text == mark || text.find('"' + mark + '"') != std::string::npos) return true;
            return text.find(kTraveller) != std::string::npos;
        };
        std::map<uint32_t, bool> othersOnly;
        for (const auto& row : read.rows) {
            if (row.table != "records") continue;
            bool mine = false;
            for (const auto& v : row.values)
                if (const auto* text = std::get_if<std::string>(&v)) mine = mine || hers(*text);
            auto [at, fresh] = othersOnly.try_emplace(row.page, !mine);
            at->second = at->second && !mine;
        }
        for (const auto& [page, others] : othersOnly)
            if (others && page > 1) return page;
        return 0;
    }
    // The kind byte of a page's header (13 a table leaf, 5 a table's inner page, 2 and 10 an index's).
    int pageKind(uint32_t page, uint32_t size) {
        std::ifstream in(storeFile(), std::ios::binary);
        in.seekg(std::streamoff(page - 1) * size + (page == 1 ? 100 : 0));
        char kind = 0;
        in.read(&kind, 1);
        return in ? int(uint8_t(kind)) : -1;
    }

    std::set<std::string> toastsSeen;
    std::unique_ptr<testsupport::ServerProcess> process;
    testsupport::TempDir guideDevice;
    std::unique_ptr<ChatClient> guidePhone;
};

TEST_P(ChatSampleDamagedPage, TheTravellerStaysSignedInAndHerWaitingLinesReachTheGuideOnce) {
    namespace fs = std::filesystem;
    const std::vector<std::string> waiting = {"坏页-第一句", "坏页-第二句", "坏页-第三句"};
    startProgram();
    ASSERT_NO_FATAL_FAILURE(guideSignsIn());
    ASSERT_NO_FATAL_FAILURE(signInOnScreens());
    ASSERT_EQ(net::SignedInState::userField("user_id"), sample::kTravellerPhone);

    // One line 王小九 takes, then his phone is away and three wait on the relay.
    ASSERT_NO_FATAL_FAILURE(openGuideChat());
    ASSERT_NO_FATAL_FAILURE(say("坏页-出发前"));
    ASSERT_TRUE(exchangeUntil([&] { return guideKeeps().size() == 1; }));
    guidePhone->resetForTests();
    guidePhone.reset();
    for (const auto& line : waiting) ASSERT_NO_FATAL_FAILURE(say(line));

    // Both end; one disk block of the closed store is zeroed.
    endProgram();
    ASSERT_NO_FATAL_FAILURE(checkpoint());
    const Salvage before = salvageStore(storeFile());
    ASSERT_TRUE(before.opened);
    ASSERT_GE(before.pageSize, 4096u);
    ASSERT_TRUE(before.unreadablePages.empty());
    const uint32_t page = choosePage(before);
    ASSERT_GT(page, 1u);
    ASSERT_LE(page, before.pageCount);
    SCOPED_TRACE("page " + std::to_string(page) + " of " + std::to_string(before.pageCount));
    size_t onIt = 0;
    for (const auto& row : before.rows) onIt += row.page == page;
    const int kind = pageKind(page, before.pageSize);
    if (GetParam() == Page::OthersLeaf) {
        ASSERT_EQ(kind, 13);
        ASSERT_GT(onIt, 0u) << "the page holds records of others";
    } else {
        ASSERT_EQ(onIt, 0u);
        if (GetParam() == Page::RecordsTop)
            ASSERT_EQ(kind, 5) << "the table's inner page";
        else
            ASSERT_TRUE(kind == 2 || kind == 10) << kind << ": the key index's page";
    }
    {
        std::fstream f(storeFile(), std::ios::in | std::ios::out | std::ios::binary);
        ASSERT_TRUE(f.good());
        // A 4096-byte block of the disk: the page's head, where its header and cell offsets are.
        f.seekp(std::streamoff(page - 1) * before.pageSize);
        const std::string zeros(4096, '\0');
        f.write(zeros.data(), std::streamsize(zeros.size()));
        ASSERT_TRUE(f.good());
    }
    EXPECT_EQ(salvageStore(storeFile()).unreadablePages, std::vector<uint32_t>{page}) << "page " << page;

    // Both start again: the damaged store was met (set aside), and the traveller is still signed in.
    startProgram();
    const auto setAside = [&] {
        for (const auto& e : fs::directory_iterator(sampleFolder()))
            if (e.path().filename().string().rfind(std::string(sample::SampleWorld::kStoreFile) + ".broken-", 0) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(exchangeUntil(setAside)) << "the zeroed page went unnoticed";
    ASSERT_TRUE(exchangeUntil([&] { return chat().isLoggedIn(); }));
    // A few polls' time, every toast in sight noted.
    for (int i = 0; i < 8; ++i) {
        idle();
        for (const auto& t : toast::textsInSight(*window)) toastsSeen.insert(t);
        advance(0.5);
    }
    EXPECT_EQ(toastsSeen.count("登录失效，请重新登录！"), 0u);
    ASSERT_TRUE(net::SignedInState::isSignedIn());
    ASSERT_TRUE(chat().isLoggedIn());
    EXPECT_EQ(topScreen(), "YTTabBarViewController");

    // 王小九's phone comes back: the waiting lines come, once each.
    ASSERT_NO_FATAL_FAILURE(guideSignsIn());
    ASSERT_TRUE(exchangeUntil([&] { return guideKeeps().size() >= 4; })) << guideKeeps().size();
    exchange(4);
    std::vector<std::string> all = {"坏页-出发前"};
    all.insert(all.end(), waiting.begin(), waiting.end());
    EXPECT_EQ(guideKeeps(), all);

    // 设置 → 聊天消息同步: done, and the chat shows each line once.
    ASSERT_NO_FATAL_FAILURE(syncHistory());
    ASSERT_NO_FATAL_FAILURE(openGuideChat());
    EXPECT_EQ(shownLines(), all);
    EXPECT_TRUE(net::SignedInState::isSignedIn());
    EXPECT_EQ(toastsSeen.count("登录失效，请重新登录！"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pages, ChatSampleDamagedPage,
                         ::testing::Values(Page::OthersLeaf, Page::RecordsTop, Page::KeyIndexRoot),
                         [](const ::testing::TestParamInfo<Page>& info) {
                             switch (info.param) {
                                 case Page::OthersLeaf: return std::string("OthersLeaf");
                                 case Page::RecordsTop: return std::string("RecordsTop");
                                 default: return std::string("KeyIndexRoot");
                             }
                         });

}  // namespace
