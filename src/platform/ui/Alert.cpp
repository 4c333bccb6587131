/*
 * Shows alerts and action sheets on a window and reports the button that ends them, either to a
 * delegate or to the handler of the chosen action. Showing ties the alert to an owning view
 * controller where the delegate is one, so that withdrawAlertsOf can later find it when that
 * controller leaves. A press first takes the alert down and only then calls out, with the object
 * held alive by a local reference. Buttons are known by their index in the order they were added,
 * and the cancel and destructive positions are such indexes.
 */
#include "platform/ui/Alert.h"

#include "platform/ui/Window.h"

namespace plat {

// ---------------------------------------------------------------------------
// AlertBase

bool AlertBase::pressButton(std::string_view title) {
    // The first button with this title decides: if it refuses the press, as a disabled action
    // does, a later one with the same title is not tried.
    auto titles = buttonTitles();
    for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i] == title) return pressButtonAtIndex(static_cast<int>(i));
    return false;
}

void AlertBase::takeDown() {
    if (auto w = Window::keyWindow()) w->removeAlert(this);
    shown_ = false;
}

void AlertBase::withdrawAlertsOf(ViewController& leaving) {
    std::vector<std::shared_ptr<Window>> windows;
    if (auto w = Window::keyWindow()) windows.push_back(w);
    // Asking isViewLoaded first keeps a controller that is going away from building its view just
    // for this search. The key window is not listed twice, and the controller's own window is
    // added when it is a different one.
    if (leaving.isViewLoaded())
        if (auto w = leaving.view()->window(); w && (windows.empty() || w != windows.front())) windows.push_back(w);
    for (auto& w : windows) {
        const auto shown = w->shownAlerts();  // withdrawing changes the list
        for (auto& a : shown) {
            // Walking up the parents also catches alerts owned by a child, at any depth, of the
            // leaving controller.
            for (auto vc = a->owner(); vc; vc = vc->parentViewController()) {
                if (vc.get() != &leaving) continue;
                a->withdraw();
                // takeDown reaches only the key window, so an alert shown on another window has to
                // be removed from w itself.
                w->removeAlert(a.get());
                break;
            }
        }
    }
}

// A screen that answers an alert owns it, unless a presenter already does.
static void ownByDelegate(AlertBase& a, const std::shared_ptr<void>& delegate, ViewController* screen) {
    // An owner that is already set wins, and a delegate that is not a view controller arrives here
    // as a null screen and gives no owner.
    if (a.owner() || !delegate || !screen) return;
    // The pointer leads to the screen but shares the delegate's reference count, so no second
    // count is started for the same object.
    a.setOwner(std::shared_ptr<ViewController>(delegate, screen));
}

namespace {

std::string titleAt(const std::vector<std::string>& buttons, int i) {
    return i >= 0 && size_t(i) < buttons.size() ? buttons[size_t(i)] : std::string();
}

// Gives the lowest index not listed in special, or -1 when there is none: with four buttons and
// special 3 and 0, the result is 1.
int firstOther(const std::vector<std::string>& buttons, std::initializer_list<int> special) {
    for (int i = 0; i < int(buttons.size()); ++i) {
        bool skip = false;
        for (int s : special) skip = skip || s == i;
        if (!skip) return i;
    }
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// AlertView

AlertView::AlertView(std::string title_, std::string message_, const std::shared_ptr<AlertViewDelegate>& delegate,
                     std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title(std::move(title_)), message(std::move(message_)), delegate_(delegate) {
    // The cancel button goes in first, so it has index 0 and the others start at 1; without it
    // they start at 0.
    if (cancelButtonTitle) cancelButtonIndex = addButtonWithTitle(std::move(*cancelButtonTitle));
    for (auto& t : otherButtonTitles) addButtonWithTitle(std::move(t));
}

std::shared_ptr<AlertViewDelegate> AlertView::delegate() const {
    // An alert that is its own delegate is returned through a pointer sharing the alert's own
    // count, so holding the result keeps the alert alive. An alert not held by a shared_ptr gives
    // null, as does an outside delegate that is gone.
    if (!selfDelegate_) return delegate_.lock();
    auto owner = weak_from_this().lock();
    return owner ? std::shared_ptr<AlertViewDelegate>(owner, selfDelegate_) : nullptr;
}

int AlertView::addButtonWithTitle(std::string t) {
    buttons_.push_back(std::move(t));
    return static_cast<int>(buttons_.size()) - 1;
}

std::string AlertView::buttonTitleAtIndex(int i) const { return titleAt(buttons_, i); }

int AlertView::firstOtherButtonIndex() const { return firstOther(buttons_, {cancelButtonIndex}); }

void AlertView::setAlertViewStyle(AlertViewStyle s) {
    style_ = s;
    // The fields are made anew on each call, so text typed earlier is lost even when the style
    // stays the same. For a login, index 0 is the plain field and index 1 the secure one.
    fields_.clear();
    auto make = [this](bool secure) {
        auto f = std::make_shared<TextField>(Rect{0, 0, 240, 24});
        f->secureTextEntry = secure;
        fields_.push_back(f);
    };
    switch (s) {
        case AlertViewStyle::SecureTextInput: make(true); break;
        case AlertViewStyle::PlainTextInput: make(false); break;
        case AlertViewStyle::LoginAndPasswordInput:
            make(false);
            make(true);
            break;
        default: break;
    }
}

TextFieldPtr AlertView::textFieldAtIndex(int i) const {
    return i >= 0 && size_t(i) < fields_.size() ? fields_[size_t(i)] : nullptr;
}

void AlertView::show() {
    if (shown_) return;
    // The window is handed a shared_ptr, so an alert that is not held by one is silently not
    // shown.
    auto me = std::dynamic_pointer_cast<AlertView>(weak_from_this().lock());
    if (!me) return;
    auto d = delegate();
    ownByDelegate(*this, d, dynamic_cast<ViewController*>(d.get()));
    if (auto w = Window::keyWindow()) w->showAlert(me);
}

bool AlertView::pressButtonAtIndex(int index) {
    if (index < 0 || size_t(index) >= buttons_.size()) return false;
    // Removing the alert from the window may drop the last other reference, and the callbacks
    // below still receive *this.
    auto keep = weak_from_this().lock();
    // shown_ is cleared before the delegate hears of the press, so a callback can call show on
    // this same alert without being turned away by its guard.
    takeDown();
    if (auto d = delegate()) {
        d->alertViewClickedButtonAtIndex(*this, index);
        d->alertViewWillDismissWithButtonIndex(*this, index);
        d->alertViewDidDismissWithButtonIndex(*this, index);
    }
    return true;
}

// Does nothing unless the alert is up. The delegate gets the will and did calls but no click, and
// the index is passed on without a range check.
void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    if (!shown_) return;
    auto keep = weak_from_this().lock();
    takeDown();
    if (auto d = delegate()) {
        d->alertViewWillDismissWithButtonIndex(*this, index);
        d->alertViewDidDismissWithButtonIndex(*this, index);
    }
}

// ---------------------------------------------------------------------------
// ActionSheet

ActionSheet::ActionSheet(std::string title_, const std::shared_ptr<ActionSheetDelegate>& delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : title(std::move(title_)), delegate_(delegate) {
    // Order differs from AlertView: destructive first, cancel last. With a destructive button, two
    // others and a cancel button the indexes are 0, 1 and 2, and 3, and firstOtherButtonIndex
    // gives 1.
    if (destructiveButtonTitle) destructiveButtonIndex = addButtonWithTitle(std::move(*destructiveButtonTitle));
    for (auto& t : otherButtonTitles) addButtonWithTitle(std::move(t));
    if (cancelButtonTitle) cancelButtonIndex = addButtonWithTitle(std::move(*cancelButtonTitle));
}

int ActionSheet::addButtonWithTitle(std::string t) {
    buttons_.push_back(std::move(t));
    return static_cast<int>(buttons_.size()) - 1;
}

std::string ActionSheet::buttonTitleAtIndex(int i) const { return titleAt(buttons_, i); }

int ActionSheet::firstOtherButtonIndex() const {
    return firstOther(buttons_, {cancelButtonIndex, destructiveButtonIndex});
}

void ActionSheet::showInView(const ViewPtr& view) {
    if (shown_) return;
    auto me = std::dynamic_pointer_cast<ActionSheet>(weak_from_this().lock());
    if (!me) return;
    auto d = delegate();
    ownByDelegate(*this, d, dynamic_cast<ViewController*>(d.get()));
    // A null view, or one that is not in a window, falls back to the key window; with no window at
    // all the sheet is not shown.
    auto w = view ? view->window() : nullptr;
    if (!w) w = Window::keyWindow();
    if (w) w->showAlert(me);
}

bool ActionSheet::pressButtonAtIndex(int index) {
    if (index < 0 || size_t(index) >= buttons_.size()) return false;
    auto keep = weak_from_this().lock();
    takeDown();
    if (auto d = delegate()) {
        d->actionSheetClickedButtonAtIndex(*this, index);
        d->actionSheetWillDismissWithButtonIndex(*this, index);
        d->actionSheetDidDismissWithButtonIndex(*this, index);
    }
    return true;
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool) {
    if (!shown_) return;
    auto keep = weak_from_this().lock();
    takeDown();
    if (auto d = delegate()) {
        d->actionSheetWillDismissWithButtonIndex(*this, index);
        d->actionSheetDidDismissWithButtonIndex(*this, index);
    }
}

// ---------------------------------------------------------------------------
// AlertController

AlertController::AlertController(std::string title_, std::string message_, AlertControllerStyle style)
    : message(std::move(message_)), style_(style) {
    title = std::move(title_);
}

void AlertController::addAction(AlertAction a) { actions_.push_back(std::move(a)); }

void AlertController::addTextField(const std::function<void(TextField&)>& configure) {
    // Sheets take no text fields.
    if (style_ != AlertControllerStyle::Alert) return;
    auto f = std::make_shared<TextField>(Rect{0, 0, 240, 24});
    // The caller sets up the field before it joins the list; an empty function is allowed and
    // leaves the field as made.
    if (configure) configure(*f);
    fields_.push_back(f);
}

std::vector<std::string> AlertController::buttonTitles() const {
    std::vector<std::string> out;
    for (auto& a : actions_) out.push_back(a.title);
    return out;
}

// With several cancel actions the first counts; -1 means there is none.
int AlertController::cancelIndex() const {
    for (size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i].style == AlertActionStyle::Cancel) return int(i);
    return -1;
}

// Takes the alert away without running an action handler. The dismissal is only asked for when a
// controller presents this one.
void AlertController::withdraw() {
    auto keep = weak_from_this().lock();
    takeDown();
    if (presentingViewController()) dismissViewControllerAnimated(false);
}

bool AlertController::pressButtonAtIndex(int index) {
    // A disabled action refuses the press and the alert stays up.
    if (index < 0 || size_t(index) >= actions_.size() || !actions_[size_t(index)].enabled) return false;
    auto keep = weak_from_this().lock();
    // The action is copied because its handler may call addAction, which can move the stored
    // actions while the handler is still running.
    AlertAction action = actions_[size_t(index)];
    takeDown();
    if (presentingViewController()) dismissViewControllerAnimated(false);
    // The handler runs last, after the alert is taken down and its dismissal requested.
    if (action.handler) action.handler(action);
    return true;
}

}  // namespace plat
