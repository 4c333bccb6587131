#pragma once
// A forecast row of the city page's weather panel, built by the nib of the
// same name.

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class YTWeatherTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTWeatherTableViewCell";

    YTWeatherTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kNibName) {}
    PLAT_CLASS_NAME(YTWeatherTableViewCell)

    static void registerNib();
    static std::shared_ptr<YTWeatherTableViewCell> loadFromNib();

    plat::LabelPtr xiangqiLab;
    plat::ImageViewPtr miaoshuImageView;
    plat::LabelPtr fanweiLab;
};
