#pragma once
// What the process says on stderr while a test runs, through a pipe (so also
// while no file can grow).

#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace testsupport {

class StderrLines {
public:
    StderrLines() {
        std::fflush(stderr);
        if (::pipe(fds_) != 0) return;
        saved_ = ::dup(2);
        ::dup2(fds_[1], 2);
        ::close(fds_[1]);
        reader_ = std::thread([this] {
            char buf[4096];
            for (ssize_t n; (n = ::read(fds_[0], buf, sizeof buf)) > 0;) text_.append(buf, size_t(n));
        });
    }
    StderrLines(const StderrLines&) = delete;
    StderrLines& operator=(const StderrLines&) = delete;
    ~StderrLines() { text(); }
    // Everything said until now; the capture ends.
    const std::string& text() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, 2);
            ::close(saved_);
            saved_ = -1;
            reader_.join();
            ::close(fds_[0]);
        }
        return text_;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
    std::thread reader_;
    std::string text_;
};

}  // namespace testsupport
