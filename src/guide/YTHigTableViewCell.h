#pragma once
// A row of the featured-line editor's highlights and travel notices: the
// item's text and its delete button at the right, from the nib of its name.

#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"

class YTHigTableViewCell : public plat::TableViewCell {
public:
    static constexpr const char* kNibName = "YTHigTableViewCell";
    YTHigTableViewCell();
    PLAT_CLASS_NAME(YTHigTableViewCell)

    plat::LabelPtr higLab;
    plat::ButtonPtr shanchuBtn;

    static std::shared_ptr<YTHigTableViewCell> fromNib();
    void layoutSubviews() override;
};
