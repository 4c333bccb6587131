/*
 * Shows a server page whose address is rebuilt from the signed-in uid and the current tab whenever
 * it is loaded. The page's two commands push a detail screen and record in isChoice which tab they
 * belong to. On the way back viewWillAppear loads the page again, and pagePath turns that flag
 * into tabIndex, so the user lands on the tab they left.
 */
#include "account/YTCollectViewController.h"

#include "discover/YTChoiceDetailViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/Text.h"

using namespace plat;

YTCollectViewController::YTCollectViewController() {
    pageOptions.rejoin = true;
    pageOptions.toastHidesOverlay = true;
    pageOptions.placeholderOnDecision = true;
    // the page puts the overlay up itself when it wants one
    pageOptions.overlayOnLoad = false;
    pageOptions.failurePlaceholder = PageScreenOptions::FailurePlaceholder::UntilFirstFinish;
}

void YTCollectViewController::viewDidLoad() {
    YTPageScreenViewController::viewDidLoad();
    view()->addSubview(addNav("我的收藏", kLeftBack, kNone));
    isChoice = true;
}

void YTCollectViewController::viewWillAppear(bool animated) {
    YTPageScreenViewController::viewWillAppear(animated);
    // Back after a swipe let go short the page is still where it was read.
    if (!appearsWithoutHavingLeft()) loadPage(pagePath());
}

// For uid 42 on the guides tab this gives "/Collect15/serverList?uid=42&tabIndex=1".
std::string YTCollectViewController::pagePath() const {
    const std::string uid = format("%@", net::SignedInState::user()["uid"]);
    return "/Collect15/serverList?uid=" + percentEncode(uid) + "&tabIndex=" + (isChoice ? "0" : "1");
}

// Returns true for a command handled here and false for one it does not know. Without a navigation
// controller a known command still counts as handled and still sets the tab.
bool YTCollectViewController::pageCommand(const std::string& command, const std::string& argument) {
    auto nav = navigationController();
    if (command == "toGame") {
        isChoice = true;
        auto detail = std::make_shared<YTChoiceDetailViewController>();
        detail->dataDic = jsonObject(argument);
        if (nav) nav->pushViewController(detail, true);
        return true;
    }
    if (command == "toXiao9") {
        isChoice = false;
        auto guide = std::make_shared<YTTravelGuideDetailViewController>();
        guide->guideDic = Value::object({{"id", argument}});
        if (nav) nav->pushViewController(guide, true);
        return true;
    }
    return false;
}
