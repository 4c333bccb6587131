#include "orders/YTOrder15ViewController.h"

#include "booking/YTChoicePaymentViewController.h"

using namespace plat;

bool YTOrder15ViewController::pageCommand(const std::string& command, const std::string& argument) {
    if (command == "chatWithXiao9") {
        openChat(argument, "realName");
        return true;
    }
    if (command == "orderDetail") {
        openOrderDetail(argument);
        return true;
    }
    if (command == "tuiKuanXinXi") {
        openRefundInformation(argument);
        return true;
    }
    if (command == "goToPay") {
        Value order = jsonObject(argument);
        if (!order.isObject() || order["orderid"].stringValue().empty()) return true;
        auto pay = std::make_shared<YTChoicePaymentViewController>();
        pay->isChoice = false;
        pay->guideDic = Value::object(
            {{"id", order["orderid"].stringValue()}, {"cny_money", order["cny_money"].stringValue()}});
        if (auto nav = navigationController()) nav->pushViewController(pay, true);
        return true;
    }
    return false;
}
