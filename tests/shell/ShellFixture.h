#pragma once
// The application fixture (fresh data directory, manual clock, test server
// with "baseUrl" at it) plus a clean toolkit: the application object, the key
// window at 320 x 568, the default text measurer, no statistics yet.

#include <memory>
#include <string>
#include <vector>

#include "platform/services/Analytics.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"
#include "support/AppFixture.h"

namespace shelltest {

class ShellFixture : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        plat::Application::shared().resetForTests();
        plat::Analytics::shared().reset();
        plat::resetAnimations();
        savedScale = plat::Screen::scale();
        plat::Screen::setSize({320, 568});
        plat::setTextMeasurer(nullptr);
        window = std::make_shared<plat::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        keepFixtureShot();
        window.reset();
        plat::Screen::setScale(savedScale);
        plat::Application::shared().resetForTests();
        plat::resetAnimations();
        AppFixture::TearDown();
    }

    // Where a view's centre lies in the window.
    static plat::Point centreInWindow(const plat::ViewPtr& v) {
        return v->convertPoint(plat::Point{v->bounds().midX(), v->bounds().midY()}, static_cast<plat::View*>(nullptr));
    }
    // A person's tap on the middle of a view.
    plat::ViewPtr tapOn(const plat::ViewPtr& v) { return window->tap(centreInWindow(v)); }

    // Direct subviews of v carrying the identifier.
    static std::vector<plat::ViewPtr> withId(const plat::ViewPtr& v, const std::string& id) {
        std::vector<plat::ViewPtr> out;
        for (auto& s : v->subviews())
            if (s->accessibilityIdentifier == id) out.push_back(s);
        return out;
    }

    std::shared_ptr<plat::Window> window;
    double savedScale = 2;
};

}  // namespace shelltest
