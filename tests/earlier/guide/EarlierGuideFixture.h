#pragma once
// A signed-in account on a plain root stack, the first-generation guide
// screens opened by class name through the driver, and helpers to reach a
// view inside a scrolling page as a person would (scroll to it, then tap).

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "account/ScreenStackFixture.h"
#include "earlier/guide_application/ApplicationDraft.h"
#include "earlier/guide_centre/GuideCentreRegistry.h"
#include "platform/media/SystemSound.h"
#include "platform/ui/ScrollView.h"

namespace earliertest {

class EarlierGuideTest : public accounttest::ScreenStackTest {
protected:
    void SetUp() override {
        ScreenStackTest::SetUp();
        earlier::registerGuideScreens();
        plat::SystemSound::resetForTests();
        signIn("42");
    }

    template <class T>
    std::shared_ptr<T> open(const std::string& name, const plat::Value& inputs = plat::Value::object()) {
        auto r = driver.open(name, inputs);
        EXPECT_TRUE(r.ok) << r.error;
        idle();
        settle();
        return std::dynamic_pointer_cast<T>(top());
    }

    // Scrolls the page holding view until the view shows, then taps it.
    bool press(const plat::ViewPtr& view) {
        if (!view) return false;
        reveal(view);
        auto r = driver.tap(view);
        EXPECT_TRUE(r.ok) << r.error;
        advance(0);
        return r.ok;
    }
    void reveal(const plat::ViewPtr& view) {
        for (auto p = view->superview(); p; p = p->superview()) {
            if (auto sv = std::dynamic_pointer_cast<plat::ScrollView>(p)) {
                plat::Rect r = view->convertRect(view->bounds(), sv.get());
                double y = std::max(0.0, r.y() - 100);
                y = std::min(y, std::max(0.0, sv->contentSize().height - sv->H()));
                driver.scroll(sv, {sv->contentOffset().x, y});
                return;
            }
        }
    }

    plat::Value draft(const std::string& uid = "42") { return earlier::ApplicationDraft::load(uid); }
    size_t vibrations() const { return plat::SystemSound::played().size(); }
    static bool shaking(const plat::ViewPtr& v) { return v && !v->animationsForKey("transform").empty(); }
    std::string lastToast() {
        auto t = toasts();
        return t.empty() ? "" : t.back();
    }
    // A picture of the screen for a person to look at, when EARLIER_GUIDE_SHOTS names a folder.
    void shot(const std::string& name) {
        if (const char* dir = std::getenv("EARLIER_GUIDE_SHOTS")) driver.screenshot(std::string(dir) + "/" + name + ".png");
    }
    std::vector<testsupport::RecordedRequest> sent(const std::string& path) const { return server->requestsTo(path); }
};

}  // namespace earliertest
