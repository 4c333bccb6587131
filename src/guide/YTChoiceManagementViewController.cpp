/*
 * Puts the server's list of guide lines on screen and opens a native editor over it.
 * PreservationClick and sendDataFromClient both end in openEditor, the first with an empty Value,
 * the second with the JSON object the page hands over. openEditor also registers for the save
 * notification; when that arrives, IncreaseNotif has the page refresh its own list by script, so
 * loadPage is not run again.
 */
#include "guide/YTChoiceManagementViewController.h"

#include "guide/YTNewFeaturedViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

YTChoiceManagementViewController::YTChoiceManagementViewController() {
    // Only the text up to a further "://" belongs to a call.
    pageOptions.rejoin = false;
}

std::string YTChoiceManagementViewController::pagePath() {
    return "/pages/wap/page/app/guide-manage-line.jsp?accid=" + percentEncode(net::SignedInState::userField("uid"));
}

void YTChoiceManagementViewController::viewDidLoad() {
    YTPageScreenViewController::viewDidLoad();
    view()->addSubview(addNav("精选管理", kLeftBack, kRightText));
    nav_rightBtn->setTitle("新增");
    nav_rightBtn->setImage(imageNamed(""));
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    webView->setBackgroundColor(Color::rgb(210, 210, 210));
    loadPage(pagePath());
}

void YTChoiceManagementViewController::openEditor(const Value& gameDic) {
    auto editor = std::make_shared<YTNewFeaturedViewController>();
    editor->gameDic = gameDic;
    if (auto nav = navigationController()) nav->pushViewController(editor, true);
    // One registration for the screen's life: any later save reloads the list.
    auto owner = weak_from_this().lock();
    // Each opening drops the earlier registration before adding a new one; otherwise a second
    // opening would leave two observers and one save would run the reload script twice.
    if (NotificationCenter::defaultCenter().observerCount(kSavedNotification) > 0)
        NotificationCenter::defaultCenter().removeObserver(owner.get(), kSavedNotification);
    // Held weakly so that the closure does not keep the screen alive.
    std::weak_ptr<YTChoiceManagementViewController> weak =
        std::static_pointer_cast<YTChoiceManagementViewController>(shared_from_this());
    NotificationCenter::defaultCenter().addObserver(owner, kSavedNotification, [weak](const Notification&) {
        if (auto me = weak.lock()) me->IncreaseNotif();
    });
}

void YTChoiceManagementViewController::PreservationClick(ViewPtr) { openEditor(Value()); }

void YTChoiceManagementViewController::IncreaseNotif() { runScript("WAP.guideManageLineLoad();"); }

void YTChoiceManagementViewController::sendDataFromClient(const std::string& argument) {
    openEditor(jsonObject(argument));
}
