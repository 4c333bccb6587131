/*
 * Builds the notice row in code and registers that builder under the nib name, so that a cell can
 * be loaded as if from a nib file.
 */
#include "account/YTNoticeTableViewCell.h"

#include "platform/ui/Nib.h"

using namespace plat;

namespace {

std::vector<ViewPtr> buildNib() {
    auto cell = std::make_shared<YTNoticeTableViewCell>();
    cell->setFrame({0, 0, 320, YTNoticeTableViewCell::kNibHeight});
    auto content = cell->contentView();
    content->setFrame({0, 0, 320, YTNoticeTableViewCell::kNibHeight});

    auto label = std::make_shared<Label>(Rect{15, 0, 270, YTNoticeTableViewCell::kNibHeight});
    label->font = Font::system(14);
    label->textColor = Color::rgb(91, 91, 91);
    label->accessibilityIdentifier = "xiaoxiLab";
    content->addSubview(label);
    // The outlet is weak: the label outlives this function because the content view has taken it
    // as a subview.
    cell->xiaoxiLab = label;

    auto arrow = std::make_shared<ImageView>(Rect{293, 18, 12, 14});
    arrow->accessibilityIdentifier = "rigImgView";
    content->addSubview(arrow);
    cell->rigImgView = arrow;
    return {cell};
}

}  // namespace

void YTNoticeTableViewCell::registerNib() {
    if (!hasNib(kNibName)) plat::registerNib(kNibName, buildNib);
}

std::shared_ptr<YTNoticeTableViewCell> YTNoticeTableViewCell::loadFromNib() {
    registerNib();
    for (auto& v : loadNib(kNibName))
        if (auto cell = std::dynamic_pointer_cast<YTNoticeTableViewCell>(v)) return cell;
    // Reached when the loaded list holds no cell of this type; buildNib puts one first, so the
    // static cast holds.
    return std::static_pointer_cast<YTNoticeTableViewCell>(buildNib().front());
}
