#include "screenkit/WebBridge.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "net/WebSession.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

using namespace plat;

// Works byte by byte, so UTF-8 text passes through unchanged apart from the characters escaped
// here. Quotes and backslashes must be escaped or an argument could end the literal early: it's
// becomes 'it\'s'.
std::string jsStringLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '\'';
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\'': out += "\\'"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            // "</script>" or "<!--" never appear, wherever the script is put
            case '<': out += "\\x3C"; break;
            default:
                // Byte 0x01 becomes \x01: four characters and the terminator, which fit the
                // buffer.
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02X", c);
                    out += buf;
                } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                           (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                            static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
                    // U+2028 / U+2029 end a line inside a script literal.
                    out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    // The character takes three bytes; the loop's own step passes the first and
                    // this passes the other two.
                    i += 2;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '\'';
    return out;
}

namespace WebBridge {

namespace {
// The value of a hex digit in either case, or -1, which decodeAddress takes as a broken escape.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "host[:port]" of an http(s) address, lower-cased; empty for other schemes.
std::string authorityOf(std::string_view address) {
    // Lower-casing comes first, so that both the scheme tests and the later comparison with
    // serverHost ignore case.
    std::string lower = toLowerAscii(address);
    std::string_view rest;
    if (hasPrefix(lower, "http://"))
        rest = std::string_view(lower).substr(7);
    else if (hasPrefix(lower, "https://"))
        rest = std::string_view(lower).substr(8);
    else
        return {};
    // A backslash ends the host too, as browsers read it: "a.cn\@ours" is a.cn.
    const size_t end = rest.find_first_of("/?#\\");
    std::string authority(rest.substr(0, end));
    // user information never counts as the host
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    return authority;
}
}  // namespace

// Undoes percent escapes: "a%20b" gives "a b", while a plus sign stays as it is. One broken escape
// fails the whole address instead of yielding part of it.
std::optional<std::string> decodeAddress(std::string_view address) {
    std::string out;
    out.reserve(address.size());
    for (size_t i = 0; i < address.size(); ++i) {
        if (address[i] != '%') {
            out += address[i];
            continue;
        }
        // Two characters must follow the percent sign: "%41" passes, a closing "%4" does not.
        if (i + 2 >= address.size()) return std::nullopt;
        const int hi = hexDigit(address[i + 1]);
        const int lo = hexDigit(address[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // Tested on the finished text, because one character may be spread over several escapes.
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

Call parse(std::string_view address, bool rejoin) {
    Call call;
    const auto decoded = decodeAddress(address);
    if (!decoded) return call;
    std::vector<std::string> atScheme = componentsSeparatedBy(*decoded, "://");
    if (atScheme.size() < 2 || atScheme[0] != "objc") return call;
    call.isBridgeCall = true;
    std::string rest;
    if (rejoin)
        rest = join(std::vector<std::string>(atScheme.begin() + 1, atScheme.end()), "://");
    else
        rest = atScheme[1];
    std::vector<std::string> parts = componentsSeparatedBy(rest, "?/?");
    if (parts.size() < 2) return call;
    call.hasCommand = true;
    call.command = parts[0];
    call.argument = parts[1];
    return call;
}

std::string serverHost() {
    // The setting may carry a scheme and a path; both are cut off so that it compares with what
    // authorityOf returns. A port is kept on both sides.
    std::string base = Bundle::main().string("baseUrl");
    if (const size_t scheme = base.find("://"); scheme != std::string::npos) base = base.substr(scheme + 3);
    if (const size_t end = base.find_first_of("/?#"); end != std::string::npos) base = base.substr(0, end);
    return toLowerAscii(base);
}

bool isServerAddress(std::string_view address) {
    const std::string host = serverHost();
    // Without the empty test, a missing setting would match every address that is not http or
    // https, since authorityOf returns empty text for those.
    return !host.empty() && authorityOf(address) == host;
}

bool pageIsFromServer(const WebView& webView) { return isServerAddress(webView.currentURL()); }

// One foreign source among those of the navigation is enough to refuse the call; if the list is
// empty, the page's own address decides.
bool callIsFromServer(const WebView& webView) {
    if (!pageIsFromServer(webView)) return false;
    for (const auto& source : webView.navigationSources())
        if (!isServerAddress(source)) return false;
    return true;
}

// Commands that mayAct lets through even while an alert is up, a screen is moving or a gate holds
// them.
bool talksWithPageOnly(std::string_view command) {
    return command == "showLoading" || command == "closeLoading" || command == "showToast" ||
           command == "getSession" || command == "loadCompleted" || command == "getLocation";
}

// Finds the nearest controller, starting at the view itself and going up; null means the view
// hangs under none.
std::shared_ptr<ViewController> screenShowing(const View& view) {
    if (auto vc = view.viewController()) return vc;
    for (auto v = view.superview(); v; v = v->superview())
        if (auto vc = v->viewController()) return vc;
    return nullptr;
}

bool screenIsSettled(ViewController& screen) {
    // The loaded test comes first because asking for the view may create it.
    if (!screen.isViewLoaded() || screen.appearance() != ViewController::Appearance::Appeared) return false;
    auto window = screen.view()->window();
    if (!window || !window->shownAlerts().empty() || window->screensMoving()) return false;
    // The screen the window shows is this one, or a container holding it.
    const auto front = window->topViewController();
    for (auto c = screen.shared_from_this(); c; c = c->parentViewController())
        if (c == front) return true;
    return false;
}

// Holds are not counted: holding a command twice adds one entry, and a single release lifts it.
void OpenGate::hold(std::string_view command) {
    if (!isHeld(command)) held_.emplace_back(command);
}

void OpenGate::release(std::string_view command) { std::erase(held_, command); }

bool OpenGate::isHeld(std::string_view command) const {
    return std::find(held_.begin(), held_.end(), command) != held_.end();
}

// The order matters: page-only commands pass before the gate is looked at, so holding one of them
// has no effect here. A null gate holds nothing.
bool mayAct(const WebView& webView, std::string_view command, const OpenGate* gate) {
    if (talksWithPageOnly(command)) return true;
    if (gate && gate->isHeld(command)) return false;
    if (auto screen = screenShowing(webView)) return screenIsSettled(*screen);
    // A panel laid straight in the window lies in front of every screen.
    auto window = webView.window();
    return window && window->shownAlerts().empty() && !window->screensMoving();
}

// The result tells the web view whether to load the address. Bridge addresses give false even when
// the call is refused or has no command, as they name no page to load. An accepted command runs
// before this returns.
bool route(const WebView& webView, std::string_view address, bool rejoin, const Perform& perform,
           const OpenGate* gate) {
    const Call call = parse(address, rejoin);
    if (!call.isBridgeCall) return true;
    if (!call.hasCommand) return false;
    // A page or a frame from anywhere but our server gets no say over the application.
    if (!callIsFromServer(webView)) {
        std::fprintf(stderr, "web bridge: \"%s\" refused: the caller is not a page of the server\n",
                     call.command.c_str());
        return false;
    }
    // The second click of a double click: what the first one opens is open or on its way.
    if (!mayAct(webView, call.command, gate)) return false;
    if (perform) perform(call.command, call.argument);
    return false;
}

// No separator is put between host and path, so the caller supplies the leading slash.
std::string serverPageAddress(std::string_view pathAndQuery) {
    return "http://" + Bundle::main().string("baseUrl") + std::string(pathAndQuery);
}

// Only the argument is escaped; the function name goes in as it stands and must come from the
// application, not from page data.
std::string scriptCall(std::string_view function, std::string_view argument) {
    return std::string(function) + "(" + jsStringLiteral(argument) + ");";
}

std::string scriptCall(std::string_view function, const std::vector<std::string>& arguments) {
    std::string out(function);
    out += '(';
    for (size_t i = 0; i < arguments.size(); ++i) {
        // A comma goes before each argument but the first, and an empty list gives "name();".
        if (i) out += ',';
        out += jsStringLiteral(arguments[i]);
    }
    return out + ");";
}

// Only reads the address and runs nothing; the checks on the caller and on timing are made in
// route. A bridge address without a command sets isBridge and leaves call empty.
BridgeRequest readBridgeRequest(const std::string& url, bool joinRest) {
    BridgeRequest out;
    const Call call = parse(url, joinRest);
    out.isBridge = call.isBridgeCall;
    if (call.isBridgeCall && call.hasCommand) out.call = BridgeCall{call.command, call.argument};
    return out;
}

bool routePageNavigation(const WebView& web, const std::string& url, const std::function<void(const BridgeCall&)>& run,
                         bool joinRest, const OpenGate* gate) {
    // Capturing run by reference is enough because route calls the lambda before it returns and
    // does not keep it.
    return route(
        web, url, joinRest,
        [&run](const std::string& command, const std::string& argument) {
            if (run) run(BridgeCall{command, argument});
        },
        gate);
}

// True means the command was one of these three and needs no further handling, even when
// getSession had no web view to answer.
bool runLoadingOrSessionCommand(YTBaseViewController& screen, WebView* web, const BridgeCall& call) {
    const std::string& c = call.command;
    if (c == "showLoading") {
        screen.showLoadingOverlay();
    } else if (c == "closeLoading") {
        screen.hideLoadingOverlay();
    } else if (c == "getSession") {
        if (web) web->stringByEvaluatingJavaScriptFromString(sessionScript());
    } else {
        return false;
    }
    return true;
}

std::string sessionScript() { return scriptCall("setSession", net::UserIDTime()); }

}  // namespace WebBridge

// ---- the page screen ----

void YTPageScreenViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const Rect b = root->bounds();
    // With underBar set, the page starts below the bar and loses that much height.
    const double top = pageOptions.underBar ? kBarHeight : 0;
    webView = std::make_shared<WebView>(Rect{0, top, b.width(), b.height() - top});
    webView->scalesPageToFit = true;
    webView->scrollView()->bounces = false;
    webView->scrollView()->showsVerticalScrollIndicator = false;
    webView->setDelegate(std::dynamic_pointer_cast<WebViewDelegate>(shared_from_this()));
    // the bar, added by the screen afterwards or before, stays in front
    root->insertSubview(webView, 0);
}

void YTPageScreenViewController::viewDidDisappear(bool animated) {
    YTBaseViewController::viewDidDisappear(animated);
    removeKongBaiImageView();
    // Shown again, the page may answer again.
    answered_ = false;
}

void YTPageScreenViewController::loadPage(const std::string& pathAndQuery) {
    loadAddress(WebBridge::serverPageAddress(pathAndQuery));
}

void YTPageScreenViewController::loadAddress(const std::string& address) {
    // A fresh load gets a fresh chance to log in again; LoginSuccessful depends on this reset
    // happening here.
    reloadedAfterLogin_ = false;
    // Asking for the view runs viewDidLoad, which makes the web view, so a page can be loaded
    // before the screen is shown.
    if (!webView) view();
    webView->loadRequest(address);
    if (pageOptions.overlayOnLoad) showLoadingOverlay();
}

void YTPageScreenViewController::runScript(const std::string& script) {
    if (webView) webView->stringByEvaluatingJavaScriptFromString(script);
}

void YTPageScreenViewController::runScriptCall(std::string_view function, std::string_view argument) {
    runScript(WebBridge::scriptCall(function, argument));
}

bool YTPageScreenViewController::webViewShouldStartLoadWithRequest(WebView& web, const std::string& url,
                                                                   WebViewNavigationType) {
    if (pageOptions.placeholderOnDecision) removeKongBaiImageView();
    // Called for each address, bridge calls included, before it is known whether it will load.
    willDecideNavigation(url);
    return WebBridge::route(web, url, pageOptions.rejoin,
                            [this](const std::string& command, const std::string& argument) {
                                performCommand(command, argument);
                            });
}

// Handles the shared commands here and passes unknown ones to pageCommand. With overlayCommands
// off, the three overlay commands go to pageCommand too.
void YTPageScreenViewController::performCommand(const std::string& command, const std::string& argument) {
    const bool overlayCommand = command == "showLoading" || command == "showToast" || command == "closeLoading";
    // A screen that drives no overlay from its page may still take these as its own.
    if (overlayCommand && !pageOptions.overlayCommands) {
        pageCommand(command, argument);
    } else if (command == "showLoading") {
        if (pageOptions.overlayCommands) showLoadingOverlay();
    } else if (command == "showToast") {
        if (pageOptions.overlayCommands) {
            alertString(argument);
            if (pageOptions.toastHidesOverlay) hideLoadingOverlay();
        }
    } else if (command == "closeLoading") {
        if (pageOptions.overlayCommands) hideLoadingOverlay();
    } else if (command == "getSession") {
        runScriptCall(pageOptions.sessionFunction, net::UserIDTime());
    } else if (command == "loadCompleted") {
        loadCompleted(argument);
    } else if (command == "sendDataFromClient") {
        sendDataFromClient(argument);
    } else {
        pageCommand(command, argument);
    }
}

void YTPageScreenViewController::webViewDidFinishLoad(WebView& web) {
    if (pageOptions.loadsHideOverlay) hideLoadingOverlay();
    isLoadFinish = true;
    if (pageOptions.failurePlaceholder == PageScreenOptions::FailurePlaceholder::UntilFirstFinish)
        removeKongBaiImageView();
    // Comes last because a refusal puts the placeholder back, which the removal above would
    // otherwise undo.
    checkPageAnswer(web);
}

namespace {

// The server's error envelope ({"errCode" other than "0000", "msg"}), else null.
Value refusalIn(std::string_view text) {
    auto parsed = Value::parse(text);
    if (!parsed || !parsed->isObject()) return Value();
    const Value& code = (*parsed)["errCode"];
    // A missing or numeric errCode is no refusal, so ordinary JSON pages pass: {"errCode":"1001"}
    // is returned whole, {"errCode":"0000"} gives null.
    if (!code.isString() || code.stringValue().empty() || code.stringValue() == "0000") return Value();
    return *parsed;
}

}  // namespace

void YTPageScreenViewController::checkPageAnswer(WebView& web) {
    const std::string address = web.currentURL();
    if (address.empty() || address == "about:blank") return;
    // Without an engine page the text can be read directly and the check ends here; otherwise a
    // script fetches it and the answer comes through a callback.
    if (!web.hasEnginePage()) {
        if (Value failure = refusalIn(web.pageText()); !failure.isNull()) pageRefused(failure, address);
        return;
    }
    // The engine shows a JSON answer as a text document: read it only then.
    std::weak_ptr<YTPageScreenViewController> weak =
        std::static_pointer_cast<YTPageScreenViewController>(shared_from_this());
    // Held weakly, so a waiting callback does not keep the screen or its web view alive.
    std::weak_ptr<WebView> weakWeb = webView;
    web.evaluateJavaScript(
        "(document.contentType || '').indexOf('json') >= 0 && document.body ? document.body.innerText : ''",
        [weak, weakWeb, address](const std::string& text, const std::string& error) {
            auto me = weak.lock();
            auto web = weakWeb.lock();
            // The page may have moved on while the script ran; its text would then be blamed on
            // the wrong address.
            if (!me || !web || !error.empty() || web->currentURL() != address) return;
            if (Value failure = refusalIn(text); !failure.isNull()) me->pageRefused(failure, address);
        });
}

void YTPageScreenViewController::pageRefused(const Value& failure, const std::string& address) {
    std::fprintf(stderr, "page %s was refused by the server (%s)\n", address.c_str(),
                 failure["errCode"].stringValue().c_str());
    // Empties the page so that the raw error text does not stay on screen.
    if (webView) webView->loadHTMLString("");
    hideLoadingOverlay();
    addKongBaiImageView();
    // The exchange clears the flag whatever its value. If this load was already the retry after a
    // login, the login is skipped and the message shown, which stops an endless round of logins
    // and reloads.
    if (!std::exchange(reloadedAfterLogin_, false) && loginAgainIfLapsed(failure)) {
        lapsedPage_ = address;
        return;
    }
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTPageScreenViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (lapsedPage_.empty()) return;
    // Emptied before loading, so a later login does not load the same page again.
    const std::string again = std::exchange(lapsedPage_, std::string());
    loadAddress(again);
    // Must follow loadAddress, which clears the flag.
    reloadedAfterLogin_ = true;
}

void YTPageScreenViewController::webViewDidFailLoadWithError(WebView&, const std::string&) {
    if (pageOptions.loadsHideOverlay) hideLoadingOverlay();
    switch (pageOptions.failurePlaceholder) {
        case PageScreenOptions::FailurePlaceholder::Always: addKongBaiImageView(); break;
        case PageScreenOptions::FailurePlaceholder::UntilFirstFinish:
            // Once a page has finished, a later failure leaves it in view without a placeholder.
            if (!isLoadFinish) addKongBaiImageView();
            break;
        case PageScreenOptions::FailurePlaceholder::Never: break;
    }
}

// Broken JSON, arrays and plain values all come back as a null Value, so callers need a single
// test.
Value YTPageScreenViewController::jsonObject(const std::string& argument) {
    auto parsed = Value::parse(argument);
    if (!parsed || !parsed->isObject()) return Value();
    return *parsed;
}

void YTPageScreenViewController::answerOpener(const std::string& notification, const std::string& argument,
                                              bool hideOverlay) {
    // A second tap on the page's button answers again before the pop is over;
    // popping twice would take the opener away with its unsaved edits.
    if (answered_) return;
    auto nav = navigationController();
    // Leaves answered_ unset, so the page can still answer once this screen is on top again.
    if (nav && nav->topViewController().get() != this) return;
    // Set before posting, so an observer that causes another answer cannot get a second pop.
    answered_ = true;
    if (hideOverlay) hideLoadingOverlay();
    Value info = jsonObject(argument);
    // Observers get the parsed fields and the raw text under "json". An argument that is no object
    // is still announced, with a null info.
    if (info.isObject()) info.set("json", argument);
    // Posted before the pop, so observers have the data before the opener comes back into view.
    NotificationCenter::defaultCenter().post(notification, info);
    if (nav) nav->popViewControllerAnimated(true);
}
