#pragma once
// Screens: a lazily made view, the appearance calls in the platform's order,
// modal presentation, and the navigation stack with full-screen swipe-back.
// Transitions finish on the run loop: after kTransitionDuration on its clock
// when animated, at once (push/pop) or at the next turn (present/dismiss) when not.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace plat {

class ViewController;
class NavigationController;
using ViewControllerPtr = std::shared_ptr<ViewController>;
using NavigationControllerPtr = std::shared_ptr<NavigationController>;

enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };
enum class ModalPresentationStyle { FullScreen, PageSheet, FormSheet, CurrentContext, OverFullScreen, OverCurrentContext };

// Edges for extended layout (bit flags).
enum RectEdge : unsigned { RectEdgeNone = 0, RectEdgeTop = 1, RectEdgeLeft = 2, RectEdgeBottom = 4, RectEdgeRight = 8, RectEdgeAll = 15 };

// What a navigation bar would show for the screen (the app hides the bar, but
// some pages still fill it).
struct NavigationItem {
    std::string title;
    ViewPtr titleView;
    ViewPtr leftItem;
    ViewPtr rightItem;
    bool hidesBackButton = false;
};

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    virtual std::string className() const { return "ViewController"; }

    // The view, made on first use by loadView and then viewDidLoad.
    ViewPtr view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Replaces the view (loadView overrides call this).
    void setView(const ViewPtr& v);

    // Life cycle hooks; subclasses call the base first, as on the phone.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    // Touches that reach the root view unhandled end here; the default passes
    // them to the view's superview.
    virtual void touchesBegan(Point p);
    virtual void touchesMoved(Point p);
    virtual void touchesEnded(Point p);
    virtual void touchesCancelled(Point p);

    // The Escape key while this screen is presented in front: a screen that
    // closes on it does so and answers true; the default keeps the screen.
    virtual bool performEscape() { return false; }
    // A key no field takes ("+", "-") while this screen is presented in
    // front: a screen that answers it does so and returns true.
    virtual bool performKey(const std::string& name) { return false; }
    // The Escape key while this screen is the one shown: an overlay it laid
    // over itself (cards, a panel) closes, and true is answered; the default
    // has none.
    virtual bool closeOwnOverlay() { return false; }

    std::string title;
    NavigationItem navigationItem;
    unsigned edgesForExtendedLayout = RectEdgeAll;
    bool automaticallyAdjustsScrollViewInsets = true;
    bool hidesBottomBarWhenPushed = false;
    ModalTransitionStyle modalTransitionStyle = ModalTransitionStyle::CoverVertical;
    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::FullScreen;

    // Containment.
    ViewControllerPtr parentViewController() const { return parent_.lock(); }
    NavigationControllerPtr navigationController() const;
    void addChildViewController(const ViewControllerPtr& child);
    void removeFromParentViewController();
    const std::vector<ViewControllerPtr>& childViewControllers() const { return children_; }

    // Modal presentation. A screen inside a container presents from the
    // outermost one; presenting while already presenting is ignored, as the
    // platform does (the completion does not run).
    void presentViewController(const ViewControllerPtr& vc, bool animated, std::function<void()> completion = {});
    // Dismisses what this screen presented, or else this screen itself.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = {});
    ViewControllerPtr presentingViewController() const;
    // What this screen, or a container it sits in, presents.
    ViewControllerPtr presentedViewController() const;
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    // An animated presentation or dismissal of this screen is under way: it
    // is coming in or going, and no touch lands meanwhile.
    bool isMovingOnScreen() const { return (beingPresented_ || beingDismissed_) && movesAnimated_; }

    // Full-screen swipe-back hooks, asked and told by the navigation stack.
    virtual bool enablePanBack(NavigationController& nav) { return true; }
    virtual void startPanBack(NavigationController& nav) {}
    virtual void finishPanBack(NavigationController& nav) {}
    virtual void resetPanBack(NavigationController& nav) {}

    // Appearance state, as the life-cycle calls left it.
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    Appearance appearance() const { return appearance_; }
    bool isVisible() const { return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared; }
    // Runs the will-calls (and, for containers, those of the visible child).
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

    static constexpr double kTransitionDuration = 0.3;

protected:
    // The children that get appearance calls with this screen.
    virtual std::vector<ViewControllerPtr> childrenForAppearance() const { return children_; }

private:
    friend class NavigationController;
    friend class Window;
    ViewControllerPtr outermost();
    void finishDismissal();

    ViewPtr view_;
    std::weak_ptr<ViewController> parent_;
    std::vector<ViewControllerPtr> children_;
    ViewControllerPtr presented_;
    std::weak_ptr<ViewController> presenting_;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    bool movesAnimated_ = false;
    bool loadingView_ = false;
};

class NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(const ViewControllerPtr& root);
    static NavigationControllerPtr create(const ViewControllerPtr& root);
    std::string className() const override { return "NavigationController"; }

    void loadView() override;
    // Escape on a presented stack is the way out of its top screen.
    bool performEscape() override;

    void pushViewController(const ViewControllerPtr& vc, bool animated);
    ViewControllerPtr popViewControllerAnimated(bool animated);
    std::vector<ViewControllerPtr> popToRootViewControllerAnimated(bool animated);
    std::vector<ViewControllerPtr> popToViewController(const ViewControllerPtr& vc, bool animated);
    void setViewControllers(std::vector<ViewControllerPtr> vcs, bool animated);

    const std::vector<ViewControllerPtr>& viewControllers();
    ViewControllerPtr topViewController();
    // The top screen, or what it presents.
    ViewControllerPtr visibleViewController();

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false) { barHidden_ = hidden; }

    // Full-screen swipe-back. Asks the top screen (enablePanBack); refused, or
    // with only the root left, nothing changes and false is returned. Else the
    // top is told the swipe started and, when complete, it is popped and told
    // the swipe finished; an abandoned swipe (complete = false) resets instead.
    bool performSwipeBack(bool complete = true);
    bool interactivePopEnabled = true;

    // Runs the did-calls of an animated transition still under way.
    void finishPendingTransition();
    bool isTransitioning() const { return static_cast<bool>(pending_); }

    // Told after a screen was shown (the did-calls ran).
    std::function<void(const ViewControllerPtr&)> didShowViewController;

protected:
    std::vector<ViewControllerPtr> childrenForAppearance() const override;

private:
    void adoptStack();
    void transition(const ViewControllerPtr& from, const ViewControllerPtr& to, bool animated, bool toOnTop,
                    std::vector<ViewControllerPtr> released);

    std::vector<ViewControllerPtr> stack_;
    bool barHidden_ = false;
    std::function<void()> pending_;
    std::shared_ptr<class Timer> pendingTimer_;
};

}  // namespace plat
