/*
 * Lays out a table row with a text label on the left and a delete button on the right, built
 * through a nib registered in code.
 */
#include "guide/YTHigTableViewCell.h"

#include "platform/ui/Nib.h"

using namespace plat;

YTHigTableViewCell::YTHigTableViewCell() : TableViewCell(TableViewCellStyle::Default, kNibName) {
    setFrame({0, 0, 320, 40});
    higLab = std::make_shared<Label>(Rect{});
    higLab->font = Font::system(15);
    shanchuBtn = std::make_shared<Button>(Rect{});
}

std::shared_ptr<YTHigTableViewCell> YTHigTableViewCell::fromNib() {
    // The nib is registered on the first call and reused afterwards.
    if (!hasNib(kNibName))
        registerNib(kNibName, [] {
            auto cell = std::make_shared<YTHigTableViewCell>();
            cell->contentView()->addSubview(cell->higLab);
            cell->contentView()->addSubview(cell->shanchuBtn);
            return std::vector<ViewPtr>{cell};
        });
    for (auto& v : loadNib(kNibName))
        if (auto cell = std::dynamic_pointer_cast<YTHigTableViewCell>(v)) return cell;
    return nullptr;
}

void YTHigTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const Rect b = contentView()->bounds();
    // At a width of 320 the label spans 10 to 240 and the button 245 to 310.
    higLab->setFrame({10, 0, b.width() - 90, b.height()});
    shanchuBtn->setFrame({b.width() - 75, (b.height() - 30) / 2, 65, 30});
}
