/*
 * Builds a destination city's row in code and fills it from one record. buildNib is registered
 * under the cell's nib name, loadFromNib hands out a cell made by it, and fill writes a record
 * into the outlets that buildNib has set. The same cell may be filled many times as the table
 * reuses it, so fill sets each picture and text on every call.
 */
#include "discover/YTTravelTableViewCell.h"

#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Nib.h"

using namespace plat;

namespace {

std::vector<ViewPtr> buildNib() {
    // Design size 320 by 160, the two-to-one shape that YTTravelView gives its rows. The card
    // leaves 5 points free at the left, right and top, so it is 310 by 155.
    const double W = 320, H = W / 2;
    auto cell = std::make_shared<YTTravelTableViewCell>();
    cell->setFrame({0, 0, W, H});
    auto content = cell->contentView();
    content->setFrame({0, 0, W, H});

    auto card = std::make_shared<View>(Rect{5, 5, W - 10, H - 5});
    card->accessibilityIdentifier = "bgView";
    content->addSubview(card);
    auto picture = std::make_shared<ImageView>(Rect{0, 0, W - 10, H - 5});
    picture->accessibilityIdentifier = "bgImgView";
    card->addSubview(picture);
    // Added after the picture and before the labels, so it darkens the picture but not the text.
    auto shade = std::make_shared<ImageView>(Rect{0, 0, W - 10, H - 5});
    shade->accessibilityIdentifier = "zheImgView";
    card->addSubview(shade);
    auto hot = std::make_shared<ImageView>(Rect{0, 0, 40, 40});
    hot->accessibilityIdentifier = "biaoQianImgView";
    card->addSubview(hot);

    auto city = std::make_shared<Label>(Rect{0, H / 2 - 40, W - 10, 30});
    city->font = Font::boldSystem(22);
    city->textColor = Color::white();
    city->textAlignment = TextAlignment::Center;
    city->accessibilityIdentifier = "cityLab";
    card->addSubview(city);
    auto country = std::make_shared<Label>(Rect{0, H / 2 - 8, W - 10, 20});
    country->font = Font::system(14);
    country->textColor = Color::white();
    country->textAlignment = TextAlignment::Center;
    country->accessibilityIdentifier = "countryLab";
    card->addSubview(country);
    auto popular = std::make_shared<Button>(Rect{(W - 10) / 2 - 50, H / 2 + 20, 100, 20});
    popular->accessibilityIdentifier = "remenBtn";
    card->addSubview(popular);

    // fill uses these outlets without testing them, so each must be set before the cell leaves
    // here.
    cell->bgView = card;
    cell->bgImgView = picture;
    cell->zheImgView = shade;
    cell->biaoQianImgView = hot;
    cell->cityLab = city;
    cell->countryLab = country;
    cell->remenBtn = popular;
    return {cell};
}

}  // namespace

void YTTravelTableViewCell::registerNib() {
    if (!hasNib(kNibName)) plat::registerNib(kNibName, buildNib);
}

std::shared_ptr<YTTravelTableViewCell> YTTravelTableViewCell::loadFromNib() {
    registerNib();
    for (auto& v : loadNib(kNibName))
        if (auto cell = std::dynamic_pointer_cast<YTTravelTableViewCell>(v)) return cell;
    // buildNib returns exactly one cell, so front and the cast hold, and callers never get null.
    return std::static_pointer_cast<YTTravelTableViewCell>(buildNib().front());
}

void YTTravelTableViewCell::fill(const Value& city) {
    selectionStyle = TableViewCellSelectionStyle::None;
    // Aspect fill may draw beyond the frame, hence the clipping on the next line.
    bgImgView->setContentMode(ContentMode::ScaleAspectFill);
    bgImgView->setClipsToBounds(true);
    setImageWithURL(bgImgView, city["area_img"].stringValue());
    zheImgView->setImage(imageNamed("pub_bj11"));
    zheImgView->setAlpha(0.4);
    cityLab->setText(city["area_name"].stringValue());
    countryLab->setText(city["country"].stringValue());
    remenBtn->setImage(imageNamed("jxxq_main_title_rd"));
    // The leading space keeps the number off the icon: 25 becomes " 25".
    remenBtn->setTitle(format(" %@", city["hotNum"]));
    // Set every time, so a reused row never keeps the mark of a hot city.
    biaoQianImgView->setImage(city["area_hot"].stringValue() == "1" ? imageNamed("zyx_main_title_hot") : nullptr);
    bgView->setCornerRadius(3);
    bgView->setClipsToBounds(true);
}
