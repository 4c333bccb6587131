#include "guide/YTCancellationViewController.h"

#include "guide/YTCustomizeCancellationViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/Text.h"

using namespace plat;

YTCancellationViewController::YTCancellationViewController() {
    // This page never covers itself; a failed load shows nothing.
    pageOptions.overlayCommands = false;
    pageOptions.overlayOnLoad = false;
    pageOptions.loadsHideOverlay = false;
    pageOptions.failurePlaceholder = PageScreenOptions::FailurePlaceholder::Never;
    pageOptions.placeholderOnDecision = false;
    // A command's argument ends at its first "://".
    pageOptions.rejoin = false;
}

std::string YTCancellationViewController::pagePath() const {
    // Both values are query values: escaped so neither can add a parameter.
    return "/Guide15/queryBack?uid=" + percentEncode(net::SignedInState::userField("uid")) +
           "&back_order_id=" + percentEncode(back_order);
}

void YTCancellationViewController::viewDidLoad() {
    YTPageScreenViewController::viewDidLoad();
    view()->addSubview(addNav("退订政策", kLeftBack, kNone));
    if (webView) webView->setBackgroundColor(Color::rgb(210, 210, 210));
}

void YTCancellationViewController::viewWillAppear(bool animated) {
    YTPageScreenViewController::viewWillAppear(animated);
    // Back after a swipe let go short the page keeps its place and its choice.
    if (!appearsWithoutHavingLeft()) loadPage(pagePath());
}

bool YTCancellationViewController::pageCommand(const std::string& command, const std::string& argument) {
    if (command == "showToast") {
        alertString(argument);
        return true;
    }
    if (command == "choose") {
        Value policy = jsonObject(argument);
        if (!policy.isObject()) return true;
        // The id is kept as text, whatever JSON type the page used.
        policy.set("id", policy["id"].stringValue());
        if (cancellationBlock) cancellationBlock(policy);
        if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
        return true;
    }
    if (command == "add") {
        if (auto nav = navigationController())
            nav->pushViewController(std::make_shared<YTCustomizeCancellationViewController>(), true);
        return true;
    }
    return false;
}
