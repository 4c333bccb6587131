#pragma once
// When the window draws. A frame is drawn only after something may have
// changed what it shows (a run-loop callback ran, input arrived, the window
// was exposed) and at most once per display frame; an idle window draws none.

#include <cstddef>

namespace plat {

class FrameScheduler {
public:
    explicit FrameScheduler(double frameInterval = 1.0 / 60) : interval_(frameInterval > 0 ? frameInterval : 1.0 / 60) {}

    void setNeedsDisplay() { dirty_ = true; }
    bool needsDisplay() const { return dirty_; }
    // After a turn of the run loop that ran this many callbacks: views change
    // only inside callbacks, so a turn that ran none changed nothing.
    void noteLoopTurn(size_t callbacks) {
        if (callbacks > 0) dirty_ = true;
    }
    // True when a frame is to be drawn now (the caller draws it); the change
    // is then taken as shown.
    bool beginFrame(double now);
    // Seconds until a frame may be drawn: 0 when one is due, a whole interval
    // or more when nothing waits to be shown.
    double secondsUntilFrame(double now) const;
    size_t framesDrawn() const { return frames_; }
    double frameInterval() const { return interval_; }

private:
    double interval_;
    double lastFrame_ = -1e300;
    bool dirty_ = true;  // the first frame is always drawn
    size_t frames_ = 0;
};

}  // namespace plat
