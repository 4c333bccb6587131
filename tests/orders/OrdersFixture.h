/*
 * Runs order tests on the base stack setup with a signed-in user and collects what is broadcast as
 * "daojishi" meanwhile. SetUp brings up the base before registering the observer, and TearDown
 * undoes this in reverse. Tests then read results back through the request paths, the toasts and
 * lookups that walk the view tree down from the window.
 */
#pragma once
// Order screens on a navigation stack over a plain root, the test server
// answering, a signed-in traveller with a stored password (so a lapsed
// session can log in again) and the clock pinned to a known day.

#include <memory>
#include <string>
#include <vector>

#include "app/StackFixture.h"
#include "net/SignedInState.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "screenkit/Toast.h"
#include "screenkit/YTBaseViewController.h"

namespace orderstest {

class OrdersTest : public apptest::StackTest {
protected:
    void SetUp() override {
        StackTest::SetUp();
        listener = std::make_shared<int>(0);
        // The callback captures this, so it must not outlive the fixture. The listener's int is
        // never read; its address only identifies the observer for removal.
        plat::NotificationCenter::defaultCenter().addObserver(
            listener, "daojishi", [this](const plat::Notification& n) { posted.push_back(n.userInfo); });
    }
    void TearDown() override {
        plat::NotificationCenter::defaultCenter().removeObserver(listener.get());
        StackTest::TearDown();
    }
    plat::Value signedInUser() const override { return user(); }
    // Static and shared, so a scripted login reply can return the very user the test started with.
    static plat::Value user() {
        return plat::Value::object({{"uid", "1"},
                                    {"user_id", "13800000000"},
                                    {"phone", "13800000000"},
                                    {"phoneType", "86"},
                                    {"user_pw", "e10adc3949ba59abbe56e057f20f883e"}});
    }
    std::vector<std::string> paths() {
        std::vector<std::string> out;
        for (const auto& r : server->requests()) out.push_back(r.path);
        return out;
    }
    bool toastShows(const std::string& text) {
        for (const auto& t : toast::visibleTexts(window))
            if (t == text) return true;
        return false;
    }
    plat::ViewPtr byId(const std::string& id) { return findId(window, id); }
    // Depth first, parent before children, so the first match wins when two screens carry the same
    // identifier.
    static plat::ViewPtr findId(const plat::ViewPtr& v, const std::string& id) {
        if (!v) return nullptr;
        if (v->accessibilityIdentifier == id) return v;
        for (const auto& sub : v->subviews())
            if (auto hit = findId(sub, id)) return hit;
        return nullptr;
    }
    // Any view in the window with that visible text, on screen or scrolled away.
    plat::ViewPtr byText(const std::string& text) { return findText(window, text); }
    static plat::ViewPtr findText(const plat::ViewPtr& v, const std::string& text) {
        if (!v) return nullptr;
        // A view without visible text counts as "", so searching for an empty string returns the
        // first textless view.
        if (plat::Driver::visibleText(*v).value_or("") == text) return v;
        for (const auto& sub : v->subviews())
            if (auto hit = findText(sub, text)) return hit;
        return nullptr;
    }
    void shot(const std::string& name) {
        // Does nothing unless ORDER_SHOTS names a directory, which keeps ordinary runs free of
        // image files.
        if (const char* dir = std::getenv("ORDER_SHOTS")) driver().screenshot(std::string(dir) + "/" + name + ".png");
    }

    std::shared_ptr<int> listener;
    std::vector<plat::Value> posted;
};

}  // namespace orderstest
