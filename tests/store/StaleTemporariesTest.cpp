// What a run killed while writing leaves: the temporary copy of each store
// goes at the next start once its process is gone, and nothing else does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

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

}  // namespace
