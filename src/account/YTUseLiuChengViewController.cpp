/*
 * Shows the booking steps as one scrolling column. viewDidLoad takes heading and body pairs from
 * infotext::bookingFlow, has AttributedStr style each pair, and stacks the labels by a running y.
 * The logo follows the last label.
 */
#include "account/YTUseLiuChengViewController.h"

#include "account/InfoPageTexts.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"

using namespace plat;

AttributedString YTUseLiuChengViewController::AttributedStr(const std::string& heading, const std::string& body) {
    return infotext::sectionText(heading, body);
}

void YTUseLiuChengViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->addSubview(addNav("预定流程什么样", kLeftBack, kNone));
    const Rect b = root->bounds();
    scrollView = infotext::pageScrollView(b.width(), b.height(), false);
    root->addSubview(scrollView);

    const double width = scrollView->bounds().width();
    double y = 0;
    for (const auto& [heading, body] : infotext::bookingFlow()) {
        auto label = infotext::sectionLabel(AttributedStr(heading, body), width, y);
        scrollView->addSubview(label);
        sectionLabs.push_back(label);
        // The texts differ in height, so the next label starts from this one's real bottom edge:
        // 140 gives 160.
        y = label->frame().maxY() + 20;
    }
    logoView = std::make_shared<ImageView>(Rect{scrollView->bounds().midX() - 51, y, 103, 81});
    logoView->setImage(imageNamed("logo111"));
    scrollView->addSubview(logoView);
    // Set last, because the height is known only once the logo is placed.
    scrollView->setContentSize({width, logoView->frame().maxY() + 20});
}
