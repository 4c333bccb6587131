#include "orders/YTSeeTripViewController.h"

#include "screenkit/BookingParts.h"
#include "net/Envelope.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace plat;
using booking::makeLabel;

namespace {

constexpr const char* kSeparator = "☠";
constexpr double kButtonHeight = 60;

bool isDayDate(const std::string& text) {
    if (text.size() != 8) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

void YTSeeTripViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->setBackgroundColor(Color::white());
    stateIndex = 1;
    navView = addNav("查看行程", kLeftBack, kNone);
    view()->addSubview(navView);
    LoadDatas();
}

void YTSeeTripViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (stateIndex == 2) rejectLoadDatas("2");
    else if (stateIndex == 3) rejectLoadDatas("3");
    else LoadDatas();
}

void YTSeeTripViewController::LoginFailure(const Value& failure) {
    YTBaseViewController::LoginFailure(failure);
    // The answer that waited for the log-in is not going out: it may be tried again.
    if (stateIndex != 1) answering_ = false;
}

// ---- load ----

void YTSeeTripViewController::LoadDatas() {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/travel/getItinerarys"), "POST",
                                    paramDic(Value::object({{"order_id", guidDic["id"].stringValue()}})), self(),
                                    handler(&YTSeeTripViewController::Successful),
                                    handler(&YTSeeTripViewController::Failure), view());
}

void YTSeeTripViewController::Successful(const Value& answer) {
    const Value& days = answer["respBody"];
    if (!days.isArray()) return alertString(net::kMsgNotJson);
    dataAry = Value::array();
    for (const auto& day : days.items())
        if (day.isObject()) dataAry.push(day);
    seeTrip();
}

void YTSeeTripViewController::Failure(const Value& answer) {
    if (loginAgainIfLapsed(answer)) return;
    alertString(format("%@", answer["msg"]));
}

// ---- page ----

std::string YTSeeTripViewController::dayText(const Value& day) {
    const std::string text = day["travel_date"].stringValue();
    if (!isDayDate(text)) return "";
    auto date = parseDate(text, "yyyyMMdd");
    return date ? formatDate(*date, "yyyy-MM-dd") : "";
}

std::string YTSeeTripViewController::itemsText(const Value& day) {
    if (day["travel_type"].intValue() == 0) return "接/送机";
    std::vector<std::string> items = componentsSeparatedBy(day["travel_content"].stringValue(), kSeparator);
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += "\n\n";
        out += format("%d、%@", int64_t(i + 1), items[i]);
    }
    return out;
}

bool YTSeeTripViewController::showsAnswerButtons() const {
    return GuidStr == "游客" && guidDic["travel_status"].intValue() == 1;
}

void YTSeeTripViewController::seeTrip() {
    const double W = view()->bounds().width();
    const double H = view()->bounds().height();
    const double top = navView ? navView->endY() : kBarHeight;
    if (scrollView) scrollView->removeFromSuperview();
    for (int64_t tag : {int64_t(kRejectTag), int64_t(kConfirmTag)})
        if (auto old = view()->viewWithTag(tag)) old->removeFromSuperview();

    const bool answers = showsAnswerButtons();
    scrollView = std::make_shared<ScrollView>(Rect{0, top, W, H - top - (answers ? kButtonHeight : 0)});
    scrollView->bounces = false;
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->accessibilityIdentifier = "tripColumn";
    view()->addSubview(scrollView);

    if (answers) {
        struct Look {
            int64_t tag;
            const char* title;
            Color colour;
            double x;
        } buttons[] = {{kRejectTag, "主人不满意哦", Color::rgb(27, 158, 252), 0},
                       {kConfirmTag, "确认行程", Color::rgb(251, 163, 43), W / 2}};
        for (const auto& b : buttons) {
            auto button = std::make_shared<Button>(Rect{b.x, H - kButtonHeight, W / 2, kButtonHeight});
            button->setTag(b.tag);
            button->setBackgroundColor(b.colour);
            button->setTitle(std::string(b.title));
            button->setTitleColor(Color::white());
            button->titleLabel()->font = Font::system(16);
            button->setEnabled(!answered_);
            button->addTarget(this, &YTSeeTripViewController::answerCilck, TouchUpInside);
            view()->addSubview(button);
        }
    }

    const Color line = Color::rgb(225, 225, 225);
    const double textX = 10 + 40 + 10, textW = W - textX - 10;
    double y = 10;
    for (size_t i = 0; i < dataAry.count(); ++i) {
        const Value& day = dataAry[i];
        const int64_t type = day["travel_type"].intValue();
        auto card = std::make_shared<View>(Rect{0, y, W, 0});
        card->accessibilityIdentifier = "tripDay" + std::to_string(i);
        auto icon = std::make_shared<ImageView>(Rect{10, 0, 40, 40});
        if (type >= 0 && type <= 2) icon->setImage(imageNamed("ico_bx"));
        icon->accessibilityIdentifier = "tripIcon" + std::to_string(i);
        card->addSubview(icon);
        auto date = makeLabel({textX, 10, textW, 20}, dayText(day), 15, Color::rgb(50, 50, 50));
        date->accessibilityIdentifier = "tripDate" + std::to_string(i);
        card->addSubview(date);
        auto items = makeLabel({textX, 40, textW, 30}, itemsText(day), 15, Color::rgb(100, 100, 100));
        items->accessibilityIdentifier = "tripItems" + std::to_string(i);
        if (type != 0) {
            items->numberOfLines = 0;
            const Size fit = items->sizeThatFits({textW, 100000});
            items->setFrame({textX, 40, textW, std::ceil(fit.height)});
        }
        card->addSubview(items);
        const double height = items->endY() + 10;
        card->setFrame({0, y, W, height});
        if (i + 1 < dataAry.count()) {
            auto rule = std::make_shared<View>(Rect{10 + 20 - 0.5, 40, 1, height - 40});
            rule->setBackgroundColor(line);
            card->addSubview(rule);
        }
        scrollView->addSubview(card);
        y += height;
    }
    scrollView->setContentSize({W, dataAry.count() ? y : 0});
}

// ---- answer ----

void YTSeeTripViewController::answerCilck(ViewPtr sender) {
    if (!sender || answerBusy()) return;
    const bool reject = sender->tag() == kRejectTag;
    auto alert = AlertController::create("提示", reject ? "是否驳回行程？" : "是否确认行程？");
    alert->addAction({"否", AlertActionStyle::Cancel, nullptr});
    std::weak_ptr<ViewController> weak = weak_from_this();
    alert->addAction({"是", AlertActionStyle::Default, [weak, reject](const AlertAction&) {
                          auto me = std::static_pointer_cast<YTSeeTripViewController>(weak.lock());
                          if (!me || me->answerBusy()) return;
                          me->stateIndex = reject ? 2 : 3;
                          me->rejectLoadDatas(reject ? "2" : "3");
                      }});
    presentViewController(alert, true);
}

void YTSeeTripViewController::rejectLoadDatas(const std::string& status) {
    if (answered_) return;
    answering_ = true;
    Value list = Value::array();
    for (const auto& day : dataAry.items()) {
        list.push(Value::object({{"id", day["id"]},
                                 {"order_id", day["order_id"]},
                                 {"travel_date", day["travel_date"]},
                                 {"travel_content", day["travel_content"]},
                                 {"travel_status", status},
                                 {"travel_type", day["travel_type"]}}));
    }
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/travel/updateItineraryByTourist"), "POST",
                                    paramDic(Value::object({{"respBody", list}})), self(),
                                    handler(&YTSeeTripViewController::rejectSuccessful),
                                    handler(&YTSeeTripViewController::rejectFailure), nullptr);
}

void YTSeeTripViewController::rejectSuccessful(const Value&) {
    answering_ = false;
    answered_ = true;
    for (int64_t tag : {int64_t(kRejectTag), int64_t(kConfirmTag)})
        if (auto b = std::dynamic_pointer_cast<Button>(view()->viewWithTag(tag))) b->setEnabled(false);
    alertString(stateIndex == 2 ? "驳回行程成功" : "行程确认成功");
    leaveAfter(1.0, [](NavigationController& nav) { nav.popToRootViewControllerAnimated(true); });
}

void YTSeeTripViewController::rejectFailure(const Value& answer) {
    if (loginAgainIfLapsed(answer)) return;
    answerEnded();
    alertString(format("%@", answer["msg"]));
}

void YTSeeTripViewController::answerEnded() { answering_ = false; }
