// The real program run by a test, with its window on a virtual display of
// the test's own, and the X client that plays the window manager and the
// person at the mouse. Only for sources given GUIDEAPP_BINARY.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/AppDirs.h"
#include "support/Waits.h"

// Last: its macros (None, Status, Bool) would reach the headers above.
#include <X11/Xlib.h>

namespace testsupport {

inline std::vector<std::string> baseEnv(const std::string& home) {
    std::vector<std::string> env{"HOME=" + home, "GUIDEAPP_AUDIO=off"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    return env;
}

inline bool waitFor(const std::function<bool()>& done, double seconds = kServerWait) {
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
        // Built before the fork: the child of a process with threads may not
        // allocate (a lock another thread held at the fork is never let go).
        std::vector<char*> argv{const_cast<char*>(GUIDEAPP_BINARY)};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::alarm(300);  // a run that hangs ends, and the test says so
            ::dup2(inPipe[0], 0), ::dup2(outPipe[1], 1);
            const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(err, 2);
            for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], err}) ::close(fd);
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
        const std::string fd = std::to_string(fds[1]);  // before the fork, as every allocation
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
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
        map_ = sym<int (*)(Display*, Window)>("XMapWindow");
        unmap_ = sym<int (*)(Display*, Window)>("XUnmapWindow");
        sync_ = sym<int (*)(Display*, Bool)>("XSync");
        attributes_ = sym<Status (*)(Display*, Window, XWindowAttributes*)>("XGetWindowAttributes");
        image_ = sym<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>("XGetImage");
        translate_ = sym<Bool (*)(Display*, Window, Window, int, int, int*, int*, Window*)>("XTranslateCoordinates");
        onError_ = sym<XErrorHandler (*)(XErrorHandler)>("XSetErrorHandler");
        if (open_ && close_ && query_ && fetch_ && free_ && atom_ && send_ && flush_) d_ = open_(display.c_str());
    }
    ~XClient() {
        if (d_) close_(d_);
        if (test_) ::dlclose(test_);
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
    // How many top-level windows are named "guideapp".
    size_t programWindowCount() {
        Window root = DefaultRootWindow(d_), parent = 0, *children = nullptr;
        unsigned count = 0;
        size_t found = 0;
        if (!query_(d_, root, &root, &parent, &children, &count)) return 0;
        for (unsigned i = 0; i < count; ++i) {
            char* name = nullptr;
            if (fetch_(d_, children[i], &name) && name) {
                found += std::string(name) == "guideapp";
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

    // What a person does to the window and the mouse, as the X server sees it:
    // the window hidden and shown again (as minimising does), the pointer
    // moved and the button pressed through the XTest extension, so that the
    // server's own record of the button changes too.
    bool canPress() {
        if (!test_) test_ = ::dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (test_) {
            fakeMotion_ = reinterpret_cast<int (*)(Display*, int, int, int, unsigned long)>(
                ::dlsym(test_, "XTestFakeMotionEvent"));
            fakeButton_ = reinterpret_cast<int (*)(Display*, unsigned, Bool, unsigned long)>(
                ::dlsym(test_, "XTestFakeButtonEvent"));
        }
        return d_ && fakeMotion_ && fakeButton_ && map_ && unmap_ && sync_ && attributes_ && image_ && translate_ &&
               onError_;
    }
    void hide(Window w) { unmap_(d_, w), sync_(d_, False); }
    void show(Window w) { map_(d_, w), sync_(d_, False); }
    bool viewable(Window w) {
        XWindowAttributes a{};
        return attributes_(d_, w, &a) && a.map_state == IsViewable;
    }
    // The pointer to a point of the window.
    void moveTo(Window w, int x, int y) {
        int rx = 0, ry = 0;
        Window child = 0;
        translate_(d_, w, DefaultRootWindow(d_), x, y, &rx, &ry, &child);
        fakeMotion_(d_, -1, rx, ry, 0);
        sync_(d_, False);
    }
    void button(bool down) { fakeButton_(d_, 1, down ? True : False, 0), sync_(d_, False); }
    // The window's pixels in a rectangle, one 0xRRGGBB a pixel; empty while it
    // cannot be read (hidden).
    std::vector<unsigned long> pixels(Window w, int x, int y, unsigned width, unsigned height) {
        XErrorHandler before = onError_([](Display*, XErrorEvent*) { return 0; });
        XImage* im = image_(d_, w, x, y, width, height, AllPlanes, ZPixmap);
        sync_(d_, False);
        onError_(before);
        std::vector<unsigned long> out;
        if (!im) return out;
        for (unsigned j = 0; j < height; ++j)
            for (unsigned i = 0; i < width; ++i) out.push_back(im->f.get_pixel(im, int(i), int(j)) & 0xffffff);
        im->f.destroy_image(im);
        return out;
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
    int (*map_)(Display*, Window) = nullptr;
    int (*unmap_)(Display*, Window) = nullptr;
    int (*sync_)(Display*, Bool) = nullptr;
    Status (*attributes_)(Display*, Window, XWindowAttributes*) = nullptr;
    XImage* (*image_)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    Bool (*translate_)(Display*, Window, Window, int, int, int*, int*, Window*) = nullptr;
    XErrorHandler (*onError_)(XErrorHandler) = nullptr;
    void* test_ = nullptr;
    int (*fakeMotion_)(Display*, int, int, int, unsigned long) = nullptr;
    int (*fakeButton_)(Display*, unsigned, Bool, unsigned long) = nullptr;
};

}  // namespace testsupport
