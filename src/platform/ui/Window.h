#pragma once
// The one key window: the root screen's view, overlays on top of it, the
// first responder and the alerts and sheets being shown. The driver taps
// through it.

#include <memory>
#include <string>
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

    // Views inside the presented screens and overlays only count when visible.
    void layoutAll() { layoutIfNeeded(); }

private:
    friend class View;
    friend class ViewController;
    void setFirstResponder(const ViewPtr& v) { firstResponder_ = v; }
    void installRootView();

    ViewControllerPtr root_;
    WeakViewPtr firstResponder_;
    std::vector<std::shared_ptr<AlertBase>> alerts_;
    bool visible_ = false;
};

}  // namespace plat
