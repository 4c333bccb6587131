#pragma once
// A featured line's row: its cover card with title, description, guide,
// place, price and tag chips. Built by the nib of the same name.

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextMeasure.h"

class YTChoiceTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTChoiceTableViewCell";
    static constexpr const char* kReuseIdentifier = "YTChoiceTableViewCell";

    YTChoiceTableViewCell() : plat::TableViewCell(plat::TableViewCellStyle::Default, kReuseIdentifier) {}
    PLAT_CLASS_NAME(YTChoiceTableViewCell)

    static void registerNib();
    // A fresh nib load; never null.
    static std::shared_ptr<YTChoiceTableViewCell> loadFromNib();

    // The row for a featured line in a list of width W.
    void fill(const plat::Value& line, double W);

    // "￥" and the whole part at 15 pt, then the decimals and "起" at 12 pt;
    // empty when the line has no price.
    static plat::AttributedString priceText(const plat::Value& priceJson);
    // Two texts joined, the first at 15 pt, the second at 12 pt.
    static plat::AttributedString cityAttributedColorStr(const std::string& first, const std::string& second);

    plat::ViewPtr bgView;
    plat::ImageViewPtr bgIMGView;
    plat::ButtonPtr dayBtn;
    plat::ButtonPtr reduBtn;
    plat::ImageViewPtr choiceImgView;
    plat::ImageViewPtr bomtImgView;
    plat::LabelPtr daTitleLab;
    plat::LabelPtr xiaoTitleLab;
    plat::ImageViewPtr iconImgView;
    plat::LabelPtr nameLab;
    plat::ButtonPtr cityBtn;
    plat::LabelPtr moneyLab;

    // The tag chips now on the card.
    const std::vector<plat::ButtonPtr>& chips() const { return chips_; }

private:
    std::vector<plat::ButtonPtr> chips_;
};
