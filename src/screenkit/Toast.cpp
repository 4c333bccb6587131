#include "screenkit/Toast.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace toast {

using namespace plat;

LabelPtr makeFrame(const std::string& text, double containerWidth) {
    auto frame = std::make_shared<Label>(Rect{20, 200, containerWidth - 40, 20});
    frame->setBackgroundColor(Color::clear());
    frame->textColor = Color::clear();
    frame->font = Font::system(16);
    frame->numberOfLines = 0;
    frame->setAlpha(0);
    frame->setText(text);
    frame->sizeToFit();
    frame->accessibilityIdentifier = kFrameId;
    frame->accessibilityLabel = text;

    const double w = frame->bounds().width(), h = frame->bounds().height();
    auto pill = std::make_shared<ImageView>(Rect{-20, -5, w + 40, h + 10});
    pill->setImage(imageNamed("pub_bj11"));
    pill->setCornerRadius((h + 10) / 2);
    pill->setClipsToBounds(true);
    frame->insertSubview(pill, 0);

    auto label = std::make_shared<Label>(Rect{0, 0, w, h});
    label->setBackgroundColor(Color::clear());
    label->textColor = Color::white();
    label->font = Font::system(16);
    label->numberOfLines = 0;
    label->setText(text);
    frame->addSubview(label);
    return frame;
}

bool inSight(const View& v) {
    auto w = v.window();
    if (!w || !v.isVisibleInTree()) return false;
    Rect seen = v.convertRect(v.bounds(), nullptr).intersection(w->bounds());
    for (auto a = v.superview(); a && !seen.isEmpty(); a = a->superview())
        if (a->clipsToBounds()) seen = seen.intersection(a->convertRect(a->bounds(), nullptr));
    if (seen.isEmpty()) return false;
    // The window's child that holds the view: a screen presented later (drawn
    // over it) and covering its presenter hides it.
    ViewPtr top = std::const_pointer_cast<View>(v.shared_from_this());
    while (top->superview() && top->superview() != w) top = top->superview();
    const auto& layers = w->subviews();
    const auto at = std::find(layers.begin(), layers.end(), top);
    if (at == layers.end()) return false;
    for (auto vc = w->rootViewController(); vc; vc = vc->presentedViewController()) {
        if (std::dynamic_pointer_cast<AlertBase>(vc) || !vc->isViewLoaded()) break;
        const bool covers = vc->modalPresentationStyle != ModalPresentationStyle::OverFullScreen &&
                            vc->modalPresentationStyle != ModalPresentationStyle::OverCurrentContext;
        if (covers && std::find(at + 1, layers.end(), vc->view()) != layers.end()) return false;
    }
    return true;
}

void clearShowing(View& root) {
    ViewPtr scope = root.window() && inSight(root) ? ViewPtr(root.window()) : root.shared_from_this();
    std::vector<ViewPtr> gone;
    scope->walk([&](const ViewPtr& v) {
        if (v->accessibilityIdentifier == kFrameId || v->accessibilityIdentifier == kLayerId) gone.push_back(v);
        return true;
    });
    for (auto& v : gone) v->removeFromSuperview();
}

void fadeIn(const ViewPtr& v) {
    if (!v) return;
    AnimationOptions o;
    o.name = "HideArrow";
    o.curve = AnimationCurve::EaseOut;
    View::animate(kFadeSeconds, kFadeSeconds, o, [v] { v->setAlpha(1); });
}

void fadeOut(const ViewPtr& v) {
    if (!v) return;
    // A sheet or card fading out takes the touches meanwhile, so a quick
    // second click meant for it presses nothing behind it; a toast is
    // nothing the person answered and holds none back.
    if (v->accessibilityIdentifier != kFrameId && v->alpha() > 0.01) sheetGoes(*v, kFadeSeconds);
    AnimationOptions o;
    o.name = "ShowArrow";
    o.curve = AnimationCurve::EaseIn;
    View::animate(kFadeSeconds, 0, o, [v] { v->setAlpha(0); });
    // The timer holds the view until it has gone.
    RunLoop::main().after(kFadeSeconds, [v] { v->removeFromSuperview(); });
}

std::vector<std::string> visibleTexts(const ViewPtr& root) {
    if (!root) return {};
    return visibleTexts(*root);
}

std::vector<std::string> visibleTexts(View& root) {
    std::vector<std::string> out;
    // A toast counts from the moment it is put up, its fade-in still to come,
    // until its fade-out has run.
    auto drawn = [](const ViewPtr& v) {
        for (ViewPtr cur = v; cur; cur = cur->superview())
            if (cur->isHidden() || cur->alpha() < 0.01) return false;
        return true;
    };
    root.walk([&](const ViewPtr& v) {
        if (v->accessibilityIdentifier == kFrameId && (drawn(v) || isShownNow(*v))) out.push_back(v->accessibilityLabel);
        return true;
    });
    return out;
}

std::vector<std::string> textsInSight(View& root) {
    std::vector<std::string> out;
    root.walk([&](const ViewPtr& v) {
        if (v->accessibilityIdentifier != kFrameId) return true;
        // The frame itself fades in from nothing: its place is its host's.
        auto host = v->superview();
        if (host && inSight(*host)) {
            auto shown = visibleTexts(*v);
            out.insert(out.end(), shown.begin(), shown.end());
        }
        return true;
    });
    return out;
}

}  // namespace toast
