/*
 * Opens the native screen for a named command of the guide's order page; a known command answers
 * true, an unknown one false.
 */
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
    if (command == "chaKanXingCheng") {
        openItinerary(argument, "小九");
        return true;
    }
    // Both commands open the same editor and differ just in the word handed to it.
    if (command == "zhiDingXingCheng" || command == "xiuGaiXingCheng") {
        openItineraryEditor(argument, command == "zhiDingXingCheng" ? "制定" : "修改");
        return true;
    }
    return false;
}
