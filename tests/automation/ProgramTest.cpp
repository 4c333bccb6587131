// Drives the real program over its standard input and output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Value.h"
#include "support/TempDir.h"

using plat::Value;

namespace {

struct Run {
    int status = -1;
    std::string out;
};

// Starts the program, writes all of input, closes its standard input and
// reads everything it prints until it exits.
Run runProgram(const std::vector<std::string>& args, const std::string& input) {
    Run r;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]), close(in[1]), close(out[0]), close(out[1]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(GUIDEAPP_BINARY));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(GUIDEAPP_BINARY, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // The answers are small, so the whole input fits in the pipe before reading.
    auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    size_t off = 0;
    while (off < input.size()) {
        ssize_t n = write(in[1], input.data() + off, input.size() - off);
        if (n <= 0) break;
        off += size_t(n);
    }
    close(in[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) r.out.append(buf, size_t(n));
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    std::signal(SIGPIPE, oldPipe);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < s.size()) {
        size_t nl = s.find('\n', start);
        if (nl == std::string::npos) nl = s.size();
        out.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

struct Step {
    std::string line;
    bool ok;
    std::string errorHas;  // part of the error, when it fails
};

TEST(ProgramTest, AutomationAnswersEveryLineInOrder) {
    testsupport::TempDir dir;
    std::string shot = dir.path() + "/screen.png";
    const std::vector<Step> steps = {
        {R"({"cmd":"screen"})", true, ""},  // before launch: no window yet
        {R"({"cmd":"tap","text":"立即体验"})", false, "立即体验"},
        {R"({"cmd":"launch"})", true, ""},
        {R"({"cmd":"screen"})", true, ""},  // 3: the welcome pages over the root screen
        {R"({"cmd":"tap","text":"立即体验"})", false, "立即体验"},  // on the last page, not yet in view
        {R"({"cmd":"scroll","class":"PageControl","x":0,"y":10})", false, "scroll view"},
        {R"({"cmd":"paste","text":"abc","class":"PageControl"})", false, "does not take text"},
        {R"({"cmd":"scroll","class":"ScrollView","x":960,"y":0})", true, ""},
        {R"({"cmd":"tree","text":"立即体验"})", true, ""},  // 8
        {R"({"cmd":"tap","text":"立即体验"})", true, ""},   // 9
        {R"({"cmd":"advance","seconds":0.5})", true, ""},
        {R"({"cmd":"screen"})", true, ""},  // 11: the root screen
        {R"({"cmd":"tap","text":"nowhere"})", false, "nowhere"},
        {R"({"cmd":"tap","tag":"x"})", false, "tag"},
        {R"({"cmd":"tap","text":"a","tag":3})", false, "only one"},
        {R"({"cmd":"tap"})", false, "tap needs"},
        {R"({"cmd":"type","text":"abc"})", false, "first responder"},
        {R"({"cmd":"type"})", false, "\"text\""},
        {R"({"cmd":"scroll","x":0,"y":10})", false, "target"},
        {R"({"cmd":"alert","button":"OK"})", false, "no alert"},
        {R"({"cmd":"alert"})", false, "button"},
        {R"({"cmd":"advance","seconds":2.5})", true, ""},
        {R"({"cmd":"advance"})", false, "seconds"},
        {R"({"cmd":"advance","seconds":-1})", false, "seconds"},
        {R"({"cmd":"idle","timeout":10})", true, ""},
        {R"({"cmd":"tree"})", true, ""},  // 25
        {R"({"cmd":"defaults"})", true, ""},  // 26
        {R"({"cmd":"web","url":"http://example.test/"})", false, "no web view"},
        {R"({"cmd":"web"})", false, "url"},
        {R"({"cmd":"screenshot","path":")" + shot + R"("})", true, ""},
        {R"({"cmd":"screenshot"})", false, "path"},
        {R"({"cmd":"service","name":"im","event":"message"})", false, "unknown service"},
        {R"({"cmd":"service"})", false, "name"},
        {R"({"cmd":"bogus"})", false, "unknown command"},
        {R"({"cmd":)", false, "malformed"},
        {R"([1,2])", false, "object"},
        {R"({})", false, "cmd"},
        {"", false, "empty"},
        {R"({"cmd":"screen"})", true, ""},  // still going after all that
    };
    std::string input;
    for (auto& s : steps) input += s.line + "\n";
    auto run = runProgram({"--automation", "--clock", "manual", "--data-dir", dir.path()}, input);
    EXPECT_EQ(run.status, 0);
    auto answers = lines(run.out);
    ASSERT_EQ(answers.size(), steps.size()) << run.out;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].line + " -> " + answers[i]);
        auto a = Value::parse(answers[i]);
        ASSERT_TRUE(a && a->isObject());
        ASSERT_TRUE((*a)["ok"].isBool());
        EXPECT_EQ((*a)["ok"].boolValue(), steps[i].ok);
        if (!steps[i].ok) EXPECT_NE((*a)["error"].stringValue().find(steps[i].errorHas), std::string::npos);
        else EXPECT_FALSE(a->has("error"));
    }
    auto at = [&](size_t i) { return *Value::parse(answers[i]); };
    EXPECT_TRUE(at(0)["top"].isNull());
    // The first launch shows the welcome pages over the root stack.
    EXPECT_EQ(at(3)["top"].stringValue(), "YTWelcomeTwoViewController");
    EXPECT_EQ(at(3)["presented"], Value::array({"YTWelcomeTwoViewController"}));
    EXPECT_TRUE(at(3)["alert"].isNull());
    EXPECT_TRUE(at(3)["toasts"].isArray());
    EXPECT_EQ(at(8)["tree"]["text"].stringValue(), "立即体验");
    EXPECT_FALSE(at(9)["hit"].stringValue().empty());
    EXPECT_EQ(at(11)["top"].stringValue(), "YTTabBarViewController");
    EXPECT_EQ(at(11)["stack"], Value::array({"YTTabBarViewController"}));
    EXPECT_EQ(at(11)["presented"], Value::array());
    EXPECT_EQ(at(25)["tree"]["class"].stringValue(), "Window");
    EXPECT_TRUE(at(26)["defaults"].isObject());
    EXPECT_EQ(at(26)["defaults"]["Welcome"].stringValue(), "Welcome");
    EXPECT_EQ(at(26)["defaults"]["isLogon"].stringValue(), "0");
    EXPECT_EQ(at(26)["defaults"]["DateUUidStr"].stringValue().size(), 18u);

    std::string png;
    ASSERT_TRUE(plat::readFile(shot, png));
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST(ProgramTest, AdvanceNeedsTheManualClock) {
    testsupport::TempDir dir;
    auto run = runProgram({"--automation", "--data-dir", dir.path()}, "{\"cmd\":\"advance\",\"seconds\":1}\n");
    auto a = Value::parse(lines(run.out).at(0));
    ASSERT_TRUE(a);
    EXPECT_FALSE((*a)["ok"].boolValue());
    EXPECT_NE((*a)["error"].stringValue().find("manual"), std::string::npos);
}

TEST(ProgramTest, ScreenshotModeWritesAPngAndExits) {
    testsupport::TempDir dir;
    std::string shot = dir.path() + "/launch.png";
    auto run = runProgram({"--clock", "manual", "--data-dir", dir.path(), "--screenshot", shot}, "");
    EXPECT_EQ(run.status, 0);
    std::string png;
    ASSERT_TRUE(plat::readFile(shot, png));
    EXPECT_EQ(png.substr(0, 4), std::string("\x89PNG", 4));

    auto bad = runProgram({"--no-such-option"}, "");
    EXPECT_EQ(bad.status, 2);
}

}  // namespace
