#pragma once
// A swipe back let go short, through the window's own touch path as a hand
// does it: pressed at the left edge, moved slowly a third of the way over the
// screen below (which is told it appears), held, and let go there. The screen
// in front stays.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace testsupport {

// underFinger runs while the finger is still down (a screenshot, a look); y
// is the height the finger goes along.
inline ::testing::AssertionResult swipeBackLetGoShort(plat::Window& window, plat::NavigationController& nav,
                                                      const std::function<void()>& underFinger = {},
                                                      double y = 300) {
    auto& loop = plat::RunLoop::main();
    const auto stack = nav.viewControllers();
    if (stack.size() < 2) return ::testing::AssertionFailure() << "nothing to go back to";
    const auto top = stack.back(), below = stack[stack.size() - 2];
    window.touchBegin({2, y});
    for (double x = 12; x <= 112; x += 10) {
        loop.advance(0.04);
        window.touchMove({x, y + 2});
    }
    if (top->view()->frame().x() != 110)
        return ::testing::AssertionFailure() << "the screen did not follow the finger: at " << top->view()->frame().x();
    if (!below->isVisible() || below->view()->superview() != nav.view())
        return ::testing::AssertionFailure() << "the screen below was not shown";
    if (underFinger) underFinger();
    loop.advance(0.04);
    window.touchEnd({112, y + 2});
    for (int i = 0; i < 3; ++i) loop.advance(0.2);
    if (nav.topViewController() != top) return ::testing::AssertionFailure() << "the screen went";
    if (top->view()->frame().x() != 0) return ::testing::AssertionFailure() << "the screen was not put back";
    if (below->isVisible()) return ::testing::AssertionFailure() << "the screen below still appears";
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
