/*
 * Creates the cell's views once with empty frames and places them from the content view's current
 * size at each layout.
 */
#include "guide/YTAttractionsCollectionViewCell.h"

using namespace plat;

YTAttractionsCollectionViewCell::YTAttractionsCollectionViewCell() {
    yuanview = std::make_shared<View>(Rect{});
    contentView()->addSubview(yuanview);
    iconImgView = std::make_shared<ImageView>(Rect{});
    yuanview->addSubview(iconImgView);
    // The band behind the caption lies over the foot of the picture.
    bgImgView = std::make_shared<ImageView>(Rect{});
    yuanview->addSubview(bgImgView);
    mytiteLab = std::make_shared<Label>(Rect{});
    mytiteLab->font = Font::system(12);
    mytiteLab->textAlignment = TextAlignment::Center;
    mytiteLab->textColor = Color::white();
    contentView()->addSubview(mytiteLab);
    // Added last, so the button lies in front of the picture and caption.
    shanchuBtn = std::make_shared<Button>(Rect{});
    contentView()->addSubview(shanchuBtn);
}

void YTAttractionsCollectionViewCell::layoutSubviews() {
    CollectionViewCell::layoutSubviews();
    const Rect b = contentView()->bounds();
    // The picture sits inset so the delete button can overlap its corner.
    const Rect inner{8, 8, b.width() - 16, b.height() - 16};
    yuanview->setFrame(inner);
    iconImgView->setFrame({0, 0, inner.width(), inner.height()});
    bgImgView->setFrame({0, inner.height() - 18, inner.width(), 18});
    // The caption belongs to the content view and the band to yuanview, hence the different
    // origins. In a 100 by 100 cell the band is at 66 inside yuanview, and the caption at 92 - 18
    // = 74, the same place.
    mytiteLab->setFrame({inner.x(), inner.maxY() - 18, inner.width(), 18});
    shanchuBtn->setFrame({b.width() - 26, 0, 26, 26});
}
