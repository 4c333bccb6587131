#pragma once
// A small HTTP/1.1 server for the sample server: GET, HEAD and POST on
// loopback, bodies by length or chunked, form and multipart bodies, keep-alive.
// The accept loop runs on the thread that calls run(); requests are served by
// a bounded pool of threads, and an idle keep-alive connection holds none of
// them (it waits in the accept loop's poll until it speaks or times out).
// Requests the server is told may wait long (long polls) are served apart, on
// threads of their own, so however many wait the pool stays free for others.
// Input is untrusted: the request head, the header count and the body are
// bounded, and whatever cannot be read is answered 400 and closed.

#include <atomic>
#include <chrono>
#include <cstddef>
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

    struct Response {
        int status = 200;
        std::string contentType;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;  // Set-Cookie and the like
        void setHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
    };

    struct Part {
        std::string name, fileName, contentType, body;
    };

    struct Limits {
        size_t maxBody = 32 * 1024 * 1024;
        size_t maxHead = 64 * 1024;  // request line and headers together
        size_t maxHeaders = 100;
        int threads = 8;
        int maxConnections = 256;  // beyond it, new ones wait in the listen queue
        int backlog = 128;
        std::chrono::milliseconds idle{5000};     // a quiet keep-alive connection is closed after it
        std::chrono::milliseconds transfer{10000};  // the longest wait for the rest of a request or for a write
    };

    using Handler = std::function<void(const Request&, Response&)>;

    explicit HttpServer(Handler handler);
    HttpServer(Handler handler, Limits limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds 127.0.0.1 (or the host given, numeric IPv4) and listens: port 0
    // takes an ephemeral one. The port, or -1 when it cannot be had.
    int bind(const std::string& host, int port);
    // Requests for which the handler may wait long: each is served on a thread
    // outside the pool (at most one per open connection). Set before run().
    void serveApart(std::function<bool(const Request&)> waitsLong);
    // The accept loop: serves until stop(). Returns at once when stop() came first.
    void run();
    // Ends run(), closes idle connections and wakes busy ones; from any
    // thread, before or during run(), any number of times.
    void stop();
    // For the thread that would have called run(): closes the listening
    // socket now, so clients waiting in its queue are refused.
    void closeListener();

    // multipart/form-data parts of a body, by the boundary of its Content-Type;
    // nullopt when the type has no boundary or the body is broken.
    static std::optional<std::vector<Part>> parseMultipart(std::string_view contentType, std::string_view body);
    static const char* reason(int status);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sample
