#pragma once
// The answer cache: server answers kept by key in Documents/"testCoreData.sqlite",
// so a screen can show its last known content at once and when the network
// fails. At most one record per key; readers take the newest.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/foundation/Value.h"

namespace plat {
class Database;
class ManagedObjectModel;
class ManagedObjectContext;
class PersistentStoreCoordinator;
}

namespace net {

// Keys of the screens that cache.
inline constexpr const char* kCacheKeyStaticProperties = "guanjianzi";
inline constexpr const char* kCacheKeyFeaturedLines = "MyChoiceView";
inline constexpr const char* kCacheKeyDestinations = "HomeViewControl";
std::string cacheKeyGuideDetails(std::string_view guideUid);   // "FigureDetails%@"
std::string cacheKeyArea(std::string_view areaCity);           // "getArea%@"
std::string cacheKeyCityGuides(std::string_view areaId);       // "RecommdeSuccessful%@"

// One cached answer.
struct DataInfo {
    long long id = 0;
    std::string key;
    std::string value;
};
using DataInfoPtr = std::shared_ptr<DataInfo>;

class AnswerCacheStore {
public:
    // The store of the application object; made on first use for the current
    // Documents folder.
    static std::shared_ptr<AnswerCacheStore> shared();
    static void setShared(std::shared_ptr<AnswerCacheStore> store);
    static constexpr const char* kFileName = "testCoreData.sqlite";
    // The model of the cache's one entity, DataInfo (key, value).
    static constexpr const char* kModelName = "xinlu";

    explicit AnswerCacheStore(std::string documentsDirectory, std::string modelName = kModelName);
    ~AnswerCacheStore();

    // The store's parts, made on first use; the coordinator and the context
    // are null when the store could not be opened (the cache is then off for
    // the run, and "Unresolved error" with the cause was written to stderr).
    std::shared_ptr<const plat::ManagedObjectModel> managedObjectModel();
    std::shared_ptr<plat::PersistentStoreCoordinator> persistentStoreCoordinator();
    std::shared_ptr<plat::ManagedObjectContext> managedObjectContext();

    // The newest record of the key, or nothing (also when the store cannot open).
    DataInfoPtr queryCoreData(std::string_view key);
    void addCoreData(std::string_view key, std::string_view value);
    void deleteCoreData(const DataInfoPtr& record);
    void modifyCoreData(const DataInfoPtr& record, std::string_view value);
    void saveContext();
    const std::string& applicationDocumentsDirectory() const { return documents_; }

    // What the caching request does with a successful answer: one record for
    // the key afterwards, holding this answer's text. An answer equal to what
    // this store last wrote for the key (nothing changed it since) is not
    // written again.
    void storeAnswer(std::string_view key, std::string_view answerText);
    // The same, written by the store's own thread so the main thread does not
    // wait on the disk; every other call here (and the store's end) first
    // gets what is queued written, so a read always finds the newest answer.
    void storeAnswerLater(std::string key, std::string answerText);
    // Returns once everything queued is written: what the writer has not
    // begun is written here, in one transaction.
    void flush();
    // The cached answer of a key parsed back, or nothing.
    std::optional<plat::Value> cachedAnswer(std::string_view key);
    bool isAvailable();
    size_t recordCount();

private:
    struct Queue;
    struct QueuedAnswer;
    bool open();
    void writeQueued();
    void forget(const std::string& key);
    // With the queue's lock held: takes what is queued and marks the connection busy.
    std::deque<QueuedAnswer> takeQueue();
    // Writes what was taken, remembers it, and frees the connection.
    void writeTaken(std::deque<QueuedAnswer>& batch);
    bool writeAnswers(const std::deque<QueuedAnswer>& items);
    plat::Database& db();
    std::string documents_, modelName_;
    std::shared_ptr<const plat::ManagedObjectModel> model_;
    std::shared_ptr<plat::PersistentStoreCoordinator> coordinator_;
    std::shared_ptr<plat::ManagedObjectContext> context_;
    bool triedOpen_ = false;
    std::shared_ptr<Queue> queue_;
};

}  // namespace net
