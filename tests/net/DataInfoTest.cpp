#include <gtest/gtest.h>

#include "net/DataInfo.h"
#include "platform/store/ManagedStore.h"
#include "platform/foundation/AppDirs.h"
#include "support/TempDir.h"

using net::AnswerCacheStore;

TEST(DataInfoTest, NewestAnswerOfAKeyWinsAndKeysStaySeparate) {
    testsupport::TempDir dir;
    plat::AppDirs::setDataDirectory(dir.path());
    AnswerCacheStore store(plat::AppDirs::documents());
    EXPECT_FALSE(store.queryCoreData("MyChoiceView"));
    store.storeAnswer("MyChoiceView", "one");
    store.storeAnswer("MyChoiceView", "two");
    store.storeAnswer(net::cacheKeyGuideDetails("12"), "g12");
    store.storeAnswer(net::cacheKeyGuideDetails("13"), "g13");
    EXPECT_EQ(store.recordCount(), 3u);
    EXPECT_EQ(store.queryCoreData("MyChoiceView")->value, "two");
    EXPECT_EQ(store.queryCoreData("FigureDetails12")->value, "g12");
    EXPECT_EQ(store.queryCoreData("FigureDetails13")->value, "g13");
    // Duplicates written by someone else: the one added last is found, as a
    // scan that keeps the last match would find it.
    store.addCoreData("dup", "old");
    store.addCoreData("dup", "new");
    EXPECT_EQ(store.queryCoreData("dup")->value, "new");
    auto rec = store.queryCoreData("dup");
    store.modifyCoreData(rec, "changed");
    EXPECT_EQ(store.queryCoreData("dup")->value, "changed");
    store.deleteCoreData(rec);
    EXPECT_EQ(store.queryCoreData("dup")->value, "old");
}

TEST(DataInfoTest, SurvivesARestartAndKeysAreData) {
    testsupport::TempDir dir;
    plat::AppDirs::setDataDirectory(dir.path());
    std::string evilKey = "k' OR '1'='1";
    {
        AnswerCacheStore store(plat::AppDirs::documents());
        store.storeAnswer(evilKey, R"({"errCode":"0000","respBody":[1,2]})");
        store.storeAnswer("other", "x");
    }
    AnswerCacheStore again(plat::AppDirs::documents());
    EXPECT_TRUE(plat::fileExists(plat::AppDirs::documents() + "/testCoreData.sqlite"));
    auto v = again.cachedAnswer(evilKey);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["respBody"].count(), 2u);
    EXPECT_FALSE(again.queryCoreData("k"));
}

TEST(DataInfoTest, UnreadableStoreIsKeptAsideAndTheCacheStartsAfresh) {
    testsupport::TempDir dir;
    plat::AppDirs::setDataDirectory(dir.path());
    ASSERT_TRUE(plat::writeFileAtomically(plat::AppDirs::documents() + "/testCoreData.sqlite", std::string(8192, 'x')));
    AnswerCacheStore store(plat::AppDirs::documents());
    store.storeAnswer("MyChoiceView", "one");
    EXPECT_TRUE(store.isAvailable());
    auto rec = store.queryCoreData("MyChoiceView");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->value, "one");
}

// The store's parts are made once, on first use, the model named "xinlu".
TEST(DataInfoTest, TheStoreIsTheModelXinluOverTheDocumentsFileWithOneContext) {
    testsupport::TempDir dir;
    plat::AppDirs::setDataDirectory(dir.path());
    AnswerCacheStore store(plat::AppDirs::documents());
    auto model = store.managedObjectModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->name(), "xinlu");
    EXPECT_EQ(store.managedObjectModel(), model);
    auto coordinator = store.persistentStoreCoordinator();
    ASSERT_TRUE(coordinator);
    EXPECT_TRUE(coordinator->hasStore());
    EXPECT_EQ(coordinator->managedObjectModel(), model);
    EXPECT_EQ(coordinator->storePath(), plat::AppDirs::documents() + "/testCoreData.sqlite");
    auto context = store.managedObjectContext();
    ASSERT_TRUE(context);
    EXPECT_EQ(context->persistentStoreCoordinator(), coordinator);
    EXPECT_EQ(store.managedObjectContext(), context);
    store.storeAnswer("k", "v");
    EXPECT_FALSE(context->hasChanges()) << "each write is saved at once";
    EXPECT_EQ(store.queryCoreData("k")->value, "v");
}

// A store that cannot be opened says so once with its cause, and the cache
// is off for the run: nothing is found and nothing is kept.
TEST(DataInfoTest, AStoreThatCannotOpenSaysWhyOnceAndTheCacheIsOff) {
    testsupport::TempDir dir;
    plat::AppDirs::setDataDirectory(dir.path());
    ASSERT_TRUE(plat::writeFileAtomically(dir.path() + "/plain-file", "x"));
    struct Case {
        std::string documents, model, cause;
    } cases[] = {
        {plat::AppDirs::documents(), "no-such-model", "no model named"},
        // Documents under a plain file: the store file cannot be made at all.
        {dir.path() + "/plain-file/Documents", "xinlu", "unable to open database file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model + " in " + c.documents);
        AnswerCacheStore store(c.documents, c.model);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(store.persistentStoreCoordinator());
        store.storeAnswer("k", "v");
        EXPECT_FALSE(store.queryCoreData("k"));
        EXPECT_FALSE(store.managedObjectContext());
        const std::string said = testing::internal::GetCapturedStderr();
        const auto line = said.find("Unresolved error Failed to initialize the application's saved data, ");
        ASSERT_NE(line, std::string::npos) << said;
        EXPECT_EQ(said.find("Unresolved error", line + 1), std::string::npos) << "said once";
        EXPECT_NE(said.find("There was an error creating or loading the application's saved data."), std::string::npos);
        EXPECT_NE(said.find(c.cause), std::string::npos) << said;
    }
}

// Answers handed to the store's writer are found by the very next read, in
// the order handed over, and are on disk once the store is gone.
TEST(DataInfoTest, AnswersWrittenLaterAreReadAtOnceAndOutliveTheStore) {
    testsupport::TempDir dir;
    plat::AppDirs::setDataDirectory(dir.path());
    {
        AnswerCacheStore store(plat::AppDirs::documents());
        for (int i = 0; i < 50; ++i) store.storeAnswerLater("MyChoiceView", "v" + std::to_string(i));
        EXPECT_EQ(store.queryCoreData("MyChoiceView")->value, "v49");
        EXPECT_EQ(store.recordCount(), 1u);
        store.storeAnswer("MyChoiceView", "sync");
        store.storeAnswerLater("MyChoiceView", "later");
        store.storeAnswerLater("other", R"({"a":1})");
        EXPECT_EQ((*store.cachedAnswer("other"))["a"].intValue(), 1);
        store.storeAnswerLater("last", "x");
    }
    AnswerCacheStore again(plat::AppDirs::documents());
    EXPECT_EQ(again.queryCoreData("MyChoiceView")->value, "later");
    EXPECT_EQ(again.queryCoreData("last")->value, "x");
    EXPECT_EQ(again.recordCount(), 3u);
}

// An answer equal to what the store last wrote for the key is not written
// again (its record stays as it was); a different answer, one still queued
// behind another, or a key changed in between is written as ever.
TEST(DataInfoTest, AnUnchangedAnswerIsNotWrittenAgain) {
    testsupport::TempDir dir;
    plat::AppDirs::setDataDirectory(dir.path());
    AnswerCacheStore store(plat::AppDirs::documents());
    auto newest = [&](const char* key) { return store.queryCoreData(key); };

    store.storeAnswerLater("k", "a");
    const auto first = newest("k")->id;
    store.storeAnswerLater("k", "a");
    store.storeAnswer("k", "a");
    EXPECT_EQ(newest("k")->id, first);
    EXPECT_EQ(store.recordCount(), 1u);

    store.storeAnswerLater("k", "b");
    EXPECT_EQ(newest("k")->value, "b");
    EXPECT_NE(newest("k")->id, first);
    store.storeAnswerLater("k", "a");
    EXPECT_EQ(newest("k")->value, "a");

    // Queued one after another before any write: the last one holds.
    store.storeAnswerLater("q", "a");
    store.flush();
    store.storeAnswerLater("q", "b");
    store.storeAnswerLater("q", "a");
    EXPECT_EQ(newest("q")->value, "a");

    // Changed through the store's other calls: the same answer is written again.
    store.modifyCoreData(newest("k"), "edited");
    store.storeAnswerLater("k", "a");
    EXPECT_EQ(newest("k")->value, "a");
    store.addCoreData("k", "added");
    store.storeAnswer("k", "a");
    EXPECT_EQ(newest("k")->value, "a");  // "added" replaced
    store.addCoreData("x", "older");
    store.addCoreData("x", "a");
    store.storeAnswerLater("x", "a");
    store.deleteCoreData(newest("x"));
    EXPECT_EQ(newest("x")->value, "older");
    store.storeAnswerLater("x", "a");
    EXPECT_EQ(newest("x")->value, "a");
    EXPECT_EQ(store.recordCount(), 4u);  // "k" twice (one added by hand), "q", "x"
}

namespace {

// What a read found is known as well: a new run whose screen shows its cached
// answer and then gets the same one from the server writes nothing (a write
// would only put the same text in the newest record's place); another answer
// is written as ever.
TEST(DataInfoTest, AnAnswerEqualToWhatWasReadIsNotWrittenAgain) {
    testsupport::TempDir dir;
    plat::AppDirs::setDataDirectory(dir.path());
    {
        AnswerCacheStore earlier(plat::AppDirs::documents());
        earlier.storeAnswer("MyChoiceView", R"({"a":1})");
        earlier.addCoreData("twice", "old");
        earlier.addCoreData("twice", "new");
    }
    AnswerCacheStore store(plat::AppDirs::documents());
    const auto shown = store.queryCoreData("MyChoiceView");
    ASSERT_TRUE(shown);
    store.storeAnswerLater("MyChoiceView", R"({"a":1})");
    store.storeAnswer("MyChoiceView", R"({"a":1})");
    EXPECT_EQ(store.queryCoreData("MyChoiceView")->id, shown->id);
    store.storeAnswerLater("MyChoiceView", R"({"a":2})");
    EXPECT_EQ(store.queryCoreData("MyChoiceView")->value, R"({"a":2})");

    const auto newest = store.queryCoreData("twice");
    ASSERT_EQ(newest->value, "new");
    store.storeAnswer("twice", "new");
    EXPECT_EQ(store.queryCoreData("twice")->id, newest->id);
    store.storeAnswer("twice", "newer");
    EXPECT_EQ(store.queryCoreData("twice")->value, "newer");
    EXPECT_EQ(store.recordCount(), 3u);  // the older record of "twice" stays, as any write leaves it
}

}  // namespace
