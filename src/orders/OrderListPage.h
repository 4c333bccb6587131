#pragma once
// What the traveller's and the guide's order lists share: a server page under
// the "我的订单" bar whose calls open the screens of one order, and which
// reopens on the tab that "daojishi" names once an order it opened changed.

#include <string>

#include "platform/foundation/NotificationCenter.h"
#include "screenkit/WebBridge.h"

class OrderListPage : public YTPageScreenViewController {
public:
    PLAT_CLASS_NAME(OrderListPage)
    ~OrderListPage() override;

    void viewDidLoad() override;
    void DaoJiShiNotif(const plat::Notification& note);

    // The first-load path and query of this list.
    std::string pagePath() const;
    // The same followed by "&tabIndex=" and the tab.
    std::string reloadPath(const std::string& status) const;
    bool observingDaoJiShi() const { return observing_; }

protected:
    virtual std::string listPath() const = 0;
    virtual bool isGuideList() const = 0;
    // Opens the order detail (registers for "daojishi" first).
    void openOrderDetail(const std::string& argument);
    // Opens the chat with the person of the argument; nameKey names the
    // argument's key that becomes the record's "realName".
    void openChat(const std::string& argument, const char* nameKey);
    void observeDaoJiShi();
    // The refund information of {"orderid", "status", "order_type"}.
    void openRefundInformation(const std::string& argument);
    // The itinerary of the order of the argument, seen as the role names it.
    void openItinerary(const std::string& argument, const std::string& role);
    // The guide's itinerary editor ("制定" or "修改"); registers for "daojishi".
    void openItineraryEditor(const std::string& argument, const std::string& mode);

private:
    bool observing_ = false;
};
