/*
 * Holds the subviews of one saved-line row as public fields for the list view to fill.
 */
#pragma once

#include <memory>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

namespace earlier {

class YTChioceCollectionTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTChioceCollectionTableViewCell";
    // Passes the nib name as the cell's reuse identifier, the same one the list view dequeues by.
    YTChioceCollectionTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTChioceCollectionTableViewCell)
    static std::shared_ptr<YTChioceCollectionTableViewCell> loadFromNib();
    void setSelected(bool selected, bool animated = false) override;

    // The constructor leaves these fields null; the nib builder creates the views.
    plat::ImageViewPtr iconImgView;
    plat::LabelPtr nameLab;
    plat::LabelPtr dateAndDayLab;
    plat::LabelPtr moneyLab;
    plat::ButtonPtr shouchangBtn;
};

}  // namespace earlier
