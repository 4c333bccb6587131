#include "net/RQHttpKit.h"

#include <cstdio>

#include "net/AnswerBounds.h"
#include "net/DataInfo.h"
#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "net/WebSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/HttpClient.h"
#include "platform/http/Reachability.h"
#include "platform/ui/View.h"

namespace net {

using plat::Value;

namespace {

// Until the screen kit installs its overlay, requests show none.
LoadingOverlayHooks defaultOverlayHooks() {
    LoadingOverlayHooks h;
    h.show = [](const std::shared_ptr<plat::View>&) { return std::shared_ptr<plat::View>(); };
    h.hide = [](const std::shared_ptr<plat::View>&) {};
    return h;
}

LoadingOverlayHooks& hooks() {
    static LoadingOverlayHooks h = defaultOverlayHooks();
    return h;
}

// A missing value inside the cookie's format reads "(null)", as the platform prints nil.
std::string orNull(const Value& v) { return v.isNull() ? std::string("(null)") : v.description(); }

double requestTimeout() { return plat::Bundle::main().number("requestTimeoutSeconds", 30); }

// Form fields of a dictionary, values as "%@" prints them.
std::vector<std::pair<std::string, std::string>> formFields(const Value& args) {
    std::vector<std::pair<std::string, std::string>> fields;
    for (const auto& [k, v] : args.members()) fields.emplace_back(k, v.description());
    return fields;
}

// The same fields as one urlencoded form, written straight from the dictionary.
std::string formBody(const Value& args) {
    std::string body;
    body.reserve(128);
    for (const auto& [k, v] : args.members()) {
        if (!body.empty()) body += '&';
        plat::appendFormUrlEncoded(body, k);
        body += '=';
        plat::appendFormUrlEncoded(body, v.description());
    }
    return body;
}

// What every request reads from the bundle, read again only after the bundle
// changes: each lookup scans the whole settings object. The kit runs on the
// main thread only (it shows and hides views), so this needs no lock.
struct BundleSettings {
    bool read = false;
    uint64_t generation = 0;
    std::string userAgent, acceptLanguage, baseUrl;
    double timeout = 30;
};

const BundleSettings& bundleSettings() {
    static BundleSettings s;
    auto& bundle = plat::Bundle::main();
    if (!s.read || s.generation != bundle.generation()) {
        s.userAgent = RQHttpKit::userAgent();
        s.acceptLanguage = RQHttpKit::acceptLanguage();
        s.baseUrl = bundle.string("baseUrl");
        s.timeout = requestTimeout();
        s.generation = bundle.generation();
        s.read = true;
    }
    return s;
}

}  // namespace

void RQHttpKit::setOverlayHooks(LoadingOverlayHooks h) {
    hooks() = (h.show && h.hide) ? std::move(h) : defaultOverlayHooks();
}

const LoadingOverlayHooks& RQHttpKit::overlayHooks() { return hooks(); }

std::string RQHttpKit::cookieHeader() {
    auto& defaults = plat::UserDefaults::standard();
    // Built in one string: every POST sends it.
    std::string cookie;
    cookie.reserve(96);
    if (defaults.has(kDefaultsSetCookie)) {
        cookie += defaults.objectForKey(kDefaultsSetCookie).description();
        cookie += ';';
    }
    cookie += "device_id=";
    cookie += orNull(defaults.objectForKey(kDefaultsDeviceId));
    cookie += ";clinetid=";
    cookie += kClientKind;
    cookie += ";phone=";
    if (SignedInState::isSignedIn()) cookie += orNull(SignedInState::user()["user_id"]);
    cookie += ';';
    return cookie;
}

std::string RQHttpKit::userAgent() {
    auto& b = plat::Bundle::main();
    return orNull(b.infoValue("CFBundleName")) + "/" + orNull(b.infoValue("CFBundleVersion"));
}

std::string RQHttpKit::acceptLanguage() {
    std::string langs;
    for (const auto& l : plat::Bundle::main().infoValue("preferredLanguages").items()) {
        if (!langs.empty()) langs += ", ";
        langs += l.description();
    }
    return langs + ", en-us";
}

std::string RQHttpKit::serverAddress(const std::string& path) { return "http://" + bundleSettings().baseUrl + path; }

std::shared_ptr<RQHttpKit> RQHttpKit::make(std::shared_ptr<void> target, Handler succ, Handler error,
                                          std::shared_ptr<plat::View> inView) {
    auto kit = std::make_shared<RQHttpKit>();
    kit->target = std::move(target);
    kit->succ = std::move(succ);
    kit->err = std::move(error);
    kit->MBInView = std::move(inView);
    kit->repeatAfterLogin_ = RepeatAfterLogin::active();
    return kit;
}

void RQHttpKit::AsyncRequestApi(const std::string& path, const std::string& method, const Value& args,
                                std::shared_ptr<void> target, Handler succ, Handler error,
                                std::shared_ptr<plat::View> inView) {
    make(std::move(target), std::move(succ), std::move(error), std::move(inView))
        ->start(Kind::Plain, path, method, args, {}, {});
}

void RQHttpKit::AsyncRequestApi(const std::string& path, const std::string& method, const Value& args,
                                std::shared_ptr<void> target, Handler succ, Handler error,
                                std::shared_ptr<plat::View> inView, const std::string& key) {
    auto kit = make(std::move(target), std::move(succ), std::move(error), std::move(inView));
    kit->cacheKey_ = key;
    kit->start(Kind::Caching, path, method, args, {}, {});
}

void RQHttpKit::AsyncRequestApi(const std::string& path, const std::vector<std::string>& dataArray,
                                const std::vector<std::string>& datakey, const Value& args,
                                std::shared_ptr<void> target, Handler succ, Handler error,
                                std::shared_ptr<plat::View> inView) {
    make(std::move(target), std::move(succ), std::move(error), std::move(inView))
        ->start(Kind::Upload, path, "POST", args, dataArray, datakey);
}

void RQHttpKit::showLoadingOverlay() {
    if (!MBInView) return;
    loadingView = hooks().show(MBInView);
}

void RQHttpKit::hideLoadingOverlay() {
    if (!loadingView) return;
    hooks().hide(loadingView);
    loadingView.reset();
}

void RQHttpKit::start(Kind kind, const std::string& path, const std::string& method, const Value& args,
                      const std::vector<std::string>& data, const std::vector<std::string>& dataKeys) {
    const BundleSettings& settings = bundleSettings();
    const std::string address = serverAddress(path);
    plat::HttpRequest req;
    req.timeoutSeconds = settings.timeout;
    req.maxBodyBytes = maxAnswerBytes(path);
    // A redirect would carry the form (a password too) wherever "Location" says:
    // a 3xx answer takes the failure path like any status outside 2xx.
    req.followRedirects = false;
    req.headers.reserve(4);
    req.headers.emplace_back("User-Agent", settings.userAgent);
    req.headers.emplace_back("Accept-Language", settings.acceptLanguage);
    if (kind == Kind::Upload) {
        req.method = "POST";
        req.url = address;
        req.headers.emplace_back("Cookie", cookieHeader());
        std::vector<plat::MultipartPart> parts;
        for (const auto& [k, v] : formFields(args)) parts.push_back({k, v, "", "", false});
        for (size_t i = 0; i < data.size(); ++i) {
            std::string name = i < dataKeys.size() ? dataKeys[i] : "file" + std::to_string(i + 1);
            parts.push_back({name, data[i], "file", "application/octet-stream", true});
        }
        const std::string boundary = plat::multipartBoundary(parts);
        req.headers.emplace_back("Content-Type", "multipart/form-data; charset=utf-8; boundary=" + boundary);
        req.body = plat::multipartBody(parts, boundary);
    } else if (method == "GET") {
        // The query is percent-encoded so that a value can never add or change a parameter.
        std::string query;
        for (const auto& [k, v] : formFields(args)) {
            query += query.empty() ? "?" : "&";
            query += plat::formUrlEncodeComponent(k) + "=" + plat::formUrlEncodeComponent(v);
        }
        req.method = "GET";
        req.url = address + "/" + query;
    } else {
        req.method = "POST";
        req.url = address;
        req.headers.emplace_back("Cookie", cookieHeader());
        req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
        req.body = formBody(args);
    }

    // The kit keeps itself, and so its target, until the answer has been handled.
    auto self = shared_from_this();
    plat::HttpClient::send(std::move(req), [self, kind, path](plat::HttpResponse response) {
        self->completed(kind, path, response);
    });
    // Laid once the request is on its way: it is built while the server
    // works, not before the request leaves. The answer's handling is always
    // scheduled, so it never finds the overlay missing.
    if (MBInView) showLoadingOverlay();
}

void RQHttpKit::deliver(Handler& handler, Value answer) {
    if (!target || !handler) return hideLoadingOverlay();
    // Scheduled, never called inline: the handler runs after this step is over.
    // A kit delivers once, so the handler moves into the task. The overlay
    // goes only once the answer is handled, so no touch reaches the screen in
    // between (a form's button pressed again before its screen starts to go).
    plat::RunLoop::main().post([kit = shared_from_this(), keepTarget = target, handler = std::move(handler),
                                answer = std::move(answer), repeat = repeatAfterLogin_] {
        {
            RepeatAfterLogin mark(repeat);
            handler(answer);
        }
        kit->hideLoadingOverlay();
    });
}

void RQHttpKit::completed(Kind kind, const std::string& path, plat::HttpResponse& response) {
    bool success = !response.transportError && response.status >= 200 && response.status < 300;
    if (!success) {
        // Refused, timed out, or an HTTP error status (anything outside 2xx is routed here).
        Value failure;
        if (response.tooLarge) {
            // The network did its part: what came was more than the program takes.
            failure = failureWithMessage(kMsgAnswerTooLarge);
        } else if (kind == Kind::Upload) {
            failure = failureWithMessage(kMsgNetworkError);
        } else {
            std::string host = plat::Bundle::main().string("baseUrl") + path;
            failure = failureWithMessage(plat::Reachability::isReachable(host) ? kMsgNetworkError : kMsgNotReachable);
        }
        std::string details = response.transportError ? response.error : "HTTP status " + std::to_string(response.status);
        std::fprintf(stderr, "error:%s\n", details.c_str());
        deliver(err, std::move(failure));
        target.reset();
        return;
    }

    auto parsed = Value::parse(response.body);
    std::string setCookie = response.header("Set-Cookie");
    if (!setCookie.empty()) {
        plat::UserDefaults::standard().setObject(kDefaultsSetCookie, setCookie);
        plat::UserDefaults::standard().synchronize();
        pagesSessionChanged();
    }
    if (!parsed) {
        deliver(err, failureWithMessage(kMsgNotJson));
    } else if (isSuccessAnswer(*parsed)) {
        deliver(succ, std::move(*parsed));
        // Queued for the store's writer before the handler runs (a read of the
        // cache writes what is queued first, so the handler already finds the
        // new answer); the writer itself starts after the handler.
        if (kind == Kind::Caching) AnswerCacheStore::shared()->storeAnswerLater(cacheKey_, std::move(response.body));
    } else {
        deliver(err, failureAnswer(std::move(*parsed)));
    }
    target.reset();
}

}  // namespace net
