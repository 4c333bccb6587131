/*
 * Declares three table cells built alike: each hands its own nib name and the default style to the
 * base constructor, and each declares a static loadFromNib that returns a shared cell. The views
 * are public pointers, so code outside the class sets texts and pictures on them directly. The
 * cells keep no booking data of their own.
 */
#pragma once
// The nib cells of the first-generation booking screens: the booking page's
// row, the city picker's row and the city list row that no screen uses.

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class YTSelectPaymentTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTSelectPaymentTableViewCell";
    // The constructor only passes on the nib name. It assigns none of the view pointers below, so
    // do not count on them in a cell made this way.
    YTSelectPaymentTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTSelectPaymentTableViewCell)
    static std::shared_ptr<YTSelectPaymentTableViewCell> loadFromNib();

    plat::ImageViewPtr myImgView;
    plat::LabelPtr nameLab;
    plat::LabelPtr nameLab1;
};

class YTDestinationTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTDestinationTableViewCell";
    YTDestinationTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTDestinationTableViewCell)
    static std::shared_ptr<YTDestinationTableViewCell> loadFromNib();

    plat::ImageViewPtr countryImgView;
    plat::LabelPtr countryLab;  // the city's name
};

class YTHomeTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTHomeTableViewCell";
    YTHomeTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTHomeTableViewCell)
    static std::shared_ptr<YTHomeTableViewCell> loadFromNib();

    plat::ImageViewPtr bgImgView, RecommendImgView, xiaojiuImgView;
    plat::LabelPtr ctiyLab, countryLab, xiaojiuLab;
};
