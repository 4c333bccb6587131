#pragma once
// The points mall: the server's page of goods and the user's mall orders over
// the whole screen, with a back button laid over it. The page opens the
// customer-service chat, copies texts and opens the review form of an order.

#include "platform/foundation/NotificationCenter.h"
#include "screenkit/WebBridge.h"

class YTMallViewController : public YTPageScreenViewController {
public:
    PLAT_CLASS_NAME(YTMallViewController)
    static constexpr const char* kRefreshNotification = "shuaxinWeb";

    YTMallViewController();
    ~YTMallViewController() override;

    void viewDidLoad() override;
    // Back through the page's own history first, then off the stack.
    void backClick(plat::ViewPtr sender) override;
    plat::ButtonPtr backBtn;

    void willDecideNavigation(const std::string& url) override;
    bool pageCommand(const std::string& command, const std::string& argument) override;
    // A review was stored: reload the page, stop listening.
    void realdWeb(const plat::Notification& n);

    // "/integral/integralQueryCom?userId=<uid>", the uid percent-encoded.
    static std::string pagePath();
};
