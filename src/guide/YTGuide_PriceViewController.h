#pragma once
// The price rule of an offering, set on the server's page: the page gets the
// current rule when it has loaded, "保存" asks it for the finished rule, and
// its answer goes back to the opener as "YTGuide_PriceViewController"
// (user info: the page's JSON object plus "json", the rule text as sent).

#include <optional>
#include <string>

#include "screenkit/WebBridge.h"

class YTGuide_PriceViewController : public YTPageScreenViewController {
public:
    PLAT_CLASS_NAME(YTGuide_PriceViewController)
    static constexpr const char* kAnswerNotification = "YTGuide_PriceViewController";
    static constexpr const char* kPagePath = "/pages/wap/page/app/guide-rule-price.jsp";

    YTGuide_PriceViewController();

    std::string jiemianStr;                // the bar title
    std::optional<std::string> moneyJSON;  // the current rule; none for an offering without one

    void viewDidLoad() override;
    void PreservationClick(plat::ViewPtr sender) override;
    void loadCompleted(const std::string& argument) override;
    void sendDataFromClient(const std::string& argument) override;
    // The page drives no overlay here; its toasts still show.
    void performCommand(const std::string& command, const std::string& argument) override;
};
