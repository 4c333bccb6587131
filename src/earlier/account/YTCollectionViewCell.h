/*
 * Declares the guide tile, whose parts are public so that the grid's controller can fill them.
 */
#pragma once

#include <memory>

#include "platform/ui/CollectionView.h"
#include "platform/ui/Control.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace earlier {

class YTCollectionViewCell : public plat::CollectionViewCell {
public:
    // Names the nib only; the grid reuses its tiles under "Cell".
    static constexpr const char* kNibName = "YTCollectionViewCell";
    YTCollectionViewCell();
    explicit YTCollectionViewCell(plat::Rect frame);
    PLAT_CLASS_NAME(YTCollectionViewCell)
    // The nib's cell, filled into a fresh one.
    static std::shared_ptr<YTCollectionViewCell> loadFromNib();

    // Both constructors create these views through build, so a fresh tile has them without going
    // through the nib.
    plat::ImageViewPtr nameImgView;
    plat::ButtonPtr biaoqianBtn;
    plat::ImageViewPtr biaoqianImgView;
    plat::LabelPtr nameLab;
    plat::LabelPtr zhiyeLab;

private:
    void build();
};

}  // namespace earlier
