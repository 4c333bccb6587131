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
#include "support/TempDir.h"
#include "support/Waits.h"

// Last: its macros (None, Status, Bool) would reach the headers above.
#include <X11/Xlib.h>

namespace {

enum class End { InputCloses, Interrupt, Terminate, HangUp, WindowClosed, WindowTerminated, ScreenshotDone };

struct EndCase {
    const char* name;
    End end;
};

std::vector<std::string> baseEnv(const std::string& home) {
    std::vector<std::string> env{"HOME=" + home, "GUIDEAPP_AUDIO=off"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    return env;
}

bool waitFor(const std::function<bool()>& done, double seconds = testsupport::kServerWait) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The program with its standard input on a pipe the test holds.
struct Running {
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string errPath;

    void start(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& errFile) {
        errPath = errFile;
        int inPipe[2], outPipe[2];
        ASSERT_EQ(::pipe(inPipe), 0);
        ASSERT_EQ(::pipe(outPipe), 0);
        pid = ::fork();
        if (pid == 0) {
            ::alarm(300);  // a run that hangs ends, and the test says so
            ::dup2(inPipe[0], 0), ::dup2(outPipe[1], 1);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], err}) ::close(fd);
            std::vector<char*> argv{const_cast<char*>(GUIDEAPP_BINARY)};
            for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
            envp.push_back(nullptr);
            ::execve(GUIDEAPP_BINARY, argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(inPipe[0]);
        ::close(outPipe[1]);
        in = inPipe[1];
        out = outPipe[0];
    }
    // Sends the lines and reads as many answers.
    std::string drive(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& l : lines) text += l + "\n";
        if (::write(in, text.data(), text.size()) != ssize_t(text.size())) return {};
        std::string answered;
        char buf[4096];
        while (size_t(std::count(answered.begin(), answered.end(), '\n')) < lines.size()) {
            const ssize_t n = ::read(out, buf, sizeof buf);
            if (n <= 0) break;
            answered.append(buf, size_t(n));
        }
        return answered;
    }
    // The exit status, or -signal.
    int wait() {
        int st = 0;
        ::waitpid(pid, &st, 0);
        pid = -1;
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        in = out = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? -WTERMSIG(st) : -1;
    }
    std::string err() const {
        std::string text;
        plat::readFile(errPath, text);
        return text;
    }
    ~Running() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            wait();
        }
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
    }
};

// A virtual display of the test's own (Xvfb picks a free number).
struct VirtualDisplay {
    pid_t pid = -1;
    std::string name;
    bool start() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x1000x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (number.empty()) return false;
        name = ":" + number;
        return true;
    }
    ~VirtualDisplay() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

// The window manager's side of a close: WM_DELETE_WINDOW to the program's
// window, through the X library opened here (the tests link no X library).
class XClient {
public:
    explicit XClient(const std::string& display) {
        lib_ = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!lib_) return;
        open_ = sym<Display* (*)(const char*)>("XOpenDisplay");
        close_ = sym<int (*)(Display*)>("XCloseDisplay");
        query_ = sym<Status (*)(Display*, Window, Window*, Window*, Window**, unsigned*)>("XQueryTree");
        fetch_ = sym<Status (*)(Display*, Window, char**)>("XFetchName");
        free_ = sym<int (*)(void*)>("XFree");
        atom_ = sym<Atom (*)(Display*, const char*, Bool)>("XInternAtom");
        send_ = sym<Status (*)(Display*, Window, Bool, long, XEvent*)>("XSendEvent");
        flush_ = sym<int (*)(Display*)>("XFlush");
        if (open_ && close_ && query_ && fetch_ && free_ && atom_ && send_ && flush_) d_ = open_(display.c_str());
    }
    ~XClient() {
        if (d_) close_(d_);
        if (lib_) ::dlclose(lib_);
    }
    bool usable() const { return d_ != nullptr; }
    // The top-level window named "guideapp", or 0.
    Window programWindow() {
        Window root = DefaultRootWindow(d_), parent = 0, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (!query_(d_, root, &root, &parent, &children, &count)) return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (fetch_(d_, children[i], &name) && name) {
                if (std::string(name) == "guideapp") found = children[i];
                free_(name);
            }
        }
        if (children) free_(children);
        return found;
    }
    bool askToClose(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom_(d_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(atom_(d_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        const bool sent = send_(d_, w, False, NoEventMask, &e) != 0;
        flush_(d_);
        return sent;
    }

private:
    template <class F>
    F sym(const char* name) {
        return reinterpret_cast<F>(::dlsym(lib_, name));
    }
    void* lib_ = nullptr;
    Display* d_ = nullptr;
    Display* (*open_)(const char*) = nullptr;
    int (*close_)(Display*) = nullptr;
    Status (*query_)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
    Status (*fetch_)(Display*, Window, char**) = nullptr;
    int (*free_)(void*) = nullptr;
    Atom (*atom_)(Display*, const char*, Bool) = nullptr;
    Status (*send_)(Display*, Window, Bool, long, XEvent*) = nullptr;
    int (*flush_)(Display*) = nullptr;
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
