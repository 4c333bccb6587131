#pragma once
// The picture cell of the guide's grids: a framed picture, a delete button in
// its corner, a background and a title label.

#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

class YTAttractionsCollectionViewCell : public plat::CollectionViewCell {
public:
    YTAttractionsCollectionViewCell();
    PLAT_CLASS_NAME(YTAttractionsCollectionViewCell)

    plat::ViewPtr yuanview;
    plat::ButtonPtr shanchuBtn;
    std::shared_ptr<plat::ImageView> iconImgView;
    std::shared_ptr<plat::ImageView> bgImgView;
    plat::LabelPtr mytiteLab;

    void layoutSubviews() override;
};
