#pragma once
// A scriptable HTTP server on 127.0.0.1 (ephemeral port) for tests: each path's
// answer is scripted, and every request it receives is recorded for reading back.
// It is a small proxy too: a request asking for a whole URL (as clients ask a
// proxy) is answered from the same scripts by the URL's path, and recorded with
// the host it was meant for. It runs on its own threads from construction to
// destruction.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"
#include "support/Waits.h"

namespace testsupport {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct Scripted {
    int status = 200;
    Pairs headers;  // repeated names allowed (several Set-Cookie)
    std::string body;
    std::string contentType = "application/json";  // empty: no Content-Type
    double delaySeconds = 0;   // waited in the server thread before answering
    bool dropConnection = false;  // close without any answer
};

struct RecordedRequest {
    std::string method;
    std::string path;   // decoded, without the query
    std::string query;  // raw text after '?'
    Pairs headers;
    std::string body;  // raw; empty for multipart, whose content is in parts
    Pairs form;        // decoded x-www-form-urlencoded fields, in order
    std::map<std::string, std::string> queryParams;  // decoded; last wins
    struct Part {
        std::string name, fileName, contentType, body;
    };
    std::vector<Part> parts;  // multipart/form-data parts, in order
    int remotePort = 0;  // the client's side of the connection: equal ports, one kept connection
    std::string proxiedTo;  // "host:port" of a whole URL asked of this server as a proxy; empty otherwise

    // Case-insensitive; empty when absent.
    std::string header(std::string_view name) const;
    // First value of a form field; empty when absent.
    std::string formField(std::string_view name) const;
    bool hasFormField(std::string_view name) const;
    // Decoded query parameter; empty when absent.
    std::string queryParam(const std::string& name) const;
    const Part* part(std::string_view name) const;
};

class TestServer {
public:
    using Handler = std::function<Scripted(const RecordedRequest&)>;

    TestServer();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Paths are matched without the query ("/properties/static").
    void script(std::string path, Scripted answer);
    void scriptJson(std::string path, const plat::Value& body, int status = 200);
    // Answers in turn; the last one repeats.
    void scriptSequence(std::string path, std::vector<Scripted> answers);
    void scriptHandler(std::string path, Handler handler);
    // For unscripted paths; 404 with an empty body until set.
    void setDefault(Scripted answer);
    // For unscripted paths, in place of the default answer while set.
    void setDefaultHandler(Handler handler);

    // Thread-safe copies of what arrived, in arrival order.
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requestsTo(std::string_view path) const;
    size_t requestCount() const;
    // Forgets recorded requests (scripts stay).
    void clear();
    // Blocks until at least n requests arrived; false after realTimeout seconds
    // (by default as long as a loaded machine may need to send them).
    bool waitForRequests(size_t n, double realTimeout = kServerWait) const;

    int port() const { return port_; }
    std::string hostPort() const;               // "127.0.0.1:PORT"
    std::string baseUrl() const;                // "http://127.0.0.1:PORT"
    std::string url(std::string_view path) const;  // baseUrl() + path

    // A loopback port nothing listens on (connections are refused).
    static int unusedPort();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

}  // namespace testsupport
