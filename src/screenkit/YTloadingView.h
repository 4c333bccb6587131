#pragma once
// The full-view loading overlay: a dimming button that swallows every touch,
// a looping 20-frame animation and "加载中...". It stays until its owner
// removes it (the base screen or the request kit).

#include <string>
#include <vector>

#include "platform/media/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "screenkit/YTBaseView.h"

class YTloadingView : public YTBaseView {
public:
    static constexpr double kCycleSeconds = 1.5;
    static constexpr int kFrames = 20;

    explicit YTloadingView(plat::Rect frame);
    PLAT_CLASS_NAME(YTloadingView)

    // "loading1" .. "loading20", in order.
    static std::vector<plat::ImagePtr> selectAnimdrawable();

    const plat::ButtonPtr& cover() const { return cover_; }
    const plat::ImageViewPtr& animationView() const { return animationView_; }
    const plat::LabelPtr& textLabel() const { return textLabel_; }

    // Readies an overlay taken off its view for another of the same size:
    // the animation starts over. False when it does not fit (another size, or
    // pictures from another resources folder).
    bool restartFor(plat::Size size, const std::string& folder);

private:
    std::string folder_;
    plat::ButtonPtr cover_;
    plat::ImageViewPtr animationView_;
    plat::LabelPtr textLabel_;
};

// Makes YTloadingView the request kit's loading overlay (at launch).
void installLoadingOverlay();
