// A server that keeps answering "0107" gets, per action of the user, one
// silent "/login" and one repeat of the request; then the screen takes its
// failure path. The rule lives in the base screen and holds for every screen
// that repeats a request after the re-login.

#include <gtest/gtest.h>

#include <functional>

#include "account/ScreenStackFixture.h"
#include "account/YTComplaintsViewController.h"
#include "account/YTCouponExchangeViewController.h"
#include "account/YTEditDataViewController.h"
#include "account/YTEditDetailsViewController.h"
#include "account/YTEdit_OccupationViewController.h"
#include "discover/YTChoiceDetailViewController.h"
#include "platform/media/ImagePicker.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"

using namespace plat;

namespace {

class LapsedLoginRepeat : public accounttest::ScreenStackTest {
protected:
    void SetUp() override {
        ScreenStackTest::SetUp();
        signIn();
        server->scriptJson("/login", loginAnswer());
    }
    // Until nothing more is under way (answers, repeats, re-logins).
    void drain() {
        for (int i = 0; i < 8; ++i) {
            idle();
            advance(0);
        }
    }
    // The requests to path and to "/login", in order (pages and pictures left out).
    std::vector<std::string> sent(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& p : paths())
            if (p == path || p == "/login") out.push_back(p);
        return out;
    }
    void tapText(const std::string& text) {
        auto t = driver.tap(ViewQuery::text(text));
        ASSERT_TRUE(t.ok) << text << ": " << t.error;
    }
};

TEST_F(LapsedLoginRepeat, OneLoginAndOneRepeatPerActionThenTheFailurePath) {
    struct Row {
        std::string name;
        std::string path;                // the request the server keeps refusing
        std::function<void()> open;      // the screen on top
        std::function<void()> act;       // one action of the user
        std::function<void()> failureSeen;  // besides the toast of "msg"
    };
    std::shared_ptr<YTCouponExchangeViewController> exchange;
    std::shared_ptr<YTComplaintsViewController> complaints;
    const std::vector<Row> rows = {
        {"coupon exchange", "/ticket/activte",
         [&] { exchange = push(std::make_shared<YTCouponExchangeViewController>()); },
         [&] {
             ASSERT_TRUE(driver.type("GIFT", exchange->redeemTxt).ok);
             tapText("兑换");
         },
         [&] { EXPECT_EQ(exchange->redeemTxt->text(), ""); }},
        {"complaints form", "/complain/add",
         [&] { complaints = push(std::make_shared<YTComplaintsViewController>()); },
         [&] {
             if (complaints->categoryStr.empty()) tapText("建议");
             complaints->txtView->setText("");
             ASSERT_TRUE(driver.type("再来", complaints->txtView).ok);
             driver.tapAt({160, 540});  // closes the keyboard, which hides the button
             tapText("提交");
         },
         [&] { EXPECT_EQ(top(), complaints); }},
        {"field editor", "/personal/userDataUpdate",
         [&] {
             auto e = std::make_shared<YTEditDetailsViewController>();
             e->indexAry = YTEditDetailsViewController::kNickName;
             e->neiRongTxt = "小明";
             push(e);
         },
         [&] { tapText("保存"); }, [&] { EXPECT_EQ(top()->className(), "YTEditDetailsViewController"); }},
        {"occupation chooser", "/personal/userDataUpdate",
         [&] { push(std::make_shared<YTEdit_OccupationViewController>()); }, [&] { tapText("房地产"); },
         [&] { EXPECT_EQ(top()->className(), "YTEdit_OccupationViewController"); }},
        // Opening the page asks whether the line is a favourite.
        {"featured-line page", "/enjoy/getCollection", [] {},
         [&] {
             auto s = std::make_shared<YTChoiceDetailViewController>();
             s->dataDic = Value::object({{"id", 21}, {"accID", "7"}});
             nav->pushViewController(s, false);
         },
         [&] { EXPECT_FALSE(std::static_pointer_cast<YTChoiceDetailViewController>(top())->favouriteButton->isSelected()); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server->script(row.path, {200, {}, failure("0107", "会话失效")});
        row.open();
        for (size_t action = 1; action <= 2; ++action) {
            SCOPED_TRACE("action " + std::to_string(action));
            server->clear();
            row.act();
            drain();
            EXPECT_EQ(sent(row.path), (std::vector<std::string>{row.path, "/login", row.path}));
            EXPECT_EQ(toasts(), std::vector<std::string>{"会话失效"});
            row.failureSeen();
            toastsGone();
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
        server->clear();
    }
}

// What the repeat sends in turn is part of the repeat: the new avatar is
// uploaded again, then stored again, and a second lapse ends there.
TEST_F(LapsedLoginRepeat, AChainOfRequestsRepeatedAfterTheReloginIsOneRepeat) {
    server->scriptJson("/fs/upload", ok(Value::object({{"file1", "/up/a.jpg"}})));
    server->script("/personal/upicon", {200, {}, failure("0107", "会话失效")});
    auto data = push(std::make_shared<YTEditDataViewController>());
    server->clear();
    ASSERT_TRUE(driver.tap(ViewQuery::tagged(YTEditDataViewController::kAvatarRowTag)).ok);
    advance(0);
    ASSERT_TRUE(driver.pressAlertButton("从相册中选择").ok);
    advance(1);
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(data->presentedViewController());
    ASSERT_TRUE(picker);
    picker->pick(Image::solid(300, 200, 10, 200, 30));
    ASSERT_TRUE(driver.tap(ViewQuery::id("cropperDone")).ok);
    advance(1);
    drain();
    std::vector<std::string> order;
    for (const auto& p : paths())
        if (p == "/fs/upload" || p == "/personal/upicon" || p == "/login") order.push_back(p);
    EXPECT_EQ(order, (std::vector<std::string>{"/fs/upload", "/personal/upicon", "/login", "/fs/upload",
                                               "/personal/upicon"}));
    EXPECT_EQ(toasts(), std::vector<std::string>{"会话失效"});
}

// A repeat that succeeds still counts once: the next lapse of a later action
// logs in again.
TEST_F(LapsedLoginRepeat, ARepeatThatSucceedsLeavesTheNextActionItsOwnRelogin) {
    auto exchange = push(std::make_shared<YTCouponExchangeViewController>());
    const std::string lapsed = failure("0107", "会话失效");
    const std::string done = ok(Value::object()).toJson();
    server->scriptSequence("/ticket/activte", {{200, {}, lapsed}, {200, {}, done}, {200, {}, lapsed}, {200, {}, done}});
    for (int action = 0; action < 2; ++action) {
        server->clear();
        ASSERT_TRUE(driver.type("GIFT", exchange->redeemTxt).ok);
        tapText("兑换");
        drain();
        EXPECT_EQ(sent("/ticket/activte"), (std::vector<std::string>{"/ticket/activte", "/login", "/ticket/activte"}));
        EXPECT_EQ(toasts(), std::vector<std::string>{"兑换成功"});
        toastsGone();
    }
}

// A failure answer without a usable "msg" shows the request kit's own text.
TEST_F(LapsedLoginRepeat, AFailureWithoutAMessageShowsTheKitsText) {
    auto exchange = push(std::make_shared<YTCouponExchangeViewController>());
    const std::vector<std::pair<std::string, std::string>> rows = {
        {R"({"errCode":"0301"})", "请求错误"},
        {R"({"errCode":"0301","msg":null})", "请求错误"},
        {R"({"errCode":"0301","msg":12})", "请求错误"},
        {R"({"errCode":"0301","msg":{"a":1}})", "请求错误"},
        {R"({"errCode":"0301","msg":""})", "请求错误"},
        {R"([1,2])", "请求错误"},
        {R"("errCode")", "请求错误"},
        {R"({"errCode":"0301","msg":"兑换码无效"})", "兑换码无效"},
    };
    for (const auto& [answer, shown] : rows) {
        SCOPED_TRACE(answer);
        server->script("/ticket/activte", {200, {}, answer});
        ASSERT_TRUE(driver.type("CODE", exchange->redeemTxt).ok);
        tapText("兑换");
        drain();
        EXPECT_EQ(toasts(), std::vector<std::string>{shown});
        toastsGone();
    }
}

}  // namespace
