#pragma once
// The featured-line order detail: the same screen as a guide's services order,
// with the line in the header card, its package price first in the price view
// (services without a day factor), and the featured-line bars.

#include "orders/YTOrderDetails15ViewController.h"

class YTChoiceOrderDetailsViewController : public YTOrderDetails15ViewController {
public:
    PLAT_CLASS_NAME(YTChoiceOrderDetailsViewController)

    rules::DetailKind detailKind() const override { return rules::DetailKind::FeaturedLine; }

    // The line's package prices, read afresh at every build.
    void willBuildSheet() override;
    void addHeaderCard(double W, double y) override;
    rules::PriceBreakdown priceBreakdown() override;
    // The price view, its package amount drawn smaller where it is too long
    // for its room.
    void detailedJiaGaView() override;

    // The escort row: black, grey, red, grey.
    static plat::AttributedString peiYouAttributedColorStr(const std::string& str1, const std::string& str2,
                                                           const std::string& str3, const std::string& str4);
};
