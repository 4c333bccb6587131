#include "platform/ui/WebView.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"

namespace plat {

namespace {

// The scheme in lower case, "" when the address has none.
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string s = url.substr(0, colon);
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                  c == '-' || c == '.';
        if (!ok) return {};
    }
    return toLowerAscii(s);
}

}  // namespace

// ---- URLCache ----

void URLCache::storePage(const std::string& url, const std::string& body) {
    std::lock_guard lock(mu_);
    pages_[url] = body;
}

std::optional<std::string> URLCache::cachedPage(const std::string& url) const {
    std::lock_guard lock(mu_);
    auto it = pages_.find(url);
    if (it == pages_.end()) return std::nullopt;
    return it->second;
}

void URLCache::removeCachedResponse(const std::string& url) {
    std::lock_guard lock(mu_);
    pages_.erase(url);
}

void URLCache::removeAllCachedResponses() {
    std::lock_guard lock(mu_);
    pages_.clear();
    ++clears_;
}

size_t URLCache::count() const {
    std::lock_guard lock(mu_);
    return pages_.size();
}

int URLCache::clearCount() const {
    std::lock_guard lock(mu_);
    return clears_;
}

// ---- WebView ----

WebView::WebView() = default;

WebView::WebView(Rect frame) : View(frame) {}

WebView::~WebView() = default;

URLCache& WebView::sharedURLCache() {
    static URLCache cache;
    return cache;
}

std::shared_ptr<ScrollView> WebView::scrollView() {
    if (!scrollView_) {
        scrollView_ = std::make_shared<ScrollView>(Rect{0, 0, bounds().width(), bounds().height()});
        insertSubview(scrollView_, 0);
    }
    return scrollView_;
}

void WebView::layoutSubviews() {
    if (scrollView_) scrollView_->setFrame({0, 0, bounds().width(), bounds().height()});
}

std::weak_ptr<WebView> WebView::weakSelf() {
    auto owner = weak_from_this().lock();
    return std::static_pointer_cast<WebView>(owner);
}

void WebView::loadRequest(const std::string& url) { begin(url, WebViewNavigationType::Other, std::nullopt); }

bool WebView::navigate(const std::string& url, WebViewNavigationType type) { return begin(url, type, std::nullopt); }

void WebView::reload() {
    if (currentURL_.empty()) return;
    std::optional<int> target;
    if (historyIndex_ >= 0) target = historyIndex_;
    begin(currentURL_, WebViewNavigationType::Reload, target);
}

void WebView::goBack() {
    if (!canGoBack()) return;
    begin(history_[size_t(historyIndex_ - 1)], WebViewNavigationType::BackForward, historyIndex_ - 1);
}

void WebView::goForward() {
    if (!canGoForward()) return;
    begin(history_[size_t(historyIndex_ + 1)], WebViewNavigationType::BackForward, historyIndex_ + 1);
}

void WebView::stopLoading() {
    // Answers still on their way are dropped by the generation check.
    ++generation_;
    loading_ = false;
}

void WebView::clearLogs() {
    scripts_.clear();
    navigations_.clear();
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    scripts_.push_back(script);
    return {};
}

bool WebView::begin(const std::string& url, WebViewNavigationType type, std::optional<int> historyTarget) {
    // The delegate may drop this view while it decides.
    auto keep = weak_from_this().lock();
    WebNavigation nav;
    nav.url = url;
    nav.type = type;
    if (auto d = delegate()) nav.allowed = d->webViewShouldStartLoadWithRequest(*this, url, type);
    const size_t index = navigations_.size();
    navigations_.push_back(nav);
    if (!nav.allowed) return false;

    const std::string scheme = schemeOf(url);
    if (scheme == "http" || scheme == "https") {
        navigations_[index].fetched = true;
        fetch(url, historyTarget);
    } else if (scheme == "about") {
        uint64_t gen = ++generation_;
        loading_ = true;
        postStart(gen);
        auto weak = weakSelf();
        RunLoop::main().post([weak, gen, url, historyTarget] {
            auto self = weak.lock();
            if (!self || self->generation_ != gen) return;
            self->commit(url, {}, historyTarget);
            self->finish(gen);
        });
    } else if (!scheme.empty() && Application::shared().canOpenURL(url)) {
        // The system takes it (a call, a message); the page stays as it is.
        navigations_[index].handedToSystem = true;
    } else {
        uint64_t gen = ++generation_;
        loading_ = true;
        auto weak = weakSelf();
        RunLoop::main().post([weak, gen] {
            if (auto self = weak.lock()) self->fail(gen, "unsupported URL");
        });
    }
    return true;
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    const std::string url = baseURL.empty() ? std::string("about:blank") : baseURL;
    WebNavigation nav;
    nav.url = url;
    nav.type = WebViewNavigationType::Other;
    if (auto d = delegate()) nav.allowed = d->webViewShouldStartLoadWithRequest(*this, url, nav.type);
    navigations_.push_back(nav);
    if (!nav.allowed) return;
    uint64_t gen = ++generation_;
    loading_ = true;
    postStart(gen);
    auto weak = weakSelf();
    RunLoop::main().post([weak, gen, url, html] {
        auto self = weak.lock();
        if (!self || self->generation_ != gen) return;
        self->commit(url, html, std::nullopt);
        self->finish(gen);
    });
}

void WebView::fetch(const std::string& url, std::optional<int> historyTarget) {
    uint64_t gen = ++generation_;
    loading_ = true;
    postStart(gen);
    auto weak = weakSelf();
    if (cachePolicy == WebCachePolicy::ReturnCacheDataElseLoad) {
        if (auto cached = sharedURLCache().cachedPage(url)) {
            RunLoop::main().post([weak, gen, url, body = *cached, historyTarget]() mutable {
                auto self = weak.lock();
                if (!self || self->generation_ != gen) return;
                self->commit(url, std::move(body), historyTarget);
                self->finish(gen);
            });
            return;
        }
    }
    HttpRequest req;
    req.method = "GET";
    req.url = url;
    req.timeoutSeconds = timeoutSeconds;
    HttpClient::send(std::move(req), [weak, gen, url, historyTarget](HttpResponse resp) {
        auto self = weak.lock();
        if (!self || self->generation_ != gen) return;
        self->lastStatus_ = resp.status;
        if (resp.transportError) {
            self->fail(gen, resp.error.empty() ? std::string("the connection failed") : resp.error);
            return;
        }
        if (!resp.ok()) {
            self->fail(gen, "HTTP status " + std::to_string(resp.status));
            return;
        }
        // A redirected page is shown under the address it came from, and is
        // not cached under the one asked for.
        const std::string loaded = resp.effectiveUrl.empty() ? url : resp.effectiveUrl;
        if (loaded == url) sharedURLCache().storePage(url, resp.body);
        self->commit(loaded, std::move(resp.body), historyTarget);
        self->finish(gen);
    });
}

void WebView::postStart(uint64_t generation) {
    auto weak = weakSelf();
    RunLoop::main().post([weak, generation] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation) return;
        if (auto d = self->delegate()) d->webViewDidStartLoad(*self);
    });
}

void WebView::commit(const std::string& url, std::string body, std::optional<int> historyTarget) {
    page_ = std::move(body);
    currentURL_ = url;
    lastError_.clear();
    if (historyTarget && *historyTarget >= 0 && size_t(*historyTarget) < history_.size()) {
        historyIndex_ = *historyTarget;
        return;
    }
    // A new page drops whatever lay ahead of the current one.
    if (historyIndex_ >= 0) history_.resize(size_t(historyIndex_) + 1);
    history_.push_back(url);
    historyIndex_ = int(history_.size()) - 1;
}

void WebView::finish(uint64_t generation) {
    if (generation != generation_) return;
    loading_ = false;
    if (auto d = delegate()) d->webViewDidFinishLoad(*this);
}

void WebView::fail(uint64_t generation, std::string error) {
    if (generation != generation_) return;
    loading_ = false;
    lastError_ = error;
    if (auto d = delegate()) d->webViewDidFailLoadWithError(*this, lastError_);
}

}  // namespace plat
