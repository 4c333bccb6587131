/*
 * Builds a weather forecast row in code and hands it out through the nib name. The labels and the
 * picture are placed and styled here but left empty for the caller to fill.
 */
#include "discover/YTWeatherTableViewCell.h"

#include "platform/ui/Color.h"
#include "platform/ui/Nib.h"

using namespace plat;

namespace {

std::vector<ViewPtr> buildNib() {
    auto cell = std::make_shared<YTWeatherTableViewCell>();
    cell->setFrame({0, 0, 260, 36});
    auto content = cell->contentView();
    content->setFrame({0, 0, 260, 36});
    // The parts are centred in the height of 36: the labels take 8 + 20 + 8, the picture 4 + 28 +
    // 4.
    cell->xiangqiLab = std::make_shared<Label>(Rect{15, 8, 80, 20});
    cell->xiangqiLab->font = Font::system(14);
    cell->xiangqiLab->textColor = Color::white();
    cell->xiangqiLab->accessibilityIdentifier = "xiangqiLab";
    content->addSubview(cell->xiangqiLab);
    cell->miaoshuImageView = std::make_shared<ImageView>(Rect{115, 4, 28, 28});
    cell->miaoshuImageView->accessibilityIdentifier = "miaoshuImageView";
    content->addSubview(cell->miaoshuImageView);
    cell->fanweiLab = std::make_shared<Label>(Rect{160, 8, 85, 20});
    cell->fanweiLab->font = Font::system(14);
    cell->fanweiLab->textColor = Color::white();
    cell->fanweiLab->accessibilityIdentifier = "fanweiLab";
    content->addSubview(cell->fanweiLab);
    return {cell};
}

}  // namespace

void YTWeatherTableViewCell::registerNib() {
    // loadFromNib comes through here on each load, so a name already registered is left alone.
    if (!hasNib(kNibName)) plat::registerNib(kNibName, buildNib);
}

std::shared_ptr<YTWeatherTableViewCell> YTWeatherTableViewCell::loadFromNib() {
    registerNib();
    for (auto& v : loadNib(kNibName))
        if (auto cell = std::dynamic_pointer_cast<YTWeatherTableViewCell>(v)) return cell;
    // Reached when the registered nib holds no cell of this type; building one directly keeps the
    // result from being null.
    return std::static_pointer_cast<YTWeatherTableViewCell>(buildNib().front());
}
