#pragma once
// HTTP over libcurl. One multi handle runs every request and keeps
// connections open and reuses them; an I/O thread drives it, except while the
// main run loop idles with requests running, when the main thread waits on the
// answers itself. Completions are posted to the main run loop; no answer is
// cached. Any HTTP status is handed back as is: the caller decides what a 500
// means. Transport failures (refused, unresolvable, dropped, timed out) come
// back as status 0 with transportError set. Proxies come from the environment
// (http_proxy, https_proxy, all_proxy, no_proxy), except for loopback, which is
// always reached directly; compressed answers are decoded; HTTP/2 is spoken
// where a TLS server offers it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// How far a transfer is: bytes of the request body sent of those to send,
// and bytes of the answer received (as they come over the wire) of those it
// announced (0 while none is announced).
struct HttpProgress {
    int64_t sent = 0, toSend = 0, received = 0, toReceive = 0;
    bool operator==(const HttpProgress&) const = default;
};

struct HttpRequest {
    std::string method = "POST";
    std::string url;
    HeaderList headers;
    std::string body;
    // Whole transfer, connect included; 0 or less waits forever.
    double timeoutSeconds = 30;
    bool followRedirects = true;
    // An answer body longer than this (decoded) is a transport failure (tooLarge); 0: no limit.
    size_t maxBodyBytes = kDefaultMaxBodyBytes;
    static constexpr size_t kDefaultMaxBodyBytes = 16u << 20;
    // Told each change of the transfer's progress while it runs: for send(),
    // on the main run loop, before the completion; for sendSync(), on the
    // thread that moves the transfer. Empty: nothing is told.
    std::function<void(const HttpProgress&)> progress;
};

struct HttpResponse {
    int status = 0;
    HeaderList headers;  // as received, repeated names kept (Set-Cookie)
    std::string body;
    std::string error;  // what went wrong in transport; empty otherwise
    bool transportError = false;
    bool timedOut = false;
    bool tooLarge = false;  // cut at HttpRequest::maxBodyBytes; nothing of it is kept
    // Case-insensitive; the last value when the name repeats, empty when absent.
    std::string header(std::string_view name) const;
    std::string effectiveUrl;  // after redirects

    bool ok() const { return !transportError && status >= 200 && status < 300; }
};

// 127.0.0.0/8, ::1 (brackets and an IPv4-mapped 127 address too) and
// "localhost": addresses no proxy can reach for this machine.
bool isLoopbackHost(std::string_view host);
// A no_proxy list with loopback added (localhost, 127.0.0.0/8, ::1), for the
// proxy resolvers of other stacks (the web engine's) that read the
// environment; "*" (no proxy for anything) stays as it is.
std::string noProxyWithLoopback(std::string_view noProxy);

// application/x-www-form-urlencoded: UTF-8 bytes, space as '+', every byte
// outside A-Z a-z 0-9 - . _ ~ as %XX.
std::string formUrlEncode(const std::vector<std::pair<std::string, std::string>>& fields);
// One value percent-encoded the same way (space as '+').
std::string formUrlEncodeComponent(std::string_view text);
// The same, written at the end of out.
void appendFormUrlEncoded(std::string& out, std::string_view text);

struct MultipartPart {
    std::string name;
    std::string body;
    std::string fileName;     // adds ; filename="..." when set
    std::string contentType;  // adds Content-Type when set
    bool binary = false;      // adds Content-Transfer-Encoding: binary
};

// multipart/form-data text for the parts, closed by "--boundary--\r\n". Names
// and file names are written as browsers write them: '"' as %22, a backslash as %5C, CR as %0D,
// LF as %0A; CR and LF are left out of a content type. The boundary must
// appear in no part (multipartBoundary picks one that does not).
std::string multipartBody(const std::vector<MultipartPart>& parts, std::string_view boundary);
// A new random boundary for these parts, found in none of them.
std::string multipartBoundary(const std::vector<MultipartPart>& parts);
// A part's name or file name as a quoted header parameter holds it.
std::string multipartEscapedName(std::string_view name);

class HttpClient {
public:
    using Completion = std::function<void(HttpResponse)>;

    // Starts the I/O thread, which opens libcurl: called as the program
    // starts, so the loading is done while the first screen is laid out.
    // Requests made before it finishes wait for it; without this call the
    // first request starts the thread.
    static void prepare();
    // Waits until the I/O thread has opened libcurl (or found it cannot).
    static void waitPrepared();

    // Runs the transfer on the I/O thread and posts the completion to
    // RunLoop::main(); never calls it inline. RunLoop::main().waitIdle() waits
    // until the completion has run.
    static void send(HttpRequest request, Completion completion);

    // Closes the connections kept open for reuse (a server about to stop
    // would otherwise wait for them to time out).
    static void closeIdleConnections();

    // Blocking the calling thread until the answer is in; for tools and benchmarks.
    static HttpResponse sendSync(const HttpRequest& request);
};

}  // namespace plat
