/*
 * Lays out one guide tile of the favourites grid in code. Both constructors run build, so a tile
 * has its subviews however it is made, and the grid's controller fills them later. loadFromNib
 * offers the same tile through the nib registry.
 */
#include "earlier/account/YTCollectionViewCell.h"

#include <memory>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/View.h"

using namespace plat;

namespace earlier {

namespace {

std::vector<ViewPtr> buildGuideCellNib() {
    auto cell = std::make_shared<YTCollectionViewCell>(Rect{0, 0, 90, 120});
    return {cell};
}

}  // namespace

YTCollectionViewCell::YTCollectionViewCell() : CollectionViewCell(Rect{0, 0, 90, 120}) { build(); }

YTCollectionViewCell::YTCollectionViewCell(Rect frame) : CollectionViewCell(frame) { build(); }

// Places are worked out from the width once, so the frame must be final here: at 90 the picture
// starts at (90 - 64) / 2 = 13 and the button at 90 - 32 = 58.
void YTCollectionViewCell::build() {
    auto content = contentView();
    const double w = bounds().width();
    nameImgView = std::make_shared<ImageView>(Rect{(w - 64) / 2, 8, 64, 64});
    nameImgView->accessibilityIdentifier = "nameImgView";
    content->addSubview(nameImgView);
    biaoqianImgView = std::make_shared<ImageView>(Rect{w - 26, 4, 20, 20});
    content->addSubview(biaoqianImgView);
    // Added after the small picture and larger than it, 32 points against 20, so the button covers
    // it and takes the taps around it too.
    biaoqianBtn = std::make_shared<Button>(Rect{w - 32, 0, 32, 32});
    biaoqianBtn->accessibilityIdentifier = "biaoqianBtn";
    content->addSubview(biaoqianBtn);
    nameLab = std::make_shared<Label>(Rect{0, 78, w, 18});
    nameLab->font = Font::system(14);
    nameLab->textAlignment = TextAlignment::Center;
    nameLab->accessibilityIdentifier = "nameLab";
    content->addSubview(nameLab);
    zhiyeLab = std::make_shared<Label>(Rect{0, 98, w, 16});
    zhiyeLab->font = Font::system(12);
    zhiyeLab->textColor = Color::gray();
    zhiyeLab->textAlignment = TextAlignment::Center;
    zhiyeLab->accessibilityIdentifier = "zhiyeLab";
    content->addSubview(zhiyeLab);
}

// Looks at the first view only and returns null if that is no guide tile, so callers need their
// own fallback.
std::shared_ptr<YTCollectionViewCell> YTCollectionViewCell::loadFromNib() {
    if (!hasNib(kNibName)) registerNib(kNibName, buildGuideCellNib);
    auto views = loadNib(kNibName);
    if (!views.empty())
        if (auto c = std::dynamic_pointer_cast<YTCollectionViewCell>(views.front())) return c;
    return nullptr;
}

}  // namespace earlier
