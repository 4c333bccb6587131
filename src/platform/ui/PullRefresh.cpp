/*
 * Turns drag calls into load requests. The header moves between Normal and Pulling as the list
 * scrolls, and enters Loading only when a drag ends past the threshold; the footer has just a
 * loading flag. Both ignore drags while loading, so each needs its finishLoading call before it
 * can ask again.
 */
#include "platform/ui/PullRefresh.h"

namespace plat {

RefreshHeaderView::RefreshHeaderView(double width) : View(Rect{0, -kHeight, width, kHeight}) {
    setBackgroundColor(Color::clear());
    statusLabel_ = std::make_shared<Label>(Rect{0, kHeight - 30, width, 20});
    statusLabel_->font = Font::system(13);
    statusLabel_->textColor = Color::gray();
    statusLabel_->textAlignment = TextAlignment::Center;
    addSubview(statusLabel_);
    setState(State::Normal);
}

void RefreshHeaderView::setState(State s) {
    state_ = s;
    switch (s) {
        case State::Normal: statusLabel_->setText("下拉刷新"); break;
        case State::Pulling: statusLabel_->setText("松开刷新"); break;
        case State::Loading: statusLabel_->setText("加载中..."); break;
    }
}

void RefreshHeaderView::scrollViewDidScroll(ScrollView& sv) {
    if (state_ == State::Loading) return;
    const double y = sv.contentOffset().y;
    // Pulling down makes the offset negative: -70 is past the trigger of 65, -60 is not.
    if (y <= -kTriggerDistance)
        setState(State::Pulling);
    else
        setState(State::Normal);
}

void RefreshHeaderView::scrollViewDidEndDragging(ScrollView& sv) {
    if (state_ == State::Loading) return;
    if (sv.contentOffset().y > -kTriggerDistance) {
        setState(State::Normal);
        return;
    }
    // State and inset are set before the delegate is told, so a delegate that finishes within the
    // call finds both to undo.
    setState(State::Loading);
    auto inset = sv.contentInset();
    inset.top = kHeight;
    sv.setContentInset(inset);
    if (auto d = delegate.lock()) d->refreshViewDidLoading(*this);
}

void RefreshHeaderView::finishLoading(ScrollView& sv) {
    // A stray call must not clear an inset the header did not set.
    if (state_ != State::Loading) return;
    auto inset = sv.contentInset();
    inset.top = 0;
    sv.setContentInset(inset);
    setState(State::Normal);
    // The list slides back over the header as the inset goes, rather than
    // leaving it showing as an empty band above the rows.
    if (sv.contentOffset().y < 0) sv.setContentOffset({sv.contentOffset().x, 0});
}

LoadMoreFooterView::LoadMoreFooterView(Rect frame) : View(frame) {
    statusLabel_ = std::make_shared<Label>(Rect{0, 0, frame.width(), frame.height()});
    statusLabel_->font = Font::system(13);
    statusLabel_->textColor = Color::gray();
    statusLabel_->textAlignment = TextAlignment::Center;
    statusLabel_->setText(kMoreText);
    addSubview(statusLabel_);
}

LoadMoreFooterView::LastPageFlag& LoadMoreFooterView::LastPageFlag::operator=(bool on) {
    on_ = on;
    owner_->showState();
    return *this;
}

void LoadMoreFooterView::showState() {
    if (loading_) return;  // the load's end tells
    statusLabel_->setText(isLastPage ? kLastPageText : kMoreText);
}

void LoadMoreFooterView::scrollViewDidEndDragging(ScrollView& sv) {
    if (loading_ || isLastPage) return;
    const double bottom = sv.contentOffset().y + sv.bounds().height();
    // With 1000 points of content, a 600-point view and a 44-point footer, loading starts from
    // offset 356. Content shorter than the view passes at offset 0.
    if (bottom < sv.contentSize().height - frame().height()) return;
    loading_ = true;
    statusLabel_->setText(kLoadingText);
    if (auto d = delegate.lock()) d->loadMoreViewDidLoading(*this);
}

void LoadMoreFooterView::finishLoading() {
    // Cleared first, as showState() leaves the text alone while loading.
    loading_ = false;
    showState();
}

}  // namespace plat
