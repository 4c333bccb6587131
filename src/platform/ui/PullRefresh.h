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
    static constexpr const char* kMoreText = "上拉加载更多";
    static constexpr const char* kLoadingText = "加载中...";
    static constexpr const char* kLastPageText = "没有更多了";

    explicit LoadMoreFooterView(Rect frame);
    std::string className() const override { return "LoadMoreFooterView"; }

    // Reads like a flag; setting it also changes the text at once, since a
    // list usually learns it is on its last page after its loading has ended.
    class LastPageFlag {
    public:
        explicit LastPageFlag(LoadMoreFooterView* owner) : owner_(owner) {}
        LastPageFlag(const LastPageFlag&) = delete;
        LastPageFlag& operator=(const LastPageFlag&) = delete;
        LastPageFlag& operator=(bool on);
        operator bool() const { return on_; }

    private:
        LoadMoreFooterView* owner_;
        bool on_ = false;
    };

    std::weak_ptr<LoadMoreFooterDelegate> delegate;
    LastPageFlag isLastPage{this};
    bool isLoading() const { return loading_; }
    const std::string& statusText() const { return statusLabel_->text(); }

    void scrollViewDidEndDragging(ScrollView& sv);
    void finishLoading();

private:
    void showState();
    bool loading_ = false;
    LabelPtr statusLabel_;
};

}  // namespace plat
