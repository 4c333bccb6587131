#include "screenkit/YTloadingView.h"

#include <string>

#include "net/RQHttpKit.h"
#include "platform/media/ImageCodec.h"

using namespace plat;

YTloadingView::YTloadingView(Rect frame) : YTBaseView(frame) {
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

void installLoadingOverlay() {
    net::LoadingOverlayHooks h;
    h.show = [](const std::shared_ptr<plat::View>& inView) {
        auto overlay =
            std::make_shared<YTloadingView>(plat::Rect(0, 0, inView->bounds().width(), inView->bounds().height()));
        overlay->accessibilityIdentifier = "loadingOverlay";
        inView->addSubview(overlay);
        inView->bringSubviewToFront(overlay);
        return overlay;
    };
    h.hide = [](const std::shared_ptr<plat::View>& overlay) {
        if (overlay) overlay->removeFromSuperview();
    };
    net::RQHttpKit::setOverlayHooks(std::move(h));
}
