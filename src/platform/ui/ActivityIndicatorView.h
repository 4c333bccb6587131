#pragma once
// The spinner. It is drawn as twelve spokes; while animating it records an
// endless rotation so the renderer and tests can see it turning.

#include <optional>

#include "platform/ui/View.h"

namespace plat {

enum class ActivityIndicatorViewStyle { WhiteLarge, White, Gray };

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    explicit ActivityIndicatorView(Rect frame);
    PLAT_CLASS_NAME(ActivityIndicatorView)

    ActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    // Sizes the view as the style does (37 points large, else 20).
    void setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s);
    std::optional<Color> color() const { return color_; }
    void setColor(std::optional<Color> c);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // Hidden while stopped (on by default, so a new spinner is hidden).
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);

protected:
    void boundsSizeChanged(Size oldSize) override { drawSpokes(); }

private:
    void drawSpokes();
    ActivityIndicatorViewStyle style_;
    std::optional<Color> color_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
};

using ActivityIndicatorViewPtr = std::shared_ptr<ActivityIndicatorView>;

}  // namespace plat
