// Chat history of 1,000, 10,000 and 100,000 stored messages: the client's
// log-in with what the conversation list reads (unread count, newest
// message), opening the chat screen (first page of 20 formatted, table laid
// out), a message received while it is open, and beside them the bare SQLite
// read of a whole conversation. Each history lives in its own data directory,
// and every benchmark puts its own platform state back first, so the order
// in which benchmarks run (or what the one before reset) does not matter.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>

#include "chat/ChatViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/AppFixture.h"
#include "support/TempDir.h"
#include "support/TestServer.h"

namespace {

using namespace plat;

constexpr const char* kMe = "me_hx";
constexpr const char* kPartner = "guide_hx";

// What the chat screen asks the server while it opens goes to a server of the
// benchmark's own, which answers every path with an empty success.
testsupport::TestServer& server() {
    static testsupport::TestServer* s = [] {
        auto* t = new testsupport::TestServer;
        t->setDefault({200, {}, R"({"errCode":"0000","msg":"","respBody":[]})"});
        return t;
    }();
    return *s;
}

struct Store {
    int count;
    testsupport::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1709640000.0);
    std::string path;
    explicit Store(int n) : count(n) {
        use();
        ChatClient::shared().conversationForChatter(kPartner);
        path = ChatClient::shared().storePath();
        // Rows written in one transaction, as the client stores them.
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO messages(owner, id, conversation, sender, receiver, chat_type, group_sender,"
                           " timestamp, is_read, is_read_acked, is_delivered_acked, encrypted, delivery, bodies, ext)"
                           " VALUES(?, ?, ?, ?, ?, 0, '', ?, ?, 1, 1, 0, 2, ?, ?)",
                           -1, &st, nullptr);
        for (int i = 0; i < count; ++i) {
            bool mine = i % 2 == 0;
            std::string id = "m" + std::to_string(i);
            std::string body = Value::array({MessageBody::makeText("第 " + std::to_string(i) + " 条消息 [):] 你好").toValue()}).toJson();
            long long t = 1709000000000LL + i * 45000LL;
            std::string ext = Value::object({{"user", Value::object({{"hx_id", mine ? kMe : kPartner}, {"realName", "李导游"}, {"accType", "1"}, {"uid", "g7"}})},
                                             {"time", std::to_string(t)}})
                                  .toJson();
            sqlite3_bind_text(st, 1, kMe, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, kPartner, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, mine ? kMe : kPartner, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 5, mine ? kPartner : kMe, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 6, t);
            sqlite3_bind_int(st, 7, i + 3 < count ? 1 : 0);  // the newest three unread
            sqlite3_bind_text(st, 8, body.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 9, ext.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    // This history's data directory, clock and user, whatever ran before.
    void use() {
        testsupport::resetPlatformState(dir.path(), clock);
        Bundle::main().set("baseUrl", server().hostPort());
        net::SignedInState::storeUser(Value::object({{"uid", "u1"}, {"hx_id", kMe}, {"nickName", "小明"}}));
        Screen::setSize({320, 568});
        login();
    }
    static void login() {
        ChatClient::shared().resetForTests();
        ChatClient::shared().login(kMe, "pw", {});
        RunLoop::main().runOnce();
    }
    // The store's page check runs once per open on a thread of its own; the
    // screen benchmarks wait for it outside the timing so it is not counted
    // against them (BM_ChatStorePageCheck times it alone).
    static void loginAndSettle() {
        login();
        RunLoop::main().waitIdle(60);
    }
};

Store& store(int count) {
    static std::map<int, std::unique_ptr<Store>> stores;
    auto& s = stores[count];
    if (!s) s = std::make_unique<Store>(count);
    else s->use();
    return *s;
}

// What the conversation list reads of each conversation at log-in.
int listReads() {
    int unread = 0;
    for (const auto& c : ChatClient::shared().loadAllConversationsFromDatabase()) {
        unread += c->unreadMessagesCount();
        if (!c->latestMessage()) return -1;
    }
    return unread;
}

size_t heapInUse() { return mallinfo2().uordblks; }

void BM_ChatLogin(benchmark::State& state) {
    auto& s = store(int(state.range(0)));
    for (auto _ : state) {
        Store::login();
        benchmark::DoNotOptimize(listReads());
    }
    // Heap the logged-in client keeps, read once outside the timed loop.
    ChatClient::shared().resetForTests();
    malloc_trim(0);
    const size_t before = heapInUse();
    Store::login();
    const int unread = listReads();
    state.counters["heap_kept_KB"] = (double(heapInUse()) - double(before)) / 1024;
    if (unread != 3) state.SkipWithError("the list did not read the three unread messages");
    if (ChatClient::shared().existingConversation(kPartner)->messageCount() != size_t(s.count))
        state.SkipWithError("the conversation does not count its whole history");
}
BENCHMARK(BM_ChatLogin)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenChatScreen(benchmark::State& state) {
    store(int(state.range(0)));
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    for (auto _ : state) {
        state.PauseTiming();
        Store::loginAndSettle();  // a fresh client: the conversation is read from the store
        auto root = std::make_shared<ViewController>();
        auto nav = NavigationController::create(root);
        window->setRootViewController(nav);
        RunLoop::main().runOnce();
        state.ResumeTiming();
        auto screen = ChatViewController::initWithChatter(kPartner, false);
        nav->pushViewController(screen, false);
        screen->view()->layoutIfNeeded();
        screen->tableView->layoutIfNeeded();
        benchmark::DoNotOptimize(screen->dataSource().size());
        state.PauseTiming();
        if (screen->messages().size() != 20) state.SkipWithError("the first page is not 20 messages");
        nav->popViewControllerAnimated(false);
        RunLoop::main().runOnce();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenChatScreen)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A message from the partner arrives while the chat screen is open: stored,
// announced, its row made and laid out.
void BM_ReceiveMessageInOpenChat(benchmark::State& state) {
    auto& s = store(int(state.range(0)));
    RunLoop::main().waitIdle(60);
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    auto nav = NavigationController::create(std::make_shared<ViewController>());
    window->setRootViewController(nav);
    RunLoop::main().runOnce();
    auto screen = ChatViewController::initWithChatter(kPartner, false);
    nav->pushViewController(screen, false);
    screen->view()->layoutIfNeeded();
    RunLoop::main().runOnce();
    const size_t rowsBefore = screen->dataSource().size();
    long long n = 0;
    for (auto _ : state) {
        ChatClient::shared().deliverMessage(
            kPartner, MessageBody::makeText("新消息 " + std::to_string(n++)),
            Value::object({{"user", Value::object({{"hx_id", kPartner}, {"realName", "李导游"}, {"uid", "g7"}})}}));
        RunLoop::main().runOnce();
        screen->tableView->layoutIfNeeded();
    }
    if (screen->dataSource().size() <= rowsBefore) state.SkipWithError("no row was added");
    nav->popViewControllerAnimated(false);
    RunLoop::main().runOnce();
    // The messages received here leave the history as it was for the next run.
    s.use();
    ChatClient::shared().existingConversation(kPartner);
    sqlite3* db = nullptr;
    sqlite3_open(s.path.c_str(), &db);
    sqlite3_exec(db, "DELETE FROM messages WHERE id NOT LIKE 'm%'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}
BENCHMARK(BM_ReceiveMessageInOpenChat)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// The page check a store already there gets off the main thread after it
// opens: the whole file read once per run, beside the bare read above.
void BM_ChatStorePageCheck(benchmark::State& state) {
    auto& s = store(int(state.range(0)));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(s.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr);
        if (sqlite3_step(st) != SQLITE_ROW) state.SkipWithError("the check gave no verdict");
        sqlite3_finalize(st);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_ChatStorePageCheck)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_BareSqliteRead(benchmark::State& state) {
    auto& s = store(int(state.range(0)));
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(s.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT id, conversation, sender, receiver, chat_type, group_sender, timestamp, is_read,"
                           " is_read_acked, is_delivered_acked, encrypted, delivery, bodies, ext FROM messages"
                           " WHERE owner = ? AND conversation = ? ORDER BY timestamp, seq",
                           -1, &st, nullptr);
        sqlite3_bind_text(st, 1, kMe, -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, kPartner, -1, SQLITE_STATIC);
        size_t bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) bytes += sqlite3_column_bytes(st, 12) + sqlite3_column_bytes(st, 13);
        sqlite3_finalize(st);
        sqlite3_close(db);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_BareSqliteRead)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
