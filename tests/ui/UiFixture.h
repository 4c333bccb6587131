#pragma once
// A clean toolkit for each test: the manual clock, an empty run loop and
// notification centre, and a key window of the default screen size.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/Window.h"

namespace uitest {

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<plat::ManualClock>();
        plat::RunLoop::main().reset();
        plat::RunLoop::main().setClock(clock);
        plat::NotificationCenter::defaultCenter().reset();
        plat::Application::shared().resetForTests();
        plat::Screen::setSize({320, 568});
        plat::setTextMeasurer(nullptr);
        window = std::make_shared<plat::Window>();
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        plat::Application::shared().resetForTests();
        window.reset();
        plat::RunLoop::main().reset();
        plat::NotificationCenter::defaultCenter().reset();
    }
    void advance(double s) { plat::RunLoop::main().advance(s); }
    // Runs what is posted for the next turn.
    void turn() { plat::RunLoop::main().runOnce(); }

    std::shared_ptr<plat::ManualClock> clock;
    std::shared_ptr<plat::Window> window;
};

// Collects calls in order, as "name" strings.
struct CallLog {
    std::vector<std::string> calls;
    void add(std::string s) { calls.push_back(std::move(s)); }
    void clear() { calls.clear(); }
};

}  // namespace uitest
