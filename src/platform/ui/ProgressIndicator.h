#pragma once
// A progress indicator with a text: a rounded box centred on a view, showing
// a spinner, a custom view (an icon) or text alone, optionally dimming what
// lies behind it. Fades run on the run loop's clock.

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace plat {

class ProgressIndicator : public View {
public:
    enum class Mode { Indeterminate, CustomView, Text };
    static constexpr double kFadeSeconds = 0.3;

    // Covers the whole of `view`.
    explicit ProgressIndicator(const ViewPtr& view);
    std::string className() const override { return "ProgressIndicator"; }

    // Made, added on top of view and shown.
    static std::shared_ptr<ProgressIndicator> showOn(const ViewPtr& view, bool animated);
    // The topmost indicator directly on view, if any.
    static std::shared_ptr<ProgressIndicator> indicatorFor(const ViewPtr& view);
    // Hides the topmost one; false when there is none.
    static bool hideOn(const ViewPtr& view, bool animated);

    Mode mode = Mode::Indeterminate;
    std::string labelText;
    std::string detailsLabelText;
    ViewPtr customView;
    bool dimBackground = false;
    bool removeFromSuperViewOnHide = false;

    void show(bool animated);
    // Fades out (when animated) and, when asked, leaves its superview.
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    bool isShowing() const { return showing_; }

    void layoutSubviews() override;

private:
    void done();
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<Label> details_;
    bool showing_ = false;
    uint64_t hideGeneration_ = 0;
};

using ProgressIndicatorPtr = std::shared_ptr<ProgressIndicator>;

}  // namespace plat
