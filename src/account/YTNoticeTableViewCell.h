#pragma once
// A row of the system notices: the notice text, and an arrow at the right
// edge when the notice is long enough to open on its own page.

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class YTNoticeTableViewCell : public plat::TableViewCell {
public:
    PLAT_CLASS_NAME(YTNoticeTableViewCell)
    static constexpr const char* kNibName = "YTNoticeTableViewCell";
    static constexpr double kNibHeight = 50;
    YTNoticeTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}

    // Outlets; the cell's content view owns them.
    std::weak_ptr<plat::Label> xiaoxiLab;
    std::weak_ptr<plat::ImageView> rigImgView;

    static void registerNib();
    // A new cell as the nib lays it out.
    static std::shared_ptr<YTNoticeTableViewCell> loadFromNib();
};
