/*
 * Keeps the fill as wide as the progress's share of the bar, both when the progress changes and at
 * each layout.
 */
#include "platform/ui/ProgressView.h"

#include <algorithm>

namespace plat {

ProgressView::ProgressView(Rect frame) : View(frame) {
    setBackgroundColor(Color::rgb(220, 220, 220));
    fill_ = std::make_shared<View>(Rect{0, 0, 0, frame.height()});
    fill_->setBackgroundColor(Color::rgb(0, 122, 255));
    addSubview(fill_);
}

void ProgressView::setProgress(double p, bool animated) {
    // Stored before apply reads it; 1.2 is kept as 1.
    progress_ = std::clamp(p, 0.0, 1.0);
    auto apply = [this] { fill_->setFrame(Rect{0, 0, W() * progress_, H()}); };
    if (animated) View::animate(0.25, apply);
    else apply();
}

void ProgressView::layoutSubviews() { fill_->setFrame(Rect{0, 0, W() * progress_, H()}); }

}  // namespace plat
