#pragma once
// An auto-scrolling banner of pictures with page dots: a new picture every
// few seconds on the run loop's clock; a tap hands back the picture's index.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

class YTCycleBannerView : public plat::View, public plat::ScrollViewDelegate {
public:
    static constexpr double kInterval = 3;

    YTCycleBannerView(plat::Rect frame, std::vector<std::string> imageURLs, const std::string& placeholder);
    ~YTCycleBannerView() override;
    PLAT_CLASS_NAME(YTCycleBannerView)

    // Starts the timer; the banner must be owned by a shared_ptr.
    void startAutoScroll();
    void stopAutoScroll();

    std::function<void(size_t index)> onSelect;

    size_t pageCount() const { return urls_.size(); }
    size_t currentIndex() const { return current_; }
    void showPage(size_t index);
    const plat::PageControlPtr& pageControl() const { return dots_; }
    const std::vector<plat::ImageViewPtr>& pictures() const { return pictures_; }
    const std::vector<std::string>& imageURLs() const { return urls_; }
    // Whether the timer is waiting to turn (false while covered or stopped).
    bool isTurning() const;

protected:
    // Shown, the timer turns; covered, it rests. A finger turning the
    // pictures: the timer waits while it drags, and the dots and the tapped
    // advert follow the page it settles on.
    void didMoveToWindow() override;
    void scrollViewWillBeginDragging(plat::ScrollView& sv) override;
    void scrollViewDidEndDragging(plat::ScrollView& sv, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(plat::ScrollView& sv) override;

private:
    std::vector<std::string> urls_;
    std::shared_ptr<plat::ScrollView> scroll_;
    plat::PageControlPtr dots_;
    std::vector<plat::ImageViewPtr> pictures_;
    std::shared_ptr<plat::Timer> timer_;
    size_t current_ = 0;
    bool resumeAfterDrag_ = false;
    void settledOnPage();
};
