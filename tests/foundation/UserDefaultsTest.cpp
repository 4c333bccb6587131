/*
 * Exercises the UserDefaults and Keychain singletons against real files: what is saved must come
 * back after a reload, and damaged or unreadable files must not lose data. Each test points
 * AppDirs at its own temporary directory before it touches a store, because the data directory is
 * state shared by the whole process. Calling setDataDirectory again, even with the same path,
 * discards what is in memory and loads from disk, so it plays the part of a restart. Files are
 * planted or altered between two such calls, and the second call is what makes the store see them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/UserDefaults.h"
#include "support/TempDir.h"

using namespace plat;

TEST(UserDefaultsTest, SynchronizedValuesSurviveAReload) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path());
    auto& d = UserDefaults::standard();
    d.setObject("isLogon", "0");
    d.setObject("user", Value::object({{"uid", "9"}}));
    d.setObject("gone", "x");
    d.removeObject("gone");
    EXPECT_TRUE(d.synchronize());
    // Set after the synchronize, so it exists in memory alone and the reload below must lose it.
    d.setObject("unsynced", "y");
    AppDirs::setDataDirectory(dir.path());  // as a new run would
    EXPECT_EQ(UserDefaults::standard().stringForKey("isLogon"), "0");
    EXPECT_EQ(UserDefaults::standard().objectForKey("user")["uid"].stringValue(), "9");
    EXPECT_FALSE(UserDefaults::standard().has("gone"));
    EXPECT_FALSE(UserDefaults::standard().has("unsynced"));
}

// A synchronize with nothing changed does not write (and wait for) the file
// again; any change, or a new run, does.
TEST(UserDefaultsTest, SynchronizeWritesOnlyWhatChanged) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path());
    auto& d = UserDefaults::standard();
    // A missing file gives 0, which the ASSERT_NE below rules out; otherwise 0 == 0 could pass for
    // "not written again".
    auto inode = [] {
        struct stat st {};
        return ::stat(AppDirs::defaultsFile().c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    d.setObject("isLogon", "0");
    ASSERT_TRUE(d.synchronize());
    const ino_t first = inode();
    ASSERT_NE(first, ino_t(0));
    // Setting an equal value must not count as a change.
    d.setObject("isLogon", "0");
    EXPECT_TRUE(d.synchronize());
    EXPECT_EQ(inode(), first);  // written through a new file each time, so a write shows

    d.setObject("isLogon", "1");
    EXPECT_TRUE(d.synchronize());
    EXPECT_NE(inode(), first);
    AppDirs::setDataDirectory(dir.path());
    EXPECT_EQ(UserDefaults::standard().stringForKey("isLogon"), "1");

    // After a reload the first synchronize writes, as before.
    const ino_t reloaded = inode();
    EXPECT_TRUE(UserDefaults::standard().synchronize());
    // Compared with the inode read just before, not with `first`: that file has been replaced by
    // now, and the file system may hand out its number again.
    EXPECT_NE(inode(), reloaded);
}

TEST(UserDefaultsTest, CorruptFileStartsEmptyInsteadOfCrashing) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path());
    // The first setDataDirectory makes defaultsFile() point into the temporary directory; the one
    // after this write makes the store read the bad text.
    ASSERT_TRUE(writeFileAtomically(AppDirs::defaultsFile(), "{not json"));
    AppDirs::setDataDirectory(dir.path());
    EXPECT_EQ(UserDefaults::standard().dictionaryRepresentation().count(), 0u);
    UserDefaults::standard().setObject("a", 1);
    EXPECT_TRUE(UserDefaults::standard().synchronize());
}

TEST(KeychainTest, SecretsLiveInAnOwnerOnlyFile) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path());
    ASSERT_TRUE(Keychain::shared().set("pw", "s3cret"));
    struct stat st{};
    ASSERT_EQ(::stat(Keychain::shared().path().c_str(), &st), 0);
    // 0077 picks out the group and other bits: mode 0600 leaves 0, while 0644 would leave 044 and
    // fail.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    ASSERT_EQ(::stat(AppDirs::privateDirectory().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);
    AppDirs::setDataDirectory(dir.path());
    EXPECT_EQ(Keychain::shared().get("pw").value_or(""), "s3cret");
    EXPECT_TRUE(Keychain::shared().remove("pw"));
    EXPECT_FALSE(Keychain::shared().get("pw"));
}

namespace {

// Lists the siblings of `path` whose names start with its own name plus ".broken-". rfind with
// position 0 can match at the start only, so for "f" it takes "f.broken-1" and passes over
// "old-f.broken-1".
std::vector<std::string> movedAside(const std::string& path) {
    std::vector<std::string> out;
    std::filesystem::path p(path);
    for (const auto& e : std::filesystem::directory_iterator(p.parent_path()))
        if (e.path().filename().string().rfind(p.filename().string() + ".broken-", 0) == 0)
            out.push_back(e.path().string());
    return out;
}

// gtest allows one stderr capture at a time, so calls to this must not be nested.
std::string stderrOf(const std::function<void()>& fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Runs `fn` as a user that is not root, so file permissions hold for it; as
// it is when the suite runs as an ordinary user. True when fn did.
bool asOrdinaryUser(const std::string& dir, const std::function<bool()>& fn) {
    // Here `fn` runs in this process and its changes to the stores remain. Under root it runs in a
    // forked child, so they vanish with the child and just the verdict comes back.
    if (::geteuid() != 0) return fn();
    const uid_t nobody = 65534;
    // lchown changes a symlink itself and not the file it points to.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (::lchown(e.path().c_str(), nobody, nobody) != 0) return false;
    }
    // The iterator does not visit `dir` itself, yet its owner matters for creating and renaming
    // files in it.
    if (::chown(dir.c_str(), nobody, nobody) != 0) return false;
    // Output still buffered would be copied into the child and could be printed twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        // The group goes first, since after setuid the process no longer has the right to change
        // it.
        if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(2);
        ::_exit(fn() ? 0 : 1);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    // A child killed by a signal counts as failed too, so a crash in `fn` is not taken for
    // success.
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

}  // namespace

TEST(UserDefaultsTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path());
    const std::string account = R"({"isLogon":"1","user":{"uid":"9","nickName":"旧"},"areaCode":"86"})";
    ASSERT_TRUE(writeFileAtomically(AppDirs::defaultsFile(), account));

    // No permission to read it: the account stays as it was, byte for byte.
    bool kept = asOrdinaryUser(dir.path(), [&] {
        // Done inside the callback, by the file's owner, who may still change the mode back after
        // setting it to 0.
        if (::chmod(AppDirs::defaultsFile().c_str(), 0) != 0) return false;
        std::string said = stderrOf([&] { AppDirs::setDataDirectory(dir.path()); });
        auto& d = UserDefaults::standard();
        // Results are gathered in a bool because a failed EXPECT inside a forked child would not
        // reach the parent's test result.
        bool ok = !d.isPersistent() && d.dictionaryRepresentation().count() == 0 &&
                  count(said, AppDirs::defaultsFile()) == 1;
        // The run goes on with its defaults in memory.
        d.setObject("isLogon", "0");
        ok = ok && !d.synchronize() && d.stringForKey("isLogon") == "0";
        // The problem was reported at load; a repeated synchronize still fails but adds no further
        // message.
        ok = ok && stderrOf([&] { d.synchronize(); }).empty();
        ::chmod(AppDirs::defaultsFile().c_str(), 0600);
        std::string bytes;
        // Unlike a file that does not parse, an unreadable one stays under its own name, so no
        // ".broken-" copy may appear.
        return ok && readFile(AppDirs::defaultsFile(), bytes) && bytes == account &&
               movedAside(AppDirs::defaultsFile()).empty();
    });
    EXPECT_TRUE(kept);

    // A read that fails midway (here an I/O error from a file the kernel will
    // not read): the link is not replaced either.
    testsupport::TempDir other;
    AppDirs::setDataDirectory(other.path());
    // symlink fails if the name is taken or its directory is missing, so this needs
    // setDataDirectory to have made the directory but no file.
    ASSERT_EQ(::symlink("/proc/self/mem", AppDirs::defaultsFile().c_str()), 0);
    std::string said = stderrOf([&] { AppDirs::setDataDirectory(other.path()); });
    EXPECT_NE(said.find("cannot be read"), std::string::npos) << said;
    UserDefaults::standard().setObject("isLogon", "1");
    EXPECT_FALSE(UserDefaults::standard().synchronize());
    // Saving by renaming a new file over this name would have turned the link into a regular file.
    EXPECT_EQ(std::filesystem::read_symlink(AppDirs::defaultsFile()), "/proc/self/mem");
}

TEST(UserDefaultsTest, AFileThatDoesNotParseIsMovedAsideThenAFreshOneWorks) {
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "{\"a\":";
    // With its braces balanced the text is well formed, so depth is the one reason to refuse it.
    deep += "1" + std::string(2000, '}');
    struct Case {
        const char* what;
        // A std::string with an explicit length, since the last case begins with a NUL byte that
        // would end a C string at once.
        std::string bytes;
    } cases[] = {
        {"cut short", R"({"isLogon":"1","user":{"uid")"},
        {"not an object", "[1,2,3]"},
        {"nested too deep", deep},
        {"not text", std::string("\x00\xff\xfe{", 4)},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        AppDirs::setDataDirectory(dir.path());
        ASSERT_TRUE(writeFileAtomically(AppDirs::defaultsFile(), c.bytes));
        std::string said = stderrOf([&] { AppDirs::setDataDirectory(dir.path()); });
        auto& d = UserDefaults::standard();
        EXPECT_EQ(d.dictionaryRepresentation().count(), 0u) << c.what;
        auto kept = movedAside(AppDirs::defaultsFile());
        ASSERT_EQ(kept.size(), 1u) << c.what;
        std::string bytes;
        ASSERT_TRUE(readFile(kept[0], bytes));
        EXPECT_EQ(bytes, c.bytes) << c.what;
        // The message must name the new path, so that a user can find the old settings.
        EXPECT_EQ(count(said, kept[0]), 1u) << c.what << ": " << said;

        d.setObject("areaCode", "81");
        EXPECT_TRUE(d.synchronize()) << c.what;
        AppDirs::setDataDirectory(dir.path());
        EXPECT_EQ(UserDefaults::standard().stringForKey("areaCode"), "81") << c.what;
        // Still one: the fresh file parsed on reload and was not moved aside in its turn.
        EXPECT_EQ(movedAside(AppDirs::defaultsFile()).size(), 1u) << c.what;
    }
}

TEST(UserDefaultsTest, WrittenCompactSoNestingDoesNotMultiplyTheSize) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path());
    Value record("leaf");
    for (int i = 0; i < 400; ++i) record = Value::object({{"k", record}});
    UserDefaults::standard().setObject("user", record);
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    std::string file;
    ASSERT_TRUE(readFile(AppDirs::defaultsFile(), file));
    EXPECT_EQ(file.find('\n'), std::string::npos);
    // Each level adds {"k": and }, 6 characters, so 400 levels take 2400; the leaf and the outer
    // "user" member add 15, giving 2415 against a bound of 3264. Indentation would grow with the
    // depth of each line, and even one space per level would come to some 80000 characters.
    EXPECT_LT(file.size(), 400u * 8 + 64);
    AppDirs::setDataDirectory(dir.path());
    EXPECT_EQ(UserDefaults::standard().objectForKey("user"), record);
}

TEST(UserDefaultsTest, CopiesLeftByARunKilledWhileWritingAreRemovedAtStart) {
    testsupport::TempDir dir;
    AppDirs::setDataDirectory(dir.path());
    UserDefaults::standard().setObject("a", 1);
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    // A finished process's pid: its copy is stale. Our own parent is alive.
    const pid_t child = ::fork();
    // The child must also be waited for: until then it is a zombie and its pid still exists.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string stale = AppDirs::defaultsFile() + ".tmp." + std::to_string(child);
    // A copy whose process is alive may still be in the middle of being written, so it has to
    // stay.
    const std::string alive = AppDirs::defaultsFile() + ".tmp." + std::to_string(::getppid());
    const std::string secretStale = Keychain::shared().path() + ".tmp." + std::to_string(child);
    // Looks like a temporary copy but does not carry a store's file name, so the cleanup must
    // leave it.
    const std::string other = AppDirs::preferences() + "/notes.tmp.1";
    for (const auto& f : {stale, alive, secretStale, other}) ASSERT_TRUE(writeFileAtomically(f, "{\"cookie\":\"s\"}"));
    AppDirs::setDataDirectory(dir.path());  // as a new run would
    EXPECT_FALSE(fileExists(stale));
    EXPECT_FALSE(fileExists(secretStale));
    EXPECT_TRUE(fileExists(alive));
    EXPECT_TRUE(fileExists(other));
    EXPECT_EQ(UserDefaults::standard().objectForKey("a").intValue(), 1);
}
