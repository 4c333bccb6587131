#include "screenkit/YTloadingView.h"

#include <string>

#include "net/RQHttpKit.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

YTloadingView::YTloadingView(Rect frame) : YTBaseView(frame), folder_(resourcesDirectory()) {
    accessibilityIdentifier = "loadingOverlay";
    const double w = bounds().width(), h = bounds().height();

    // No action: it is there to dim and to take the touches.
    cover_ = std::make_shared<Button>(Rect{0, 0, w, h});
    cover_->setBackgroundImage(imageNamed("pub_bj11"));
    cover_->setAlpha(0.8);
    addSubview(cover_);

    animationView_ = std::make_shared<ImageView>(Rect{0, 0, 85, 85});
    animationView_->setCenter({w / 2, h / 2});
    animationView_->animationImages = selectAnimdrawable();
    animationView_->animationDuration = kCycleSeconds;
    animationView_->animationRepeatCount = 0;
    addSubview(animationView_);
    animationView_->startAnimating();

    textLabel_ = std::make_shared<Label>(Rect{0, animationView_->endY() + 5, w, 20});
    textLabel_->setText("加载中...");
    textLabel_->textColor = Color::white();
    textLabel_->textAlignment = TextAlignment::Center;
    textLabel_->font = Font::system(14);
    addSubview(textLabel_);
}

std::vector<ImagePtr> YTloadingView::selectAnimdrawable() {
    // Every request lays an overlay: its frames are looked up once per
    // resources folder, not twenty times per request.
    static std::string folder;
    static std::vector<ImagePtr> frames;
    std::string now = resourcesDirectory();
    if (frames.empty() || now != folder) {
        std::vector<ImagePtr> fresh;
        fresh.reserve(kFrames);
        for (int i = 1; i <= kFrames; ++i) fresh.push_back(imageNamed("loading" + std::to_string(i)));
        frames = std::move(fresh);
        folder = std::move(now);
    }
    return frames;
}

bool YTloadingView::restartFor(Size size, const std::string& folder) {
    if (bounds().size != size || folder != folder_) return false;
    animationView_->startAnimating();
    return true;
}

namespace {

// Overlays taken off their view, kept for the next request: every request
// with a view lays one, and building it (four views, twenty frames looked up)
// costs more than the rest of the kit's own work.
struct OverlayPool {
    static constexpr size_t kKept = 2;
    std::vector<std::shared_ptr<YTloadingView>> idle;
};

}  // namespace

void installLoadingOverlay() {
    auto pool = std::make_shared<OverlayPool>();
    net::LoadingOverlayHooks h;
    h.show = [pool](const std::shared_ptr<plat::View>& inView) -> std::shared_ptr<plat::View> {
        const Size size{inView->bounds().width(), inView->bounds().height()};
        const std::string folder = resourcesDirectory();
        std::shared_ptr<YTloadingView> overlay;
        while (!pool->idle.empty() && !overlay) {
            auto candidate = std::move(pool->idle.back());
            pool->idle.pop_back();
            if (candidate->restartFor(size, folder)) overlay = std::move(candidate);
        }
        if (!overlay) overlay = std::make_shared<YTloadingView>(plat::Rect(0, 0, size.width, size.height));
        overlay->accessibilityIdentifier = "loadingOverlay";
        inView->addSubview(overlay);
        inView->bringSubviewToFront(overlay);
        return overlay;
    };
    h.hide = [pool](const std::shared_ptr<plat::View>& view) {
        if (!view) return;
        view->removeFromSuperview();
        auto overlay = std::dynamic_pointer_cast<YTloadingView>(view);
        if (overlay && pool->idle.size() < OverlayPool::kKept && overlay.use_count() <= 2) pool->idle.push_back(std::move(overlay));
    };
    net::RQHttpKit::setOverlayHooks(std::move(h));
}
