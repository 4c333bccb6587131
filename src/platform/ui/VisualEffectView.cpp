/*
 * Picks a fixed tint for the blur style and sets it once, at construction, as the view's
 * background.
 */
#include "platform/ui/VisualEffectView.h"

namespace plat {

namespace {

Color tintOf(BlurEffectStyle style) {
    switch (style) {
        case BlurEffectStyle::ExtraLight: return Color::rgb(247, 247, 247);
        case BlurEffectStyle::Light: return Color::rgb(230, 230, 230);
        case BlurEffectStyle::Dark: return Color::rgb(40, 40, 40);
    }
    // Reached only by a value outside the three enumerators, which would otherwise run off the end
    // without a return.
    return Color::white();
}

}  // namespace

VisualEffectView::VisualEffectView(BlurEffectStyle style, Rect frame) : View(frame), style_(style) {
    setBackgroundColor(tintOf(style));
}

}  // namespace plat
