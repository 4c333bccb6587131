// A form takes one press: from the press that sends it until its answer is
// handled and its screen has gone, a second press of its button sends nothing
// and pops nothing; the screen goes by itself only while it is in front, and
// only itself.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "account/ScreenStackFixture.h"
#include "account/YTComplaintsViewController.h"
#include "account/YTMallEvaluationViewController.h"
#include "earlier/guide_centre/YTGuideZhiFuBaoTwoViewController.h"
#include "earlier/orders/YTGuideMakeTravelViewController.h"
#include "guide/YTAddBiaoQianViewController.h"
#include "guide/YTAddJingDianViewController.h"
#include "guide/YTGuideAddBiaoQianViewController.h"
#include "guide/YTGuideTripViewController.h"
#include "orders/YTFormulateTripViewController.h"
#include "platform/media/ImageCropper.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Window.h"
#include "support/Waits.h"

using namespace plat;

namespace {

struct Probe : YTBaseViewController {
    PLAT_CLASS_NAME(Probe)
};

class FormGoodbye;

// One screen that posts a form and goes a moment after its answer.
struct FormCase {
    const char* name;
    const char* path;      // where the form goes
    const char* success;   // what the screen says on its answer
    const char* refusal;   // the server's answer to the same form again; empty: accepted again
    // Scripts the server's other paths, opens the screen over the one below,
    // fills it in as a person would and answers the button that sends it.
    std::function<ViewPtr(FormGoodbye&)> open;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

class FormGoodbye : public accounttest::ScreenStackTest {
public:
    // What the table's openers use.
    using ScreenStackTest::driver;
    using ScreenStackTest::ok;
    using ScreenStackTest::server;
    using ScreenStackTest::settle;

    void SetUp() override {
        ScreenStackTest::SetUp();
        ImagePickerController::setCameraAvailable(false);
        signIn("42");
        below = push(std::make_shared<Probe>());
    }
    void TearDown() override {
        form.reset();
        below.reset();
        ScreenStackTest::TearDown();
    }

    template <class T>
    std::shared_ptr<T> show(std::shared_ptr<T> screen) {
        form = screen;
        return push(screen);
    }
    // Album, pick, crop: the picture a photo button asks for.
    void pickPhoto(const ViewControllerPtr& presenter) {
        ASSERT_TRUE(driver.pressAlertButton("从相册中选择").ok);
        advance(1);
        auto picker = std::dynamic_pointer_cast<ImagePickerController>(presenter->presentedViewController());
        ASSERT_TRUE(picker);
        ASSERT_TRUE(picker->pick(Image::solid(300, 400, 90, 40, 90)));
        advance(1);
        auto cropper = std::dynamic_pointer_cast<ImageCropperViewController>(presenter->presentedViewController());
        ASSERT_TRUE(cropper);
        ASSERT_TRUE(cropper->finish());
        advance(1);
    }
    // What a tap beside the fields does: the keyboard goes away.
    void keyboardAway() {
        form->view()->endEditing(true);
        settle();
    }
    bool loading() const {
        for (auto& v : form->view()->subviews())
            if (v->accessibilityIdentifier == "loadingOverlay") return true;
        return false;
    }
    static std::string reply(const Value& body) { return ok(body).toJson(); }

    std::shared_ptr<Probe> below;
    std::shared_ptr<YTBaseViewController> form;
};

Value itineraryDay() {
    return Value::object({{"id", "11"},
                          {"order_id", "770002"},
                          {"travel_date", "20260602"},
                          {"travel_content", "早餐"},
                          {"travel_status", "0"},
                          {"travel_type", 1}});
}

const FormCase kForms[] = {
    {"AddScenicSpot", "/choiceManage/addScenic", "添加景点成功", "",
     [](FormGoodbye& t) -> ViewPtr {
         t.server->scriptJson("/fs/upload", FormGoodbye::ok(Value::object({{"file1", "spot.jpg"}})));
         auto f = t.show(std::make_shared<YTAddJingDianViewController>());
         EXPECT_TRUE(t.driver.paste("上野公园", f->nameTxt).ok);
         t.keyboardAway();
         EXPECT_TRUE(t.driver.tap(f->photoBtn).ok);
         t.pickPhoto(f);
         EXPECT_TRUE(t.driver.paste("春天的樱花", f->jieShaoTxtView).ok);
         return f->nav_rightBtn;
     }},
    {"Complaint", "/complain/add", "提交成功", "",
     [](FormGoodbye& t) -> ViewPtr {
         auto f = t.show(std::make_shared<YTComplaintsViewController>());
         EXPECT_TRUE(t.driver.tap(ViewQuery::text("建议")).ok);
         EXPECT_TRUE(t.driver.type("导游迟到", f->txtView).ok);
         t.keyboardAway();
         return t.driver.find(ViewQuery::text("提交"));
     }},
    {"GuideSchedule", "/personal/setbookdate", "设置成功", "",
     [](FormGoodbye& t) -> ViewPtr {
         t.server->scriptJson("/personal/disbookdate", FormGoodbye::ok(Value::array()));
         auto f = t.show(std::make_shared<YTGuideTripViewController>());
         return f->nav_rightBtn;
     }},
    {"GoodsReview", "/integral/insertEvaluation", "评论成功", "该订单已评价",
     [](FormGoodbye& t) -> ViewPtr {
         auto s = std::make_shared<YTMallEvaluationViewController>();
         s->dataDic = Value::object({{"icon", ""}, {"name", "保温杯"}, {"content", "不锈钢"}, {"orderId", "M-77"}});
         auto f = t.show(s);
         EXPECT_TRUE(t.driver.type("好用", f->commTxtView).ok);
         t.keyboardAway();
         return t.driver.find(ViewQuery::text("发表"));
     }},
    {"Itinerary", "/travel/addItinerary", "提交成功", "行程已制定",
     [](FormGoodbye& t) -> ViewPtr {
         t.server->scriptJson("/travel/getItinerarys", FormGoodbye::ok(Value::array({itineraryDay()})));
         auto s = std::make_shared<YTFormulateTripViewController>();
         s->guidDic = Value::object({{"id", "770002"}, {"travel_status", "0"}});
         s->jiemianCtr = "制定";
         t.show(s);
         return t.driver.find(ViewQuery::id("tripSubmit"));
     }},
    {"GuideCustomTag", "/guidetig/add", "添加标签成功", "",
     [](FormGoodbye& t) -> ViewPtr {
         t.server->scriptJson("/guidetig/add", FormGoodbye::ok(Value::object({{"tigId", "88"}, {"content", "夜市"}})));
         auto f = t.show(std::make_shared<YTGuideAddBiaoQianViewController>());
         EXPECT_TRUE(t.driver.paste("夜市", f->desTitetxt).ok);
         return f->nav_rightBtn;
     }},
    {"LineCustomTag", "/choiceManage/addTig", "添加标签成功", "",
     [](FormGoodbye& t) -> ViewPtr {
         auto f = t.show(std::make_shared<YTAddBiaoQianViewController>());
         EXPECT_TRUE(t.driver.paste("亲子", f->desTitetxt).ok);
         return f->nav_rightBtn;
     }},
    {"FirstItineraryMessage", "/hx/upTravel", "提交成功", "",
     [](FormGoodbye& t) -> ViewPtr {
         auto s = std::make_shared<earlier::orders::YTGuideMakeTravelViewController>();
         s->dataDic = Value::object({{"uid", "5001"}, {"email", "a@example.com"}});
         auto f = t.show(s);
         EXPECT_TRUE(t.driver.paste(std::string(60, 'a'), f->txtView).ok);
         t.keyboardAway();
         return t.driver.find(ViewQuery::text("提交"));
     }},
    {"FirstAlipayAccount", "/personal/upAliAcc", "支付宝账号设置成功", "",
     [](FormGoodbye& t) -> ViewPtr {
         auto f = t.show(std::make_shared<earlier::YTGuideZhiFuBaoTwoViewController>());
         EXPECT_TRUE(t.driver.paste("guide@example.com", f->zhifubaotxt).ok);
         EXPECT_TRUE(t.driver.paste("guide@example.com", f->zfbtxt).ok);
         t.keyboardAway();
         return f->confirmBtn;
     }},
};

class FormSecondPress : public FormGoodbye, public ::testing::WithParamInterface<FormCase> {
protected:
    // Opens the case's screen with the server answering its form at once,
    // and a second time as the case says; the point of its button.
    Point open() {
        const FormCase& c = GetParam();
        const std::string again = *c.refusal ? failure("0500", c.refusal) : reply(Value::object());
        server->scriptSequence(c.path, {{200, {}, reply(Value::object())}, {200, {}, again}});
        button = c.open(*this);
        EXPECT_TRUE(button);
        EXPECT_EQ(top(), form);
        depth = nav->viewControllers().size();
        std::string error;
        auto aim = button ? driver.aimAt(button, error) : std::nullopt;
        EXPECT_TRUE(aim) << error;
        return aim.value_or(Point{});
    }
    // Sent once, the screen says its success, and it alone went.
    void expectOneGoodbye() {
        const FormCase& c = GetParam();
        EXPECT_EQ(toasts(), std::vector<std::string>{c.success});
        EXPECT_EQ(top(), form) << "still saying goodbye";
        advance(1.5);
        settle();
        idle();
        settle();
        EXPECT_EQ(server->requestsTo(c.path).size(), 1u);
        EXPECT_EQ(top(), below);
        EXPECT_EQ(nav->viewControllers().size(), depth - 1);
    }

    ViewPtr button;
    size_t depth = 0;
};

// A double click, 100 ms between the presses, on a server that answers the
// first before the second comes.
TEST_P(FormSecondPress, DuringTheGoodbyeSendsNothingAndPopsNothing) {
    const Point p = open();
    auto first = driver.tap(button);
    ASSERT_TRUE(first.ok) << first.error;
    idle();
    ASSERT_EQ(server->requestsTo(GetParam().path).size(), 1u);
    advance(0.1);
    driver.tapAt(p);
    idle();
    expectOneGoodbye();
}

// The second press comes the moment the loading overlay lifts.
TEST_P(FormSecondPress, AsTheAnswerArrivesSendsNothing) {
    const Point p = open();
    auto first = driver.tap(button);
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_TRUE(loading());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !loading(); }, testsupport::kServerWait));
    driver.tapAt(p);
    idle();
    expectOneGoodbye();
}

INSTANTIATE_TEST_SUITE_P(Forms, FormSecondPress, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

class ComplaintGoodbye : public FormGoodbye {
protected:
    void send() {
        server->scriptJson("/complain/add", ok(Value::object()));
        complaint = show(std::make_shared<YTComplaintsViewController>());
        ASSERT_TRUE(driver.tap(ViewQuery::text("其他")).ok);
        ASSERT_TRUE(driver.type("行程太赶", complaint->txtView).ok);
        keyboardAway();
        ASSERT_TRUE(driver.tap(ViewQuery::text("提交")).ok);
        idle();
        ASSERT_EQ(server->requestsTo("/complain/add").size(), 1u);
    }
    std::shared_ptr<YTComplaintsViewController> complaint;
};

// A screen put in front of it meanwhile (a chat a notice opens) is not taken
// away; the form stays, and takes presses again once it is back in front.
TEST_F(ComplaintGoodbye, AScreenInFrontAtItsTimeStaysAndTheFormTakesPressesAgain) {
    send();
    auto over = std::make_shared<Probe>();
    nav->pushViewController(over, true);
    advance(2);
    settle();
    EXPECT_EQ(top(), over);
    ASSERT_EQ(nav->viewControllers().size(), 4u);
    nav->popViewControllerAnimated(true);
    settle();
    ASSERT_EQ(top(), complaint);
    EXPECT_FALSE(complaint->isLeaving());
    toastsGone();
    ASSERT_TRUE(driver.tap(ViewQuery::text("提交")).ok);
    idle();
    EXPECT_EQ(server->requestsTo("/complain/add").size(), 2u);
}

}  // namespace
