#pragma once
// Pull-to-refresh header and load-more footer for lists. The list's owner
// forwards its scroll view's drag calls (didScroll, didEndDragging); a pull
// past the threshold, or a drag that ends near the bottom, asks the delegate
// to load, and the owner calls finishLoading when done.

#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace plat {

class RefreshHeaderView;
class LoadMoreFooterView;

class RefreshHeaderDelegate {
public:
    virtual ~RefreshHeaderDelegate() = default;
    virtual void refreshViewDidLoading(RefreshHeaderView& header) {}
};

// Sits above the content (y = -height) of the scroll view it is added to.
class RefreshHeaderView : public View {
public:
    static constexpr double kHeight = 60;
    static constexpr double kTriggerDistance = 65;
    enum class State { Normal, Pulling, Loading };

    explicit RefreshHeaderView(double width);
    std::string className() const override { return "RefreshHeaderView"; }

    std::weak_ptr<RefreshHeaderDelegate> delegate;
    State state() const { return state_; }
    bool isLoading() const { return state_ == State::Loading; }
    const std::string& statusText() const { return statusLabel_->text(); }

    void scrollViewDidScroll(ScrollView& sv);
    void scrollViewDidEndDragging(ScrollView& sv);
    // Back to normal; the scroll view's top inset is released.
    void finishLoading(ScrollView& sv);

private:
    void setState(State s);
    State state_ = State::Normal;
    LabelPtr statusLabel_;
};

class LoadMoreFooterDelegate {
public:
    virtual ~LoadMoreFooterDelegate() = default;
    virtual void loadMoreViewDidLoading(LoadMoreFooterView& footer) {}
};

// A table's footer view; asks for the next page when a drag ends within its
// height of the bottom, unless isLastPage.
class LoadMoreFooterView : public View {
public:
    static constexpr double kHeight = 44;

    explicit LoadMoreFooterView(Rect frame);
    std::string className() const override { return "LoadMoreFooterView"; }

    std::weak_ptr<LoadMoreFooterDelegate> delegate;
    bool isLastPage = false;
    bool isLoading() const { return loading_; }

    void scrollViewDidEndDragging(ScrollView& sv);
    void finishLoading();

private:
    bool loading_ = false;
    LabelPtr statusLabel_;
};

}  // namespace plat
