/*
 * Runs each test in a window whose navigation controller stands on a bare root. A test writes a
 * stored user if it needs one, pushes a screen, lets it settle and then reads the recorded
 * requests, the toasts or the top of the stack. The server, window and clock are inherited, while
 * the stack is built here after the base is up and let go before the base goes down. The sharing
 * helper sends one content through several targets and checks both what was offered to all of them
 * and what each one received.
 */
#pragma once
// Screens of the guide and city pages on a navigation stack over a plain
// root, with the outside services fresh and the test server answering.

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/AppFixture.h"
#include "net/SignedInState.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/Dates.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ViewController.h"
#include "screenkit/Toast.h"
#include "screenkit/YTBaseViewController.h"

namespace guidepagestest {

class GuidePagesTest : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // A fixed zone and locale keep results independent of the machine running the tests; they
        // are set before any screen exists.
        plat::setDeviceTimeZone("Asia/Shanghai");
        plat::setDeviceLocale("en_US");
        root = std::make_shared<YTBaseViewController>();
        nav = plat::NavigationController::create(root);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        settle();
    }
    void TearDown() override {
        // The reverse of SetUp: the stack's references go while the base's window and services
        // still stand.
        nav.reset();
        root.reset();
        plat::setDeviceTimeZone("");
        plat::setDeviceLocale("");
        AppTest::TearDown();
    }
    // Not animated, and settled on return. Answers from the server are a separate wait, for which
    // callers use idle().
    void push(const plat::ViewControllerPtr& vc) {
        nav->pushViewController(vc, false);
        settle();
    }
    // Writes the stored user directly, with no log-in screen. collect is the favourite list, guide
    // ids parted by commas such as "12,7,3".
    static void signIn(const std::string& uid, const std::string& collect = "") {
        net::SignedInState::storeUser(plat::Value::object({{"uid", uid}, {"user_collect", collect}, {"phone", "138"}}));
    }
    static plat::Value fail(const std::string& code, const std::string& msg) {
        return plat::Value::object({{"errCode", code}, {"msg", msg}});
    }
    // The arguments a request-kit request carried.
    static plat::Value argsOf(const testsupport::RecordedRequest& r) {
        // Text that does not parse becomes a default Value, so the caller's comparison fails
        // rather than an empty optional being read.
        return plat::Value::parse(r.formField("plainText")).value_or(plat::Value());
    }
    std::vector<std::string> toasts() {
        // Time moves on first so that a toast just raised is up; the caller's clock is therefore
        // 0.4 later after each call.
        advance(0.4);
        return toast::visibleTexts(window);
    }
    std::string topClass() { return nav->topViewController() ? nav->topViewController()->className() : ""; }
    void html(const std::string& path) { server->script(path, {200, {}, "<html>page</html>", "text/html"}); }
    // The screen as a picture in $GUIDE_PAGE_SHOTS, when that is set.
    void shot(const std::string& name) {
        if (const char* dir = std::getenv("GUIDE_PAGE_SHOTS"))
            plat::Driver(window).screenshot(std::string(dir) + "/" + name + ".png");
    }

    // Shares once per target of the sheet the program registers, choosing as
    // a person does: Sina Weibo receives its own content, the link, a blank and
    // the text; the other targets and the copied link the common content.
    void expectEachTargetReceivesItsContent(const std::function<void()>& tapShare, const plat::ShareContent& common,
                                            const std::string& shotName) {
        using plat::SharePlatform;
        auto& client = plat::ShareClient::shared();
        client.registerApp("key", {SharePlatform::SinaWeibo, SharePlatform::WechatSession,
                                   SharePlatform::WechatTimeline});
        // With the sheet on, a share waits for the driver to pick a target by its label.
        client.setShowsSheet(true);
        const plat::ShareContent weibo{common.url + " " + common.text, common.imageUrl, common.url, common.title};
        struct Case {
            std::string target;
            SharePlatform platform;
            plat::ShareContent received;
        };
        const Case cases[] = {{"新浪微博", SharePlatform::SinaWeibo, weibo},
                              {"微信好友", SharePlatform::WechatSession, common},
                              {"微信朋友圈", SharePlatform::WechatTimeline, common},
                              {"复制链接", SharePlatform::Sheet, common}};
        plat::Driver driver(window);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.target);
            tapShare();
            if (c.platform == SharePlatform::SinaWeibo) shot(shotName + "-sheet");
            const auto r = driver.share(c.target);
            // A failed ASSERT leaves only this helper; the test that called it carries on.
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(r.received["platform"].stringValue(), plat::sharePlatformName(c.platform));
            EXPECT_EQ(r.received["text"].stringValue(), c.received.text);
            EXPECT_EQ(r.received["image"].stringValue(), c.received.imageUrl);
            EXPECT_EQ(r.received["url"].stringValue(), c.received.url);
            EXPECT_EQ(r.received["title"].stringValue(), c.received.title);
            // Each pass adds one share, so the newest is this one. The cast leaves out the target
            // and the received content and compares only what was offered.
            const auto& share = client.shares().back();
            EXPECT_EQ(static_cast<const plat::ShareContent&>(share), common) << "the content for every platform";
            EXPECT_EQ(share.target, c.platform);
            ASSERT_TRUE(share.received);
            EXPECT_EQ(*share.received, c.received);
            EXPECT_EQ(plat::Pasteboard::general().string(), common.url);
            EXPECT_EQ(toasts(), std::vector<std::string>{"分享成功"});
            if (c.platform == SharePlatform::SinaWeibo) shot(shotName + "-weibo-shared");
            // Lets the success toast go, since the next pass expects exactly one.
            advance(5);
        }
    }

    std::shared_ptr<YTBaseViewController> root;
    plat::NavigationControllerPtr nav;
};

}  // namespace guidepagestest
