/*
 * Runs the mall's web page and carries out the commands it sends. viewDidLoad loads pagePath, and
 * pageCommand then turns the page's requests into native actions: a chat, a copied text or a
 * review form. Opening the form also subscribes to kRefreshNotification; when that arrives,
 * realdWeb reloads the page and unsubscribes.
 */
#include "account/YTMallViewController.h"

#include <cstdio>

#include "account/YTMallEvaluationViewController.h"
#include "chat/ChatViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Pasteboard.h"
#include "rules/ChatRecords.h"

using namespace plat;

YTMallViewController::YTMallViewController() {
    pageOptions.underBar = false;
    pageOptions.sessionFunction = "WAP.setSession";
}

// Covers the case where a review form was opened but no review was stored, so realdWeb never
// removed the registration.
YTMallViewController::~YTMallViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

std::string YTMallViewController::pagePath() {
    return "/integral/integralQueryCom?userId=" + percentEncode(net::SignedInState::userField("uid"));
}

void YTMallViewController::viewDidLoad() {
    YTPageScreenViewController::viewDidLoad();
    backBtn = std::make_shared<Button>(Rect{0, 22, 50, 40});
    backBtn->setImage(imageNamed("icon_fhano(1)"));
    backBtn->imageView()->setContentMode(ContentMode::Center);
    backBtn->accessibilityIdentifier = kBackButtonId;
    backBtn->addTarget(this, &YTMallViewController::backClick, TouchUpInside);
    // Added after the base class has set up its views, so the button lies on top of them.
    view()->addSubview(backBtn);
    loadPage(pagePath());
}

// While the page has history the early return keeps the screen open; it is popped only when there
// is nothing to go back to.
void YTMallViewController::backClick(ViewPtr sender) {
    if (webView && webView->canGoBack()) {
        webView->goBack();
        WebView::sharedURLCache().removeAllCachedResponses();
        return;
    }
    if (auto nav = navigationController())
        nav->popViewControllerAnimated(true);
}

void YTMallViewController::willDecideNavigation(const std::string& url) {
    // Mall pages change with every order; never show a stored copy.
    WebView::sharedURLCache().removeAllCachedResponses();
    std::fprintf(stderr, "执行交互 str == %s\n", url.c_str());
}

// True means the command was dealt with, even if nothing opens: a signed-out user gets the log-in
// alert, and an empty account list ends quietly. False reports a name not handled here.
bool YTMallViewController::pageCommand(const std::string& command, const std::string& argument) {
    if (command == "goToTuiJian") {
        hideLoadingOverlay();
    } else if (command == "chatWithKeFu") {
        if (!net::SignedInState::isSignedIn()) {
            alertShowLoginMsg();
            return true;
        }
        const auto accounts = chatrecords::ServiceChatAccountList();
        if (accounts.empty())
            return true;
        if (auto nav = navigationController())
            nav->pushViewController(ChatViewController::initWithChatter(accounts.front(), false), true);
    } else if (command == "addComment") {
        auto form = std::make_shared<YTMallEvaluationViewController>();
        form->dataDic = jsonObject(argument);
        if (auto nav = navigationController())
            nav->pushViewController(form, true);
        auto& center = NotificationCenter::defaultCenter();
        // Dropping any earlier registration first keeps a single one; two addComment commands
        // would otherwise leave two.
        center.removeObserver(static_cast<const ViewController*>(this), kRefreshNotification);
        // The block holds the screen weakly, so it does not keep a closed mall alive.
        std::weak_ptr<YTMallViewController> weak = std::static_pointer_cast<YTMallViewController>(shared_from_this());
        center.addObserver(shared_from_this(), kRefreshNotification, [weak](const Notification& n) {
            if (auto me = weak.lock())
                me->realdWeb(n);
        });
    } else if (command == "appCopy") {
        alertString("复制成功");
        Pasteboard::general().setString(plat::format("%@", argument));
    } else {
        return false;
    }
    return true;
}

void YTMallViewController::realdWeb(const Notification&) {
    if (webView)
        webView->reload();
    // One registration serves one refresh; the next addComment registers again.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this), kRefreshNotification);
}
