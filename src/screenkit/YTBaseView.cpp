/*
 * Shows short messages over a pane, measures text for it, and marks a list whose load failed. A
 * message lays a clear cover and then the toast frame on the view; one main-loop timer later
 * starts the fade-out and takes the cover off. The list placeholder is kept in no field: it is
 * found again by its tag, which both adding and removing rely on.
 */
#include "screenkit/YTBaseView.h"

#include <cmath>

#include "platform/foundation/RunLoop.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextMeasure.h"
#include "screenkit/Toast.h"

using namespace plat;

void YTBaseView::alertString(const std::string& msg) {
    auto self = std::static_pointer_cast<YTBaseView>(weak_from_this().lock());
    toast::clearShowing(*this);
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
    // Centred first, then raised: in a view 600 points high the toast's centre goes from 300 to
    // 236.
    frame->setCenter({c.x, c.y - 64});

    HideArrow(frame);
    // Holds this view and the toast's until the fade-out has begun.
    RunLoop::main().after(toast::kShowSeconds, [self, frame, cover] {
        // Null when no shared pointer owned the view at the call; the toast must still fade.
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

void YTBaseView::showListLoadFailed(ScrollView& list) {
    if (list.viewWithTag(kListLoadFailedTag)) return;
    // The screens' load-failed placeholder, a third of the width wide.
    const double width = list.bounds().width(), side = width / 3, height = side / 1.27 + 60;
    // A list 300 by 400 gives a box 100 wide and about 139 high, so top is about 131; a table
    // header ending at 150 moves it to 170.
    double top = (list.bounds().height() - height) / 2;
    if (auto* table = dynamic_cast<TableView*>(&list); table && table->tableHeaderView())
        top = std::max(top, table->tableHeaderView()->frame().maxY() + 20);
    auto box = std::make_shared<View>(Rect{(width - side) / 2, top, side, height});
    box->setTag(kListLoadFailedTag);
    // Touches pass to the list beneath, so it can still be pulled down from here.
    box->setUserInteractionEnabled(false);
    auto image = std::make_shared<ImageView>(Rect{0, 0, side, side / 1.27});
    image->setImage(imageNamed("logo111@2x.png"));
    box->addSubview(image);
    auto label = std::make_shared<Label>(Rect{0, side / 1.27, side, 60});
    label->setText("亲,数据加载失败,请重试哦!");
    label->textColor = Color::rgb(207, 207, 207);
    label->font = Font::system(12);
    label->textAlignment = TextAlignment::Center;
    label->numberOfLines = 0;
    box->addSubview(label);
    list.addSubview(box);
}

void YTBaseView::hideListLoadFailed(ScrollView& list) {
    if (auto box = list.viewWithTag(kListLoadFailedTag)) box->removeFromSuperview();
}
