#include "net/DataInfo.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/RunLoop.h"
#include "platform/store/Database.h"

namespace net {

namespace {
std::shared_ptr<AnswerCacheStore>& sharedStore() {
    static std::shared_ptr<AnswerCacheStore> s;
    return s;
}
}  // namespace

std::string cacheKeyGuideDetails(std::string_view guideUid) { return "FigureDetails" + std::string(guideUid); }
std::string cacheKeyArea(std::string_view areaCity) { return "getArea" + std::string(areaCity); }
std::string cacheKeyCityGuides(std::string_view areaId) { return "RecommdeSuccessful" + std::string(areaId); }

std::shared_ptr<AnswerCacheStore> AnswerCacheStore::shared() {
    auto& s = sharedStore();
    if (!s || s->documents_ != plat::AppDirs::documents()) s = std::make_shared<AnswerCacheStore>(plat::AppDirs::documents());
    return s;
}

void AnswerCacheStore::setShared(std::shared_ptr<AnswerCacheStore> store) { sharedStore() = std::move(store); }

// The queue of answers to write and the thread that writes them. The store's
// connection is used by one side at a time (busy): the thread while it writes,
// or a caller that took the queue over in flush().
struct AnswerCacheStore::Writer {
    std::mutex mu;
    std::condition_variable changed;
    std::deque<std::pair<std::string, std::string>> queue;
    bool busy = false;
    bool stopping = false;
    std::thread thread;
};

namespace {

// The writer runs below the main thread: woken at normal priority it would
// often be put on the main thread's own core and share it while the answer's
// handler still runs. A caller waiting on the cache writes the queue itself
// (flush), so a lowly writer never holds a read up.
void lowerThisThreadsPriority() { setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19); }

}  // namespace

AnswerCacheStore::AnswerCacheStore(std::string documentsDirectory) : documents_(std::move(documentsDirectory)) {}
AnswerCacheStore::~AnswerCacheStore() {
    if (!writer_) return;
    {
        std::lock_guard lock(writer_->mu);
        writer_->stopping = true;
    }
    writer_->changed.notify_all();
    if (writer_->thread.joinable()) writer_->thread.join();  // it writes what is queued first
}

void AnswerCacheStore::writeQueued() {
    lowerThisThreadsPriority();
    auto& w = *writer_;
    std::unique_lock lock(w.mu);
    for (;;) {
        w.changed.wait(lock, [&] { return (w.stopping && !w.busy) || (!w.queue.empty() && !w.busy); });
        if (w.queue.empty()) return;  // stopping with nothing left
        std::deque<std::pair<std::string, std::string>> batch;
        batch.swap(w.queue);
        w.busy = true;
        lock.unlock();
        writeBatch(batch);
        for (size_t i = 0; i < batch.size(); ++i) plat::RunLoop::main().endWork();
        batch.clear();
        lock.lock();
        w.busy = false;
        w.changed.notify_all();
    }
}

void AnswerCacheStore::storeAnswerLater(std::string key, std::string answerText) {
    if (!writer_) {
        writer_ = std::make_unique<Writer>();
        try {
            writer_->thread = std::thread([this] { writeQueued(); });
        } catch (const std::system_error&) {
            writer_.reset();
        }
    }
    if (!writer_) {
        storeAnswer(key, answerText);  // no thread: written here and now
        return;
    }
    plat::RunLoop::main().beginWork();  // waitIdle waits for the write
    {
        std::lock_guard lock(writer_->mu);
        writer_->queue.emplace_back(std::move(key), std::move(answerText));
    }
    writer_->changed.notify_all();
}

void AnswerCacheStore::flush() {
    if (!writer_ || std::this_thread::get_id() == writer_->thread.get_id()) return;  // the writer's own steps
    auto& w = *writer_;
    std::deque<std::pair<std::string, std::string>> batch;
    {
        std::unique_lock lock(w.mu);
        w.changed.wait(lock, [&] { return !w.busy; });
        if (w.queue.empty()) return;
        batch.swap(w.queue);
        w.busy = true;
    }
    writeBatch(batch);
    for (size_t i = 0; i < batch.size(); ++i) plat::RunLoop::main().endWork();
    {
        std::lock_guard lock(w.mu);
        w.busy = false;
    }
    w.changed.notify_all();
}

bool AnswerCacheStore::open() {
    if (db_) return true;
    if (triedOpen_) return false;  // a store that failed stays off for the run
    triedOpen_ = true;
    auto db = std::make_unique<plat::Database>();
    std::string path = documents_ + "/" + kFileName;
    // The index keeps a lookup by key cheap however many keys there are; the
    // newest record of a key is the one with the highest id.
    // A damaged file is kept aside and a fresh store made in its place.
    if (!db->openStore(path,
                       "CREATE TABLE IF NOT EXISTS ZDATAINFO (Z_PK INTEGER PRIMARY KEY AUTOINCREMENT, ZKEY TEXT, ZVALUE TEXT);"
                       "CREATE INDEX IF NOT EXISTS ZDATAINFO_ZKEY ON ZDATAINFO (ZKEY, Z_PK);",
                       {"SELECT Z_PK, ZKEY, ZVALUE FROM ZDATAINFO"})) {
        std::fprintf(stderr, "Unresolved error %s, %s\n", "Failed to initialize the application's saved data",
                     "There was an error creating or loading the application's saved data.");
        return false;
    }
    db_ = std::move(db);
    return true;
}

bool AnswerCacheStore::isAvailable() {
    flush();
    return open();
}

DataInfoPtr AnswerCacheStore::queryCoreData(std::string_view key) {
    flush();
    if (!open()) return nullptr;
    auto st = db_->prepare("SELECT Z_PK, ZKEY, ZVALUE FROM ZDATAINFO WHERE ZKEY = ? ORDER BY Z_PK DESC LIMIT 1");
    st.bind(1, std::string(key));
    if (!st.step()) return nullptr;
    auto rec = std::make_shared<DataInfo>();
    rec->id = st.integer(0);
    rec->key = st.text(1);
    rec->value = st.text(2);
    return rec;
}

void AnswerCacheStore::addCoreData(std::string_view key, std::string_view value) {
    flush();
    if (!open()) return;
    db_->run("INSERT INTO ZDATAINFO (ZKEY, ZVALUE) VALUES (?, ?)", {std::string(key), std::string(value)});
    saveContext();
}

void AnswerCacheStore::deleteCoreData(const DataInfoPtr& record) {
    flush();
    if (!record || !open()) return;
    db_->run("DELETE FROM ZDATAINFO WHERE Z_PK = ?", {int64_t(record->id)});
    saveContext();
}

void AnswerCacheStore::modifyCoreData(const DataInfoPtr& record, std::string_view value) {
    flush();
    if (!record || !open()) return;
    record->value = std::string(value);
    db_->run("UPDATE ZDATAINFO SET ZVALUE = ? WHERE Z_PK = ?", {std::string(value), int64_t(record->id)});
    saveContext();
}

void AnswerCacheStore::saveContext() {
    // Every statement commits on its own; nothing is held back.
}

void AnswerCacheStore::storeAnswer(std::string_view key, std::string_view answerText) {
    flush();
    std::pair<std::string_view, std::string_view> one{key, answerText};
    writeAnswers(&one, 1);
}

void AnswerCacheStore::writeBatch(const std::deque<std::pair<std::string, std::string>>& batch) {
    std::vector<std::pair<std::string_view, std::string_view>> items;
    items.reserve(batch.size());
    for (const auto& [k, v] : batch) items.emplace_back(k, v);
    writeAnswers(items.data(), items.size());
}

void AnswerCacheStore::writeAnswers(const std::pair<std::string_view, std::string_view>* items, size_t n) {
    // One transaction, so a crash between the steps never loses an old answer.
    // Called by whoever holds the connection (the writer, or a caller with the
    // queue's writes done), so nothing here waits on the queue.
    if (n == 0 || !open()) return;
    bool tx = db_->begin();
    for (size_t i = 0; i < n; ++i) {
        // The key's newest record goes, as a lookup would find it, and the answer takes its place.
        db_->run("DELETE FROM ZDATAINFO WHERE Z_PK = (SELECT Z_PK FROM ZDATAINFO WHERE ZKEY = ? ORDER BY Z_PK DESC LIMIT 1)",
                 {std::string(items[i].first)});
        db_->run("INSERT INTO ZDATAINFO (ZKEY, ZVALUE) VALUES (?, ?)",
                 {std::string(items[i].first), std::string(items[i].second)});
    }
    if (tx && !db_->commit()) db_->rollback();
}

std::optional<plat::Value> AnswerCacheStore::cachedAnswer(std::string_view key) {
    auto rec = queryCoreData(key);
    if (!rec) return std::nullopt;
    return plat::Value::parse(rec->value);
}

size_t AnswerCacheStore::recordCount() {
    flush();
    if (!open()) return 0;
    auto st = db_->prepare("SELECT count(*) FROM ZDATAINFO");
    return st.step() ? size_t(st.integer(0)) : 0;
}

}  // namespace net
