/*
 * Holds the pieces the sign-in and recovery screens share: field set-up, backgrounds, nib pages, a
 * clear title bar, timers and small rules for field edits. The functions keep no state of their
 * own; they work on the screen, field or timer handed to them. recoveryLook shows how the layout
 * parts combine: backgrounds first, then bar and page, and the bar raised last.
 */
#include "earlier/account/EntryParts.h"

#include <functional>
#include <memory>
#include <string>

#include "earlier/account/RegisterPages.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "screenkit/AccountForms.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;

namespace earlier::entry {

void setUpEntry(TextField& f, const std::shared_ptr<TextFieldDelegate>& delegate, bool numbers) {
    f.clearButtonMode = TextFieldViewMode::WhileEditing;
    // Without numbers the field's keyboard type stays as it was; it is not reset.
    if (numbers) f.keyboardType = KeyboardType::NumbersAndPunctuation;
    f.setDelegate(delegate);
}

// The picture behind a screen, filling the view.
void addBackground(View& root, const std::string& name) {
    auto bg = std::make_shared<ImageView>(root.bounds());
    bg->setImage(imageNamed(name));
    bg->setContentMode(ContentMode::ScaleAspectFill);
    bg->setClipsToBounds(true);
    root.addSubview(bg);
}

// The nib page sized to the view, its background clear.
ViewPtr addPage(View& parent, int32_t tag, Rect frame) {
    ensureFirstAccountPages();
    auto p = YTBaseViewController::loadXIB("RegisterXIB", tag);
    // A plain view stands in when the nib has no page of that tag, so callers get a page in either
    // case, though then without the tagged fields.
    if (!p) p = std::make_shared<View>(frame);
    p->setFrame(frame);
    p->setBackgroundColor(Color::clear());
    parent.addSubview(p);
    return p;
}

// The screens' see-through bar: back, the title in white.
ViewPtr clearBar(YTBaseViewController& screen, const std::string& title) {
    auto bar = screen.addNav(title, YTBaseViewController::kLeftBack, YTBaseViewController::kNone);
    bar->setBackgroundColor(Color::clear());
    screen.nav_leftBtn->setImage(imageNamed("icon_fhano"));
    screen.nav_fengexiaLab->setAlpha(0);
    screen.titleLab->textColor = Color::white();
    screen.view()->addSubview(bar);
    return bar;
}

// A field that was not found reads as empty text.
std::string fieldText(const std::shared_ptr<TextField>& f) { return f ? f->text() : std::string(); }

// A repeating timer that does not keep its screen alive: once the screen is gone, the next tick
// ends the timer. The tick must use the controller it is given; capturing a shared pointer to the
// screen would defeat this.
std::shared_ptr<Timer> weakTimer(const std::shared_ptr<ViewController>& screen, double interval,
                                 std::function<void(ViewController&)> tick) {
    std::weak_ptr<ViewController> weak = screen;
    return RunLoop::main().scheduleTimer(interval, true, [weak, tick](Timer& t) {
        if (auto s = weak.lock()) tick(*s);
        else t.invalidate();
    });
}

// Takes the caller's own pointer and clears it, so a second call does nothing.
void stop(std::shared_ptr<Timer>& t) {
    if (t) t->invalidate();
    t.reset();
}

}  // namespace earlier::entry

namespace earlier {

std::string regionTitle() {
    const Value country = account::storedCountry();
    if (!country.isObject()) return "选择你所在的国家或地区";
    return "+" + country["code"].stringValue() + "  " + country["chinese"].stringValue();
}

bool cappedEditAllowed(Range range, const std::string& replacement, size_t cap) {
    // Deleting always works, so a long paste can be taken back.
    if (replacement.empty()) return true;
    // Only the start of the edit counts: with a cap of 11, an insertion at 10 passes and one at 11
    // is refused.
    return range.location < cap;
}

void toggleSecret(TextField& field, Button& toggle) {
    // A selected toggle means the text is readable, so the tap hides it and deselects the toggle;
    // otherwise the reverse.
    const bool shown = toggle.isSelected();
    field.secureTextEntry = shown;
    toggle.setSelected(!shown);
}

}  // namespace earlier

namespace earlier::entry {

void recoveryLook(YTBaseViewController& screen, int32_t pageTag, ViewPtr& pageOut) {
    auto root = screen.view();
    addBackground(*root, "login_bj");
    addBackground(*root, "bg_wmap");
    auto bar = clearBar(screen, "忘记密码");
    pageOut = addPage(*root, pageTag, root->bounds());
    // The page covers the whole view and was added after the bar, so without this it would lie
    // over the back button.
    root->bringSubviewToFront(bar);
}

}  // namespace earlier::entry
