/*
 * Shows one text in a label that is measured first and then given its full height, so the scroll
 * view around it can reach the last line.
 */
#include "account/YTNoticeDetailsViewController.h"

using namespace plat;

void YTNoticeDetailsViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->addSubview(addNav("通知详情", kLeftBack, kNone));
    const Rect b = root->bounds();
    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, b.width(), b.height() - kBarHeight});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);

    const double width = scrollView->bounds().width() - 20;
    detailsLab = std::make_shared<Label>(Rect{10, 20, width, 0});
    detailsLab->font = Font::system(14);
    detailsLab->numberOfLines = 0;
    detailsLab->setAttributedText(AttributedSpaceStr(3, detailsStr));
    // The label starts with height 0 and takes the height measured here; a fit of 400 ends it at
    // 420 and makes the content 440 high.
    const Size fit = detailsLab->sizeThatFits({width, 8000});
    detailsLab->setFrame({10, 20, width, fit.height});
    scrollView->addSubview(detailsLab);
    scrollView->setContentSize({scrollView->bounds().width(), detailsLab->frame().maxY() + 20});
}
