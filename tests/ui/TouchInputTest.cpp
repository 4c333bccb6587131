// A finger over time, the wheel and the keys, as the desktop window and the
// driver's drag, hold, wheel and key commands deliver them.

#include <gtest/gtest.h>

#include <cmath>

#include "UiFixture.h"
#include "platform/automation/Driver.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PullRefresh.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

using namespace plat;

namespace {

// A list of rows "行 0" ... with a pull-to-refresh header and a load-more
// footer, as the screens wire them.
class ListScreen : public ViewController,
                   public TableViewDataSource,
                   public TableViewDelegate,
                   public RefreshHeaderDelegate,
                   public LoadMoreFooterDelegate {
public:
    int rows = 40;
    int refreshes = 0, loads = 0, selected = -1;
    std::shared_ptr<TableView> table;
    std::shared_ptr<RefreshHeaderView> header;
    std::shared_ptr<LoadMoreFooterView> footer;

    void viewDidLoad() override {
        table = std::make_shared<TableView>(Rect{0, 64, 320, 504});
        table->setDataSource(sharedAs<TableViewDataSource>(this));
        table->setDelegate(sharedAs<TableViewDelegate>(this));
        header = std::make_shared<RefreshHeaderView>(320);
        header->delegate = sharedAs<RefreshHeaderDelegate>(this);
        table->addSubview(header);
        footer = std::make_shared<LoadMoreFooterView>(Rect{0, 0, 320, LoadMoreFooterView::kHeight});
        footer->delegate = sharedAs<LoadMoreFooterDelegate>(this);
        table->setTableFooterView(footer);
        view()->addSubview(table);
    }
    int numberOfRowsInSection(TableView&, int) override { return rows; }
    TableViewCellPtr cellForRowAtIndexPath(TableView&, const IndexPath& ip) override {
        auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        cell->textLabel()->setText("行 " + std::to_string(ip.row));
        return cell;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { selected = ip.row; }
    void scrollViewDidScroll(ScrollView& sv) override { header->scrollViewDidScroll(sv); }
    void scrollViewDidEndDragging(ScrollView& sv, bool) override {
        header->scrollViewDidEndDragging(sv);
        footer->scrollViewDidEndDragging(sv);
    }
    void refreshViewDidLoading(RefreshHeaderView&) override { ++refreshes; }
    void loadMoreViewDidLoading(LoadMoreFooterView&) override { ++loads; }
};

class TouchInput : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        list = std::make_shared<ListScreen>();
        window->setRootViewController(list);
        window->layoutAll();
    }
    bool rowShows(int row) { return driver.find(ViewQuery::text("行 " + std::to_string(row))) != nullptr; }

    Driver driver;
    std::shared_ptr<ListScreen> list;
};

TEST_F(TouchInput, DraggingUpScrollsTheListToItsLastRowAndAFlickCarriesOn) {
    ASSERT_TRUE(rowShows(0));
    ASSERT_FALSE(rowShows(39));
    // A slow drag moves the content with the finger, no further.
    ASSERT_TRUE(driver.drag({160, 450}, {160, 250}, 2).ok);
    EXPECT_NEAR(list->table->contentOffset().y, 200, 0.5);
    EXPECT_EQ(list->selected, -1) << "a drag selects no row";
    // Quick ones carry on past where the finger let go, on the clock.
    ASSERT_TRUE(driver.drag({160, 450}, {160, 250}, 0.1).ok);
    EXPECT_TRUE(list->table->isDecelerating());
    advance(1);
    EXPECT_GT(list->table->contentOffset().y, 400 + 50);
    for (int i = 0; i < 10 && !rowShows(39); ++i) {
        ASSERT_TRUE(driver.drag({160, 500}, {160, 100}, 0.1).ok);
        advance(1);
    }
    EXPECT_TRUE(rowShows(39));
    EXPECT_EQ(list->table->contentOffset(), list->table->maxContentOffset()) << "settles inside the content";
    EXPECT_EQ(list->loads, 1) << "a drag that ends at the foot loads more";
}

TEST_F(TouchInput, TheWheelScrollsTheListUnderThePointerAndATapStillSelects) {
    int notches = 0;
    while (driver.wheel({160, 300}, 0, 40).ok && notches < 100) ++notches;
    EXPECT_TRUE(rowShows(39));
    EXPECT_EQ(list->table->contentOffset(), list->table->maxContentOffset());
    EXPECT_EQ(notches, 33) << "1300 points of travel, 40 a notch";
    EXPECT_EQ(list->loads, 1) << "reaching the foot loads more";
    EXPECT_FALSE(driver.wheel({160, 30}, 0, 40).ok) << "nothing scrolls above the list";
    ASSERT_TRUE(driver.wheel({160, 300}, 0, -100000).ok);
    EXPECT_EQ(list->table->contentOffset().y, 0);
    // A press and lift in place is a tap.
    ASSERT_TRUE(driver.drag({160, 64 + 44 * 2 + 20}, {161, 64 + 44 * 2 + 21}, 0.1).ok);
    EXPECT_EQ(list->selected, 2);
}

// The edit menu over a row stays put on screen: it goes when the finger acts
// anywhere but on it (the touch still reaches what it landed on) and when
// the list under it moves, so it never ends beside another row.
TEST_F(TouchInput, TheEditMenuGoesOnATouchElsewhereAndWhenItsListScrolls) {
    auto& menu = MenuController::sharedMenuController();
    menu.resetForTests();
    int deletes = 0;
    auto item = std::make_shared<MenuItem>("删除", [&] { ++deletes; });
    menu.setMenuItems({item});
    // Something else on the screen that scrolls, with no menu target in it.
    auto other = std::make_shared<ScrollView>(Rect{0, 20, 320, 40});
    other->setContentSize({640, 40});
    list->view()->addSubview(other);
    auto show = [&] {
        auto cell = list->table->cellForRowAtIndexPath({0, 3});
        ASSERT_TRUE(cell);
        menu.setTargetRect(cell->bounds(), cell);
        menu.setMenuVisible(true, true);
        ASSERT_TRUE(menu.isMenuVisible());
    };
    struct Case {
        std::string what;
        std::function<void()> act;
        bool stays;
    };
    const std::vector<Case> cases = {
        {"a tap on another row", [&] { ASSERT_TRUE(driver.tapAt({160, 64 + 44 * 8 + 20}).ok); }, false},
        {"a press held elsewhere", [&] { ASSERT_TRUE(driver.hold({160, 64 + 44 * 8 + 20}, 1).ok); }, false},
        {"a drag of the list", [&] { ASSERT_TRUE(driver.drag({160, 450}, {160, 350}, 0.5).ok); }, false},
        {"the wheel over the list", [&] { ASSERT_TRUE(driver.wheel({160, 300}, 0, 40).ok); }, false},
        {"the list moved by its screen", [&] { list->table->setContentOffset({0, 0}); }, false},
        {"another view scrolled", [&] { other->setContentOffset({100, 0}); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->table->setContentOffset({0, 10});
        list->selected = -1;
        show();
        c.act();
        EXPECT_EQ(menu.isMenuVisible(), c.stays);
        EXPECT_EQ(driver.find(ViewQuery::text("删除")) != nullptr, c.stays);
    }
    EXPECT_EQ(deletes, 0);
    // The tap elsewhere still went to the row it landed on.
    show();
    ASSERT_TRUE(driver.tapAt({160, 64 + 44 * 8 + 20}).ok);
    EXPECT_NE(list->selected, -1);
    // A finger on the bar leaves it; one lifted far off it runs nothing.
    show();
    const Point onItem = menu.menuView()->convertPoint({10, 10}, nullptr);
    window->touchBegin(onItem);
    EXPECT_TRUE(menu.isMenuVisible());
    window->touchEnd({onItem.x, onItem.y + 200});
    EXPECT_TRUE(menu.isMenuVisible());
    EXPECT_EQ(deletes, 0);
    // A tap on the item runs it.
    ASSERT_TRUE(driver.tap(ViewQuery::text("删除")).ok);
    EXPECT_EQ(deletes, 1);
    EXPECT_FALSE(menu.isMenuVisible());
    menu.resetForTests();
}

TEST_F(TouchInput, PullingDownPastTheHeaderRefreshesAndAShortPullDoesNot) {
    ASSERT_TRUE(driver.drag({160, 100}, {160, 200}, 0.5).ok);
    EXPECT_EQ(list->refreshes, 0);
    EXPECT_EQ(list->table->contentOffset().y, 0) << "springs back";
    // Past the edge the content follows at half the finger's pace: 200 points pull 100.
    ASSERT_TRUE(driver.drag({160, 100}, {160, 300}, 0.5).ok);
    EXPECT_EQ(list->refreshes, 1);
    EXPECT_TRUE(list->header->isLoading());
    EXPECT_EQ(list->table->contentOffset().y, -RefreshHeaderView::kHeight) << "rests with the header showing";
}

TEST_F(TouchInput, ScrollAndPageKeysScrollTheViewUnderThePointer) {
    ASSERT_TRUE(driver.key("Down", Point{160, 300}).ok);
    EXPECT_EQ(list->table->contentOffset().y, 40);
    ASSERT_TRUE(driver.key("PageDown", Point{160, 300}).ok);
    EXPECT_EQ(list->table->contentOffset().y, 40 + 504 - 40);
    ASSERT_TRUE(driver.key("End").ok);
    EXPECT_TRUE(rowShows(39));
    ASSERT_TRUE(driver.key("Home").ok);
    EXPECT_EQ(list->table->contentOffset().y, 0);
    ASSERT_TRUE(driver.key("Up").ok);
    EXPECT_EQ(list->table->contentOffset().y, 0) << "kept inside the content";
    EXPECT_FALSE(driver.key("Hyper").ok);
}

TEST_F(TouchInput, AHorizontalDragTurnsOnePageOfAPager) {
    auto pager = std::make_shared<ScrollView>(Rect{0, 100, 320, 200});
    pager->pagingEnabled = true;
    pager->setContentSize({320 * 3, 200});
    list->view()->addSubview(pager);
    // A short slow drag springs back; past the middle, or a flick, turns the page.
    ASSERT_TRUE(driver.drag({250, 200}, {200, 200}, 1).ok);
    EXPECT_EQ(pager->currentPage(), 0);
    ASSERT_TRUE(driver.drag({300, 200}, {100, 200}, 1).ok);
    EXPECT_EQ(pager->currentPage(), 1);
    ASSERT_TRUE(driver.drag({250, 200}, {190, 200}, 0.1).ok);
    advance(1);
    EXPECT_EQ(pager->currentPage(), 2);
    ASSERT_TRUE(driver.drag({100, 200}, {300, 200}, 0.3).ok);
    EXPECT_EQ(pager->currentPage(), 1);
    // A vertical drag over the pager goes to the list behind it.
    ASSERT_TRUE(driver.drag({160, 280}, {160, 180}, 1).ok);
    EXPECT_EQ(pager->currentPage(), 1);
}

// A quick drag held still a while before it lifts is no flick: the list
// stays where the finger left it and a pager springs back short of half a
// page; the same drag lifted while moving carries on or turns the page.
TEST_F(TouchInput, ADragHeldStillBeforeItLiftsIsNoFlick) {
    auto pager = std::make_shared<ScrollView>(Rect{0, 100, 320, 200});
    pager->pagingEnabled = true;
    pager->setContentSize({320 * 3, 200});
    // 100 points in a twentieth of a second, then held still (or not).
    auto drag = [&](Point from, Point by, double rest) {
        window->touchBegin(from);
        for (int i = 1; i <= 5; ++i) {
            advance(0.01);
            window->touchMove({from.x + by.x * i / 5, from.y + by.y * i / 5});
        }
        advance(rest);
        window->touchEnd({from.x + by.x, from.y + by.y});
    };
    for (double rest : {1.5, 0.0}) {
        SCOPED_TRACE(rest > 0 ? "held still" : "lifted moving");
        pager->removeFromSuperview();
        list->table->setContentOffset({0, 0});
        drag({160, 450}, {0, -100}, rest);
        EXPECT_EQ(list->table->isDecelerating(), rest == 0);
        advance(2);
        if (rest > 0)
            EXPECT_NEAR(list->table->contentOffset().y, 100, 0.5);
        else
            EXPECT_GT(list->table->contentOffset().y, 150);

        list->view()->addSubview(pager);
        pager->setContentOffset({0, 0});
        drag({250, 200}, {-100, 0}, rest);
        advance(2);
        EXPECT_EQ(pager->currentPage(), rest > 0 ? 0 : 1);
    }
}

TEST_F(TouchInput, AHeldPressIsALongPressAndAShortOneATap) {
    auto target = std::make_shared<View>(Rect{20, 100, 100, 100});
    list->view()->addSubview(target);
    std::vector<std::string> seen;
    auto press = std::make_shared<LongPressGestureRecognizer>([&](const GestureRecognizerPtr& g) {
        seen.push_back(g->state() == GestureRecognizer::State::Began     ? "began"
                       : g->state() == GestureRecognizer::State::Changed ? "changed"
                                                                          : "ended");
    });
    int taps = 0;
    target->addGestureRecognizer(press);
    target->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](const GestureRecognizerPtr&) { ++taps; }));
    ASSERT_TRUE(driver.hold({70, 150}, 0.3).ok);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(taps, 1);
    ASSERT_TRUE(driver.hold({70, 150}, 0.6).ok);
    EXPECT_EQ(seen, (std::vector<std::string>{"began", "ended"}));
    EXPECT_EQ(taps, 1) << "a long press is no tap";
    // The finger moving before the time is up is no long press.
    seen.clear();
    window->touchBegin({70, 150});
    advance(0.2);
    window->touchMove({70, 180});
    advance(0.5);
    window->touchEnd({70, 180});
    EXPECT_TRUE(seen.empty());
}

TEST_F(TouchInput, SlidingOffAHeldButtonReportsExitAndLiftsOutside) {
    auto button = std::make_shared<Button>(Rect{20, 480, 280, 40});
    list->view()->addSubview(button);
    std::vector<std::string> events;
    auto log = [&](const char* name) { return [&events, name](const ViewPtr&) { events.push_back(name); }; };
    button->addTarget(log("down"), TouchDown);
    button->addTarget(log("exit"), TouchDragExit);
    button->addTarget(log("enter"), TouchDragEnter);
    button->addTarget(log("upInside"), TouchUpInside);
    button->addTarget(log("upOutside"), TouchUpOutside);
    ASSERT_TRUE(driver.hold({160, 500}, 1, Point{160, 400}).ok);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "exit", "upOutside"}));
    events.clear();
    ASSERT_TRUE(driver.hold({160, 500}, 1).ok);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "upInside"}));
}

// A finger that moves past the slop is no tap, wherever it lifts: it opens
// no row, whether no scroll view takes the drag (sideways across a list, or
// along a list whose rows fit and which does not bounce) or the list scrolls.
TEST_F(TouchInput, ADragAcrossARowSelectsNothingAndATapSelectsIt) {
    const double row2 = 64 + 44 * 2 + 22;
    struct Case {
        const char* what;
        int rows;
        bool bounces;
        Point from, to;
    } cases[] = {
        {"sideways, lifted on the row", 40, true, {40, row2}, {280, row2 + 4}},
        {"sideways, lifted off the list", 40, true, {200, row2}, {10, row2 - 30}},
        {"a short sideways slide", 40, true, {100, row2}, {112, row2}},
        {"down a list whose rows fit", 5, false, {160, row2}, {160, row2 + 40}},
        {"up a long list", 40, true, {160, row2}, {160, row2 - 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->rows = c.rows;
        list->table->bounces = c.bounces;
        list->table->reloadData();
        list->table->setContentOffset({0, 0});
        list->selected = -1;
        ASSERT_TRUE(driver.drag(c.from, c.to, 0.3).ok);
        EXPECT_EQ(list->selected, -1);
        for (auto& cell : list->table->visibleCells()) EXPECT_FALSE(cell->isHighlighted());
        // A press and lift in place, through the same path, opens it.
        list->table->setContentOffset({0, 0});
        ASSERT_TRUE(driver.hold(c.from, 0.1).ok);
        EXPECT_EQ(list->selected, 2);
    }
}

// A row looks pressed while the finger rests on it and stops the moment the
// finger is known to drag, before it lifts; a tap still lights it and opens it.
TEST_F(TouchInput, ARowStopsLookingPressedOnceTheFingerDrags) {
    const double row2 = 64 + 44 * 2 + 22;
    auto cell = list->table->cellForRowAtIndexPath(IndexPath::forRow(2, 0));
    ASSERT_TRUE(cell);
    struct Case {
        const char* what;
        double restFirst;
        Point to;
    } cases[] = {
        {"rested, then left across the row", 0.3, {100, row2 + 3}},
        {"rested, then right across the row", 0.3, {260, row2}},
        {"dragged left at once", 0, {60, row2 - 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list->selected = -1;
        window->touchBegin({180, row2});
        advance(c.restFirst);
        EXPECT_EQ(cell->isHighlighted(), c.restFirst > 0);
        window->touchMove({180 + (c.to.x - 180) / 4, row2});
        window->touchMove(c.to);
        EXPECT_FALSE(cell->isHighlighted()) << "before the finger lifts";
        EXPECT_EQ(list->table->contentOffset().y, 0);
        window->touchEnd(c.to);
        EXPECT_FALSE(cell->isHighlighted());
        EXPECT_EQ(list->selected, -1);
    }
    window->touchBegin({180, row2});
    advance(0.3);
    EXPECT_TRUE(cell->isHighlighted());
    window->touchMove({183, row2 + 2});
    EXPECT_TRUE(cell->isHighlighted()) << "within the slop it is still a tap";
    window->touchEnd({183, row2 + 2});
    EXPECT_EQ(list->selected, 2);
}

namespace {

// A screen that closes its overlay on any touch, as several do, over a pager.
class OverlayScreen : public ViewController {
public:
    std::shared_ptr<ScrollView> pager;
    ViewPtr overlay;
    int touchesDown = 0;
    void viewDidLoad() override {
        pager = std::make_shared<ScrollView>(Rect{0, 100, 320, 200});
        pager->pagingEnabled = true;
        pager->setContentSize({320 * 5, 200});
        view()->addSubview(pager);
        overlay = std::make_shared<View>(Rect{0, 400, 320, 100});
        view()->addSubview(overlay);
    }
    void touchesBegan(Point) override {
        ++touchesDown;
        overlay->removeFromSuperview();
    }
};

}  // namespace

// A scroll view holds the touch-down back from the views in it until it
// knows the touch is no drag: a swipe turns the page and nothing closes; a
// tap, or a finger held still, reaches the screen.
TEST_F(TouchInput, ASwipeOnAPagerNeverReachesTheScreenButATapDoes) {
    auto screen = std::make_shared<OverlayScreen>();
    window->setRootViewController(screen);
    window->layoutAll();
    for (int page = 1; page <= 4; ++page) {
        ASSERT_TRUE(driver.drag({280, 200}, {60, 200}, 0.3).ok);
        EXPECT_EQ(screen->pager->currentPage(), page);
    }
    EXPECT_EQ(screen->touchesDown, 0);
    EXPECT_TRUE(screen->overlay->superview()) << "the swipes closed nothing";
    // The down waits while the finger might still drag...
    window->touchBegin({160, 200});
    advance(0.1);
    EXPECT_EQ(screen->touchesDown, 0);
    window->touchEnd({160, 200});
    // ...and comes first when it lifts in place.
    EXPECT_EQ(screen->touchesDown, 1);
    EXPECT_FALSE(screen->overlay->superview());
    EXPECT_EQ(screen->pager->currentPage(), 4);
    // Held still a moment, the touch is no drag: the down arrives before the lift.
    window->touchBegin({160, 200});
    advance(0.2);
    EXPECT_EQ(screen->touchesDown, 2);
    window->touchEnd({160, 200});
    // Outside any scroll view the down arrives at once.
    window->touchBegin({160, 450});
    EXPECT_EQ(screen->touchesDown, 3);
    window->touchEnd({160, 450});
}

// A long press inside a scroll view still fires, its view having seen the touch go down.
TEST_F(TouchInput, ALongPressInsideAListStillFires) {
    int downs = 0, presses = 0;
    struct Counting : View {
        int* downs;
        explicit Counting(int* d) : View(Rect{20, 300, 100, 30}), downs(d) {}
        void touchesBegan(Point) override { ++*downs; }
    };
    auto counting = std::make_shared<Counting>(&downs);
    list->table->addSubview(counting);
    counting->addGestureRecognizer(std::make_shared<LongPressGestureRecognizer>([&](const GestureRecognizerPtr& g) {
        if (g->state() == GestureRecognizer::State::Began) ++presses;
    }));
    Point at = counting->convertPoint(Point{50, 15}, nullptr);
    ASSERT_TRUE(driver.hold(at, 0.8).ok);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(downs, 1);
    // Dragged at once, the list scrolls and the view never sees the touch.
    ASSERT_TRUE(driver.drag(at, {at.x, at.y - 100}, 0.3).ok);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_GT(list->table->contentOffset().y, 50);
}

// A scroll view that cannot move along a drag (rows that fit, no bounce)
// leaves it to the one around it; one that can takes it.
TEST_F(TouchInput, ADragOnANestedListThatCannotMoveMovesTheSheetAroundIt) {
    auto sheet = std::make_shared<ScrollView>(Rect{0, 64, 320, 504});
    sheet->setContentSize({320, 2000});
    list->view()->addSubview(sheet);
    struct Rows : TableViewDataSource {
        int rows = 3;
        int numberOfRowsInSection(TableView&, int) override { return rows; }
        TableViewCellPtr cellForRowAtIndexPath(TableView&, const IndexPath& ip) override {
            auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
            cell->textLabel()->setText("项 " + std::to_string(ip.row));
            return cell;
        }
    };
    auto rows = std::make_shared<Rows>();
    auto inner = std::make_shared<TableView>(Rect{0, 100, 320, 44 * 3});
    inner->bounces = false;
    inner->setDataSource(rows);
    sheet->addSubview(inner);
    window->layoutAll();
    ASSERT_TRUE(driver.drag({160, 64 + 100 + 60}, {160, 64 + 100 + 60 - 150}, 1).ok);
    EXPECT_NEAR(sheet->contentOffset().y, 150, 0.5) << "the sheet follows the finger";
    EXPECT_EQ(inner->contentOffset().y, 0);
    // With rows to move, the inner list takes the drag itself.
    sheet->setContentOffset({0, 0});
    rows->rows = 20;
    inner->reloadData();
    ASSERT_TRUE(driver.drag({160, 64 + 100 + 100}, {160, 64 + 100 + 100 - 60}, 1).ok);
    EXPECT_NEAR(inner->contentOffset().y, 60, 0.5);
    EXPECT_EQ(sheet->contentOffset().y, 0);
}

// A control keeps a finger inside within a reach around its frame.
TEST_F(TouchInput, AHeldButtonKeepsAShortSlideAndLosesALongOne) {
    auto button = std::make_shared<Button>(Rect{20, 480, 280, 40});
    list->view()->addSubview(button);
    std::vector<std::string> events;
    auto log = [&](const char* name) { return [&events, name](const ViewPtr&) { events.push_back(name); }; };
    button->addTarget(log("down"), TouchDown);
    button->addTarget(log("exit"), TouchDragExit);
    button->addTarget(log("enter"), TouchDragEnter);
    button->addTarget(log("upInside"), TouchUpInside);
    button->addTarget(log("upOutside"), TouchUpOutside);
    struct Case {
        Point to;
        std::vector<std::string> events;
    } cases[] = {
        {{160, 466}, {"down", "upInside"}},            // 14 points above
        {{10, 500}, {"down", "upInside"}},             // 10 points to the left
        {{160, 412}, {"down", "upInside"}},            // 68 points above
        {{160, 400}, {"down", "exit", "upOutside"}},   // 80 points above
        {{160, 300}, {"down", "exit", "upOutside"}},   // far above
    };
    for (const auto& c : cases) {
        events.clear();
        ASSERT_TRUE(driver.hold({160, 500}, 1, c.to).ok);
        EXPECT_EQ(events, c.events) << c.to.x << "," << c.to.y;
        EXPECT_FALSE(button->isHighlighted());
    }
    // Out past the reach and back: exit, enter, and lifted inside.
    events.clear();
    window->touchBegin({160, 500});
    window->touchMove({160, 380});
    window->touchMove({160, 470});
    window->touchEnd({160, 470});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "exit", "enter", "upInside"}));
}

namespace {

// A form as the screens build them: a scroll view holding a row that is a
// button the width of the screen, a field and a text view; a second button
// below it, outside any scroll view.
class FormScreen : public ViewController {
public:
    std::shared_ptr<ScrollView> form;
    std::shared_ptr<Button> row, below;
    std::shared_ptr<TextField> field;
    std::shared_ptr<TextView> notes;
    int rowTaps = 0, belowTaps = 0;
    double contentHeight = 380;
    void viewDidLoad() override {
        form = std::make_shared<ScrollView>(Rect{0, 64, 320, 400});
        form->setContentSize({320, contentHeight});
        view()->addSubview(form);
        row = std::make_shared<Button>(Rect{0, 20, 320, 44});
        row->addTarget([this](const ViewPtr&) { ++rowTaps; }, TouchUpInside);
        form->addSubview(row);
        field = std::make_shared<TextField>(Rect{20, 100, 280, 40});
        form->addSubview(field);
        notes = std::make_shared<TextView>(Rect{20, 180, 280, 80});
        notes->editable = true;
        form->addSubview(notes);
        below = std::make_shared<Button>(Rect{0, 490, 320, 44});
        below->addTarget([this](const ViewPtr&) { ++belowTaps; }, TouchUpInside);
        view()->addSubview(below);
    }
};

}  // namespace

// A finger that moves past the slop inside a view that scrolls belongs to
// that scroll view, whichever way it goes and whether or not the content can
// move that way: no control in it fires and no field takes the keys, even
// when the view under the finger had already seen it go down.
TEST_F(TouchInput, ADragInsideAScrollViewFiresNoControlAndFocusesNoField) {
    for (double height : {380.0, 1200.0}) {
        auto screen = std::make_shared<FormScreen>();
        screen->contentHeight = height;
        window->setRootViewController(screen);
        window->layoutAll();
        const double rowY = 64 + 20 + 22, fieldY = 64 + 100 + 20, notesY = 64 + 180 + 40;
        struct Case {
            const char* what;
            Point from, to;
            double restFirst;
        } cases[] = {
            {"leftward across the row", {280, rowY}, {40, rowY + 3}, 0},
            {"leftward across the row after resting on it", {280, rowY}, {40, rowY}, 0.3},
            {"rightward across the row", {40, rowY}, {200, rowY}, 0},
            {"a short slide up the row", {160, rowY}, {160, rowY - 20}, 0.3},
            {"leftward along the field", {250, fieldY}, {60, fieldY}, 0},
            {"down the field after resting on it", {150, fieldY}, {150, fieldY + 30}, 0.3},
            {"leftward along the text view", {250, notesY}, {60, notesY}, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (height > 400 ? ", long form" : ", short form"));
            screen->form->setContentOffset({0, 0});
            window->touchBegin(c.from);
            advance(c.restFirst);
            for (int i = 1; i <= 6; ++i) {
                advance(0.03);
                window->touchMove({c.from.x + (c.to.x - c.from.x) * i / 6, c.from.y + (c.to.y - c.from.y) * i / 6});
            }
            window->touchEnd(c.to);
            advance(1);
            EXPECT_EQ(screen->rowTaps, 0);
            EXPECT_FALSE(screen->row->isHighlighted());
            EXPECT_FALSE(screen->field->isFirstResponder());
            EXPECT_FALSE(screen->notes->isFirstResponder());
        }
        // Taps still fire the row and give the field the keys.
        ASSERT_TRUE(driver.hold({280, rowY}, 0.1).ok);
        EXPECT_EQ(screen->rowTaps, 1);
        ASSERT_TRUE(driver.hold({150, fieldY}, 0.1).ok);
        EXPECT_TRUE(screen->field->isFirstResponder());
        screen->view()->endEditing(true);
    }
}

// In a form that scrolls only up and down, a sideways drag stays with the
// view under it that is no control: it follows the finger all the way (stars
// slid along) and sees the touch cancelled as it lifts, no tap. An up or down
// drag still moves a form that can move, and the view never sees it.
TEST_F(TouchInput, ASidewaysDragInAFormThatScrollsOnlyUpAndDownFollowsTheFinger) {
    struct Track : View {
        using View::View;
        std::vector<std::string> seen;
        double lastX = -1;
        void note(const char* what, Point p) {
            if (seen.empty() || seen.back() != what) seen.push_back(what);
            lastX = p.x;
        }
        void touchesBegan(Point p) override { note("began", p); }
        void touchesMoved(Point p) override { note("moved", p); }
        void touchesEnded(Point p) override { note("ended", p); }
        void touchesCancelled(Point p) override { note("cancelled", p); }
    };
    using Seen = std::vector<std::string>;
    for (double height : {380.0, 1200.0}) {
        SCOPED_TRACE(height > 400 ? "a long form" : "a short form");
        auto screen = std::make_shared<FormScreen>();
        screen->contentHeight = height;
        window->setRootViewController(screen);
        window->layoutAll();
        auto track = std::make_shared<Track>(Rect{10, 290, 300, 30});
        screen->form->addSubview(track);
        const double y = 64 + 290 + 15;
        window->touchBegin({290, y});
        for (int i = 1; i <= 10; ++i) {
            advance(0.02);
            window->touchMove({290 - 25.0 * i, y + i % 2});
            if (i == 5) EXPECT_NEAR(track->lastX, 290 - 125 - 10, 0.5) << "it follows the finger";
        }
        window->touchEnd({40, y});
        advance(1);
        EXPECT_EQ(track->seen, (Seen{"began", "moved", "cancelled"}));
        EXPECT_NEAR(track->lastX, 30, 0.5);
        EXPECT_EQ(screen->form->contentOffset().y, 0);
        if (height < 400) continue;
        track->seen.clear();
        window->touchBegin({160, y});
        for (int i = 1; i <= 10; ++i) {
            advance(0.1);
            window->touchMove({160.0 + i % 2, y - 15.0 * i});
        }
        window->touchEnd({160, y - 150});
        advance(1);
        EXPECT_NEAR(screen->form->contentOffset().y, 150, 1) << "an up drag moves the form";
        EXPECT_EQ(track->seen, Seen{});
    }
}

// Outside every scroll view a control keeps the phone's reach around its frame.
TEST_F(TouchInput, AButtonOutsideAnyScrollViewKeepsItsReachForASlide) {
    auto screen = std::make_shared<FormScreen>();
    window->setRootViewController(screen);
    window->layoutAll();
    ASSERT_TRUE(driver.hold({280, 512}, 0.2, Point{230, 500}).ok);
    EXPECT_EQ(screen->belowTaps, 1);
    ASSERT_TRUE(driver.hold({280, 512}, 0.2, Point{280, 380}).ok);
    EXPECT_EQ(screen->belowTaps, 1) << "slid out of reach";
}

// A flick leaves the list moving; the first touch on it stops it where it is
// and picks nothing, opens no menu; the next tap picks as ever.
TEST_F(TouchInput, ATouchOnAMovingListStopsItAndPicksNothing) {
    auto& table = *list->table;
    int presses = 0;
    auto pressed = std::make_shared<LongPressGestureRecognizer>([&](const GestureRecognizerPtr& g) {
        if (g->state() == GestureRecognizer::State::Began) ++presses;
    });
    table.addGestureRecognizer(pressed);
    const Point onRow{160, 300};
    struct Case {
        const char* what;
        std::function<void()> touch;
    };
    const std::vector<Case> cases = {
        {"a click", [&] { window->touchBegin(onRow); advance(0.05); window->touchEnd(onRow); }},
        {"a press held past a long press", [&] { window->touchBegin(onRow); advance(0.8); window->touchEnd(onRow); }},
        {"the driver's tap", [&] { ASSERT_TRUE(driver.tapAt(onRow).ok); }},
        {"the driver's hold", [&] { ASSERT_TRUE(driver.hold(onRow, 0.8).ok); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        table.setContentOffset({0, 0});
        list->selected = -1;
        ASSERT_TRUE(driver.drag({160, 450}, {160, 250}, 0.1).ok);
        ASSERT_TRUE(table.isDecelerating()) << "the flick is still moving";
        const double before = table.contentOffset().y;
        advance(0.05);
        const double stoppedAt = table.contentOffset().y;
        EXPECT_GT(stoppedAt, before) << "it moves on the clock";
        c.touch();
        advance(1);
        EXPECT_EQ(table.contentOffset().y, stoppedAt) << "stopped where the finger landed";
        EXPECT_FALSE(table.isDecelerating());
        EXPECT_EQ(list->selected, -1);
        EXPECT_EQ(presses, 0);
        // Now at rest, a tap picks the row under it.
        ASSERT_TRUE(driver.hold(onRow, 0.05).ok);
        EXPECT_NE(list->selected, -1);
    }
    // A finger that stops the list and drags moves it on from there.
    table.setContentOffset({0, 0});
    list->selected = -1;
    ASSERT_TRUE(driver.drag({160, 450}, {160, 250}, 0.1).ok);
    advance(0.05);
    const double stoppedAt = table.contentOffset().y;
    ASSERT_TRUE(driver.drag({160, 400}, {160, 300}, 1).ok);
    EXPECT_NEAR(table.contentOffset().y, stoppedAt + 100, 0.5);
    EXPECT_EQ(list->selected, -1);
}

// Content caught between pages or past its edge comes to rest when let go.
TEST_F(TouchInput, ACaughtPagerOrBounceComesToRestWhenLetGo) {
    auto pager = std::make_shared<ScrollView>(Rect{0, 100, 320, 200});
    pager->pagingEnabled = true;
    pager->setContentSize({320 * 3, 200});
    list->view()->addSubview(pager);
    ASSERT_TRUE(driver.drag({300, 200}, {200, 200}, 0.1).ok);
    advance(0.05);
    const double x = pager->contentOffset().x;
    ASSERT_GT(x, 0);
    ASSERT_LT(x, 320);
    driver.tapAt({160, 200});
    advance(1);
    EXPECT_EQ(std::fmod(pager->contentOffset().x, 320), 0) << "on a whole page";
    // Pulled past the top and flicked back: caught above the edge, it springs back inside.
    auto& table = *list->table;
    table.setContentOffset({0, -40});
    table.beginDragging();
    table.endDragging({0, 0});
    advance(0.02);
    ASSERT_LT(table.contentOffset().y, 0);
    driver.tapAt({160, 300});
    advance(1);
    EXPECT_EQ(table.contentOffset().y, 0);
    EXPECT_EQ(list->selected, -1);
}

// A view that answers the touches on everything in it, as a web view answers
// for its page: a click while the scroller inside it still moves stops that
// scroller where it is and reaches the view not at all.
TEST_F(TouchInput, ATouchStopsMovingContentInsideTheViewItLandsOn) {
    struct Page : View {
        using View::View;
        int clicks = 0;
        ViewPtr hitTest(Point p) override { return View::hitTest(p) ? shared_from_this() : nullptr; }
        void touchesEnded(Point) override { ++clicks; }
    };
    auto page = std::make_shared<Page>(Rect{0, 64, 320, 504});
    auto scroller = std::make_shared<ScrollView>(page->bounds());
    scroller->setContentSize({320, 5000});
    page->addSubview(scroller);
    list->view()->addSubview(page);
    window->layoutAll();
    const Point at{160, 300};
    auto click = [&] {
        window->touchBegin(at);
        advance(0.05);
        window->touchEnd(at);
    };
    // Flicked up: it moves on on the clock.
    scroller->beginDragging();
    scroller->dragMoved({0, 100});
    scroller->endDragging({0, 2000});
    advance(0.05);
    ASSERT_TRUE(scroller->isDecelerating());
    const double stoppedAt = scroller->contentOffset().y;
    click();
    advance(1);
    EXPECT_EQ(scroller->contentOffset().y, stoppedAt) << "stopped where the finger landed";
    EXPECT_FALSE(scroller->isDecelerating());
    EXPECT_EQ(page->clicks, 0);
    // Now at rest, the click reaches the page.
    click();
    EXPECT_EQ(page->clicks, 1);
}

// Hidden with a finger on it, the window's touch ends as nothing: the held
// row's long press never fires, a drag lifted while away carries nothing on,
// the pointer moved with no button held drags nothing, and the first click
// after the return is a click.
TEST_F(TouchInput, GoingToTheBackgroundCancelsTheTouchInProgress) {
    auto& table = *list->table;
    int presses = 0;
    table.addGestureRecognizer(std::make_shared<LongPressGestureRecognizer>([&](const GestureRecognizerPtr& g) {
        if (g->state() == GestureRecognizer::State::Began) ++presses;
    }));
    auto& app = Application::shared();
    const Point onRow{160, 300};
    struct Case {
        const char* what;
        Point to;
    } cases[] = {
        {"a row held", onRow},
        {"a drag up the list", {160, 150}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        table.setContentOffset({0, 0});
        list->selected = -1;
        window->touchBegin(onRow);
        advance(0.2);
        for (int i = 1; i <= 5; ++i) {
            advance(0.02);
            window->touchMove({onRow.x + (c.to.x - onRow.x) * i / 5, onRow.y + (c.to.y - onRow.y) * i / 5});
        }
        const double offset = table.contentOffset().y;
        app.enterBackground();
        EXPECT_FALSE(window->isTouching());
        advance(1);  // past a long press
        // The button comes up while away; back, the pointer moves with none held.
        window->touchEnd({160, 450});
        app.enterForeground();
        window->touchMove({160, 100});
        advance(1);
        EXPECT_EQ(presses, 0);
        EXPECT_EQ(list->selected, -1);
        EXPECT_NEAR(table.contentOffset().y, offset, 0.5) << "nothing carries it on or drags it";
        // The first click after the return is a click.
        window->touchBegin(onRow);
        advance(0.08);
        window->touchEnd(onRow);
        EXPECT_NE(list->selected, -1);
        advance(1);
    }
}

TEST_F(TouchInput, AnAlertTakesTheTouchOnItsButtonsOnly) {
    int pressed = -1;
    auto alert = AlertController::create("提示", "确定删除吗？");
    alert->addAction({"取消", AlertActionStyle::Cancel, [&](const AlertAction&) { pressed = 0; }});
    alert->addAction({"确定", AlertActionStyle::Default, [&](const AlertAction&) { pressed = 1; }});
    list->presentViewController(alert, false);
    ASSERT_TRUE(window->topAlert());
    // Outside the box: nothing. On "确定" (the right half of the button row): pressed.
    window->touchBegin({10, 10});
    window->touchEnd({10, 10});
    EXPECT_EQ(pressed, -1);
    ASSERT_TRUE(window->topAlert());
    // The buttons sit at the foot of the centred box; find "确定" by sweeping upward.
    for (double y = 400; y > 200 && pressed < 0; y -= 4) {
        window->touchBegin({230, y});
        window->touchEnd({230, y});
    }
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(window->topAlert());
}

TEST_F(TouchInput, EscapeClosesTheAlertWithItsCancelButton) {
    int pressed = -1;
    auto alert = AlertController::create("提示", "确定删除吗？");
    alert->addAction({"确定", AlertActionStyle::Default, [&](const AlertAction&) { pressed = 1; }});
    alert->addAction({"取消", AlertActionStyle::Cancel, [&](const AlertAction&) { pressed = 0; }});
    list->presentViewController(alert, false);
    ASSERT_TRUE(driver.key("Escape").ok);
    EXPECT_EQ(pressed, 0);
    EXPECT_FALSE(window->topAlert());
    EXPECT_FALSE(driver.key("Escape").ok) << "nothing left to close";
}

class KeyInput : public TouchInput {
protected:
    void SetUp() override {
        TouchInput::SetUp();
        for (int i = 0; i < 3; ++i) {
            auto f = std::make_shared<TextField>(Rect{20, 100 + 50.0 * i, 280, 40});
            f->placeholder = "字段" + std::to_string(i);
            list->view()->addSubview(f);
            fields.push_back(f);
        }
        fields[2]->secureTextEntry = true;
    }
    std::vector<std::shared_ptr<TextField>> fields;
};

TEST_F(KeyInput, TabMovesToTheNextFieldAndEditingKeysWorkAtTheCaret) {
    ASSERT_TRUE(driver.tap(fields[0]).ok);
    ASSERT_TRUE(driver.type("abc").ok);
    ASSERT_TRUE(driver.key("Tab").ok);
    EXPECT_TRUE(fields[1]->isFirstResponder());
    ASSERT_TRUE(driver.type("1234").ok);
    EXPECT_EQ(fields[0]->text(), "abc");
    ASSERT_TRUE(driver.key("BackTab").ok);
    EXPECT_TRUE(fields[0]->isFirstResponder());
    ASSERT_TRUE(driver.key("Tab").ok);
    ASSERT_TRUE(driver.key("Tab").ok);
    ASSERT_TRUE(driver.key("Tab").ok);
    EXPECT_TRUE(fields[0]->isFirstResponder()) << "wraps round";

    ASSERT_TRUE(driver.key("Tab").ok);
    // Left twice, Delete removes the "3", Backspace the "2"; typing goes in at the caret.
    ASSERT_TRUE(driver.key("Left").ok);
    ASSERT_TRUE(driver.key("Left").ok);
    ASSERT_TRUE(driver.key("Delete").ok);
    EXPECT_EQ(fields[1]->text(), "124");
    ASSERT_TRUE(driver.key("Backspace").ok);
    EXPECT_EQ(fields[1]->text(), "14");
    ASSERT_TRUE(driver.type("x").ok);
    EXPECT_EQ(fields[1]->text(), "1x4");
    ASSERT_TRUE(driver.key("Right").ok);
    ASSERT_TRUE(driver.key("Delete").ok);
    EXPECT_EQ(fields[1]->text(), "1x4") << "nothing after the caret";
}

TEST_F(KeyInput, TheFocusedFieldShowsItsCaretWhereTheKeysGo) {
    // The system blue in the column where the caret stands, nowhere without focus.
    auto blueAt = [&](double x, double y) {
        auto image = renderWindow(*window, 1);
        const auto& px = image->rgba();
        const size_t i = (size_t(y) * size_t(image->pixelWidth()) + size_t(x)) * 4;
        return px[i] < 40 && px[i + 1] > 100 && px[i + 1] < 140 && px[i + 2] > 220;
    };
    const double y = 100 + 20;
    EXPECT_FALSE(blueAt(21, y));
    ASSERT_TRUE(driver.tap(fields[0]).ok);
    EXPECT_TRUE(blueAt(21, y)) << "at the start of an empty field";
    ASSERT_TRUE(driver.type("abc").ok);
    EXPECT_FALSE(blueAt(21, y)) << "moved on with the text";
    ASSERT_TRUE(driver.key("Left").ok);
    ASSERT_TRUE(driver.key("Left").ok);
    ASSERT_TRUE(driver.key("Left").ok);
    EXPECT_TRUE(blueAt(21, y)) << "back at the start";
    ASSERT_TRUE(driver.key("Tab").ok);
    EXPECT_FALSE(blueAt(21, y));
    EXPECT_TRUE(blueAt(21, y + 50)) << "the next field has it";
}

TEST_F(KeyInput, CopyCutAndPasteGoThroughThePasteboardButNeverCopyAPassword) {
    ASSERT_TRUE(driver.tap(fields[0]).ok);
    ASSERT_TRUE(driver.type("东京塔").ok);
    ASSERT_TRUE(driver.key("SelectAll").ok);
    ASSERT_TRUE(driver.key("Cut").ok);
    EXPECT_EQ(fields[0]->text(), "");
    EXPECT_EQ(Pasteboard::general().string(), "东京塔");
    ASSERT_TRUE(driver.key("Tab").ok);
    ASSERT_TRUE(driver.key("Paste").ok);
    ASSERT_TRUE(driver.key("Paste").ok);
    EXPECT_EQ(fields[1]->text(), "东京塔东京塔");
    ASSERT_TRUE(driver.key("Tab").ok);
    ASSERT_TRUE(driver.type("secret").ok);
    EXPECT_FALSE(driver.key("Copy").ok);
    EXPECT_EQ(Pasteboard::general().string(), "东京塔");
    ASSERT_TRUE(driver.key("Escape").ok);
    EXPECT_FALSE(window->firstResponder()) << "Escape puts the keyboard away";
    EXPECT_FALSE(driver.key("Paste").ok) << "no field to paste into";
}

TEST_F(KeyInput, ShiftWithArrowsHomeAndEndExtendsTheSelectionFromWhereItStarted) {
    ASSERT_TRUE(driver.tap(fields[0]).ok);
    ASSERT_TRUE(driver.type("abcd").ok);
    struct Step {
        const char* key;
        size_t location, length;
    };
    const Step steps[] = {
        {"Shift+Left", 3, 1}, {"Shift+Left", 2, 2}, {"Shift+Right", 3, 1},
        {"Shift+Home", 0, 4}, {"Shift+Right", 1, 3}, {"Shift+End", 4, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.key);
        ASSERT_TRUE(driver.key(s.key).ok);
        EXPECT_EQ(fields[0]->selectedRange().location, s.location);
        EXPECT_EQ(fields[0]->selectedRange().length, s.length);
    }
    ASSERT_TRUE(driver.key("Shift+Left").ok);
    ASSERT_TRUE(driver.key("Shift+Left").ok);
    ASSERT_TRUE(driver.type("x").ok);
    EXPECT_EQ(fields[0]->text(), "abx");
}

TEST_F(KeyInput, ATapOnATextViewKeepsTheKeyboardDespiteATapOutsideHandler) {
    auto tv = std::make_shared<TextView>(Rect{20, 300, 280, 60});
    list->view()->addSubview(tv);
    int outside = 0;
    auto tapper = std::make_shared<TapGestureRecognizer>([&](const GestureRecognizerPtr&) {
        ++outside;
        list->view()->endEditing(true);
    });
    tapper->cancelsTouchesInView = false;
    list->view()->addGestureRecognizer(tapper);
    ASSERT_TRUE(driver.tap(tv).ok);
    EXPECT_TRUE(tv->isFirstResponder());
    EXPECT_EQ(outside, 0);
    ASSERT_TRUE(driver.type("你好").ok) << "typed without naming the field";
    EXPECT_EQ(tv->text(), "你好");
    ASSERT_TRUE(driver.tapAt({160, 450}).ok);
    EXPECT_EQ(outside, 1);
    EXPECT_FALSE(tv->isFirstResponder());
}

TEST_F(TouchInput, ATapAboveOrBelowAWheelsMiddleTurnsItAndEscapeCancelsThePicker) {
    auto sheet = std::make_shared<View>(Rect{0, 308, 320, 260});
    sheet->setBackgroundColor(Color::white());
    auto cancel = std::make_shared<Button>(Rect{0, 0, 80, 44});
    cancel->setTitle(std::string("取消"));
    int cancelled = 0;
    cancel->addTarget([&](const ViewPtr&) { ++cancelled; }, TouchUpInside);
    auto picker = std::make_shared<DatePicker>(Rect{0, 44, 320, 216});
    picker->setDatePickerMode(DatePickerMode::Time);
    picker->setDate(dateFromComponents({2026, 12, 14, 9, 30, 0}));
    int changes = 0;
    picker->addTarget([&](const ViewPtr&) { ++changes; }, ValueChanged);
    sheet->addSubview(cancel);
    sheet->addSubview(picker);
    list->view()->addSubview(sheet);
    window->layoutAll();
    auto at = [&](double x, double y) { return picker->convertPoint(Point{x, y}, static_cast<View*>(nullptr)); };
    // Hours on the left, minutes on the right; the middle row is the chosen one.
    ASSERT_TRUE(driver.tapAt(at(80, 108 + 40)).ok);
    EXPECT_EQ(picker->wheelTexts(), (std::vector<std::string>{"10", "30"}));
    ASSERT_TRUE(driver.tapAt(at(240, 108 - 40)).ok);
    EXPECT_EQ(picker->wheelTexts(), (std::vector<std::string>{"10", "29"}));
    ASSERT_TRUE(driver.tapAt(at(240, 108)).ok);
    EXPECT_EQ(picker->wheelTexts(), (std::vector<std::string>{"10", "29"}));
    EXPECT_EQ(changes, 2);
    // The mouse wheel over a wheel turns it a row a notch.
    ASSERT_TRUE(driver.wheel(at(80, 108), 0, 40).ok);
    ASSERT_TRUE(driver.wheel(at(240, 108), 0, -40).ok);
    EXPECT_EQ(picker->wheelTexts(), (std::vector<std::string>{"11", "28"}));
    ASSERT_TRUE(driver.key("Escape").ok);
    EXPECT_EQ(cancelled, 1);
}

TEST(KeyboardRoom, ADesktopKeyboardCoversNothing) {
    Keyboard::setHeight(0);
    EXPECT_EQ(Keyboard::height(), 0);
    Keyboard::shared().inputBecameFirstResponder();
    EXPECT_EQ(Keyboard::shared().frame().height(), 0);
    EXPECT_EQ(Keyboard::shared().frame().y(), Screen::size().height);
    Keyboard::shared().reset();
    Keyboard::setHeight(Keyboard::kHeight);
}

}  // namespace
