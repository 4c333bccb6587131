#include "screenkit/YTBaseView.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/TextMeasure.h"
#include "screenkit/Toast.h"

using namespace plat;

void YTBaseView::alertString(const std::string& msg) {
    auto self = std::static_pointer_cast<YTBaseView>(weak_from_this().lock());
    auto cover = std::make_shared<View>(Rect{0, 0, bounds().width(), bounds().height()});
    cover->setBackgroundColor(Color::clear());
    cover->accessibilityIdentifier = toast::kLayerId;
    addSubview(cover);
    bringSubviewToFront(cover);

    auto frame = toast::makeFrame(msg, bounds().width());
    frame->setCenter({bounds().midX(), bounds().midY()});
    addSubview(frame);
    bringSubviewToFront(frame);
    Point c = frame->center();
    frame->setCenter({c.x, c.y - 64});

    HideArrow(frame);
    // Holds this view and the toast's until the fade-out has begun.
    RunLoop::main().after(toast::kShowSeconds, [self, frame, cover] {
        if (self)
            self->ShowArrow(frame);
        else
            toast::fadeOut(frame);
        cover->removeFromSuperview();
    });
}

void YTBaseView::HideArrow(const ViewPtr& view) { toast::fadeIn(view); }

void YTBaseView::ShowArrow(const ViewPtr& view) { toast::fadeOut(view); }

Size YTBaseView::labelAutoCalculateRectWith(const std::string& text, const Font& font, Size maxSize) {
    Size s = boundingSize(text, font, maxSize);
    return {std::ceil(s.width), std::ceil(s.height)};
}
