#pragma once
// The full-screen swipe-back as a finger does it: a drag to the right that no
// scroll view takes drags the top screen of the navigation stack in front off
// to the right, over the screen below it. The stack asks the screen first
// (enablePanBack) and tells it the swipe started; let go past half the width,
// or flicked to the right, the screen is popped and told the swipe finished;
// let go short, it goes back in place and is told the swipe was reset. The
// flick is the finger's speed as it lifts (FingerTrack): one that rested
// before it let go has none.
// The screens get their appearance calls as on a phone: as the swipe begins
// the top one will disappear and the one below will appear; let go short,
// the one below disappears again and the top one appears again.
// No swipe begins while a sheet, picker or alert is in front of the screen.

#include <memory>

#include "platform/ui/FingerTrack.h"
#include "platform/ui/View.h"

namespace plat {

class NavigationController;
class ViewController;
class Window;

class SwipeBack {
public:
    // Begins the swipe for the window's touch `touchId`, which began at
    // `start` on `hit` at `startTime`; null (nothing asked but the screen)
    // when no stack in front has a screen to go back from or it refuses.
    static std::shared_ptr<SwipeBack> begin(Window& window, uint64_t touchId, const ViewPtr& hit, Point start,
                                            double startTime);
    // The swipe the window's touch is, if it is one.
    static std::shared_ptr<SwipeBack> of(const Window& window, uint64_t touchId);

    // The finger moved: the screen follows it.
    void move(Point p, double now);
    // The finger lifted at p: the stack pops its screen or keeps it. Returns
    // the stack's view.
    ViewPtr end(Point p, double now);

    // Points a second to the right from which letting go is a flick back,
    // once the finger went kFlickDistance (a jittery click is no swipe).
    static constexpr double kFlickSpeed = 500;
    static constexpr double kFlickDistance = 40;

    // An alert, a screen the top one presents, or a sheet with a picker
    // wheel it put up over itself: the swipe does not begin.
    static bool somethingInFront(const Window& window, ViewController& top);

private:
    SwipeBack() = default;
    void follow(double translation);
    void finish(bool complete);

    std::weak_ptr<const View> window_;
    uint64_t touchId_ = 0;
    std::weak_ptr<NavigationController> nav_;
    std::weak_ptr<ViewController> top_;    // the screen being swiped away
    std::weak_ptr<ViewController> below_;  // shown under it while the finger is down
    bool belowShown_ = false;
    bool told_ = false;  // the two screens were told of the swipe
    Point start_;
    FingerTrack track_;
};

}  // namespace plat
