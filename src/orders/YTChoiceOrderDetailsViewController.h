#pragma once
// The featured-line order detail: the same screen as a guide's services order,
// with the line in the header card, its package price and the featured-line bars.

#include "orders/YTOrderDetails15ViewController.h"

class YTChoiceOrderDetailsViewController : public YTOrderDetails15ViewController {
public:
    PLAT_CLASS_NAME(YTChoiceOrderDetailsViewController)

    orders::DetailKind detailKind() const override { return orders::DetailKind::FeaturedLine; }
};
