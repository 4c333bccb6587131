/*
 * Builds the comment row's view tree in code and registers that builder under the nib name, so
 * loading the nib yields a cell with its outlets filled. loadFromNib registers first, then picks
 * the cell out of the loaded views. The build leaves the avatar square; setSelected rounds it.
 */
#include "screenkit/YTComment15TableViewCell.h"

#include "platform/ui/Nib.h"

using namespace plat;

namespace {

std::vector<ViewPtr> buildNib() {
    auto cell = std::make_shared<YTComment15TableViewCell>();
    cell->setFrame({0, 0, 320, 100});
    auto content = cell->contentView();
    content->setFrame({0, 0, 320, 100});

    cell->iconImgView = std::make_shared<ImageView>(Rect{15, 15, 40, 40});
    cell->iconImgView->accessibilityIdentifier = "iconImgView";
    content->addSubview(cell->iconImgView);

    cell->nameLab = std::make_shared<Label>(Rect{65, 15, 140, 20});
    cell->nameLab->font = Font::system(14);
    cell->nameLab->accessibilityIdentifier = "nameLab";
    content->addSubview(cell->nameLab);

    cell->dateLab = std::make_shared<Label>(Rect{65, 37, 160, 18});
    cell->dateLab->font = Font::system(12);
    cell->dateLab->accessibilityIdentifier = "dateLab";
    content->addSubview(cell->dateLab);

    // Five 15-point stars with four 1-point gaps take 5 * 15 + 4 * 1 = 79 points, the frame's
    // width.
    cell->pinFenView = std::make_shared<StarsView>(Size{15, 15}, 1, 5);
    cell->pinFenView->setFrame({225, 15, 79, 15});
    cell->pinFenView->accessibilityIdentifier = "pinFenView";
    content->addSubview(cell->pinFenView);

    cell->commentLab = std::make_shared<Label>(Rect{15, 65, 290, 20});
    cell->commentLab->font = Font::system(14);
    // 0 lifts the line limit, but the frame stays 20 high until the owner resizes it.
    cell->commentLab->numberOfLines = 0;
    cell->commentLab->accessibilityIdentifier = "commentLab";
    content->addSubview(cell->commentLab);
    return {cell};
}

}  // namespace

void YTComment15TableViewCell::registerNib() {
    if (!hasNib(kNibName)) plat::registerNib(kNibName, buildNib);
}

std::shared_ptr<YTComment15TableViewCell> YTComment15TableViewCell::loadFromNib() {
    registerNib();
    for (auto& v : loadNib(kNibName))
        if (auto cell = std::dynamic_pointer_cast<YTComment15TableViewCell>(v)) return cell;
    // Keeps the result non-null when the load gives no such cell; buildNib's only view is one, so
    // the static cast holds.
    return std::static_pointer_cast<YTComment15TableViewCell>(buildNib().front());
}

void YTComment15TableViewCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    // Null in a cell constructed without buildNib.
    if (iconImgView) {
        // Half the current height: 40 gives 20, a circle.
        iconImgView->setCornerRadius(iconImgView->bounds().height() / 2);
        iconImgView->setClipsToBounds(true);
    }
}
