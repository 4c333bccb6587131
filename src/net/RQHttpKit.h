#pragma once
// The one way screens talk to the server. Each call makes a fresh kit object
// that composes the address, cookie and headers, runs the request, and on the
// answer remembers the server's "Set-Cookie", schedules the target's success
// ("errCode" "0000") or failure handler on the main run loop and hands a
// successful answer to the answer cache (caching calls), which a handler
// reading the cache already finds. The loading overlay goes once the handler
// has run.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace plat {
class View;
struct HttpResponse;
}

namespace net {

// A handler bound to its target; empty = the target does not implement it.
using Handler = std::function<void(const plat::Value&)>;

// The loading overlay the kit lays over a request's view: the screen kit
// installs its YTloadingView at launch; tests may swap in their own. Empty
// hooks put back the overlay-less default.
struct LoadingOverlayHooks {
    std::function<std::shared_ptr<plat::View>(const std::shared_ptr<plat::View>& inView)> show;
    std::function<void(const std::shared_ptr<plat::View>& overlay)> hide;
};

// The repeat of a request the server refused as lapsed ("0107"), sent after
// the silent re-login. A request sent while a scope is open carries the mark,
// and its handlers run under it again: whatever road the repeat takes (a
// handler of a view, a list rebuilt, a chain of requests), a second lapse on
// it is seen and does not log in again.
class RepeatAfterLogin {
public:
    explicit RepeatAfterLogin(bool on) : before_(active_) { active_ = on; }
    ~RepeatAfterLogin() { active_ = before_; }
    RepeatAfterLogin(const RepeatAfterLogin&) = delete;
    RepeatAfterLogin& operator=(const RepeatAfterLogin&) = delete;
    // Main thread only, as every handler runs there.
    static bool active() { return active_; }

private:
    bool before_;
    static inline bool active_ = false;
};

class RQHttpKit : public std::enable_shared_from_this<RQHttpKit> {
public:
    // Plain request.
    static void AsyncRequestApi(const std::string& path, const std::string& method, const plat::Value& args,
                                std::shared_ptr<void> target, Handler succ, Handler error,
                                std::shared_ptr<plat::View> inView);
    // Caching request: a successful answer is stored under key; a handler reading the cache finds it.
    static void AsyncRequestApi(const std::string& path, const std::string& method, const plat::Value& args,
                                std::shared_ptr<void> target, Handler succ, Handler error,
                                std::shared_ptr<plat::View> inView, const std::string& key);
    // Multipart upload: one data part per element, named by datakey, under a
    // boundary drawn for the body.
    static void AsyncRequestApi(const std::string& path, const std::vector<std::string>& dataArray,
                                const std::vector<std::string>& datakey, const plat::Value& args,
                                std::shared_ptr<void> target, Handler succ, Handler error,
                                std::shared_ptr<plat::View> inView);

    // "device_id=…;clinetid=I;phone=…;" preceded by the stored "Set-Cookie".
    static std::string cookieHeader();
    static std::string userAgent();
    static std::string acceptLanguage();
    // "http://" + "baseUrl" + path.
    static std::string serverAddress(const std::string& path);

    static void setOverlayHooks(LoadingOverlayHooks hooks);
    static const LoadingOverlayHooks& overlayHooks();

    // The request's own state, as the kit keeps it while the answer is outstanding.
    std::shared_ptr<void> target;
    Handler succ;
    Handler err;
    std::shared_ptr<plat::View> MBInView;
    std::shared_ptr<plat::View> loadingView;

    void showLoadingOverlay();
    void hideLoadingOverlay();

private:
    enum class Kind { Plain, Caching, Upload };
    static std::shared_ptr<RQHttpKit> make(std::shared_ptr<void> target, Handler succ, Handler error,
                                           std::shared_ptr<plat::View> inView);
    void start(Kind kind, const std::string& path, const std::string& method, const plat::Value& args,
               const std::vector<std::string>& data, const std::vector<std::string>& dataKeys);
    void completed(Kind kind, const std::string& path, plat::HttpResponse& response);
    void deliver(Handler& handler, plat::Value answer);
    std::string cacheKey_;
    bool repeatAfterLogin_ = false;  // sent while a repeat was under way
};

}  // namespace net
