#pragma once
// Screens of the guide and city pages on a navigation stack over a plain
// root, with the outside services fresh and the test server answering.

#include <memory>
#include <string>

#include "app/AppFixture.h"
#include "net/SignedInState.h"
#include "platform/foundation/Dates.h"
#include "platform/ui/ViewController.h"
#include "screenkit/Toast.h"
#include "screenkit/YTBaseViewController.h"

namespace guidepagestest {

class GuidePagesTest : public apptest::AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        plat::setDeviceTimeZone("Asia/Shanghai");
        plat::setDeviceLocale("en_US");
        root = std::make_shared<YTBaseViewController>();
        nav = plat::NavigationController::create(root);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        settle();
    }
    void TearDown() override {
        nav.reset();
        root.reset();
        plat::setDeviceTimeZone("");
        plat::setDeviceLocale("");
        AppTest::TearDown();
    }
    void push(const plat::ViewControllerPtr& vc) {
        nav->pushViewController(vc, false);
        settle();
    }
    static void signIn(const std::string& uid, const std::string& collect = "") {
        net::SignedInState::storeUser(plat::Value::object({{"uid", uid}, {"user_collect", collect}, {"phone", "138"}}));
    }
    static plat::Value fail(const std::string& code, const std::string& msg) {
        return plat::Value::object({{"errCode", code}, {"msg", msg}});
    }
    // The arguments a request-kit request carried.
    static plat::Value argsOf(const testsupport::RecordedRequest& r) {
        return plat::Value::parse(r.formField("plainText")).value_or(plat::Value());
    }
    std::vector<std::string> toasts() {
        advance(0.4);
        return toast::visibleTexts(window);
    }
    std::string topClass() { return nav->topViewController() ? nav->topViewController()->className() : ""; }
    void html(const std::string& path) { server->script(path, {200, {}, "<html>page</html>", "text/html"}); }

    std::shared_ptr<YTBaseViewController> root;
    plat::NavigationControllerPtr nav;
};

}  // namespace guidepagestest
