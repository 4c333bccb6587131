// Stores that cannot be used are kept aside and replaced by fresh ones; stores
// and data folders are owner-only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/Waits.h"
#include "net/DataInfo.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/services/ChatClient.h"
#include "platform/store/Database.h"
#include "platform/store/PageSalvage.h"
#include "services/ServicesFixture.h"
#include "support/TempDir.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

const char* kSchema = "CREATE TABLE IF NOT EXISTS notes(id INTEGER PRIMARY KEY, body TEXT);";
const std::vector<std::string> kProbes = {"SELECT id, body FROM notes"};

// Files beside `path` that a move aside left ("<name>.broken-<time>").
std::vector<std::string> keptBeside(const std::string& path) {
    std::vector<std::string> out;
    fs::path p(path);
    std::string prefix = p.filename().string() + ".broken-";
    for (const auto& e : fs::directory_iterator(p.parent_path())) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos)
            out.push_back(e.path().string());
    }
    return out;
}

unsigned modeOf(const std::string& path) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return 07777;
    return unsigned(st.st_mode & 07777);
}

// The error output of `fn`, as the user would see it.
template <class Fn>
std::string stderrOf(Fn fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

// A valid store of the test's shape, with one row, then damaged in the middle.
std::string damagedStoreBytes(const std::string& dir) {
    std::string path = dir + "/model.sqlite";
    {
        Database db;
        EXPECT_TRUE(db.openStore(path, kSchema, kProbes));
        db.exec("PRAGMA journal_mode=DELETE");
        db.begin();
        for (int i = 0; i < 400; ++i) db.run("INSERT INTO notes(body) VALUES(?)", {std::string(200, 'n')});
        db.commit();
    }
    std::string bytes;
    EXPECT_TRUE(readFile(path, bytes));
    for (size_t i = 4096 + 100; i < bytes.size() && i < 4096 * 6; i += 7) bytes[i] = char(0xA5);
    return bytes;
}

}  // namespace

TEST(StoreRecoveryTest, AStoreThatCannotBeUsedIsKeptAsideAndAFreshOneWorks) {
    testsupport::TempDir dir;
    struct Case {
        const char* what;
        std::string bytes;
        std::string schema;  // an older shape made first, when not empty
    } cases[] = {
        {"not a database", std::string(8192, 'x'), ""},
        {"damaged pages", damagedStoreBytes(dir.path()), ""},
        {"another shape", "", "CREATE TABLE notes(other TEXT);"},
    };
    for (const auto& c : cases) {
        std::string path = dir.path() + "/" + std::to_string(&c - cases) + ".sqlite";
        if (!c.schema.empty()) {
            Database old;
            ASSERT_TRUE(old.open(path));
            ASSERT_TRUE(old.exec(c.schema));
        } else {
            ASSERT_TRUE(writeFileAtomically(path, c.bytes));
        }
        std::string before;
        ASSERT_TRUE(readFile(path, before));

        Database db;
        std::string said = stderrOf([&] { EXPECT_TRUE(db.openStore(path, kSchema, kProbes)) << c.what; });
        EXPECT_TRUE(db.run("INSERT INTO notes(body) VALUES(?)", {std::string("fresh")})) << c.what;
        // Kept byte for byte under a new name, and said so once.
        auto kept = keptBeside(path);
        ASSERT_EQ(kept.size(), 1u) << c.what;
        std::string after;
        ASSERT_TRUE(readFile(kept[0], after));
        EXPECT_TRUE(after == before) << c.what;
        EXPECT_NE(said.find(kept[0]), std::string::npos) << c.what << ": " << said;
        // The next run finds the fresh store as it was left.
        db.close();
        Database again;
        std::string quiet = stderrOf([&] { EXPECT_TRUE(again.openStore(path, kSchema, kProbes)) << c.what; });
        EXPECT_EQ(quiet, "") << c.what;
        auto st = again.prepare("SELECT body FROM notes");
        ASSERT_TRUE(st.step()) << c.what;
        EXPECT_EQ(st.text(0), "fresh");
        EXPECT_EQ(keptBeside(path).size(), 1u) << c.what;
    }
}

// Something other than a file where the store should be (a folder, a FIFO
// that would hold the open, a link to an endless device) is no store: it is
// kept aside whole, as a damaged one is, and a fresh store works.
TEST(StoreRecoveryTest, AStoreThatIsNoFileIsKeptAsideWholeAndAFreshOneWorks) {
    testsupport::TempDir dir;
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> make;
        mode_t type;
    } cases[] = {
        {"folder", [](const std::string& p) { return makeDirectories(p + "/inside"); }, S_IFDIR},
        {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO},
        {"link to /dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, S_IFLNK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path() + "/store" + std::to_string(&c - cases) + ".sqlite";
        ASSERT_TRUE(c.make(path));
        Database db;
        std::string err = stderrOf([&] { EXPECT_TRUE(db.openStore(path, kSchema, kProbes)); });
        EXPECT_NE(err.find(path + " cannot be used (not a regular file)"), std::string::npos) << err;
        EXPECT_TRUE(db.exec("INSERT INTO notes(body) VALUES('fresh')"));
        auto kept = keptBeside(path);
        ASSERT_EQ(kept.size(), 1u);
        struct stat st{};
        ASSERT_EQ(::lstat(kept[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        if (c.type == S_IFDIR) EXPECT_TRUE(fs::is_directory(kept[0] + "/inside"));
    }
}

TEST(StoreRecoveryTest, TheAnswerCacheStartsAfreshBesideABrokenFile) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path());
    std::string path = AppDirs::documents() + "/testCoreData.sqlite";
    ASSERT_TRUE(writeFileAtomically(path, std::string(8192, 'x')));
    {
        net::AnswerCacheStore store(AppDirs::documents());
        store.storeAnswer("MyChoiceView", R"({"errCode":"0000"})");
        EXPECT_TRUE(store.isAvailable());
    }
    net::AnswerCacheStore next(AppDirs::documents());
    auto cached = next.cachedAnswer("MyChoiceView");
    ASSERT_TRUE(cached);
    EXPECT_EQ((*cached)["errCode"].stringValue(), "0000");
    ASSERT_EQ(keptBeside(path).size(), 1u);
}

class ChatStoreRecovery : public servicestest::ServicesFixture {};

TEST_F(ChatStoreRecovery, MessagingWorksAgainBesideABrokenStore) {
    ChatClient probe;
    std::string path = probe.storePath();
    ASSERT_TRUE(makeDirectories(AppDirs::library()));
    ASSERT_TRUE(writeFileAtomically(path, std::string(4096, 'z')));
    {
        ChatClient chat;
        chat.setIsAutoLoginEnabled(true);
        bool done = false;
        chat.login("traveller1", "pw-123456", [&](const Value&, const std::optional<ChatError>& e) {
            done = !e.has_value();
        });
        drain();
        EXPECT_TRUE(done);
        EXPECT_TRUE(chat.isLoggedIn());
        chat.sendMessage(Message::make("guide1", MessageBody::makeText("你好"), ChatType::Chat, {}));
        drain();
    }
    ChatClient later;
    EXPECT_TRUE(later.isLoggedIn());
    auto conv = later.conversationForChatter("guide1", false);
    ASSERT_TRUE(conv);
    EXPECT_EQ(conv->loadAllMessages().size(), 1u);
    auto kept = keptBeside(path);
    ASSERT_EQ(kept.size(), 1u);
    std::string bytes;
    ASSERT_TRUE(readFile(kept[0], bytes));
    EXPECT_TRUE(bytes == std::string(4096, 'z'));
}

// A long history's pages are checked after the store opens, off the main
// thread: damage deep inside still ends with the file kept aside and a fresh
// store that keeps this run's log-in and takes new messages. Every line kept
// on a page the damage missed is carried into the fresh store, in its order;
// none of the damaged pages' is made up.
TEST_F(ChatStoreRecovery, DamageFoundAfterOpeningKeepsTheFileAsideAndMessagingGoesOn) {
    std::string path;
    {
        ChatClient chat;
        path = chat.storePath();
        chat.setIsAutoLoginEnabled(true);
        chat.login("traveller1", "pw-123456", {});
        drain();
        auto conv = chat.conversationForChatter("guide1");
        for (int i = 0; i < 300; ++i) {
            auto m = Message::make("old" + std::to_string(i), "guide1", "traveller1",
                                   {MessageBody::makeText(std::string(300, 'h'))});
            m->timestamp = 1000 + i;
            conv->addMessage(m);
        }
    }
    std::string bytes;
    ASSERT_TRUE(readFile(path, bytes));
    ASSERT_GT(bytes.size(), 4096u * 40);
    for (size_t i = 4096 * 20 + 100; i < 4096 * 30; i += 7) bytes[i] = char(0xA5);
    ASSERT_TRUE(writeFileAtomically(path, bytes));

    ChatClient chat;
    EXPECT_TRUE(chat.isLoggedIn());  // the session is read without reading the history
    ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));  // the check finishes and the damage is handled
    auto kept = keptBeside(path);
    ASSERT_EQ(kept.size(), 1u);
    std::string keptBytes;
    ASSERT_TRUE(readFile(kept[0], keptBytes));
    EXPECT_TRUE(keptBytes == bytes);
    EXPECT_TRUE(chat.isLoggedIn());
    chat.sendMessage(Message::make("guide1", MessageBody::makeText("again"), ChatType::Chat, {}));
    drain();

    ChatClient later;
    EXPECT_TRUE(later.isLoggedIn());
    EXPECT_EQ(later.currentUsername(), "traveller1");
    auto conv = later.conversationForChatter("guide1");
    auto msgs = conv->loadAllMessages();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back()->firstBody()->text, "again");
    msgs.pop_back();
    // The lines whose rows lie whole on a leaf of the table the damage missed
    // (a row keeps its id beside its owner and conversation).
    std::vector<std::string> whole;
    for (int i = 0; i < 300; ++i) {
        const std::string row = "traveller1old" + std::to_string(i) + "guide1";
        for (size_t page = 1; page * 4096 < bytes.size(); ++page) {
            const bool damaged = page >= 20 && page < 30;
            if (!damaged && bytes[page * 4096] == char(0x0D) &&
                std::string_view(bytes).substr(page * 4096, 4096).find(row) != std::string_view::npos)
                whole.push_back("old" + std::to_string(i));
        }
    }
    ASSERT_GT(whole.size(), 100u);
    std::vector<std::string> carried;
    for (const auto& m : msgs) carried.push_back(m->messageId);
    EXPECT_EQ(carried, whole);
    for (const auto& m : msgs) EXPECT_EQ(m->firstBody()->text, std::string(300, 'h')) << m->messageId;
    EXPECT_EQ(keptBeside(path).size(), 1u);
}

// With the first page lost the free list is lost with it, so a page freed
// earlier (an older copy of one in use) reads as rows too. Such a copy never
// makes a line that went wait to go again, and a setting read twice,
// differently, carries no sign-in: the person is asked for it instead.
TEST_F(ChatStoreRecovery, AnOlderCopyOfAPageNeverRevivesAWaitingLineNorAnotherSignIn) {
    std::string path;
    {
        ChatClient chat;
        path = chat.storePath();
        chat.setIsAutoLoginEnabled(true);
        chat.login("traveller1", "pw-123456", {});
        drain();
        auto conv = chat.conversationForChatter("guide1");
        for (int i = 0; i < 60; ++i) {
            auto m = Message::make("line" + std::to_string(i), "traveller1", "guide1",
                                   {MessageBody::makeText(std::string(200, 'w'))});
            m->timestamp = 1000 + i;
            m->deliveryState = DeliveryState::Delivered;
            conv->addMessage(m);
        }
    }
    std::string live, older;
    ASSERT_TRUE(readFile(path, live));
    // The same store as it was earlier: line30 still waiting, another account's sign-in.
    const std::string olderPath = dataDir->path() + "/older.sqlite";
    ASSERT_TRUE(writeFileAtomically(olderPath, live));
    {
        Database db;
        ASSERT_TRUE(db.open(olderPath));
        ASSERT_TRUE(db.run("UPDATE messages SET delivery = 1 WHERE id = 'line30'"));
        ASSERT_TRUE(db.run("UPDATE settings SET value = 'someone-else' WHERE key = 'lastAccount'"));
    }
    ASSERT_TRUE(readFile(olderPath, older));
    ASSERT_EQ(older.size(), live.size());
    const size_t ps = size_t(uint8_t(live[16])) << 8 | uint8_t(live[17]);
    const Salvage whole = salvageBytes(live);
    uint32_t linePage = 0, settingsPage = 0;
    for (const auto& r : whole.rows) {
        if (r.table == "messages" && r.values.at(2) == SqlValue(std::string("line30"))) linePage = r.page;
        if (r.table == "settings") settingsPage = r.page;
    }
    ASSERT_GT(linePage, 1u);
    ASSERT_GT(settingsPage, 1u);
    auto pageOf = [&](const std::string& bytes, uint32_t n) { return bytes.substr((n - 1) * ps, ps); };

    struct Case {
        const char* name;
        std::string bytes;
        bool signedIn;
        const char* told;
    };
    // The older copy first in the file, the current one after it (and the other way round).
    std::string staleLineFirst = live;
    staleLineFirst.replace((linePage - 1) * ps, ps, pageOf(older, linePage));
    staleLineFirst += pageOf(live, linePage);
    std::string staleLineAfter = live + pageOf(older, linePage);
    std::string staleSettings = live + pageOf(older, settingsPage);
    const std::vector<Case> cases = {
        {"older line first", staleLineFirst, true, "(0 of them waiting to go)"},
        {"older line after", staleLineAfter, true, "(0 of them waiting to go)"},
        {"older settings", staleSettings, false, "read twice, differently: none carried"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(fs::path(path).parent_path()))
            if (e.path().filename().string().rfind("chat.sqlite", 0) == 0) fs::remove(e.path());
        std::string bytes = c.bytes;
        std::fill_n(bytes.begin(), ps, '\0');  // the first page wiped
        ASSERT_TRUE(writeFileAtomically(path, bytes));
        bool signedIn = false;
        const std::string said = stderrOf([&] {
            ChatClient later;
            signedIn = later.isLoggedIn();
            drain();
        });
        EXPECT_EQ(signedIn, c.signedIn) << said;
        EXPECT_NE(said.find("chat: 60 lines of the damaged store carried into the fresh one"), std::string::npos) << said;
        EXPECT_NE(said.find(c.told), std::string::npos) << said;
        Database fresh;
        ASSERT_TRUE(fresh.open(path));
        auto st = fresh.prepare("SELECT COUNT(*), SUM(delivery = 2), SUM(owner = 'traveller1') FROM messages");
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.integer(0), 60);
        EXPECT_EQ(st.integer(1), 60) << "every line as delivered";
        EXPECT_EQ(st.integer(2), 60);
    }
}

TEST(DataPermissionsTest, FoldersAndStoresAreOwnerOnly) {
    testsupport::TempDir dir;
    std::string data = dir.path() + "/new/data";
    AppDirs::setDataDirectory(data);
    for (const auto& folder : {data, AppDirs::documents(), AppDirs::library(), AppDirs::caches(),
                               AppDirs::preferences(), AppDirs::privateDirectory()})
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    EXPECT_EQ(modeOf(dir.path() + "/new"), 0700u);

    auto& defaults = UserDefaults::standard();
    defaults.setObject("isLogon", "1");
    ASSERT_TRUE(defaults.synchronize());
    net::AnswerCacheStore cache(AppDirs::documents());
    cache.storeAnswer("k", "v");
    ChatClient chat;
    chat.setIsAutoLoginEnabled(true);
    ASSERT_TRUE(writeFileAtomically(AppDirs::caches() + "/picture", "bytes"));
    for (const auto& file : {AppDirs::defaultsFile(), AppDirs::documents() + "/testCoreData.sqlite",
                             AppDirs::documents() + "/testCoreData.sqlite-wal", chat.storePath(),
                             chat.storePath() + "-wal", AppDirs::caches() + "/picture"})
        EXPECT_EQ(modeOf(file), 0600u) << file;
}

// Pictures of the user's are owner-only like every other file of theirs,
// whatever the umask lets through, also over a file that was wider.
TEST(DataPermissionsTest, UsersPicturesAreOwnerOnly) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path() + "/data");
    const mode_t mask = ::umask(022);
    ChatClient chat;
    std::vector<uint8_t> px(400 * 300 * 4, 200);
    auto body = chat.makeImageBody(Image(400, 300, px), 0.6);
    const std::string wider = AppDirs::library() + "/wider.jpg";
    ASSERT_TRUE(writeFileAtomically(wider, "old", 0644));
    ASSERT_EQ(::chmod(wider.c_str(), 0644), 0);
    const Image picture(4, 3, std::vector<uint8_t>(4 * 3 * 4, 90));
    const bool wroteJpeg = writeJpeg(picture, wider, 0.8);
    const bool wrotePng = writePng(picture, AppDirs::documents() + "/picture.png");
    ::umask(mask);
    ASSERT_TRUE(body);
    ASSERT_TRUE(wroteJpeg);
    ASSERT_TRUE(wrotePng);
    EXPECT_EQ(modeOf(AppDirs::library() + "/chatfiles"), 0700u);
    for (const auto& file : {body->localPath, body->thumbnailLocalPath, wider, AppDirs::documents() + "/picture.png"})
        EXPECT_EQ(modeOf(file), 0600u) << file;
}

TEST(DataPermissionsTest, OwnFoldersAreTightenedAndStricterOnesKept) {
    testsupport::TempDir dir;
    std::string data = dir.path() + "/data";
    AppDirs::setDataDirectory(data);
    // As an earlier version left them, and as a user made them.
    ASSERT_EQ(::chmod(data.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(AppDirs::caches().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(AppDirs::documents().c_str(), 0500), 0);
    ASSERT_EQ(::chmod(AppDirs::preferences().c_str(), 0700), 0);
    AppDirs::setDataDirectory(data);  // the next launch
    EXPECT_EQ(modeOf(data), 0755u) << "the data directory may be the user's choice";
    EXPECT_EQ(modeOf(AppDirs::caches()), 0700u);
    EXPECT_EQ(modeOf(AppDirs::documents()), 0500u);
    EXPECT_EQ(modeOf(AppDirs::preferences()), 0700u);
    ::chmod(AppDirs::documents().c_str(), 0700);
    // A user's own chmod 700 on the data folder stays.
    ASSERT_EQ(::chmod(data.c_str(), 0700), 0);
    AppDirs::setDataDirectory(data);
    EXPECT_EQ(modeOf(data), 0700u);
}
