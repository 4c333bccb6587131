#include "screenkit/YTFormulateTripTableViewCell.h"

#include "platform/media/ImageCodec.h"
#include "platform/ui/Nib.h"

using namespace plat;

YTFormulateTripTableViewCell::YTFormulateTripTableViewCell()
    : TableViewCell(TableViewCellStyle::Default, kNibName) {
    setFrame({0, 0, 320, kHeight});
    bgImgView = std::make_shared<ImageView>(Rect{});
    contentView()->addSubview(bgImgView);
    // The text view and the button sit directly in the content view, so the
    // screens reach the cell two superviews up.
    txtView = std::make_shared<TextView>(Rect{});
    txtView->setBackgroundColor(Color::clear());
    txtView->font = Font::system(14);
    // Three lines of an item show whole in the box; a longer item scrolls in it.
    txtView->textContainerInset = {3, 0, 3, 0};
    contentView()->addSubview(txtView);
    tishiLab = std::make_shared<Label>(Rect{});
    tishiLab->font = Font::system(13);
    tishiLab->textColor = Color::rgb(200, 200, 200);
    tishiLab->setText(kHint);
    tishiLab->setUserInteractionEnabled(false);
    contentView()->addSubview(tishiLab);
    addDeleteBtn = std::make_shared<Button>(Rect{});
    contentView()->addSubview(addDeleteBtn);
    setSelected(false, false);
}

void YTFormulateTripTableViewCell::registerNib() {
    if (hasNib(kNibName)) return;
    plat::registerNib(kNibName, [] {
        auto cell = std::make_shared<YTFormulateTripTableViewCell>();
        cell->contentView();  // attaches the content view now that the cell is shared
        return std::vector<ViewPtr>{cell};
    });
}

std::shared_ptr<YTFormulateTripTableViewCell> YTFormulateTripTableViewCell::fromNib() {
    registerNib();
    for (auto& v : loadNib(kNibName))
        if (auto cell = std::dynamic_pointer_cast<YTFormulateTripTableViewCell>(v)) return cell;
    return nullptr;
}

void YTFormulateTripTableViewCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    bgImgView->setImage(imageNamed("bg_srk")->withCapInsets({10, 10, 10, 10}));
    addDeleteBtn->setImage(imageNamed("btn_tj"), StateNormal);
    addDeleteBtn->setImage(imageNamed("btn_sc"), StateSelected);
}

void YTFormulateTripTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    const Rect b = contentView()->bounds();
    const Rect frame{10, 8, b.width() - 64, b.height() - 16};
    bgImgView->setFrame(frame);
    txtView->setFrame({frame.x() + 4, frame.y() + 2, frame.width() - 8, frame.height() - 4});
    tishiLab->setFrame({frame.x() + 9, frame.y() + 5, frame.width() - 18, 18});
    addDeleteBtn->setFrame({b.width() - 50, (b.height() - 44) / 2, 44, 44});
}
