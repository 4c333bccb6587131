// What the window draws while views animate: the records' values along their
// curves at the clock's time, the model values for everything else, frames
// only while something moves.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/ui/AnimationClock.h"
#include "platform/ui/FrameScheduler.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/Renderer.h"
#include "ui/FrameCompare.h"
#include "ui/UiFixture.h"

namespace plat {
namespace {

using Px = std::array<uint8_t, 4>;
constexpr Px kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255};

class AnimatedDrawing : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        page = View::make(Rect{0, 0, 320, 568});
        page->setBackgroundColor(Color::white());
        window->addSubview(page);
        box = View::make(Rect{0, 100, 20, 20});
        box->setBackgroundColor(Color::red());
        page->addSubview(box);
    }
    Px at(double x, double y) {
        auto img = renderWindow(*window, 1);
        EXPECT_TRUE(img);
        return img ? img->pixel(int(x), int(y)) : Px{};
    }
    // The left edge of the red box on its middle row (-1: none shows).
    int redFrom(int y = 110) {
        auto img = renderWindow(*window, 1);
        if (!img) return -2;
        for (int x = 0; x < img->pixelWidth(); ++x) {
            const Px p = img->pixel(x, y);
            if (p[0] > 200 && p[1] < 60 && p[2] < 60) return x;
        }
        return -1;
    }
    static AnimationOptions linear() {
        AnimationOptions o;
        o.curve = AnimationCurve::Linear;
        return o;
    }
    ViewPtr page, box;
};

void expectNear(Px got, Px want, const std::string& where, int tol = 3) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], tol) << where << " channel " << c;
}

// Each case starts an animation of the red box (20 x 20 at x = 0) at time 0,
// then looks at the drawn frame at given times: where the box's left edge is,
// or the colour of the pixel at (10, 110).
TEST_F(AnimatedDrawing, ViewsAreDrawnAlongTheirRunningAnimations) {
    struct Look {
        double time;
        int left = -1;  // the box's left edge, or
        Px colour{};    // the colour at its model place when left < 0
    };
    struct Case {
        const char* name;
        std::function<void(View&)> start;
        std::vector<Look> looks;
    };
    const Px halfRed{255, 128, 128, 255};
    const Case cases[] = {
        {"a linear slide by frame",
         [](View& v) { View::animate(0.2, 0, linear(), [&] { v.setFrame({100, 100, 20, 20}); }); },
         {{0, 0}, {0.1, 50}, {0.15, 75}, {0.2, 100}, {0.5, 100}}},
        {"by centre, eased in and out (half way is half way)",
         [](View& v) { View::animate(0.2, [&] { v.setCenter({110, 110}); }); },
         {{0.05, 16}, {0.1, 50}, {0.2, 100}}},
        {"a delay keeps the start value",
         [](View& v) { View::animate(0.2, 0.3, linear(), [&] { v.setFrame({100, 100, 20, 20}); }); },
         {{0.1, 0}, {0.29, 0}, {0.4, 50}, {0.51, 100}}},
        {"auto-reversed, it comes back and then shows its model place",
         [](View& v) {
             AnimationOptions o = linear();
             o.autoreverse = true;
             View::animate(0.2, 0, o, [&] { v.setFrame({100, 100, 20, 20}); });
         },
         {{0.1, 50}, {0.2, 100}, {0.3, 50}, {0.35, 25}, {0.41, 100}}},
        {"repeated, each leg starts again",
         [](View& v) {
             AnimationOptions o = linear();
             o.repeatCount = 2;
             View::animate(0.2, 0, o, [&] { v.setFrame({100, 100, 20, 20}); });
         },
         {{0.1, 50}, {0.25, 25}, {0.41, 100}}},
        {"key frames between their key times",
         [](View& v) {
             KeyframeAnimation k;
             k.keyPath = "transform";
             k.values = {AffineTransform::identity(), AffineTransform::translation(100, 0),
                         AffineTransform::translation(40, 0)};
             k.keyTimes = {0, 0.25, 1};
             k.duration = 1;
             k.curve = AnimationCurve::Linear;
             v.addAnimation(k, "wobble");
         },
         {{0.125, 50}, {0.25, 100}, {0.625, 70}, {1.01, 0}}},
        {"a fade in is half seen half way",
         [](View& v) {
             v.setAlpha(0);
             View::animate(0.2, 0, linear(), [&] { v.setAlpha(1); });
         },
         {{0, -1, kWhite}, {0.1, -1, halfRed}, {0.2, -1, kRed}}},
        {"a fade out with a delay shows the box until it starts",
         [](View& v) { View::animate(0.2, 0.2, linear(), [&] { v.setAlpha(0); }); },
         {{0.1, -1, kRed}, {0.3, -1, halfRed}, {0.4, -1, kWhite}}},
        {"a colour change is mixed",
         [](View& v) { View::animate(0.2, 0, linear(), [&] { v.setBackgroundColor(Color::white()); }); },
         {{0.1, -1, halfRed}, {0.2, -1, kWhite}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->setFrame({0, 100, 20, 20});
        box->setAlpha(1);
        box->setBackgroundColor(Color::red());
        const double start = clock->now();
        c.start(*box);
        for (const auto& look : c.looks) {
            advance(start + look.time - clock->now());
            const std::string when = "at " + std::to_string(look.time);
            if (look.left >= 0) EXPECT_NEAR(redFrom(), look.left, 1) << when;
            else expectNear(at(10, 110), look.colour, when);
        }
        advance(2);
        box->removeAllAnimations();
        turn();
    }
}

// Touches and layout keep going by the model: the slide has already landed.
TEST_F(AnimatedDrawing, TheModelIsTheEndStateWhileTheDrawingMoves) {
    View::animate(0.2, 0, linear(), [&] { box->setFrame({100, 100, 20, 20}); });
    advance(0.1);
    EXPECT_EQ(box->frame(), (Rect{100, 100, 20, 20}));
    EXPECT_EQ(window->hitTest({110, 110}), box);
    EXPECT_EQ(redFrom(), 50);
    const PresentedLayer shown = presentedLayer(*box);
    EXPECT_DOUBLE_EQ(shown.center.x, 60);
}

// A spinner's turn goes round: a quarter of the way through a whole turn, a
// flat bar stands upright at its full length.
TEST_F(AnimatedDrawing, ATurnGoesRoundNotThroughASquashedBar) {
    box->setFrame({100, 100, 60, 10});
    KeyframeAnimation spin;
    spin.keyPath = "transform";
    spin.values = {AffineTransform::identity(), AffineTransform::rotation(std::numbers::pi),
                   AffineTransform::rotation(2 * std::numbers::pi)};
    spin.duration = 1;
    spin.curve = AnimationCurve::Linear;
    spin.repeatCount = std::numeric_limits<double>::infinity();
    box->addAnimation(spin, "spin");
    const double start = clock->now();
    for (double t : {0.25, 0.75, 10.25}) {
        advance(start + t - clock->now());
        SCOPED_TRACE(t);
        expectNear(at(130, 80), kRed, "above the centre");
        expectNear(at(150, 105), kWhite, "where the flat bar was");
    }
}

// The kept frame stays equal to a whole render while a view moves: its old
// and new places are drawn again each frame; once it has landed nothing is.
TEST_F(AnimatedDrawing, TheKeptFrameRepaintsTheOldAndNewPlacesEachFrame) {
    FrameRenderer frame;
    ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 2));
    View::animate(0.2, 0, linear(), [&] { box->setFrame({100, 100, 20, 20}); });
    View::animate(0.2, 0, linear(), [&] { page->setAlpha(0.5); });
    for (int i = 0; i < 11; ++i) {  // frames of the fifth of a second, the last aside
        advance(1.0 / 60);
        ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 2)) << "frame " << i;
        EXPECT_FALSE(frame.damage().empty()) << "frame " << i;
    }
    advance(0.2);
    ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 2));
    ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 2));
    EXPECT_TRUE(frame.damage().empty());
}

// The window's loop (as the program runs it): frames while the fade runs,
// none after it, and nothing to wake for.
TEST_F(AnimatedDrawing, AnIdleWindowSchedulesNoFrameOnceAnimationsEnd) {
    FrameScheduler frames;
    FrameRenderer frame;
    auto tick = [&] {
        clock->set(clock->now() + frames.frameInterval());
        frames.noteLoopTurn(runLoopTurnForFrames());
        if (frames.beginFrame(clock->now())) frame.update(*window, 1);
    };
    auto framesOver = [&](int ticks) {
        const size_t before = frames.framesDrawn();
        for (int i = 0; i < ticks; ++i) tick();
        return frames.framesDrawn() - before;
    };
    framesOver(1);
    EXPECT_EQ(framesOver(60), 0u);
    EXPECT_LT(secondsUntilFrameWork(), 0);

    View::animate(0.5, [&] { box->setAlpha(0.2); });
    EXPECT_NEAR(secondsUntilFrameWork(), 1.0 / 60, 1e-9);
    // Half a second of frames, give or take the one that lands it.
    const size_t during = framesOver(40);
    EXPECT_GE(during, 29u);
    EXPECT_LE(during, 32u);
    EXPECT_EQ(framesOver(600), 0u);
    EXPECT_LT(secondsUntilFrameWork(), 0);
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// With nothing running, the screenshot is the very file drawn of a tree that
// never moved, a kept scale that fills forwards to where it stands included.
TEST_F(AnimatedDrawing, AScreenshotWithNothingRunningIsTheSameFile) {
    const auto dir = std::filesystem::temp_directory_path() / ("animated-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string still = (dir / "still.png").string(), moved = (dir / "moved.png").string();
    box->setFrame({100, 100, 20, 20});
    box->setAlpha(0.6);
    ASSERT_EQ(writeWindowPng(*window, still, 2), WindowPng::Written);

    box->setFrame({0, 100, 20, 20});
    box->setAlpha(1);
    View::animate(0.2, [&] {
        box->setFrame({100, 100, 20, 20});
        box->setAlpha(0.6);
    });
    KeyframeAnimation pop;
    pop.values = {Scale3D{0.1, 0.1, 1}, Scale3D{1.2, 1.2, 1}, Scale3D{1, 1, 1}};
    pop.duration = 0.2;
    pop.removedOnCompletion = false;
    pop.fillForwards = true;
    box->addAnimation(pop, "transform");
    advance(0.1);
    ASSERT_EQ(writeWindowPng(*window, moved, 2), WindowPng::Written);
    EXPECT_NE(bytesOf(still), bytesOf(moved));
    advance(0.2);
    ASSERT_EQ(writeWindowPng(*window, moved, 2), WindowPng::Written);
    EXPECT_EQ(bytesOf(still), bytesOf(moved));
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace plat
