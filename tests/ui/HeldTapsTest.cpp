// A double tap made by a hand: each press held a moment, through the window's
// own touch path, where the hold-back of a touch inside a scroll view, the
// long press and the tap count meet.

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapCount.h"
#include "platform/ui/ViewController.h"

using namespace plat;

namespace {

class HeldTaps : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        screen = std::make_shared<ViewController>();
        window->setRootViewController(screen);
        // A pager of pictures, as the photo viewer holds them, and a view outside any scroll view.
        pager = std::make_shared<ScrollView>(Rect{0, 0, 320, 300});
        pager->pagingEnabled = true;
        pager->setContentSize({640, 300});
        screen->view()->addSubview(pager);
        inPager = std::make_shared<View>(Rect{20, 50, 200, 200});
        pager->addSubview(inPager);
        outside = std::make_shared<View>(Rect{20, 350, 200, 150});
        screen->view()->addSubview(outside);
        for (auto& v : {inPager, outside}) {
            auto twice = std::make_shared<TapGestureRecognizer>([this](const GestureRecognizerPtr&) { seen.push_back("double"); });
            twice->numberOfTapsRequired = 2;
            v->addGestureRecognizer(twice);
            auto once = std::make_shared<WaitingTapGestureRecognizer>([this](const GestureRecognizerPtr&) { seen.push_back("single"); });
            once->requireGestureRecognizerToFail(twice);
            v->addGestureRecognizer(once);
            v->addGestureRecognizer(std::make_shared<LongPressGestureRecognizer>([this](const GestureRecognizerPtr& g) {
                if (g->state() == GestureRecognizer::State::Began) seen.push_back("long");
            }));
        }
        window->layoutAll();
    }
    // A press held `hold` seconds and lifted where it went down.
    void press(Point p, double hold) {
        window->touchBegin(p);
        advance(hold);
        window->touchEnd(p);
    }

    std::shared_ptr<ViewController> screen;
    std::shared_ptr<ScrollView> pager;
    ViewPtr inPager, outside;
    std::vector<std::string> seen;
};

TEST_F(HeldTaps, TwoHeldPressesAreADoubleTapCountedFromLiftToPress) {
    using Seen = std::vector<std::string>;
    struct Case {
        const char* what;
        double hold, gap;  // each press held; from the first lift to the second press
        Seen expected;
    } cases[] = {
        {"held 50 ms, 100 ms apart", 0.05, 0.1, {"double"}},
        {"held 120 ms, 200 ms apart", 0.12, 0.2, {"double"}},
        {"held past the hold-back, 250 ms apart", 0.2, 0.25, {"double"}},
        {"the second held past the single's time", 0.3, 0.3, {"double"}},
        {"too long between", 0.05, TapCount::kInterval + 0.05, {"single", "single"}},
        {"held into a long press", 0.6, 0.1, {"long", "long"}},
    };
    for (const auto& c : cases) {
        for (const auto& target : {inPager, outside}) {
            SCOPED_TRACE(std::string(c.what) + (target == inPager ? ", in a pager" : ", outside"));
            seen.clear();
            advance(1);
            const Point at = target->convertPoint(Point{100, 70}, nullptr);
            press(at, c.hold);
            advance(c.gap);
            press({at.x + 4, at.y - 3}, c.hold);
            advance(1);
            EXPECT_EQ(seen, c.expected);
            EXPECT_EQ(pager->contentOffset().x, 0);
        }
    }
}

// The single tap waits while a second press that came in time is still
// held, and fires when that press turns out to be no tap.
TEST_F(HeldTaps, TheSingleWaitsForAHeldSecondPressAndFiresWhenItDrags) {
    const Point at = outside->convertPoint(Point{100, 70}, nullptr);
    press(at, 0.05);
    advance(0.2);
    window->touchBegin(at);
    advance(0.3);
    EXPECT_TRUE(seen.empty()) << "a second tap may still come";
    window->touchMove({at.x + 40, at.y});
    window->touchEnd({at.x + 40, at.y});
    advance(0.2);
    EXPECT_EQ(seen, (std::vector<std::string>{"single"}));
}

}  // namespace
