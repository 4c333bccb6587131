#pragma once
// The sample server in a process of its own on a folder, until killed with
// SIGKILL: no clean stop, so what it kept is what a crash or a power cut
// leaves. pause() stops the process (SIGSTOP) as a server that stalls: its
// connections and listen queue fill while nothing answers, until resume().

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "SampleServer.h"
#include "platform/http/HttpClient.h"

namespace testsupport {

class ServerProcess {
public:
    // port 0: an ephemeral one; another: that one (a restart on the port clients know).
    explicit ServerProcess(const std::string& folder, int port = 0) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            sample::SampleServer server(port, sample::SampleServer::PortPolicy::Exact, folder);
            const int port = server.port();
            if (::write(fds[1], &port, sizeof port) != sizeof port) ::_exit(1);
            for (;;) ::pause();
        }
        ::close(fds[1]);
        EXPECT_EQ(::read(fds[0], &port_, sizeof port_), ssize_t(sizeof port_));
        ::close(fds[0]);
    }
    ~ServerProcess() { kill(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }
    void pause() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGSTOP);
        // The signal lands when the process is next scheduled: on a loaded
        // machine it could answer a call or two after kill() returned.
        int status = 0;
        while (::waitpid(pid_, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
    }
    void resume() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }
    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        plat::HttpClient::closeIdleConnections();
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace testsupport
