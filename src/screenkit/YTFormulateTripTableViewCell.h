#pragma once
// One item of a day's plan in the itinerary editors: a framed text view with
// a grey hint, and a button that adds an item (not selected, on a day's last
// row) or deletes this one (selected). The screen that shows it fills it and
// listens to the text view and the button; the cell keeps no data.

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"

class YTFormulateTripTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTFormulateTripTableViewCell";
    static constexpr double kHeight = 80;
    static constexpr const char* kHint = "请输入行程(每条最多70字)";

    YTFormulateTripTableViewCell();
    PLAT_CLASS_NAME(YTFormulateTripTableViewCell)

    std::shared_ptr<plat::ImageView> bgImgView;
    plat::ButtonPtr addDeleteBtn;
    std::shared_ptr<plat::TextView> txtView;
    plat::LabelPtr tishiLab;

    // Registers the nib "YTFormulateTripTableViewCell" (one cell, 320 x 80).
    static void registerNib();
    // A cell from the nib, as the screens take it when the table has none free.
    static std::shared_ptr<YTFormulateTripTableViewCell> fromNib();

    void awakeFromNib() {}
    // Applies the looks again after the system behaviour.
    void setSelected(bool selected, bool animated = false) override;
    void layoutSubviews() override;
};
