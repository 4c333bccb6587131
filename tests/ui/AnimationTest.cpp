/*
 * Checks the timing and bookkeeping of view animations through records and completion calls, not
 * pixels. Setters inside a View::animate block change the model at once and leave a record on the
 * view, kept under a key such as "alpha"; the completion follows as the fixture's time moves.
 * Tests step that time with advance(), and use turn() where an animation was cut short and its
 * completion is still owed. A finished flag starts at the opposite of the expected value, so a
 * completion that left it alone would show.
 */
#include <cmath>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AnimationClock.h"
#include "platform/ui/View.h"
#include "ui/UiFixture.h"

using namespace plat;
using uitest::UiFixture;

namespace {

class Animations : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The view sits in the window because some tests depend on it: taking it out ends an
        // endless animation, and frames are wanted only for what the window shows.
        view = std::make_shared<View>(Rect{20, 200, 100, 20});
        window->addSubview(view);
    }
    std::shared_ptr<View> view;
};

TEST_F(Animations, EndValueAtOnceAndCompletionAfterDelayPlusDuration) {
    view->setAlpha(0);
    AnimationOptions opts;
    opts.curve = AnimationCurve::EaseOut;
    opts.name = "HideArrow";
    int done = 0;
    bool finishedFlag = false;
    View::animate(0.3, 0.3, opts, [&] { view->setAlpha(1); }, [&](bool finished) {
        ++done;
        finishedFlag = finished;
    });
    EXPECT_DOUBLE_EQ(view->alpha(), 1);  // read sees the end state
    ASSERT_EQ(view->runningAnimations().size(), 1u);
    const auto& rec = view->runningAnimations()[0];
    EXPECT_EQ(rec.name, "HideArrow");
    EXPECT_EQ(rec.key, "alpha");
    EXPECT_EQ(std::get<double>(rec.from), 0);
    EXPECT_EQ(std::get<double>(rec.to), 1);
    EXPECT_DOUBLE_EQ(rec.duration, 0.3);
    EXPECT_DOUBLE_EQ(rec.delay, 0.3);
    EXPECT_EQ(rec.curve, AnimationCurve::EaseOut);

    // Delay and duration add up to 0.3 + 0.3 = 0.6: at 0.59 the record is still there, and the
    // next 0.01 lands on the end itself, which already counts as finished.
    advance(0.59);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(view->runningAnimations().size(), 1u);
    advance(0.01);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(finishedFlag);
    EXPECT_TRUE(view->runningAnimations().empty());
}

TEST_F(Animations, RepeatsAndAutoreverseScaleTheTime) {
    // total is duration x runs, doubled when auto-reversed, and a repeat count of 0 means one run:
    // 0.07 x 4 x 2 = 0.56, and 0.2 x 1 x 2 = 0.4.
    struct Case {
        double duration, repeats;
        bool autoreverse;
        double total;
    } cases[] = {{0.07, 4, true, 0.56}, {0.5, 0, false, 0.5}, {0.5, 3, false, 1.5}, {0.2, 0, true, 0.4}};
    for (auto& c : cases) {
        AnimationOptions o;
        o.repeatCount = c.repeats;
        o.autoreverse = c.autoreverse;
        int done = 0;
        View::animate(c.duration, 0, o, [&] { view->setTransform(AffineTransform::translation(2, 0)); },
                      [&](bool) { ++done; });
        advance(c.total - 0.001);
        EXPECT_EQ(done, 0) << c.total;
        advance(0.002);
        EXPECT_EQ(done, 1) << c.total;
        // Put back outside a block, so nothing is recorded and the next case has a real change to
        // animate.
        view->setTransform(AffineTransform::identity());
    }
}

TEST_F(Animations, NestedChangesAreRecordedPerPropertyAndUnchangedOnesAreNot) {
    View::animate(0.3, [&] {
        view->setFrame({0, 0, 50, 50});
        view->setAlpha(1);  // already 1
        view->setBackgroundColor(Color::red());
    });
    // Three setters ran but two changed a value; the frame gives one record for the whole
    // rectangle, not one per coordinate.
    ASSERT_EQ(view->runningAnimations().size(), 2u);
    EXPECT_EQ(view->animationsForKey("frame").size(), 1u);
    EXPECT_EQ(std::get<Rect>(view->animationsForKey("frame")[0].to), (Rect{0, 0, 50, 50}));
    EXPECT_TRUE(view->animationsForKey("alpha").empty());
    // Outside a block nothing is recorded.
    view->setAlpha(0.5);
    EXPECT_TRUE(view->animationsForKey("alpha").empty());
    View::performWithoutAnimation([&] { view->setAlpha(0.2); });
    EXPECT_TRUE(view->animationsForKey("alpha").empty());
}

TEST_F(Animations, RemovalEndsUnfinishedAtTheNextTurn) {
    int done = 0;
    bool finishedFlag = true;
    View::animate(1, [&] { view->setAlpha(0); }, [&](bool f) {
        ++done;
        finishedFlag = f;
    });
    view->removeAllAnimations();
    EXPECT_EQ(done, 0);  // never inside the caller
    turn();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(finishedFlag);
    // Goes past the 1 second the animation would have run, so a completion still waiting for that
    // end would be counted here.
    advance(2);
    EXPECT_EQ(done, 1);  // and only once
}

TEST_F(Animations, EndlessRepeatNeverCompletesAndLeavingTheWindowStopsIt) {
    int done = 0;
    bool finishedFlag = true;
    AnimationOptions o;
    // One round trip takes 3 x 2 = 6 seconds, so ten million of them far outlast the hour advanced
    // below, which covers 600.
    o.repeatCount = 10000000;
    o.autoreverse = true;
    View::animate(3, 0, o, [&] { view->setTransform(AffineTransform::translation(0, 10)); }, [&](bool f) {
        ++done;
        finishedFlag = f;
    });
    advance(3600);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(view->runningAnimations().size(), 1u);
    view->removeFromSuperview();
    turn();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(finishedFlag);
    EXPECT_TRUE(view->runningAnimations().empty());
}

TEST_F(Animations, TheViewDyingMidAnimationIsHarmless) {
    int done = 0;
    auto doomed = std::make_shared<View>();
    View::animate(0.5, [&] { doomed->setAlpha(0); }, [&](bool) { ++done; });
    // The block captured doomed by reference, so this drops the test's only owner while the
    // animation runs; its completion is still owed.
    doomed.reset();
    advance(1);
    EXPECT_EQ(done, 1);
}

TEST_F(Animations, KeyframePopInStaysInItsFinalStateWhenAsked) {
    KeyframeAnimation pop;
    pop.values = {Scale3D{0.1, 0.1, 1}, Scale3D{1.2, 1.2, 1}, Scale3D{0.9, 0.9, 0.9}, Scale3D{1, 1, 1}};
    pop.duration = 0.5;
    pop.removedOnCompletion = false;
    pop.fillForwards = true;
    view->addAnimation(pop, "transform");
    auto recs = view->animationsForKey("transform");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_TRUE(recs[0].keyframe);
    // No key times were given, so the four values are spread evenly: value i sits at i / 3.
    EXPECT_EQ(recs[0].keyTimes, (std::vector<double>{0, 1 / 3.0, 2 / 3.0, 1}));
    EXPECT_EQ(std::get<Scale3D>(recs[0].values[2]), (Scale3D{0.9, 0.9, 0.9}));
    advance(1);
    EXPECT_EQ(view->animationsForKey("transform").size(), 1u);

    KeyframeAnimation gone = pop;
    // The copy still fills forwards, so this flag alone decides that the record goes once its 0.5
    // seconds are over.
    gone.removedOnCompletion = true;
    view->addAnimation(gone, "other");
    advance(1);
    EXPECT_TRUE(view->animationsForKey("other").empty());
}

// The window draws frames while something it shows moves, however long, and
// none once all is still: an endless spinner turns, an idle window sleeps.
TEST_F(Animations, TheWindowDrawsFramesOnlyWhileAShownViewIsAnimated) {
    EXPECT_FALSE(animationsInFlight());
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    view->addSubview(spinner);
    spinner->startAnimating();
    EXPECT_TRUE(animationsInFlight());
    advance(30);
    EXPECT_TRUE(animationsInFlight());
    view->setHidden(true);  // a spinner no one sees needs no frames
    EXPECT_FALSE(animationsInFlight());
    // Shown again first, so that the next check sees the effect of stopAnimating and not of the
    // hidden parent.
    view->setHidden(false);
    spinner->stopAnimating();
    EXPECT_FALSE(animationsInFlight());

    View::animate(0.3, [&] { view->setAlpha(0.5); });
    EXPECT_TRUE(animationsInFlight());
    advance(0.31);
    EXPECT_FALSE(animationsInFlight());

    auto loose = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    loose->startAnimating();  // in no window
    EXPECT_FALSE(animationsInFlight());
}

}  // namespace
