// The itinerary's road on the sample server, through the order lists and the
// two itinerary screens: the guide writes it, the traveller rejects it, the
// guide sees the rejection and changes it, the traveller confirms it. Each
// side signs in by the silent re-login its first request starts.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "SampleData.h"
#include "SampleServer.h"
#include "orders/OrdersFixture.h"
#include "orders/YTFormulateTripViewController.h"
#include "orders/YTGuideOrder15ViewController.h"
#include "orders/YTOrder15ViewController.h"
#include "orders/YTSeeTripViewController.h"
#include "support/OrderListPages.h"
#include "support/SamplePagesSignIn.h"
#include "support/SamplePayment.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleOrderNumbers.h"
#include "support/SampleOrderNumbers.h"
#include "support/SampleWorldCalls.h"
#include "support/TempDir.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Window.h"
#include "screenkit/WebBridge.h"
#include "screenkit/YTBaseViewController.h"
#include "screenkit/YTFormulateTripTableViewCell.h"

using namespace plat;

namespace {

class ItineraryRoad : public orderstest::OrdersTest {
protected:
    void SetUp() override {
        OrdersTest::SetUp();
        Bundle::main().set("baseUrl", sample.hostPort());
    }
    void signInAs(const std::string& uid, const std::string& phone) {
        nav->popToRootViewControllerAnimated(false);
        settle();
        ASSERT_NO_FATAL_FAILURE(testsupport::signInByRelogin(uid, phone));
        idle();
        settle();
    }
    template <class List>
    std::shared_ptr<List> openList() {
        auto list = std::make_shared<List>();
        push(list);
        idle();
        settle();
        return list;
    }
    // The list's tab of paid orders, as its tab link would load it.
    std::string paidTab(const std::shared_ptr<OrderListPage>& list, const char* path) {
        list->webView->loadRequest(WebBridge::serverPageAddress(
            std::string(path) + "?uid=" + percentEncode(net::SignedInState::userField("uid")) + "&tabIndex=1"));
        idle();
        settle();
        return list->webView->pageText();
    }
    // The argument of the row button with that command for the order, or "".
    static std::string argumentOf(const std::string& page, const std::string& command, const std::string& order) {
        return testsupport::commandArgument(page, command, "id", order);
    }
    void runCommand(const std::shared_ptr<OrderListPage>& list, const std::string& command, const std::string& arg) {
        ASSERT_FALSE(arg.empty()) << command;
        EXPECT_FALSE(list->webView->navigate("objc://" + command + "?/?" + arg));
        idle();
        settle();
        idle();
        settle();
    }
    template <class T>
    std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }
    void writeItems(const std::shared_ptr<YTFormulateTripViewController>& editor, const std::string& text) {
        for (int s = 0; s < editor->tableView->numberOfSections(); ++s) {
            const int last = editor->tableView->numberOfRowsInSection(s) - 1;
            editor->tableView->scrollToRowAtIndexPath({s, last}, TableViewScrollPosition::None, false);
            auto cell = std::dynamic_pointer_cast<YTFormulateTripTableViewCell>(
                editor->tableView->cellForRowAtIndexPath({s, last}));
            if (!cell) continue;  // a pick-up day
            tapOn(cell->txtView);
            cell->txtView->setText("");
            ASSERT_TRUE(driver().paste(text + std::to_string(s + 1)).ok);
        }
        editor->view()->endEditing(true);
        settle();
    }
    void answer(const std::shared_ptr<YTSeeTripViewController>& viewer, int64_t tag) {
        tapOn(viewer->view()->viewWithTag(tag));
        ASSERT_TRUE(driver().pressAlertButton("是"));
        idle();
        settle();
        advance(1);
        settle();
    }

    // On a folder of its own, so what the world numbered can be read.
    testsupport::TempDir sampleDir;
    sample::SampleServer sample{0, sample::SampleServer::PortPolicy::Exact, sampleDir.path()};
};

TEST_F(ItineraryRoad, WrittenRejectedChangedAndConfirmed) {
    const char* travellerList = "/personal/queryOrderList";
    const char* guideList = "/Guide15/queryServerOrder";

    // The traveller's list makes the sample orders; nothing to see yet.
    signInAs(sample::kTravellerUid, sample::kTravellerPhone);
    auto mine = openList<YTOrder15ViewController>();
    const std::string order = testsupport::sampleOrderNumberIn(sampleDir.path(), "770002");  // the traveller's paid order
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(argumentOf(paidTab(mine, travellerList), "chaKanXingCheng", order), "");

    // The guide writes the itinerary.
    signInAs("1001", sample::kGuidePhone);
    auto served = openList<YTGuideOrder15ViewController>();
    std::string page = paidTab(served, guideList);
    runCommand(served, "zhiDingXingCheng", argumentOf(page, "zhiDingXingCheng", order));
    auto editor = top<YTFormulateTripViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleLab->text(), "制定行程");
    ASSERT_EQ(editor->dataArray.count(), 3u) << "a day for each day of the order";
    writeItems(editor, "第一版");
    tapOn(byId("tripSubmit"));
    idle();
    settle();
    EXPECT_TRUE(toastShows("提交成功"));
    advance(1);
    settle();
    EXPECT_EQ(nav->topViewController(), served);
    page = served->webView->pageText();
    EXPECT_NE(argumentOf(page, "chaKanXingCheng", order), "") << "the list reloaded on the paid tab";
    EXPECT_EQ(argumentOf(page, "zhiDingXingCheng", order), "");

    // The traveller rejects it.
    signInAs(sample::kTravellerUid, sample::kTravellerPhone);
    mine = openList<YTOrder15ViewController>();
    runCommand(mine, "chaKanXingCheng", argumentOf(paidTab(mine, travellerList), "chaKanXingCheng", order));
    auto viewer = top<YTSeeTripViewController>();
    ASSERT_TRUE(viewer);
    ASSERT_EQ(viewer->dataAry.count(), 3u);
    // The order books a walk on each day, a pick-up with it on the first: the first day is written too.
    EXPECT_EQ(textOf(byId("tripItems0")), "1、第一版1");
    EXPECT_EQ(textOf(byId("tripItems1")), "1、第一版2");
    answer(viewer, YTSeeTripViewController::kRejectTag);
    EXPECT_EQ(nav->topViewController(), root);

    // The guide sees the rejection and changes the itinerary.
    signInAs("1001", sample::kGuidePhone);
    served = openList<YTGuideOrder15ViewController>();
    page = paidTab(served, guideList);
    runCommand(served, "xiuGaiXingCheng", argumentOf(page, "xiuGaiXingCheng", order));
    editor = top<YTFormulateTripViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleLab->text(), "修改行程");
    EXPECT_EQ(editor->dataArray[0]["travel_status"].stringValue(), "2") << "the rejection is seen";
    EXPECT_EQ(editor->dataArray[0]["travel_content"].stringValue(), "第一版1");
    EXPECT_EQ(editor->dataArray[1]["travel_content"].stringValue(), "第一版2");
    writeItems(editor, "第二版");
    tapOn(byId("tripSubmit"));
    idle();
    settle();
    advance(1);
    settle();
    EXPECT_EQ(nav->topViewController(), served);

    // The traveller confirms the change.
    signInAs(sample::kTravellerUid, sample::kTravellerPhone);
    mine = openList<YTOrder15ViewController>();
    runCommand(mine, "chaKanXingCheng", argumentOf(paidTab(mine, travellerList), "chaKanXingCheng", order));
    viewer = top<YTSeeTripViewController>();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(textOf(byId("tripItems2")), "1、第二版3");
    shot("itinerary_road_viewer");
    answer(viewer, YTSeeTripViewController::kConfirmTag);
    EXPECT_EQ(nav->topViewController(), root);

    // Done: both sides only view it now, without buttons.
    signInAs("1001", sample::kGuidePhone);
    served = openList<YTGuideOrder15ViewController>();
    page = paidTab(served, guideList);
    EXPECT_EQ(argumentOf(page, "xiuGaiXingCheng", order), "");
    runCommand(served, "chaKanXingCheng", argumentOf(page, "chaKanXingCheng", order));
    viewer = top<YTSeeTripViewController>();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->dataAry[0]["travel_status"].stringValue(), "3");
    EXPECT_FALSE(viewer->view()->viewWithTag(YTSeeTripViewController::kConfirmTag));
}

// A first-screens order of a pick-up day and, days later, a walking day:
// the guide's editor opens on both days, the pick-up day fixed as a transfer,
// and what he writes for the walking day is kept on that day.
TEST_F(ItineraryRoad, APickUpAndALaterWalkAreTwoDaysOfTheItinerary) {
    auto day = [](int ahead) { return formatDate(addDays(currentDate(), ahead), "yyyyMMdd"); };
    testsupport::CallsTo calls(sample.hostPort());
    calls.logIn(sample::kTravellerPhone);
    const std::string traveller = calls.lastCookie;
    const Value made = calls.post("/order/add?agent=A",
                                  Value::object({{"serve_uid", "1001"},
                                                 {"area_id", "101"},
                                                 {"passportNo", "E12345678"},
                                                 {"serve_pp_type", "pp_run"},
                                                 {"serve_pp_date", day(40)},
                                                 {"pp_num", "1"},
                                                 {"tp_run_date", day(43)},
                                                 {"tp_run_num", "2"}}),
                                  traveller);
    ASSERT_EQ(made["errCode"], "0000") << made.toJson();
    const std::string order = made["respBody"]["order"]["id"].stringValue();
    const Value wx = calls.post("/pay/prepaywx", Value::object({{"orderid", order}}), traveller);
    ASSERT_TRUE(testsupport::answerOnServicePage(sample.hostPort(), testsupport::handoffOf(wx)));
    const Value paid = calls.post("/order/getPayResult?agent=A", Value::object({{"order_id", order}}), traveller);
    ASSERT_EQ(paid["errCode"], "0000") << paid.toJson();

    signInAs("1001", sample::kGuidePhone);
    auto served = openList<YTGuideOrder15ViewController>();
    const std::string page = paidTab(served, "/Guide15/queryServerOrder");
    runCommand(served, "zhiDingXingCheng", argumentOf(page, "zhiDingXingCheng", order));
    auto editor = top<YTFormulateTripViewController>();
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->dataArray.count(), 2u) << editor->dataArray.toJson();
    auto dashed = [](int ahead) { return formatDate(addDays(currentDate(), ahead), "yyyy-MM-dd"); };
    EXPECT_EQ(textOf(byId("tripDate0")), dashed(40));
    EXPECT_EQ(textOf(byId("tripDate1")), dashed(43));
    auto firstRow = editor->tableView->cellForRowAtIndexPath({0, 0});
    EXPECT_FALSE(std::dynamic_pointer_cast<YTFormulateTripTableViewCell>(firstRow)) << "the pick-up day is not written";
    writeItems(editor, "老城漫步");
    tapOn(byId("tripSubmit"));
    idle();
    settle();
    EXPECT_TRUE(toastShows("提交成功"));
    const Value kept =
        calls.post("/travel/getItinerarys?agent=A", Value::object({{"order_id", order}}), traveller)["respBody"];
    ASSERT_EQ(kept.count(), 2u) << kept.toJson();
    EXPECT_EQ(kept[size_t(0)]["travel_date"], day(40));
    EXPECT_EQ(kept[size_t(0)]["travel_content"], "接/送机");
    EXPECT_EQ(kept[size_t(1)]["travel_date"], day(43));
    EXPECT_EQ(kept[size_t(1)]["travel_content"], "老城漫步2");
}

// ---- fresh worlds ----------------------------------------------------------------

// The sample started afresh as the README says (stopped, its folder removed,
// started again) beside one guide's phone: the new world's orders take numbers the earlier one never gave, so
// the plan the guide left unsent for one person's order stays with it.
class ItineraryFreshWorlds : public ItineraryRoad {
protected:
    void TearDown() override {
        world.reset();
        ItineraryRoad::TearDown();
    }
    std::string folder() const { return dir.path() + "/sample-server"; }
    void startAfresh() {
        world.reset();
        std::filesystem::remove_all(folder());
        world = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact, folder());
        Bundle::main().set("baseUrl", world->hostPort());
    }
    // A call as another person's phone makes it; `cookie` takes the session it is answered with.
    HttpResponse call(const std::string& pathAndQuery, const Value* args, std::string& cookie) {
        HttpRequest req;
        req.url = "http://" + world->hostPort() + pathAndQuery;
        req.timeoutSeconds = testsupport::kServerWait;
        if (args) {
            req.method = "POST";
            req.headers.push_back({"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"});
            req.body = formUrlEncode({{"id", "I"}, {"plainText", args->toJson()}});
        }
        const std::string device = "device_id=202406011200007100;clinetid=I;phone=;";
        req.headers.push_back({"Cookie", cookie.empty() ? device : cookie + ";" + device});
        HttpResponse r = HttpClient::sendSync(req);
        if (const std::string set = r.header("Set-Cookie"); !set.empty()) cookie = set.substr(0, set.find(';'));
        return r;
    }
    Value answerOf(const HttpResponse& r) { return Value::parse(r.body).value_or(Value()); }
    // A new person registers on a phone of their own and opens 我的订单 → 进行中: their uid.
    std::string newPersonOpensOrders(const std::string& phone) {
        std::string cookie;
        const Value number = Value::object({{"phone", phone}, {"phoneType", "86"}});
        call("/regist/getCode", &number, cookie);
        const Value code = Value::object({{"phone", phone}, {"phoneType", "86"}, {"code", sample::kSmsCode}});
        EXPECT_EQ(answerOf(call("/regist/15/validCode", &code, cookie))["errCode"], "0000");
        const Value pwd = Value::object({{"pwd", "123456"}});
        EXPECT_EQ(answerOf(call("/regist/registpwd", &pwd, cookie))["errCode"], "0000");
        cookie.clear();
        const Value logIn = Value::object(
            {{"phoneType", "86"}, {"phone", phone}, {"pwd", "123456"}, {"type", "plain"}, {"jiguangCode", ""}});
        const std::string uid = answerOf(call("/login?agent=ABC", &logIn, cookie))["respBody"]["user"]["uid"].stringValue();
        EXPECT_FALSE(uid.empty());
        const HttpResponse listed = call("/personal/queryOrderList?uid=" + uid + "&tabIndex=1", nullptr, cookie);
        EXPECT_EQ(listed.status, 200);
        EXPECT_NE(listed.body.find("订单 "), std::string::npos) << listed.body;
        return uid;
    }
    // The orders the world keeps, and the paid one of that person's that 王小九 serves.
    std::set<std::string> orderNumbers() {
        std::set<std::string> out;
        const Value kept = testsupport::keptWorld(folder());
        for (const auto& [id, o] : kept["orders"].members()) out.insert(id);
        return out;
    }
    std::string paidOrderOf(const std::string& uid) {
        const Value kept = testsupport::keptWorld(folder());
        for (const auto& [id, o] : kept["orders"].members())
            if (o["buyer"].stringValue() == uid && o["guideUid"].stringValue() == "1001" &&
                o["record"]["status"].stringValue() == "1" && o["record"]["order_type"].stringValue() == "1")
                return id;
        return {};
    }
    // 王小九 on his phone: 向导中心 → 订单管理 → 进行中 → 制定行程 on that order.
    std::shared_ptr<YTFormulateTripViewController> guideOpensPlan(const std::string& order) {
        signInAs("1001", sample::kGuidePhone);
        auto served = openList<YTGuideOrder15ViewController>();
        const std::string arg = argumentOf(paidTab(served, "/Guide15/queryServerOrder"), "zhiDingXingCheng", order);
        EXPECT_NE(arg, "") << order << " is not on 进行中 to plan";
        if (arg.empty()) return nullptr;
        runCommand(served, "zhiDingXingCheng", arg);
        return top<YTFormulateTripViewController>();
    }

    testsupport::TempDir dir;
    std::unique_ptr<sample::SampleServer> world;
};

TEST_F(ItineraryFreshWorlds, TheSecondWorldsOrdersTakeNoEarlierNumberAndTheUnsentPlanStaysWithItsOrder) {
    const std::string note = "给用户0071: 接你在新宿王子酒店 1208 房";

    // World 1: a new person's sample orders; 王小九 writes a line into a day of
    // the paid one and leaves with the back arrow, unsent.
    startAfresh();
    const std::string firstOrder = paidOrderOf(newPersonOpensOrders("13712340071"));
    ASSERT_FALSE(firstOrder.empty());
    auto editor = guideOpensPlan(firstOrder);
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->dataArray.count(), 3u);
    std::set<std::string> firstDays;
    for (const auto& d : editor->dataArray.items()) firstDays.insert(d["id"].stringValue());
    writeItems(editor, note);
    tapOn(byId(YTBaseViewController::kBackButtonId));
    settle();
    const std::string firstKey = YTFormulateTripViewController::unsentKey(firstOrder);
    ASSERT_EQ(UserDefaults::standard().objectForKey(firstKey)["days"][size_t(0)]["travel_content"], note + "1");
    const std::set<std::string> firstNumbers = orderNumbers();
    ASSERT_TRUE(firstNumbers.count(firstOrder));

    // World 2: another person registers and opens 我的订单.
    startAfresh();
    const std::string secondOrder = paidOrderOf(newPersonOpensOrders("13712340082"));
    ASSERT_FALSE(secondOrder.empty());
    for (const auto& id : orderNumbers()) EXPECT_FALSE(firstNumbers.count(id)) << id << " given by both worlds";

    // 王小九's 制定行程 on the second person's order opens on the server's empty days.
    editor = guideOpensPlan(secondOrder);
    ASSERT_TRUE(editor);
    ASSERT_EQ(editor->dataArray.count(), 3u);
    for (const auto& d : editor->dataArray.items()) {
        EXPECT_EQ(d["order_id"], secondOrder);
        EXPECT_EQ(d["travel_content"], "") << d.toJson();
        EXPECT_FALSE(firstDays.count(d["id"].stringValue())) << d.toJson();
    }
    for (int day = 1; day <= 3; ++day) EXPECT_FALSE(byText(note + std::to_string(day))) << day;
    // The first order's copy stays as it was left, under that order alone.
    EXPECT_EQ(UserDefaults::standard().objectForKey(firstKey)["days"][size_t(0)]["travel_content"], note + "1");
    EXPECT_TRUE(UserDefaults::standard().objectForKey(YTFormulateTripViewController::unsentKey(secondOrder)).isNull());
}

}  // namespace
