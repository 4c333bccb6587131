/*
 * Shows page dots as subviews and changes the page on a tap. Each setter stores its value and
 * calls rebuild, which discards the old dots and makes new ones from the current fields and
 * bounds. Until a shared_ptr owns the control, rebuild only requests layout, and layoutSubviews
 * calls it again later.
 */
#include "platform/ui/PageControl.h"

#include <algorithm>

#include "platform/ui/ImageView.h"

namespace plat {

PageControl::PageControl() = default;

PageControl::PageControl(Rect frame) : Control(frame) {}

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(0, n);
    // Going from 5 pages to 3 with page 4 current leaves page 2. The inner max keeps the upper
    // bound at 0 when there are no pages, as clamp needs bounds in order.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    rebuild();
}

void PageControl::setCurrentPage(int page) {
    current_ = std::clamp(page, 0, std::max(0, pages_ - 1));
    rebuild();
}

void PageControl::setHidesForSinglePage(bool h) {
    hidesForSinglePage_ = h;
    rebuild();
}

void PageControl::setPageIndicatorTintColor(std::optional<Color> c) {
    otherColor_ = c;
    rebuild();
}

void PageControl::setCurrentPageIndicatorTintColor(std::optional<Color> c) {
    currentColor_ = c;
    rebuild();
}

void PageControl::setPageImage(ImagePtr img) {
    otherImage_ = std::move(img);
    rebuild();
}

void PageControl::setCurrentPageImage(ImagePtr img) {
    currentImage_ = std::move(img);
    rebuild();
}

void PageControl::setDotDiameter(double d) {
    diameter_ = std::max(0.0, d);
    rebuild();
}

void PageControl::setDotSpacing(double s) {
    spacing_ = std::max(0.0, s);
    rebuild();
}

Size PageControl::sizeForNumberOfPages(int pages) const {
    if (pages <= 0) return {0, 0};
    // Gaps lie only between dots: 3 pages at diameter 7 and spacing 9 take 21 + 18 = 39.
    return {diameter_ * pages + spacing_ * (pages - 1), diameter_};
}

void PageControl::rebuild() {
    // Views cannot be added before the control is owned; layout catches up.
    if (weak_from_this().expired()) {
        setNeedsLayout();
        return;
    }
    for (auto& d : dots_) d->removeFromSuperview();
    dots_.clear();
    if (pages_ <= 0 || (hidesForSinglePage_ && pages_ == 1)) return;
    Size total = sizeForNumberOfPages(pages_);
    Rect b = bounds();
    double x = (b.width() - total.width) / 2, y = (b.height() - diameter_) / 2;
    for (int i = 0; i < pages_; ++i) {
        bool current = i == current_;
        ImagePtr img = current ? currentImage_ : otherImage_;
        ViewPtr dot;
        if (img) {
            auto iv = std::make_shared<ImageView>();
            iv->setImage(img);
            dot = iv;
        } else {
            dot = std::make_shared<View>();
            dot->setCornerRadius(diameter_ / 2);
            dot->setBackgroundColor(current ? currentColor_.value_or(Color::white())
                                            : otherColor_.value_or(Color::white(1, 0.2)));
        }
        dot->setUserInteractionEnabled(false);
        dot->setFrame({x + i * (diameter_ + spacing_), y, diameter_, diameter_});
        addSubview(dot);
        dots_.push_back(dot);
    }
}

void PageControl::layoutSubviews() { rebuild(); }

void PageControl::touchesEnded(Point p) {
    if (!isEnabled()) return Control::touchesEnded(p);
    // Keeps the control alive to the end of this method, even if an action handler releases its
    // last other owner.
    auto keep = shared_from_this();
    int before = current_;
    if (pages_ > 0) {
        Size total = sizeForNumberOfPages(pages_);
        // In a control 100 wide with 3 dots of default size, the row starts at 30.5. With page 1
        // current, the middle is 30.5 + 16 + 3.5 = 50, so a tap at 49 goes back and one at 50 goes
        // on.
        double currentMid = (bounds().width() - total.width) / 2 + current_ * (diameter_ + spacing_) + diameter_ / 2;
        int page = p.x < currentMid ? current_ - 1 : current_ + 1;
        setCurrentPage(page);
    }
    Control::touchesEnded(p);
    // At the first or last page the clamp undoes the step, so no event is sent.
    if (current_ != before) sendActionsForControlEvents(ValueChanged);
}

}  // namespace plat
