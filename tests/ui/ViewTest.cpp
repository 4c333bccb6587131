/*
 * Checks the view layer from plain geometry up to touches, layout and animation. The early tests
 * build views on their own and read back frames, converted points and subview order. The touch
 * tests put a full-screen root and a button in the fixture's window and tap through it, so hit
 * testing, controls, recognisers and controllers work together. The last group depends on the run
 * loop: a test must turn it or advance the manual clock before reading results.
 */
#include <cmath>
#include <numbers>

#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"
#include "ui/UiFixture.h"

using namespace plat;
using uitest::UiFixture;

namespace {

// Compares number by number with a small tolerance, because a rotation by pi / 2 uses a cosine
// that is not exactly zero in floating point.
void expectRect(const Rect& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x(), x, 1e-9);
    EXPECT_NEAR(r.y(), y, 1e-9);
    EXPECT_NEAR(r.width(), w, 1e-9);
    EXPECT_NEAR(r.height(), h, 1e-9);
}

// `name` ends up in the test's name, so it must be unique and made of letters, digits or
// underscores.
struct TransformCase {
    const char* name;
    AffineTransform t;
    Rect frame;
};

class FrameTransform : public ::testing::TestWithParam<TransformCase> {};

// The frame is the box around the bounds once transformed about the center, here (100, 100). Scale
// 2 gives 200 x 100 with its origin at (100 - 100, 100 - 50) = (0, 50); a quarter turn swaps the
// sides to 50 x 100, origin (75, 50).
TEST_P(FrameTransform, FrameIsTheBoxOfTheTransformedBoundsAroundTheCenter) {
    auto v = std::make_shared<View>(Rect{50, 75, 100, 50});
    v->setTransform(GetParam().t);
    const Rect& f = GetParam().frame;
    expectRect(v->frame(), f.x(), f.y(), f.width(), f.height());
    // The transform leaves bounds and center alone.
    expectRect(v->bounds(), 0, 0, 100, 50);
    EXPECT_EQ(v->center(), (Point{100, 100}));
    // Back to identity restores the frame.
    v->setTransform(AffineTransform::identity());
    expectRect(v->frame(), 50, 75, 100, 50);
}

INSTANTIATE_TEST_SUITE_P(
    View, FrameTransform,
    ::testing::Values(TransformCase{"identity", AffineTransform::identity(), {50, 75, 100, 50}},
                      TransformCase{"scale2", AffineTransform::scale(2, 2), {0, 50, 200, 100}},
                      TransformCase{"scaleHalf", AffineTransform::scale(0.5, 0.5), {75, 87.5, 50, 25}},
                      TransformCase{"rotate90", AffineTransform::rotation(std::numbers::pi / 2), {75, 50, 50, 100}},
                      TransformCase{"shift", AffineTransform::translation(-2, 10), {48, 85, 100, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

// Writing either one shows in the other. Moving the center to (100, 100) keeps the 40 x 30 size,
// so the origin becomes (100 - 20, 100 - 15) = (80, 85).
TEST(ViewGeometry, CenterAndFrameMoveTogether) {
    auto v = std::make_shared<View>(Rect{10, 20, 40, 30});
    EXPECT_EQ(v->center(), (Point{30, 35}));
    v->setCenter({100, 100});
    expectRect(v->frame(), 80, 85, 40, 30);
    v->setFrame({0, 0, 10, 10});
    EXPECT_EQ(v->center(), (Point{5, 5}));
    EXPECT_EQ(v->bounds().size, (Size{10, 10}));
    EXPECT_DOUBLE_EQ(v->endX(), 10);
}

// Converts up through two parents. Doubling `scaled` about its center (100, 100) moves its top
// left corner from (50, 50) to (0, 0). Leaving the scroller takes off its bounds origin and adds
// its frame origin: y = 0 - 40 + 100 = 60.
TEST(ViewGeometry, ConvertPointThroughOffsetsAndTransforms) {
    auto root = std::make_shared<View>(Rect{0, 0, 320, 568});
    auto scroller = std::make_shared<View>(Rect{0, 100, 320, 200});
    auto scaled = std::make_shared<View>(Rect{50, 50, 100, 100});
    root->addSubview(scroller);
    scroller->addSubview(scaled);
    // Scrolled content: the bounds origin is the offset.
    scroller->setBounds({0, 40, 320, 200});
    scaled->setTransform(AffineTransform::scale(2, 2));

    // scaled's (0,0) sits at its frame origin: (0, 0) in scroller content, 100 - 40 on screen.
    Point p = scaled->convertPoint(Point{0, 0}, root);
    EXPECT_NEAR(p.x, 0, 1e-9);
    EXPECT_NEAR(p.y, 60, 1e-9);
    // (50, 50) is the view's middle, which scaling leaves at (100, 100) in the content, so y = 100
    // - 40 + 100 = 160. The null target gives root's space here.
    Point mid = scaled->convertPoint(Point{50, 50}, nullptr);
    EXPECT_NEAR(mid.x, 100, 1e-9);
    EXPECT_NEAR(mid.y, 160, 1e-9);
    // And back.
    Point back = scaled->convertPointFrom(Point{100, 160}, root.get());
    EXPECT_NEAR(back.x, 50, 1e-9);
    EXPECT_NEAR(back.y, 50, 1e-9);
    Rect r = scaled->convertRect(scaled->bounds(), root);
    expectRect(r, 0, 60, 200, 200);
}

// Subviews are kept from back to front. Inserting a view that is already a child moves it; a copy
// left behind would shift the indexes checked here.
TEST(ViewHierarchy, OrderingTagsAndRemoval) {
    auto root = std::make_shared<View>();
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    auto deep = std::make_shared<View>();
    deep->setTag(1008611);
    root->addSubview(a);
    root->addSubview(b);
    root->insertSubviewBelow(c, b);  // a c b
    ASSERT_EQ(root->subviews().size(), 3u);
    EXPECT_EQ(root->subviews()[1], c);
    root->insertSubviewAbove(a, b);  // c b a
    EXPECT_EQ(root->subviews()[2], a);
    root->bringSubviewToFront(c);  // b a c
    EXPECT_EQ(root->subviews()[2], c);
    root->sendSubviewToBack(c);  // c b a
    EXPECT_EQ(root->subviews()[0], c);

    b->addSubview(deep);
    EXPECT_EQ(root->viewWithTag(1008611), deep);
    EXPECT_EQ(root->viewWithTag(42), nullptr);
    EXPECT_EQ(deep->superview(), b);

    // Moving a view takes it from its old parent.
    a->addSubview(deep);
    EXPECT_TRUE(b->subviews().empty());
    EXPECT_EQ(deep->superview(), a);
    deep->removeFromSuperview();
    EXPECT_EQ(deep->superview(), nullptr);
    EXPECT_EQ(root->viewWithTag(1008611), nullptr);

    // A view cannot become its own ancestor's parent.
    c->addSubview(root);
    // The call is ignored: `c` is already under `root`, and accepting it would close a loop in the
    // tree.
    EXPECT_EQ(root->superview(), nullptr);
}

// Both the tag and the kind must match. The label sits two levels down, so the search has to go
// below direct subviews.
TEST(ViewHierarchy, ViewWithTagAsGivesTheTypedViewOrNull) {
    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto label = std::make_shared<Label>(Rect{0, 0, 10, 10});
    label->setTag(7);
    auto plain = std::make_shared<View>(Rect{0, 0, 10, 10});
    plain->setTag(8);
    root->addSubview(plain);
    plain->addSubview(label);
    const View& constRoot = *root;
    EXPECT_EQ(constRoot.viewWithTagAs<Label>(7), label);
    EXPECT_EQ(root->viewWithTagAs<View>(8), plain);
    EXPECT_EQ(root->viewWithTagAs<Label>(8), nullptr);  // another kind
    EXPECT_EQ(root->viewWithTagAs<Label>(9), nullptr);  // no such tag
}

// While a constructor runs under make_shared, shared_from_this() cannot yet give the parent. The
// child must still name the right parent once construction is over.
TEST(ViewHierarchy, SubviewsAddedInAConstructorKeepTheirParent) {
    struct Panel : View {
        std::shared_ptr<Label> label = std::make_shared<Label>();
        Panel() : View(Rect{0, 0, 100, 100}) { addSubview(label); }
        PLAT_CLASS_NAME(Panel)
    };
    auto p = std::make_shared<Panel>();
    EXPECT_EQ(p->label->superview(), p);
    EXPECT_EQ(p->className(), "Panel");
    std::weak_ptr<Label> weakLabel = p->label;
    // A second owner, so the label survives the panel and can be asked for its superview.
    auto label = p->label;
    p.reset();
    // The child outlives its parent without pointing at it.
    EXPECT_EQ(label->superview(), nullptr);
}

// ---- touches through the window ----

class ViewTouches : public UiFixture {
protected:
    // The base set-up comes first because it creates the window. The button covers x 20 to 120 and
    // y 100 to 140, so the usual tap at (50, 120) lands on it.
    void SetUp() override {
        UiFixture::SetUp();
        root = std::make_shared<View>(Screen::bounds());
        window->addSubview(root);
        button = std::make_shared<Button>(Rect{20, 100, 100, 40});
        button->setTitle("OK");
        button->addTarget([this](const ViewPtr& sender) {
            ++taps;
            EXPECT_EQ(sender, button);
        }, TouchUpInside);
        root->addSubview(button);
    }
    std::shared_ptr<View> root;
    std::shared_ptr<Button> button;
    int taps = 0;
};

struct OverlayCase {
    const char* name;
    std::function<void(View&)> setup;
    bool blocks;
};

// Uses WithParamInterface because ViewTouches already derives from ::testing::Test, and
// TestWithParam would bring in that base a second time.
class OverlayHit : public ViewTouches, public ::testing::WithParamInterface<OverlayCase> {};

// The overlay is added after the button and so lies in front of it.
TEST_P(OverlayHit, AnOverlayThatTakesTouchesBlocksTheButtonUnderIt) {
    auto overlay = std::make_shared<View>(Screen::bounds());
    GetParam().setup(*overlay);
    root->addSubview(overlay);
    auto hit = window->tap({50, 120});
    if (GetParam().blocks) {
        EXPECT_EQ(hit, overlay);
        EXPECT_EQ(taps, 0);
    } else {
        EXPECT_EQ(hit, button);
        EXPECT_EQ(taps, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    View, OverlayHit,
    ::testing::Values(OverlayCase{"plain", [](View&) {}, true},
                      OverlayCase{"clearBackground", [](View& v) { v.setBackgroundColor(Color::clear()); }, true},
                      OverlayCase{"alphaJustVisible", [](View& v) { v.setAlpha(0.02); }, true},
                      OverlayCase{"interactionOff", [](View& v) { v.setUserInteractionEnabled(false); }, false},
                      OverlayCase{"hidden", [](View& v) { v.setHidden(true); }, false},
                      OverlayCase{"nearlyTransparent", [](View& v) { v.setAlpha(0.005); }, false},
                      OverlayCase{"elsewhere", [](View& v) { v.setFrame({0, 300, 320, 100}); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// (21, 101) is one point inside the button's corner. The button is enabled again before it is
// hidden, so the last tap tests hiding alone.
TEST_F(ViewTouches, ButtonFiresOnlyWhenEnabledAndHit) {
    EXPECT_EQ(window->tap({21, 101}), button);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(window->tap({200, 300}), root);  // beside it
    EXPECT_EQ(taps, 1);
    button->setEnabled(false);
    window->tap({50, 120});
    EXPECT_EQ(taps, 1);
    button->setEnabled(true);
    button->setHidden(true);
    window->tap({50, 120});
    EXPECT_EQ(taps, 1);
}

// Calls the button directly, so points are in its own space: (10, 10) is inside its 100 x 40 and
// (10, 500) far below.
TEST_F(ViewTouches, LiftingTheFingerOutsideIsNotATap) {
    int outside = 0, down = 0;
    button->addTarget([&](const ViewPtr&) { ++outside; }, TouchUpOutside);
    button->addTarget([&](const ViewPtr&) { ++down; }, TouchDown);
    button->touchesBegan({10, 10});
    EXPECT_TRUE(button->isHighlighted());
    button->touchesEnded({10, 500});
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_EQ(down, 1);
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(taps, 0);
}

// The tap at (80, 320) is (80, 20) in `box`: within the button, which spans x 60 to 100, but past
// the box's width of 50. Once the box is 200 wide, the same tap finds the button.
TEST_F(ViewTouches, ClippingAndBoundsLimitWhatIsHit) {
    auto box = std::make_shared<View>(Rect{0, 300, 50, 50});
    auto outside = std::make_shared<Button>(Rect{60, 0, 40, 40});  // beyond the box's bounds
    box->addSubview(outside);
    root->addSubview(box);
    int n = 0;
    outside->addTarget([&](const ViewPtr&) { ++n; }, TouchUpInside);
    // Drawn (no clipping) but outside its parent: touches do not reach it.
    EXPECT_EQ(window->tap({80, 320}), root);
    EXPECT_EQ(n, 0);
    box->setFrame({0, 300, 200, 50});
    EXPECT_EQ(window->tap({80, 320}), outside);
    EXPECT_EQ(n, 1);
}

// The hit view and the receiver of the touch can differ: tap() still returns the disabled button,
// yet the controller gets touchesBegan. With the label, the hit view itself is the one behind.
TEST_F(ViewTouches, DisabledButtonPassesTheTouchToTheScreen) {
    struct Screen1 : ViewController {
        int began = 0;
        void touchesBegan(Point) override { ++began; }
    };
    auto vc = std::make_shared<Screen1>();
    auto v = vc->view();
    v->setFrame(Screen::bounds());
    auto b = std::make_shared<Button>(Rect{0, 0, 50, 50});
    v->addSubview(b);
    window->addSubview(v);
    window->tap({10, 10});
    EXPECT_EQ(vc->began, 0);
    b->setEnabled(false);
    EXPECT_EQ(window->tap({10, 10}), b);
    EXPECT_EQ(vc->began, 1);
    // A label does not take touches: the screen gets them.
    auto l = std::make_shared<Label>(Rect{100, 100, 100, 20});
    v->addSubview(l);
    EXPECT_EQ(window->tap({120, 110}), v);
    EXPECT_EQ(vc->began, 2);
}

TEST_F(ViewTouches, TapRecognisersYieldToControls) {
    auto card = std::make_shared<View>(Rect{0, 200, 320, 100});
    auto caption = std::make_shared<Label>(Rect{10, 10, 100, 20});
    auto inner = std::make_shared<Button>(Rect{200, 10, 100, 50});
    card->addSubview(caption);
    card->addSubview(inner);
    root->addSubview(card);
    int cardTaps = 0, innerTaps = 0;
    Point where;
    auto tapRec = std::make_shared<TapGestureRecognizer>([&](const GestureRecognizerPtr& g) {
        ++cardTaps;
        where = g->locationInView(g->view());
    });
    card->addGestureRecognizer(tapRec);
    inner->addTarget([&](const ViewPtr&) { ++innerTaps; }, TouchUpInside);

    window->tap({20, 215});  // on the label: the card's recogniser
    EXPECT_EQ(cardTaps, 1);
    // The location is in the card's space: (20, 215) less the card's origin (0, 200).
    EXPECT_EQ(where, (Point{20, 15}));
    window->tap({250, 220});  // on the button: the button
    EXPECT_EQ(cardTaps, 1);
    EXPECT_EQ(innerTaps, 1);
    window->tap({20, 215}, 2);  // a double tap is not this single-tap recogniser
    EXPECT_EQ(cardTaps, 1);
    tapRec->enabled = false;
    window->tap({20, 215});
    EXPECT_EQ(cardTaps, 1);
}

// The handler runs once for each state, and both calls have been made by the time longPress()
// returns.
TEST_F(ViewTouches, LongPressReportsBeganAndEnded) {
    std::vector<GestureRecognizer::State> states;
    auto lp = std::make_shared<LongPressGestureRecognizer>(
        [&](const GestureRecognizerPtr& g) { states.push_back(g->state()); });
    auto cell = std::make_shared<View>(Rect{0, 400, 320, 44});
    cell->addGestureRecognizer(lp);
    root->addSubview(cell);
    EXPECT_EQ(window->longPress({5, 410}), cell);
    EXPECT_EQ(states, (std::vector{GestureRecognizer::State::Began, GestureRecognizer::State::Ended}));
}

// The target is passed as a bare pointer, yet its death must be noticed. Deriving from
// enable_shared_from_this makes it possible to get a weak reference from such a pointer.
TEST_F(ViewTouches, MemberHandlersAreSkippedOnceTheTargetDies) {
    struct Target : std::enable_shared_from_this<Target> {
        int *count;
        // A null sender adds 100, so it shows as a wrong count and not as a normal click.
        void click(std::shared_ptr<Button> sender) { *count += sender ? 1 : 100; }
    };
    int count = 0;
    auto t = std::make_shared<Target>();
    t->count = &count;
    button->addTarget(t.get(), &Target::click, TouchUpInside);
    window->tap({50, 120});
    EXPECT_EQ(count, 1);
    t.reset();
    window->tap({50, 120});
    EXPECT_EQ(count, 1);
    // The fixture's own handler ran both times, so the second tap did reach the button.
    EXPECT_EQ(taps, 2);
}

// ---- buttons and labels ----

TEST(ButtonState, CurrentTitleFallsBackToNormal) {
    auto b = std::make_shared<Button>();
    b->setTitle("normal");
    b->setTitle("chosen", StateSelected);
    b->setTitleColor(Color::red(), StateNormal);
    b->setTitleColor(Color::gray(), StateDisabled);
    // Title and colour fall back to normal separately. Selected has a title but no colour, so it
    // shows "chosen" in red; disabled has a colour but no title, so it shows "normal" in gray.
    struct Case {
        bool selected, enabled, highlighted;
        const char* title;
        Color color;
    } cases[] = {
        {false, true, false, "normal", Color::red()},   {true, true, false, "chosen", Color::red()},
        {false, false, false, "normal", Color::gray()}, {false, true, true, "normal", Color::red()},
        {true, true, true, "chosen", Color::red()},
    };
    for (auto& c : cases) {
        b->setSelected(c.selected);
        b->setEnabled(c.enabled);
        b->setHighlighted(c.highlighted);
        EXPECT_EQ(b->currentTitle(), c.title) << c.selected << c.enabled << c.highlighted;
        EXPECT_EQ(b->currentTitleColor(), c.color);
        EXPECT_EQ(b->titleLabel()->text(), c.title);
    }
    // Asking for one state gives what was set for it, with no fallback.
    EXPECT_EQ(b->titleForState(StateDisabled), std::nullopt);
}

// The expected widths come to 8 points a character: 11 x 8 = 88 on one line, wider than the
// label's 50, and 5 x 8 = 40 for "hello" once wrapped.
TEST(LabelSize, SizeToFitMeasuresWithTheCurrentMeasurer) {
    setTextMeasurer(nullptr);
    auto l = std::make_shared<Label>(Rect{20, 200, 50, 20});
    l->font = Font::system(16);
    l->setText("hello world");
    l->sizeToFit();  // one line: no wrapping
    expectRect(l->frame(), 20, 200, 88, 20);
    l->numberOfLines = 0;
    // The first sizeToFit widened the label to 88, where the text would fit on one line again.
    l->setFrame({20, 200, 50, 20});
    l->sizeToFit();  // wraps at the blank within 50
    expectRect(l->frame(), 20, 200, 40, 39);
    l->setText("");
    EXPECT_EQ(l->sizeThatFits({50, 0}), (Size{0, 0}));
}

}  // namespace

namespace {

class ViewOnClock : public UiFixture {};

TEST_F(ViewOnClock, LayoutRunsAtTheNextTurnOncePerChange) {
    struct Laid : View {
        int passes = 0;
        void layoutSubviews() override { ++passes; }
    };
    auto v = std::make_shared<Laid>();
    v->setFrame({0, 0, 100, 100});
    EXPECT_EQ(v->passes, 0);  // not in a window: nothing scheduled
    window->addSubview(v);
    EXPECT_EQ(v->passes, 0);
    turn();
    EXPECT_EQ(v->passes, 1);
    v->setFrame({0, 0, 100, 100});  // same size: no new pass
    v->setFrame({10, 10, 100, 100});  // moved only: no new pass
    turn();
    EXPECT_EQ(v->passes, 1);
    v->setFrame({0, 0, 50, 100});
    // A second request on top of the resize; the count still goes up by one.
    v->setNeedsLayout();
    turn();
    EXPECT_EQ(v->passes, 2);
    // No turn follows this request, so the next pass can come from the tap alone.
    v->setNeedsLayout();
    window->tap({5, 5});  // a touch lays out first
    EXPECT_EQ(v->passes, 3);
}

// Twenty images over 1.5 seconds last 0.075 seconds each, so after 0.75 seconds the index is 10.
// It is -1 before the start.
TEST_F(ViewOnClock, FrameAnimationFollowsTheClock) {
    auto spinner = std::make_shared<ImageView>(Rect{0, 0, 85, 85});
    for (int i = 0; i < 20; ++i) spinner->animationImages.push_back(Image::solid(1, 1, uint8_t(i), 0, 0));
    spinner->animationDuration = 1.5;
    EXPECT_EQ(spinner->currentAnimationFrame(), -1);
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_EQ(spinner->currentAnimationFrame(), 0);
    advance(0.75);
    EXPECT_EQ(spinner->currentAnimationFrame(), 10);
    EXPECT_EQ(spinner->displayedImage(), spinner->animationImages[10]);
    advance(1.5 * 100);  // endless by default
    EXPECT_TRUE(spinner->isAnimating());
    spinner->stopAnimating();
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_EQ(spinner->displayedImage(), nullptr);

    // Two rounds of 1.5 seconds end at 3.0: still running at 2.9, over at 3.1 without a call to
    // stopAnimating().
    spinner->animationRepeatCount = 2;
    spinner->startAnimating();
    advance(2.9);
    EXPECT_TRUE(spinner->isAnimating());
    advance(0.2);
    EXPECT_FALSE(spinner->isAnimating());
}

}  // namespace
