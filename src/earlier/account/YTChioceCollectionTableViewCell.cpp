/*
 * Builds the row of the saved-lines list in code and hands it out through the nib registry. The
 * builder is registered on first use, loadFromNib picks the cell out of what loadNib returns, and
 * the list view then fills the subviews through the cell's public fields. setSelected doubles as
 * the styling step for text colours and the button picture, so a row looks finished only after it
 * has run.
 */
#include "earlier/account/YTChioceCollectionTableViewCell.h"

#include <memory>
#include <vector>

#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/TableView.h"
#include "platform/ui/View.h"

using namespace plat;

namespace earlier {

namespace {

// The row is 100 points high but the white card only 95, so 5 points of the list's background show
// between rows. The card goes in first, because later subviews are drawn over it.
std::vector<ViewPtr> buildLineCellNib() {
    auto cell = std::make_shared<YTChioceCollectionTableViewCell>();
    cell->setFrame({0, 0, 320, 100});
    auto content = cell->contentView();
    content->setFrame({0, 0, 320, 100});
    auto card = std::make_shared<View>(Rect{0, 0, 320, 95});
    card->setBackgroundColor(Color::white());
    content->addSubview(card);
    cell->iconImgView = std::make_shared<ImageView>(Rect{10, 10, 100, 75});
    cell->iconImgView->setContentMode(ContentMode::ScaleAspectFill);
    cell->iconImgView->setClipsToBounds(true);
    cell->iconImgView->setBackgroundColor(Color::rgb(225, 225, 225));
    cell->iconImgView->accessibilityIdentifier = "iconImgView";
    content->addSubview(cell->iconImgView);
    cell->nameLab = std::make_shared<Label>(Rect{120, 10, 160, 20});
    cell->nameLab->font = Font::system(15);
    cell->nameLab->accessibilityIdentifier = "nameLab";
    content->addSubview(cell->nameLab);
    cell->dateAndDayLab = std::make_shared<Label>(Rect{120, 34, 190, 18});
    cell->dateAndDayLab->font = Font::system(12);
    cell->dateAndDayLab->accessibilityIdentifier = "dateAndDayLab";
    content->addSubview(cell->dateAndDayLab);
    cell->moneyLab = std::make_shared<Label>(Rect{120, 60, 150, 24});
    cell->moneyLab->accessibilityIdentifier = "moneyLab";
    content->addSubview(cell->moneyLab);
    cell->shouchangBtn = std::make_shared<Button>(Rect{280, 5, 36, 36});
    cell->shouchangBtn->accessibilityIdentifier = "shouchangBtn";
    content->addSubview(cell->shouchangBtn);
    return {cell};
}

}  // namespace

// Keeps the last view of the right type. If the name was already registered with a nib that holds
// no such cell, the builder is called directly, so the result is not null.
std::shared_ptr<YTChioceCollectionTableViewCell> YTChioceCollectionTableViewCell::loadFromNib() {
    if (!hasNib(kNibName)) registerNib(kNibName, buildLineCellNib);
    std::shared_ptr<YTChioceCollectionTableViewCell> last;
    for (auto& v : loadNib(kNibName))
        if (auto c = std::dynamic_pointer_cast<YTChioceCollectionTableViewCell>(v)) last = c;
    return last ? last : std::static_pointer_cast<YTChioceCollectionTableViewCell>(buildLineCellNib().front());
}

// Both states get the same look, so the flag changes nothing here. The null checks let a cell made
// by the constructor alone, without subviews, pass through.
void YTChioceCollectionTableViewCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    if (dateAndDayLab) dateAndDayLab->textColor = Color::rgb(150, 150, 150);
    if (nameLab) nameLab->textColor = Color::rgb(20, 20, 20);
    if (shouchangBtn) {
        shouchangBtn->setTitle("");
        shouchangBtn->setImage(imageNamed("pic_scxz"));
    }
}

}  // namespace earlier
