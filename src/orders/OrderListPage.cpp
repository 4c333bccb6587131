/*
 * Shows an order list as a server page in the web view and opens native screens for its entries.
 * The openers parse a JSON argument and do nothing further when it is no object or lacks the id
 * they need; otherwise they fill in the next screen's fields before pushing it, or hand the person
 * on to the chat helper. Opening an order detail or the itinerary editor also registers for
 * "daojishi". When that arrives, the page ends the registration and reloads with the status it
 * carried, so the next change needs a new opening to be noticed.
 */
#include "orders/OrderListPage.h"

#include "discover/GuidePageSupport.h"
#include "net/SignedInState.h"
#include "orders/YTBackOrderDetailsViewController.h"
#include "orders/YTChoiceOrderDetailsViewController.h"
#include "orders/YTFormulateTripViewController.h"
#include "orders/YTOrderDetails15ViewController.h"
#include "orders/YTSeeTripViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"

using namespace plat;

OrderListPage::~OrderListPage() {
    // Removed by observer without a name, so a "daojishi" registration still waiting ends with the
    // page.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void OrderListPage::viewDidLoad() {
    YTPageScreenViewController::viewDidLoad();
    view()->addSubview(addNav("我的订单", kLeftBack, kNone));
    if (webView) webView->setBackgroundColor(Color::rgb(210, 210, 210));
    loadPage(pagePath());
}

std::string OrderListPage::pagePath() const {
    // The uid is a query value: escaped so it cannot add a parameter.
    return listPath() + "?uid=" + percentEncode(net::SignedInState::userField("uid"));
}

std::string OrderListPage::reloadPath(const std::string& status) const {
    return pagePath() + "&tabIndex=" + percentEncode(status);
}

void OrderListPage::observeDaoJiShi() {
    // One registration is enough: the first change reloads and ends it.
    if (observing_) return;
    observing_ = true;
    // The handler stays with the notification center until it is removed; a strong pointer in it
    // would keep the page alive and its destructor from running.
    std::weak_ptr<OrderListPage> weak = std::static_pointer_cast<OrderListPage>(shared_from_this());
    NotificationCenter::defaultCenter().addObserver(self(), "daojishi", [weak](const Notification& n) {
        if (auto me = weak.lock()) me->DaoJiShiNotif(n);
    });
}

void OrderListPage::DaoJiShiNotif(const Notification& note) {
    std::string status = note.userInfo["Status"].stringValue();
    // The registration and the flag end together. With the flag left set, the next
    // observeDaoJiShi() would return early and a later change would go unnoticed.
    NotificationCenter::defaultCenter().removeObserver(this, "daojishi");
    observing_ = false;
    // The page may ask for the overlay itself; the reload puts none on.
    if (webView) webView->loadRequest(WebBridge::serverPageAddress(reloadPath(status)));
}

void OrderListPage::openOrderDetail(const std::string& argument) {
    Value order = jsonObject(argument);
    if (!order.isObject()) return;
    std::string id = order["id"].stringValue();
    if (id.empty()) return;  // no order, no screen
    observeDaoJiShi();
    ViewControllerPtr detail;
    // Type 3 selects the featured-line screen; any other value falls through to the services
    // screen.
    if (order["order_type"].intValue() == 3) {
        auto d = std::make_shared<YTChoiceOrderDetailsViewController>();
        d->orderID = id;
        d->isGuide = isGuideList();
        detail = d;
    } else {
        auto d = std::make_shared<YTOrderDetails15ViewController>();
        d->orderID = id;
        d->isGuide = isGuideList();
        detail = d;
    }
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

void OrderListPage::openChat(const std::string& argument, const char* nameKey) {
    Value person = jsonObject(argument);
    if (!person.isObject()) return;
    // Tested before the chat id is read, so the user's own entry gets the alert even when its
    // hx_id is empty.
    if (person["uid"].stringValue() == net::SignedInState::userField("uid")) {
        alertString("不能与自己聊天");
        return;
    }
    std::string chatter = person["hx_id"].stringValue();
    if (chatter.empty()) return;
    discover::openChatWithPartner(*this, chatter, person, {"uid", nameKey, "area_city", "back_order", "accType", "icon"});
}

void OrderListPage::openRefundInformation(const std::string& argument) {
    Value order = jsonObject(argument);
    if (!order.isObject() || order["orderid"].stringValue().empty()) return;
    auto info = std::make_shared<YTBackOrderDetailsViewController>();
    // Only the id and the state: the lists know no description.
    info->guideDic = Value::object({{"id", order["orderid"].stringValue()}, {"status", order["status"].stringValue()}});
    // Tells the refund screen which layout of the order's content to read: a list of lines or a
    // guide with a city.
    info->isChoice = order["order_type"].intValue() == 3;
    if (auto nav = navigationController()) nav->pushViewController(info, true);
}

void OrderListPage::openItinerary(const std::string& argument, const std::string& role) {
    Value order = jsonObject(argument);
    if (!order.isObject() || order["id"].stringValue().empty()) return;
    auto trip = std::make_shared<YTSeeTripViewController>();
    trip->guidDic = order;
    trip->GuidStr = role;
    if (auto nav = navigationController()) nav->pushViewController(trip, true);
}

void OrderListPage::openItineraryEditor(const std::string& argument, const std::string& mode) {
    Value order = jsonObject(argument);
    if (!order.isObject() || order["id"].stringValue().empty()) return;
    // The editor posts "daojishi" with Status "1" after a successful submission, which makes this
    // page load pagePath() + "&tabIndex=1".
    observeDaoJiShi();
    auto editor = std::make_shared<YTFormulateTripViewController>();
    editor->guidDic = order;
    editor->jiemianCtr = mode;
    if (auto nav = navigationController()) nav->pushViewController(editor, true);
}
