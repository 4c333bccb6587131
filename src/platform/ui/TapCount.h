#pragma once
// Taps in quick succession at about one place count up, as the phone counts a
// double tap: a tap follows the one before it when pressed within kInterval
// seconds (on the run loop's clock) of that one's lift and kDistance points
// of it, however long each press is held. The window counts the taps its
// touches and the driver's taps end in; recognisers of that many taps fire.

#include <cstdint>
#include <memory>

#include "platform/ui/View.h"

namespace plat {

class Timer;
class Window;

class TapCount {
public:
    // Counts a tap pressed at pressedAt that ends now at p on the window: 1
    // when it follows none.
    static int count(const Window& window, Point p, double pressedAt);
    // The finger went down on the window at this time (a tap may follow).
    static void pressed(const Window& window, double at);
    // A recogniser of as many taps took them: the next tap starts afresh.
    static void restart(const Window& window);
    // A tap recogniser waiting for a further tap (see WaitingTapGestureRecognizer)
    // fires after kInterval unless one comes.
    static void fireUnlessFollowed(const Window& window, const std::shared_ptr<TapGestureRecognizer>& rec, Point p);

    static constexpr double kInterval = 0.35;
    static constexpr double kDistance = 40;
};

// A tap recogniser that waits for one of more taps on the same view to fail
// (a single tap beside a double tap): it fires only once the time for a
// further tap has passed without one.
class WaitingTapGestureRecognizer : public TapGestureRecognizer {
public:
    using TapGestureRecognizer::TapGestureRecognizer;
    void requireGestureRecognizerToFail(const std::shared_ptr<TapGestureRecognizer>& other) { waitsFor_ = other; }
    std::shared_ptr<TapGestureRecognizer> requiredToFail() const { return waitsFor_.lock(); }

private:
    std::weak_ptr<TapGestureRecognizer> waitsFor_;
};

}  // namespace plat
