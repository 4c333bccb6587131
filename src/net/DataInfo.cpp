#include "net/DataInfo.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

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
// connection is used by one side at a time: the thread while it writes, the
// caller only after flush() saw the queue empty and the thread idle.
struct AnswerCacheStore::Writer {
    std::mutex mu;
    std::condition_variable changed;
    std::deque<std::pair<std::string, std::string>> queue;
    bool busy = false;
    bool stopping = false;
    std::thread thread;
};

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
    auto& w = *writer_;
    std::unique_lock lock(w.mu);
    for (;;) {
        w.changed.wait(lock, [&] { return w.stopping || !w.queue.empty(); });
        if (w.queue.empty()) return;  // stopping with nothing left
        auto item = std::move(w.queue.front());
        w.queue.pop_front();
        w.busy = true;
        lock.unlock();
        storeNow(item.first, item.second);
        plat::RunLoop::main().endWork();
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
        storeNow(key, answerText);  // no thread: written here and now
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
    std::unique_lock lock(writer_->mu);
    writer_->changed.wait(lock, [&] { return writer_->queue.empty() && !writer_->busy; });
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
    storeNow(key, answerText);
}

void AnswerCacheStore::storeNow(std::string_view key, std::string_view answerText) {
    // One transaction, so a crash between the two steps never loses the old answer.
    // Called with the queue's writes done (or by the writer itself), so the
    // steps below find nothing to wait for.
    bool tx = open() && db_->begin();
    if (auto old = queryCoreData(key)) deleteCoreData(old);
    addCoreData(key, answerText);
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
