#pragma once
// The web view. With the browser engine on (the program; see
// setUsesBrowserEngine) pages run in WebKitGTK, loaded as a module on the
// first web view: they run their scripts, navigate by themselves (asking the
// delegate first, "objc://" bridge calls included), are drawn into the view
// and take taps and typing. Without it (the default, tests of the screens'
// logic) it is a stand-in that fetches http(s) pages (GET through
// HttpClient) and runs no script. Both ask the delegate before every
// navigation, report start, finish or failure on the run loop, keep the
// current address and a back/forward history, and record the scripts run.
// Navigations a page would make itself can also come in through navigate().

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace plat {

class WebView;
class ScrollView;
class ImageView;
class ActivityIndicatorView;
struct WebEngineLink;
namespace webengine {
class Page;
}

enum class WebViewNavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted, Other };

// Every method is optional; without a delegate every navigation is allowed.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool webViewShouldStartLoadWithRequest(WebView& webView, const std::string& url,
                                                   WebViewNavigationType type) {
        return true;
    }
    virtual void webViewDidStartLoad(WebView& webView) {}
    virtual void webViewDidFinishLoad(WebView& webView) {}
    virtual void webViewDidFailLoadWithError(WebView& webView, const std::string& error) {}
};

// Fetched pages by address, shared by every web view.
class URLCache {
public:
    void storePage(const std::string& url, const std::string& body);
    std::optional<std::string> cachedPage(const std::string& url) const;
    void removeCachedResponse(const std::string& url);
    void removeAllCachedResponses();
    size_t count() const;
    // How many times it was emptied.
    int clearCount() const;

private:
    mutable std::mutex mu_;
    std::map<std::string, std::string> pages_;
    int clears_ = 0;
};

enum class WebCachePolicy {
    // Always asks the network (and stores what comes back).
    UseProtocolCachePolicy,
    // Serves a cached page when there is one, else asks the network.
    ReturnCacheDataElseLoad,
};

// One navigation that was asked for, in order.
struct WebNavigation {
    std::string url;
    WebViewNavigationType type = WebViewNavigationType::Other;
    bool allowed = true;         // the delegate's answer
    bool fetched = false;        // went to the network or the cache (http, https)
    bool handedToSystem = false;  // "tel:" and the like: the system takes it, nothing loads
    // The documents that may have asked (see navigationSources).
    std::vector<std::string> sources;
};

class WebView : public View {
public:
    WebView();
    explicit WebView(Rect frame);
    ~WebView() override;
    std::string className() const override { return "WebView"; }

    void setDelegate(const std::shared_ptr<WebViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }

    // The program loading an address (navigation type Other).
    void loadRequest(const std::string& url);
    // The page navigating itself, as a link or a script would. True when the
    // delegate allowed it (whether or not anything then loads). fromDocuments:
    // the addresses of the documents that may be asking (a frame's among
    // them); empty: the page shown.
    bool navigate(const std::string& url, WebViewNavigationType type = WebViewNavigationType::LinkClicked,
                  std::vector<std::string> fromDocuments = {});
    // Shows the text as the page; its address is baseURL, "about:blank" when empty.
    void loadHTMLString(const std::string& html, const std::string& baseURL = {});
    void reload();
    void stopLoading();
    bool canGoBack() const { return historyIndex_ > 0; }
    bool canGoForward() const { return historyIndex_ >= 0 && size_t(historyIndex_) + 1 < history_.size(); }
    void goBack();
    void goForward();
    bool isLoading() const { return loading_; }

    const std::string& pageText() const { return page_; }
    // The address the page shown was finally loaded from (after redirects);
    // empty before the first load. It changes when a new page is committed,
    // not when a load starts: the web bridge trusts a page by it.
    const std::string& currentURL() const { return currentURL_; }
    // While the delegate decides a navigation the page asked for: the final
    // addresses of every document that may have asked (the page's own and its
    // frames'); empty for the program's own loads.
    const std::vector<std::string>& navigationSources() const { return sources_; }
    // Committed pages, oldest first, and which one is shown.
    const std::vector<std::string>& history() const { return history_; }
    int historyIndex() const { return historyIndex_; }
    // The status of the last answer from the network (0: none or no answer).
    int lastStatus() const { return lastStatus_; }
    const std::string& lastError() const { return lastError_; }
    // The page's process ended and no page has been loaded since: scripts
    // run nowhere (evaluateJavaScript answers kPageGoneError).
    bool pageGone() const { return pageGone_; }
    static constexpr const char* kPageGoneError = "the web page is gone (its process ended): load a page again";

    // Runs a script in the page (recorded). With the engine: waits a little
    // for its result as text ("" for none, an error or a time-out); the
    // stand-in runs nothing and answers "".
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    // Runs a script; done(result, error) comes on the run loop. Without the
    // engine the error says so.
    void evaluateJavaScript(const std::string& script,
                            std::function<void(const std::string& result, const std::string& error)> done);
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    const std::vector<WebNavigation>& navigationLog() const { return navigations_; }
    void clearLogs();

    // The scrolling part of the view (made on first use, fills the view).
    std::shared_ptr<ScrollView> scrollView();
    bool scalesPageToFit = false;
    WebCachePolicy cachePolicy = WebCachePolicy::UseProtocolCachePolicy;
    double timeoutSeconds = 30;

    static URLCache& sharedURLCache();

    // Pages run in the browser engine (web views made from now on).
    static void setUsesBrowserEngine(bool on);
    static bool usesBrowserEngine();
    // Why the engine could not start ("" when it did or was not asked for).
    static std::string engineError();
    // The engine is up in this run (the module opened and started). The
    // first engine web view starts it in the background: views wait for it
    // (isWaitingForEngine) and the main thread goes on meanwhile.
    static bool engineStarted();
    // Tests: while held, views wait as though the engine were still starting.
    static void holdEngineHandOver(bool held);
    // This view runs its page in the engine.
    bool hasEnginePage() const { return engine_ != nullptr; }
    // Its page waits for the engine's start (a spinner shows meanwhile,
    // unless an overlay of the screen lies over the page).
    bool isWaitingForEngine() const { return waitingForEngine_; }

    // What the page shows now, as last drawn (null before the first drawing).
    std::shared_ptr<ImageView> pageImageView() const { return pageImage_; }
    // Snapshots of the page taken so far (one at a time; asks that come while
    // one is taken are answered by a single next one).
    uint64_t snapshotsTaken() const { return drawings_; }
    // Draws the page again and waits for it (real time); false on time-out.
    bool redraw(double timeout = 5);
    // Every engine web view in a window draws again (before a screenshot).
    static void redrawAll(double timeout = 5);
    // Page content whose text contains `text` (only what is in view unless
    // visibleOnly is false): rectangles in this view's coordinates, in
    // document order (engine only).
    std::vector<Rect> rectsOfText(const std::string& text, bool visibleOnly = true);
    // Text into the page's focused field as one edit (typed or pasted).
    // A text over kPageEditMaxLength UTF-16 units or kPageEditMaxLines lines
    // is refused whole: the page would lay it out for seconds, and every
    // call to it would wait meanwhile.
    static constexpr size_t kPageEditMaxLength = 100000;
    static constexpr size_t kPageEditMaxLines = 2000;
    struct PageTypeResult {
        bool ok = false;
        size_t accepted = 0;    // UTF-16 units that went in (a field's maxlength may cut)
        bool secure = false;    // a password field: its text is shown masked
        std::string fieldText;  // the field's text afterwards
        std::string error;
    };
    PageTypeResult typeIntoPage(const std::string& text);
    // Why `text` is too long for one edit of a page's field ("" when it is
    // not); `what` names it ("the text", "the clipboard's text").
    static std::string pageEditRefusal(const std::string& text, const std::string& what);
    // An editing key in the page's focused field, as the driver names keys
    // (Backspace, Delete, Left, Shift+Home, SelectAll, Copy, Paste, Tab...).
    // Copy and Cut put the text on the general pasteboard, Paste takes it
    // from there. handled: a field had the focus and took the key.
    struct PageKeyResult {
        bool handled = false;
        bool noField = false;  // nothing in the page has the keyboard
        std::string error;
        std::string fieldText;      // the focused field's text afterwards
        size_t selectionStart = 0;  // its selection afterwards, in UTF-16 units
        size_t selectionEnd = 0;
    };
    PageKeyResult pressKeyInPage(const std::string& name);
    // The focused field's text and selection (handled false without one).
    PageKeyResult pageFieldState();

    void layoutSubviews() override;
    ViewPtr hitTest(Point p) override;
    void touchesBegan(Point p) override;
    void touchesMoved(Point p) override;
    void touchesEnded(Point p) override;
    void touchesCancelled(Point p) override;
    bool canBecomeFirstResponder() const override { return engine_ != nullptr; }

private:
    // Asks, records and, when allowed, loads. historyTarget: the history entry
    // the load shows (back, forward, reload); none for a new page.
    bool begin(const std::string& url, WebViewNavigationType type, std::optional<int> historyTarget,
               std::vector<std::string> sources = {});
    bool ask(WebNavigation& nav);
    void fetch(const std::string& url, std::optional<int> historyTarget);
    void postStart(uint64_t generation);
    void commit(const std::string& url, std::string body, std::optional<int> historyTarget);
    void finish(uint64_t generation);
    void fail(uint64_t generation, std::string error);
    std::weak_ptr<WebView> weakSelf();
    // The engine page, made on first need; false (with a failure reported)
    // when the engine cannot start, or while it starts.
    bool ensureEnginePage();
    // Runs the call on the engine page now, or queues it (in order) while
    // the engine starts; false when there is no engine page to be had.
    bool callPage(std::function<void(webengine::Page&)> call);
    void engineArrived();
    // Something in front of the page's middle takes its touches (an overlay).
    bool coveredInFront() const;
    void engineLoad(const std::string& url, WebViewNavigationType type, std::optional<int> historyTarget);
    void engineDecide(uint64_t id, const std::string& url, WebViewNavigationType type,
                      std::vector<std::string> documents);
    void engineCommitted(const std::string& url);
    void engineFinished();
    void engineFailed(const std::string& error);
    void requestDrawing(std::function<void()> then = {});
    void takeSnapshot();
    void showDrawing(const std::shared_ptr<const class Image>& image);
    // A script run now, its result waited for (real time); not recorded.
    std::string evaluateNow(const std::string& script, double timeout, bool* finished = nullptr);
    void readContentSize();
    void pageScrolled();
    void tapPage(Point p);
    // The page's answer to tap number `tap` ("field": a field took it).
    void tapAnswered(uint64_t tap, const std::string& result);
    friend class WebScrollView;

    std::weak_ptr<WebViewDelegate> delegate_;
    std::shared_ptr<ScrollView> scrollView_;
    std::string page_;
    std::string currentURL_;
    std::vector<std::string> sources_;
    std::vector<std::string> history_;
    int historyIndex_ = -1;
    bool loading_ = false;
    uint64_t generation_ = 0;
    int lastStatus_ = 0;
    std::string lastError_;
    bool pageGone_ = false;
    std::vector<std::string> scripts_;
    std::vector<WebNavigation> navigations_;
    std::shared_ptr<WebEngineLink> engine_;
    std::shared_ptr<ImageView> pageImage_;
    std::optional<int> engineHistoryTarget_;
    uint64_t drawings_ = 0;  // snapshots taken
    Point touchStart_;
    // The last tap on the page: a second one soon after, close by, in the
    // field it focused, is a double click.
    Point lastTap_;
    double lastTapTime_ = -1;
    bool lastTapInField_ = false;
    uint64_t taps_ = 0;
    Point touchOffset_;
    bool touchMoved_ = false;
    bool syncingScroll_ = false;
    bool snapshotInFlight_ = false;
    bool snapshotWanted_ = false;
    std::vector<std::function<void()>> drawWaiters_;
    bool waitingForEngine_ = false;
    std::vector<std::function<void(webengine::Page&)>> pageCalls_;
    std::shared_ptr<ActivityIndicatorView> startSpinner_;
};

using WebViewPtr = std::shared_ptr<WebView>;

}  // namespace plat
