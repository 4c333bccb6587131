// The real program ended each ordinary way a person or the system ends it:
// its input closing, Ctrl+C (SIGINT), kill (SIGTERM), the terminal that
// started it closed (SIGHUP), its window closed by the window manager, or a
// screenshot run finishing. Each time the run ends with status 0 and the
// application is told it terminates: the messaging
// client closes its store whole (no log left beside it, as one killed leaves
// it) and the answer cache holds the first screen's answers.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/AppDirs.h"
#include "platform/store/Database.h"
#include "support/RealProgram.h"
#include "support/TempDir.h"
#include "support/Waits.h"
#include "support/OwnPortResources.h"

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

using testsupport::resourcesWithOwnPort;

// The two windows of the README's road (the first program running the sample
// server, the second on its port with a data directory of its own) ended
// together by one kill, round after round on one display, at moments when
// answers and pictures still come back to both windows and when both are
// idle: every end is status 0 with no X error, and each program's messaging
// store is closed whole.
TEST(ProgramEndTogether, TwoWindowsEndedByOneKillBothEndWithStatusZero) {
    if (::access((std::string(GUIDEAPP_BINARY).substr(0, std::string(GUIDEAPP_BINARY).rfind('/')) +
                  "/libguideapp_window.so").c_str(), F_OK) != 0)
        GTEST_SKIP() << "no window module in this build";
    VirtualDisplay display;
    if (!display.start()) GTEST_SKIP() << "no virtual display (Xvfb) here";
    XClient x(display.name);
    ASSERT_TRUE(x.usable()) << "the X library cannot reach " << display.name;
    enum class Moment { SecondWindowOpens, FirstScreensIn };
    constexpr int kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        const Moment moment = round % 2 ? Moment::FirstScreensIn : Moment::SecondWindowOpens;
        SCOPED_TRACE("round " + std::to_string(round) +
                     (moment == Moment::FirstScreensIn ? ", both first screens in" : ", as the second window opens"));
        testsupport::TempDir dir;
        int port = 0;
        auto env = baseEnv(dir.path());
        env.push_back("DISPLAY=" + display.name);
        env.push_back("GUIDEAPP_RESOURCES=" + resourcesWithOwnPort(dir.path(), &port));
        ASSERT_GT(port, 0);
        const std::string firstData = dir.path() + "/first", secondData = dir.path() + "/second";
        Running first, second;
        first.start({"--data-dir", firstData}, env, dir.path() + "/first.err");
        ASSERT_TRUE(waitFor([&] { return x.programWindowCount() >= 1; })) << first.err();
        // Its sample server listens once the window is open.
        ASSERT_TRUE(waitFor([&] { return holdsFirstScreen(firstData); })) << first.err();
        const std::string said = first.err();
        if (const auto at = said.find("sample server listens on 127.0.0.1:"); at != std::string::npos)
            port = std::atoi(said.c_str() + at + std::string("sample server listens on 127.0.0.1:").size());
        second.start({"--data-dir", secondData, "--base-url", "127.0.0.1:" + std::to_string(port)}, env,
                     dir.path() + "/second.err");
        ASSERT_TRUE(waitFor([&] { return x.programWindowCount() >= 2; })) << second.err();
        if (moment == Moment::FirstScreensIn)
            ASSERT_TRUE(waitFor([&] { return holdsFirstScreen(secondData); })) << second.err();
        // One kill for both, as closing both terminals at once.
        ::kill(first.pid, SIGTERM);
        ::kill(second.pid, SIGTERM);
        const int firstStatus = first.wait(), secondStatus = second.wait();
        const std::string firstErr = first.err(), secondErr = second.err();
        EXPECT_EQ(firstStatus, 0) << firstErr.substr(0, 4000);
        EXPECT_EQ(secondStatus, 0) << secondErr.substr(0, 4000);
        EXPECT_EQ(firstErr.find("X Error"), std::string::npos) << firstErr.substr(0, 4000);
        EXPECT_EQ(secondErr.find("X Error"), std::string::npos) << secondErr.substr(0, 4000);
        // The end's work was done: each messaging store closed whole.
        for (const auto& data : {firstData, secondData})
            EXPECT_FALSE(plat::fileExists(data + "/Library/chat.sqlite-wal")) << data;
        ASSERT_TRUE(waitFor([&] { return x.programWindowCount() == 0; }));
        if (HasFailure()) break;
    }
}

}  // namespace
