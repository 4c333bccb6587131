/*
 * Loads a screen's view on first use, keeps the parent and presentation links between screens, and
 * drives their appearance calls. Parents own children and presenters own what they present; the
 * links back are weak. A change of screen first edits links and views, then calls
 * beginAppearanceTransition, and a finish closure later calls endAppearanceTransition.
 * Presentation hands that closure to the run loop, while a navigation controller keeps an animated
 * one in pending_ so that the next stack change can complete it early. Navigation edits stack_
 * before calling transition, which relies on that order.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"

namespace plat {

ViewController::ViewController() = default;

ViewController::~ViewController() {
    for (auto& c : children_) c->parent_.reset();
}

// loadingView_ stops a loadView that asks for view() from recursing; such a call gets whatever
// view_ holds so far, possibly null. A loadView that sets nothing gets a plain view of screen
// size. viewDidLoad runs with view_ already set, so it can call view() freely.
ViewPtr ViewController::view() {
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        if (!view_) setView(std::make_shared<View>(Screen::bounds()));
        loadingView_ = false;
        viewDidLoad();
    }
    // A view asked for while this screen was being constructed gets its link now.
    if (view_ && !view_->viewController() && !detail::isEmptyWeak(weak_from_this()))
        view_->setController(weak_from_this());
    return view_;
}

void ViewController::setView(const ViewPtr& v) {
    // The old view is unlinked before the new one is linked, so setting the same view again still
    // ends with a valid link. The old view is not taken out of its superview here.
    if (view_) view_->setController({});
    view_ = v;
    if (view_) view_->setController(weak_from_this());
}

void ViewController::loadView() { setView(std::make_shared<View>(Screen::bounds())); }

// A root view's default touch handling ends up here, so the touch goes to the view's superview;
// handing it to the view itself would bring it straight back. The point arrives in the view's
// coordinates and is converted one step up.
void ViewController::touchesBegan(Point p) {
    if (view_)
        if (auto sup = view_->superview()) sup->touchesBegan(view_->pointToSuperview(p));
}
void ViewController::touchesMoved(Point p) {
    if (view_)
        if (auto sup = view_->superview()) sup->touchesMoved(view_->pointToSuperview(p));
}
void ViewController::touchesEnded(Point p) {
    if (view_)
        if (auto sup = view_->superview()) sup->touchesEnded(view_->pointToSuperview(p));
}
void ViewController::touchesCancelled(Point p) {
    if (view_)
        if (auto sup = view_->superview()) sup->touchesCancelled(view_->pointToSuperview(p));
}

// The search starts at the parent, so a navigation controller asked for its own gets an enclosing
// one or null, not itself.
NavigationControllerPtr ViewController::navigationController() const {
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(p)) return nav;
    return nullptr;
}

void ViewController::addChildViewController(const ViewControllerPtr& child) {
    if (!child || child.get() == this) return;
    // Leaving the old parent first keeps the child in one children_ list; adding a child that is
    // already here moves it to the end.
    child->removeFromParentViewController();
    children_.push_back(child);
    child->parent_ = weak_from_this();
}

void ViewController::removeFromParentViewController() {
    auto p = parent_.lock();
    parent_.reset();
    if (!p) return;
    // The parent's list may hold the last reference to this screen, so keep prevents its
    // destruction during the erase.
    auto keep = shared_from_this();
    auto& list = p->children_;
    list.erase(std::remove(list.begin(), list.end(), keep), list.end());
}

// Follows parent links only, not presentation links: a screen inside a presented container gets
// that container, not the presenter below it. The screen must already be owned by a shared_ptr, or
// shared_from_this throws.
ViewControllerPtr ViewController::outermost() {
    auto vc = shared_from_this();
    while (auto p = vc->parent_.lock()) vc = p;
    return vc;
}

ViewControllerPtr ViewController::presentingViewController() const {
    if (auto p = presenting_.lock()) return p;
    // A screen inside a presented container answers for the container.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (auto pr = p->presenting_.lock()) return pr;
    return nullptr;
}

ViewControllerPtr ViewController::presentedViewController() const {
    if (presented_) return presented_;
    // presentViewController records the link on the outermost container, so a nested screen has to
    // look through its ancestors to find it.
    for (auto p = parent_.lock(); p; p = p->parent_.lock())
        if (p->presented_) return p->presented_;
    return nullptr;
}

// ---- appearance ----

void ViewController::beginAppearanceTransition(bool appearing, bool animated) {
    // A repeated call in the same direction returns before reaching the children. Turning round
    // midway is allowed: Appearing then goes to Disappearing, and the end call reports only
    // viewDidDisappear.
    if (appearing) {
        if (appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared) return;
        // Loads the view first, so viewDidLoad comes before viewWillAppear.
        view();
        appearance_ = Appearance::Appearing;
        appearanceAnimated_ = animated;
        viewWillAppear(animated);
    } else {
        if (appearance_ == Appearance::Disappearing || appearance_ == Appearance::Disappeared) return;
        appearance_ = Appearance::Disappearing;
        appearanceAnimated_ = animated;
        viewWillDisappear(animated);
    }
    for (auto& c : childrenForAppearance()) c->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition() {
    // The hooks below may drop the last outside reference to this screen.
    auto keep = shared_from_this();
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(appearanceAnimated_);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(appearanceAnimated_);
    } else {
        // Without a begin call before it, an end call does nothing, here or in the children.
        // Callers can therefore end a transition whose begin was ignored.
        return;
    }
    for (auto& c : childrenForAppearance()) c->endAppearanceTransition();
}

// ---- presentation ----

namespace {

void runTransition(bool animated, std::function<void()> finish) {
    if (animated)
        RunLoop::main().after(ViewController::kTransitionDuration, std::move(finish));
    else
        RunLoop::main().post(std::move(finish));
}

// The screen whose view currently shows at the top of the presentation chain.
ViewControllerPtr topOfChain(ViewControllerPtr vc) {
    while (vc && vc->presentedViewController()) vc = vc->presentedViewController();
    return vc;
}

// The two Over styles leave the presenter showing, so it gets no appearance calls.
bool coversPresenter(const ViewController& vc) {
    return vc.modalPresentationStyle != ModalPresentationStyle::OverFullScreen &&
           vc.modalPresentationStyle != ModalPresentationStyle::OverCurrentContext;
}

}  // namespace

void ViewController::presentViewController(const ViewControllerPtr& vc, bool animated,
                                           std::function<void()> completion) {
    if (!vc) return;
    // The outermost container presents, and can hold one presented screen at a time. If A has
    // presented B, A presenting C is ignored, while B presenting C stacks it on top. An ignored
    // call does not run the completion.
    auto presenter = outermost();
    if (presenter->presented_ || vc->presenting_.lock() || vc.get() == presenter.get()) return;
    presenter->presented_ = vc;
    vc->presenting_ = presenter;

    // Checks isViewLoaded so that looking for a window does not load the presenter's view.
    auto win = presenter->isViewLoaded() ? presenter->view()->window() : nullptr;
    if (!win) win = Window::keyWindow();

    // Alerts shown through presentation go to the window's alert list, and
    // belong to the screen that asked (not to the container that presents).
    if (auto alert = std::dynamic_pointer_cast<AlertBase>(vc)) {
        alert->setOwner(shared_from_this());
        if (win) win->showAlert(alert);
        RunLoop::main().post([completion = std::move(completion)] {
            if (completion) completion();
        });
        return;
    }

    vc->beingPresented_ = true;
    vc->movesAnimated_ = animated;
    auto v = vc->view();
    if (win) {
        v->setFrame(win->bounds());
        win->addSubview(v);
    }
    bool covers = coversPresenter(*vc);
    // The presenter's will-call comes before the new screen's; in the finish closure the new
    // screen's did-call comes first. The closure holds both screens, so they live until it has
    // run.
    if (covers) presenter->beginAppearanceTransition(false, animated);
    vc->beginAppearanceTransition(true, animated);
    runTransition(animated, [vc, presenter, covers, completion = std::move(completion)] {
        vc->beingPresented_ = false;
        vc->endAppearanceTransition();
        if (covers) presenter->endAppearanceTransition();
        if (completion) completion();
    });
}

// A screen that has presented something dismisses what is above it and stays; otherwise it is
// dismissed itself. With A presenting B and B presenting C, the call on A removes C and B, while
// on B or C it removes only C.
void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    auto me = outermost();
    ViewControllerPtr presenter = me->presented_ ? me : me->presenting_.lock();
    if (!presenter || !presenter->presented_) {
        // With nothing to dismiss, the completion is still posted.
        if (completion) RunLoop::main().post(std::move(completion));
        return;
    }
    // Everything presented above the presenter goes, top first.
    std::vector<ViewControllerPtr> chain;
    for (auto p = presenter->presented_; p; p = p->presented_) chain.push_back(p);
    std::reverse(chain.begin(), chain.end());
    // Links are cut only after chain holds a reference to each screen, since presented_ may be the
    // last owner.
    presenter->presented_ = nullptr;
    for (auto& c : chain) {
        c->presenting_.reset();
        c->presented_ = nullptr;
    }

    bool covers = false;
    std::vector<ViewControllerPtr> screens;
    for (auto& c : chain) {
        if (auto alert = std::dynamic_pointer_cast<AlertBase>(c)) {
            // An alert leaves the window's list without appearance calls, and does not count as
            // covering the presenter.
            if (auto win = Window::keyWindow()) win->removeAlert(alert.get());
            continue;
        }
        AlertBase::withdrawAlertsOf(*c);
        covers = covers || coversPresenter(*c);
        c->beingDismissed_ = true;
        c->movesAnimated_ = animated;
        c->beginAppearanceTransition(false, animated);
        screens.push_back(c);
    }
    // One covering screen in the chain is enough to set covers. If it covered only another
    // presented screen, the presenter is still Appeared, and both its begin and end calls are
    // ignored.
    if (covers) presenter->beginAppearanceTransition(true, animated);
    runTransition(animated, [screens, presenter, covers, completion = std::move(completion)] {
        for (auto& c : screens) {
            c->beingDismissed_ = false;
            if (c->isViewLoaded()) c->view()->removeFromSuperview();
            c->endAppearanceTransition();
        }
        if (covers) presenter->endAppearanceTransition();
        if (completion) completion();
    });
}

// ---------------------------------------------------------------------------
// NavigationController

NavigationController::NavigationController() = default;

NavigationController::NavigationController(const ViewControllerPtr& root) {
    if (root) stack_.push_back(root);
}

NavigationControllerPtr NavigationController::create(const ViewControllerPtr& root) {
    // adoptStack needs weak references to the controller, which exist only once make_shared has
    // returned.
    auto nav = std::make_shared<NavigationController>(root);
    nav->adoptStack();
    return nav;
}

// The constructor cannot hand out weak references to itself; parents are set here.
void NavigationController::adoptStack() {
    auto me = weak_from_this();
    // Still under construction: the parents stay unset until a later call. The public stack
    // methods call this again, and screens already adopted are skipped.
    if (detail::isEmptyWeak(me)) return;
    for (auto& vc : stack_) {
        if (vc->parent_.lock().get() == this) continue;
        vc->removeFromParentViewController();
        vc->parent_ = me;
    }
}

bool NavigationController::performEscape() {
    auto top = stack_.empty() ? nullptr : stack_.back();
    return top && top->performEscape();
}

void NavigationController::loadView() {
    // The view is set first, so the view() calls below return it instead of loading again.
    setView(std::make_shared<View>(Screen::bounds()));
    adoptStack();
    if (!stack_.empty()) {
        auto top = stack_.back()->view();
        top->setFrame(view()->bounds());
        view()->addSubview(top);
    }
}

const std::vector<ViewControllerPtr>& NavigationController::viewControllers() {
    adoptStack();
    return stack_;
}

ViewControllerPtr NavigationController::topViewController() {
    adoptStack();
    return stack_.empty() ? nullptr : stack_.back();
}

ViewControllerPtr NavigationController::visibleViewController() {
    if (auto p = presentedViewController()) return topOfChain(p);
    return topViewController();
}

// Only the top screen follows the container's appearance; the covered ones have already
// disappeared or were never shown.
std::vector<ViewControllerPtr> NavigationController::childrenForAppearance() const {
    if (stack_.empty()) return {};
    return {stack_.back()};
}

void NavigationController::finishPendingTransition() {
    if (!pending_) return;
    // pending_ is emptied before the closure runs, because its hooks may push or pop: they must
    // not run it twice, and a new transition they store must survive. Stopping the timer keeps it
    // from ending that newer transition early.
    auto fn = std::move(pending_);
    pending_ = nullptr;
    if (pendingTimer_) pendingTimer_->invalidate();
    pendingTimer_.reset();
    fn();
}

// from -> to. Both are already placed in the stack as they end up; `released`
// are screens leaving the stack, kept alive until the transition is over.
void NavigationController::transition(const ViewControllerPtr& from, const ViewControllerPtr& to, bool animated,
                                      bool toOnTop, std::vector<ViewControllerPtr> released) {
    auto container = view();  // loads and places the root when first used
    if (from == to) return;
    // Read once and captured, so the begin and end calls agree even if the container's visibility
    // changes meanwhile. A container not on show makes no calls here; its own appearance reaches
    // the top screen later.
    bool shown = isVisible();
    if (to) {
        auto tv = to->view();
        tv->setFrame(container->bounds());
        if (toOnTop || !from || !from->isViewLoaded())
            container->addSubview(tv);
        else
            container->insertSubviewBelow(tv, from->view());
    }
    if (shown) {
        if (from) from->beginAppearanceTransition(false, animated);
        if (to) to->beginAppearanceTransition(true, animated);
    }
    // The closure may be stored in pending_, so a strong reference to the controller would form a
    // cycle and keep it alive.
    std::weak_ptr<NavigationController> weak = std::static_pointer_cast<NavigationController>(shared_from_this());
    auto finish = [weak, from, to, shown, released = std::move(released)] {
        auto nav = weak.lock();
        if (from && from->isViewLoaded() && (!nav || nav->stack_.empty() || nav->stack_.back() != from))
            from->view()->removeFromSuperview();
        if (shown) {
            if (from) from->endAppearanceTransition();
            if (to) to->endAppearanceTransition();
        }
        // Parents are cleared after the did-calls, so a leaving screen can still find its
        // navigation controller in viewDidDisappear. A screen that has since joined another parent
        // keeps that link.
        for (auto& r : released)
            if (r->parent_.lock() == nav) r->parent_.reset();
        if (nav && to && nav->didShowViewController) nav->didShowViewController(to);
    };
    if (animated) {
        pending_ = finish;
        pendingTimer_ = RunLoop::main().after(kTransitionDuration, [weak] {
            if (auto nav = weak.lock()) {
                nav->pendingTimer_.reset();
                nav->finishPendingTransition();
            }
        });
    } else {
        // Without animation everything completes before transition returns, unlike presentation,
        // which goes through the run loop.
        finish();
    }
}

void NavigationController::pushViewController(const ViewControllerPtr& vc, bool animated) {
    adoptStack();
    if (!vc || std::find(stack_.begin(), stack_.end(), vc) != stack_.end() || vc.get() == this) return;
    finishPendingTransition();
    // Read after the pending transition is finished, as its hooks may have changed the stack.
    auto from = stack_.empty() ? nullptr : stack_.back();
    vc->removeFromParentViewController();
    vc->parent_ = weak_from_this();
    // Parent and stack are in place before the view loads, so viewDidLoad can already use
    // navigationController().
    stack_.push_back(vc);
    vc->view();  // viewDidLoad before the will-calls
    transition(from, vc, animated && from != nullptr, true, {});
}

ViewControllerPtr NavigationController::popViewControllerAnimated(bool animated) {
    adoptStack();
    // The root screen is never popped.
    if (stack_.size() < 2) return nullptr;
    finishPendingTransition();
    auto from = stack_.back();
    stack_.pop_back();
    AlertBase::withdrawAlertsOf(*from);
    transition(from, stack_.back(), animated, true, {from});
    return from;
}

std::vector<ViewControllerPtr> NavigationController::popToViewController(const ViewControllerPtr& vc, bool animated) {
    adoptStack();
    auto it = std::find(stack_.begin(), stack_.end(), vc);
    if (it == stack_.end() || it + 1 == stack_.end()) return {};
    finishPendingTransition();
    // In stack order: popping A, B, C, D to B gives C, D. D is the screen that transitions; C's
    // view is removed at once.
    std::vector<ViewControllerPtr> popped(it + 1, stack_.end());
    stack_.erase(it + 1, stack_.end());
    for (auto& p : popped) AlertBase::withdrawAlertsOf(*p);
    auto from = popped.back();
    // Screens in between leave without appearance calls, as on the phone.
    for (auto& p : popped)
        if (p != from && p->isViewLoaded()) p->view()->removeFromSuperview();
    transition(from, stack_.back(), animated, true, popped);
    return popped;
}

std::vector<ViewControllerPtr> NavigationController::popToRootViewControllerAnimated(bool animated) {
    adoptStack();
    if (stack_.empty()) return {};
    return popToViewController(stack_.front(), animated);
}

// Replaces the whole stack; nulls are dropped and an empty list is allowed. Going from A, B, C to
// A, D releases B and C and transitions from C to D. If the top screen stays the same, there are
// no appearance calls.
void NavigationController::setViewControllers(std::vector<ViewControllerPtr> vcs, bool animated) {
    adoptStack();
    finishPendingTransition();
    vcs.erase(std::remove(vcs.begin(), vcs.end(), nullptr), vcs.end());
    auto from = stack_.empty() ? nullptr : stack_.back();
    std::vector<ViewControllerPtr> released;
    for (auto& old : stack_)
        if (std::find(vcs.begin(), vcs.end(), old) == vcs.end()) released.push_back(old);
    for (auto& r : released) AlertBase::withdrawAlertsOf(*r);
    for (auto& vc : vcs) {
        if (vc->parent_.lock().get() != this) {
            vc->removeFromParentViewController();
            vc->parent_ = weak_from_this();
        }
    }
    stack_ = std::move(vcs);
    auto to = stack_.empty() ? nullptr : stack_.back();
    for (auto& r : released)
        if (r != from && r->isViewLoaded()) r->view()->removeFromSuperview();
    if (to) to->view();
    transition(from, to, animated && from && to, true, released);
}

// Returns true only when the pop was carried out. The top screen may refuse through enablePanBack,
// and that is asked before any pending transition is cut short.
bool NavigationController::performSwipeBack(bool complete) {
    adoptStack();
    if (!interactivePopEnabled || stack_.size() < 2) return false;
    auto top = stack_.back();
    if (!top->enablePanBack(*this)) return false;
    finishPendingTransition();
    top->startPanBack(*this);
    if (!complete) {
        top->resetPanBack(*this);
        return false;
    }
    // The finger already moved the screen away: the pop completes at once.
    popViewControllerAnimated(false);
    // The local top keeps the screen alive after the pop. Its parent link is already cleared by
    // now, so it gets the controller as an argument.
    top->finishPanBack(*this);
    return true;
}

}  // namespace plat
