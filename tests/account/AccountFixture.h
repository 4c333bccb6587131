#pragma once
// Account screens as a person meets them: a browsing screen in the window,
// the log-in screen presented over it by the log-in gate, the test server
// answering, toasts read off the screen.

#include <string>
#include <vector>

#include "net/SignedInState.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ChatClient.h"
#include "platform/services/PushClient.h"
#include "platform/ui/Application.h"
#include "screenkit/Toast.h"
#include "screenkit/YTBaseViewController.h"
#include "shell/ShellFixture.h"

namespace accounttest {

struct BrowsingScreen : YTBaseViewController {
    PLAT_CLASS_NAME(BrowsingScreen)
};

class AccountFixture : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        plat::PushClient::shared().setup(plat::Value(), "k", "app store", false);
        browsing = std::make_shared<BrowsingScreen>();
        mainStack = plat::NavigationController::create(browsing);
        mainStack->setNavigationBarHidden(true);
        window->setRootViewController(mainStack);
        settle();
    }
    void TearDown() override {
        mainStack.reset();
        browsing.reset();
        ShellFixture::TearDown();
    }

    // Lets requests land and transitions finish.
    void settle() {
        idle();
        advance(0.5);
        idle();
    }

    static plat::Value japan() {
        return plat::Value::object({{"shortCode", "JP"}, {"code", "81"}, {"chinese", "日本"}, {"english", "Japan"}});
    }
    static void storeCountry(const plat::Value& c) {
        plat::UserDefaults::standard().setObject("AreaCode", c);
        plat::UserDefaults::standard().synchronize();
    }

    static std::string envelope(const std::string& errCode, const std::string& msg,
                                const plat::Value& body = plat::Value::object()) {
        return plat::Value::object({{"errCode", errCode}, {"msg", msg}, {"respBody", body}}).toJson();
    }
    void answer(const std::string& path, const std::string& errCode, const std::string& msg = "",
                const plat::Value& body = plat::Value::object()) {
        server->script(path, {200, {}, envelope(errCode, msg, body)});
    }

    // The arguments a request carried in "plainText".
    static plat::Value plainText(const testsupport::RecordedRequest& r) {
        auto v = plat::Value::parse(r.formField("plainText"));
        return v ? *v : plat::Value();
    }

    plat::ViewPtr find(const plat::ViewQuery& q) { return driver.find(q); }
    void tap(const plat::ViewQuery& q) {
        auto r = driver.tap(q);
        ASSERT_TRUE(r.ok) << q.describe() << ": " << r.error;
    }
    void typeInto(const plat::ViewQuery& q, const std::string& text) {
        auto target = driver.find(q);
        ASSERT_TRUE(target) << q.describe();
        driver.tap(target);
        driver.type(text, target);
        // "Done" on the keyboard, which no longer covers the form.
        if (auto field = std::dynamic_pointer_cast<plat::TextField>(target)) field->pressReturn();
    }
    // Taps and returns the toast it brings, once the toast is gone again
    // ("" when none shows).
    std::string tapForToast(const plat::ViewQuery& q) {
        tap(q);
        idle();
        advance(0.6);
        auto texts = toast::visibleTexts(window->self());
        advance(2);
        return texts.empty() ? "" : texts.back();
    }
    std::string topScreen() { return driver.screen()["top"].stringValue(); }
    template <class T>
    std::shared_ptr<T> top() {
        auto presented = std::dynamic_pointer_cast<plat::NavigationController>(mainStack->presentedViewController());
        auto stack = presented ? presented : mainStack;
        return std::dynamic_pointer_cast<T>(stack->topViewController());
    }

    plat::Driver driver;
    std::shared_ptr<BrowsingScreen> browsing;
    plat::NavigationControllerPtr mainStack;
};

}  // namespace accounttest
