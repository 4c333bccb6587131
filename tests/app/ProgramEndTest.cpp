// The real program ended each ordinary way a person or the system ends it:
// its input closing, Ctrl+C (SIGINT), kill (SIGTERM), the terminal that
// started it closed (SIGHUP), its window closed by the window manager, or a
// screenshot run finishing. Each time the run ends with status 0 and the
// application is told it terminates: the messaging
// client closes its store whole (no log left beside it, as one killed leaves
// it) and the answer cache holds the first screen's answers.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/AppDirs.h"
#include "platform/store/Database.h"
#include "support/RealProgram.h"
#include "support/TempDir.h"
#include "support/Waits.h"

namespace {

using testsupport::baseEnv;
using testsupport::Running;
using testsupport::VirtualDisplay;
using testsupport::waitFor;
using testsupport::XClient;

enum class End { InputCloses, Interrupt, Terminate, HangUp, WindowClosed, WindowTerminated, ScreenshotDone };

struct EndCase {
    const char* name;
    End end;
};

// The keys the answer cache holds, read from its store as a later run would.
std::set<std::string> cachedKeys(const std::string& data) {
    std::set<std::string> keys;
    const std::string path = data + "/Documents/testCoreData.sqlite";
    // Opening would make it: only a store the program made is read.
    plat::Database db;
    if (!plat::fileExists(path) || !db.open(path)) return keys;
    auto st = db.prepare("SELECT ZKEY FROM ZDATAINFO");
    while (st.step()) keys.insert(st.text(0));
    return keys;
}

const std::vector<std::string> kFirstScreenKeys = {"guanjianzi", "MyChoiceView", "HomeViewControl"};

bool holdsFirstScreen(const std::string& data) {
    const auto keys = cachedKeys(data);
    for (const auto& k : kFirstScreenKeys)
        if (!keys.count(k)) return false;
    return true;
}

class ProgramEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(ProgramEnd, TellsTheMessagingClientAndSavesTheAnswerCache) {
    const End end = GetParam().end;
    testsupport::TempDir dir;
    const std::string data = dir.path() + "/data";
    // The welcome pages were seen on an earlier run.
    ASSERT_TRUE(plat::makeDirectories(data + "/Library/Preferences"));
    ASSERT_TRUE(plat::writeFileAtomically(
        data + "/Library/Preferences/defaults.json",
        R"({"Welcome":"Welcome","AreaCode":{"shortCode":"CN","code":"86","chinese":"中国","english":"China"}})"));
    auto env = baseEnv(dir.path());
    const std::string errFile = dir.path() + "/err";
    Running program;
    int status = -1;

    if (end == End::InputCloses || end == End::Interrupt || end == End::Terminate || end == End::HangUp) {
        program.start({"--automation", "--data-dir", data}, env, errFile);
        const std::string answered = program.drive({R"({"cmd":"launch"})", R"({"cmd":"idle","timeout":60})"});
        ASSERT_EQ(std::count(answered.begin(), answered.end(), '\n'), 2) << answered << program.err();
        ASSERT_EQ(answered.find("\"ok\":false"), std::string::npos) << answered;
        if (end == End::InputCloses) {
            ::close(program.in);
            program.in = -1;
        } else {
            // The input stays open: the signal alone ends the run.
            ::kill(program.pid, end == End::Interrupt ? SIGINT : end == End::HangUp ? SIGHUP : SIGTERM);
        }
        status = program.wait();
    } else if (end == End::ScreenshotDone) {
        program.start({"--screenshot", dir.path() + "/first.png", "--data-dir", data}, env, errFile);
        status = program.wait();
        EXPECT_TRUE(plat::fileExists(dir.path() + "/first.png"));
    } else {
        if (::access((std::string(GUIDEAPP_BINARY).substr(0, std::string(GUIDEAPP_BINARY).rfind('/')) +
                      "/libguideapp_window.so").c_str(), F_OK) != 0)
            GTEST_SKIP() << "no window module in this build";
        VirtualDisplay display;
        if (!display.start()) GTEST_SKIP() << "no virtual display (Xvfb) here";
        env.push_back("DISPLAY=" + display.name);
        program.start({"--data-dir", data}, env, errFile);
        XClient x(display.name);
        ASSERT_TRUE(x.usable()) << "the X library cannot reach " << display.name;
        Window w = 0;
        ASSERT_TRUE(waitFor([&] { return (w = x.programWindow()) != 0; })) << program.err();
        // Launched: the first screen's answers came.
        ASSERT_TRUE(waitFor([&] { return holdsFirstScreen(data); })) << program.err();
        if (end == End::WindowClosed)
            ASSERT_TRUE(x.askToClose(w));
        else
            ::kill(program.pid, SIGTERM);
        status = program.wait();
    }

    const std::string err = program.err();
    EXPECT_EQ(status, 0) << err.substr(0, 4000);
    // The messaging client was told: its store is closed whole.
    EXPECT_TRUE(plat::fileExists(data + "/Library/chat.sqlite")) << err.substr(0, 2000);
    EXPECT_FALSE(plat::fileExists(data + "/Library/chat.sqlite-wal")) << "the messaging client's store was left open";
    // The answer cache holds what the first screen was answered.
    const auto keys = cachedKeys(data);
    for (const auto& k : kFirstScreenKeys) EXPECT_TRUE(keys.count(k)) << k;
    for (const char* fault : {"AddressSanitizer", "runtime error", "double free"})
        EXPECT_EQ(err.find(fault), std::string::npos) << err.substr(err.find(fault) == std::string::npos ? 0 : err.find(fault) - std::min<size_t>(err.find(fault), 20000), 26000);
}

const EndCase kEnds[] = {
    {"TheDriversInputCloses", End::InputCloses},
    {"CtrlC", End::Interrupt},
    {"Kill", End::Terminate},
    {"TheTerminalCloses", End::HangUp},
    {"TheWindowIsClosed", End::WindowClosed},
    {"TheWindowIsKilled", End::WindowTerminated},
    {"AScreenshotIsWritten", End::ScreenshotDone},
};

INSTANTIATE_TEST_SUITE_P(ProgramEnd, ProgramEnd, ::testing::ValuesIn(kEnds),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
