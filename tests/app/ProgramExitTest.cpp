// The real program, run to its end: it exits cleanly with screens open that
// hold notification registrations, and it refuses to guess a data directory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Value.h"
#include "support/TempDir.h"

using plat::Value;

namespace {

struct Exit {
    int status = -1;   // exit status, or -signal when killed by one
    std::string out;
    std::string err;
};

// Runs the program with only the given environment, feeds it the lines on
// standard input, then closes it and waits for the end.
Exit runToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::vector<std::string>& lines) {
    Exit r;
    testsupport::TempDir io;
    std::string inPath = io.path() + "/in", outPath = io.path() + "/out", errPath = io.path() + "/err";
    std::string input;
    for (const auto& l : lines) input += l + "\n";
    if (!plat::writeFileAtomically(inPath, input)) return r;
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(inPath.c_str(), O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0), dup2(out, 1), dup2(err, 2);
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
