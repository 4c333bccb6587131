// Drives the real program over its standard input and output.
#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <filesystem>

#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Value.h"
#include "support/RelayCalls.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/OwnPortResources.h"

using plat::Value;

namespace {

struct Run {
    int status = -1;
    std::string out, err;
    bool timedOut = false;
};

struct Options {
    // Set ("NAME", "value") or, with an empty value, unset.
    std::vector<std::pair<std::string, std::string>> env;
    double limitSeconds = 100;
};

void drain(int fd, std::string& into) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) into.append(buf, size_t(n));
}

// Starts the program, writes all of input, closes its standard input and
// reads everything it prints until it exits (killed past the limit).
Run runProgram(const std::vector<std::string>& args, const std::string& input, const Options& opt = {}) {
    Run r;
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        for (auto& [k, v] : opt.env) {
            if (v.empty())
                unsetenv(k.c_str());
            else
                setenv(k.c_str(), v.c_str(), 1);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(GUIDEAPP_BINARY));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(GUIDEAPP_BINARY, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // The answers are small, so the whole input fits in the pipe before reading.
    auto oldPipe = std::signal(SIGPIPE, SIG_IGN);
    size_t off = 0;
    while (off < input.size()) {
        ssize_t n = write(in[1], input.data() + off, input.size() - off);
        if (n <= 0) break;
        off += size_t(n);
    }
    close(in[1]);
    // A watchdog ends a program that would not stop by itself.
    std::atomic<bool> done{false}, killed{false};
    std::thread watchdog([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(opt.limitSeconds);
        while (!done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!done) {
            killed = true;
            kill(pid, SIGKILL);
        }
    });
    std::thread errReader([&] { drain(err[0], r.err); });
    drain(out[0], r.out);
    errReader.join();
    close(out[0]);
    close(err[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    done = true;
    watchdog.join();
    std::signal(SIGPIPE, oldPipe);
    r.timedOut = killed;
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

// Talking to a sample server, its own or another program's on loopback, the
// program sends WeChat's code exchange there whoever started it (no
// environment set, or one naming the sample's configured address): the
// exchange's open id reaches the binding request, which the sample refuses
// without a session. An open API named elsewhere is left alone: the exchange
// goes there (nothing answers) and the binding never starts.
TEST(ProgramTest, WeChatsCodeExchangeGoesToTheSampleServerWhoeverStartsTheProgram) {
    sample::SampleServer other;  // a first program's, for the second program
    const std::string input = std::string(R"({"cmd":"launch"})") + "\n" +
                              R"({"cmd":"open","class":"YTGuidePayViewController"})" + "\n" + R"({"cmd":"idle"})" +
                              "\n" + R"({"cmd":"tap","tag":301})" + "\n" +
                              R"({"cmd":"service","name":"wechat","event":"auth","code":"C1"})" + "\n" +
                              R"({"cmd":"idle"})" + "\n" + R"({"cmd":"screen"})" + "\n";
    struct Case {
        const char* what;
        std::string env;  // GUIDEAPP_WECHAT_API_BASE_URL; empty: unset
        bool reachesSample;
        std::vector<std::string> args = {};
        std::string baseEnv = {};  // GUIDEAPP_BASE_URL; empty: unset
    } cases[] = {{"started directly", "", true},
                 {"as scripts/run once started it", "http://127.0.0.1:8095", true},
                 {"another open API named", "http://127.0.0.1:9", false},
                 {"a second program, --base-url", "", true, {"--base-url", other.hostPort()}},
                 {"a second program, GUIDEAPP_BASE_URL", "", true, {}, "http://" + other.hostPort()},
                 {"a second program, another open API named", "http://127.0.0.1:9", false,
                  {"--base-url", other.hostPort()}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        Options opt;
        opt.env = {{"GUIDEAPP_WECHAT_API_BASE_URL", c.env}, {"GUIDEAPP_BASE_URL", c.baseEnv}};
        std::vector<std::string> args = {"--automation", "--clock", "manual", "--data-dir", dir.path()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto run = runProgram(args, input, opt);
        EXPECT_EQ(run.status, 0) << run.err;
        auto answers = lines(run.out);
        ASSERT_EQ(answers.size(), 7u) << run.out << run.err;
        for (const auto& a : answers) EXPECT_TRUE(Value::parse(a).value_or(Value())["ok"].boolValue()) << a;
        const Value screen = Value::parse(answers.back()).value_or(Value());
        EXPECT_EQ(screen["top"].stringValue(), "YTGuidePayViewController");
        EXPECT_EQ(screen["toasts"], c.reachesSample ? Value::array({"登录已失效，请重新登录"}) : Value::array())
            << screen.toJson();
    }
}

// One driven program on the other end of a pipe, answered line by line.
class DrivenProgram {
public:
    DrivenProgram(const std::vector<std::string>& args, const std::vector<std::pair<std::string, std::string>>& env) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 2);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            for (auto& [k, v] : env) v.empty() ? unsetenv(k.c_str()) : setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> argv{const_cast<char*>(GUIDEAPP_BINARY)};
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(GUIDEAPP_BINARY, argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~DrivenProgram() {
        if (in_ >= 0) close(in_);
        if (pid_ < 0) return;
        // Its standard input closed, it ends by itself; past the limit it is ended.
        int st = 0;
        for (int i = 0; i < 1500 && waitpid(pid_, &st, WNOHANG) == 0; ++i) usleep(20000);
        if (waitpid(pid_, &st, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &st, 0);
        }
        if (out_ >= 0) close(out_);
    }
    // The answer to one command line; null when none came within a minute.
    Value send(const std::string& line) {
        const std::string l = line + "\n";
        if (write(in_, l.data(), l.size()) != ssize_t(l.size())) return Value();
        while (true) {
            if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
                std::string answer = buffered_.substr(0, nl);
                buffered_.erase(0, nl + 1);
                return Value::parse(answer).value_or(Value());
            }
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0) return Value();
            char buf[4096];
            ssize_t n = read(out_, buf, sizeof buf);
            if (n <= 0) return Value();
            buffered_.append(buf, size_t(n));
        }
    }
    // Asks until the command is answered "ok" (the web engine answers a tap
    // on a page from its own process, after "idle"); false after a minute.
    bool until(const std::string& command) {
        for (int i = 0; i < 600; ++i) {
            if (send(command)["ok"].boolValue()) return true;
            send(R"({"cmd":"idle"})");
            usleep(100000);
        }
        return false;
    }
    // Ends it at once, as kill -9 does.
    void kill9() {
        kill(pid_, SIGKILL);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
    }
    // Each line must be answered "ok"; the last answer.
    Value run(const std::vector<std::string>& commands) {
        Value last;
        for (const auto& c : commands) {
            last = send(c);
            EXPECT_TRUE(last["ok"].boolValue()) << c << " -> " << last.toJson();
        }
        return last;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffered_;
};

// A driven program's arguments on the sample server, with a data directory of
// its own in which the sample accounts' country was chosen on an earlier run.
std::vector<std::string> drivenOn(const sample::SampleServer& server, const testsupport::TempDir& dir,
                                  const std::string& name) {
    const std::string d = dir.path() + "/" + name;
    EXPECT_TRUE(plat::makeDirectories(d + "/Library/Preferences"));
    EXPECT_TRUE(plat::writeFileAtomically(
        d + "/Library/Preferences/defaults.json",
        R"({"AreaCode":{"shortCode":"CN","code":"86","chinese":"中国","english":"China"}})"));
    return {"--automation", "--clock", "manual", "--data-dir", d, "--base-url", server.hostPort()};
}

// The environment that names the sample server as the messaging service.
std::vector<std::pair<std::string, std::string>> messagingOf(const sample::SampleServer& server) {
    return {{"GUIDEAPP_IM_SERVER_URL", "http://" + server.hostPort()}, {"GUIDEAPP_BASE_URL", ""}};
}

std::vector<std::string> signInSteps(const std::string& phone) {
    return {R"({"cmd":"launch"})",
            R"({"cmd":"scroll","class":"ScrollView","x":960,"y":0})",
            R"({"cmd":"tap","text":"立即体验"})",
            R"({"cmd":"advance","seconds":1})",
            R"({"cmd":"idle"})",
            R"({"cmd":"tap","tag":453})",
            R"({"cmd":"advance","seconds":1})",
            R"({"cmd":"tap","tag":3504})",
            R"({"cmd":"type","text":")" + phone + R"("})",
            R"({"cmd":"tap","tag":3505})",
            R"({"cmd":"type","text":"123456"})",
            R"({"cmd":"tap","tag":3506})",
            R"({"cmd":"idle"})",
            R"({"cmd":"advance","seconds":1})",
            R"({"cmd":"idle"})"};
}

// Two driven programs on one sample server, both given the messaging service
// in the environment, chat as two windows do: the traveller writes to the
// guide from an order, the guide's list shows it, and the guide's answer
// reaches the traveller's open chat. Without the setting a driven program
// plays the service's side itself and nothing leaves it.
TEST(ProgramTest, TwoDrivenProgramsChatThroughTheMessagingServiceNamedInTheEnvironment) {
    sample::SampleServer server;
    testsupport::TempDir dir;
    const auto env = messagingOf(server);
    auto args = [&](const std::string& name) { return drivenOn(server, dir, name); };
    DrivenProgram traveller(args("traveller"), env), guide(args("guide"), env);
    traveller.run(signInSteps("13800000000"));
    guide.run(signInSteps("13900000001"));
    guide.run({R"({"cmd":"tap","tag":452})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});

    // The traveller asks the guide of an unpaid order.
    traveller.run({R"({"cmd":"tap","tag":453})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
                   R"({"cmd":"tap","tag":6001})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
                   R"({"cmd":"web","tap":"联系导游"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
    ASSERT_TRUE(traveller.until(R"({"cmd":"tree","id":"inputTextView"})"));
    traveller.run({R"({"cmd":"advance","seconds":1})", R"({"cmd":"tap","id":"inputTextView"})",
                   R"({"cmd":"type","text":"你好，小九"})",
                   R"({"cmd":"key","key":"Return"})", R"({"cmd":"idle"})"});
    EXPECT_EQ(traveller.send(R"({"cmd":"screen"})")["top"].stringValue(), "ChatViewController");

    // The guide's client asks for news as its clock moves.
    guide.run({R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})", R"({"cmd":"advance","seconds":1})",
               R"({"cmd":"idle"})"});
    EXPECT_TRUE(guide.send(R"({"cmd":"tree","text":"你好，小九"})")["ok"].boolValue()) << "not in the guide's list";
    guide.run({R"({"cmd":"tap","text":"旅行者小云"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
    const Value chat = guide.send(R"({"cmd":"screen"})");
    EXPECT_EQ(chat["top"].stringValue(), "ChatViewController") << chat.toJson();
    guide.run({R"({"cmd":"tap","id":"inputTextView"})", R"({"cmd":"type","text":"欢迎来东京"})",
               R"({"cmd":"key","key":"Return"})", R"({"cmd":"idle"})"});

    EXPECT_FALSE(traveller.send(R"({"cmd":"tree","text":"欢迎来东京"})")["ok"].boolValue());
    traveller.run({R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})", R"({"cmd":"advance","seconds":1})",
                   R"({"cmd":"idle"})"});
    EXPECT_TRUE(traveller.send(R"({"cmd":"tree","text":"欢迎来东京"})")["ok"].boolValue())
        << "the guide's answer did not reach the traveller";

    // Without the setting, a third program signed in as the traveller hears nothing of it.
    DrivenProgram alone(args("alone"), {{"GUIDEAPP_IM_SERVER_URL", ""}, {"GUIDEAPP_BASE_URL", ""}});
    alone.run(signInSteps("13800000000"));
    alone.run({R"({"cmd":"tap","tag":452})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
               R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
    EXPECT_FALSE(alone.send(R"({"cmd":"tree","text":"欢迎来东京"})")["ok"].boolValue());
}

// The messaging service's clock runs two minutes ahead of both driven
// programs' (each on its own manual clock): every message either sends is
// shown on the other's open chat, none hidden until the receiver's clock
// catches up with the service's stamps.
TEST(ProgramTest, TwoDrivenProgramsBehindTheServicesClockSeeEveryMessageBothWays) {
    auto ahead = std::make_shared<plat::ManualClock>();
    ahead->setWall(ahead->wallNow() + 120);
    plat::RunLoop::main().setClock(ahead);
    struct Restore {
        ~Restore() { plat::RunLoop::main().setClock(nullptr); }
    } restore;
    sample::SampleServer server;
    testsupport::TempDir dir;
    const auto env = messagingOf(server);
    auto args = [&](const std::string& name) { return drivenOn(server, dir, name); };
    DrivenProgram traveller(args("traveller"), env), guide(args("guide"), env);
    traveller.run(signInSteps("13800000000"));
    guide.run(signInSteps("13900000001"));
    guide.run({R"({"cmd":"tap","tag":452})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
    const std::vector<std::string> news = {R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
                                           R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"};
    auto say = [&](DrivenProgram& who, const std::string& text) {
        who.run({R"({"cmd":"tap","id":"inputTextView"})", R"({"cmd":"type","text":")" + text + R"("})",
                 R"({"cmd":"key","key":"Return"})", R"({"cmd":"idle"})"});
    };
    auto shows = [](DrivenProgram& who, const std::string& text) {
        return who.send(R"({"cmd":"tree","text":")" + text + R"("})")["ok"].boolValue();
    };

    traveller.run({R"({"cmd":"tap","tag":453})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
                   R"({"cmd":"tap","tag":6001})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
                   R"({"cmd":"web","tap":"联系导游"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
    ASSERT_TRUE(traveller.until(R"({"cmd":"tree","id":"inputTextView"})"));
    traveller.run({R"({"cmd":"advance","seconds":1})"});
    say(traveller, "第一句");
    guide.run(news);
    guide.run({R"({"cmd":"tap","text":"旅行者小云"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
    ASSERT_EQ(guide.send(R"({"cmd":"screen"})")["top"].stringValue(), "ChatViewController");
    EXPECT_TRUE(shows(guide, "第一句")) << "hidden on the guide's open chat";
    say(guide, "第二句");
    traveller.run(news);
    EXPECT_TRUE(shows(traveller, "第二句")) << "hidden on the traveller's open chat";
    say(traveller, "第三句");
    guide.run(news);
    say(guide, "第四句");
    traveller.run(news);
    // Opened again, each chat loads its first page afresh: the page ending at
    // the program's now holds every message.
    guide.run({R"({"cmd":"tap","id":"back"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
               R"({"cmd":"tap","text":"旅行者小云"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
    traveller.run({R"({"cmd":"tap","id":"back"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
                   R"({"cmd":"web","tap":"联系导游"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
    ASSERT_TRUE(traveller.until(R"({"cmd":"tree","id":"inputTextView"})"));
    EXPECT_EQ(guide.send(R"({"cmd":"screen"})")["top"].stringValue(), "ChatViewController");
    for (const char* text : {"第一句", "第二句", "第三句", "第四句"}) {
        EXPECT_TRUE(shows(traveller, text)) << text << " not on the traveller's screen";
        EXPECT_TRUE(shows(guide, text)) << text << " not on the guide's screen";
    }
}

// The texts of the message rows the open chat draws, top to bottom.
std::vector<std::string> chatRows(DrivenProgram& who) {
    std::vector<std::pair<double, std::string>> rows;
    const Value table = who.send(R"({"cmd":"tree","id":"messageTable"})")["tree"];
    // The bubble's text, not the delivery and read marks beside it.
    std::function<void(const Value&, std::string&)> texts = [&](const Value& v, std::string& out) {
        const std::string t = v["text"].stringValue();
        if (!t.empty() && t != "已读" && t != "已送达") out += (out.empty() ? "" : "|") + t;
        for (const auto& c : v["children"].items()) texts(c, out);
    };
    for (const auto& cell : table["children"].items()) {
        if (cell["class"].stringValue() != "IMChatViewCell" || cell["hidden"].boolValue()) continue;
        std::string t;
        texts(cell, t);
        rows.emplace_back(cell["frame"][1].doubleValue(), t);
    }
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> out;
    for (auto& [y, t] : rows) out.push_back(t);
    return out;
}

// The chat shows the end of `all`, in order, as far as its rows are drawn.
::testing::AssertionResult showsTheEndOf(DrivenProgram& who, const std::vector<std::string>& all) {
    const auto shown = chatRows(who);
    std::string got;
    for (const auto& t : shown) got += "[" + t + "]";
    if (shown.size() < 2 || shown.size() > all.size() ||
        !std::equal(shown.begin(), shown.end(), all.end() - static_cast<std::ptrdiff_t>(shown.size())))
        return ::testing::AssertionFailure() << "the chat shows " << got;
    return ::testing::AssertionSuccess();
}

// The traveller's program runs a day ahead while it writes to the guide;
// started again on the same data with its clock right, its chat shows what it
// wrote, and the guide's answer and its own next message come below it.
TEST(ProgramTest, AProgramThatRanADayAheadAndIsSetRightShowsEveryMessageAndNewOnesBelow) {
    sample::SampleServer server;
    testsupport::TempDir dir;
    const auto env = messagingOf(server);
    const auto travellerArgs = drivenOn(server, dir, "traveller");
    const std::vector<std::string> news = {R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
                                           R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"};
    auto say = [&](DrivenProgram& who, const std::string& text) {
        who.run({R"({"cmd":"tap","id":"inputTextView"})", R"({"cmd":"type","text":")" + text + R"("})",
                 R"({"cmd":"key","key":"Return"})", R"({"cmd":"idle"})"});
    };
    const std::vector<std::string> openGuidesChat = {
        R"({"cmd":"tap","tag":453})",         R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
        R"({"cmd":"tap","tag":6001})",        R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
        R"({"cmd":"web","tap":"联系导游"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"};
    DrivenProgram guide(drivenOn(server, dir, "guide"), env);
    guide.run(signInSteps("13900000001"));
    guide.run({R"({"cmd":"tap","tag":452})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
    {
        DrivenProgram traveller(travellerArgs, env);
        traveller.run(signInSteps("13800000000"));
        traveller.run({R"({"cmd":"advance","seconds":86400})", R"({"cmd":"idle"})"});
        traveller.run(openGuidesChat);
        ASSERT_TRUE(traveller.until(R"({"cmd":"tree","id":"inputTextView"})"));
        traveller.run({R"({"cmd":"advance","seconds":1})"});
        say(traveller, "一天以后的第一句");
        say(traveller, "一天以后的第二句");
        traveller.run(news);
        traveller.run({R"({"cmd":"tap","id":"back"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
    }
    guide.run(news);
    guide.run({R"({"cmd":"tap","text":"旅行者小云"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
    ASSERT_EQ(guide.send(R"({"cmd":"screen"})")["top"].stringValue(), "ChatViewController");

    // Started again on its data, its clock right.
    DrivenProgram traveller(travellerArgs, env);
    traveller.run({R"({"cmd":"launch"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
    traveller.run(openGuidesChat);
    ASSERT_TRUE(traveller.until(R"({"cmd":"tree","id":"inputTextView"})"));
    traveller.run(news);
    EXPECT_EQ(chatRows(traveller), (std::vector<std::string>{"一天以后的第一句", "一天以后的第二句"}));

    say(guide, "欢迎来东京");
    for (int i = 0; i < 20 && !traveller.send(R"({"cmd":"tree","text":"欢迎来东京"})")["ok"].boolValue(); ++i)
        traveller.run(news);
    say(traveller, "谢谢");
    traveller.run(news);
    const std::vector<std::string> all = {"一天以后的第一句", "一天以后的第二句", "欢迎来东京", "谢谢"};
    EXPECT_TRUE(showsTheEndOf(traveller, all));
    for (int i = 0; i < 20 && !guide.send(R"({"cmd":"tree","text":"谢谢"})")["ok"].boolValue(); ++i) guide.run(news);
    EXPECT_TRUE(showsTheEndOf(guide, all));
    // Opened again, the traveller's chat still ends with them.
    traveller.run({R"({"cmd":"tap","id":"back"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
                   R"({"cmd":"web","tap":"联系导游"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
    ASSERT_TRUE(traveller.until(R"({"cmd":"tree","id":"inputTextView"})"));
    traveller.run(news);
    EXPECT_TRUE(showsTheEndOf(traveller, all));
}

// Ten messages go out quickly and the program ends, killed or closed, with
// some of them still on their way. At the next start each is sent again:
// the guide gets every one exactly once, and none is left being delivered.
TEST(ProgramTest, MessagesGoingOutWhenTheProgramEndsAreSentOnceAtTheNextStart) {
    sample::SampleServer server;
    const auto env = messagingOf(server);
    const std::string url = "http://" + server.hostPort();
    // The guide reads what reached it straight from the messaging service.
    auto guideToken = [&] {
        auto res = testsupport::relayCall(url, "/im/login", {},
                                          Value::object({{"account", "xiaojiu1001"},
                                                         {"password", plat::md5Hex(sample::kGuidePassword)},
                                                         {"device", "reader"}})
                                              .toJson());
        return Value::parse(res.body).value_or(Value())["token"].stringValue();
    };
    auto openChat = std::vector<std::string>{R"({"cmd":"tap","tag":452})", R"({"cmd":"advance","seconds":1})",
                                             R"({"cmd":"idle"})", R"({"cmd":"tap","id":"xiaoxiLab"})",
                                             R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"};
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "closed");
        testsupport::TempDir dir;
        const auto args = drivenOn(server, dir, "traveller");
        const std::string prefix = killed ? "杀" : "关";
        {
            DrivenProgram traveller(args, env);
            traveller.run(signInSteps("13800000000"));
            traveller.run({R"({"cmd":"service","name":"chat","event":"deliver","from":"xiaojiu1001","text":"小九在这里"})"});
            traveller.run(openChat);
            ASSERT_EQ(traveller.send(R"({"cmd":"screen"})")["top"].stringValue(), "ChatViewController");
            for (int i = 0; i < 10; ++i)
                traveller.run({R"({"cmd":"tap","id":"inputTextView"})",
                               R"({"cmd":"type","text":")" + prefix + std::to_string(i) + R"("})",
                               R"({"cmd":"key","key":"Return"})"});
            if (killed) traveller.kill9();
        }  // closed: its standard input ends, with sends still going out

        {
            DrivenProgram again(args, env);
            again.run({R"({"cmd":"launch"})", R"({"cmd":"idle"})"});
            for (int i = 0; i < 4; ++i) again.run({R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})"});
            again.run(openChat);
            ASSERT_EQ(again.send(R"({"cmd":"screen"})")["top"].stringValue(), "ChatViewController");
        }

        // The store: every one of the ten delivered, none left being delivered.
        std::map<std::string, int> states;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((args[4] + "/Library/chat.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT bodies, delivery FROM messages WHERE receiver = 'xiaojiu1001'", -1, &st,
                                     nullptr),
                  SQLITE_OK);
        while (sqlite3_step(st) == SQLITE_ROW) {
            auto bodies = Value::parse(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).value_or(Value());
            states[bodies[0]["text"].stringValue()] = sqlite3_column_int(st, 1);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        ASSERT_EQ(states.size(), 10u);
        for (const auto& [text, state] : states) EXPECT_EQ(state, 2) << text;

        // The guide: each once.
        const std::string token = guideToken();
        ASSERT_FALSE(token.empty());
        std::map<std::string, int> got;
        for (long long since = 0;;) {
            const Value ask = Value::object({{"since", since}, {"wait", 0}});
            auto polled = Value::parse(testsupport::relayCall(url, "/im/poll", token, ask.toJson()).body).value_or(Value());
            if (polled["events"].count() == 0) break;
            for (const auto& e : polled["events"].items()) {
                since = std::max<long long>(since, e["seq"].intValue());
                const std::string text = e["message"]["bodies"][0]["text"].stringValue();
                if (text.rfind(prefix, 0) == 0) ++got[text];
            }
        }
        ASSERT_EQ(got.size(), 10u);
        for (const auto& [text, n] : got) EXPECT_EQ(n, 1) << text;
    }
}

// A messaging service the environment names is checked as --base-url is.
TEST(ProgramTest, AMessagingServiceThatIsNoServerAddressIsRefused) {
    for (const char* bad : {"host:", "https://host:1", "host/path"}) {
        SCOPED_TRACE(bad);
        Options opt;
        opt.env = {{"GUIDEAPP_IM_SERVER_URL", bad}};
        auto r = runProgram({"--automation"}, "", opt);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("GUIDEAPP_IM_SERVER_URL"), std::string::npos) << r.err;
    }
}

// "screen" lists a toast from the moment it is drawn until its fade-out; the
// first-generation landing page opens presented on its own stack.
TEST(ProgramTest, ScreenListsTheToastsDrawnAndOpenPresentsTheLandingPage) {
    testsupport::TempDir dir;
    const std::string shot = dir.path() + "/toast.png";
    const std::vector<std::string> steps = {
        R"({"cmd":"launch"})",
        R"({"cmd":"scroll","class":"ScrollView","x":960,"y":0})",
        R"({"cmd":"tap","text":"立即体验"})",
        R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"idle"})",
        R"({"cmd":"tap","tag":453})",  // 5: "我的" asks for a log-in
        R"({"cmd":"idle"})",
        R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"tap","text":"登录","index":1})",  // 8: no country chosen yet
        R"({"cmd":"screen"})",  // 9: the toast is drawn at once
        R"({"cmd":"screenshot","path":")" + shot + R"("})",
        R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"screen"})",  // 12
        R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"screen"})",  // 14: faded out
        R"({"cmd":"open","class":"YTChooseLogViewController"})",
        R"({"cmd":"screen"})",  // 16
        R"({"cmd":"tap","id":"back"})",
        R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"screen"})",  // 19: back on the log-in screen
    };
    std::string input;
    for (auto& s : steps) input += s + "\n";
    auto run = runProgram({"--automation", "--clock", "manual", "--data-dir", dir.path()}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    auto answers = lines(run.out);
    ASSERT_EQ(answers.size(), steps.size()) << run.out;
    for (size_t i = 0; i < steps.size(); ++i) EXPECT_NE(answers[i].find(R"("ok":true)"), std::string::npos) << steps[i] << " -> " << answers[i];
    auto at = [&](size_t i) { return Value::parse(answers[i]).value_or(Value()); };
    const Value toast = Value::array({"选择你所在的国家或地区"});
    EXPECT_EQ(at(9)["toasts"].toJson(), toast.toJson());
    EXPECT_EQ(at(12)["toasts"].toJson(), toast.toJson());
    EXPECT_EQ(at(14)["toasts"].toJson(), Value::array().toJson());
    EXPECT_EQ(at(16)["top"].stringValue(), "YTChooseLogViewController");
    EXPECT_EQ(at(16)["stack"].toJson(), Value::array({"YTChooseLogViewController"}).toJson());
    EXPECT_EQ(at(16)["presented"].toJson(), Value::array({"NavigationController", "NavigationController"}).toJson());
    EXPECT_EQ(at(19)["top"].toJson(), at(12)["top"].toJson());
    EXPECT_EQ(at(19)["presented"].toJson(), Value::array({"NavigationController"}).toJson());
}

TEST(ProgramTest, APointTappedRightAfterTheWelcomePagesReachesWhatAClickWould) {
    testsupport::TempDir dir;
    const std::vector<std::string> steps = {
        R"({"cmd":"launch"})",
        R"({"cmd":"scroll","class":"ScrollView","x":960,"y":0})",
        R"({"cmd":"tap","text":"立即体验"})",
        R"({"cmd":"tap","x":280,"y":538})",  // 3: 我的 in the tab bar, the pages on their way out
        R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"idle"})",
        R"({"cmd":"screen"})",  // 6
    };
    std::string input;
    for (auto& s : steps) input += s + "\n";
    auto run = runProgram({"--automation", "--clock", "manual", "--data-dir", dir.path()}, input);
    EXPECT_EQ(run.status, 0) << run.err;
    auto answers = lines(run.out);
    ASSERT_EQ(answers.size(), steps.size()) << run.out;
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_NE(answers[i].find(R"("ok":true)"), std::string::npos) << steps[i] << " -> " << answers[i];
    auto at = [&](size_t i) { return Value::parse(answers[i]).value_or(Value()); };
    EXPECT_EQ(at(3)["hit"].stringValue().rfind("Button tag 453", 0), 0u) << answers[3];
    // 我的 asks a traveller who is not signed in to log in.
    EXPECT_EQ(at(6)["presented"].toJson(), Value::array({"NavigationController"}).toJson()) << answers[6];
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
    // It ends without taking itself apart, but what the run stored is kept:
    // the first screen's answers in the answer cache, its pictures on disk.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir.path() + "/Documents/testCoreData.sqlite").c_str(), &db, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM ZDATAINFO", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_GE(sqlite3_column_int(st, 0), 2);
    sqlite3_finalize(st);
    sqlite3_close(db);
    size_t pictures = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/Library/Caches/images"))
        pictures += e.is_regular_file() && e.file_size() > 0;
    EXPECT_GE(pictures, 2u);

    auto bad = runProgram({"--no-such-option"}, "");
    EXPECT_EQ(bad.status, 2);
}

TEST(ProgramTest, HelpListsTheOptionsAndTheCommands) {
    auto help = runProgram({"--help"}, "");
    EXPECT_EQ(help.status, 0);
    for (const char* part : {"--screenshot FILE", "--automation", "--data-dir DIR", "--base-url HOST[:PORT]",
                             "--clock manual", "GUIDEAPP_BASE_URL", "  launch", "  tap TARGET | x, y",
                             "  type text [TARGET]", "  scroll TARGET x, y", "  alert button | index",
                             "  advance seconds", "  idle [timeout]", "  screen", "  tree [TARGET]", "  defaults",
                             "  web url", "  screenshot path", "  service name event", "  drag TARGET", "  hold TARGET",
                             "  wheel TARGET", "  key key", "  pick file", "  share target", "  web tap",
                             "  web script", "  open class", "  chat deliver", "  audio source", "  share complete",
                             "  wechat pay", "  alipay pay", "  location report", "  sim country", "  push notification"}) {
        SCOPED_TRACE(part);
        EXPECT_NE(help.out.find(part), std::string::npos) << help.out;
    }
    EXPECT_EQ(runProgram({"-h"}, "").out, help.out);

    struct Case {
        std::vector<std::string> args;
        std::string errorHas;
    };
    const std::vector<Case> wrong = {
        {{"--no-such-option"}, "unknown option \"--no-such-option\" (guideapp --help"},
        {{"--data-dir"}, "--data-dir needs a value"},
        {{"--clock", "fast"}, "unknown clock"},
        {{"--automation", "--screenshot", "x.png"}, "one of"},
        {{"--automation", "--base-url", ""}, "--base-url: \"\" is not a server address (it is empty)"},
        {{"--automation", "--base-url", "host:"}, "the port is missing"},
        {{"--automation", "--base-url", "https://host:1"}, "plain http only"},
    };
    for (const auto& c : wrong) {
        SCOPED_TRACE(c.errorHas);
        auto r = runProgram(c.args, "");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.errorHas), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

// No display, or one named that nobody serves: one line saying so and how
// to run headless, a failing status, and no waiting.
TEST(ProgramTest, WithoutAReachableDisplayItSaysHowToRunHeadless) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
    };
    const std::vector<Case> cases = {
        {"no display", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}},
        // No session bus either: the bus library would otherwise fork a launcher
        // for that display, and a fork of a process with threads may hang there
        // under the sanitizers' allocator.
        {"an X display nobody serves",
         {{"DISPLAY", ":9787"}, {"WAYLAND_DISPLAY", ""}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}}},
        {"a Wayland display nobody serves", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", "guideapp-test-none"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options opt;
        opt.env = c.env;
        opt.env.push_back({"SDL_VIDEODRIVER", ""});
        opt.limitSeconds = 60;
        auto r = runProgram({"--data-dir", dir.path()}, "", opt);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        int said = 0;
        for (auto& l : lines(r.err))
            if (l.find("cannot open a window") != std::string::npos) {
                ++said;
                EXPECT_NE(l.find("run headless with --screenshot FILE or --automation"), std::string::npos) << l;
            }
        EXPECT_EQ(said, 1) << r.err;
    }
}

// The dynamic loader names each library it maps (LD_DEBUG=libs): headless
// runs never map the window libraries; a run that opens a window does.
TEST(ProgramTest, OnlyARunThatOpensAWindowLoadsTheWindowLibraries) {
    testsupport::TempDir dir;
    Options opt;
    opt.env = {{"LD_DEBUG", "libs"}, {"DISPLAY", ":9787"}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}};
    auto shot = runProgram({"--clock", "manual", "--data-dir", dir.path(), "--screenshot", dir.path() + "/s.png"},
                           "", opt);
    EXPECT_EQ(shot.status, 0);
    ASSERT_NE(shot.err.find("libpng"), std::string::npos) << "the loader did not report its libraries";
    EXPECT_EQ(shot.err.find("libSDL2"), std::string::npos);
    EXPECT_EQ(shot.err.find("libguideapp_window"), std::string::npos);

    auto automation = runProgram({"--automation", "--clock", "manual", "--data-dir", dir.path()},
                                 "{\"cmd\":\"launch\"}\n{\"cmd\":\"screen\"}\n", opt);
    EXPECT_EQ(automation.status, 0);
    EXPECT_EQ(automation.err.find("libSDL2"), std::string::npos);

    auto window = runProgram({"--data-dir", dir.path()}, "", opt);
    EXPECT_EQ(window.status, 1);
    EXPECT_NE(window.err.find("libguideapp_window"), std::string::npos);
    EXPECT_NE(window.err.find("libSDL2"), std::string::npos);
}

// A launch to the first screen needs no ICU (plain-digit dates are formatted
// without it), so neither the ICU module nor ICU's libraries are mapped. Its
// digests (cached pictures' names) are MD5, done here: OpenSSL comes only with
// libcurl, which the HTTP client's I/O thread opens as the program starts, not
// the loader before main.
TEST(ProgramTest, ALaunchLoadsNoIcuAndOpenSslOnlyWithLibcurl) {
    testsupport::TempDir dir;
    Options opt;
    opt.env = {{"LD_DEBUG", "files"}};
    auto lineAt = [](const std::string& text, size_t at) {
        return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
    };
    for (int launch = 1; launch <= 2; ++launch) {
        SCOPED_TRACE(launch);
        auto shot = runProgram({"--clock", "manual", "--data-dir", dir.path(), "--screenshot", dir.path() + "/s.png"},
                               "", opt);
        EXPECT_EQ(shot.status, 0);
        ASSERT_NE(shot.err.find("libpng"), std::string::npos) << "the loader did not report its libraries";
        EXPECT_EQ(shot.err.find("libicu"), std::string::npos);
        EXPECT_EQ(shot.err.find("libguideapp_icu"), std::string::npos);
        const size_t curl = shot.err.find("file=libcurl.so");
        ASSERT_NE(curl, std::string::npos);
        EXPECT_NE(lineAt(shot.err, curl).find("dynamically loaded by"), std::string::npos) << lineAt(shot.err, curl);
        const size_t crypto = shot.err.find("file=libcrypto");
        if (crypto != std::string::npos) {
            EXPECT_GT(crypto, curl);
            EXPECT_NE(lineAt(shot.err, crypto).find("needed by"), std::string::npos) << lineAt(shot.err, crypto);
        }
    }
}

using testsupport::resourcesWithOwnPort;

// A launch notes its first screen's text (owner-only); the next one measures
// it and warms its glyphs on a thread (with more than two cores) and draws
// the very same screen as a launch that measured everything itself. Sizes
// put into the file (as an older or damaged one could hold) are never taken
// for measures, and whatever stands at the file's path, a FIFO too, neither
// holds the launch nor is read.
TEST(ProgramTest, ALaunchWarmedByTheLastOneDrawsTheSameScreen) {
    testsupport::TempDir dir;
    Options options;
    options.env = {{"GUIDEAPP_RESOURCES", resourcesWithOwnPort(dir.path())}};
    options.limitSeconds = 30;
    auto launch = [&](const std::string& png) {
        auto run = runProgram({"--clock", "manual", "--data-dir", dir.path(), "--screenshot", png}, "", options);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.status, 0) << run.err;
        std::string bytes;
        EXPECT_TRUE(plat::readFile(png, bytes));
        return bytes;
    };
    const std::string note = dir.path() + "/Library/Caches/text-warm-up";
    auto mode = [&] {
        struct stat st {};
        return ::lstat(note.c_str(), &st) == 0 ? st.st_mode : 0;
    };
    launch(dir.path() + "/welcome.png");  // the welcome pages, once
    std::remove(note.c_str());
    const std::string measured = launch(dir.path() + "/measured.png");
    std::string noted;
    ASSERT_TRUE(plat::readFile(note, noted));
    EXPECT_EQ(noted.rfind("text warm-up 3\nV\tprogram " GUIDEAPP_PROGRAM " ", 0), 0u) << noted.substr(0, 200);
    EXPECT_NE(noted.find("\nM\t"), std::string::npos);
    EXPECT_NE(noted.find("\nD\t"), std::string::npos);
    EXPECT_TRUE(S_ISREG(mode()));
    EXPECT_EQ(mode() & 07777, 0600u);
    EXPECT_EQ(launch(dir.path() + "/warmed.png"), measured);

    // Each measure's line with a size a tenth of the right one's.
    std::string wrong;
    std::istringstream in(noted);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("M\t", 0) == 0) {
            const size_t text = line.rfind('\t');
            line = line.substr(0, text) + "\t0x1p+2\t0x1p+1" + line.substr(text);
        }
        wrong += line + "\n";
    }
    {
        std::ofstream(note, std::ios::binary | std::ios::trunc) << wrong;
    }
    EXPECT_EQ(launch(dir.path() + "/wrong.png"), measured);

    std::remove(note.c_str());
    ASSERT_EQ(::mkfifo(note.c_str(), 0600), 0);
    EXPECT_EQ(launch(dir.path() + "/fifo.png"), measured);
    EXPECT_TRUE(S_ISREG(mode()));
    EXPECT_EQ(mode() & 07777, 0600u);
}

// An ordinary company proxy in the environment cannot reach this machine's
// loopback: the log-in, its session, the messaging log-in and the pictures all
// go to the sample server directly, and the proxy hears nothing.
TEST(ProgramTest, TheLoopbackSampleServerIsReachedPastAnEnvironmentProxy) {
    testsupport::TempDir dir;
    testsupport::TestServer proxy;  // answers 404 to whatever it is asked
    // The sample traveller's country, chosen on an earlier run.
    ASSERT_TRUE(plat::makeDirectories(dir.path() + "/Library/Preferences"));
    ASSERT_TRUE(plat::writeFileAtomically(dir.path() + "/Library/Preferences/defaults.json",
                                          R"({"AreaCode":{"shortCode":"CN","code":"86","chinese":"中国","english":"China"}})"));
    const std::vector<std::string> input = {
        R"({"cmd":"launch"})",
        R"({"cmd":"scroll","class":"ScrollView","x":960,"y":0})",
        R"({"cmd":"tap","text":"立即体验"})",
        R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"idle"})",
        R"({"cmd":"tap","tag":453})",
        R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"tap","tag":3504})",
        R"({"cmd":"type","text":"13800000000"})",
        R"({"cmd":"tap","tag":3505})",
        R"({"cmd":"type","text":"123456"})",
        R"({"cmd":"tap","tag":3506})",
        R"({"cmd":"idle"})",
        R"({"cmd":"advance","seconds":0.5})",
        R"({"cmd":"screen"})",  // 14: the log-in answered
        R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"idle"})",
        R"({"cmd":"screen"})",  // 17
        R"({"cmd":"defaults"})",
    };
    std::string text;
    for (auto& l : input) text += l + "\n";
    Options opt;
    opt.env = {{"http_proxy", proxy.baseUrl()}, {"https_proxy", proxy.baseUrl()}, {"all_proxy", proxy.baseUrl()},
               {"no_proxy", ""}, {"GUIDEAPP_BASE_URL", ""}};
    auto run = runProgram({"--automation", "--clock", "manual", "--data-dir", dir.path()}, text, opt);
    EXPECT_EQ(run.status, 0) << run.err;
    auto answers = lines(run.out);
    ASSERT_EQ(answers.size(), input.size()) << run.out << run.err;
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_TRUE(Value::parse(answers[i]).value_or(Value())["ok"].boolValue()) << input[i] << " -> " << answers[i];
    for (size_t i : {14, 17}) {
        const Value screen = Value::parse(answers[i]).value_or(Value());
        EXPECT_EQ(screen["top"].stringValue(), "YTTabBarViewController") << answers[i];
        EXPECT_EQ(screen["toasts"].toJson(), "[]") << answers[i];
    }
    const Value defaults = Value::parse(answers[18]).value_or(Value())["defaults"];
    EXPECT_EQ(defaults["user"]["uid"].stringValue(), "5001") << answers[18];
    for (const auto& r : proxy.requests()) ADD_FAILURE() << "the proxy was asked for " << r.proxiedTo << r.path;
}

// Log lines of the screens (the messaging sign-out says "退出成功") go to
// standard error; standard output has exactly one answer a command. A toast
// shows in "screen", and the back button is found by its id.
TEST(ProgramTest, OnlyAnswersReachStandardOutput) {
    testsupport::TempDir dir;
    const std::vector<std::string> input = {
        R"({"cmd":"launch"})",
        R"({"cmd":"scroll","class":"ScrollView","x":960,"y":0})",
        R"({"cmd":"tap","text":"立即体验"})",
        R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"idle"})",
        R"({"cmd":"service","name":"chat","event":"otherDevice"})",
        R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"alert","button":"重新登录"})",  // 7: signs out of messaging, then the log-in screen
        R"({"cmd":"advance","seconds":1})",
        R"({"cmd":"tap","text":"登录","index":1})",  // 9: the log-in button with an empty form
        R"({"cmd":"advance","seconds":0.5})",       // the toast fades in after 0.3 s
        R"({"cmd":"screen"})",                      // 11
        R"({"cmd":"tap","id":"back"})",             // 12
        R"({"cmd":"advance","seconds":3})",
        R"({"cmd":"screen"})",  // 14
    };
    std::string text;
    for (auto& l : input) text += l + "\n";
    auto run = runProgram({"--automation", "--clock", "manual", "--data-dir", dir.path()}, text);
    EXPECT_EQ(run.status, 0) << run.err;
    auto answers = lines(run.out);
    ASSERT_EQ(answers.size(), input.size()) << run.out;
    std::vector<Value> parsed;
    for (size_t i = 0; i < answers.size(); ++i) {
        SCOPED_TRACE(input[i] + " -> " + answers[i]);
        auto a = Value::parse(answers[i]);
        ASSERT_TRUE(a && (*a)["ok"].isBool());
        EXPECT_TRUE((*a)["ok"].boolValue());
        parsed.push_back(*a);
    }
    EXPECT_NE(run.err.find("退出成功"), std::string::npos);
    EXPECT_EQ(parsed[11]["top"].stringValue(), "YTNewLogonViewController");
    EXPECT_EQ(parsed[11]["toasts"].count(), 1u) << answers[11];
    EXPECT_EQ(parsed[12]["hit"].stringValue(), "Button id \"back\"");
    EXPECT_EQ(parsed[14]["top"].stringValue(), "YTTabBarViewController");
    EXPECT_EQ(parsed[14]["toasts"], Value::array());
}

// The program writes to standard output only through the automation
// protocol and the command line; every other line goes to standard error.
TEST(ProgramTest, NoSourceWritesToStandardOutput) {
    namespace fs = std::filesystem;
    fs::path src = fs::path(GUIDEAPP_RESOURCES_DIR).parent_path() / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    const std::regex writes(R"((std::cout|std::printf\s*\(|(^|[^\w:.>])(printf|puts|putchar)\s*\(|\bstdout\b))");
    std::vector<std::string> found;
    size_t files = 0;
    for (auto& e : fs::recursive_directory_iterator(src)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), src).string();
        auto ext = e.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        ++files;
        if (rel.rfind("platform/automation/", 0) == 0 || rel.rfind("main", 0) == 0) continue;
        std::ifstream in(e.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            if (std::regex_search(line, writes)) found.push_back(rel + ":" + std::to_string(n) + ": " + line);
    }
    EXPECT_GT(files, 100u);
    EXPECT_TRUE(found.empty()) << [&] {
        std::string all;
        for (auto& f : found) all += f + "\n";
        return all;
    }();
}

}  // namespace
