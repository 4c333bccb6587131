#include "platform/automation/Driver.h"

#include <algorithm>
#include <cmath>

#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImagePicker.h"
#include "platform/services/ServiceSheet.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldClearButton.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

Driver::ToastFinder& toastFinder() {
    static Driver::ToastFinder f;
    return f;
}

bool shown(const View& v) { return !v.isHidden() && v.alpha() >= 0.01; }

// A button's own title label repeats the button's title; only the button counts.
bool isButtonTitleLabel(const View& v) {
    if (!dynamic_cast<const Label*>(&v)) return false;
    auto parent = v.superview();
    auto button = std::dynamic_pointer_cast<Button>(parent);
    return button && static_cast<const Label&>(v).text() == button->currentTitle();
}

bool matches(const View& v, const ViewQuery& q) {
    switch (q.kind) {
        case ViewQuery::Kind::Text: {
            if (isButtonTitleLabel(v)) return false;
            auto t = Driver::visibleText(v);
            return t && *t == q.value;
        }
        case ViewQuery::Kind::Placeholder:
            if (auto tf = dynamic_cast<const TextField*>(&v)) return tf->placeholder == q.value;
            if (auto tv = dynamic_cast<const TextView*>(&v)) return tv->placeholder == q.value;
            return false;
        case ViewQuery::Kind::Tag:
            return v.tag() == q.tag;
        case ViewQuery::Kind::Id:
            return v.accessibilityIdentifier == q.value;
        case ViewQuery::Kind::Class:
            return v.className() == q.value;
    }
    return false;
}

// clip: what is left of the window after the clipping ancestors, in window
// coordinates. A match counts only when some of it lies inside.
void collect(const ViewPtr& v, const ViewQuery& q, const Rect& clip, std::vector<ViewPtr>& out) {
    if (!v || !shown(*v)) return;
    // A screen on its way out is no longer there for a person to use.
    if (auto vc = v->viewController(); vc && vc->view() == v && vc->appearance() == ViewController::Appearance::Disappearing)
        return;
    Rect seen = v->convertRect(v->bounds(), nullptr).intersection(clip);
    if (matches(*v, q) && !seen.isEmpty()) out.push_back(v);
    const Rect& inner = v->clipsToBounds() ? seen : clip;
    if (inner.isEmpty()) return;
    for (auto& c : v->subviews()) collect(c, q, inner, out);
}

// The part of v a person can see, in window coordinates: its bounds cut by
// the window and every ancestor that clips. Empty when none of it shows.
Rect visibleRect(const View& v, const Window& w) {
    Rect r = v.convertRect(v.bounds(), nullptr).intersection(w.bounds());
    for (auto a = v.superview(); a && !r.isEmpty(); a = a->superview())
        if (a->clipsToBounds()) r = r.intersection(a->convertRect(a->bounds(), nullptr));
    return r;
}

// Whether a touch meant for target, taken by hit, reaches it: hit is the
// target or inside it, or the target takes no touches itself (a label, a
// picture) and the touch falls through to the view it sits in.
bool reaches(const ViewPtr& hit, const ViewPtr& target) {
    if (!hit) return false;
    if (hit == target || hit->isDescendantOf(target.get())) return true;
    return !target->isUserInteractionEnabled() && target->isDescendantOf(hit.get());
}

// Secure text as the screen draws it: one bullet per character.
std::string masked(const std::string& text) {
    std::string out;
    for (unsigned char ch : text)
        if ((ch & 0xC0) != 0x80) out += "\u2022";
    return out;
}

// The shown view in front that satisfies pred: later siblings and children
// are drawn over earlier ones and their parent.
ViewPtr frontmost(const ViewPtr& v, const std::function<bool(const View&)>& pred) {
    if (!v || !shown(*v)) return nullptr;
    auto& kids = v->subviews();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (auto found = frontmost(*it, pred)) return found;
    return pred(*v) ? v : nullptr;
}

std::shared_ptr<TextInput> inputOf(const ViewPtr& v) { return std::dynamic_pointer_cast<TextInput>(v); }

// The navigation stack a person is looking at: the top presented screen's,
// or that of a visible child container (tab pages).
NavigationControllerPtr visibleNavigation(const ViewControllerPtr& vc) {
    if (!vc) return nullptr;
    if (auto nav = std::dynamic_pointer_cast<NavigationController>(vc)) return nav;
    auto& kids = vc->childViewControllers();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto& c = *it;
        if (!c->isViewLoaded() || !c->view()->isVisibleInTree()) continue;
        if (auto nav = visibleNavigation(c)) return nav;
    }
    return nullptr;
}

Value frameValue(Rect r) {
    return Value::object({{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}});
}

Value treeOf(const View& v) {
    Value out = Value::object();
    out.set("class", v.className());
    out.set("frame", frameValue(v.frame()));
    if (v.tag() != 0) out.set("tag", static_cast<long long>(v.tag()));
    if (!v.accessibilityIdentifier.empty()) out.set("id", v.accessibilityIdentifier);
    if (auto t = Driver::visibleText(v)) out.set("text", *t);
    if (auto tf = dynamic_cast<const TextField*>(&v)) {
        if (!tf->placeholder.empty()) out.set("placeholder", tf->placeholder);
        // Where a tap clears the field, in its own coordinates, while the button shows.
        if (isClearButtonShown(*tf)) out.set("clearButton", frameValue(clearButtonRect(*tf)));
    }
    out.set("hidden", v.isHidden());
    out.set("alpha", v.alpha());
    if (auto c = dynamic_cast<const Control*>(&v)) {
        out.set("selected", c->isSelected());
        out.set("enabled", c->isEnabled());
    } else if (auto l = dynamic_cast<const Label*>(&v)) {
        out.set("enabled", l->enabled);
    }
    Value kids = Value::array();
    for (auto& c : v.subviews())
        if (c) kids.push(treeOf(*c));
    if (kids.count()) out.set("children", kids);
    return out;
}

}  // namespace

std::string ViewQuery::describe() const {
    std::string s;
    switch (kind) {
        case Kind::Text: s = "text \"" + value + "\""; break;
        case Kind::Placeholder: s = "placeholder \"" + value + "\""; break;
        case Kind::Tag: s = "tag " + std::to_string(tag); break;
        case Kind::Id: s = "id \"" + value + "\""; break;
        case Kind::Class: s = "class " + value; break;
    }
    if (index) s += " #" + std::to_string(index);
    return s;
}

std::string describeView(const ViewPtr& v) {
    if (!v) return "nothing";
    std::string s = v->className();
    if (v->tag()) s += " tag " + std::to_string(v->tag());
    if (!v->accessibilityIdentifier.empty()) s += " id \"" + v->accessibilityIdentifier + "\"";
    if (auto t = Driver::visibleText(*v); t && !t->empty()) s += " \"" + *t + "\"";
    return s;
}

void Driver::setToastFinder(ToastFinder f) { toastFinder() = std::move(f); }

std::optional<std::string> Driver::visibleText(const View& v) {
    if (auto b = dynamic_cast<const Button*>(&v)) return b->currentTitle();
    if (auto l = dynamic_cast<const Label*>(&v)) return l->text();
    if (auto tf = dynamic_cast<const TextField*>(&v)) return shownText(*tf);
    if (auto tv = dynamic_cast<const TextView*>(&v)) return shownText(*tv);
    return std::nullopt;
}

std::string Driver::shownText(const TextInput& input) {
    return input.secureTextEntry ? masked(input.text()) : input.text();
}

Driver::Driver(std::shared_ptr<Window> window) : fixed_(window), hasFixed_(window != nullptr) {}

std::shared_ptr<Window> Driver::window() const { return hasFixed_ ? fixed_.lock() : Window::keyWindow(); }

std::vector<ViewPtr> Driver::findAll(const ViewQuery& q) const {
    std::vector<ViewPtr> out;
    auto w = window();
    if (!w || !shown(*w)) return out;
    w->layoutAll();
    // Later subviews of the window (presented screens, overlays) sit on top.
    auto& roots = w->subviews();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) collect(*it, q, w->bounds(), out);
    if (matches(*w, q)) out.push_back(w);
    return out;
}

ViewPtr Driver::find(const ViewQuery& q) const {
    if (q.index < 0) return nullptr;
    auto all = findAll(q);
    return static_cast<size_t>(q.index) < all.size() ? all[q.index] : nullptr;
}

TapResult Driver::tapAt(Point p) {
    TapResult r;
    auto w = window();
    if (!w) {
        r.error = "no key window";
        return r;
    }
    if (!w->bounds().contains(p)) {
        r.error = "point is off screen";
        return r;
    }
    if (w->topAlert()) {
        r.error = "an alert is shown";
        return r;
    }
    r.hit = w->tap(p);
    if (!r.hit) {
        r.error = "nothing took the touch";
        return r;
    }
    r.ok = true;
    return r;
}

TapResult Driver::tap(const ViewPtr& view) {
    TapResult r;
    r.target = view;
    auto w = window();
    // A person waits for a screen coming in to settle before touching it.
    if (w) w->waitForScreens();
    if (!view) {
        r.error = "no view to tap";
        return r;
    }
    if (!w || view->window() != w) {
        r.error = describeView(view) + " is not in the window";
        return r;
    }
    w->layoutAll();
    // The middle of what shows of it, as a finger would aim.
    Rect seen = visibleRect(*view, *w);
    if (seen.isEmpty()) {
        r.error = describeView(view) + " is off screen";
        return r;
    }
    if (w->topAlert()) {
        r.error = "tap on " + describeView(view) + ": an alert is shown";
        return r;
    }
    Point centre = seen.center();
    // Only a touch that would reach the view is made; otherwise nothing is touched.
    r.hit = w->hitTest(centre);
    if (!reaches(r.hit, view)) {
        r.error = "tap on " + describeView(view) + " would be taken by " + describeView(r.hit) +
                  "; nothing was tapped";
        return r;
    }
    auto at = tapAt(centre);
    if (at.hit) r.hit = at.hit;
    if (!at.ok) {
        r.error = "tap on " + describeView(view) + ": " + at.error;
        return r;
    }
    r.ok = true;
    return r;
}

TapResult Driver::tap(const ViewQuery& q) {
    auto v = find(q);
    if (!v) {
        TapResult r;
        r.error = "no visible view with " + q.describe();
        return r;
    }
    return tap(v);
}

namespace {

TypeResult editInto(const std::shared_ptr<Window>& w, const ViewPtr& target, bool whole, const std::string& text) {
    TypeResult r;
    ViewPtr v = target;
    // An input alert in front takes the typing into its first field, as its keyboard would.
    if (!v && w)
        if (auto a = w->topAlert(); a && !a->alertTextFields().empty()) v = a->alertTextFields().front();
    if (!v) {
        v = w ? w->firstResponder() : nullptr;
        if (!v) {
            r.error = "no first responder to type into";
            return r;
        }
    }
    // A page's focused field takes the text through its own engine.
    if (auto web = std::dynamic_pointer_cast<WebView>(v); web && web->hasEnginePage()) {
        auto put = web->typeIntoPage(text);
        if (!put.ok) {
            r.error = put.error;
            return r;
        }
        r.accepted = put.accepted;
        // A password shows as a native secure field's does.
        r.text = put.secure ? masked(put.fieldText) : put.fieldText;
        r.ok = true;
        return r;
    }
    auto input = inputOf(v);
    if (!input) {
        r.error = describeView(v) + " does not take text";
        return r;
    }
    if (whole) {
        // What the field kept: a field with a maximum length, or a delegate
        // that cuts the text after the edit, keeps less than was offered.
        const std::string before = input->text();
        const size_t untouched = input->textLength() - std::min(input->textLength(), input->selectedRange().length);
        if (input->paste(text)) {
            r.accepted = input->keptByLastEdit();
        } else if (input->text() != before) {
            // Refused, with the delegate putting in what fits itself.
            const size_t now = input->textLength();
            r.accepted = std::min(now > untouched ? now - untouched : 0, utf16Length(text));
        }
    } else {
        r.accepted = input->typeText(text);
    }
    r.text = Driver::shownText(*input);
    r.ok = true;
    return r;
}

}  // namespace

TypeResult Driver::type(const std::string& text, const ViewPtr& target) {
    return editInto(window(), target, false, text);
}

TypeResult Driver::paste(const std::string& text, const ViewPtr& target) {
    return editInto(window(), target, true, text);
}

void Driver::letTimePass(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    auto& loop = RunLoop::main();
    if (loop.clock().isManual()) {
        loop.advance(std::min(seconds, maxAdvance()));
        return;
    }
    const double until = loop.now() + seconds;
    loop.runUntil([&loop, until] { return loop.now() >= until; }, seconds + 2);
}

std::optional<Point> Driver::aimAt(const ViewPtr& view, std::string& error) const {
    auto w = window();
    if (!view) {
        error = "no view to touch";
        return std::nullopt;
    }
    if (!w || view->window() != w) {
        error = describeView(view) + " is not in the window";
        return std::nullopt;
    }
    w->layoutAll();
    Rect seen = visibleRect(*view, *w);
    if (seen.isEmpty()) {
        error = describeView(view) + " is off screen";
        return std::nullopt;
    }
    return seen.center();
}

namespace {

// The window a finger can touch at p, or why not.
std::shared_ptr<Window> touchable(const std::shared_ptr<Window>& w, Point p, std::string& error) {
    if (!w) error = "no key window";
    else if (!w->bounds().contains(p)) error = "point is off screen";
    else if (w->topAlert()) error = "an alert is shown (press its button with \"alert\")";
    else return w;
    return nullptr;
}

}  // namespace

TapResult Driver::drag(Point from, Point to, double seconds) {
    TapResult r;
    auto w = touchable(window(), from, r.error);
    if (!w) return r;
    if (!(seconds >= 0) || !std::isfinite(seconds) || seconds > 60) {
        r.error = "the duration must be 0 to 60 seconds";
        return r;
    }
    auto keep = w;
    w->waitForScreens();
    r.hit = w->touchBegin(from);
    const int steps = std::clamp(int(seconds * 60), 2, 120);
    for (int i = 1; i <= steps; ++i) {
        letTimePass(seconds / steps);
        double f = double(i) / steps;
        w->touchMove({from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
    }
    auto end = w->touchEnd(to);
    if (auto sv = w->draggedScrollView()) {
        if (seconds >= kFlickSeconds) sv->finishDecelerating();
        if (end == sv) r.hit = sv;
    }
    if (!r.hit) {
        r.error = "nothing took the touch";
        return r;
    }
    r.ok = true;
    return r;
}

TapResult Driver::hold(Point p, double seconds, std::optional<Point> slideTo) {
    TapResult r;
    auto w = touchable(window(), p, r.error);
    if (!w) return r;
    if (!(seconds >= 0) || !std::isfinite(seconds) || seconds > 600) {
        r.error = "\"seconds\" must be 0 to 600";
        return r;
    }
    auto keep = w;
    w->waitForScreens();
    r.hit = w->touchBegin(p);
    letTimePass(seconds);
    Point end = p;
    if (slideTo) {
        end = *slideTo;
        const int steps = 10;
        for (int i = 1; i <= steps; ++i) {
            letTimePass(0.02);
            double f = double(i) / steps;
            w->touchMove({p.x + (end.x - p.x) * f, p.y + (end.y - p.y) * f});
        }
    }
    w->touchEnd(end);
    if (auto sv = w->draggedScrollView()) sv->finishDecelerating();
    if (!r.hit) {
        r.error = "nothing took the touch";
        return r;
    }
    r.ok = true;
    return r;
}

DriverResult Driver::wheel(Point p, double dx, double dy) {
    std::string error;
    auto w = touchable(window(), p, error);
    if (!w) return DriverResult::failure(error);
    if (!w->wheel(p, dx, dy)) return DriverResult::failure("nothing under the pointer scrolls that way");
    return DriverResult::success();
}

const std::vector<std::string>& Driver::keyNames() {
    static const std::vector<std::string> names{"Backspace", "Delete", "Return", "Tab",      "BackTab",
                                                "Escape",    "Up",     "Down",   "Left",     "Right",
                                                "PageUp",    "PageDown", "Home", "End",      "Copy",
                                                "Cut",       "Paste",  "SelectAll", "Shift+Left", "Shift+Right",
                                                "Shift+Up",  "Shift+Down", "Shift+Home", "Shift+End", "+",
                                                "-"};
    return names;
}

namespace {

// The text inputs a person can reach on screen, top to bottom, left to right.
std::vector<ViewPtr> reachableInputs(Window& w) {
    std::vector<std::pair<Rect, ViewPtr>> found;
    w.walk([&](const ViewPtr& v) {
        auto input = std::dynamic_pointer_cast<TextInput>(v);
        if (!input || !v->canBecomeFirstResponder() || !v->isUserInteractionEnabled()) return true;
        if (auto tf = std::dynamic_pointer_cast<TextField>(v); tf && !tf->isEnabled()) return true;
        if (auto tv = std::dynamic_pointer_cast<TextView>(v); tv && !tv->editable) return true;
        if (!v->isVisibleInTree() || visibleRect(*v, w).isEmpty()) return true;
        // Covered by another screen or an overlay: a tap at its middle would not reach it.
        Rect seen = visibleRect(*v, w);
        if (!reaches(w.hitTest(seen.center()), v)) return true;
        found.push_back({v->convertRect(v->bounds(), nullptr), v});
        return true;
    });
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (std::fabs(a.first.y() - b.first.y()) > 4) return a.first.y() < b.first.y();
        return a.first.x() < b.first.x();
    });
    std::vector<ViewPtr> out;
    for (auto& [r, v] : found) out.push_back(v);
    return out;
}

// Where a selection a Shift key made in a field started, so the next one
// moves its other end.
struct ShiftAnchor {
    std::weak_ptr<View> field;
    Range made;
    size_t anchor = 0;
};
ShiftAnchor& shiftAnchor() {
    static ShiftAnchor a;
    return a;
}

// Shift with an arrow, Home or End in a native field: the selection's moving
// end goes a character, or to the start or end of its line.
void extendSelection(const ViewPtr& view, TextInput& input, const std::string& key) {
    Range sel = input.selectedRange();
    auto& kept = shiftAnchor();
    bool back = key == "Left" || key == "Up" || key == "Home";
    size_t anchor = back ? sel.end() : sel.location;
    if (kept.field.lock() == view && kept.made.location == sel.location && kept.made.length == sel.length)
        anchor = kept.anchor;
    size_t moving = anchor == sel.location ? sel.end() : sel.location;
    if (key == "Left" || key == "Right") moving = input.characterStep(moving, key == "Right");
    else if (key == "Home" || key == "End") moving = input.lineEdge(moving, key == "End");
    else moving = back ? 0 : input.textLength();
    Range made{std::min(anchor, moving), anchor > moving ? anchor - moving : moving - anchor};
    input.setSelectedRange(made);
    input.scrollCaretToVisible();
    kept = ShiftAnchor{view, made, anchor};
}

}  // namespace

DriverResult Driver::key(const std::string& name, std::optional<Point> pointer) {
    auto w = window();
    if (!w) return DriverResult::failure("no key window");
    auto keep = w;
    w->layoutAll();
    auto responder = w->firstResponder();
    auto input = std::dynamic_pointer_cast<TextInput>(responder);
    // An input alert's field takes the keys as its keyboard would.
    if (auto a = w->topAlert(); a && !a->alertTextFields().empty() && !input) input = a->alertTextFields().front();
    auto needInput = [&]() { return DriverResult::failure(name + ": no field has the keyboard"); };

    if (name == "Escape") {
        if (auto a = w->topAlert()) {
            int cancel = a->cancelIndex();
            if (cancel < 0 && a->buttonTitles().size() == 1) cancel = 0;
            if (cancel < 0) return DriverResult::failure("the alert in front has no cancel button");
            a->pressButtonAtIndex(cancel);
            return DriverResult::success();
        }
        if (auto picker = std::dynamic_pointer_cast<ImagePickerController>(w->topPresentedViewController())) {
            picker->performEscape();  // the square frame's "取消", else the library's
            return DriverResult::success();
        }
        // An outside application's page closes as its "取消" would.
        if (auto sheet = std::dynamic_pointer_cast<ServiceSheet>(w->topPresentedViewController())) {
            sheet->cancel();
            return DriverResult::success();
        }
        // An overlay the screen shown laid over itself is what is in front.
        if (auto shown = w->topViewController(); shown && shown->closeOwnOverlay()) return DriverResult::success();
        // The screen presented in front takes its way out, unless one of its
        // own fields has the keyboard: that goes first.
        auto front = w->topPresentedViewController();
        if (front == w->rootViewController()) front = nullptr;
        const bool editingInFront =
            responder && front && front->isViewLoaded() && responder->isDescendantOf(front->view().get());
        if (front && !editingInFront && front->performEscape()) return DriverResult::success();
        if (responder) {
            w->endEditing(true);
            return DriverResult::success();
        }
        // A picker on screen closes with its "取消".
        if (!findAll(ViewQuery::cls("DatePicker")).empty() || !findAll(ViewQuery::cls("PickerView")).empty())
            if (tap(ViewQuery::text("取消")).ok) return DriverResult::success();
        return DriverResult::failure("nothing to close");
    }
    // Keys that mean something to the screen in front (the cropper's scale),
    // never typed into a field it covers.
    if (name == "+" || name == "-") {
        if (w->topAlert()) return DriverResult::failure("an alert is shown");
        auto front = w->topPresentedViewController();
        if (front && front != w->rootViewController() && front->performKey(name)) return DriverResult::success();
        return DriverResult::failure(name + ": nothing in front takes this key");
    }
    // A page's focused field edits as the engine's own fields do.
    if (auto web = std::dynamic_pointer_cast<WebView>(responder); web && web->hasEnginePage() && !w->topAlert()) {
        if (name != "PageUp" && name != "PageDown") {
            auto r = web->pressKeyInPage(name);
            if (r.handled) return DriverResult::success();
            // The page's field lost the focus (a link or button took it):
            // the keys scroll and move between the screen's fields again.
            if (!r.noField) return DriverResult::failure(r.error);
        }
    }
    if (hasPrefix(name, "Shift+")) {
        std::string base = name.substr(6);
        if (base != "Left" && base != "Right" && base != "Up" && base != "Down" && base != "Home" && base != "End")
            return DriverResult::failure("unknown key \"" + name + "\"");
        // Without a field it is the key itself (it scrolls).
        if (!input) return key(base, pointer);
        extendSelection(std::dynamic_pointer_cast<View>(input), *input, base);
        return DriverResult::success();
    }
    if (name == "Tab" || name == "BackTab") {
        if (w->topAlert()) return DriverResult::failure("an alert is shown");
        auto inputs = reachableInputs(*w);
        if (inputs.empty()) return DriverResult::failure("no field to move to");
        auto at = std::find(inputs.begin(), inputs.end(), responder);
        size_t i = 0;
        if (at != inputs.end()) {
            size_t here = size_t(at - inputs.begin());
            i = name == "Tab" ? (here + 1) % inputs.size() : (here + inputs.size() - 1) % inputs.size();
        } else if (name == "BackTab") {
            i = inputs.size() - 1;
        }
        if (!inputs[i]->becomeFirstResponder()) return DriverResult::failure(describeView(inputs[i]) + " refused the keyboard");
        return DriverResult::success();
    }
    if (name == "Backspace") {
        if (!input) return needInput();
        input->deleteBackward();
        return DriverResult::success();
    }
    if (name == "Delete") {
        if (!input) return needInput();
        Range sel = input->selectedRange();
        if (sel.length == 0) {
            size_t next = input->characterStep(sel.location, true);
            if (next == sel.location) return DriverResult::success();
            input->setSelectedRange({sel.location, next - sel.location});
        }
        input->deleteBackward();
        return DriverResult::success();
    }
    if (name == "Return") {
        if (!input) return needInput();
        input->typeCharacter("\n");
        return DriverResult::success();
    }
    if (name == "SelectAll") {
        if (!input) return needInput();
        input->setSelectedRange({0, input->textLength()});
        return DriverResult::success();
    }
    if (name == "Copy" || name == "Cut") {
        if (!input) return needInput();
        if (input->secureTextEntry) return DriverResult::failure("a password is not copied");
        Range sel = input->selectedRange();
        std::string text = sel.length ? utf16Substring(input->text(), sel.location, sel.length) : input->text();
        Pasteboard::general().setString(text);
        if (name == "Cut") {
            if (!sel.length) input->setSelectedRange({0, input->textLength()});
            input->deleteBackward();
        }
        return DriverResult::success();
    }
    if (name == "Paste") {
        if (!input) return needInput();
        auto text = Pasteboard::general().string();
        if (!text || text->empty()) return DriverResult::failure("the clipboard holds no text");
        // Typed in as one key press would, through the field's delegate.
        input->insertText(*text);
        return DriverResult::success();
    }
    if ((name == "Left" || name == "Right") && input) {
        Range sel = input->selectedRange();
        bool right = name == "Right";
        size_t at = sel.length ? (right ? sel.end() : sel.location) : input->characterStep(sel.location, right);
        input->setSelectedRange({at, 0});
        input->scrollCaretToVisible();
        return DriverResult::success();
    }
    // The field being edited takes Home and End to its line's start and end;
    // the page around it stays where it is.
    if ((name == "Home" || name == "End") && input) {
        Range sel = input->selectedRange();
        const bool end = name == "End";
        input->setSelectedRange({input->lineEdge(end ? sel.end() : sel.location, end), 0});
        input->scrollCaretToVisible();
        return DriverResult::success();
    }
    if (name == "Up" || name == "Down" || name == "PageUp" || name == "PageDown" || name == "Home" || name == "End" ||
        name == "Left" || name == "Right") {
        if (w->topAlert()) return DriverResult::failure("an alert is shown");
        Point at = pointer.value_or(w->bounds().center());
        if (name == "Left" || name == "Right") {
            double dx = name == "Right" ? 40 : -40;
            if (!w->wheel(at, dx, 0)) return DriverResult::failure("nothing under the pointer scrolls sideways");
            return DriverResult::success();
        }
        auto sv = w->scrollViewForKeys(at);
        if (!sv) return DriverResult::failure("nothing on screen scrolls");
        Point off = sv->contentOffset();
        Point lo = sv->minContentOffset(), hi = sv->maxContentOffset();
        double page = std::max(40.0, sv->bounds().height() - 40);
        double y = off.y;
        if (name == "Up") y -= 40;
        if (name == "Down") y += 40;
        if (name == "PageUp") y -= page;
        if (name == "PageDown") y += page;
        if (name == "Home") y = lo.y;
        if (name == "End") y = hi.y;
        y = std::clamp(y, lo.y, hi.y);
        if (y != off.y) sv->dragTo({off.x, y});
        return DriverResult::success();
    }
    return DriverResult::failure("unknown key \"" + name + "\"");
}

DriverResult Driver::pick(const std::string& file) {
    auto w = window();
    auto picker = w ? std::dynamic_pointer_cast<ImagePickerController>(w->topPresentedViewController()) : nullptr;
    if (!picker) return DriverResult::failure("no photo library is shown");
    if (file.empty()) {
        if (!picker->cancel()) return DriverResult::failure("the photo library has no one to tell");
        return DriverResult::success();
    }
    std::string error;
    if (!picker->pickFile(file, error)) return DriverResult::failure(error);
    return DriverResult::success();
}

ShareResult Driver::share(const std::string& target) {
    ShareResult r;
    auto& client = ShareClient::shared();
    const auto& shares = client.shares();
    auto open = std::find_if(shares.begin(), shares.end(), [](const auto& s) { return !s.completed; });
    if (open == shares.end()) {
        r.error = "no share is open";
        return r;
    }
    const size_t index = size_t(open - shares.begin());
    if (!client.choose(target)) {
        r.error = "the share sheet has no target \"" + target + "\"";
        return r;
    }
    r.ok = true;
    const auto& done = client.shares()[index];
    if (done.received && done.target)
        r.received = Value::object({{"platform", sharePlatformName(*done.target)},
                                    {"text", done.received->text},
                                    {"image", done.received->imageUrl},
                                    {"url", done.received->url},
                                    {"title", done.received->title}});
    return r;
}

DriverResult Driver::scroll(const ViewPtr& target, Point offset) {
    if (!target) return DriverResult::failure("no view to scroll");
    for (auto v = target; v; v = v->superview()) {
        if (auto sv = std::dynamic_pointer_cast<ScrollView>(v)) {
            if (!sv->dragTo(offset)) return DriverResult::failure(describeView(sv) + " does not scroll");
            return DriverResult::success();
        }
    }
    return DriverResult::failure(describeView(target) + " is not in a scroll view");
}

DriverResult Driver::open(const std::string& className, const Value& inputs) {
    auto w = window();
    if (!w) return DriverResult::failure("no window");
    std::string error;
    auto vc = ScreenDirectory::make(className, inputs, error);
    if (!vc) return DriverResult::failure(error);
    // A screen whose way out dismisses it is presented over whatever is in
    // front, as the program would show it; pushed, it could not be left.
    if (const auto shown = ScreenDirectory::shownAs(className); shown != ScreenDirectory::Shown::Pushed) {
        auto presenter = w->topPresentedViewController();
        if (!presenter) return DriverResult::failure("no screen to open " + className + " from");
        if (shown == ScreenDirectory::Shown::PresentedInOwnStack) {
            auto stack = NavigationController::create(vc);
            stack->setNavigationBarHidden(true);
            presenter->presentViewController(stack, false);
        } else {
            presenter->presentViewController(vc, false);
        }
        return DriverResult::success();
    }
    auto stackInFront = [&]() -> NavigationControllerPtr {
        auto top = w->topViewController();
        NavigationControllerPtr nav = std::dynamic_pointer_cast<NavigationController>(top);
        if (!nav && top) nav = top->navigationController();
        return nav;
    };
    // A screen shown over the stack without one of its own (the welcome
    // pages) is closed first, as a person would close it, so the opened
    // screen lands on a stack it can go back on.
    auto nav = stackInFront();
    for (int guard = 0; !nav && guard < 8; ++guard) {
        auto presented = w->topPresentedViewController();
        if (!presented || presented == w->rootViewController()) break;
        presented->dismissViewControllerAnimated(false);
        nav = stackInFront();
    }
    if (nav) {
        nav->pushViewController(vc, false);
    } else if (auto presenter = w->topPresentedViewController()) {
        presenter->presentViewController(vc, false);
    } else {
        return DriverResult::failure("no screen to open " + className + " from");
    }
    return DriverResult::success();
}

DriverResult Driver::pressAlertButton(const std::string& title) {
    auto w = window();
    auto a = w ? w->topAlert() : nullptr;
    if (!a) return DriverResult::failure("no alert is shown");
    if (!a->pressButton(title)) return DriverResult::failure("the alert has no button \"" + title + "\"");
    return DriverResult::success();
}

DriverResult Driver::pressAlertButton(int index) {
    auto w = window();
    auto a = w ? w->topAlert() : nullptr;
    if (!a) return DriverResult::failure("no alert is shown");
    if (!a->pressButtonAtIndex(index))
        return DriverResult::failure("the alert has no button at index " + std::to_string(index));
    return DriverResult::success();
}

namespace {

std::shared_ptr<WebView> frontWebView(const std::shared_ptr<Window>& w) {
    return w ? std::dynamic_pointer_cast<WebView>(
                   frontmost(w, [](const View& v) { return dynamic_cast<const WebView*>(&v) != nullptr; }))
             : nullptr;
}

}  // namespace

TapResult Driver::tapWebText(const std::string& text) {
    TapResult r;
    auto w = window();
    auto web = frontWebView(w);
    if (!web) {
        r.error = "no web view is shown";
        return r;
    }
    if (web->pageGone()) {
        r.error = WebView::kPageGoneError;
        return r;
    }
    w->layoutAll();
    auto rects = web->rectsOfText(text);
    Rect b = web->bounds();
    if (rects.empty()) {
        // Further down the page: scrolled to, as a person would.
        auto below = web->rectsOfText(text, false);
        if (!below.empty()) {
            auto sv = web->scrollView();
            Point o = sv->contentOffset();
            double y = o.y + below[0].y() - b.height() / 2;
            y = std::clamp(y, sv->minContentOffset().y, std::max(sv->minContentOffset().y, sv->maxContentOffset().y));
            sv->dragTo(Point{o.x, y});
            RunLoop::main().waitIdle(5);
            rects = web->rectsOfText(text);
        }
    }
    for (const Rect& rc : rects) {
        Point local{rc.x() + rc.width() / 2, rc.y() + rc.height() / 2};
        if (!b.contains(local)) continue;
        auto at = tapAt(web->convertPoint(local, nullptr));
        r.hit = at.hit;
        r.target = web;
        if (!at.ok) {
            r.error = "tap on page text \"" + text + "\": " + at.error;
        } else if (r.hit != web) {
            r.error = "tap on page text \"" + text + "\" was taken by " + describeView(r.hit);
        } else {
            r.ok = true;
        }
        return r;
    }
    r.error = "no visible page text \"" + text + "\"";
    return r;
}

Driver::WebResult Driver::runWebScript(const std::string& script) {
    WebResult r;
    auto web = frontWebView(window());
    if (!web) {
        r.error = "no web view is shown";
        return r;
    }
    if (!web->hasEnginePage()) {
        r.error = "the web view runs no page engine";
        return r;
    }
    if (web->pageGone()) {
        r.error = WebView::kPageGoneError;
        return r;
    }
    r.result = web->stringByEvaluatingJavaScriptFromString(script);
    r.ok = true;
    return r;
}

Driver::WebResult Driver::navigateWeb(const std::string& url) {
    WebResult r;
    auto w = window();
    auto web = frontWebView(w);
    if (!web) {
        r.error = "no web view is shown";
        return r;
    }
    r.allowed = web->navigate(url);
    r.ok = true;
    return r;
}

double Driver::maxAdvance() {
    const Clock& clock = RunLoop::main().clock();
    return std::max(0.0, kLatestWallTime - std::max(clock.now(), clock.wallNow()));
}

bool Driver::advance(double seconds) {
    auto& loop = RunLoop::main();
    if (!loop.clock().isManual() || !(seconds >= 0) || !std::isfinite(seconds)) return false;
    if (seconds > maxAdvance()) return false;
    loop.advance(seconds);
    return true;
}

bool Driver::idle(double timeout) { return RunLoop::main().waitIdle(timeout); }

Value Driver::screen() const {
    Value out = Value::object();
    auto w = window();
    if (!w) {
        out.set("top", Value());
        out.set("stack", Value::array());
        out.set("presented", Value::array());
        out.set("alert", Value());
        out.set("toasts", Value::array());
        return out;
    }
    auto top = w->topViewController();
    out.set("top", top ? Value(top->className()) : Value());

    Value stack = Value::array();
    if (auto nav = visibleNavigation(w->topPresentedViewController()))
        for (auto& vc : nav->viewControllers()) stack.push(vc->className());
    out.set("stack", stack);

    Value presented = Value::array();
    for (auto vc = w->rootViewController(); vc;) {
        auto p = vc->presentedViewController();
        if (!p || std::dynamic_pointer_cast<AlertBase>(p)) break;
        presented.push(p->className());
        vc = p;
    }
    out.set("presented", presented);

    if (auto a = w->topAlert()) {
        Value buttons = Value::array();
        for (auto& b : a->buttonTitles()) buttons.push(b);
        out.set("alert", Value::object({{"kind", a->alertKind() == AlertBase::Kind::Alert ? "alert" : "sheet"},
                                        {"title", a->alertTitle()},
                                        {"message", a->alertMessage()},
                                        {"buttons", buttons}}));
    } else {
        out.set("alert", Value());
    }

    Value toasts = Value::array();
    if (toastFinder())
        for (auto& t : toastFinder()(*w)) toasts.push(t);
    out.set("toasts", toasts);

    auto fr = w->firstResponder();
    out.set("responder", fr ? Value(describeView(fr)) : Value());
    return out;
}

Value Driver::tree(const ViewPtr& target) const {
    ViewPtr root = target;
    if (!root) root = window();
    if (!root) return Value();
    if (auto w = root->window()) w->layoutAll();
    return treeOf(*root);
}

DriverResult Driver::screenshot(const std::string& path) const {
    auto w = window();
    if (!w) return DriverResult::failure("no key window");
    WebView::redrawAll();
    switch (writeWindowPng(*w, path)) {
        case WindowPng::Written: return DriverResult::success();
        case WindowPng::NotDrawn: return DriverResult::failure("the window could not be drawn");
        case WindowPng::NotWritten: break;
    }
    return DriverResult::failure("cannot write " + path);
}

}  // namespace plat
