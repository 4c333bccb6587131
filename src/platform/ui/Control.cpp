/*
 * Turns touches on a control into state changes and events for its targets, and fills a button
 * from what is set for its current state. The touch handlers update the tracking and highlight
 * flags first and send events as their last step. A changed flag calls stateChanged, which in
 * Button runs refresh: it resolves title, colour and image, hands them to the label and image view
 * and asks for layout. Those two subviews are created on first request, so the code tests them for
 * null.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace plat {

namespace {

// As on the phone, a tracked finger still counts as inside within this many
// points around the control: a small slide off a button does not drag out of it.
constexpr double kTouchReach = 70;

// The point is in the control's own coordinates, like bounds. With bounds 100 wide from x 0, x 160
// still counts as inside and x 180 does not.
bool withinTouchReach(const Control& c, Point p) {
    Rect b = c.bounds();
    Rect reach{b.x() - kTouchReach, b.y() - kTouchReach, b.width() + 2 * kTouchReach, b.height() + 2 * kTouchReach};
    return reach.contains(p);
}

}  // namespace

// ---------------------------------------------------------------------------
// Control

Control::Control() = default;

Control::Control(Rect frame) : View(frame) {}

void Control::setEnabled(bool e) {
    if (enabled_ == e) return;
    enabled_ = e;
    // Cleared directly, not through setHighlighted, so stateChanged runs once, with both flags
    // already in place.
    if (!e) highlighted_ = false;
    stateChanged();
}

void Control::setSelected(bool s) {
    if (selected_ == s) return;
    selected_ = s;
    stateChanged();
}

void Control::setHighlighted(bool h) {
    if (highlighted_ == h) return;
    highlighted_ = h;
    stateChanged();
}

// The result is a bit mask that Button also uses as a map key, so selected and highlighted
// together form a key of their own.
unsigned Control::state() const {
    unsigned s = StateNormal;
    if (highlighted_) s |= StateHighlighted;
    if (!enabled_) s |= StateDisabled;
    if (selected_) s |= StateSelected;
    return s;
}

int Control::addTarget(Action action, uint32_t events) {
    if (!action || events == 0) return 0;
    int id = nextId_++;
    targets_.push_back({id, events, std::move(action)});
    return id;
}

void Control::removeTarget(int id) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [id](const Target& t) { return t.id == id; }),
                   targets_.end());
}

void Control::removeTargets(uint32_t events) {
    // A target loses just the given events and goes once none remain: one added for TouchDown and
    // TouchUpInside still fires on TouchUpInside after TouchDown is removed.
    for (auto& t : targets_) t.events &= ~events;
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](const Target& t) { return t.events == 0; }),
                   targets_.end());
}

size_t Control::targetCount(uint32_t events) const {
    return size_t(std::count_if(targets_.begin(), targets_.end(),
                                [events](const Target& t) { return (t.events & events) != 0; }));
}

bool Control::ownsWholeTouch() const {
    return enabled_ && (keepsTouchUntilLift ||
                        targetCount(TouchDragInside | TouchDragOutside | TouchDragEnter | TouchDragExit) > 0);
}

void Control::sendActionsForControlEvents(uint32_t events) {
    // Keeps the control alive until the loop ends. It needs a shared_ptr owner to exist already,
    // so events cannot be sent from a constructor.
    auto me = shared_from_this();
    // An action may add or remove targets, or drop the last owner of this control.
    auto targets = targets_;
    // Runs over the copy: a target removed by an earlier action still fires in this round, and one
    // added waits for the next send. A target matching several of the sent bits is called once.
    for (auto& t : targets)
        if ((t.events & events) && t.action) t.action(me);
}

void Control::touchesBegan(Point p) {
    if (!enabled_) return View::touchesBegan(p);
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    // Sent last because an action may release the control; no member is touched afterwards. The
    // other touch handlers keep the same order.
    sendActionsForControlEvents(TouchDown);
}

void Control::touchesMoved(Point p) {
    if (!enabled_ || !tracking_) return View::touchesMoved(p);
    bool inside = withinTouchReach(*this, p);
    bool crossed = inside != touchInside_;
    touchInside_ = inside;
    setHighlighted(inside);
    uint32_t events = inside ? TouchDragInside : TouchDragOutside;
    // Enter or exit is joined to the drag event in one send, so the move that first leaves the
    // reach carries TouchDragOutside and TouchDragExit together.
    if (crossed) events |= inside ? TouchDragEnter : TouchDragExit;
    sendActionsForControlEvents(events);
}

void Control::touchesEnded(Point p) {
    if (!enabled_ || !tracking_) return View::touchesEnded(p);
    tracking_ = false;
    setHighlighted(false);
    // The lift point decides, not the last move: touchInside_ is not consulted here.
    sendActionsForControlEvents(withinTouchReach(*this, p) ? TouchUpInside : TouchUpOutside);
}

void Control::touchesCancelled(Point p) {
    // Unlike the other handlers this does not test enabled_, so a control disabled during a touch
    // still ends its tracking and reports the cancel.
    if (!tracking_) return View::touchesCancelled(p);
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(TouchCancel);
}

// ---------------------------------------------------------------------------
// Button

Button::Button() = default;

Button::Button(Rect frame) : Control(frame) {}

Button::Button(ButtonType type) : type_(type) {}

// Finds the entry for a state: the exact mask first, then one simpler state, then normal; null
// when none is set. The pointer leads into the map, so it holds until that entry is erased.
template <class V>
const V* Button::resolve(const std::map<unsigned, V>& m, unsigned state) {
    auto at = [&m](unsigned s) -> const V* {
        auto it = m.find(s);
        return it == m.end() ? nullptr : &it->second;
    };
    if (auto v = at(state)) return v;
    // Selected wins over highlighted: with entries for each alone, a pressed selected button keeps
    // its selected look.
    if ((state & StateSelected) && (state & StateHighlighted))
        if (auto v = at(StateSelected)) return v;
    if (state & StateDisabled)
        if (auto v = at(StateDisabled)) return v;
    if ((state & StateHighlighted) && !(state & StateSelected))
        if (auto v = at(StateHighlighted)) return v;
    return at(StateNormal);
}

void Button::setTitle(std::optional<std::string> title, unsigned state) {
    // Without a value the entry is erased, so the state goes back to the fallbacks of resolve.
    if (title)
        titles_[state] = std::move(*title);
    else
        titles_.erase(state);
    titleLabel();
    refresh();
}

void Button::setTitleColor(std::optional<Color> color, unsigned state) {
    if (color)
        titleColors_[state] = *color;
    else
        titleColors_.erase(state);
    refresh();
}

void Button::setImage(ImagePtr image, unsigned state) {
    if (image)
        images_[state] = std::move(image);
    else
        images_.erase(state);
    imageView();
    refresh();
}

void Button::setBackgroundImage(ImagePtr image, unsigned state) {
    if (image)
        backgrounds_[state] = std::move(image);
    else
        backgrounds_.erase(state);
    refresh();
}

void Button::setAttributedTitle(std::optional<AttributedString> title, unsigned state) {
    if (title)
        attributedTitles_[state] = std::move(*title);
    else
        attributedTitles_.erase(state);
    titleLabel();
    refresh();
}

// Returns just what was set for this exact mask; currentTitle is the one that applies the
// fallbacks.
std::optional<std::string> Button::titleForState(unsigned state) const {
    auto it = titles_.find(state);
    if (it == titles_.end()) return std::nullopt;
    return it->second;
}

std::optional<Color> Button::titleColorForState(unsigned state) const {
    auto it = titleColors_.find(state);
    if (it == titleColors_.end()) return std::nullopt;
    return it->second;
}

ImagePtr Button::imageForState(unsigned state) const {
    auto it = images_.find(state);
    return it == images_.end() ? nullptr : it->second;
}

ImagePtr Button::backgroundImageForState(unsigned state) const {
    auto it = backgrounds_.find(state);
    return it == backgrounds_.end() ? nullptr : it->second;
}

std::string Button::currentTitle() const {
    if (auto a = resolve(attributedTitles_, state())) return a->text;
    auto t = resolve(titles_, state());
    return t ? *t : std::string();
}

Color Button::currentTitleColor() const {
    // A colour set for the normal state is found here for other states too, so the type's defaults
    // below, the disabled grey included, apply only when nothing resolves.
    if (auto c = resolve(titleColors_, state())) return *c;
    if (type_ == ButtonType::System) {
        if (!isEnabled()) return Color::rgb(142, 142, 147);
        return Color{0, 122 / 255.0, 1, 1};
    }
    return Color::white();
}

ImagePtr Button::currentImage() const {
    auto i = resolve(images_, state());
    return i ? *i : nullptr;
}

ImagePtr Button::currentBackgroundImage() const {
    auto i = resolve(backgrounds_, state());
    return i ? *i : nullptr;
}

std::optional<AttributedString> Button::currentAttributedTitle() const {
    if (auto a = resolve(attributedTitles_, state())) return *a;
    return std::nullopt;
}

// Tells which parts should change their look while pressed. Parts with their own entry for the
// held state are left alone, since that entry already shows the press.
Button::HeldLook Button::heldLook() const {
    HeldLook look;
    if (!isHighlighted()) return look;
    const unsigned held = state(), unheld = held & ~unsigned(StateHighlighted);
    // Nothing of its own set for the held state: the look it would have without it.
    auto same = [held, unheld](const auto& m) { return resolve(m, held) == resolve(m, unheld); };
    const bool titled = titleLabel_ && !titleLabel_->text().empty() && !titleLabel_->isHidden();
    const bool pictured = imageView_ && currentImage() && !imageView_->isHidden();
    const bool backed = currentBackgroundImage() != nullptr;
    look.darkensImage = pictured && adjustsImageWhenHighlighted && same(images_);
    look.darkensBackground = backed && adjustsImageWhenHighlighted && same(backgrounds_);
    look.fadesTitle = titled && same(titles_) && same(titleColors_) && same(attributedTitles_);
    // With no title, picture or background to alter, the button as a whole is shaded.
    look.shades = !titled && !pictured && !backed;
    return look;
}

std::shared_ptr<Label> Button::titleLabel() {
    if (!titleLabel_) {
        titleLabel_ = std::make_shared<Label>();
        titleLabel_->font = Font::system(15);
        titleLabel_->textAlignment = TextAlignment::Center;
        addSubview(titleLabel_);
        // Fills the new label from the current state. The member is assigned before this call, as
        // refresh skips a null label.
        refresh();
    }
    return titleLabel_;
}

std::shared_ptr<ImageView> Button::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        imageView_->setContentMode(ContentMode::Center);
        addSubview(imageView_);
        refresh();
    }
    return imageView_;
}

void Button::stateChanged() { refresh(); }

void Button::refresh() {
    if (titleLabel_) {
        if (auto a = currentAttributedTitle())
            titleLabel_->setAttributedText(*a);
        else
            titleLabel_->setText(currentTitle());
        titleLabel_->textColor = currentTitleColor();
    }
    if (imageView_) imageView_->setImage(currentImage());
    setNeedsLayout();
}

// The proposed size is not used: the result comes from content and insets. Picture 20 and title 50
// wide with insets of 5 each side give 80; a background 100 wide raises that to 100.
Size Button::sizeThatFits(Size size) const {
    Size img = currentImage() ? currentImage()->size() : Size{};
    Size title = titleLabel_ ? titleLabel_->sizeThatFits({0, 0}) : Size{};
    double w = img.width + title.width + contentEdgeInsets.left + contentEdgeInsets.right;
    double h = std::max(img.height, title.height) + contentEdgeInsets.top + contentEdgeInsets.bottom;
    if (auto bg = currentBackgroundImage()) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    return {w, h};
}

// Places picture and title side by side as one group, picture first. In a content width of 100, a
// picture of 20 and a title of 50 leave 30, so centred they start at 15 and 35.
void Button::layoutSubviews() {
    Rect b = bounds();
    Rect content{b.x() + contentEdgeInsets.left, b.y() + contentEdgeInsets.top,
                 b.width() - contentEdgeInsets.left - contentEdgeInsets.right,
                 b.height() - contentEdgeInsets.top - contentEdgeInsets.bottom};
    Size img = currentImage() ? currentImage()->size() : Size{};
    // A picture larger than the button is drawn into its content, not beyond it.
    img = Size{std::min(img.width, std::max(0.0, content.width())), std::min(img.height, std::max(0.0, content.height()))};
    Size title = titleLabel_ && !titleLabel_->text().empty() ? titleLabel_->sizeThatFits({0, 0}) : Size{};
    bool fill = contentHorizontalAlignment == ContentHorizontalAlignment::Fill;
    // The picture takes its width first and the title gets what remains, never below zero.
    title.width = std::min(title.width, std::max(0.0, content.width() - img.width));
    double total = img.width + title.width;
    double x = content.x();
    switch (contentHorizontalAlignment) {
        case ContentHorizontalAlignment::Center: x += (content.width() - total) / 2; break;
        case ContentHorizontalAlignment::Right: x += content.width() - total; break;
        // Left and Fill both keep the group at the content's leading edge.
        default: break;
    }
    auto yFor = [&](double h) {
        switch (contentVerticalAlignment) {
            case ContentVerticalAlignment::Top: return content.y();
            case ContentVerticalAlignment::Bottom: return content.maxY() - h;
            default: return content.y() + (content.height() - h) / 2;
        }
    };
    if (imageView_) {
        Size s = fill ? content.size : img;
        double ix = fill ? content.x() : x;
        double iy = contentVerticalAlignment == ContentVerticalAlignment::Fill ? content.y() : yFor(s.height);
        // The insets move the picture without resizing it: left 10 and right 4 shift it by 6. The
        // title's insets work the same way.
        imageView_->setFrame({ix + imageEdgeInsets.left - imageEdgeInsets.right,
                              iy + imageEdgeInsets.top - imageEdgeInsets.bottom, s.width, s.height});
    }
    if (titleLabel_) {
        titleLabel_->setFrame({x + img.width + titleEdgeInsets.left - titleEdgeInsets.right,
                               yFor(title.height) + titleEdgeInsets.top - titleEdgeInsets.bottom, title.width,
                               title.height});
    }
}

}  // namespace plat
