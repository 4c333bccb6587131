#include "net/DataInfo.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "platform/store/Database.h"
#include "platform/store/ManagedStore.h"

namespace net {

namespace {
std::shared_ptr<AnswerCacheStore>& sharedStore() {
    static std::shared_ptr<AnswerCacheStore> s;
    return s;
}

// The cache's model: DataInfo (key, value) as one table. The index keeps a
// lookup by key cheap however many keys there are; the newest record of a
// key is the one with the highest id.
[[maybe_unused]] const bool kModelKnown = plat::ManagedObjectModel::registerModel(std::make_shared<plat::ManagedObjectModel>(
    AnswerCacheStore::kModelName,
    "CREATE TABLE IF NOT EXISTS ZDATAINFO (Z_PK INTEGER PRIMARY KEY AUTOINCREMENT, ZKEY TEXT, ZVALUE TEXT);"
    "CREATE INDEX IF NOT EXISTS ZDATAINFO_ZKEY ON ZDATAINFO (ZKEY, Z_PK);",
    std::vector<std::string>{"SELECT Z_PK, ZKEY, ZVALUE FROM ZDATAINFO"}));
}  // namespace

std::string cacheKeyGuideDetails(std::string_view guideUid) { return "FigureDetails" + std::string(guideUid); }
std::string cacheKeyArea(std::string_view areaCity) { return "getArea" + std::string(areaCity); }
std::string cacheKeyCityGuides(std::string_view areaId) { return "RecommdeSuccessful" + std::string(areaId); }

namespace {
// Whether dir is AppDirs::documents(), without building that path: every
// caching answer asks.
bool isCurrentDocuments(const std::string& dir) {
    const std::string& data = plat::AppDirs::dataDirectory();
    constexpr std::string_view kSub = "/Documents";
    return dir.size() == data.size() + kSub.size() && dir.compare(0, data.size(), data) == 0 &&
           std::string_view(dir).substr(data.size()) == kSub;
}
}  // namespace

std::shared_ptr<AnswerCacheStore> AnswerCacheStore::shared() {
    auto& s = sharedStore();
    if (!s || !isCurrentDocuments(s->documents_)) s = std::make_shared<AnswerCacheStore>(plat::AppDirs::documents());
    return s;
}

void AnswerCacheStore::setShared(std::shared_ptr<AnswerCacheStore> store) { sharedStore() = std::move(store); }

// Answers waiting to be written, the thread that writes them, and what was
// last written per key. The store's connection is used by one side at a time
// (busy): the thread while it writes, or a caller that took the queue over.
struct AnswerCacheStore::QueuedAnswer {
    std::string key, text;
    bool counted = false;  // begun as run-loop work; ended once written
};

struct AnswerCacheStore::Queue {
    using Item = QueuedAnswer;
    std::mutex mu;
    std::condition_variable changed;
    std::deque<Item> items;
    bool busy = false;
    bool stopping = false;
    bool woken = false;       // the thread may write what is queued
    bool wakePosted = false;  // a task on the main run loop will wake it
    // Waking a sleeping thread costs the waker more than the rest of a
    // request's handling on a busy machine. Answers come in bursts (a screen
    // asks for several), so after a write the thread looks at the queue every
    // moment for a while on its own, and answers then queued wake nobody.
    static constexpr std::chrono::milliseconds kLook{5}, kWatchFor{500};
    bool watching = false;
    std::chrono::steady_clock::time_point lastWrite;
    bool threadFailed = false;
    std::thread thread;

    // Each key's newest record as this store wrote it, when nothing for that
    // key is queued or being written: an answer equal to it needs no write.
    // Small answers only, and a bounded total.
    static constexpr size_t kMaxRemembered = 64u << 10, kMaxRememberedTotal = 1u << 20;
    std::unordered_map<std::string, std::string> written;
    size_t writtenBytes = 0;
    // Counts what is queued, remembered and forgotten: a read may be
    // remembered only if nothing of that kind happened while it ran.
    uint64_t changes = 0;

    void forget(const std::string& key) {
        ++changes;
        auto it = written.find(key);
        if (it == written.end()) return;
        writtenBytes -= it->first.size() + it->second.size();
        written.erase(it);
    }
    void remember(const std::string& key, const std::string& text) {
        forget(key);  // counts as a change
        if (text.size() > kMaxRemembered) return;
        if (writtenBytes + key.size() + text.size() > kMaxRememberedTotal) {
            written.clear();
            writtenBytes = 0;
        }
        written.emplace(key, text);
        writtenBytes += key.size() + text.size();
    }
    bool isWritten(const std::string& key, std::string_view text) const {
        auto it = written.find(key);
        return it != written.end() && it->second == text;
    }
    bool isQueued(const std::string& key) const {
        for (const auto& item : items)
            if (item.key == key) return true;
        return false;
    }
};

namespace {

// The writer runs below the main thread: woken at normal priority it would
// often be put on the main thread's own core and share it while the answer's
// handler still runs. A caller waiting on the cache writes the queue itself
// (flush), so a lowly writer never holds a read up.
void lowerThisThreadsPriority() { setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19); }

}  // namespace

AnswerCacheStore::AnswerCacheStore(std::string documentsDirectory, std::string modelName)
    : documents_(std::move(documentsDirectory)), modelName_(std::move(modelName)), queue_(std::make_shared<Queue>()) {}

AnswerCacheStore::~AnswerCacheStore() {
    {
        std::lock_guard lock(queue_->mu);
        queue_->stopping = true;
        queue_->woken = true;
    }
    queue_->changed.notify_all();
    if (queue_->thread.joinable()) queue_->thread.join();  // it writes what is queued first
    flush();
}

std::deque<AnswerCacheStore::QueuedAnswer> AnswerCacheStore::takeQueue() {
    std::deque<QueuedAnswer> batch;
    batch.swap(queue_->items);
    queue_->busy = true;
    queue_->woken = false;
    return batch;
}

void AnswerCacheStore::writeTaken(std::deque<QueuedAnswer>& batch) {
    const bool ok = writeAnswers(batch);
    {
        std::lock_guard lock(queue_->mu);
        for (const auto& item : batch) {
            // Known only when it is what the key holds now and nothing newer waits.
            if (ok && !queue_->isQueued(item.key))
                queue_->remember(item.key, item.text);
            else
                queue_->forget(item.key);
        }
        queue_->busy = false;
    }
    queue_->changed.notify_all();
    for (const auto& item : batch)
        if (item.counted) plat::RunLoop::main().endWork();
}

void AnswerCacheStore::writeQueued() {
    lowerThisThreadsPriority();
    auto& q = *queue_;
    for (;;) {
        std::deque<QueuedAnswer> batch;
        {
            std::unique_lock lock(q.mu);
            auto ready = [&] { return !q.busy && (q.stopping || (!q.items.empty() && (q.woken || q.watching))); };
            while (!ready()) {
                if (!q.watching) {
                    q.changed.wait(lock);
                } else if (std::chrono::steady_clock::now() - q.lastWrite >= Queue::kWatchFor) {
                    q.watching = false;  // quiet for a while: answers wake it again
                } else {
                    q.changed.wait_for(lock, Queue::kLook);
                }
            }
            if (q.items.empty()) return;  // stopping with nothing left
            batch = takeQueue();
        }
        writeTaken(batch);
        std::lock_guard lock(q.mu);
        q.watching = true;
        q.lastWrite = std::chrono::steady_clock::now();
    }
}

void AnswerCacheStore::storeAnswerLater(std::string key, std::string answerText) {
    auto& loop = plat::RunLoop::main();
    // On the main thread the writer is woken by a task of its own, after the
    // tasks already posted (the answer's handler): woken here, it would share
    // the CPU with the handler.
    const bool onMain = loop.isMainThread();
    bool post = false, notify = false, now = false;
    {
        std::lock_guard lock(queue_->mu);
        if (queue_->isWritten(key, answerText)) return;  // the key holds this answer already
        if (!queue_->thread.joinable() && !queue_->threadFailed) {
            try {
                queue_->thread = std::thread([this] { writeQueued(); });  // it waits for this lock
            } catch (const std::system_error&) {
                queue_->threadFailed = true;
            }
        }
        now = queue_->threadFailed;
        if (!now) {
            loop.beginWork();  // waitIdle waits for the write
            if (queue_->watching) {
                // It looks on its own within a moment.
            } else if (!onMain) {
                queue_->woken = notify = true;
            } else if (!queue_->wakePosted) {
                queue_->wakePosted = post = true;
            }
        }
        queue_->forget(key);
        queue_->items.push_back({std::move(key), std::move(answerText), !now});
        ++queue_->changes;
    }
    if (now) {
        flush();  // no thread: written here and now
        return;
    }
    if (notify) {
        queue_->changed.notify_all();
    } else if (post) {
        // The wake happens when the task is let go: after it ran, or when the
        // loop drops its tasks without running them.
        std::shared_ptr<void> wake(nullptr, [q = std::weak_ptr<Queue>(queue_)](void*) {
            auto queue = q.lock();
            if (!queue) return;
            {
                std::lock_guard lock(queue->mu);
                queue->wakePosted = false;
                queue->woken = true;
            }
            queue->changed.notify_all();
        });
        loop.post([wake] {});
    }
}

void AnswerCacheStore::flush() {
    if (std::this_thread::get_id() == queue_->thread.get_id()) return;  // the writer's own steps
    std::deque<QueuedAnswer> batch;
    {
        std::unique_lock lock(queue_->mu);
        queue_->changed.wait(lock, [&] { return !queue_->busy; });
        if (queue_->items.empty()) return;
        batch = takeQueue();
    }
    writeTaken(batch);
}

void AnswerCacheStore::forget(const std::string& key) {
    std::lock_guard lock(queue_->mu);
    queue_->forget(key);
}

bool AnswerCacheStore::open() {
    if (coordinator_) return true;
    if (triedOpen_) return false;  // a store that failed stays off for the run
    triedOpen_ = true;
    std::string cause;
    if (!managedObjectModel()) {
        cause = "no model named \"" + modelName_ + "\" among the application's resources";
    } else {
        auto coordinator = std::make_shared<plat::PersistentStoreCoordinator>(model_);
        // A damaged file is kept aside and a fresh store made in its place.
        if (coordinator->addSQLiteStore(documents_ + "/" + kFileName, &cause)) {
            coordinator_ = std::move(coordinator);
            context_ = std::make_shared<plat::ManagedObjectContext>(coordinator_);
            return true;
        }
    }
    const plat::Value details = plat::Value::object(
        {{"description", "Failed to initialize the application's saved data"},
         {"reason", "There was an error creating or loading the application's saved data."},
         {"underlyingError", cause}});
    std::fprintf(stderr, "Unresolved error %s, %s\n", details["description"].stringValue().c_str(),
                 details.toJson().c_str());
    return false;
}

plat::Database& AnswerCacheStore::db() { return coordinator_->database(); }

std::shared_ptr<const plat::ManagedObjectModel> AnswerCacheStore::managedObjectModel() {
    if (!model_) model_ = plat::ManagedObjectModel::named(modelName_);
    return model_;
}

std::shared_ptr<plat::PersistentStoreCoordinator> AnswerCacheStore::persistentStoreCoordinator() {
    flush();
    open();
    return coordinator_;
}

std::shared_ptr<plat::ManagedObjectContext> AnswerCacheStore::managedObjectContext() {
    flush();
    open();
    return context_;
}

bool AnswerCacheStore::isAvailable() {
    flush();
    return open();
}

DataInfoPtr AnswerCacheStore::queryCoreData(std::string_view key) {
    flush();
    if (!open()) return nullptr;
    uint64_t seen = 0;
    {
        std::lock_guard lock(queue_->mu);
        seen = queue_->changes;
    }
    auto st = db().prepare("SELECT Z_PK, ZKEY, ZVALUE FROM ZDATAINFO WHERE ZKEY = ? ORDER BY Z_PK DESC LIMIT 1");
    st.bind(1, std::string(key));
    if (!st.step()) return nullptr;
    auto rec = std::make_shared<DataInfo>();
    rec->id = st.integer(0);
    rec->key = st.text(1);
    rec->value = st.text(2);
    // What the key's newest record holds is known now, as if this store had
    // written it: the same answer coming again (a screen's cached answer, then
    // the server's) is not written again, since writing it would only put
    // the same text in that record's place.
    {
        std::lock_guard lock(queue_->mu);
        if (queue_->changes == seen && !queue_->busy && !queue_->isQueued(rec->key)) queue_->remember(rec->key, rec->value);
    }
    return rec;
}

void AnswerCacheStore::addCoreData(std::string_view key, std::string_view value) {
    flush();
    forget(std::string(key));
    if (!open()) return;
    db().run("INSERT INTO ZDATAINFO (ZKEY, ZVALUE) VALUES (?, ?)", {std::string(key), std::string(value)});
    saveContext();
}

void AnswerCacheStore::deleteCoreData(const DataInfoPtr& record) {
    flush();
    if (!record) return;
    forget(record->key);
    if (!open()) return;
    db().run("DELETE FROM ZDATAINFO WHERE Z_PK = ?", {int64_t(record->id)});
    saveContext();
}

void AnswerCacheStore::modifyCoreData(const DataInfoPtr& record, std::string_view value) {
    flush();
    if (!record) return;
    forget(record->key);
    if (!open()) return;
    record->value = std::string(value);
    db().run("UPDATE ZDATAINFO SET ZVALUE = ? WHERE Z_PK = ?", {std::string(value), int64_t(record->id)});
    saveContext();
}

void AnswerCacheStore::saveContext() {
    // Answers still queued for the writer are written first.
    flush();
    // Every statement commits on its own, so the context never holds changes.
    if (context_ && context_->hasChanges()) context_->save();
}

void AnswerCacheStore::storeAnswer(std::string_view key, std::string_view answerText) {
    {
        std::lock_guard lock(queue_->mu);
        std::string k(key);
        if (queue_->isWritten(k, answerText)) return;
        queue_->forget(k);
        queue_->items.push_back({std::move(k), std::string(answerText), false});
        ++queue_->changes;
    }
    flush();
}

bool AnswerCacheStore::writeAnswers(const std::deque<QueuedAnswer>& items) {
    // One transaction, so a crash between the steps never loses an old answer.
    // Called by whoever holds the connection (busy), so nothing here waits on the queue.
    if (items.empty() || !open()) return false;
    if (!db().begin()) return false;
    bool ok = true;
    for (const auto& item : items) {
        // The key's newest record goes, as a lookup would find it, and the answer takes its place.
        ok = ok &&
             db().run("DELETE FROM ZDATAINFO WHERE Z_PK = (SELECT Z_PK FROM ZDATAINFO WHERE ZKEY = ? ORDER BY Z_PK DESC LIMIT 1)",
                      {item.key}) &&
             db().run("INSERT INTO ZDATAINFO (ZKEY, ZVALUE) VALUES (?, ?)", {item.key, item.text});
    }
    if (ok && db().commit()) return true;
    db().rollback();
    return false;
}

std::optional<plat::Value> AnswerCacheStore::cachedAnswer(std::string_view key) {
    auto rec = queryCoreData(key);
    if (!rec) return std::nullopt;
    return plat::Value::parse(rec->value);
}

size_t AnswerCacheStore::recordCount() {
    flush();
    if (!open()) return 0;
    auto st = db().prepare("SELECT count(*) FROM ZDATAINFO");
    return st.step() ? size_t(st.integer(0)) : 0;
}

}  // namespace net
