#pragma once
// A client that speaks raw bytes to a loopback server, so malformed input,
// connection reuse and a body sent in parts can be seen.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/Waits.h"

namespace testsupport {

// What one read waits at most: a guard against a hang, not a measure, so as
// long as a loaded machine may take to send what is expected.
inline timeval readGuard() { return timeval{time_t(kServerWait), 0}; }

class RawClient {
public:
    struct Answer {
        std::string statusLine;
        int status = 0;
        std::map<std::string, std::string> headers;  // names lower-cased
        std::string body;
    };

    explicit RawClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Every read here expects an answer or an end.
        timeval tv = readGuard();
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        int yes = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }

    bool send(std::string_view data) {
        while (!data.empty()) {
            ssize_t n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(size_t(n));
        }
        return true;
    }

    // One answer; nullopt when the connection ends first or the bytes are no
    // answer's (stray body bytes ahead of a status line). A HEAD answer has no body.
    std::optional<Answer> read(bool head = false) {
        size_t end;
        while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
            if (!more()) return std::nullopt;
        Answer a;
        std::string_view h(buf_.data(), end);
        auto eol = h.find("\r\n");
        a.statusLine = std::string(h.substr(0, eol));
        if (a.statusLine.rfind("HTTP/1.1 ", 0) != 0 || a.statusLine.size() < 12) return std::nullopt;
        a.status = std::atoi(a.statusLine.c_str() + 9);
        while (eol != std::string_view::npos) {
            h.remove_prefix(eol + 2);
            eol = h.find("\r\n");
            std::string_view line = h.substr(0, eol);
            auto colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            std::string name(line.substr(0, colon));
            for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            a.headers[name] = std::string(value);
        }
        // Kept whole in the buffer until the body is in too: a read that gives up leaves it for the next.
        size_t length = head || a.status == 100 ? 0 : std::stoull(a.headers.count("content-length") ? a.headers["content-length"] : "0");
        while (buf_.size() < end + 4 + length)
            if (!more()) return std::nullopt;
        a.body = buf_.substr(end + 4, length);
        buf_.erase(0, end + 4 + length);
        return a;
    }

    // As read(), waiting at most that long in all (a guard, not a measure):
    // nullopt also when the answer is not whole by then.
    std::optional<Answer> readWithin(std::chrono::milliseconds guard) {
        deadline_ = std::chrono::steady_clock::now() + guard;
        auto a = read();
        deadline_.reset();
        return a;
    }

    // The server ended the connection: nothing more is left to read.
    bool endedByServer() {
        while (more()) {
        }
        return ended_;
    }

    const std::string& unread() const { return buf_; }

private:
    bool more() {
        if (deadline_) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, int(std::max<decltype(left)>(left, 0))) <= 0) return false;
        }
        char chunk[65536];
        ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n > 0) {
            buf_.append(chunk, size_t(n));
            return true;
        }
        ended_ = n == 0 || errno == ECONNRESET;
        return false;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool ended_ = false;
    std::string buf_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// A reader that reads the head of an answer and then as little as it likes,
// through a small receive buffer: a slow phone on a bad line.
class SlowReader {
public:
    SlowReader(int port, const std::string& request) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int small = 4096;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        timeval tv = readGuard();
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        ::inet_pton(AF_INET, "127.0.0.1", &addr.sin_addr);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
              ::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size());
    }
    ~SlowReader() { ::close(fd_); }
    SlowReader(const SlowReader&) = delete;
    SlowReader& operator=(const SlowReader&) = delete;

    // The status of the answer, once its head came; 0 when none came.
    int status() {
        while (ok_ && buf_.find("\r\n\r\n") == std::string::npos)
            if (!more()) return 0;
        return buf_.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(buf_.c_str() + 9) : 0;
    }
    // Reads the body to its end (the connection's, or the bytes given),
    // checking each byte against them and holding none; the bytes that agree.
    size_t drain(const std::string& expected) {
        size_t at = 0;
        bool same = true;
        auto check = [&](std::string_view got) {
            same = same && at + got.size() <= expected.size() && got == std::string_view(expected).substr(at, got.size());
            at += got.size();
        };
        check(std::string_view(buf_).substr(buf_.find("\r\n\r\n") + 4));
        buf_.clear();
        while (same && at < expected.size() && more()) {
            check(buf_);
            buf_.clear();
        }
        return same ? at : 0;
    }

private:
    bool more() {
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buf_.append(chunk, size_t(n));
        return true;
    }
    int fd_ = -1;
    bool ok_ = false;
    std::string buf_;
};

// What `check` says of each reader, all of them read at once, each on a
// thread of its own: one left waiting its turn behind the others sits quiet
// past the server's idle time on a loaded machine and is let go for that.
template <class Check>
std::vector<bool> readTogether(const std::vector<SlowReader*>& readers, Check check) {
    std::vector<char> said(readers.size(), 0);
    std::vector<std::thread> threads;
    threads.reserve(readers.size());
    for (size_t i = 0; i < readers.size(); ++i) threads.emplace_back([&, i] { said[i] = check(*readers[i]); });
    for (auto& t : threads) t.join();
    return std::vector<bool>(said.begin(), said.end());
}

}  // namespace testsupport
