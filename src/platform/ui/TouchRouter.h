#pragma once
// What one finger on the window becomes, as a phone decides it. The window
// hands every touch here; the screens answer only the outcome (a tap, a drag
// of a scroll view, a long press, a swipe).
//
// - Nothing, while a screen is coming in or going (an animated push, pop,
//   presentation or dismissal under way), or while an alert, action sheet or
//   a screen's own sheet goes (holdWhileGoing): a touch that begins then is
//   ignored whole, moves and lift included, so a quick second click never
//   presses what the new screen, or the screen behind the sheet, has under
//   it. The driver's touches wait for the screens to settle first, as a
//   person waits (waitForScreens).
// - A catch: on content still moving after a flick, every moving scroll view
//   under the finger (a web page's own scroller too, below the web view that
//   takes the touch) stops where it is, and the touch is nothing more.
// - Held back: over a scroll view that could take a drag, the views see the
//   touch go down only once it is known to be no drag (lifted in place, held
//   still kTouchDelay, or a long press).
// - A drag, once past kSlop: the nearest scroll view that can move along it
//   takes it and the hit view's touch is cancelled. To the right with none,
//   the swipe back (SwipeBack). Inside a scroll view that cannot move along
//   it, the drag is still no tap of anything in it: a control or text view
//   lets go at once (a row built as a button ticks nothing), any other view
//   keeps following the finger (stars slid along) and sees the touch
//   cancelled as it lifts. A wheel keeps its up or
//   down drag, a list's index its own, the field or text view being edited a
//   drag along its text; a text view being edited whose text is taller than
//   it scrolls by an up or down drag instead. Outside every scroll view, a
//   quick one fires a swipe recogniser of its direction. None of this for a
//   press on a control that keeps it until it lifts (Control::ownsWholeTouch):
//   it sees the touch go down at once and follows every move, inside or out.
// - A long press, held still a recogniser's time.
// - A tap, counted with the taps before it (TapCount).
// - Cancelled whole when the application leaves the front (cancel): the
//   views see it cancelled, no long press, tap or swipe fires, a swipe back
//   goes back in place, and the next press is a touch of its own.
// With an alert up, the touch presses the alert's button under it as it ends.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/ui/FingerTrack.h"
#include "platform/ui/View.h"

namespace plat {

class ScrollView;
class Window;

class TouchRouter {
public:
    explicit TouchRouter(Window& window) : window_(window) {}

    // The driver's instant touches (see Window::tap).
    ViewPtr tap(Point p, int taps);
    ViewPtr longPress(Point p);
    ViewPtr touchDown(Point p);

    // One finger over time.
    ViewPtr begin(Point p);
    void move(Point p);
    ViewPtr end(Point p);
    // The application left the front: the touch in progress ends as nothing.
    void cancel();

    bool isTouching() const { return touch_.active; }
    bool isDrag() const { return touch_.moved && (touch_.active || touch_.lifting); }
    std::optional<std::pair<Point, Point>> alertTouch() const {
        if (!touch_.active || !touch_.alert) return std::nullopt;
        return std::pair{touch_.start, touch_.last};
    }
    std::shared_ptr<ScrollView> draggedScrollView() const { return lastDragged_.lock(); }

    bool wheel(Point p, double dx, double dy);
    std::shared_ptr<ScrollView> scrollViewForKeys(Point p);

    // A screen in the window is coming in or going: no touch begins.
    bool screensMoving() const;
    // Something the person answered (an alert, a sheet) goes for `seconds`
    // from now, and takes the touches meanwhile: no touch begins.
    void holdWhileGoing(double seconds);
    bool somethingGoing() const;
    // Lets the run loop's clock run until no screen moves, as a person waits
    // to see the screen before touching it (bounded, for a screen that keeps
    // moving).
    void waitForScreens();

    static constexpr double kSlop = 8;            // points a finger may wander and still tap
    static constexpr double kSwipeDistance = 30;  // points a swipe must travel
    static constexpr double kTouchDelay = 0.15;   // a still finger in a scroll view is no drag after this

private:
    ViewPtr settledHit(Point p);
    struct Touch {
        bool active = false;
        bool alert = false;        // began over an alert: presses its button at the end
        bool moved = false;        // went past the slop
        bool longPressed = false;  // the long press fired
        bool held = false;         // the touch-down waits for the hit view
        bool lifting = false;      // the end is being delivered
        bool caught = false;       // it stopped moving content: no tap, no press
        bool noTap = false;        // dragged inside a scroll view that does not move: cancelled when lifted
        bool owned = false;        // on a control that keeps it until it lifts, whatever the drag
        Point start, last;
        double startTime = 0;
        WeakViewPtr hit;
        std::weak_ptr<GestureRecognizer> longPress;
        std::weak_ptr<ScrollView> scroll;
        std::vector<std::weak_ptr<ScrollView>> stopped;  // what it caught moving
        Point scrollStart;                               // the offset when the drag began
        Point dragOrigin;                                // the finger when the drag began
        FingerTrack track;                               // for the speed it lifts with
        uint64_t id = 0;
    };
    friend class Window;
    void longPressDue(uint64_t id);
    void heldTouchDue(uint64_t id);
    void releaseHeldTouch();
    void cancelHitTouch();

    Window& window_;
    Touch touch_;
    uint64_t touchIds_ = 0;
    double goingUntil_ = -1e300;  // the clock's time until which something goes
    std::weak_ptr<ScrollView> lastDragged_;
};

}  // namespace plat
