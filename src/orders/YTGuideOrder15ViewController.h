/*
 * Sets the shared order list up for a guide, with its own server path, guide flag and page
 * commands.
 */
#pragma once
// The guide's order list (a server page).

#include "orders/OrderListPage.h"

class YTGuideOrder15ViewController : public OrderListPage {
public:
    PLAT_CLASS_NAME(YTGuideOrder15ViewController)
    bool pageCommand(const std::string& command, const std::string& argument) override;

protected:
    std::string listPath() const override { return "/Guide15/queryServerOrder"; }
    bool isGuideList() const override { return true; }
};
