#include "net/DataInfo.h"

#include <cstdio>

#include "platform/foundation/AppDirs.h"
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

AnswerCacheStore::AnswerCacheStore(std::string documentsDirectory) : documents_(std::move(documentsDirectory)) {}
AnswerCacheStore::~AnswerCacheStore() = default;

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

bool AnswerCacheStore::isAvailable() { return open(); }

DataInfoPtr AnswerCacheStore::queryCoreData(std::string_view key) {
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
    if (!open()) return;
    db_->run("INSERT INTO ZDATAINFO (ZKEY, ZVALUE) VALUES (?, ?)", {std::string(key), std::string(value)});
    saveContext();
}

void AnswerCacheStore::deleteCoreData(const DataInfoPtr& record) {
    if (!record || !open()) return;
    db_->run("DELETE FROM ZDATAINFO WHERE Z_PK = ?", {int64_t(record->id)});
    saveContext();
}

void AnswerCacheStore::modifyCoreData(const DataInfoPtr& record, std::string_view value) {
    if (!record || !open()) return;
    record->value = std::string(value);
    db_->run("UPDATE ZDATAINFO SET ZVALUE = ? WHERE Z_PK = ?", {std::string(value), int64_t(record->id)});
    saveContext();
}

void AnswerCacheStore::saveContext() {
    // Every statement commits on its own; nothing is held back.
}

void AnswerCacheStore::storeAnswer(std::string_view key, std::string_view answerText) {
    // One transaction, so a crash between the two steps never loses the old answer.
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
    if (!open()) return 0;
    auto st = db_->prepare("SELECT count(*) FROM ZDATAINFO");
    return st.step() ? size_t(st.integer(0)) : 0;
}

}  // namespace net
