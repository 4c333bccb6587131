#pragma once
// The browser engine behind WebView, as the engine module offers it. The
// module (modules/web, loaded with dlopen on the first web view) implements
// these classes; nothing here links the engine. Every call may be made from
// any thread: the engine runs its own thread and queues calls in order. Page
// events come on the engine's thread; WebView posts them to the run loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::webengine {

// Same order as WebViewNavigationType.
enum class NavigationKind { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

struct PageEvents {
    // A navigation of the page (any of its frames) waits for answer(id, allow).
    // documents: the final addresses (after redirects) of the page's own
    // document and of every frame document it has loaded, any of which may
    // be the frame asking (the engine does not say which one does).
    std::function<void(uint64_t id, std::string url, NavigationKind kind, bool redirect,
                       std::vector<std::string> documents)>
        decide;
    std::function<void()> started;
    // The page's address now (the final one, after redirects).
    std::function<void(std::string url)> committed;
    std::function<void()> finished;
    std::function<void(std::string error)> failed;
    // The page's process ended (before failed): nothing runs in the page
    // until a new load commits.
    std::function<void()> gone;
    // Work the page has in flight (a load, a script, a snapshot, a queued
    // call): the run loop does not count as idle meanwhile. Any thread.
    std::function<void()> beginWork;
    std::function<void()> endWork;
};

// Premultiplied BGRA rows (Cairo's ARGB32), pixel size and pixels per point.
// The rows are the engine's own (nothing copied), alive while `owner` is.
struct Snapshot {
    int width = 0;
    int height = 0;
    int stride = 0;
    double scale = 1;
    const uint8_t* rows = nullptr;
    std::shared_ptr<void> owner;
};

// What the engine reads from the process environment, set by the program on
// its main thread before the module is opened: setenv is not safe while
// another thread reads the environment, and the engine starts on one.
// MainThreadCall runs a call on the main thread and waits for it to have run;
// false when it cannot (the program is ending).
struct EnvironmentSetting {
    const char* name;
    const char* value;
    bool overwrite;
};
inline constexpr EnvironmentSetting kEngineEnvironment[] = {
    {"NO_AT_BRIDGE", "1", true},
    {"GDK_BACKEND", "x11", true},
    {"WEBKIT_DISABLE_COMPOSITING_MODE", "1", true},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1", true},
    {"LIBGL_ALWAYS_SOFTWARE", "1", true},
    // No desktop services to look for: without a session bus, asking for one
    // would try to launch it.
    {"GIO_USE_VFS", "local", false},
    {"GSETTINGS_BACKEND", "memory", false},
    {"DBUS_SESSION_BUS_ADDRESS", "disabled:", false},
};

class Page {
public:
    virtual ~Page() = default;
    // approved: the application already asked its delegate about this load.
    // A load not finished after timeout seconds (real time) stops and fails.
    virtual void loadURL(const std::string& url, bool approved, double timeout) = 0;
    virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    virtual void answer(uint64_t decision, bool allow) = 0;
    // done(result, error) on the engine's thread; error empty on success.
    virtual void evaluate(const std::string& script, std::function<void(std::string, std::string)> done) = 0;
    // done() on the engine's thread once the page has drawn its changes
    // (its next frame; at most a tenth of a second): a changed selection is
    // only painted then.
    virtual void settle(std::function<void()> done) = 0;
    // Size of the page's viewport in points.
    virtual void resize(int width, int height) = 0;
    // done(snapshot, error) on the engine's thread: what is visible now.
    virtual void snapshot(std::function<void(Snapshot, std::string)> done) = 0;
    // No more events after this returns; the page goes away on its thread.
    virtual void close() = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    // Starts the engine's thread (and a virtual display when none is usable)
    // and waits for it at most `timeout` seconds. Empty when ready, else why not.
    // Any one thread may call it (the program calls it off its main thread).
    // It writes the environment only through onMain: DISPLAY, when it starts
    // a virtual display, for the engine's own processes to inherit.
    using MainThreadCall = std::function<bool(std::function<void()>)>;
    virtual std::string start(double timeout, MainThreadCall onMain) = 0;
    virtual std::unique_ptr<Page> createPage(PageEvents events, int width, int height, double scale) = 0;
    // The cookie the application shares with one server's pages: `server`
    // is "http://host[:port]", `setCookie` the server's "Set-Cookie" text
    // (empty: none). It replaces the one shared before, is kept in memory
    // only and is sent to that host and port alone: while it is shared, a
    // page's request to the same host on another port is not made. Calls
    // queued after this one run once the cookie is in place.
    virtual void shareCookie(const std::string& server, const std::string& setCookie) = 0;
    // Empties the engine's memory and disk caches.
    virtual void clearCaches() = 0;
    // Before the process exits: stops the thread, its web processes and the display.
    virtual void shutdown() = 0;
};

// The module's one entry point (extern "C", name below).
using EngineEntry = Engine* (*)();
inline constexpr const char* kEngineEntryName = "guideweb_engine";
inline constexpr const char* kEngineModuleName = "libguideweb.so";

}  // namespace plat::webengine
