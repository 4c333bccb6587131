/*
 * Shows the signed-in guide's server-made list page and opens a native editor over it, empty from
 * the bar button or filled in from a call by the page. Both ways go through openEditor, which
 * pushes the editor and then waits for its saved notification. That notification reloads the page
 * and ends the wait, so each opening subscribes again.
 */
#include "guide/YTServiceManagementViewController.h"

#include "guide/YTService_IncreaseViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

YTServiceManagementViewController::YTServiceManagementViewController() {
    // Only the text up to a further "://" belongs to a call.
    pageOptions.rejoin = false;
}

std::string YTServiceManagementViewController::pagePath() {
    return "/service15/jsp/guide/list?guide_id=" + percentEncode(net::SignedInState::userField("uid"));
}

void YTServiceManagementViewController::viewDidLoad() {
    YTPageScreenViewController::viewDidLoad();
    view()->addSubview(addNav("服务管理", kLeftBack, kRightText));
    nav_rightBtn->setTitle("新增服务");
    nav_rightBtn->setImage(imageNamed(""));
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    webView->setBackgroundColor(Color::rgb(210, 210, 210));
    loadPage(pagePath());
}

void YTServiceManagementViewController::openEditor(std::shared_ptr<YTService_IncreaseViewController> editor) {
    if (auto nav = navigationController()) nav->pushViewController(editor, true);
    std::weak_ptr<YTServiceManagementViewController> weak =
        std::static_pointer_cast<YTServiceManagementViewController>(shared_from_this());
    auto owner = weak_from_this().lock();
    // Removing first leaves one registration when an earlier editor was left without saving.
    NotificationCenter::defaultCenter().removeObserver(owner.get(), kSavedNotification);
    // The weak pointer keeps the stored closure from holding this screen alive.
    NotificationCenter::defaultCenter().addObserver(owner, kSavedNotification, [weak](const Notification&) {
        if (auto me = weak.lock()) me->IncreaseNotif();
    });
}

void YTServiceManagementViewController::PreservationClick(ViewPtr) {
    openEditor(std::make_shared<YTService_IncreaseViewController>());
}

void YTServiceManagementViewController::IncreaseNotif() {
    if (webView) webView->reload();
    NotificationCenter::defaultCenter().removeObserver(this, kSavedNotification);
}

void YTServiceManagementViewController::sendDataFromClient(const std::string& argument) {
    const Value dic = jsonObject(argument);
    auto editor = std::make_shared<YTService_IncreaseViewController>();
    const Value& id = dic["id"];
    // The id may be text or a number; with anything else serviceID stays empty and the editor
    // treats the service as new.
    if (id.isString() || id.isNumber()) editor->serviceID = id.stringValue();
    editor->serviceStatc = dic["status"];
    openEditor(editor);
}
