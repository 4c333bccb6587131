#pragma once
// The traveller's order list (a server page).

#include "orders/OrderListPage.h"

class YTOrder15ViewController : public OrderListPage {
public:
    PLAT_CLASS_NAME(YTOrder15ViewController)
    bool pageCommand(const std::string& command, const std::string& argument) override;

protected:
    std::string listPath() const override { return "/personal/queryOrderList"; }
    bool isGuideList() const override { return false; }

private:
    // "goToComment": the rating of the order of the argument.
    void openRating(const std::string& argument);
};
