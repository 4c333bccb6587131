#pragma once
// A web view stand-in. It does not render pages; it does what screens rely on:
// asks its delegate before every navigation, fetches http(s) pages for real
// (GET through HttpClient) and reports start, finish or failure on the run
// loop, keeps the page text, the current address and a back/forward history,
// and records the scripts run in it. Navigations a page would make itself
// (links, "objc://" bridge calls, "tel:") come in through navigate().

#include <cstddef>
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
    // delegate allowed it (whether or not anything then loads).
    bool navigate(const std::string& url, WebViewNavigationType type = WebViewNavigationType::LinkClicked);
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
    // Committed pages, oldest first, and which one is shown.
    const std::vector<std::string>& history() const { return history_; }
    int historyIndex() const { return historyIndex_; }
    // The status of the last answer from the network (0: none or no answer).
    int lastStatus() const { return lastStatus_; }
    const std::string& lastError() const { return lastError_; }

    // Runs a script in the page: recorded; nothing here runs scripts, so "".
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    const std::vector<WebNavigation>& navigationLog() const { return navigations_; }
    void clearLogs();

    // The scrolling part of the view (made on first use, fills the view).
    std::shared_ptr<ScrollView> scrollView();
    bool scalesPageToFit = false;
    WebCachePolicy cachePolicy = WebCachePolicy::UseProtocolCachePolicy;
    double timeoutSeconds = 30;

    static URLCache& sharedURLCache();

    void layoutSubviews() override;

private:
    // Asks, records and, when allowed, loads. historyTarget: the history entry
    // the load shows (back, forward, reload); none for a new page.
    bool begin(const std::string& url, WebViewNavigationType type, std::optional<int> historyTarget);
    void fetch(const std::string& url, std::optional<int> historyTarget);
    void postStart(uint64_t generation);
    void commit(const std::string& url, std::string body, std::optional<int> historyTarget);
    void finish(uint64_t generation);
    void fail(uint64_t generation, std::string error);
    std::weak_ptr<WebView> weakSelf();

    std::weak_ptr<WebViewDelegate> delegate_;
    std::shared_ptr<ScrollView> scrollView_;
    std::string page_;
    std::string currentURL_;
    std::vector<std::string> history_;
    int historyIndex_ = -1;
    bool loading_ = false;
    uint64_t generation_ = 0;
    int lastStatus_ = 0;
    std::string lastError_;
    std::vector<std::string> scripts_;
    std::vector<WebNavigation> navigations_;
};

using WebViewPtr = std::shared_ptr<WebView>;

}  // namespace plat
