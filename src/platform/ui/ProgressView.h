#pragma once
// A plain progress bar: a grey track with a blue fill as wide as the
// progress (0..1); moving it animated runs on the animation clock.

#include "platform/ui/View.h"

namespace plat {

class ProgressView : public View {
public:
    explicit ProgressView(Rect frame = {});
    std::string className() const override { return "ProgressView"; }
    double progress() const { return progress_; }
    void setProgress(double p, bool animated = false);
    void layoutSubviews() override;

private:
    ViewPtr fill_;
    double progress_ = 0;
};

}  // namespace plat
