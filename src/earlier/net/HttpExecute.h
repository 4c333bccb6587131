#pragma once
// The second request stack: a shared session client and an executor beside the
// request kit. Addresses are composed against one base address, the Cookie
// header is the kit's, answers must be JSON and come back on the main run
// loop. It runs over the same HTTP client (one I/O thread, kept connections,
// the same answer cap and redirect rule); no screen sends through it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"

namespace earlier {

// Reachability as the network-type block hears it.
enum NetworkStatus : int { kNetworkUndetermined = -1, kNetworkNone = 0, kNetworkCellular = 1, kNetworkWiFi = 2 };

// An exchange's error: the transport's words or why the answer was refused.
struct HttpError {
    int status = 0;  // HTTP status; 0 when nothing came back
    std::string message;
};

using SuccessBlock = std::function<void(const plat::Value& answer)>;
using FailureBlock = std::function<void(const HttpError& error)>;
// Bytes done of the total, as the client counts them on the wire (a
// download's total is -1 while its answer announces none); each change once,
// and the whole at the end of an exchange that succeeded.
using ProgressBlock = std::function<void(int64_t completed, int64_t total)>;
using DownloadBlock = std::function<void(const std::string& filePath, const plat::HttpResponse& answer)>;
using NetworkTypeBlock = std::function<void(int status)>;

// The cookies the platform's URL loading keeps from "Set-Cookie" answers and
// sends back to matching hosts, by the rules browsers follow (RFC 6265).
struct Cookie {
    std::string name, value, domain, path = "/";
    double expires = 0;  // seconds since 1970; 0: for the session
    bool secure = false;
    bool httpOnly = false;
    bool hostOnly = false;  // sent to the domain's host only, not to names below it
    double created = 0;     // seconds since 1970; the oldest go first when a limit is reached
};

class CookieStore {
public:
    static CookieStore& shared();
    // Takes every "Set-Cookie" header of an answer from that address. Refused:
    // a Domain the host does not lie in, a public suffix or any Domain other
    // than the address itself from an IP address, more than 4096 bytes, and
    // Secure from plain http (which may not replace a Secure cookie either).
    void takeFrom(const std::string& url, const plat::HeaderList& headers);
    // "a=1; b=2" of the cookies that go to that address (Secure ones over
    // https only), longer paths first; empty when none.
    std::string headerFor(const std::string& url) const;
    // A cookie of the same name, domain and path is replaced; one larger than
    // 4096 bytes is refused. Past 50 cookies of a domain or 3000 in all the
    // oldest go. Each cookie costs the same however many are kept.
    void set(const Cookie& cookie);
    // The same for many at once (a kept copy read back), one after the other.
    void setAll(const std::vector<Cookie>& cookies);
    void removeAll();
    // Oldest kept first (a replacement keeps its place).
    const std::vector<Cookie>& cookies();
    // Forgets what is in memory, as a new run would: the next use reads the
    // kept copy again.
    static void forget();

    static plat::Value toValue(const std::vector<Cookie>& cookies);
    static std::vector<Cookie> fromValue(const plat::Value& list);

    // What a kept copy may hold: the most cookies at their largest, with room.
    static constexpr size_t kMaxKeptBytes = size_t(32) << 20;

private:
    // A time and a place in cookies_: by age, of two as old the one kept
    // later (at a later place) is the newer; or by expiry.
    using Age = std::pair<double, size_t>;
    void add(const Cookie& cookie, double now);
    void index(size_t at, bool withKey);
    void remove(size_t at);
    // Drops the expired, then the oldest past the domain's and the store's limits.
    void enforceLimits(const std::string& domain, double now);
    // Closes the gaps removals left and drops stale places in the heaps.
    void compact();
    // The same when there are enough of them to be worth a pass over all.
    void tidy();
    // Empties every index and forgets the gaps.
    void clearIndexes();
    // Name, domain and path as one text (a buffer kept for the lookups).
    const std::string& keyOf(const Cookie& c);

    // Removed cookies stay as unnamed gaps until compact() closes them.
    std::vector<Cookie> cookies_;
    size_t gaps_ = 0;
    std::string key_;
    std::unordered_map<std::string, size_t> byKey_;
    std::unordered_map<std::string, std::vector<size_t>> byDomain_;  // oldest first, at most 50 each
    std::unordered_map<std::string, std::vector<size_t>> secureByName_;
    // Min-heaps; a place whose cookie went or changed is passed over when it comes up.
    std::vector<Age> byAge_, byExpiry_;
};

// The shared client: the default headers and the Cookie header its request
// serialiser puts on every request it builds.
class UrlSessionManager {
public:
    virtual ~UrlSessionManager() = default;
    // Made once; every fetch sets the base address to the test server's.
    static std::shared_ptr<UrlSessionManager> sharedManager();

    // "Accept-Language": the preferred languages weighted 1, 0.9 … down to
    // the first at 0.5 or less; "User-Agent": name/version (model; iOS
    // system; Scale/scale), in plain ASCII.
    static std::string acceptLanguage();
    static std::string userAgent();

    // The serialiser's Cookie header; empty: none (the cookie store's go).
    std::string cookieHeader;
};
using UrlSessionManagerPtr = std::shared_ptr<UrlSessionManager>;

class HttpExecute : public std::enable_shared_from_this<HttpExecute> {
public:
    enum RequestType : int { kGet = 0, kPost = 1, kPut = 2, kDelete = 3 };

    // The base address put in front of addresses without "://": absent (empty)
    // until the shared client is first fetched, and set again to the test
    // server's at every fetch, so a value set here lasts until the next exchange.
    static void updateBaseUrl(const std::string& url);
    static std::string fetchBaseeUrl();
    // The server this stack talks to: the configured "baseUrl".
    static std::string testServerAddress();

    // The caller's client (sessionManager) runs the exchange when given,
    // else the shared one.
    void requestWithUrl(const std::string& url, const plat::Value& withDic, int requestType,
                        const UrlSessionManagerPtr& sessionManager, SuccessBlock success, FailureBlock failure);
    void uploadMutipleWithUrl(const std::string& url, const std::vector<std::string>* fileDatas,
                              const std::vector<std::string>* filePaths, const std::string& name,
                              const std::string& mimeType, const std::string& suffix, const plat::Value& parametersDic,
                              const UrlSessionManagerPtr& sessionManager, ProgressBlock uploadProgress,
                              SuccessBlock success, FailureBlock failure);
    void downLoadUrl(const std::string& url, const plat::Value& parametersDic,
                     const UrlSessionManagerPtr& sessionManager, ProgressBlock downLoadProgress,
                     DownloadBlock success, FailureBlock failure);

    std::string prepareUrlWithoutQueryRequestWithUrlStr(const std::string& url);
    std::string urlWithoutQuery(const std::string& url) const;
    static std::string transformChinese(const std::string& text);
    static std::string generateUrlWithUrlStr(const std::string& url, const plat::Value& params);

    void sendCookie();
    void getAndSaveCookie();
    void setCoookie();
    void deleteCookie();

    void networkType(NetworkTypeBlock block);
    void stopActivityIndicator();

    // The header text sendCookie writes (the request kit's Cookie header).
    static std::string cookieText();
    // Where the cookie list is kept between runs: an owner-only file.
    static std::string cookieFile();
    // A download's file name, from the answer's suggestion: its last path
    // part without control characters, never "." or "..", and never a name
    // that exists already in the folder ("name-1.ext" and on instead).
    static std::string safeDownloadName(const std::string& suggested, const std::string& folder);
};

// The platform's shared reachability monitor and the status bar's network
// activity indicator, as this stack drives them.
class NetworkMonitor {
public:
    // One status block at a time; starting reports the current status once.
    static void setStatusBlock(NetworkTypeBlock block);
    // The network changed (the driver's "network" service, tests).
    static void report(int status);
    static int status();
    static bool activityIndicatorShown();
    static void setActivityIndicatorShown(bool shown);
    static void reset();
};

}  // namespace earlier
