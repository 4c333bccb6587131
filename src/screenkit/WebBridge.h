#pragma once
// The bridge through which a server page calls the screen that shows it: the
// page navigates to "objc://<command>?/?<argument>", the screen refuses that
// load and acts on the command, and may run a script back in the page.
// YTPageScreenViewController is the shared page screen: a server page in a web
// view under the 64-point bar, with the loading overlay and the load-failed
// placeholder, answering the common commands.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/WebView.h"
#include "screenkit/YTBaseViewController.h"

// `text` as a single-quoted script string literal, quotes included:
// backslash, quotes, control characters, "<" and the line separators are
// escaped, so a value can never end the literal (nor a script element around
// it) and run as script. Every value put into a script goes through this.
std::string jsStringLiteral(std::string_view text);

namespace WebBridge {

// Percent escapes decoded as UTF-8 ("+" stays "+"); nullopt when an escape is
// malformed or the decoded bytes are not UTF-8.
std::optional<std::string> decodeAddress(std::string_view address);

struct Call {
    // The decoded address has the scheme "objc": the web view must not load it.
    bool isBridgeCall = false;
    // "?/?" was present: command and argument are meaningful.
    bool hasCommand = false;
    std::string command;
    // Text after the first "?/?", up to a second "?/?".
    std::string argument;
};

// Reads a navigation's address. `rejoin`: the argument may hold "://"
// (the parts after the scheme are joined again); otherwise it ends at the next
// "://". An address that does not decode is no bridge call.
Call parse(std::string_view address, bool rejoin);

// "host[:port]" of the bundle setting "baseUrl" (scheme and path dropped).
std::string serverHost();
// The address is http(s) on the configured server host (port included).
bool isServerAddress(std::string_view address);
// The page the web view shows was loaded (after redirects) from the
// configured server.
bool pageIsFromServer(const plat::WebView& webView);
// The navigation being decided comes from the server: the page shown and
// every document that may have asked (its frames included, after redirects)
// are pages of the configured server. Only then are bridge calls obeyed.
bool callIsFromServer(const plat::WebView& webView);

// ---- one act per click ----
// The window hands every queued click to a page before the run loop turns, so
// the second click of a double click can reach the page before the first
// one's call is acted on, and the page calls twice. A call that only talks
// with the page (talksWithPageOnly) is always acted on. Any other opens a
// screen or an overlay, or leaves the screen: it is acted on only while the
// screen showing the page is settled and what the same command opened before
// is not pending (OpenGate); else it is dropped, what it would open being open
// or on its way.

// The loading overlay, a toast, the session, the page's load, the place.
bool talksWithPageOnly(std::string_view command);
// The screen whose view holds `view` (the nearest one up its superviews).
std::shared_ptr<plat::ViewController> screenShowing(const plat::View& view);
// The screen is in front and still: shown in a window that shows it (or a
// container holding it) in front, with no alert up and no screen coming in or
// going.
bool screenIsSettled(plat::ViewController& screen);

// What a screen's page opened and is not over: a call whose screen or overlay
// comes after a request (while the request is out), or an overlay over the
// page (while it is open). Its command's further calls are dropped until the
// screen releases it; the page's other commands act as ever.
class OpenGate {
public:
    void hold(std::string_view command);
    void release(std::string_view command);
    bool isHeld(std::string_view command) const;

private:
    std::vector<std::string> held_;
};

// The command may be acted on now (see above); gate may be null. A page in a
// panel laid straight in the window is settled while the window is.
bool mayAct(const plat::WebView& webView, std::string_view command, const OpenGate* gate);

using Perform = std::function<void(const std::string& command, const std::string& argument)>;
// The one decision every view showing a server page makes on a navigation:
// an "objc" address is never loaded, and its command reaches `perform` only
// when the call comes from the configured server (callIsFromServer) and may
// act now (mayAct). True when the web view may load the address.
bool route(const plat::WebView& webView, std::string_view address, bool rejoin, const Perform& perform,
           const OpenGate* gate = nullptr);
// "http://" + "baseUrl" + pathAndQuery. Values inside pathAndQuery must
// already be encoded with plat::percentEncode.
std::string serverPageAddress(std::string_view pathAndQuery);
// "<function>(<jsStringLiteral(argument)>, ...);", e.g. "setSession('...');".
std::string scriptCall(std::string_view function, std::string_view argument);
std::string scriptCall(std::string_view function, const std::vector<std::string>& arguments);

// The same reading as a screen's own call: a command and its argument.
struct BridgeCall {
    std::string command;
    std::string argument;
};

// What a page navigation is: not a bridge call (load it), a bridge call that
// carries a command and an argument, or a malformed bridge call (cancel it).
struct BridgeRequest {
    bool isBridge = false;
    std::optional<BridgeCall> call;
};

// The web bridge's reading of an address. joinRest: everything after the
// scheme is joined again with "://", so an argument may hold "://"; otherwise
// only the text up to the next "://" is read. A call needs "?/?".
BridgeRequest readBridgeRequest(const std::string& url, bool joinRest = true);

// A detail page's navigation, through the web bridge's one rule
// (route): a bridge call goes to run, only while the page in web
// comes from the configured server, and is never loaded. True when the page
// should load the address. joinRest as for readBridgeRequest.
bool routePageNavigation(const plat::WebView& web, const std::string& url,
                         const std::function<void(const BridgeCall&)>& run, bool joinRest = true,
                         const OpenGate* gate = nullptr);

// The loading overlay and session calls every detail page makes (showLoading,
// closeLoading, getSession into web); false for any other command.
bool runLoadingOrSessionCommand(YTBaseViewController& screen, plat::WebView* web, const BridgeCall& call);

// "setSession('…');" with the web session text.
std::string sessionScript();

}  // namespace WebBridge

// How one page screen differs in the common handling (see the table of
// screens that show server pages).
struct PageScreenOptions {
    bool rejoin = true;             // the argument may contain "://"
    bool toastHidesOverlay = true;  // showToast also hides the loading overlay
    // Every navigation decision removes the load-failed placeholder.
    bool placeholderOnDecision = true;
    // showLoading / showToast / closeLoading drive the overlay and toast;
    // when false they go to pageCommand like any other command.
    bool overlayCommands = true;
    // loadPage shows the overlay right after the load starts.
    bool overlayOnLoad = true;
    // Finished and failed loads hide the overlay.
    bool loadsHideOverlay = true;
    enum class FailurePlaceholder { Always, UntilFirstFinish, Never };
    FailurePlaceholder failurePlaceholder = FailurePlaceholder::Always;
    // Under the 64-point bar; false: the web view fills the whole view.
    bool underBar = true;
    // Script function answering getSession ("WAP.setSession" on the mall).
    std::string sessionFunction = "setSession";
};

class YTPageScreenViewController : public YTBaseViewController, public plat::WebViewDelegate {
public:
    PLAT_CLASS_NAME(YTPageScreenViewController)

    // Set before the view loads (in the subclass's constructor).
    PageScreenOptions pageOptions;
    plat::WebViewPtr webView;
    // A load of the page has finished.
    bool isLoadFinish = false;

    // Makes the web view (delegate this screen, scales to fit, no bounce, no
    // vertical indicator) behind every other view, under the bar unless
    // pageOptions.underBar is false. Subclasses then add their bar and load.
    void viewDidLoad() override;
    // Removes the load-failed placeholder.
    void viewDidDisappear(bool animated) override;

    // Loads WebBridge::serverPageAddress(pathAndQuery).
    void loadPage(const std::string& pathAndQuery);
    // Loads a whole address (shows the overlay when pageOptions say so).
    void loadAddress(const std::string& address);
    // Evaluates a script in the page's web view.
    void runScript(const std::string& script);
    // runScript(WebBridge::scriptCall(function, argument)).
    void runScriptCall(std::string_view function, std::string_view argument);

    // ---- web view delegate ----
    bool webViewShouldStartLoadWithRequest(plat::WebView& webView, const std::string& url,
                                           plat::WebViewNavigationType type) override;
    void webViewDidFinishLoad(plat::WebView& webView) override;
    void webViewDidFailLoadWithError(plat::WebView& webView, const std::string& error) override;

    // ---- hooks for the screens ----
    // Before anything else of every navigation decision (after the placeholder
    // removal); the mall empties the URL cache here.
    virtual void willDecideNavigation(const std::string& url) {}
    // The page's own commands; true when the command was one of them.
    virtual bool pageCommand(const std::string& command, const std::string& argument) { return false; }
    // Default: nothing.
    virtual void loadCompleted(const std::string& argument) {}
    // Default: not handled.
    virtual void sendDataFromClient(const std::string& argument) {}
    // Acts on one call of a page already checked: the common commands as the
    // options say, then pageCommand. Unknown commands do nothing.
    virtual void performCommand(const std::string& command, const std::string& argument);

    // The "answers its opener" shape of sendDataFromClient: optionally hides
    // the overlay, posts `notification` with the argument's JSON object plus
    // "json" (the argument text) as user info (none when not an object), pops.
    // An opening takes one answer: later ones, and any while the page is not on
    // top, post nothing and pop nothing.
    void answerOpener(const std::string& notification, const std::string& argument, bool hideOverlay);
    // The argument as a JSON object; null when it is not one.
    static plat::Value jsonObject(const std::string& argument);

    // A page lapsed by the server is loaded again once the silent re-login succeeded.
    void LoginSuccessful(const plat::Value& answer) override;

private:
    // The server answered the page with its error envelope instead of the
    // page: never drawn as the page's text; a lapsed log-in takes the
    // re-login road, any other failure is said.
    void checkPageAnswer(plat::WebView& web);
    void pageRefused(const plat::Value& failure, const std::string& address);
    bool answered_ = false;
    std::string lapsedPage_;  // the address to load again after the re-login
    bool reloadedAfterLogin_ = false;  // a page lapsing again after it takes no second re-login
};
