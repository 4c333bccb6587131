#pragma once
// The one key window: the root screen's view, overlays on top of it, the
// first responder and the alerts and sheets being shown. The driver taps
// through it.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/View.h"

namespace plat {

class ViewController;
class AlertBase;
using ViewControllerPtr = std::shared_ptr<ViewController>;

// The device screen, in points.
struct Screen {
    static Size size();
    static Rect bounds() { return {{0, 0}, size()}; }
    static void setSize(Size s);
    static double scale();
    static void setScale(double s);
};

class Window : public View {
public:
    Window();
    explicit Window(Rect frame);
    ~Window() override;
    std::string className() const override { return "Window"; }

    // The key window (made key by makeKeyAndVisible); null before.
    static std::shared_ptr<Window> keyWindow();
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    // Drops the key window (tests).
    static void resetKeyWindow();

    ViewControllerPtr rootViewController() const { return root_; }
    // Replaces the root: its view fills the window, under any overlay.
    void setRootViewController(const ViewControllerPtr& vc);
    // The screen a person sees: the root, followed through presented screens
    // and, in a navigation stack, its top.
    ViewControllerPtr topViewController() const;
    // The last presented screen (or the root when nothing is presented).
    ViewControllerPtr topPresentedViewController() const;

    ViewPtr firstResponder() const { return firstResponder_.lock(); }

    // Alerts and sheets on screen, oldest first; the last is the one in front.
    const std::vector<std::shared_ptr<AlertBase>>& shownAlerts() const { return alerts_; }
    std::shared_ptr<AlertBase> topAlert() const { return alerts_.empty() ? nullptr : alerts_.back(); }
    void showAlert(const std::shared_ptr<AlertBase>& a);
    void removeAlert(const AlertBase* a);

    // Driver entry points, in window coordinates. Each lays out first, hit
    // tests and delivers the touch; gesture recognisers on the hit view and its
    // ancestors take precedence over the views' own touch handling, except that
    // a tap on an enabled control goes to the control. The view hit is returned
    // (null when nothing took the touch; an alert on screen blocks every touch).
    ViewPtr tap(Point p, int taps = 1);
    ViewPtr longPress(Point p);
    ViewPtr touchDown(Point p);  // begin only (touchesBegan / TouchDown)

    // One finger over time, as the desktop window and the driver's drags and
    // holds move it. Over a scroll view that could take a drag, the touch-down
    // is held back from the views until the touch is known to be no drag: it
    // ends in place, is held still a moment or for a long press, or moves in
    // a way no scroll view takes. A touch that moves past the slop is taken
    // by the nearest scroll view that can move that way (the hit view's touch,
    // if it began, is cancelled) and scrolls with the finger; one held still
    // for a long-press recogniser's time is a long press (moves then report
    // Changed). Past the slop inside any scroll view, a drag that none moves
    // (across a list that only scrolls up and down) is still that scroll
    // view's: the hit view's touch is cancelled, so no control or row in it
    // fires and no field takes the keys (a wheel, a list's index and the field
    // being edited keep their own drags). Outside every scroll view, one that
    // ends after a quick horizontal or vertical move fires a swipe recogniser
    // of that direction; one that moved otherwise ends in the hit view but is
    // no tap for a list (a control keeps its reach around its frame); anything
    // else ends as a tap does. A touch landing on a scroll view still moving
    // after a flick stops it where it is and is nothing more: it picks
    // nothing and opens no menu. With an alert up, the touch presses the
    // alert's button under the finger when it ends.
    ViewPtr touchBegin(Point p);
    void touchMove(Point p);
    ViewPtr touchEnd(Point p);
    bool isTouching() const { return touch_.active; }
    // A touch down on the alert in front: where it went down and where it
    // is now (the renderer shows the button it holds), else none.
    std::optional<std::pair<Point, Point>> alertTouch() const {
        if (!touch_.active || !touch_.alert) return std::nullopt;
        return std::pair{touch_.start, touch_.last};
    }
    // While the finger's touch went past the slop, as it moves and as it
    // lifts: it is no tap, so no row or tile under it is picked.
    bool touchIsDrag() const { return touch_.moved && (touch_.active || touch_.lifting); }
    // The scroll view the last touch dragged, while it settles.
    std::shared_ptr<class ScrollView> draggedScrollView() const;
    // The wheel over p: the nearest scroll view under it that scrolls along
    // that axis moves by (dx, dy) points, within its content. False when none.
    bool wheel(Point p, double dx, double dy);
    // The scroll view a key scrolls: the one under p that scrolls vertically,
    // else the largest one on screen that does.
    std::shared_ptr<class ScrollView> scrollViewForKeys(Point p);

    // Views inside the presented screens and overlays only count when visible.
    void layoutAll() { layoutIfNeeded(); }

private:
    friend class View;
    friend class ViewController;
    void setFirstResponder(const ViewPtr& v) { firstResponder_ = v; }
    void installRootView();

    struct Touch {
        bool active = false;
        bool alert = false;         // began over an alert: presses its button at the end
        bool moved = false;         // went past the slop
        bool longPressed = false;   // the long press fired
        bool held = false;          // the touch-down waits for the hit view
        bool lifting = false;       // the end is being delivered
        bool caught = false;        // it stopped a moving scroll view: no tap, no press
        Point start, last;
        double startTime = 0;
        WeakViewPtr hit;
        std::weak_ptr<GestureRecognizer> longPress;
        std::weak_ptr<class ScrollView> scroll;
        std::weak_ptr<class ScrollView> stopped;  // the one it caught moving
        Point scrollStart;          // the offset when the drag began
        Point dragOrigin;           // the finger when the drag began
        std::vector<std::pair<double, Point>> samples;  // recent (time, point)
        uint64_t id = 0;
    };
    void longPressDue(uint64_t id);
    void heldTouchDue(uint64_t id);
    void releaseHeldTouch();
    void cancelHitTouch();
    // A touch past the slop that no scroll view takes (touch_.start to
    // touch_.last): it stays with the hit view.
    void dragUnclaimed();

    Touch touch_;
    uint64_t touchIds_ = 0;
    std::weak_ptr<class ScrollView> lastDragged_;
    ViewControllerPtr root_;
    WeakViewPtr firstResponder_;
    std::vector<std::shared_ptr<AlertBase>> alerts_;
    bool visible_ = false;
};

}  // namespace plat
