#pragma once
// Whether a view in a window is being animated now: the window keeps drawing
// frames while one is (an endless spinner included), and none once all end.

#include <cstddef>

namespace plat {

bool animationsInFlight();
// Something the renderer draws by the clock rather than by a view's
// animation (an alert fading out) is shown until t: frames go on until then.
void keepDrawingUntil(double t);

// One turn of the main run loop as the window takes it: how many callbacks
// ran, plus one while an animation is shown (its next frame differs though
// nothing ran).
size_t runLoopTurnForFrames();
// Seconds until the window has work: the run loop's next, or the next frame
// while an animation is shown; negative when there is none.
double secondsUntilFrameWork(double frameInterval = 1.0 / 60);

}  // namespace plat
