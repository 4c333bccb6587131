// Opening a conversation of 10,000 messages: the chat screen (first page of
// 20 formatted, table laid out), the client's read of the conversation at
// log-in, and beside them the bare SQLite read of the same rows.

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <memory>
#include <string>

#include "chat/ChatViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/AppFixture.h"
#include "support/TempDir.h"

namespace {

using namespace plat;

constexpr int kMessages = 10000;
constexpr const char* kMe = "me_hx";
constexpr const char* kPartner = "guide_hx";

struct Store {
    testsupport::TempDir dir;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1709640000.0);
    std::string path;
    Store() {
        testsupport::resetPlatformState(dir.path(), clock);
        net::SignedInState::storeUser(Value::object({{"uid", "u1"}, {"hx_id", kMe}, {"nickName", "小明"}}));
        login();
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
                           " VALUES(?, ?, ?, ?, ?, 0, '', ?, 1, 1, 1, 0, 2, ?, ?)",
                           -1, &st, nullptr);
        for (int i = 0; i < kMessages; ++i) {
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
            sqlite3_bind_text(st, 7, body.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 8, ext.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        Screen::setSize({320, 568});
    }
    static void login() {
        ChatClient::shared().resetForTests();
        ChatClient::shared().login(kMe, "pw", {});
        RunLoop::main().runOnce();
    }
};

Store& store() {
    static Store s;
    return s;
}

void BM_OpenChatScreen10k(benchmark::State& state) {
    auto& s = store();
    auto window = std::make_shared<Window>();
    window->makeKeyAndVisible();
    for (auto _ : state) {
        state.PauseTiming();
        Store::login();  // a fresh client: the conversation is read from the store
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
    (void)s;
}
BENCHMARK(BM_OpenChatScreen10k)->Unit(benchmark::kMillisecond);

// The client reads a conversation's messages from its store when it logs in.
void BM_ClientLoginReads10k(benchmark::State& state) {
    store();
    for (auto _ : state) {
        Store::login();
        auto c = ChatClient::shared().existingConversation(kPartner);
        if (!c || c->messageCount() != size_t(kMessages)) state.SkipWithError("the conversation was not read whole");
        benchmark::DoNotOptimize(c);
    }
}
BENCHMARK(BM_ClientLoginReads10k)->Unit(benchmark::kMillisecond);

void BM_BareSqliteRead10k(benchmark::State& state) {
    auto& s = store();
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
BENCHMARK(BM_BareSqliteRead10k)->Unit(benchmark::kMillisecond);

}  // namespace
