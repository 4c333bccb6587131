/*
 * Lays a cover over a view, with a centred box holding two labels, and fades the whole by its
 * alpha. The mode, text and dimming fields are read only in layoutSubviews, which show() runs at
 * once, so a later change to them needs another layout pass. Hiding ends in done(), which reads
 * removeFromSuperViewOnHide at that moment.
 */
#include "platform/ui/ProgressIndicator.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"

namespace plat {

ProgressIndicator::ProgressIndicator(const ViewPtr& view)
    : View(view ? Rect{0, 0, view->bounds().width(), view->bounds().height()} : Rect{}) {
    // Starts clear and at alpha 0, so adding it to a view shows nothing until show().
    setBackgroundColor(Color::clear());
    setAlpha(0);
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(Color::black().withAlpha(0.8));
    box_->setCornerRadius(10);
    addSubview(box_);
    label_ = std::make_shared<Label>();
    label_->textColor = Color::white();
    label_->font = Font::boldSystem(16);
    label_->textAlignment = TextAlignment::Center;
    box_->addSubview(label_);
    details_ = std::make_shared<Label>();
    details_->textColor = Color::white();
    details_->font = Font::boldSystem(12);
    details_->textAlignment = TextAlignment::Center;
    details_->numberOfLines = 0;
    box_->addSubview(details_);
}

std::shared_ptr<ProgressIndicator> ProgressIndicator::showOn(const ViewPtr& view, bool animated) {
    if (!view) return nullptr;
    auto p = std::make_shared<ProgressIndicator>(view);
    view->addSubview(p);
    p->show(animated);
    return p;
}

std::shared_ptr<ProgressIndicator> ProgressIndicator::indicatorFor(const ViewPtr& view) {
    if (!view) return nullptr;
    const auto& subs = view->subviews();
    // Later subviews are drawn over earlier ones, so the search runs from the back.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto p = std::dynamic_pointer_cast<ProgressIndicator>(*it)) return p;
    return nullptr;
}

bool ProgressIndicator::hideOn(const ViewPtr& view, bool animated) {
    auto p = indicatorFor(view);
    if (!p) return false;
    // Set before hide(), because an unanimated hide runs done() before it returns.
    p->removeFromSuperViewOnHide = true;
    p->hide(animated);
    return true;
}

void ProgressIndicator::layoutSubviews() {
    if (dimBackground)
        setBackgroundColor(Color::black().withAlpha(0.4));
    else
        setBackgroundColor(Color::clear());
    label_->setText(labelText);
    details_->setText(detailsLabelText);
    const double pad = 20, maxW = std::max(0.0, bounds().width() - 40);
    Size ls = label_->sizeThatFits({maxW, 1e6});
    Size ds = details_->sizeThatFits({maxW, 1e6});
    double contentW = std::max(ls.width, ds.width);
    // A 60 x 20 label without details, in Indeterminate mode, gives content 60 wide and 20 + 37 +
    // 4 = 61 high, so a box of 100 x 101.
    double contentH = ls.height + (ds.height > 0 ? ds.height + 4 : 0);
    ViewPtr top = mode == Mode::CustomView ? customView : nullptr;
    if (top) {
        if (top->superview().get() != box_.get()) box_->addSubview(top);
        contentW = std::max(contentW, top->bounds().width());
        contentH += top->bounds().height() + (ls.height > 0 ? 4 : 0);
    } else if (mode == Mode::Indeterminate) {
        contentW = std::max(contentW, 37.0);
        contentH += 37 + (ls.height > 0 ? 4 : 0);
    }
    double boxW = contentW + 2 * pad, boxH = contentH + 2 * pad;
    box_->setFrame({(bounds().width() - boxW) / 2, (bounds().height() - boxH) / 2, boxW, boxH});
    double y = pad;
    if (top) {
        top->setFrame({(boxW - top->bounds().width()) / 2, y, top->bounds().width(), top->bounds().height()});
        y += top->bounds().height() + 4;
    } else if (mode == Mode::Indeterminate) {
        y += 37 + 4;
    }
    // In that example y is 20 + 37 + 4 = 61, and the label ends at 81, one pad above the box's
    // foot.
    label_->setFrame({pad, y, contentW, ls.height});
    details_->setFrame({pad, y + ls.height + 4, contentW, ds.height});
}

void ProgressIndicator::show(bool animated) {
    // Makes any delayed hide still waiting find a newer generation and do nothing.
    ++hideGeneration_;
    showing_ = true;
    setNeedsLayout();
    // Laid out before the animation block, so that only the alpha fades and the box does not move
    // into place.
    layoutIfNeeded();
    if (animated) {
        View::animate(kFadeSeconds, [this] { setAlpha(1); });
    } else {
        setAlpha(1);
    }
}

void ProgressIndicator::hide(bool animated) {
    // A repeated hide stops here, so done() runs once for each showing.
    if (!showing_) return;
    showing_ = false;
    if (!animated) {
        setAlpha(0);
        done();
        return;
    }
    // Held by the completion, so the indicator lives until its fade ends.
    auto self = std::static_pointer_cast<ProgressIndicator>(weak_from_this().lock());
    View::animate(kFadeSeconds, [this] { setAlpha(0); }, [self](bool) {
        if (self) self->done();
    });
}

void ProgressIndicator::hide(bool animated, double afterDelay) {
    auto self = std::static_pointer_cast<ProgressIndicator>(weak_from_this().lock());
    // Without a shared owner nothing could keep it alive through the delay, so it hides at once.
    if (!self) return hide(animated);
    // If this is 1 and show() runs before the delay is up, the timer finds 2 and leaves the
    // indicator showing.
    uint64_t gen = hideGeneration_;
    RunLoop::main().after(afterDelay, [self, animated, gen] {
        // Shown again meanwhile: that showing wins.
        if (self->hideGeneration_ == gen) self->hide(animated);
    });
}

void ProgressIndicator::done() {
    if (removeFromSuperViewOnHide) removeFromSuperview();
}

}  // namespace plat
