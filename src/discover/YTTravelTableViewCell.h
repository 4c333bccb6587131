#pragma once
// A destination city's row: its picture under a shade, name, country,
// popularity and the hot mark. Built by the nib of the same name.

#include <memory>

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class YTTravelTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTTravelTableViewCell";
    static constexpr const char* kReuseIdentifier = "YTTravelTableViewCell";

    YTTravelTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kReuseIdentifier) {}
    PLAT_CLASS_NAME(YTTravelTableViewCell)

    static void registerNib();
    static std::shared_ptr<YTTravelTableViewCell> loadFromNib();

    void fill(const plat::Value& city);

    plat::ViewPtr bgView;
    plat::ImageViewPtr bgImgView;
    plat::ImageViewPtr zheImgView;
    plat::ImageViewPtr biaoQianImgView;
    plat::LabelPtr cityLab;
    plat::LabelPtr countryLab;
    plat::ButtonPtr remenBtn;
};
