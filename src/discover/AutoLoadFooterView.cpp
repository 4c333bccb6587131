/*
 * Turns forwarded scroll events into load requests. scrollViewDidScroll works out how much of the
 * footer is in view, setState switches label and spinner and tells the delegate, and the
 * delegate's side calls endLoading when the load is over. Setting isLastPage calls back into the
 * footer and blocks setState until the flag is cleared.
 */
#include "discover/AutoLoadFooterView.h"


using namespace plat;

AutoLoadFooterView::LastPageFlag& AutoLoadFooterView::LastPageFlag::operator=(bool on) {
    // Stored before the owner is told, because lastPageChanged reads the flag back.
    on_ = on;
    owner_->lastPageChanged();
    return *this;
}

AutoLoadFooterView::AutoLoadFooterView(double width) : View(Rect{0, 0, width, kHeight}) {
    setBackgroundColor(Color::clear());
    spinner_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::Gray);
    spinner_->setCenter({width / 2, kHeight / 2});
    addSubview(spinner_);
    label_ = std::make_shared<Label>(Rect{0, 0, width, kHeight});
    label_->font = Font::system(16);
    label_->textColor = Color::rgb(27, 152, 252);
    label_->setBackgroundColor(Color::clear());
    label_->textAlignment = TextAlignment::Center;
    label_->setText(kMoreText);
    addSubview(label_);
    // Stays hidden until updateVisibility has compared the rows with the list's height.
    setHidden(true);
}

void AutoLoadFooterView::updateVisibility(ScrollView& sv) {
    // The footer is the table's footer view: its top is where the rows end.
    setHidden(!(frame().y() > sv.bounds().height()));
}

void AutoLoadFooterView::scrollViewDidScroll(ScrollView& sv) {
    updateVisibility(sv);
    // A running load is left alone here, so scrolling the footer out of view does not reset it.
    if (isHidden() || isLastPage || state_ == State::Loading) return;
    // Height of the footer in view: offset 500 plus a list 400 high reaches 900, so a footer
    // starting at 880 shows 20.
    const double inView = sv.contentOffset().y + sv.bounds().height() - frame().y();
    if (inView <= 0) {
        setState(State::Normal, &sv);
        return;
    }
    // Scrolling that is not a drag, such as coasting, starts no load.
    if (!sv.isDragging()) return;
    setState(inView < kHeight ? State::Pulling : State::Ready, &sv);
}

void AutoLoadFooterView::setState(State s, ScrollView* sv) {
    if (isLastPage) return;
    // This footer does not wait for the finger to let go.
    if (s == State::Pulling || s == State::Ready) s = State::Loading;
    // Pulling and Ready have become Loading by now, so further drag events stop here and the
    // delegate hears of each load once.
    if (s == state_) return;
    // Stored before the delegate is called, so a delegate that calls endLoading straight away
    // finds Loading and gets back to Normal.
    state_ = s;
    if (s == State::Loading) {
        label_->setText("");
        spinner_->startAnimating();
        if (auto d = delegate.lock()) d->footerDidStartLoading(*this);
    } else {
        label_->font = Font::system(16);
        label_->setText(kMoreText);
        spinner_->stopAnimating();
    }
}

void AutoLoadFooterView::endLoading() {
    // setState does nothing on the last page, so the state and spinner are reset here and the
    // closing text stays.
    if (isLastPage) {
        state_ = State::Normal;
        spinner_->stopAnimating();
        return;
    }
    setState(State::Normal, nullptr);
}

void AutoLoadFooterView::lastPageChanged() {
    if (isLastPage) {
        state_ = State::Normal;
        spinner_->stopAnimating();
        label_->font = Font::system(13);
        label_->setText(kLastPageText);
    } else {
        label_->font = Font::system(16);
        // Clearing the flag during a load keeps the label empty, leaving the spinner alone in
        // view.
        label_->setText(state_ == State::Loading ? "" : kMoreText);
    }
}
