#pragma once
// The comment row, built by the nib of the same name. The list that owns it
// fills the outlets and adds the picture buttons; the row only rounds its
// avatar whenever its selected state is set.

#include <memory>
#include <vector>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "screenkit/StarsView.h"

class YTComment15TableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTComment15TableViewCell";

    YTComment15TableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTComment15TableViewCell)

    static void registerNib();
    // The cell of a fresh nib load; never null.
    static std::shared_ptr<YTComment15TableViewCell> loadFromNib();

    void setSelected(bool selected, bool animated = false) override;

    plat::ImageViewPtr iconImgView;
    plat::LabelPtr nameLab;
    plat::LabelPtr dateLab;
    // The star row.
    std::shared_ptr<StarsView> pinFenView;
    plat::LabelPtr commentLab;
};
