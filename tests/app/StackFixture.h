#pragma once
// Screens on a navigation stack over a plain root, signed in, on a manual
// clock set to 2026-05-13 10:00 in Shanghai (a Wednesday); taps go through
// hit testing as a person's do.

#include <memory>
#include <string>

#include "app/AppFixture.h"
#include "net/SignedInState.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/Dates.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "screenkit/YTBaseViewController.h"

namespace apptest {

class StackTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        plat::setDeviceTimeZone("Asia/Shanghai");
        plat::setDeviceLocale("en_US");
        clock->setWall(plat::makeDate(2026, 5, 13, 10));
        root = std::make_shared<YTBaseViewController>();
        nav = plat::NavigationController::create(root);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        settle();
        net::SignedInState::storeUser(signedInUser());
    }
    void TearDown() override {
        nav.reset();
        root.reset();
        plat::setDeviceTimeZone("");
        plat::setDeviceLocale("");
        AppTest::TearDown();
    }
    // The account the tests run under.
    virtual plat::Value signedInUser() const = 0;

    void push(const plat::ViewControllerPtr& vc) {
        nav->pushViewController(vc, false);
        settle();
    }
    static plat::Value fail(const std::string& code, const std::string& msg) {
        return plat::Value::object({{"errCode", code}, {"msg", msg}});
    }
    static plat::Value argsOf(const testsupport::RecordedRequest& r) {
        return plat::Value::parse(r.formField("plainText")).value_or(plat::Value());
    }
    // The visible text of a label or button (attributed text included).
    std::string textOf(const plat::ViewPtr& v) { return v ? plat::Driver::visibleText(*v).value_or("") : ""; }
    // Taps a view through hit testing, brought into sight first as a person
    // scrolls to it, and lets what follows settle.
    void tapOn(const plat::ViewPtr& v) {
        ASSERT_TRUE(v) << "no such view";
        for (auto up = v->superview(); up; up = up->superview())
            if (auto scroll = std::dynamic_pointer_cast<plat::ScrollView>(up)) {
                scroll->scrollRectToVisible(v->convertRect(v->bounds(), scroll), false);
                break;
            }
        auto r = driver().tap(v);
        ASSERT_TRUE(r.ok) << r.error << " hit " << plat::describeView(r.hit);
        settle();
    }
    plat::Driver& driver() {
        if (!driver_) driver_ = std::make_unique<plat::Driver>(window);
        return *driver_;
    }

    std::shared_ptr<YTBaseViewController> root;
    plat::NavigationControllerPtr nav;
    std::unique_ptr<plat::Driver> driver_;
};

}  // namespace apptest
