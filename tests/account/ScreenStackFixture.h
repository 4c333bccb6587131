/*
 * Gives account tests one window with a navigation stack whose bottom screen has no behaviour of
 * its own. SetUp() builds the stack, push() puts the screen under test on it and waits for its
 * first work to end, and the toast helpers move the simulated clock. SetUp() stores no user
 * itself; signIn() does that when a test calls it. Answers are built with loginAnswer() and
 * failure(), and paths() and plainText() read back what was sent.
 */
#pragma once
// A signed-in user, a plain root screen in a navigation stack (bar hidden) and
// helpers to push a screen, read toasts and the requests to one path.

#include <memory>
#include <string>
#include <vector>

#include "app/AppFixture.h"
#include "net/SignedInState.h"
#include "platform/automation/Driver.h"
#include "platform/ui/ViewController.h"
#include "screenkit/Toast.h"
#include "screenkit/YTBaseViewController.h"

namespace accounttest {

struct RootProbe : YTBaseViewController {
    PLAT_CLASS_NAME(RootProbe)
};

class ScreenStackTest : public apptest::AppTest {
protected:
    // The base class goes first because the window used here comes from it.
    void SetUp() override {
        AppTest::SetUp();
        root = std::make_shared<RootProbe>();
        nav = plat::NavigationController::create(root);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        settle();
    }
    // Undoes SetUp() in reverse: the fixture lets go of its screens before the base class takes
    // down its own part.
    void TearDown() override {
        nav.reset();
        root.reset();
        AppTest::TearDown();
    }

    // Shared by signIn() and loginAnswer(), so the stored user and the one the server returns
    // carry the same hash.
    static constexpr const char* kPasswordHash = "e14fcd72fc01736928c70c08a0328de5";

    // With the default uid the stored user equals the one in loginAnswer(); another uid gives an
    // account that differs from it.
    static void signIn(const std::string& uid = "42") {
        net::SignedInState::storeUser(plat::Value::object({{"uid", uid},
                                                           {"user_id", "13800000000"},
                                                           {"phoneType", "86"},
                                                           {"user_pw", kPasswordHash},
                                                           {"hx_id", "hx42"}}));
    }
    static plat::Value loginAnswer() {
        return ok(plat::Value::object({{"user", plat::Value::object({{"uid", "42"},
                                                                     {"user_id", "13800000000"},
                                                                     {"phoneType", "86"},
                                                                     {"user_pw", kPasswordHash},
                                                                     {"hx_id", "hx42"}})},
                                       {"services", plat::Value::object()}}));
    }
    // Returns the JSON text, where loginAnswer() returns a Value.
    static std::string failure(const std::string& code, const std::string& msg) {
        return plat::Value::object({{"errCode", code}, {"msg", msg}}).toJson();
    }

    // Returns the pointer with its own type, so a test can create, push and keep a screen in one
    // expression.
    template <class T>
    std::shared_ptr<T> push(std::shared_ptr<T> screen) {
        nav->pushViewController(screen, false);
        idle();
        settle();
        return screen;
    }
    plat::ViewControllerPtr top() { return nav->topViewController(); }

    // Toasts shown by now (moves the clock past a toast's fade-in).
    std::vector<std::string> toasts() {
        // Every call costs 0.7 s, so two calls in a row move other timers by 1.4 s too.
        advance(0.7);
        return toast::visibleTexts(window->self());
    }
    // Lets a toast run out so the next one is seen alone.
    void toastsGone() { advance(2.0); }

    // Keeps the order and the repeats of the recorded requests, so a test can compare a whole
    // sequence.
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (auto& r : server->requests())
            out.push_back(r.path);
        return out;
    }
    // The decoded "plainText" of a request's form.
    static plat::Value plainText(const testsupport::RecordedRequest& r) {
        // A field that does not parse gives a null Value.
        auto v = plat::Value::parse(r.formField("plainText"));
        return v ? *v : plat::Value();
    }
    static std::string agent() { return plat::Application::shared().identifierForVendor(); }

    plat::Driver driver;
    std::shared_ptr<RootProbe> root;
    plat::NavigationControllerPtr nav;
};

}  // namespace accounttest
