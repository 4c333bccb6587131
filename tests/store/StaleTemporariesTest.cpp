// What a run killed while writing leaves: the temporary copy of each store
// goes at the next start once its process is gone, and nothing else does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "earlier/guide_application/ApplicationDraft.h"
#include "earlier/net/HttpExecute.h"
#include "guide/GuideApplicationStore.h"
#include "net/SignedInState.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Keychain.h"
#include "platform/http/ImageLoader.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

// The pid of a process that has ended.
pid_t finishedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(StaleTemporaries, EveryStoresCopyOfAFinishedRunGoesAtStartAndNothingElse) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path());
    const std::string gone = ".tmp." + std::to_string(finishedPid());
    const std::string alive = ".tmp." + std::to_string(::getppid());
    struct Case {
        std::string file;
        bool removed;
    } cases[] = {
        // The stores, as their own code names them.
        {AppDirs::defaultsFile() + gone, true},
        {Keychain::shared().path() + gone, true},
        {earlier::HttpExecute::cookieFile() + gone, true},
        {earlier::ApplicationDraft::path("5001") + gone, true},
        {earlier::ApplicationDraft::path("x/../y") + gone, true},
        {net::SignedInState::accountFilePath("beiyong-5001.json") + gone, true},
        {guide::applicationCopyPath("5001") + gone, true},
        {ImageLoader::shared().diskPathFor("http://127.0.0.1/pic/a.jpg") + gone, true},
        {AppDirs::caches() + "/text-warm-up" + gone, true},
        {AppDirs::caches() + "/chat/thumb_5e0f-11e6.jpg" + gone, true},
        {AppDirs::documents() + "/report.pdf" + gone, true},
        {dir.path() + "/vendor-identifier" + gone, true},
        // A run still going may yet rename its copy into place.
        {AppDirs::defaultsFile() + alive, false},
        {earlier::HttpExecute::cookieFile() + alive, false},
        {AppDirs::documents() + "/report.pdf" + alive, false},
        // Files of other forms, or in no store's folder.
        {AppDirs::privateDirectory() + "/notes.txt" + gone, false},
        {AppDirs::caches() + "/images/not-a-digest" + gone, false},
        {AppDirs::caches() + "/other" + gone, false},
        {AppDirs::documents() + "/.hidden" + gone, false},
        {AppDirs::documents() + "/report.pdf.tmp.12ab", false},
        {AppDirs::documents() + "/report.pdf.tmp.", false},
        {AppDirs::documents() + "/.tmp.1", false},
        {AppDirs::documents() + "/notes.tmp", false},
        {dir.path() + "/mine.json" + gone, false},
        {AppDirs::library() + "/chatfiles/a.jpg" + gone, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(makeDirectories(c.file.substr(0, c.file.rfind('/'))));
        ASSERT_TRUE(writeFileAtomically(c.file, "half")) << c.file;
    }
    AppDirs::setDataDirectory(dir.path());  // as the next run starts
    for (const auto& c : cases) EXPECT_EQ(!fileExists(c.file), c.removed) << c.file;
}

// A download is never named like a copy being written, so the sweep at start
// never takes one.
TEST(StaleTemporaries, ADownloadIsNeverNamedLikeATemporaryCopy) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path());
    const std::string docs = AppDirs::documents();
    struct Case {
        const char* suggested;
        const char* name;
    } cases[] = {{"report.tmp.123", "report-tmp.123"},
                 {"a.pdf.tmp.99999", "a.pdf-tmp.99999"},
                 {"report.tmp.x1", "report.tmp.x1"},
                 {"report.tmp", "report.tmp"}};
    for (const auto& c : cases) {
        const std::string name = earlier::HttpExecute::safeDownloadName(c.suggested, docs);
        EXPECT_EQ(name, c.name) << c.suggested;
        EXPECT_FALSE(looksLikeTemporary(name)) << name;
    }
}

// A folder of the data directory that is a link leads out of it: the sweep
// never follows one, so what lies where it points is never removed.
TEST(StaleTemporaries, TheSweepNeverFollowsALinkOutOfTheDataDirectory) {
    testsupport::TempDir dir, outside;
    const std::string gone = ".tmp." + std::to_string(finishedPid());
    const std::string digest = "0123456789abcdef0123456789abcdef";
    struct Case {
        const char* what;
        std::string link, to;  // a folder of ours made a link to a folder outside
        std::vector<std::string> outsideFiles;
    } cases[] = {
        {"the picture cache", "/Library/Caches/images", "/images", {"/images/" + digest + gone}},
        {"the chat's files", "/Library/Caches/chat", "/chat", {"/chat/a.jpg" + gone}},
        {"the caches folder",
         "/Library/Caches",
         "/caches",
         {"/caches/images/" + digest + gone, "/caches/text-warm-up" + gone, "/caches/chat/b.jpg" + gone}},
        {"the private folder", "/Library/Private", "/private", {"/private/credentials.json" + gone}},
        {"the documents", "/Documents", "/docs", {"/docs/report.pdf" + gone}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = dir.path() + "/" + std::to_string(&c - cases);
        ASSERT_TRUE(makeDirectories(data + c.link.substr(0, c.link.rfind('/'))));
        for (const auto& f : c.outsideFiles) {
            ASSERT_TRUE(makeDirectories(outside.path() + f.substr(0, f.rfind('/'))));
            ASSERT_TRUE(writeFileAtomically(outside.path() + f, "someone else's"));
        }
        ASSERT_TRUE(makeDirectories(outside.path() + c.to));
        ASSERT_EQ(::symlink((outside.path() + c.to).c_str(), (data + c.link).c_str()), 0);
        // Ours, beside the link, still goes.
        const std::string own = data + "/vendor-identifier" + gone;
        ASSERT_TRUE(writeFileAtomically(own, "half"));
        AppDirs::setDataDirectory(data);
        for (const auto& f : c.outsideFiles) EXPECT_TRUE(fileExists(outside.path() + f)) << f;
        EXPECT_FALSE(fileExists(own));
    }
}

// A process of another user cannot be signalled (EPERM), yet it is alive: its
// copy stays. Run as another user when the tests run as root.
TEST(StaleTemporaries, ACopyOfAnotherUsersLiveProcessStays) {
    testsupport::TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::string store = dir.path() + "/world.json";
    const std::string ofInit = store + ".tmp.1";  // pid 1: always alive, never ours
    ASSERT_TRUE(writeFileAtomically(ofInit, "half", 0666));
    const std::string ofGone = store + ".tmp." + std::to_string(finishedPid());
    ASSERT_TRUE(writeFileAtomically(ofGone, "half", 0666));
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        if (::kill(1, 0) == 0) ::_exit(4);  // pid 1 is this user's: nothing to learn
        removeStaleTemporaries(store);
        ::_exit(fileExists(ofInit) ? (fileExists(ofGone) ? 2 : 0) : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 4) GTEST_SKIP() << "pid 1 belongs to this user";
    EXPECT_NE(WEXITSTATUS(status), 1) << "the live process's copy was removed";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the finished run's copy was kept";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
