#pragma once
// The in-process driver: finds views as a person sees them and acts on them
// through the same entry points a finger or keyboard would use (hit testing,
// the text delegate, scroll dragging, alert buttons, the run loop's clock).
// Tests use it directly; the JSON automation protocol sits on top of it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"

namespace plat {

class TextInput;
class Window;

// Which view: by visible text (a label's text, a button's current title, a
// field's text), placeholder, tag, class name or accessibility identifier;
// index picks among several matches (topmost screen first, then tree order).
struct ViewQuery {
    enum class Kind { Text, Placeholder, Tag, Id, Class };
    Kind kind = Kind::Text;
    std::string value;
    int64_t tag = 0;
    int index = 0;

    static ViewQuery text(std::string s, int index = 0) { return {Kind::Text, std::move(s), 0, index}; }
    static ViewQuery placeholder(std::string s, int index = 0) { return {Kind::Placeholder, std::move(s), 0, index}; }
    static ViewQuery tagged(int64_t t, int index = 0) { return {Kind::Tag, {}, t, index}; }
    static ViewQuery id(std::string s, int index = 0) { return {Kind::Id, std::move(s), 0, index}; }
    static ViewQuery cls(std::string s, int index = 0) { return {Kind::Class, std::move(s), 0, index}; }
    // Readable form for error messages: text "OK", tag 12 ...
    std::string describe() const;
};

struct DriverResult {
    bool ok = false;
    std::string error;
    explicit operator bool() const { return ok; }
    static DriverResult success() { return {true, {}}; }
    static DriverResult failure(std::string e) { return {false, std::move(e)}; }
};

struct TapResult : DriverResult {
    ViewPtr target;  // the view aimed at
    ViewPtr hit;     // the view that took the touch (may be an overlay)
};

struct TypeResult : DriverResult {
    size_t accepted = 0;  // characters the delegate let through
    std::string text;     // the field's text afterwards
};

struct ShareResult : DriverResult {
    // What the chosen target received ({"platform", "text", "image", "url",
    // "title"}); null when the share was cancelled.
    Value received;
};

class Driver {
public:
    // With no window, every call works on the key window of the moment.
    explicit Driver(std::shared_ptr<Window> window = nullptr);

    std::shared_ptr<Window> window() const;

    // Views matching that a person can see (shown, and not off screen or
    // clipped away by a scrolling or clipping ancestor), in search order.
    std::vector<ViewPtr> findAll(const ViewQuery& q) const;
    // The q.index-th visible match, or null.
    ViewPtr find(const ViewQuery& q) const;

    // A tap at the middle of the view's visible part, through hit testing.
    // Made only when the touch would reach the view (hit is the view or
    // inside it, or the view takes no touches and sits in hit); otherwise, or
    // when an alert is up or nothing of the view shows, nothing is touched
    // and the error names what would have taken the touch (also in hit).
    TapResult tap(const ViewPtr& view);
    TapResult tap(const ViewQuery& q);
    TapResult tapAt(Point windowPoint);

    // Types character by character through the delegate into the target (a
    // text field or text view) or, without one, the first responder.
    TypeResult type(const std::string& text, const ViewPtr& target = nullptr);
    // One edit with the whole text.
    TypeResult paste(const std::string& text, const ViewPtr& target = nullptr);

    // A finger pressed at from, moved to `to` in even steps over `seconds`
    // (time passes on the clock, so a quick drag is a flick) and lifted. One
    // shorter than kFlickSeconds is a flick of the hand: the content is left
    // moving on the clock, as a flick of the window leaves it, and the next
    // touch on it stops it; after a longer one, any scrolling it starts is
    // settled before this returns. hit is the view that took the touch (the
    // scroll view for a drag that scrolled).
    TapResult drag(Point from, Point to, double seconds = 0.3);
    static constexpr double kFlickSeconds = 0.15;
    // A press held `seconds` at p; with slideTo, the finger then moves there
    // before it is lifted (sliding off a button cancels what it holds).
    TapResult hold(Point p, double seconds, std::optional<Point> slideTo = std::nullopt);
    // The middle of what shows of the view (error when nothing does).
    std::optional<Point> aimAt(const ViewPtr& view, std::string& error) const;
    // The wheel over p by (dx, dy) points.
    DriverResult wheel(Point p, double dx, double dy);
    // A key as a person presses it: Backspace, Delete, Return, Tab, BackTab,
    // Escape, Up, Down, Left, Right, PageUp, PageDown, Home, End, Copy, Cut,
    // Paste, SelectAll, and Shift+Left, Shift+Right, Shift+Up, Shift+Down,
    // Shift+Home, Shift+End (extending the field's selection), + and - (the
    // screen in front scales its picture: the cropper's). pointer is
    // where the mouse is (keys scroll the view under it). A page's focused
    // field takes the editing keys through its engine.
    DriverResult key(const std::string& name, std::optional<Point> pointer = std::nullopt);
    static const std::vector<std::string>& keyNames();
    // The photo library in front: choose this picture file, or (empty) cancel.
    DriverResult pick(const std::string& file);
    // The open share's sheet: choose a target by title ("取消" cancels).
    ShareResult share(const std::string& target);
    // Lets time pass as a person waits: the manual clock is advanced, the
    // steady one waited for while the run loop works.
    static void letTimePass(double seconds);

    // Drags the scroll view (the target or its nearest scrolling ancestor) to an offset.
    DriverResult scroll(const ViewPtr& target, Point offset);

    // Pushes a screen that no code path opens, made by its class name from
    // its inputs (ScreenDirectory), on the navigation stack in front; with
    // none, presents it.
    DriverResult open(const std::string& className, const Value& inputs);

    // Presses a button of the alert or sheet in front.
    DriverResult pressAlertButton(const std::string& title);
    DriverResult pressAlertButton(int index);

    // The web view in front navigates to url as its page would (a link);
    // allowed is what its delegate decided.
    struct WebResult : DriverResult {
        bool allowed = false;
        std::string result;
    };
    WebResult navigateWeb(const std::string& url);
    // Taps the page content of the web view in front showing this text.
    TapResult tapWebText(const std::string& text);
    // Runs a script in the page in front; result is its text.
    WebResult runWebScript(const std::string& script);

    // Manual clock only (false otherwise, and beyond maxAdvance()).
    bool advance(double seconds);
    // The clock never passes the end of the year 9999 (wall time), so every
    // date and time conversion stays in range: how far it may move now.
    static constexpr double kLatestWallTime = 253402300799.0;
    static double maxAdvance();
    bool idle(double timeout = 30);

    // What a person sees: {"top", "stack", "presented", "alert", "toasts"}.
    Value screen() const;
    // The view tree under target (the window when null).
    Value tree(const ViewPtr& target = nullptr) const;
    DriverResult screenshot(const std::string& path) const;

    // The texts of toasts showing now; the application shell supplies how its
    // toasts are recognised. Without one, no toasts are reported.
    using ToastFinder = std::function<std::vector<std::string>(Window&)>;
    static void setToastFinder(ToastFinder f);

    // The text a query by text would match on this view, if any; a secure
    // field's text masked as the screen shows it.
    static std::optional<std::string> visibleText(const View& v);
    static std::string shownText(const TextInput& input);

private:
    std::weak_ptr<Window> fixed_;
    bool hasFixed_ = false;
};

// Short name of a view for answers: class, plus tag / id / text when set.
std::string describeView(const ViewPtr& v);

}  // namespace plat
