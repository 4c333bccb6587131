#pragma once
// Controls with target-actions per event, and buttons with per-state looks.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/media/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace plat {

class Control;
using ControlPtr = std::shared_ptr<Control>;

// Bit flags, combinable.
enum ControlEvents : uint32_t {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x00000FFFu,
    AllEditingEvents = 0x000F0000u,
    AllEvents = 0xFFFFFFFFu,
};

// Bit flags: highlighted 1, disabled 2, selected 4; normal is 0.
enum ControlState : unsigned {
    StateNormal = 0,
    StateHighlighted = 1,
    StateDisabled = 2,
    StateSelected = 4,
};

enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

class Control : public View {
public:
    using Action = std::function<void(const ViewPtr& sender)>;

    Control();
    explicit Control(Rect frame);
    std::string className() const override { return "Control"; }

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    unsigned state() const;

    ContentHorizontalAlignment contentHorizontalAlignment = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment contentVerticalAlignment = ContentVerticalAlignment::Center;

    // Returns an id for removeTarget. Actions run in the order added.
    int addTarget(Action action, uint32_t events);
    // A member of the target, held weakly when shared; it takes the sender
    // (shared_ptr or pointer to any view kind) or nothing.
    template <class T, class C, class R, class... A>
    int addTarget(T* target, R (C::*method)(A...), uint32_t events) {
        return addTarget(bindTarget<View>(target, method), events);
    }
    void removeTarget(int id);
    // Removes every action for any of these events.
    void removeTargets(uint32_t events);
    void removeAllTargets() { targets_.clear(); }
    size_t targetCount(uint32_t events = AllEvents) const;
    void sendActionsForControlEvents(uint32_t events);

    // A press that begins on it stays its own until the finger lifts,
    // whichever way the finger goes: no scroll view, swipe back or gesture
    // around it takes the touch away. Set here, or implied by any action for
    // the drag events: a control that follows the finger in and out of itself
    // decides itself what a drag means (lifted inside or outside).
    bool keepsTouchUntilLift = false;
    bool ownsWholeTouch() const;

    // A disabled control passes touches on up the chain.
    void touchesBegan(Point p) override;
    // A tracked finger moving: drag inside / outside, enter / exit on crossing the edge.
    void touchesMoved(Point p) override;
    void touchesEnded(Point p) override;
    void touchesCancelled(Point p) override;

protected:
    virtual void stateChanged() {}

private:
    struct Target {
        int id;
        uint32_t events;
        Action action;
    };
    std::vector<Target> targets_;
    int nextId_ = 1;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touchInside_ = false;
};

enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

class Button : public Control {
public:
    Button();
    explicit Button(Rect frame);
    explicit Button(ButtonType type);
    static std::shared_ptr<Button> withType(ButtonType type) { return std::make_shared<Button>(type); }
    std::string className() const override { return "Button"; }

    ButtonType buttonType() const { return type_; }

    void setTitle(std::optional<std::string> title, unsigned state = StateNormal);
    void setTitleColor(std::optional<Color> color, unsigned state = StateNormal);
    void setImage(ImagePtr image, unsigned state = StateNormal);
    void setBackgroundImage(ImagePtr image, unsigned state = StateNormal);
    void setAttributedTitle(std::optional<AttributedString> title, unsigned state = StateNormal);

    // Exactly what was set for a state (no fallback).
    std::optional<std::string> titleForState(unsigned state) const;
    std::optional<Color> titleColorForState(unsigned state) const;
    ImagePtr imageForState(unsigned state) const;
    ImagePtr backgroundImageForState(unsigned state) const;

    // For the current state, as the platform resolves it: the exact state,
    // then selected, then disabled (or highlighted), then normal.
    std::string currentTitle() const;
    Color currentTitleColor() const;
    ImagePtr currentImage() const;
    ImagePtr currentBackgroundImage() const;
    std::optional<AttributedString> currentAttributedTitle() const;

    // Created on first use; their text and image follow the current state.
    std::shared_ptr<Label> titleLabel();
    std::shared_ptr<ImageView> imageView();
    // The same once made, else null; never made by asking.
    const Label* existingTitleLabel() const { return titleLabel_.get(); }
    const ImageView* existingImageView() const { return imageView_.get(); }

    // How a held button shows that it is held, beyond what was set for the
    // highlighted state, as the phone draws it: a picture darkens and the
    // title fades where the highlighted state shows the same as the state
    // without it; a button drawing none of these is shaded over its bounds.
    struct HeldLook {
        bool darkensImage = false, darkensBackground = false, fadesTitle = false, shades = false;
        bool any() const { return darkensImage || darkensBackground || fadesTitle || shades; }
    };
    HeldLook heldLook() const;

    EdgeInsets contentEdgeInsets;
    EdgeInsets titleEdgeInsets;
    EdgeInsets imageEdgeInsets;
    bool adjustsImageWhenHighlighted = true;
    bool adjustsImageWhenDisabled = true;
    bool showsTouchWhenHighlighted = false;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;

protected:
    void stateChanged() override;

private:
    template <class V>
    static const V* resolve(const std::map<unsigned, V>& m, unsigned state);
    void refresh();

    ButtonType type_ = ButtonType::Custom;
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, ImagePtr> images_;
    std::map<unsigned, ImagePtr> backgrounds_;
    std::map<unsigned, AttributedString> attributedTitles_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
};

using ButtonPtr = std::shared_ptr<Button>;

}  // namespace plat
