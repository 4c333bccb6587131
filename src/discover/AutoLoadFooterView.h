#pragma once
// The featured-lines list's load-more footer: 40 high under the last row,
// shown only while the rows are taller than the list. Dragging its top edge
// into view starts loading at once; on the last page it shows the closing
// line and ignores every drag.

#include <memory>
#include <string>

#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class AutoLoadFooterView;

class AutoLoadFooterDelegate {
public:
    virtual ~AutoLoadFooterDelegate() = default;
    virtual void footerDidStartLoading(AutoLoadFooterView& footer) {}
};

class AutoLoadFooterView : public plat::View {
public:
    static constexpr double kHeight = 40;
    static constexpr const char* kMoreText = "加载更多数据";
    static constexpr const char* kLastPageText = "遇见你,是这趟旅途最美的开始";
    enum class State { Normal, Pulling, Ready, Loading };

    explicit AutoLoadFooterView(double width);
    PLAT_CLASS_NAME(AutoLoadFooterView)

    // Reads like a flag; setting it also changes the footer's look at once.
    class LastPageFlag {
    public:
        explicit LastPageFlag(AutoLoadFooterView* owner) : owner_(owner) {}
        LastPageFlag(const LastPageFlag&) = delete;
        LastPageFlag& operator=(bool on);
        operator bool() const { return on_; }

    private:
        AutoLoadFooterView* owner_;
        bool on_ = false;
    };
    LastPageFlag isLastPage{this};

    // Held weakly.
    std::weak_ptr<AutoLoadFooterDelegate> delegate;

    State state() const { return state_; }
    bool isLoading() const { return state_ == State::Loading; }
    const std::string& text() const { return label_->text(); }
    const plat::LabelPtr& label() const { return label_; }
    const std::shared_ptr<plat::ActivityIndicatorView>& spinner() const { return spinner_; }

    // The list's scrolling, forwarded by its owner.
    void scrollViewDidScroll(plat::ScrollView& sv);
    // Back to normal after a load.
    void endLoading();
    // Shown only while the rows are taller than the list.
    void updateVisibility(plat::ScrollView& sv);

private:
    void lastPageChanged();
    void setState(State s, plat::ScrollView* sv);
    State state_ = State::Normal;
    plat::LabelPtr label_;
    std::shared_ptr<plat::ActivityIndicatorView> spinner_;
};
