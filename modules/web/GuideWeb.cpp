// The browser engine module: WebKitGTK on a thread of its own, pages in
// offscreen GTK windows, drawn by snapshot. Loaded with dlopen by WebView on
// the first web view, so a launch that shows no page links none of this.
// Where no X display can be opened, a virtual one (Xvfb) is started and
// stopped with the engine.

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "platform/ui/WebViewEngine.h"

namespace {

using namespace plat::webengine;

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string s = url.substr(0, colon);
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Schemes the engine itself loads; anything else is the application's business.
bool engineLoads(const std::string& url) {
    const std::string s = schemeOf(url);
    return s == "http" || s == "https" || s == "about" || s == "data" || s == "blob";
}

// ---- the virtual display ----

// A connection to the display, held while GTK opens its own: an X server
// with no other client resets when the last one leaves (Xvfb does by
// default), and a connection made during the reset is refused.
struct DisplayProbe {
    Display* d = nullptr;
    explicit DisplayProbe(const std::string& name) {
        if (!name.empty()) d = XOpenDisplay(name.c_str());
    }
    ~DisplayProbe() {
        if (d) XCloseDisplay(d);
    }
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;
    bool opens() const { return d != nullptr; }
};

// Starts Xvfb on a free display number (it picks one and tells it through a
// pipe). Returns ":N" or "" with why in `error`.
std::string startXvfb(pid_t& pid, std::string& error, double timeout) {
    int fds[2];
    if (pipe(fds) != 0) {
        error = "no pipe for the virtual display";
        return {};
    }
    pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        error = "cannot start the virtual display";
        return {};
    }
    if (pid == 0) {
        // The display goes when the program goes, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);  // standard output belongs to the automation protocol
            dup2(null, 2);
        }
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(timeout * 1000));
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                             std::chrono::steady_clock::now())
                           .count());
        if (left <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, left) <= 0) break;
        char buf[32];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        number.append(buf, size_t(n));
        if (number.find('\n') != std::string::npos) break;
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) number.pop_back();
    if (number.empty()) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 127)
            error = "no X display and Xvfb is not installed (scripts/install-deps installs it)";
        else
            error = "no X display and the virtual display (Xvfb) did not start";
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
        return {};
    }
    return ":" + number;
}

// ---- the engine's thread ----

class EngineImpl;
EngineImpl* g_engine = nullptr;

// An address inside this module, to find the folder it was loaded from.
void guideweb_engine_folder_anchor() {}

// The address's port, its scheme's own when it names none.
int portOf(GUri* uri) {
    if (g_uri_get_port(uri) > 0) return g_uri_get_port(uri);
    return g_strcmp0(g_uri_get_scheme(uri), "https") == 0 || g_strcmp0(g_uri_get_scheme(uri), "wss") == 0 ? 443 : 80;
}

class PageImpl;

// What one page is on the engine's thread.
struct PageState {
    PageEvents events;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::atomic<bool> closed{false};
    std::map<uint64_t, WebKitPolicyDecision*> decisions;
    uint64_t nextDecision = 1;
    bool approvedNext = false;
    bool failedThisLoad = false;
    int busyUnits = 0;  // asynchronous work of this page not yet answered
    bool loadPending = false;
    bool loadActive = false;
    bool countedBusy = false;
    double scale = 1;
    guint timeoutSource = 0;
    // The request of the load let go ahead, until it commits; and one the
    // page's own navigation stopped before it committed, with the first
    // decision asked after that stop.
    WebKitURIRequest* going = nullptr;
    bool goingMain = false;     // the main frame's for sure
    bool goingStarted = false;  // the engine said it started
    WebKitURIRequest* stopped = nullptr;
    uint64_t stoppedFrom = 0;
    // Every resource the page shown has started, its own document and its
    // frames' among them; a resource's address follows its redirects.
    std::vector<WebKitWebResource*> resources;
};

void dropResources(PageState& p) {
    for (auto* r : p.resources) g_object_unref(r);
    p.resources.clear();
}

void keepRequest(WebKitURIRequest*& slot, WebKitURIRequest* r) {
    if (r) g_object_ref(r);
    if (slot) g_object_unref(slot);
    slot = r;
}

// The program's own call replaces whatever was going or stopped.
void forgetLoads(PageState& p) {
    keepRequest(p.going, nullptr);
    keepRequest(p.stopped, nullptr);
}

// The request of a load that may be started again as it was (a plain GET,
// not a move in the history), else null.
WebKitURIRequest* requestAgain(WebKitNavigationAction* action) {
    WebKitURIRequest* r = webkit_navigation_action_get_request(action);
    const char* method = webkit_uri_request_get_http_method(r);
    const auto t = webkit_navigation_action_get_navigation_type(action);
    const bool again = (!method || g_ascii_strcasecmp(method, "GET") == 0) && t != WEBKIT_NAVIGATION_TYPE_BACK_FORWARD &&
                       t != WEBKIT_NAVIGATION_TYPE_RELOAD && t != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
    return again ? r : nullptr;
}

void noteGoing(PageState& p, WebKitNavigationAction* action, bool mainFrame) {
    keepRequest(p.going, requestAgain(action));
    p.goingMain = mainFrame;
    p.goingStarted = false;
    keepRequest(p.stopped, nullptr);
}

bool isDocumentType(const char* mime) {
    if (!mime) return false;
    const std::string m = mime;
    return m == "text/html" || m == "application/xhtml+xml" || m == "image/svg+xml" || m == "text/xml" ||
           m == "application/xml";
}

// The final addresses of the documents in the page (frames included): the
// page's engine API names no frame that asks for a navigation, so the
// application judges every document that could have asked.
std::vector<std::string> documentAddresses(PageState& p) {
    std::vector<std::string> out;
    if (const char* main = webkit_web_view_get_uri(p.view)) out.push_back(main);
    for (auto* r : p.resources) {
        WebKitURIResponse* response = webkit_web_resource_get_response(r);
        if (!response || !isDocumentType(webkit_uri_response_get_mime_type(response))) continue;
        const char* uri = webkit_web_resource_get_uri(r);
        out.push_back(uri ? uri : "");
    }
    return out;
}

void onResourceLoadStarted(WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer data) {
    auto* p = static_cast<PageState*>(data);
    if (p->closed) return;
    // Pictures, scripts and the like that have answered are no frame: only
    // what may still be a document is kept, so a busy page holds no more.
    auto answeredOther = [](WebKitWebResource* r) {
        WebKitURIResponse* response = webkit_web_resource_get_response(r);
        if (!response || isDocumentType(webkit_uri_response_get_mime_type(response))) return false;
        g_object_unref(r);
        return true;
    };
    p->resources.erase(std::remove_if(p->resources.begin(), p->resources.end(), answeredOther), p->resources.end());
    p->resources.push_back(WEBKIT_WEB_RESOURCE(g_object_ref(resource)));
}

void cancelTimeout(PageState& p) {
    if (p.timeoutSource) g_source_remove(p.timeoutSource);
    p.timeoutSource = 0;
}

class EngineImpl : public Engine {
public:
    std::string start(double timeout, MainThreadCall onMain) override;
    std::unique_ptr<Page> createPage(PageEvents events, int width, int height, double scale) override;
    void shareCookie(const std::string& server, const std::string& setCookie) override;
    void clearCaches() override;
    void shutdown() override;

    // Runs fn on the engine's thread, in the order posted.
    void post(std::function<void()> fn) {
        std::lock_guard lock(mu_);
        queue_.push_back(std::move(fn));
        scheduleLocked();
    }

    WebKitWebContext* context() const { return context_; }
    void updateBusy(PageState& p);

private:
    void scheduleLocked() {
        if (scheduled_ || queue_.empty()) return;
        scheduled_ = true;
        GSource* src = g_idle_source_new();
        g_source_set_callback(src, &EngineImpl::drain, this, nullptr);
        g_source_attach(src, nullptr);
        g_source_unref(src);
    }
    static gboolean drain(gpointer self) {
        auto* e = static_cast<EngineImpl*>(self);
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(e->mu_);
            batch.swap(e->queue_);
            e->scheduled_ = false;
        }
        while (!batch.empty()) {
            if (e->cookieWork_ > 0) {
                // What comes after a cookie change waits until it is in place, in order.
                std::lock_guard lock(e->mu_);
                e->queue_.insert(e->queue_.begin(), std::make_move_iterator(batch.begin()),
                                 std::make_move_iterator(batch.end()));
                return G_SOURCE_REMOVE;
            }
            auto fn = std::move(batch.front());
            batch.pop_front();
            fn();
        }
        return G_SOURCE_REMOVE;
    }
    void run(double timeout, MainThreadCall onMain, std::promise<std::string> ready);
    // The engine's thread: the cookie and the web processes' guard.
    void applyCookie(const std::string& server, const std::string& setCookie);
    void tellGuard(const std::string& host, int port, bool armed);
    static void cookieAdded(GObject* jar, GAsyncResult* result, gpointer self);
    static void cookieDeleted(GObject* jar, GAsyncResult* result, gpointer self);
    void cookieStepDone();

    std::mutex mu_;
    std::deque<std::function<void()>> queue_;
    bool scheduled_ = false;
    std::thread thread_;
    bool started_ = false;
    std::string startError_;
    WebKitWebContext* context_ = nullptr;
    WebKitWebView* seed_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::atomic<pid_t> xvfb_{-1};
    // The engine's thread only: cookie changes not yet in place, and the
    // cookie shared now (null: none).
    int cookieWork_ = 0;
    SoupCookie* shared_ = nullptr;
};

void EngineImpl::updateBusy(PageState& p) {
    bool busy = !p.closed && (p.busyUnits > 0 || p.loadPending || p.loadActive);
    if (busy == p.countedBusy) return;
    p.countedBusy = busy;
    if (busy) {
        if (p.events.beginWork) p.events.beginWork();
    } else if (p.events.endWork) {
        p.events.endWork();
    }
}

NavigationKind kindOf(WebKitNavigationType t) {
    switch (t) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationKind::LinkClicked;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationKind::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationKind::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationKind::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationKind::FormResubmitted;
        default: return NavigationKind::Other;
    }
}

gboolean onDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
    auto* p = static_cast<PageState*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* r = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        // Nothing is downloaded: what the engine cannot show is dropped.
        if (webkit_response_policy_decision_is_mime_type_supported(r)) {
            webkit_policy_decision_use(decision);
        } else {
            // Ended here: nothing to go on with.
            keepRequest(p->going, nullptr);
            webkit_policy_decision_ignore(decision);
        }
        return TRUE;
    }
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string url = uri ? uri : "";
    // Pages never reach local files.
    if (schemeOf(url) == "file") {
        webkit_policy_decision_ignore(decision);
        if (p->approvedNext) p->approvedNext = false;
        p->loadPending = false;
        g_engine->updateBusy(*p);
        return TRUE;
    }
    const bool redirect = webkit_navigation_action_is_redirect(action);
    // The program's own load was asked about already; a bridge call or any
    // other scheme racing with it is still asked.
    if (p->approvedNext && !redirect && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && engineLoads(url)) {
        p->approvedNext = false;
        noteGoing(*p, action, true);
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    if (p->closed || !p->events.decide) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    uint64_t id = p->nextDecision++;
    std::vector<std::string> documents = documentAddresses(*p);
    // With no frame in the page, every navigation is its main frame's, and a
    // later one has stopped the engine asking about an earlier one: that
    // one's answer goes nowhere, whatever it is.
    const bool mainFrame = documents.size() == 1 && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION;
    if (mainFrame) {
        for (auto& [earlier, d] : p->decisions)
            if (g_object_get_data(G_OBJECT(d), "guideweb-main-frame"))
                g_object_set_data(G_OBJECT(d), "guideweb-stopped-by", reinterpret_cast<gpointer>(uintptr_t(id)));
        // The same when the answer was on its way: the load never started.
        if (p->going && p->goingMain && !p->goingStarted) {
            std::swap(p->stopped, p->going);
            keepRequest(p->going, nullptr);
            p->stoppedFrom = id;
        }
    }
    // A clicked link or a sent form with no frame about is the main frame's.
    const auto navType = webkit_navigation_action_get_navigation_type(action);
    const char* target = webkit_navigation_action_get_frame_name(action);
    if (mainFrame && (!target || !*target) &&
        (navType == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED || navType == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED))
        g_object_set_data(G_OBJECT(decision), "guideweb-main-frame", GINT_TO_POINTER(1));
    g_object_ref(decision);
    // A new window's page opens in this one.
    g_object_set_data(G_OBJECT(decision), "guideweb-new-window",
                      GINT_TO_POINTER(type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION));
    p->decisions[id] = decision;
    p->events.decide(id, url, kindOf(navType), redirect, std::move(documents));
    return TRUE;
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* p = static_cast<PageState*>(data);
    if (p->closed) return;
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            p->failedThisLoad = false;
            p->loadPending = false;
            p->loadActive = true;
            p->goingStarted = true;
            keepRequest(p->stopped, nullptr);
            if (p->events.started) p->events.started();
            break;
        case WEBKIT_LOAD_COMMITTED: {
            // The documents of the page before are gone.
            dropResources(*p);
            forgetLoads(*p);
            const char* uri = webkit_web_view_get_uri(view);
            if (p->events.committed) p->events.committed(uri ? uri : "");
            break;
        }
        case WEBKIT_LOAD_FINISHED:
            cancelTimeout(*p);
            if (!p->failedThisLoad && p->events.finished) p->events.finished();
            p->loadActive = false;
            break;
        default: break;
    }
    g_engine->updateBusy(*p);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
    auto* p = static_cast<PageState*>(data);
    if (p->closed) return TRUE;
    p->failedThisLoad = true;
    // A load replaced by another, or a response refused: no failure to show.
    bool quiet = g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
                 g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE);
    if (!quiet && p->events.failed) p->events.failed(error && error->message ? error->message : "the load failed");
    // A page that sets its location (a bridge call) while a load it did not
    // start is on its way stops that load before it commits, whether or not
    // its own navigation goes ahead: kept, to go on if it does not.
    if (quiet && p->going && uri && g_strcmp0(webkit_uri_request_get_uri(p->going), uri) == 0) {
        std::swap(p->stopped, p->going);
        keepRequest(p->going, nullptr);
        p->stoppedFrom = p->nextDecision;
    }
    return TRUE;
}

gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
    // No dialogs over the page: an alert is logged and answered.
    const char* msg = webkit_script_dialog_get_message(dialog);
    std::fprintf(stderr, "web page dialog: %s\n", msg ? msg : "");
    return TRUE;
}

GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The signal hands over the reason before the user data. The view stays
// usable: its next load starts a new page process.
void onCrashed(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* p = static_cast<PageState*>(data);
    if (!p || p->closed) return;
    cancelTimeout(*p);
    // Navigations the dead process asked about have no one to go ahead.
    for (auto& [id, d] : p->decisions) {
        webkit_policy_decision_ignore(d);
        g_object_unref(d);
    }
    p->decisions.clear();
    dropResources(*p);
    forgetLoads(*p);
    p->approvedNext = false;
    p->failedThisLoad = true;
    p->loadActive = false;
    p->loadPending = false;
    if (p->events.gone) p->events.gone();
    if (p->events.failed)
        p->events.failed(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                             ? "the web page used more memory than allowed and was stopped"
                             : "the web page's process ended");
    g_engine->updateBusy(*p);
}

class PageImpl : public Page {
public:
    explicit PageImpl(std::shared_ptr<PageState> s) : s_(std::move(s)) {}
    ~PageImpl() override { close(); }

    void loadURL(const std::string& url, bool approved, double timeout) override {
        auto weak = std::weak_ptr<PageState>(s_);
        run([url, approved, timeout, weak](PageState& p) {
            forgetLoads(p);
            p.approvedNext = approved;
            p.loadPending = true;
            webkit_web_view_load_uri(p.view, url.c_str());
            cancelTimeout(p);
            if (!(timeout > 0)) return;
            // A server that never answers ends in a failure, not an endless load.
            auto* hold = new std::weak_ptr<PageState>(weak);
            p.timeoutSource = g_timeout_add_full(
                G_PRIORITY_DEFAULT, guint(timeout * 1000),
                [](gpointer data) -> gboolean {
                    auto state = static_cast<std::weak_ptr<PageState>*>(data)->lock();
                    if (!state || state->closed || !state->view) return G_SOURCE_REMOVE;
                    state->timeoutSource = 0;
                    if (!state->loadPending && !state->loadActive) return G_SOURCE_REMOVE;
                    state->failedThisLoad = true;
                    state->loadPending = false;
                    forgetLoads(*state);
                    webkit_web_view_stop_loading(state->view);
                    if (state->events.failed) state->events.failed("the request timed out");
                    g_engine->updateBusy(*state);
                    return G_SOURCE_REMOVE;
                },
                hold, [](gpointer data) { delete static_cast<std::weak_ptr<PageState>*>(data); });
        });
    }
    void loadHTML(const std::string& html, const std::string& baseURL) override {
        run([html, baseURL](PageState& p) {
            forgetLoads(p);
            p.approvedNext = true;
            p.loadPending = true;
            webkit_web_view_load_html(p.view, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
        });
    }
    void reload() override {
        run([](PageState& p) {
            forgetLoads(p);
            p.approvedNext = true;
            webkit_web_view_reload(p.view);
        });
    }
    void stop() override {
        run([](PageState& p) {
            forgetLoads(p);
            p.approvedNext = false;
            p.loadPending = false;
            webkit_web_view_stop_loading(p.view);
        });
    }
    void goBack() override {
        run([](PageState& p) {
            if (!webkit_web_view_can_go_back(p.view)) return;
            forgetLoads(p);
            p.approvedNext = true;
            webkit_web_view_go_back(p.view);
        });
    }
    void goForward() override {
        run([](PageState& p) {
            if (!webkit_web_view_can_go_forward(p.view)) return;
            forgetLoads(p);
            p.approvedNext = true;
            webkit_web_view_go_forward(p.view);
        });
    }
    void answer(uint64_t id, bool allow) override {
        run([id, allow](PageState& p) {
            auto it = p.decisions.find(id);
            if (it == p.decisions.end()) return;
            WebKitPolicyDecision* d = it->second;
            p.decisions.erase(it);
            std::string url;
            if (WEBKIT_IS_NAVIGATION_POLICY_DECISION(d)) {
                auto* a = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
                if (const char* u = webkit_uri_request_get_uri(webkit_navigation_action_get_request(a))) url = u;
            }
            bool newWindow = g_object_get_data(G_OBJECT(d), "guideweb-new-window") != nullptr;
            const auto stoppedBy = uint64_t(reinterpret_cast<uintptr_t>(g_object_get_data(G_OBJECT(d), "guideweb-stopped-by")));
            if (allow && engineLoads(url) && !newWindow && stoppedBy) {
                // Kept, to go on if the navigation that stopped it does not,
                // unless the program has started a load of its own since.
                webkit_policy_decision_ignore(d);
                if (!p.loadPending) {
                    keepRequest(p.going, nullptr);
                    keepRequest(p.stopped, requestAgain(webkit_navigation_policy_decision_get_navigation_action(
                                               WEBKIT_NAVIGATION_POLICY_DECISION(d))));
                    p.stoppedFrom = stoppedBy;
                }
            } else if (allow && engineLoads(url) && !newWindow) {
                if (WEBKIT_IS_NAVIGATION_POLICY_DECISION(d))
                    noteGoing(p, webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d)),
                              g_object_get_data(G_OBJECT(d), "guideweb-main-frame") != nullptr);
                webkit_policy_decision_use(d);
            } else {
                webkit_policy_decision_ignore(d);
                if (allow && newWindow && engineLoads(url)) {
                    forgetLoads(p);
                    p.approvedNext = true;
                    p.loadPending = true;
                    webkit_web_view_load_uri(p.view, url.c_str());
                } else if (p.stopped && id >= p.stoppedFrom) {
                    // The navigation that stopped the load goes nowhere: the load goes on.
                    WebKitURIRequest* again = std::exchange(p.stopped, nullptr);
                    p.approvedNext = true;
                    p.loadPending = true;
                    webkit_web_view_load_request(p.view, again);
                    g_object_unref(again);
                }
            }
            g_object_unref(d);
        });
    }
    void evaluate(const std::string& script, std::function<void(std::string, std::string)> done) override {
        auto state = s_;
        state->events.beginWork ? state->events.beginWork() : void();
        g_engine->post([state, script, done = std::move(done)]() mutable {
            struct Call {
                std::shared_ptr<PageState> state;
                std::function<void(std::string, std::string)> done;
            };
            if (state->closed || !state->view) {
                if (done) done({}, "the page is closed");
                if (state->events.endWork) state->events.endWork();
                return;
            }
            ++state->busyUnits;
            g_engine->updateBusy(*state);
            auto* call = new Call{state, std::move(done)};
            webkit_web_view_evaluate_javascript(
                state->view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                [](GObject* obj, GAsyncResult* res, gpointer data) {
                    std::unique_ptr<Call> c(static_cast<Call*>(data));
                    GError* err = nullptr;
                    JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(obj), res, &err);
                    std::string result, error;
                    if (!v) {
                        error = err && err->message ? err->message : "the script failed";
                    } else {
                        if (!jsc_value_is_undefined(v) && !jsc_value_is_null(v)) {
                            char* s = jsc_value_to_string(v);
                            if (s) result = s;
                            g_free(s);
                        }
                        g_object_unref(v);
                    }
                    if (err) g_error_free(err);
                    if (c->done && !c->state->closed) c->done(std::move(result), std::move(error));
                    --c->state->busyUnits;
                    g_engine->updateBusy(*c->state);
                },
                call);
            if (state->events.endWork) state->events.endWork();
        });
    }
    void settle(std::function<void()> done) override {
        auto state = s_;
        if (state->events.beginWork) state->events.beginWork();
        g_engine->post([state, done = std::move(done)]() mutable {
            struct Call {
                std::shared_ptr<PageState> state;
                std::function<void()> done;
            };
            if (state->closed || !state->view) {
                if (done) done();
                if (state->events.endWork) state->events.endWork();
                return;
            }
            ++state->busyUnits;
            g_engine->updateBusy(*state);
            // In a world of its own: the page's scripts cannot replace what it calls.
            static const char kFrame[] =
                "await new Promise(function(r){requestAnimationFrame(function(){r();});setTimeout(r,100);});";
            webkit_web_view_call_async_javascript_function(
                state->view, kFrame, gssize(sizeof kFrame - 1), nullptr, "guideweb-settle", nullptr, nullptr,
                [](GObject* obj, GAsyncResult* res, gpointer data) {
                    std::unique_ptr<Call> c(static_cast<Call*>(data));
                    GError* err = nullptr;
                    JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(obj), res, &err);
                    if (v) g_object_unref(v);
                    if (err) g_error_free(err);
                    if (c->done) c->done();
                    --c->state->busyUnits;
                    g_engine->updateBusy(*c->state);
                },
                new Call{state, std::move(done)});
            if (state->events.endWork) state->events.endWork();
        });
    }
    void resize(int width, int height) override {
        run([width, height](PageState& p) {
            gtk_widget_set_size_request(GTK_WIDGET(p.view), width, height);
            gtk_window_resize(GTK_WINDOW(p.window), width, height);
        });
    }
    void snapshot(std::function<void(Snapshot, std::string)> done) override {
        auto state = s_;
        if (state->events.beginWork) state->events.beginWork();
        g_engine->post([state, done = std::move(done)]() mutable {
            struct Call {
                std::shared_ptr<PageState> state;
                std::function<void(Snapshot, std::string)> done;
            };
            if (state->closed || !state->view) {
                if (state->events.endWork) state->events.endWork();
                return;
            }
            ++state->busyUnits;
            g_engine->updateBusy(*state);
            auto* call = new Call{state, std::move(done)};
            webkit_web_view_get_snapshot(
                state->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_INCLUDE_SELECTION_HIGHLIGHTING, nullptr,
                [](GObject* obj, GAsyncResult* res, gpointer data) {
                    std::unique_ptr<Call> c(static_cast<Call*>(data));
                    GError* err = nullptr;
                    cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(obj), res, &err);
                    Snapshot snap;
                    std::string error;
                    if (!s) {
                        error = err && err->message ? err->message : "no snapshot";
                    } else {
                        cairo_surface_t* img = s;
                        if (cairo_surface_get_type(s) != CAIRO_SURFACE_TYPE_IMAGE ||
                            cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
                            // Copied once into memory we can read.
                            int w = int(c->state->scale * gtk_widget_get_allocated_width(GTK_WIDGET(obj)));
                            int h = int(c->state->scale * gtk_widget_get_allocated_height(GTK_WIDGET(obj)));
                            img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
                            cairo_t* cr = cairo_create(img);
                            cairo_set_source_surface(cr, s, 0, 0);
                            cairo_paint(cr);
                            cairo_destroy(cr);
                            cairo_surface_destroy(s);
                        }
                        cairo_surface_flush(img);
                        snap.width = cairo_image_surface_get_width(img);
                        snap.height = cairo_image_surface_get_height(img);
                        snap.stride = cairo_image_surface_get_stride(img);
                        // The surface's own scale is not always set: the widget's width tells.
                        int points = gtk_widget_get_allocated_width(GTK_WIDGET(obj));
                        double sx = 1, sy = 1;
                        cairo_surface_get_device_scale(img, &sx, &sy);
                        snap.scale = points > 0 ? double(snap.width) / points : (sx > 0 ? sx : 1);
                        // The engine's rows themselves, handed over with the surface.
                        snap.rows = cairo_image_surface_get_data(img);
                        // The engine's surface goes on the engine's thread.
                        snap.owner = std::shared_ptr<void>(img, [](void* p) {
                            g_engine->post([p] { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); });
                        });
                        if (!snap.rows) error = "no snapshot";
                    }
                    if (err) g_error_free(err);
                    if (c->done && !c->state->closed) c->done(std::move(snap), std::move(error));
                    --c->state->busyUnits;
                    g_engine->updateBusy(*c->state);
                },
                call);
            if (state->events.endWork) state->events.endWork();
        });
    }
    void close() override {
        if (!s_ || s_->closed.exchange(true)) return;
        auto state = s_;
        g_engine->post([state] {
            for (auto& [id, d] : state->decisions) {
                webkit_policy_decision_ignore(d);
                g_object_unref(d);
            }
            state->decisions.clear();
            dropResources(*state);
            forgetLoads(*state);
            cancelTimeout(*state);
            if (state->countedBusy && state->events.endWork) state->events.endWork();
            state->countedBusy = false;
            if (state->view) {
                g_signal_handlers_disconnect_by_data(state->view, state.get());
                webkit_web_view_stop_loading(state->view);
            }
            if (state->window) gtk_widget_destroy(state->window);
            state->window = nullptr;
            state->view = nullptr;
        });
    }

private:
    // One call into the page on the engine's thread, counted as work until it ran.
    void run(std::function<void(PageState&)> fn) {
        auto state = s_;
        if (state->events.beginWork) state->events.beginWork();
        g_engine->post([state, fn = std::move(fn)] {
            if (!state->closed && state->view) fn(*state);
            g_engine->updateBusy(*state);
            if (state->events.endWork) state->events.endWork();
        });
    }
    std::shared_ptr<PageState> s_;
};

std::string EngineImpl::start(double timeout, MainThreadCall onMain) {
    if (started_) return startError_;
    started_ = true;
    std::promise<std::string> ready;
    auto result = ready.get_future();
    thread_ = std::thread([this, timeout, onMain = std::move(onMain), r = std::move(ready)]() mutable {
        run(timeout, std::move(onMain), std::move(r));
    });
    if (result.wait_for(std::chrono::milliseconds(int(timeout * 1000))) != std::future_status::ready) {
        startError_ = "the web engine did not start in time";
        return startError_;
    }
    startError_ = result.get();
    return startError_;
}

void EngineImpl::run(double timeout, MainThreadCall onMain, std::promise<std::string> ready) {
    // The virtual display is started from this thread, which lives as long
    // as the engine: the display goes with the thread that started it.
    const char* shown = std::getenv("DISPLAY");
    std::string display = shown ? shown : "";
    DisplayProbe probe(display);
    if (!probe.opens()) {
        std::string error;
        pid_t pid = -1;
        display = startXvfb(pid, error, timeout);
        xvfb_ = pid;
        if (display.empty()) {
            ready.set_value(error);
            return;
        }
        // The engine's web process finds it through the environment, which
        // only the main thread writes (other threads read it meanwhile).
        if (!onMain || !onMain([display] { setenv("DISPLAY", display.c_str(), 1); })) {
            ready.set_value("the program is ending");
            return;
        }
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        ready.set_value("the web engine cannot open the X display " + display);
        return;
    }
    if (probe.d) {
        XCloseDisplay(probe.d);
        probe.d = nullptr;
    }
    context_ = webkit_web_context_new_ephemeral();
    // The web processes' guard of the shared cookie, beside this module.
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&guideweb_engine_folder_anchor), &self) && self.dli_fname) {
        const std::string path = self.dli_fname;
        const auto slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
        webkit_web_context_set_web_extensions_directory(context_, (folder + "/guideweb-extensions").c_str());
    }
    tellGuard({}, -1, false);
    webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // Every page view is related to this one, so they share one web process.
    seed_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr));
    g_object_ref_sink(seed_);
    loop_ = g_main_loop_new(nullptr, FALSE);
    ready.set_value({});
    g_main_loop_run(loop_);
}

std::unique_ptr<Page> EngineImpl::createPage(PageEvents events, int width, int height, double scale) {
    auto state = std::make_shared<PageState>();
    state->events = std::move(events);
    state->scale = scale;
    if (state->events.beginWork) state->events.beginWork();
    post([this, state, width, height] {
        auto* settings = webkit_settings_new();
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        webkit_settings_set_enable_webgl(settings, FALSE);
        webkit_settings_set_enable_page_cache(settings, FALSE);
        state->view = WEBKIT_WEB_VIEW(
            g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", seed_, "settings", settings, nullptr));
        g_object_unref(settings);
        state->window = gtk_offscreen_window_new();
        gtk_window_set_default_size(GTK_WINDOW(state->window), width, height);
        gtk_widget_set_size_request(GTK_WIDGET(state->view), width, height);
        gtk_container_add(GTK_CONTAINER(state->window), GTK_WIDGET(state->view));
        g_signal_connect(state->view, "decide-policy", G_CALLBACK(onDecidePolicy), state.get());
        g_signal_connect(state->view, "load-changed", G_CALLBACK(onLoadChanged), state.get());
        g_signal_connect(state->view, "resource-load-started", G_CALLBACK(onResourceLoadStarted), state.get());
        g_signal_connect(state->view, "load-failed", G_CALLBACK(onLoadFailed), state.get());
        g_signal_connect(state->view, "script-dialog", G_CALLBACK(onScriptDialog), state.get());
        g_signal_connect(state->view, "create", G_CALLBACK(onCreate), state.get());
        g_signal_connect(state->view, "web-process-terminated", G_CALLBACK(onCrashed), state.get());
        gtk_widget_show_all(state->window);
        // The page counts as the active window's focused view, as the page
        // a person types into is: otherwise the engine draws neither the
        // caret nor the selection of its fields.
        // No mnemonics: with them the window asks the X server about the
        // pointer of a window that is no X window.
        gtk_window_set_mnemonic_modifier(GTK_WINDOW(state->window), GdkModifierType(0));
        GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
        focus->focus_change.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(state->window)));
        focus->focus_change.send_event = TRUE;
        focus->focus_change.in = TRUE;
        gtk_widget_send_focus_change(state->window, focus);
        gdk_event_free(focus);
        gtk_widget_grab_focus(GTK_WIDGET(state->view));
        if (state->events.endWork) state->events.endWork();
    });
    return std::make_unique<PageImpl>(state);
}

void EngineImpl::shareCookie(const std::string& server, const std::string& setCookie) {
    post([this, server, setCookie] { applyCookie(server, setCookie); });
}

void EngineImpl::tellGuard(const std::string& host, int port, bool armed) {
    GVariant* guard = g_variant_ref_sink(g_variant_new("(sib)", host.c_str(), gint32(port), gboolean(armed)));
    // Web processes started later read it as they start; running ones are told.
    webkit_web_context_set_web_extensions_initialization_user_data(context_, guard);
    webkit_web_context_send_message_to_all_extensions(context_, webkit_user_message_new("guideweb.guard", guard));
    g_variant_unref(guard);
}

// An error leaves the jar as it was; either way the queue goes on.
void EngineImpl::cookieAdded(GObject* jar, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(jar), result, &error) && error)
        g_error_free(error);
    static_cast<EngineImpl*>(self)->cookieStepDone();
}

void EngineImpl::cookieDeleted(GObject* jar, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    if (!webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(jar), result, &error) && error)
        g_error_free(error);
    static_cast<EngineImpl*>(self)->cookieStepDone();
}

void EngineImpl::cookieStepDone() {
    if (--cookieWork_ > 0) return;
    // The old cookie is gone: with none shared now, other ports are open again.
    if (!shared_) tellGuard({}, -1, false);
    std::lock_guard lock(mu_);
    scheduleLocked();
}

void EngineImpl::applyCookie(const std::string& server, const std::string& setCookie) {
    if (!context_) return;
    auto* jar = webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context_));
    SoupCookie* next = nullptr;
    std::string host;
    int port = -1;
    if (GUri* uri = server.empty() ? nullptr : g_uri_parse(server.c_str(), G_URI_FLAGS_NONE, nullptr)) {
        const char* h = g_uri_get_host(uri);
        host = h ? h : "";
        port = portOf(uri);
        // Refused when its Domain names another host; otherwise kept to this host alone.
        if (!host.empty() && !setCookie.empty()) next = soup_cookie_parse(setCookie.c_str(), uri);
        if (next) soup_cookie_set_domain(next, host.c_str());
        g_uri_unref(uri);
    }
    if (shared_) {
        ++cookieWork_;
        webkit_cookie_manager_delete_cookie(jar, shared_, nullptr, &EngineImpl::cookieDeleted, this);
        soup_cookie_free(shared_);
        shared_ = nullptr;
    }
    if (next) {
        // The guard stands before the cookie is in the jar.
        tellGuard(host, port, true);
        ++cookieWork_;
        webkit_cookie_manager_add_cookie(jar, next, nullptr, &EngineImpl::cookieAdded, this);
        shared_ = next;
    }
}

void EngineImpl::clearCaches() {
    post([this] {
        if (!context_) return;
        auto* mgr = webkit_web_context_get_website_data_manager(context_);
        webkit_website_data_manager_clear(
            mgr, WebKitWebsiteDataTypes(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE), 0,
            nullptr, nullptr, nullptr);
    });
}

void EngineImpl::shutdown() {
    if (thread_.joinable()) {
        auto stopped = std::make_shared<std::promise<void>>();
        auto done = stopped->get_future();
        post([this, stopped] {
            if (loop_) g_main_loop_quit(loop_);
            stopped->set_value();
        });
        // A stuck engine thread must not hold the program's exit.
        if (done.wait_for(std::chrono::seconds(3)) == std::future_status::ready)
            thread_.join();
        else
            thread_.detach();
    }
    if (xvfb_ > 0) {
        kill(xvfb_, SIGTERM);
        waitpid(xvfb_, nullptr, 0);
        xvfb_ = -1;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) plat::webengine::Engine* guideweb_engine() {
    // Never destroyed: the thread may outlive static destruction.
    static EngineImpl* engine = new EngineImpl;
    g_engine = engine;
    return engine;
}
