#include "orders/YTGuideOrder15ViewController.h"

bool YTGuideOrder15ViewController::pageCommand(const std::string& command, const std::string& argument) {
    if (command == "chatWithYouKe") {
        // The traveller's nickname is the chat partner's name.
        openChat(argument, "nickName");
        return true;
    }
    if (command == "tuiKuanXinXi") {
        openRefundInformation(argument);
        return true;
    }
    if (command == "orderDetail") {
        openOrderDetail(argument);
        return true;
    }
    return false;
}
