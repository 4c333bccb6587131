#pragma once
// The featured-line order detail: the same screen as a guide's services order,
// with the line in the header card, its package price in the services header
// and the price view, and the featured-line bars.

#include <string>

#include "orders/YTOrderDetails15ViewController.h"
#include "platform/ui/TextMeasure.h"

class YTChoiceOrderDetailsViewController : public YTOrderDetails15ViewController {
public:
    PLAT_CLASS_NAME(YTChoiceOrderDetailsViewController)

    orders::DetailKind detailKind() const override { return orders::DetailKind::FeaturedLine; }

    // The line's package prices, read afresh at every build.
    void willBuildSheet() override;
    void addHeaderCard(double W, double y) override;
    plat::ViewPtr servicesTableHeader(double W) override;
    orders::PriceBreakdown priceBreakdown() override;

    // Four texts joined: black, grey, red, grey ("陪游服务(包含此服务，必选项)").
    static plat::AttributedString peiYouAttributedColorStr(const std::string& str1, const std::string& str2,
                                                           const std::string& str3, const std::string& str4);
};
