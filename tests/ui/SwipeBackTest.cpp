// The full-screen swipe back and counted taps, through the window's touch
// path as the desktop window and the driver's drag and tap deliver them.

#include <gtest/gtest.h>

#include <functional>

#include "UiFixture.h"
#include "platform/automation/Driver.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TapCount.h"
#include "platform/ui/ViewController.h"

using namespace plat;
using uitest::CallLog;

namespace {

using Calls = std::vector<std::string>;

// A screen with a list of rows over the whole of it, as most screens are.
class SwipeScreen : public ViewController, public TableViewDataSource, public TableViewDelegate {
public:
    SwipeScreen(std::string n, CallLog* l) : name(std::move(n)), log(l) {}
    PLAT_CLASS_NAME(SwipeScreen)

    void viewDidLoad() override {
        table = std::make_shared<TableView>(Rect{0, 64, 320, 504});
        table->setDataSource(sharedAs<TableViewDataSource>(this));
        table->setDelegate(sharedAs<TableViewDelegate>(this));
        view()->addSubview(table);
    }
    void viewWillAppear(bool) override { log->add(name + ".willAppear"); }
    void viewDidDisappear(bool) override { log->add(name + ".didDisappear"); }
    void viewDidAppear(bool) override {
        if (logAll) log->add(name + ".didAppear");
    }
    void viewWillDisappear(bool) override {
        if (logAll) log->add(name + ".willDisappear");
    }
    int numberOfRowsInSection(TableView&, int) override { return 30; }
    TableViewCellPtr cellForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        cell->textLabel()->setText(name + " " + std::to_string(ip.row));
        return cell;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { log->add(name + ".select"); }

    bool enablePanBack(NavigationController&) override {
        log->add(name + ".enablePanBack");
        return allowSwipe;
    }
    void startPanBack(NavigationController&) override { log->add(name + ".startPanBack"); }
    void finishPanBack(NavigationController&) override { log->add(name + ".finishPanBack"); }
    void resetPanBack(NavigationController&) override { log->add(name + ".resetPanBack"); }

    std::string name;
    CallLog* log;
    bool allowSwipe = true;
    bool logAll = false;  // the did-appear and will-disappear calls too
    std::shared_ptr<TableView> table;
};

class SwipeBack : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        a = std::make_shared<SwipeScreen>("A", &log);
        nav = NavigationController::create(a);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
        b = std::make_shared<SwipeScreen>("B", &log);
        nav->pushViewController(b, false);
        window->layoutAll();
        log.clear();
    }
    // The pan-back calls only (a refused drag may still end on a row: not ours).
    Calls panBackCalls() const {
        Calls out;
        for (auto& c : log.calls)
            if (c.find("PanBack") != std::string::npos) out.push_back(c);
        return out;
    }
    bool swipe(Point from, double by, double seconds) {
        return driver.drag(from, {from.x + by, from.y}, seconds).ok;
    }

    CallLog log;  // first: outlives every screen
    Driver driver;
    std::shared_ptr<SwipeScreen> a, b;
    NavigationControllerPtr nav;
};

TEST_F(SwipeBack, ADragToTheRightGoesBackFromTheEdgeOrOverAListWithoutPickingARow) {
    struct Case {
        const char* what;
        Point from;
        double by, seconds;
    };
    for (const Case& c : {Case{"from the left edge", {2, 300}, 250, 0.3},
                          Case{"over a row in the middle", {120, 200}, 180, 0.3},
                          Case{"a short quick flick", {60, 400}, 70, 0.05}}) {
        SCOPED_TRACE(c.what);
        auto top = std::make_shared<SwipeScreen>("C", &log);
        nav->pushViewController(top, false);
        window->layoutAll();
        log.clear();
        ASSERT_TRUE(swipe(c.from, c.by, c.seconds));
        EXPECT_EQ(log.calls, (Calls{"C.enablePanBack", "C.startPanBack", "B.willAppear", "C.didDisappear",
                                    "C.finishPanBack"}));
        EXPECT_EQ(nav->topViewController(), b);
        EXPECT_EQ(b->view()->frame().x(), 0);
        EXPECT_FALSE(top->view()->superview()) << "the screen that went is off the stack's view";
    }
}

TEST_F(SwipeBack, TheScreenFollowsTheFingerOverTheOneBelowAndALetGoShortPutsItBack) {
    window->touchBegin({40, 300});
    window->touchMove({60, 302});
    window->touchMove({140, 305});
    EXPECT_EQ(log.calls, (Calls{"B.enablePanBack", "B.startPanBack", "A.willAppear"}));
    EXPECT_EQ(b->view()->frame().x(), 100);
    ASSERT_EQ(a->view()->superview(), nav->view()) << "the screen below shows beside it";
    EXPECT_EQ(nav->view()->subviews().front(), a->view());
    // Back towards the edge, slowly: short of half the width it stays.
    advance(0.2);
    window->touchMove({120, 305});
    advance(0.2);
    window->touchEnd({120, 305});
    EXPECT_EQ(log.calls, (Calls{"B.enablePanBack", "B.startPanBack", "A.willAppear", "B.willAppear", "A.didDisappear",
                                "B.resetPanBack"}));
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->view()->frame().x(), 0);
    EXPECT_FALSE(a->view()->superview()) << "the screen below is hidden again";
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());

    // Past the middle, even slowly, it goes.
    log.clear();
    ASSERT_TRUE(swipe({20, 300}, 200, 2));
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(log.calls.back(), "B.finishPanBack");
}

// The window hidden mid-swipe: the screen goes back in place as one let go
// short does, and the button coming up while away (or the first click after
// the return, far to the right) takes nothing away.
TEST_F(SwipeBack, AWindowHiddenMidSwipePutsTheScreenBackAndPopsNothing) {
    window->touchBegin({20, 300});
    for (int i = 1; i <= 8; ++i) {
        advance(0.02);
        window->touchMove({20 + 25.0 * i, 300});
    }
    ASSERT_EQ(b->view()->frame().x(), 200);
    Application::shared().enterBackground();
    EXPECT_EQ(b->view()->frame().x(), 0);
    EXPECT_FALSE(a->view()->superview()) << "the screen below is hidden again";
    window->touchEnd({300, 300});
    Application::shared().enterForeground();
    advance(1);
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(panBackCalls(), (Calls{"B.enablePanBack", "B.startPanBack", "B.resetPanBack"}));
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());
    // The next click is a click: it picks a row and swipes nothing.
    log.clear();
    window->touchBegin({300, 300});
    advance(0.08);
    window->touchEnd({300, 300});
    EXPECT_EQ(log.calls, (Calls{"B.select"}));
    EXPECT_EQ(nav->topViewController(), b);
}

TEST_F(SwipeBack, NotWhereTheScreenRefusesNorLeftwardsNorFromTheRootNorOverAPager) {
    b->allowSwipe = false;
    ASSERT_TRUE(swipe({2, 300}, 250, 0.3));
    EXPECT_EQ(panBackCalls(), (Calls{"B.enablePanBack"}));
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(b->view()->frame().x(), 0);
    EXPECT_FALSE(a->view()->superview());

    b->allowSwipe = true;
    log.clear();
    ASSERT_TRUE(swipe({300, 300}, -250, 0.1));
    EXPECT_EQ(nav->topViewController(), b) << "a drag to the left is no swipe back";
    EXPECT_TRUE(panBackCalls().empty());
    // A scroll view that moves sideways takes the drag.
    auto pager = std::make_shared<ScrollView>(Rect{0, 100, 320, 200});
    pager->pagingEnabled = true;
    pager->setContentSize({320 * 3, 200});
    pager->setContentOffset({320, 0});
    b->view()->addSubview(pager);
    ASSERT_TRUE(swipe({20, 200}, 250, 0.3));
    EXPECT_EQ(pager->currentPage(), 0);
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_TRUE(panBackCalls().empty());

    nav->popViewControllerAnimated(false);
    log.clear();
    ASSERT_TRUE(swipe({2, 300}, 250, 0.3));
    EXPECT_EQ(nav->topViewController(), a) << "the root stays";
    EXPECT_TRUE(panBackCalls().empty());
}

TEST_F(SwipeBack, AScreenPresentedOverTheStackIsNotSwipedNorIsTheStackUnderIt) {
    auto front = std::make_shared<SwipeScreen>("P", &log);
    nav->presentViewController(front, false);
    turn();
    advance(1);
    window->layoutAll();
    log.clear();
    ASSERT_TRUE(swipe({2, 300}, 250, 0.3));
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_EQ(nav->presentedViewController(), front);
    EXPECT_TRUE(panBackCalls().empty());
}

TEST_F(SwipeBack, AStackThatMovesOnUnderTheFingerIsLeftAsItIs) {
    window->touchBegin({20, 300});
    window->touchMove({120, 300});
    ASSERT_EQ(b->view()->frame().x(), 100);
    // The screen leaves by itself (a timer, an answer) while the finger is down.
    nav->popViewControllerAnimated(false);
    window->touchMove({300, 300});
    window->touchEnd({300, 300});
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    EXPECT_EQ(a->view()->superview(), nav->view());
    EXPECT_EQ(a->view()->frame().x(), 0);
    EXPECT_EQ(log.calls.back(), "B.resetPanBack");
}

// As on a phone: the screen below is told it appears as the swipe begins (so
// it can bring itself up to date while the finger is down), and told it
// disappears again when the finger lets go short.
TEST_F(SwipeBack, TheScreensAreToldOfTheSwipeAsItBeginsAndAsItEnds) {
    a->logAll = b->logAll = true;
    window->touchBegin({40, 300});
    window->touchMove({60, 302});
    EXPECT_EQ(log.calls, (Calls{"B.enablePanBack", "B.startPanBack", "B.willDisappear", "A.willAppear"}));
    EXPECT_EQ(a->appearance(), ViewController::Appearance::Appearing);
    EXPECT_EQ(b->appearance(), ViewController::Appearance::Disappearing);
    window->touchMove({100, 302});
    advance(0.3);
    window->touchEnd({100, 302});
    EXPECT_EQ(log.calls, (Calls{"B.enablePanBack", "B.startPanBack", "B.willDisappear", "A.willAppear",
                                "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear", "B.resetPanBack"}));
    EXPECT_EQ(a->appearance(), ViewController::Appearance::Disappeared);
    EXPECT_EQ(b->appearance(), ViewController::Appearance::Appeared);

    // Gone all the way: each screen is told once more, and no more.
    log.clear();
    ASSERT_TRUE(swipe({20, 300}, 250, 0.3));
    EXPECT_EQ(log.calls, (Calls{"B.enablePanBack", "B.startPanBack", "B.willDisappear", "A.willAppear",
                                "B.didDisappear", "A.didAppear", "B.finishPanBack"}));
    EXPECT_EQ(a->appearance(), ViewController::Appearance::Appeared);
    EXPECT_EQ(b->appearance(), ViewController::Appearance::Disappeared);

    // A refused swipe tells nobody anything.
    auto c = std::make_shared<SwipeScreen>("C", &log);
    c->allowSwipe = false;
    nav->pushViewController(c, false);
    window->layoutAll();
    log.clear();
    ASSERT_TRUE(swipe({20, 300}, 250, 0.3));
    EXPECT_EQ(panBackCalls(), (Calls{"C.enablePanBack"}));
    EXPECT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(a->appearance(), ViewController::Appearance::Disappeared);
}

// A sheet with a wheel the screen put up over itself, or an alert: a drag to
// the right is not the screen's to take, over the wheel or beside it.
TEST_F(SwipeBack, NoSwipeBackWhileASheetPickerOrAlertIsInFront) {
    struct Case {
        const char* what;
        std::function<std::function<void()>()> putUp;  // returns how it is taken down
    };
    auto sheetWith = [this](ViewPtr wheel) {
        auto cover = std::make_shared<View>(b->view()->bounds());
        auto sheet = std::make_shared<View>(Rect{0, 568 - 260, 320, 260});
        wheel->setFrame({0, 44, 320, 216});
        sheet->addSubview(wheel);
        cover->addSubview(sheet);
        b->view()->addSubview(cover);
        return std::function<void()>([cover] { cover->removeFromSuperview(); });
    };
    const Case cases[] = {
        {"a date sheet", [&] { return sheetWith(std::make_shared<DatePicker>()); }},
        {"a choice sheet", [&] { return sheetWith(std::make_shared<PickerView>()); }},
        {"an alert",
         [&] {
             auto alert = std::make_shared<AlertView>("", "稍等", nullptr, std::string("好"));
             alert->show();
             return std::function<void()>([this, alert] { window->removeAlert(alert.get()); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto takeDown = c.putUp();
        window->layoutAll();
        log.clear();
        for (Point from : {Point{2, 300}, Point{40, 480}}) {
            // The window's own touches (the driver refuses to drag under an alert).
            window->touchBegin(from);
            for (int i = 1; i <= 10; ++i) {
                advance(0.03);
                window->touchMove({from.x + 25 * i, from.y});
            }
            window->touchEnd({from.x + 250, from.y});
            advance(1);
            EXPECT_EQ(nav->topViewController(), b);
            EXPECT_EQ(b->view()->frame().x(), 0);
            EXPECT_FALSE(a->view()->superview()) << "nothing showed below";
        }
        EXPECT_TRUE(panBackCalls().empty());
        takeDown();
    }
    // A sheet faded out (on its way off) no longer holds the screen.
    sheetWith(std::make_shared<DatePicker>());
    b->view()->subviews().back()->setAlpha(0);
    ASSERT_TRUE(swipe({2, 300}, 250, 0.3));
    EXPECT_EQ(nav->topViewController(), a);
}

// A button that follows the finger in and out of itself (a hold-to-talk
// button, say) keeps its press until the finger lifts, whichever way the
// finger drifts: no swipe back begins from it, no scroll view around it takes
// the drag, and lifting on it or off it is the button's to answer. One told
// in so many words keeps it the same; a plain button still lets the swipe
// back take a drag to the right.
TEST_F(SwipeBack, AButtonThatFollowsTheFingerInAndOutKeepsItsPressWhicheverWayItDrifts) {
    enum class Kind { FollowsDrags, ToldToKeep, Plain };
    auto makeButton = [this](Kind kind, Rect frame) {
        auto button = std::make_shared<Button>(frame);
        const std::pair<uint32_t, const char*> events[] = {
            {TouchDown, "down"},   {TouchUpInside, "upInside"}, {TouchUpOutside, "upOutside"},
            {TouchCancel, "cancel"}, {TouchDragExit, "exit"},   {TouchDragEnter, "enter"}};
        for (auto [event, name] : events) {
            if (kind != Kind::FollowsDrags && (event == TouchDragExit || event == TouchDragEnter)) continue;
            button->addTarget([this, name = std::string(name)](const ViewPtr&) { log.add("button." + name); }, event);
        }
        button->keepsTouchUntilLift = kind == Kind::ToldToKeep;
        return button;
    };
    struct Case {
        const char* what;
        Kind kind;
        bool inPager;  // in a scroll view that moves sideways
        Point by;
        Calls button;  // what the button answered
        bool poppedBack;
    };
    const Calls upInside{"button.down", "button.upInside"};
    const Calls outAndUp{"button.down", "button.exit", "button.upOutside"};
    const Case cases[] = {
        {"right 30, on it", Kind::FollowsDrags, false, {30, 0}, upInside, false},
        {"left 30, on it", Kind::FollowsDrags, false, {-30, 0}, upInside, false},
        {"down 30, on it", Kind::FollowsDrags, false, {0, 30}, upInside, false},
        {"right 200, off it", Kind::FollowsDrags, false, {200, 0}, outAndUp, false},
        {"up 120, off it", Kind::FollowsDrags, false, {0, -120}, outAndUp, false},
        {"right 30 in a pager", Kind::FollowsDrags, true, {30, 0}, upInside, false},
        {"right 200 off it in a pager", Kind::FollowsDrags, true, {200, 0}, outAndUp, false},
        {"told to keep it, right 30", Kind::ToldToKeep, false, {30, 0}, upInside, false},
        {"told to keep it, right 200", Kind::ToldToKeep, false, {200, 0}, {"button.down", "button.upOutside"}, false},
        {"a plain button, right 200", Kind::Plain, false, {200, 0}, {"button.down", "button.cancel"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto top = std::make_shared<SwipeScreen>("C", &log);
        nav->pushViewController(top, false);
        std::shared_ptr<ScrollView> pager;
        ViewPtr holder = top->view();
        Point origin{20, 480};
        if (c.inPager) {
            pager = std::make_shared<ScrollView>(Rect{0, 440, 320, 100});
            pager->pagingEnabled = true;
            pager->setContentSize({320 * 3, 100});
            pager->setContentOffset({320, 0});
            top->view()->addSubview(pager);
            holder = pager;
            origin = {320 + 20, 40};
        }
        auto button = makeButton(c.kind, {origin.x, origin.y, 100, 36});
        holder->addSubview(button);
        window->layoutAll();
        log.clear();
        const Point from{70, 498};
        ASSERT_EQ(window->hitTest(from), button);
        window->touchBegin(from);
        // Seen at once, though a pager around it could take a drag.
        EXPECT_EQ(log.calls, Calls{"button.down"});
        EXPECT_TRUE(button->isHighlighted());
        for (int i = 1; i <= 10; ++i) {
            advance(0.03);
            window->touchMove({from.x + c.by.x * i / 10, from.y + c.by.y * i / 10});
        }
        if (!c.poppedBack) {
            EXPECT_EQ(top->view()->frame().x(), 0) << "the screen stays under the finger";
            EXPECT_FALSE(b->view()->superview()) << "nothing shows below it";
        }
        window->touchEnd({from.x + c.by.x, from.y + c.by.y});
        advance(1);
        Calls said;
        for (auto& call : log.calls)
            if (call.rfind("button.", 0) == 0) said.push_back(call);
        EXPECT_EQ(said, c.button);
        EXPECT_FALSE(button->isHighlighted());
        if (pager) EXPECT_EQ(pager->contentOffset().x, 320) << "the pager did not move";
        if (c.poppedBack) {
            EXPECT_EQ(nav->topViewController(), b);
            continue;
        }
        EXPECT_TRUE(panBackCalls().empty());
        EXPECT_EQ(nav->topViewController(), top);
        nav->popViewControllerAnimated(false);
        window->layoutAll();
    }
}

// ---- counted taps ----

class CountedTaps : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        screen = std::make_shared<ViewController>();
        window->setRootViewController(screen);
        target = std::make_shared<View>(Rect{20, 100, 200, 200});
        screen->view()->addSubview(target);
        twice = std::make_shared<TapGestureRecognizer>([this](const GestureRecognizerPtr&) { seen.push_back("double"); });
        twice->numberOfTapsRequired = 2;
        target->addGestureRecognizer(twice);
        once = std::make_shared<WaitingTapGestureRecognizer>([this](const GestureRecognizerPtr&) { seen.push_back("single"); });
        once->requireGestureRecognizerToFail(twice);
        target->addGestureRecognizer(once);
        window->layoutAll();
    }
    // A click of the desktop window: press and lift where it pressed.
    void click(Point p) {
        window->touchBegin(p);
        window->touchEnd(p);
    }

    std::shared_ptr<ViewController> screen;
    std::shared_ptr<View> target;
    std::shared_ptr<TapGestureRecognizer> twice;
    std::shared_ptr<WaitingTapGestureRecognizer> once;
    std::vector<std::string> seen;
};

TEST_F(CountedTaps, ASingleTapWaitsForTheDoubleTapToFailAndTwoQuickOnesAreOneDoubleTap) {
    using Seen = std::vector<std::string>;
    click({100, 200});
    EXPECT_TRUE(seen.empty()) << "the single tap waits";
    advance(TapCount::kInterval - 0.01);
    EXPECT_TRUE(seen.empty());
    advance(0.02);
    EXPECT_EQ(seen, (Seen{"single"}));

    seen.clear();
    click({100, 200});
    advance(0.1);
    click({110, 205});
    EXPECT_EQ(seen, (Seen{"double"}));
    advance(1);
    EXPECT_EQ(seen, (Seen{"double"})) << "the first tap's single never fires";

    // Four quick taps are two double taps; the driver's taps count as clicks do.
    seen.clear();
    for (int i = 0; i < 4; ++i) window->tap({100, 200});
    advance(1);
    EXPECT_EQ(seen, (Seen{"double", "double"}));
}

TEST_F(CountedTaps, TapsTooFarApartInTimeOrPlaceAreSingles) {
    struct Case {
        const char* what;
        double gap;
        Point second;
    };
    for (const Case& c : {Case{"too late", TapCount::kInterval + 0.05, {100, 200}},
                          Case{"too far", 0.1, {100 + TapCount::kDistance + 5, 200}}}) {
        SCOPED_TRACE(c.what);
        seen.clear();
        click({100, 200});
        advance(c.gap);
        click(c.second);
        advance(1);
        EXPECT_EQ(seen, (std::vector<std::string>{"single", "single"}));
    }
}

TEST_F(CountedTaps, AOneTapRecogniserThatWaitsForNothingTakesEveryTapAtOnce) {
    target->removeGestureRecognizer(twice);
    once->requireGestureRecognizerToFail(nullptr);
    click({100, 200});
    click({100, 200});
    EXPECT_EQ(seen, (std::vector<std::string>{"single", "single"}));
}

}  // namespace
