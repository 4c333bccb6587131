/*
 * Shows the guide's list of free-travel lines as a web page and opens the native editor from it.
 * The right-hand button opens an empty editor, and a call from the page opens the editor with the
 * id it passes. Opening the editor also registers for the saved notification, and when that
 * arrives the page is reloaded once and the registration dropped.
 */
#include "earlier/guide_centre/YTFreeManagementViewController.h"

#include <memory>
#include <string>

#include "earlier/guide_centre/YTFree_IncreaseViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "screenkit/WebBridge.h"

using namespace plat;

namespace earlier {

YTFreeManagementViewController::YTFreeManagementViewController() {
    // Only the text up to a further "://" belongs to a call.
    pageOptions.rejoin = false;
}

YTFreeManagementViewController::~YTFreeManagementViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

std::string YTFreeManagementViewController::pagePath() {
    return "/arealine/guide/all/list?guide_uid=" + percentEncode(net::SignedInState::userField("uid"));
}

void YTFreeManagementViewController::viewDidLoad() {
    YTPageScreenViewController::viewDidLoad();
    view()->addSubview(addNav("自由行管理", kLeftBack, kRightText));
    // addNav must run first, as it supplies the right button that is restyled here.
    nav_rightBtn->setTitle("新增");
    nav_rightBtn->setImage(nullptr);
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    if (webView) webView->setBackgroundColor(Color::rgb(210, 210, 210));
    loadPage(pagePath());
}

// Shared by both ways in; an empty freeID stands for a new line.
void YTFreeManagementViewController::openEditor(const std::string& freeID) {
    auto editor = std::make_shared<YTFree_IncreaseViewController>();
    editor->freeID = freeID;
    if (auto nav = navigationController()) nav->pushViewController(editor, true);
    auto owner = weak_from_this().lock();
    std::weak_ptr<YTFreeManagementViewController> weak =
        std::static_pointer_cast<YTFreeManagementViewController>(owner);
    auto& center = NotificationCenter::defaultCenter();
    // Removing before adding keeps one registration even when earlier editors were left without
    // saving, so a save causes a single reload.
    center.removeObserver(owner.get(), kSavedNotification);
    center.addObserver(owner, kSavedNotification, [weak](const Notification&) {
        if (auto me = weak.lock()) me->IncreaseNotif();
    });
}

void YTFreeManagementViewController::PreservationClick(ViewPtr) { openEditor(""); }

void YTFreeManagementViewController::sendDataFromClient(const std::string& argument) { openEditor(argument); }

// One-shot: the registration ends here and the next openEditor makes a new one.
void YTFreeManagementViewController::IncreaseNotif() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this), kSavedNotification);
    if (webView) webView->reload();
}

}  // namespace earlier
