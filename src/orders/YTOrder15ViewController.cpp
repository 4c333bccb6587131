/*
 * Turns the commands of the traveller's order page into native screens. Chat, order detail, refund
 * and itinerary hand the page's argument on as it stands, while payment and rating first read it
 * as JSON and need an "orderid" in it. A known command answers true, an unknown one false.
 */
#include "orders/YTOrder15ViewController.h"

#include "booking/YTChoicePaymentViewController.h"
#include "orders/YTOrderEvaluationViewController.h"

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
        // True here says that the command is known, not that a screen opened: an unusable order is
        // dropped without a word.
        if (!order.isObject() || order["orderid"].stringValue().empty()) return true;
        auto pay = std::make_shared<YTChoicePaymentViewController>();
        pay->isChoice = false;
        pay->guideDic = Value::object(
            {{"id", order["orderid"].stringValue()}, {"cny_money", order["cny_money"].stringValue()}});
        if (auto nav = navigationController()) nav->pushViewController(pay, true);
        return true;
    }
    if (command == "goToComment") {
        openRating(argument);
        return true;
    }
    if (command == "chaKanXingCheng") {
        openItinerary(argument, "游客");
        return true;
    }
    return false;
}

void YTOrder15ViewController::openRating(const std::string& argument) {
    Value order = jsonObject(argument);
    if (!order.isObject() || order["orderid"].stringValue().empty()) return;
    // The two kinds of order keep the same facts under different keys. For a guide service the
    // picture is "icon" and the rated side is "uid"; otherwise they are "coverIMG" and "id". In
    // both cases the "id" handed on is the order number from "orderid".
    const bool guideService = order["tag"].intValue() == 1;
    auto field = [&](const char* key) { return order[key].stringValue(); };
    Value target = guideService
                       ? Value::object({{"icon", field("icon")},
                                        {"realName", field("realName")},
                                        {"country", field("country")},
                                        {"area_name", field("area_name")},
                                        {"present_content", field("present_content")},
                                        {"uid", field("uid")},
                                        {"id", field("orderid")}})
                       : Value::object({{"icon", field("coverIMG")},
                                        {"name", field("name")},
                                        {"country", field("country")},
                                        {"area_name", field("area_name")},
                                        {"day", field("day")},
                                        {"uid", field("id")},
                                        {"id", field("orderid")}});
    observeDaoJiShi();
    auto rating = std::make_shared<YTOrderEvaluationViewController>();
    rating->guideDic = target;
    rating->isChoice = !guideService;
    if (auto nav = navigationController()) nav->pushViewController(rating, true);
}
