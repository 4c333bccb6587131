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
class TouchRouter;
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
    // Takes it off; as on a phone it fades out over kGoingSeconds and takes
    // the touches meanwhile (holdTouchesWhileGoing).
    void removeAlert(const AlertBase* a);
    // The alerts and sheets fading out, oldest first, each with the clock's
    // time it began to go.
    std::vector<std::pair<std::shared_ptr<AlertBase>, double>> goingAlerts() const;

    // Something the person answered goes (an alert or sheet fading out, a
    // screen's own sheet sliding or fading away): it takes the touches
    // meanwhile, so no touch begins for `seconds`, and the driver's touches
    // wait for it as for a screen that moves.
    void holdTouchesWhileGoing(double seconds = kGoingSeconds);
    static constexpr double kGoingSeconds = 0.25;

    // Driver entry points, in window coordinates. Each waits for the screens
    // to settle (waitForScreens), lays out, hit tests and delivers the touch;
    // gesture recognisers on the hit view and its ancestors take precedence
    // over the views' own touch handling, except that a tap on an enabled
    // control goes to the control. The view hit is returned (null when
    // nothing took the touch; an alert on screen blocks every touch).
    ViewPtr tap(Point p, int taps = 1);
    ViewPtr longPress(Point p);
    ViewPtr touchDown(Point p);  // begin only (touchesBegan / TouchDown)

    // One finger over time, as the desktop window and the driver's drags and
    // holds move it: what it becomes (a tap, a drag, a long press, a swipe,
    // nothing while a screen comes in or goes) is TouchRouter.h's.
    ViewPtr touchBegin(Point p);
    void touchMove(Point p);
    ViewPtr touchEnd(Point p);
    // The application left the front: the touch in progress ends as nothing.
    void cancelTouch();
    bool isTouching() const;
    // A touch down on the alert in front: where it went down and where it
    // is now (the renderer shows the button it holds), else none.
    std::optional<std::pair<Point, Point>> alertTouch() const;
    // While the finger's touch went past the slop, as it moves and as it
    // lifts: it is no tap, so no row or tile under it is picked.
    bool touchIsDrag() const;
    // The scroll view the last touch dragged, while it settles.
    std::shared_ptr<class ScrollView> draggedScrollView() const;
    // A screen is coming in or going (an animated push, pop, presentation or
    // dismissal): no touch begins meanwhile.
    bool screensMoving() const;
    // Lets the run loop's clock run until no screen moves, as a person waits.
    void waitForScreens();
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
    friend class TouchRouter;
    void setFirstResponder(const ViewPtr& v) { firstResponder_ = v; }
    void installRootView();

    std::unique_ptr<TouchRouter> touches_;
    ViewControllerPtr root_;
    WeakViewPtr firstResponder_;
    std::vector<std::shared_ptr<AlertBase>> alerts_;
    std::vector<std::pair<std::shared_ptr<AlertBase>, double>> going_;
    bool visible_ = false;
};

// A screen's own sheet (a view it put up over itself: a date sheet, a
// panel, a card) goes, over `seconds`: the window it is in takes no touch
// meanwhile. Called as it begins to go, while it is still in the window.
void sheetGoes(const View& sheet, double seconds = Window::kGoingSeconds);

}  // namespace plat
