// The window's drawing schedule against the real application on the manual
// clock: frames only after a change, at most one per display frame.
#include <gtest/gtest.h>

#include "app/AppFixture.h"
#include "platform/ui/FrameScheduler.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

using namespace plat;
using apptest::AppTest;

namespace {

class IdleFramesTest : public AppTest {
protected:
    // One display frame of the program's loop: time moves a frame, the loop
    // turns, and a frame is drawn when the scheduler says so.
    void tick() {
        clock->set(clock->now() + frames.frameInterval());
        frames.noteLoopTurn(RunLoop::main().runOnce());
        if (frames.beginFrame(clock->now())) {
            auto window = Window::keyWindow();
            ASSERT_TRUE(window);
            EXPECT_TRUE(renderWindow(*window, 1));
        }
    }
    size_t framesOver(int ticks) {
        const size_t before = frames.framesDrawn();
        for (int i = 0; i < ticks; ++i) tick();
        return frames.framesDrawn() - before;
    }
    FrameScheduler frames;
};

TEST_F(IdleFramesTest, AnIdleWindowDrawsNoFrame) {
    welcomeSeen();
    launch();
    // The first frame shows the root screen; then ten seconds of nothing draw nothing.
    EXPECT_EQ(framesOver(1), 1u);
    EXPECT_EQ(framesOver(600), 0u);
}

TEST_F(IdleFramesTest, ChangesInOneFrameDrawOneFrame) {
    welcomeSeen();
    launch();
    framesOver(1);
    // Many changes within one display frame: one frame.
    for (int i = 0; i < 20; ++i) RunLoop::main().post([] {});
    EXPECT_EQ(framesOver(1), 1u);
    EXPECT_EQ(framesOver(120), 0u);
    // Input marks the window too.
    frames.setNeedsDisplay();
    frames.setNeedsDisplay();
    EXPECT_EQ(framesOver(3), 1u);
}

TEST(FrameSchedulerTest, AtMostOneFramePerInterval) {
    FrameScheduler s(0.1);
    EXPECT_TRUE(s.beginFrame(0));  // the first frame
    s.setNeedsDisplay();
    EXPECT_FALSE(s.beginFrame(0.05));
    EXPECT_NEAR(s.secondsUntilFrame(0.05), 0.05, 1e-9);
    EXPECT_TRUE(s.beginFrame(0.1));
    EXPECT_FALSE(s.beginFrame(5));  // nothing changed since
    s.noteLoopTurn(0);
    EXPECT_FALSE(s.beginFrame(6));
    s.noteLoopTurn(3);
    EXPECT_TRUE(s.beginFrame(6));
    EXPECT_EQ(s.framesDrawn(), 3u);
}

}  // namespace
