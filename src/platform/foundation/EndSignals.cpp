#include "platform/foundation/EndSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "platform/foundation/RunLoop.h"

namespace plat::endsignals {

namespace {

volatile std::sig_atomic_t gRequested = 0;
int gPipe[2] = {-1, -1};

void onSignal(int sig) {
    if (gRequested) {
        // Asked again while the end is under way: at once, as by default.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    gRequested = 1;
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

bool install(std::function<void()> onEnd) {
    if (gPipe[0] >= 0) return true;
    if (::pipe2(gPipe, O_CLOEXEC) != 0) return false;
    // The one byte a signal writes: a full pipe never blocks the handler.
    ::fcntl(gPipe[1], F_SETFL, O_NONBLOCK);
    // Started before the handlers, so a signal always finds its reader.
    std::thread([onEnd = std::move(onEnd)] {
        char byte;
        for (;;) {
            const ssize_t n = ::read(gPipe[0], &byte, 1);
            if (n == 1) break;
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        RunLoop::main().post(onEnd);
    }).detach();
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Reads and waits under way in other threads go on after the handler.
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the program was started ignoring (a background job of a
        // script ignores Ctrl+C, nohup the terminal's hang-up) stays ignored.
        struct sigaction old{};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ok = ::sigaction(sig, &action, nullptr) == 0 && ok;
    }
    return ok;
}

bool requested() { return gRequested != 0; }

}  // namespace plat::endsignals
