#pragma once
// The sample server's HTTP/1.1, served through libmicrohttpd: GET, HEAD and
// POST on loopback, bodies by length or chunked, form and multipart bodies,
// keep-alive. The library's own event loop reads every request and writes
// every answer, so a slow or silent client costs a connection, never a
// thread; its connection time-out and connection limit bound them. An answer
// from a file (a download) is read from the file a block at a time as the
// reader takes it, never copied into memory whole, and what the system holds
// of a connection's answer unsent is bounded too (Limits::sendBuffer). A request read whole is handed to a
// bounded pool of threads, its connection set aside meanwhile. Requests the
// server is told are answered later (long polls) get a responder instead: the
// connection waits for it holding no thread at all.
// Input is untrusted: the request head, the header count and the body (by
// its path, when told) are bounded, and so are the bodies held at once, all requests together. A body
// past its bound is answered 413 and one past that room 503, as a status:
// before it is sent when its length tells, else once the rest of it is read
// and dropped. Whatever cannot be read is answered 400 (or the library closes
// the connection) and never reaches a handler.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sample {

class HttpServer {
public:
    struct Request {
        std::string method;   // "GET", "HEAD" or "POST"
        std::string target;   // as sent: path and query
        std::string path;     // percent-decoded, without the query
        std::string query;    // after '?', as sent
        std::string version;  // "HTTP/1.1" or "HTTP/1.0"
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        // The first header of that name, in any case; empty when absent.
        std::string header(std::string_view name) const;
        bool hasHeader(std::string_view name) const;
        bool isMultipart() const;
    };

    // A body sent from an open file (a download) rather than from memory:
    // read from the file a block at a time as the reader takes it, so a
    // reader, however slow, holds no copy of it. Closed with the last owner.
    // cancel(), from any thread, ends the answer and its connection at its
    // next read: the reader gets less than the length it was told.
    struct FileBody {
        FileBody(int fd, uint64_t size) : fd(fd), size(size) {}
        ~FileBody();
        FileBody(const FileBody&) = delete;
        FileBody& operator=(const FileBody&) = delete;
        void cancel() { cancelled_ = true; }
        bool cancelled() const { return cancelled_; }
        const int fd;
        const uint64_t size;

    private:
        std::atomic<bool> cancelled_{false};
    };
    // What one read from a file body takes: what a reader holds of it at most.
    static constexpr size_t kFileBlock = 16 * 1024;

    struct Response {
        int status = 200;
        std::string contentType;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;  // Set-Cookie and the like
        // When set, the body is the file's bytes (`body` is not sent).
        std::shared_ptr<FileBody> file;
        // Held until the answer is sent or the reader is gone: a handler's
        // count of what is being sent (the downloads in flight) lets go then.
        std::shared_ptr<void> hold;
        void setHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
    };

    struct Part {
        std::string name, fileName, contentType, body;
    };

    struct Limits {
        size_t maxBody = 32 * 1024 * 1024;
        // A path's own bound on its body, below maxBody (the path
        // percent-decoded, without the query); none: maxBody for every path.
        std::function<size_t(std::string_view path)> maxBodyOf;
        // The bodies of every request being read, waiting or handled, together:
        // many slow uploads at once cannot hold more memory than this.
        size_t maxBufferedBodies = size_t(256) * 1024 * 1024;
        size_t maxHead = 64 * 1024;  // request line and headers together
        size_t maxHeaders = 100;
        int threads = 8;             // the handlers' pool
        int maxConnections = 512;    // beyond it, new ones are closed at once
        int backlog = 128;
        // What the system may hold unsent of one connection's answers (its
        // send buffer, which the system doubles for its own books): left to
        // itself it grows a slow reader's to megabytes, 256 downloads to a
        // gigabyte, and past the system's bound every connection stalls.
        int sendBuffer = 64 * 1024;
        // A connection quiet this long, between requests or in the middle of
        // one, is closed (whole seconds, at least one). One whose answer the
        // reader is taking, however slowly, is not quiet: only a reader that
        // takes nothing of it for this long is let go.
        std::chrono::milliseconds idle{10000};
    };

    using Handler = std::function<void(const Request&, Response&)>;
    // Answers one request, once, from any thread; later calls do nothing, and
    // so does a call after the server stopped (it answered 503 then).
    using Responder = std::function<void(Response)>;
    using LaterHandler = std::function<void(const Request&, Responder)>;

    explicit HttpServer(Handler handler);
    HttpServer(Handler handler, Limits limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds 127.0.0.1 (or the host given, numeric IPv4) and listens: port 0
    // takes an ephemeral one. The port, or -1 when it cannot be had.
    int bind(const std::string& host, int port);
    // Requests answered later: `later` gets them (on a pool thread, briefly)
    // with a responder to keep; until it is called the connection holds no
    // thread. Set before run().
    void serveLater(std::function<bool(const Request&)> answersLater, LaterHandler later);
    // Serves until stop(); returns at once when stop() came first. Requests
    // that came before it wait in the listen queue.
    void run();
    // Ends run(): requests still unanswered get 503 and every connection is
    // closed. From any thread, before or during run(), any number of times.
    void stop();
    // For the thread that would have called run(): closes the listening
    // socket now, so clients waiting in its queue are refused.
    void closeListener();
    // Bytes of request bodies held now (Limits::maxBufferedBodies bounds them).
    size_t bufferedBodyBytes() const;

    // multipart/form-data parts of a body, by the boundary of its Content-Type;
    // nullopt when the type has no boundary or the body is broken.
    static std::optional<std::vector<Part>> parseMultipart(std::string_view contentType, std::string_view body);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace sample
