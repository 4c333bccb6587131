/*
 * Builds the conversation row in code and offers it through the nib registry under the class's nib
 * name. loadFromNib registers the builder if needed, loads the nib and picks the row out of the
 * result, building one directly if there is none.
 */
#include "chat/YTChatWithTableViewCell.h"

#include "platform/media/ImageCodec.h"
#include "platform/ui/Nib.h"

using namespace plat;

namespace {

// Lays the row out on a 320 by 70 canvas: picture on the left, name above preview, clock and date
// at the top right, the date ending 10 short of the edge.
std::vector<ViewPtr> buildNib() {
    auto cell = std::make_shared<YTChatWithTableViewCell>();
    cell->setFrame({0, 0, 320, 70});
    auto content = cell->contentView();
    content->setFrame({0, 0, 320, 70});

    auto photo = std::make_shared<ImageView>(Rect{10, 10, 50, 50});
    photo->accessibilityIdentifier = "photoImgView";
    content->addSubview(photo);

    auto name = std::make_shared<Label>(Rect{70, 12, 140, 20});
    name->font = Font::boldSystem(15);
    name->accessibilityIdentifier = "nickNameLab";
    content->addSubview(name);

    auto preview = std::make_shared<Label>(Rect{70, 38, 230, 20});
    preview->font = Font::system(14);
    preview->accessibilityIdentifier = "xiaoxiLab";
    content->addSubview(preview);

    auto clock = std::make_shared<ImageView>(Rect{242, 16, 12, 12});
    clock->setImage(imageNamed("chat_time"));
    clock->accessibilityIdentifier = "dateImgView";
    content->addSubview(clock);

    auto date = std::make_shared<Label>(Rect{255, 12, 55, 20});
    date->font = Font::system(12);
    date->accessibilityIdentifier = "dateLab";
    content->addSubview(date);

    // The cell's members are weak, so the content view's subviews are what keeps these alive; a
    // view taken out of the row may leave its member expired.
    cell->photoImgView = photo;
    cell->nickNameLab = name;
    cell->xiaoxiLab = preview;
    cell->dateImgView = clock;
    cell->dateLab = date;
    return {cell};
}

}  // namespace

void YTChatWithTableViewCell::registerNib() {
    // A builder already registered under this name is left in place, so a replacement survives
    // later loads.
    if (!hasNib(kNibName)) plat::registerNib(kNibName, buildNib);
}

std::shared_ptr<YTChatWithTableViewCell> YTChatWithTableViewCell::loadFromNib() {
    registerNib();
    for (auto& v : loadNib(kNibName))
        if (auto cell = std::dynamic_pointer_cast<YTChatWithTableViewCell>(v)) return cell;
    // A nib replaced by something else still yields a usable row.
    auto cell = buildNib().front();
    // The static cast holds because buildNib puts a YTChatWithTableViewCell first.
    return std::static_pointer_cast<YTChatWithTableViewCell>(cell);
}
