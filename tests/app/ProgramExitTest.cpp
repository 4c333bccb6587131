// The real program, run to its end: it exits cleanly with screens open that
// hold notification registrations, and it refuses to guess a data directory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImageCodec.h"
#include "support/TempDir.h"

using plat::Value;

namespace {

struct Exit {
    int status = -1;   // exit status, or -signal when killed by one
    std::string out;
    std::string err;
};

// Runs the program with only the given environment, feeds it the lines on
// standard input, then closes it and waits for the end. `inChild` runs in the
// program's process before it starts.
Exit runToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::vector<std::string>& lines, const std::function<void()>& inChild = {}) {
    Exit r;
    testsupport::TempDir io;
    std::string inPath = io.path() + "/in", outPath = io.path() + "/out", errPath = io.path() + "/err";
    std::string input;
    for (const auto& l : lines) input += l + "\n";
    if (!plat::writeFileAtomically(inPath, input)) return r;
    pid_t pid = fork();
    if (pid == 0) {
        ::alarm(120);  // a run that hangs ends, and the test says so
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0), dup2(out, 1), dup2(err, 2);
        if (inChild) inChild();
        std::vector<char*> argv{const_cast<char*>(GUIDEAPP_BINARY)};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(GUIDEAPP_BINARY, argv.data(), envp.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? -WTERMSIG(st) : -1;
    plat::readFile(outPath, r.out);
    plat::readFile(errPath, r.err);
    return r;
}

// What the sanitizers need to reach the program too, when the suite runs under them.
std::vector<std::string> baseEnv() {
    std::vector<std::string> env;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    return env;
}

std::vector<std::string> answers(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t nl = out.find('\n', start);
        if (nl == std::string::npos) nl = out.size();
        lines.push_back(out.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

const std::vector<std::string> kToRootScreen = {
    R"({"cmd":"launch"})",
    R"({"cmd":"scroll","class":"ScrollView","x":960,"y":0})",
    R"({"cmd":"tap","text":"立即体验"})",
    R"({"cmd":"advance","seconds":1})",
    R"({"cmd":"idle"})",
};

}  // namespace

TEST(ProgramExitTest, ExitsCleanlyWithScreensOpenThatObserveNotifications) {
    // Each run ends with its screen still open when standard input closes.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        const char* top;
    } cases[] = {
        {"log-in screen", {R"({"cmd":"tap","tag":453})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"},
         "YTNewLogonViewController"},
        {"points mall",
         {R"({"cmd":"tap","tag":453})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"tap","tag":3504})",
          R"({"cmd":"type","text":"13800000000"})", R"({"cmd":"tap","tag":3505})",
          R"({"cmd":"type","text":"123456"})", R"({"cmd":"tap","tag":3506})", R"({"cmd":"idle"})",
          R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})", R"({"cmd":"tap","tag":453})",
          R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})", R"({"cmd":"tap","tag":5007})",
          R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"},
         "YTMallViewController"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        // The sample traveller's country, chosen on an earlier run.
        ASSERT_TRUE(plat::makeDirectories(dir.path() + "/data/Library/Preferences"));
        ASSERT_TRUE(plat::writeFileAtomically(
            dir.path() + "/data/Library/Preferences/defaults.json",
            R"({"AreaCode":{"shortCode":"CN","code":"86","chinese":"中国","english":"China"}})"));
        auto lines = kToRootScreen;
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        lines.push_back(R"({"cmd":"screen"})");
        auto env = baseEnv();
        env.push_back("HOME=" + dir.path());
        Exit r = runToEnd({"--automation", "--data-dir", dir.path() + "/data", "--clock", "manual"}, env, lines);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err.substr(0, 4000);
        auto got = answers(r.out);
        ASSERT_EQ(got.size(), lines.size()) << c.what;
        auto screen = Value::parse(got.back());
        ASSERT_TRUE(screen) << got.back();
        EXPECT_EQ((*screen)["top"].stringValue(), c.top) << c.what << ": " << got.back();
        EXPECT_EQ(r.err.find("double free"), std::string::npos) << c.what;
    }
}

// A chat screen is ended with the application, after the voice device and
// player it stops on its way out were first used: each end is clean, with a
// message still going out or none, every time.
TEST(ProgramExitTest, ExitsCleanlyWithAChatOpen) {
    const std::vector<std::string> signIn = {
        R"({"cmd":"tap","tag":453})",         R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"tap","tag":3504})",        R"({"cmd":"type","text":"13800000000"})",
        R"({"cmd":"tap","tag":3505})",        R"({"cmd":"type","text":"123456"})",
        R"({"cmd":"tap","tag":3506})",        R"({"cmd":"idle"})",
        R"({"cmd":"advance","seconds":1})",   R"({"cmd":"idle"})",
        R"({"cmd":"service","name":"chat","event":"deliver","from":"xiaojiu1001","text":"你好，我是小九"})",
        R"({"cmd":"tap","tag":452})",         R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"idle"})",                  R"({"cmd":"tap","text":"你好，我是小九"})",
        R"({"cmd":"advance","seconds":1})",   R"({"cmd":"idle"})",
    };
    const std::vector<std::string> sending = {R"({"cmd":"tap","id":"inputTextView"})",
                                              R"({"cmd":"type","text":"路上了"})", R"({"cmd":"key","key":"Return"})"};
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        testsupport::TempDir dir;
        ASSERT_TRUE(plat::makeDirectories(dir.path() + "/data/Library/Preferences"));
        ASSERT_TRUE(plat::writeFileAtomically(
            dir.path() + "/data/Library/Preferences/defaults.json",
            R"({"AreaCode":{"shortCode":"CN","code":"86","chinese":"中国","english":"China"}})"));
        auto lines = kToRootScreen;
        lines.insert(lines.end(), signIn.begin(), signIn.end());
        if (run % 2) lines.insert(lines.end(), sending.begin(), sending.end());
        lines.push_back(R"({"cmd":"screen"})");
        auto env = baseEnv();
        env.push_back("HOME=" + dir.path());
        Exit r = runToEnd({"--automation", "--data-dir", dir.path() + "/data", "--clock", "manual"}, env, lines);
        EXPECT_EQ(r.status, 0) << r.err.substr(0, 4000);
        auto got = answers(r.out);
        ASSERT_EQ(got.size(), lines.size()) << r.out.substr(0, 4000);
        for (const auto& a : got) EXPECT_TRUE(Value::parse(a).value_or(Value())["ok"].boolValue()) << a;
        EXPECT_EQ(Value::parse(got.back()).value_or(Value())["top"].stringValue(), "ChatViewController") << got.back();
        for (const char* fault : {"AddressSanitizer", "runtime error", "corrupted", "double free"})
            EXPECT_EQ(r.err.find(fault), std::string::npos) << r.err.substr(0, 4000);
    }
}

TEST(ProgramExitTest, WithoutAHomeItAsksForADataDirectory) {
    testsupport::TempDir dir;
    auto env = baseEnv();  // no HOME, no XDG_DATA_HOME
    Exit r = runToEnd({"--automation"}, env, {R"({"cmd":"launch"})"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("--data-dir"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());

    // Given one, it runs.
    Exit given = runToEnd({"--automation", "--data-dir", dir.path() + "/d", "--clock", "manual"}, env,
                          {R"({"cmd":"launch"})"});
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_TRUE(plat::fileExists(dir.path() + "/d/Library/Preferences"));
}

// A store that is no file (a FIFO, a link to an endless device, a folder) or
// far larger than it can be is never read: it is kept aside as a damaged store
// is, said once on standard error, and the first screen is drawn.
TEST(ProgramExitTest, StoresThatAreNoFilesAreKeptAsideAndTheFirstScreenIsDrawn) {
    const std::vector<std::string> stores = {"/Library/Preferences/defaults.json", "/Library/Private/credentials.json",
                                             "/vendor-identifier"};
    const std::string cacheStore = "/Documents/testCoreData.sqlite";
    struct Kind {
        const char* what;
        std::function<bool(const std::string&)> make;
        mode_t type;
    } kinds[] = {
        {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO},
        {"link to /dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, S_IFLNK},
        {"folder", [](const std::string& p) { return plat::makeDirectories(p); }, S_IFDIR},
        {"oversized file",
         [](const std::string& p) {
             const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             const bool ok = fd >= 0 && ::ftruncate(fd, off_t(300) << 20) == 0;  // sparse: costs no disk
             if (fd >= 0) ::close(fd);
             return ok;
         },
         S_IFREG},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        testsupport::TempDir dir;
        const std::string data = dir.path() + "/data";
        std::vector<std::string> paths;
        for (const auto& s : stores) paths.push_back(data + s);
        if (kind.type != S_IFREG) paths.push_back(data + cacheStore);  // a database has no size of its own
        for (const auto& p : paths) {
            ASSERT_TRUE(plat::makeDirectories(p.substr(0, p.rfind('/'))));
            ASSERT_TRUE(kind.make(p)) << p;
        }
        const std::string shot = dir.path() + "/first.png";
        const std::vector<std::string> lines = {R"({"cmd":"launch"})", R"({"cmd":"idle"})", R"({"cmd":"screen"})",
                                                Value::object({{"cmd", "screenshot"}, {"path", shot}}).toJson()};
        auto env = baseEnv();
        env.push_back("HOME=" + dir.path());
        Exit r = runToEnd({"--automation", "--data-dir", data, "--clock", "manual"}, env, lines);
        ASSERT_EQ(r.status, 0) << r.err.substr(0, 4000);
        auto got = answers(r.out);
        ASSERT_EQ(got.size(), lines.size()) << r.out.substr(0, 2000);
        auto screen = Value::parse(got[2]);
        ASSERT_TRUE(screen) << got[2];
        EXPECT_FALSE((*screen)["top"].stringValue().empty()) << got[2];
        // The first screen, drawn: a picture of more than one colour.
        auto image = plat::loadImageFile(shot, 1);
        ASSERT_TRUE(image) << got[3];
        const auto& px = image->rgba();
        EXPECT_TRUE(std::any_of(px.begin(), px.end(), [&](uint8_t v) { return v != px[0]; }));
        for (const auto& p : paths) {
            SCOPED_TRACE(p);
            // Kept aside, as it was; never deleted.
            const std::string name = p.substr(p.rfind('/') + 1);
            int kept = 0;
            for (const auto& e : std::filesystem::directory_iterator(p.substr(0, p.rfind('/')))) {
                const std::string n = e.path().filename().string();
                if (n.rfind(name + ".broken-", 0) != 0 || n.find("-wal") != std::string::npos ||
                    n.find("-shm") != std::string::npos)
                    continue;
                struct stat st{};
                ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & S_IFMT, kind.type) << n;
                ++kept;
            }
            EXPECT_EQ(kept, 1);
            // Said once.
            size_t said = 0;
            for (size_t at = r.err.find(p + " "); at != std::string::npos; at = r.err.find(p + " ", at + 1)) ++said;
            EXPECT_EQ(said, 1u) << r.err.substr(0, 4000);
            // What took its place is an ordinary store again, or nothing yet.
            struct stat now{};
            if (::lstat(p.c_str(), &now) == 0) EXPECT_TRUE(S_ISREG(now.st_mode));
        }
    }
}

namespace {

// Every entry under a folder: its kind, size and time of change, by path.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st{};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        out[it->path().string()] = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                                   std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return out;
}

}  // namespace

// One data directory, one program: a second program on a directory in use
// says so, names it and the way out, and stops before it changes anything, in
// every mode; once the first is gone, even killed, the directory is free again.
TEST(ProgramExitTest, ASecondProgramOnADataDirectoryInUseStopsBeforeChangingIt) {
    testsupport::TempDir dir;
    const std::string data = dir.path() + "/data";
    auto env = baseEnv();
    env.push_back("HOME=" + dir.path());

    // The first program, driven and left running.
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    const pid_t first = ::fork();
    if (first == 0) {
        ::alarm(120);
        ::dup2(in[0], 0), ::dup2(out[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        for (int fd : {in[0], in[1], out[0], out[1], null}) ::close(fd);
        std::vector<std::string> args = {"--automation", "--data-dir", data, "--clock", "manual"};
        std::vector<char*> argv{const_cast<char*>(GUIDEAPP_BINARY)};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        ::execve(GUIDEAPP_BINARY, argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // Launched and idle: its data directory is in use and nothing is in flight.
    const std::string commands = std::string(R"({"cmd":"launch"})") + "\n" + R"({"cmd":"idle"})" + "\n";
    ASSERT_EQ(::write(in[1], commands.data(), commands.size()), ssize_t(commands.size()));
    std::string answered;
    char buf[4096];
    while (std::count(answered.begin(), answered.end(), '\n') < 2) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        ASSERT_GT(n, 0) << answered;
        answered.append(buf, size_t(n));
    }
    ASSERT_NE(answered.find("\"ok\":true"), std::string::npos) << answered;

    const auto before = snapshot(data);
    ASSERT_FALSE(before.empty());
    struct Mode {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
    } modes[] = {
        {"--automation", {"--automation", "--data-dir", data, "--clock", "manual"}, {}},
        {"--screenshot", {"--screenshot", dir.path() + "/shot.png", "--data-dir", data}, {}},
        {"a window", {"--data-dir", data}, {"DISPLAY=:9787"}},
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.what);
        auto modeEnv = env;
        modeEnv.insert(modeEnv.end(), m.env.begin(), m.env.end());
        Exit r = runToEnd(m.args, modeEnv, {R"({"cmd":"launch"})"});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find("the data directory " + data + " is in use"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--data-dir"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("sample server"), std::string::npos) << r.err;
        EXPECT_EQ(snapshot(data), before) << "the directory is as the first program left it";
        EXPECT_FALSE(plat::fileExists(dir.path() + "/shot.png"));
    }

    // Killed, the first lets go of it with its end.
    ::kill(first, SIGKILL);
    int st = 0;
    ::waitpid(first, &st, 0);
    ::close(in[1]);
    ::close(out[0]);
    Exit next = runToEnd({"--automation", "--data-dir", data, "--clock", "manual"}, env,
                         {R"({"cmd":"launch"})", R"({"cmd":"idle"})"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(answers(next.out).size(), 2u) << next.out;
}

// A lock that cannot be taken at all stops the program as one in use does:
// it names the directory and the reason and changes nothing, since another
// program on the directory could not be noticed.
TEST(ProgramExitTest, ADataDirectoryWhoseLockCannotBeTakenStopsTheProgram) {
    testsupport::TempDir dir;
    auto env = baseEnv();
    env.push_back("HOME=" + dir.path());
    ASSERT_TRUE(plat::writeFileAtomically(dir.path() + "/elsewhere", "kept"));
    struct Case {
        const char* what;
        std::function<bool(const std::string& data)> prepare;
        std::string reason;
        bool readOnly = false;  // the directory cannot be written
    };
    const std::vector<Case> cases = {
        {"a link to a file named guideapp.lock",
         [&](const std::string& data) { return ::symlink((dir.path() + "/elsewhere").c_str(), (data + "/guideapp.lock").c_str()) == 0; },
         "guideapp.lock is a symbolic link"},
        {"a link to nothing", [](const std::string& data) { return ::symlink("nowhere", (data + "/guideapp.lock").c_str()) == 0; },
         "guideapp.lock is a symbolic link"},
        {"a folder named guideapp.lock", [](const std::string& data) { return plat::makeDirectories(data + "/guideapp.lock"); },
         "guideapp.lock is a folder"},
        {"a read-only directory", [](const std::string&) { return true; }, "guideapp.lock: ", true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string data = dir.path() + "/data" + std::to_string(n++);
        ASSERT_TRUE(plat::makeDirectories(data));
        ASSERT_TRUE(plat::writeFileAtomically(data + "/note", "mine"));
        ASSERT_TRUE(c.prepare(data));
        std::function<void()> inChild;
        if (c.readOnly) {
            // Not written to by its owner; as root, whom modes do not stop, a
            // read-only view of it in the program's own mount namespace.
            if (::geteuid() != 0)
                ASSERT_EQ(::chmod(data.c_str(), 0500), 0);
            else
                inChild = [data] {
                    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                        ::mount(data.c_str(), data.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                        ::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                        ::_exit(77);
                };
        }
        const auto before = snapshot(data);
        Exit r = runToEnd({"--automation", "--data-dir", data, "--clock", "manual"}, env, {R"({"cmd":"launch"})"}, inChild);
        ::chmod(data.c_str(), 0700);
        if (r.status == 77) {
            std::fprintf(stderr, "no read-only directory can be had here; the case is left out\n");
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find("cannot lock the data directory " + data + ": " + c.reason), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--data-dir"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("sample server"), std::string::npos) << r.err;
        EXPECT_EQ(snapshot(data), before) << "nothing in it changed";
    }
    std::string kept;
    ASSERT_TRUE(plat::readFile(dir.path() + "/elsewhere", kept));
    EXPECT_EQ(kept, "kept") << "the link's target is untouched";
}
