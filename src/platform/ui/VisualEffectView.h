#pragma once
// A blur laid over what lies beneath it. Nothing here blurs pixels: the view
// is drawn as a wash of the style's tint, which is what a screenshot of the
// task switcher needs to hide the content.

#include "platform/ui/View.h"

namespace plat {

enum class BlurEffectStyle { ExtraLight, Light, Dark };

class VisualEffectView : public View {
public:
    explicit VisualEffectView(BlurEffectStyle style, Rect frame = {});
    PLAT_CLASS_NAME(VisualEffectView)

    BlurEffectStyle effectStyle() const { return style_; }

private:
    BlurEffectStyle style_;
};

}  // namespace plat
