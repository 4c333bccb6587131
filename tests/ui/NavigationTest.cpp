/*
 * Drives a stack of screens through pushes, pops, swipes, presentations and dismissals, and checks
 * the order in which the screens hear about it. Recording screens write their callbacks to one log
 * in the fixture, and each test clears it just before the step it examines, so the expected list
 * holds that step alone. Time moves only when a test calls for it, which lets a transition be
 * examined at its start, just short of its end and after it. The later tests put real buttons on
 * the screens and press them through the window or the driver, to tie touches to transitions.
 */
#include "platform/automation/Driver.h"
#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"
#include "ui/UiFixture.h"

using namespace plat;
using uitest::CallLog;
using uitest::UiFixture;

namespace {

using Calls = std::vector<std::string>;

// Writes its name and the callback to a shared log, such as "B.willAppear", so one list shows how
// the callbacks of several screens interleave.
struct Recorder : ViewController {
    Recorder(std::string n, CallLog* l) : name(std::move(n)), log(l) {}
    // Puts the moment of release into the same list, so a test can check that a popped screen
    // outlives its last callback.
    ~Recorder() override { log->add(name + ".dealloc"); }
    PLAT_CLASS_NAME(Recorder)

    void viewDidLoad() override { log->add(name + ".viewDidLoad"); }
    void viewWillAppear(bool) override { log->add(name + ".willAppear"); }
    void viewDidAppear(bool) override { log->add(name + ".didAppear"); }
    void viewWillDisappear(bool) override { log->add(name + ".willDisappear"); }
    void viewDidDisappear(bool) override { log->add(name + ".didDisappear"); }
    // The question is logged whatever the answer, so a refused swipe still leaves one entry.
    bool enablePanBack(NavigationController&) override {
        log->add(name + ".enablePanBack");
        return allowSwipe;
    }
    void startPanBack(NavigationController&) override { log->add(name + ".startPanBack"); }
    void finishPanBack(NavigationController&) override { log->add(name + ".finishPanBack"); }

    std::string name;
    // Not owned. The destructor writes through it too, so the log has to live until the last
    // holder of this screen lets go.
    CallLog* log;
    bool allowSwipe = true;
};

class Navigation : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        root = std::make_shared<Recorder>("A", &log);
        nav = NavigationController::create(root);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
    }
    std::shared_ptr<Recorder> make(const std::string& n) { return std::make_shared<Recorder>(n, &log); }

    CallLog log;  // first: outlives every screen
    std::shared_ptr<Recorder> root;
    NavigationControllerPtr nav;
};

TEST_F(Navigation, RootAppearsWithTheWindow) {
    EXPECT_EQ(log.calls, (Calls{"A.viewDidLoad", "A.willAppear", "A.didAppear"}));
    EXPECT_EQ(root->navigationController(), nav);
    EXPECT_EQ(window->topViewController(), root);
}

TEST_F(Navigation, AnimatedPushAndPopFollowThePlatformOrder) {
    log.clear();
    // Watches B without keeping it alive. The inner block drops the test's own reference, so from
    // then on the navigation side decides how long B lives.
    std::weak_ptr<Recorder> weakB;
    {
        auto b = make("B");
        weakB = b;
        nav->pushViewController(b, true);
    }
    // Only the first half of the callbacks comes at once; the two "did" calls wait for the end of
    // the transition. The stack's top is already B by now.
    EXPECT_EQ(log.calls, (Calls{"B.viewDidLoad", "A.willDisappear", "B.willAppear"}));
    EXPECT_EQ(nav->topViewController(), weakB.lock());
    EXPECT_EQ(window->topViewController(), weakB.lock());
    // Stops 0.01 s short of the end, where the log still holds its three entries; the next 0.01 s
    // brings the other two.
    advance(ViewController::kTransitionDuration - 0.01);
    EXPECT_EQ(log.calls.size(), 3u);
    advance(0.01);
    EXPECT_EQ(log.calls, (Calls{"B.viewDidLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    // The covered screen's view leaves the window; the new one is in it.
    EXPECT_EQ(root->view()->window(), nullptr);
    EXPECT_EQ(weakB.lock()->view()->window(), window);

    log.clear();
    auto popped = nav->popViewControllerAnimated(true);
    EXPECT_EQ(popped, weakB.lock());
    // The pop hands back a reference to B. Unless it is dropped here, B would stay alive through
    // the test's own variable and "B.dealloc" would not be logged.
    popped.reset();
    EXPECT_EQ(log.calls, (Calls{"B.willDisappear", "A.willAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_FALSE(weakB.expired());  // kept until the transition is over
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(log.calls, (Calls{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear", "B.dealloc"}));
    EXPECT_TRUE(weakB.expired());
}

TEST_F(Navigation, UnanimatedTransitionsCompleteAtOnce) {
    auto b = make("B");
    log.clear();
    nav->pushViewController(b, false);
    EXPECT_EQ(log.calls, (Calls{"B.viewDidLoad", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    // Pushing a screen already on the stack does nothing.
    log.clear();
    nav->pushViewController(b, false);
    EXPECT_TRUE(log.calls.empty());
    // A second push during an animated one finishes the first before starting.
    auto c = make("C"), d = make("D");
    nav->pushViewController(c, true);
    // C is still coming in, so its transition is completed first: "B.didDisappear" and
    // "C.didAppear" come before anything of D's. D's own two "did" calls are absent because its
    // push is still running.
    nav->pushViewController(d, true);
    EXPECT_EQ(log.calls, (Calls{"C.viewDidLoad", "B.willDisappear", "C.willAppear", "B.didDisappear", "C.didAppear",
                                "D.viewDidLoad", "C.willDisappear", "D.willAppear"}));
}

TEST_F(Navigation, PopToRootTouchesOnlyTheTopAndTheRoot) {
    nav->pushViewController(make("B"), false);
    nav->pushViewController(make("C"), false);
    log.clear();
    // B lies covered between A and C, so it gets no appearance calls on the way out, only its
    // release.
    auto popped = nav->popToRootViewControllerAnimated(false);
    ASSERT_EQ(popped.size(), 2u);
    // The returned list owns B and C; emptying it is what lets their "dealloc" entries into the
    // log before the check.
    popped.clear();
    EXPECT_EQ(log.calls,
              (Calls{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear", "B.dealloc", "C.dealloc"}));
    EXPECT_EQ(nav->topViewController(), root);
}

TEST_F(Navigation, RefusedSwipeBackLeavesTheStack) {
    auto b = make("B");
    b->allowSwipe = false;
    nav->pushViewController(b, false);
    log.clear();
    // A refusal ends after the question: no start or finish call, no appearance calls, and B stays
    // on top.
    EXPECT_FALSE(nav->performSwipeBack());
    EXPECT_EQ(log.calls, (Calls{"B.enablePanBack"}));
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_TRUE(b->isVisible());

    b->allowSwipe = true;
    log.clear();
    // The whole swipe is over when the call returns, with no time advanced. The start and finish
    // calls enclose the four appearance calls of the pop.
    EXPECT_TRUE(nav->performSwipeBack());
    EXPECT_EQ(log.calls, (Calls{"B.enablePanBack", "B.startPanBack", "B.willDisappear", "A.willAppear",
                                "B.didDisappear", "A.didAppear", "B.finishPanBack"}));
    EXPECT_EQ(nav->topViewController(), root);
    // Nothing to swipe back to from the root.
    EXPECT_FALSE(nav->performSwipeBack());
}

TEST_F(Navigation, PresentAndDismissRunTheirCompletionsOnTheClock) {
    auto p = make("P");
    log.clear();
    int presented = 0, dismissed = 0;
    root->presentViewController(p, true, [&] { ++presented; });
    EXPECT_EQ(log.calls, (Calls{"P.viewDidLoad", "A.willDisappear", "P.willAppear"}));
    // Presented from the outermost container, as the platform does.
    EXPECT_EQ(nav->presentedViewController(), p);
    EXPECT_EQ(root->presentedViewController(), p);
    // root asked for the presentation, but its container nav carries it out, so nav is the
    // presenter that P reports.
    EXPECT_EQ(p->presentingViewController(), nav);
    EXPECT_EQ(window->topViewController(), p);
    advance(ViewController::kTransitionDuration - 0.01);
    EXPECT_EQ(presented, 0);
    advance(0.01);
    EXPECT_EQ(presented, 1);
    // A presentation ends with the covered screen's "didDisappear", whereas a push ends with the
    // new screen's "didAppear".
    EXPECT_EQ(log.calls.back(), "A.didDisappear");

    // Already presenting: ignored, its completion never runs.
    int ignored = 0;
    root->presentViewController(make("Q"), false, [&] { ++ignored; });
    advance(1);
    EXPECT_EQ(ignored, 0);
    EXPECT_EQ(nav->presentedViewController(), p);

    log.clear();
    p->dismissViewControllerAnimated(true, [&] { ++dismissed; });
    EXPECT_EQ(log.calls, (Calls{"P.willDisappear", "A.willAppear"}));
    // The link is cleared as soon as the dismissal starts, while P's view is still on its way out.
    EXPECT_EQ(nav->presentedViewController(), nullptr);
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(dismissed, 1);
    EXPECT_EQ(log.calls, (Calls{"P.willDisappear", "A.willAppear", "P.didDisappear", "A.didAppear"}));
    EXPECT_EQ(p->view()->window(), nullptr);
    EXPECT_EQ(window->topViewController(), root);
}

TEST_F(Navigation, UnanimatedPresentationCompletesAtTheNextTurnNotInline) {
    auto p = make("P");
    int done = 0;
    root->presentViewController(p, false, [&] { ++done; });
    EXPECT_EQ(done, 0);
    turn();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(p->isVisible());
    // A screen inside the presented one dismisses the whole presentation.
    root->dismissViewControllerAnimated(false, [&] { ++done; });
    // Both completions raise the same counter: 1 is left from the presentation, and the
    // dismissal's own call brings it to 2 only after the next turn.
    EXPECT_EQ(done, 1);
    turn();
    EXPECT_EQ(done, 2);
    EXPECT_FALSE(p->isVisible());
    EXPECT_TRUE(root->isVisible());
}

TEST_F(Navigation, PresentedNavigationStackHasItsOwnTop) {
    auto login = make("L");
    auto loginNav = NavigationController::create(login);
    root->presentViewController(loginNav, false);
    turn();
    EXPECT_EQ(window->topViewController(), login);
    // What was presented is loginNav, yet the screen inside it reports the same presenter, and its
    // dismissal below takes the whole inner stack away. The containers keep no log, so only L and
    // A show up in the calls.
    EXPECT_EQ(login->presentingViewController(), nav);
    EXPECT_TRUE(login->isVisible());
    log.clear();
    login->dismissViewControllerAnimated(false);
    turn();
    EXPECT_EQ(log.calls, (Calls{"L.willDisappear", "A.willAppear", "L.didDisappear", "A.didAppear"}));
}

// A screen written the way the app writes them: built in viewDidLoad, actions
// bound to members (its own and its base class's).
struct BaseScreen : ViewController {
    virtual void backClick(ViewPtr sender) {
        // Does nothing when the screen is not in a navigation stack.
        if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    }
};

struct YTHelloViewController : BaseScreen {
    PLAT_CLASS_NAME(YTHelloViewController)
    std::shared_ptr<Label> titleLab;
    std::shared_ptr<Button> okBtn;
    std::shared_ptr<Button> backBtn;

    void viewDidLoad() override {
        BaseScreen::viewDidLoad();
        view()->setBackgroundColor(Color::rgb(239, 239, 239));
        titleLab = std::make_shared<Label>(Rect{0, 34, 320, 16});
        titleLab->textAlignment = TextAlignment::Center;
        titleLab->setText("Hello");
        view()->addSubview(titleLab);
        okBtn = Button::withType(ButtonType::Custom);
        okBtn->setFrame({110, 200, 100, 44});
        okBtn->setTitle("OK");
        okBtn->addTarget(this, &YTHelloViewController::okClick, TouchUpInside);
        view()->addSubview(okBtn);
        backBtn = std::make_shared<Button>(Rect{0, 20, 44, 44});
        // The handler belongs to the base class and takes a plain view, while okClick takes a
        // button; both forms can be bound to a button.
        backBtn->addTarget(this, &BaseScreen::backClick, TouchUpInside);
        view()->addSubview(backBtn);
    }
    void okClick(std::shared_ptr<Button> sender) { titleLab->setText("Tapped " + sender->currentTitle()); }
};

TEST_F(Navigation, AScreenSubclassWiresItsButtonsToMembers) {
    auto hello = std::make_shared<YTHelloViewController>();
    nav->pushViewController(hello, true);
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(window->topViewController()->className(), "YTHelloViewController");
    // The point lies inside the OK button, which spans x 110 to 210 and y 200 to 244. The tap
    // returns the view it pressed.
    EXPECT_EQ(window->tap({160, 220}), hello->okBtn);
    EXPECT_EQ(hello->titleLab->text(), "Tapped OK");
    // Inside the back button, which spans 0 to 44 across and 20 to 64 down. Its handler pops with
    // animation, hence the wait before the stack is checked.
    window->tap({10, 30});
    advance(ViewController::kTransitionDuration);
    EXPECT_EQ(nav->topViewController(), root);
}

// A screen with one button at the same spot as every other's.
struct ButtonScreen : ViewController {
    ButtonScreen(std::string n, CallLog* l) : name(std::move(n)), log(l) {}
    PLAT_CLASS_NAME(ButtonScreen)
    void viewDidLoad() override {
        button = std::make_shared<Button>(Rect{100, 300, 120, 44});
        button->addTarget(
            [this](const ViewPtr&) {
                // Logged before the action runs, so the press stands in the list ahead of whatever
                // the action sets off. With no action set, a press is only logged.
                log->add(name + ".pressed");
                if (action) action();
            },
            TouchUpInside);
        view()->addSubview(button);
    }
    std::string name;
    CallLog* log;
    std::function<void()> action;
    std::shared_ptr<Button> button;
};

// A person's double click on a button that opens or closes a screen: each
// press held 80 ms, the second 120 ms after the first lifts. The screen
// coming in or going takes no touch, so the second click presses nothing;
// once it has settled, a click presses what it shows.
TEST_F(Navigation, AQuickSecondClickLandsOnNoScreenComingInOrGoing) {
    struct Case {
        const char* what;
        // Puts the screens in place; returns the one whose button is clicked first.
        std::function<std::shared_ptr<ButtonScreen>(std::shared_ptr<ButtonScreen> a, std::shared_ptr<ButtonScreen> b)> arrange;
    } cases[] = {
        {"push",
         [&](auto a, auto b) {
             a->action = [this, b] { nav->pushViewController(b, true); };
             nav->pushViewController(a, false);
             return a;
         }},
        {"pop",
         [&](auto a, auto b) {
             nav->pushViewController(a, false);
             nav->pushViewController(b, false);
             // Captures the fixture and not b: a shared pointer to b stored inside b would keep it
             // alive for good.
             b->action = [this] { nav->popViewControllerAnimated(true); };
             return b;
         }},
        {"present",
         [&](auto a, auto b) {
             nav->pushViewController(a, false);
             // a is held weakly because the action is stored in a itself; a strong capture would
             // be a cycle. Holding b strongly is harmless, as b does not point back.
             a->action = [weak = std::weak_ptr<ButtonScreen>(a), b] {
                 if (auto me = weak.lock()) me->presentViewController(b, true);
             };
             return a;
         }},
        {"dismiss",
         [&](auto a, auto b) {
             nav->pushViewController(a, false);
             a->presentViewController(b, false);
             // Even an unanimated presentation completes at the next turn, so b is let in fully
             // before it is used.
             turn();
             b->action = [weak = std::weak_ptr<ButtonScreen>(b)] {
                 if (auto me = weak.lock()) me->dismissViewControllerAnimated(true);
             };
             return b;
         }},
    };
    // The middle of the shared button frame: 100 + 120 / 2 = 160 and 300 + 44 / 2 = 322. Whichever
    // screen takes the touch, it lands on that screen's button.
    const Point at{160, 322};
    auto click = [&] {
        window->touchBegin(at);
        advance(0.08);
        window->touchEnd(at);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nav->popToRootViewControllerAnimated(false);
        auto a = std::make_shared<ButtonScreen>("A", &log);
        auto b = std::make_shared<ButtonScreen>("B", &log);
        auto first = c.arrange(a, b);
        // The screen expected in front after the first click: B for push and present, A for pop
        // and dismiss.
        const std::string other = first == a ? "B" : "A";
        advance(1);
        log.clear();
        click();
        // The first press lifts at 0.08 s and starts the transition; the second goes down at 0.20
        // s and lifts at 0.28 s.
        advance(0.12);
        click();
        advance(1);
        EXPECT_EQ(log.calls, (Calls{first->name + ".pressed"}));
        // The click that pressed nothing must not leave a touch open either.
        EXPECT_FALSE(window->isTouching());
        // Settled, the screen in front takes the click.
        log.clear();
        click();
        EXPECT_EQ(log.calls, (Calls{other + ".pressed"}));
        // The present case ends with B still up. Left there, it would make the next case's
        // presentation be ignored, since nav would already be presenting.
        if (auto p = nav->presentedViewController()) p->dismissViewControllerAnimated(false);
        advance(1);
    }
}

// The driver's touches right after a push wait for the screen to settle, as
// a person does, and then reach it.
TEST_F(Navigation, TheDriversTouchesWaitForTheScreenComingIn) {
    Driver driver;
    auto a = std::make_shared<ButtonScreen>("A", &log);
    auto b = std::make_shared<ButtonScreen>("B", &log);
    nav->pushViewController(a, false);
    a->action = [&] { nav->pushViewController(b, true); };
    const Point at{160, 322};
    log.clear();
    ASSERT_TRUE(driver.tap(a->button).ok);
    // The tap returns while B is still coming in, which is the state the next tap has to cope
    // with.
    EXPECT_TRUE(window->screensMoving());
    // At once: the tap waits for B to settle and presses its button.
    ASSERT_TRUE(driver.tap(b->button).ok);
    EXPECT_FALSE(window->screensMoving());
    EXPECT_EQ(log.calls, (Calls{"A.pressed", "B.pressed"}));

    // A held press and the window's own tap wait as well.
    b->action = [&] { nav->popViewControllerAnimated(true); };
    ASSERT_TRUE(driver.hold(at, 0.1).ok);
    // The hold pressed B's button and began the pop, so this tap first waits for A to settle. A's
    // action is still set, so the press pushes B once more.
    EXPECT_EQ(window->tap(at), a->button);
    EXPECT_EQ(log.calls, (Calls{"A.pressed", "B.pressed", "B.pressed", "A.pressed"}));
}

}  // namespace
