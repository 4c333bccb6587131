/*
 * Draws a wheel of twelve spokes as shape layers and turns the whole view with one endless
 * animation. drawSpokes rebuilds the layers from the current bounds, style and colour, so a change
 * to one of these has to run it again. Starting and stopping leave the spokes alone and work
 * through the animation and the hidden flag.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace plat {

namespace {
const char* const kSpinKey = "spin";

double sideFor(ActivityIndicatorViewStyle s) { return s == ActivityIndicatorViewStyle::WhiteLarge ? 37 : 20; }
}  // namespace

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect(0, 0, sideFor(style), sideFor(style))), style_(style) {
    setUserInteractionEnabled(false);
    setHidden(true);
    drawSpokes();
}

ActivityIndicatorView::ActivityIndicatorView(Rect frame) : View(frame), style_(ActivityIndicatorViewStyle::White) {
    setUserInteractionEnabled(false);
    setHidden(true);
    drawSpokes();
}

// The centre stays put: a 20-point spinner at 0,0 made WhiteLarge moves to -8.5,-8.5 with side 37.
// White to Gray keeps side 20, so redrawing in the new colour cannot be left to a size change.
void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle s) {
    style_ = s;
    Rect f = frame();
    double side = sideFor(s);
    setFrame({f.midX() - side / 2, f.midY() - side / 2, side, side});
    drawSpokes();
}

void ActivityIndicatorView::setColor(std::optional<Color> c) {
    color_ = c;
    drawSpokes();
}

void ActivityIndicatorView::drawSpokes() {
    removeAllShapeLayers();
    Color base = color_.value_or(style_ == ActivityIndicatorViewStyle::Gray ? Color::gray() : Color::white());
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    if (r <= 0) return;
    Point c{b.width() / 2, b.height() / 2};
    for (int i = 0; i < 12; ++i) {
        // Spoke 0 points up and the rest follow clockwise, 30 degrees apart; alpha falls from the
        // full base alpha at spoke 0 to 0.3125 of it at spoke 11.
        double a = i * std::numbers::pi / 6;
        ShapeLayer s;
        s.frame = {0, 0, b.width(), b.height()};
        s.path = {{c.x + std::sin(a) * r * 0.5, c.y - std::cos(a) * r * 0.5}, {c.x + std::sin(a) * r, c.y - std::cos(a) * r}};
        // Spokes fade behind the leading one.
        s.strokeColor = base.withAlpha(base.a * (0.25 + 0.75 * (12 - i) / 12.0));
        s.lineWidth = std::max(1.5, r / 5);
        s.lineCap = "round";
        addShapeLayer(s);
    }
}

void ActivityIndicatorView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    KeyframeAnimation spin;
    spin.keyPath = "transform";
    // A full turn has the same matrix as no turn, so the half turn between them gives the
    // animation something to move through.
    spin.values = {AffineTransform::identity(), AffineTransform::rotation(std::numbers::pi),
                   AffineTransform::rotation(2 * std::numbers::pi)};
    spin.duration = 1;
    spin.curve = AnimationCurve::Linear;
    spin.repeatCount = std::numeric_limits<double>::infinity();
    addAnimation(spin, kSpinKey);
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    removeAnimation(kSpinKey);
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    // While animating, the choice is only stored; stopAnimating applies it.
    hidesWhenStopped_ = h;
    if (!animating_) setHidden(h);
}

}  // namespace plat
