/*
 * Shows one comment as a table row: creator's picture, name, date, stars, text and picture
 * buttons. The fixed views come from a nib built in code, while the text label and the picture
 * buttons are made anew by each fill, after clearFill has taken the old ones away. A fill works
 * from top to bottom: the bottom edge that addText returns is the top for addPictures, and what
 * that returns becomes the height of the cell. A tap on a picture goes out through onPicture.
 */
#include "earlier/account/YTCommentTableViewCell.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/View.h"
#include "screenkit/StarsView.h"

using namespace plat;

namespace earlier {

namespace {

const Color kLightGrey = Color::lightGray();

// The frames are laid out for a cell 320 points wide. Later steps read some of them back: addText
// starts at the y of neirongLab, and setStars puts its new row into the holder made here.
std::vector<ViewPtr> buildCommentCellNib() {
    using C = YTCommentTableViewCell;
    auto cell = std::make_shared<C>();
    cell->setFrame({0, 0, 320, C::kNibHeight});
    auto content = cell->contentView();
    content->setFrame({0, 0, 320, C::kNibHeight});
    cell->nameImgView = std::make_shared<ImageView>(Rect{20, 12, 40, 40});
    cell->nameImgView->setCornerRadius(20);
    cell->nameImgView->setClipsToBounds(true);
    cell->nameImgView->accessibilityIdentifier = "nameImgView";
    content->addSubview(cell->nameImgView);
    cell->nameLab = std::make_shared<Label>(Rect{90, 12, 110, 18});
    cell->nameLab->font = Font::system(14);
    cell->nameLab->accessibilityIdentifier = "nameLab";
    content->addSubview(cell->nameLab);
    cell->biaoqianImgView = std::make_shared<ImageView>(Rect{70, 14, 14, 14});
    content->addSubview(cell->biaoqianImgView);
    cell->dateImgView = std::make_shared<ImageView>(Rect{70, 36, 12, 12});
    content->addSubview(cell->dateImgView);
    cell->dateLab = std::make_shared<Label>(Rect{86, 33, 120, 18});
    cell->dateLab->font = Font::system(12);
    cell->dateLab->accessibilityIdentifier = "dateLab";
    content->addSubview(cell->dateLab);
    // The stars lie at the origin of this holder.
    auto starHolder = std::make_shared<View>(Rect{210, 16, 90, 10});
    starHolder->accessibilityIdentifier = "starHolder";
    content->addSubview(starHolder);
    // Five stars of 10 points with four gaps of 10 make 50 + 40 = 90, the width of the frame and
    // of the holder.
    cell->pingfenView = std::make_shared<StarsView>(Size{10, 10}, 10, 5);
    cell->pingfenView->setFrame({0, 0, 90, 10});
    starHolder->addSubview(cell->pingfenView);
    cell->deleteImgView = std::make_shared<ImageView>(Rect{262, 34, 12, 12});
    content->addSubview(cell->deleteImgView);
    cell->deleteLab = std::make_shared<Label>(Rect{276, 32, 30, 16});
    cell->deleteLab->font = Font::system(12);
    content->addSubview(cell->deleteLab);
    cell->deleteBtn = std::make_shared<Button>(Rect{258, 28, 50, 24});
    content->addSubview(cell->deleteBtn);
    // Stays hidden and serves as a position mark: addText puts the real text label at its y of 58,
    // so moving it moves the text and what lies below.
    cell->neirongLab = std::make_shared<Label>(Rect{20, 58, 280, 20});
    cell->neirongLab->setHidden(true);
    content->addSubview(cell->neirongLab);
    cell->photoImgView1 = std::make_shared<ImageView>(Rect{20, 80, 1, 1});
    content->addSubview(cell->photoImgView1);
    cell->photoImgView2 = std::make_shared<ImageView>(Rect{40, 80, 1, 1});
    content->addSubview(cell->photoImgView2);
    cell->photoImgView3 = std::make_shared<ImageView>(Rect{60, 80, 1, 1});
    content->addSubview(cell->photoImgView3);
    return {cell};
}

}  // namespace

// Registers the nib on first use and takes the last cell of this class found in it. If the nib
// holds none, a cell is built directly, so the result is not null.
std::shared_ptr<YTCommentTableViewCell> YTCommentTableViewCell::loadFromNib() {
    if (!hasNib(kNibName)) registerNib(kNibName, buildCommentCellNib);
    std::shared_ptr<YTCommentTableViewCell> last;
    for (auto& v : loadNib(kNibName))
        if (auto c = std::dynamic_pointer_cast<YTCommentTableViewCell>(v)) last = c;
    return last ? last : std::static_pointer_cast<YTCommentTableViewCell>(buildCommentCellNib().front());
}

// Text that does not start with a number, or a number too large for the conversion, makes stoll
// throw and gives an empty date instead of an error.
std::string YTCommentTableViewCell::dateText(const std::string& millis) {
    int64_t ms = 0;
    try {
        ms = std::stoll(millis);
    } catch (...) {
        return "";
    }
    // The division is done on integers before the cast, so 1999 ms counts as 1 second.
    return formatDate(Date(double(ms / 1000)), "MM月dd日 HH:mm");
}

// Each pointer is tested and then reset, so this also works on a cell that was never filled and
// when called twice in a row.
void YTCommentTableViewCell::clearFill() {
    if (textLab) textLab->removeFromSuperview();
    textLab.reset();
    for (auto& b : pictureBtns) b->removeFromSuperview();
    pictureBtns.clear();
    if (lineView) lineView->removeFromSuperview();
    lineView.reset();
}

void YTCommentTableViewCell::setStars(double score, double spacing) {
    // Has to be read before the old row is removed, because removal cuts the link to its
    // superview. Without a holder the new row goes straight into the content view.
    auto holder = pingfenView ? pingfenView->superview() : nullptr;
    if (pingfenView) pingfenView->removeFromSuperview();
    pingfenView = std::make_shared<StarsView>(Size{10, 10}, spacing, 5);
    pingfenView->setFrame({0, 0, 50 + 4 * spacing, 10});
    pingfenView->setSelectable(false);
    pingfenView->setSupportDecimal(true);
    pingfenView->setScore(score);
    pingfenView->accessibilityIdentifier = "pingfenView";
    (holder ? holder : contentView())->addSubview(pingfenView);
}

// Call clearFill first: textLab is overwritten here, and an earlier label would stay on the cell
// with nothing pointing to it. The label starts with height 0 and gets its real height after
// measuring.
double YTCommentTableViewCell::addText(const std::string& text, double width, double extra) {
    textLab = std::make_shared<Label>(Rect{20, neirongLab->frame().minY(), width, 0});
    textLab->font = Font::system(14);
    textLab->numberOfLines = 0;
    textLab->lineBreakMode = LineBreakMode::WordWrap;
    textLab->setText(text);
    // Measured as the label breaks its lines, so the last line is never cut.
    const double need = std::ceil(textLab->sizeThatFits({width, 8000}).height);
    // A measured height of 33.4 is rounded up to 34; with `extra` 10 and a y of 58 the label ends
    // at 58 + 44 = 102.
    textLab->setFrame({20, neirongLab->frame().minY(), width, need + extra});
    textLab->accessibilityIdentifier = "commentText";
    contentView()->addSubview(textLab);
    return textLab->frame().maxY();
}

double YTCommentTableViewCell::addPictures(const std::string& imgs, int row, double screenWidth, double top) {
    double height = top + 10;
    if (imgs.empty()) return height;
    // Three pictures share a row with margins and gaps of 20: at width 320 each side is (320 - 80)
    // / 3 = 80, and they start at x 20, 120 and 220.
    const double s = (screenWidth - 80) / 3;
    const auto addresses = componentsSeparatedBy(imgs, ",");
    for (size_t i = 0; i < addresses.size(); ++i) {
        auto b = std::make_shared<Button>(Rect{20 + double(i) * (s + 20), top + 10, s, s});
        // Picture 1 of row 2 gets 300 + 20 + 1 = 321. YTCommentViewController::CanKanCilck
        // subtracts the same parts to find the picture's index, so both formulas must change
        // together.
        b->setTag(int64_t(300 + 10 * row + int(i)));
        b->addTarget(this, &YTCommentTableViewCell::pictureTapped, TouchUpInside);
        setButtonImageWithURL(b, addresses[i], StateNormal);
        b->imageView()->setContentMode(ContentMode::ScaleAspectFill);
        // Aspect fill lets a picture that is not square reach beyond the button, so the overhang
        // is cut off.
        b->setClipsToBounds(true);
        b->setBorderColor(Color::white());
        b->setBorderWidth(1.5);
        b->accessibilityIdentifier = "picture" + std::to_string(i);
        contentView()->addSubview(b);
        pictureBtns.push_back(b);
        // The buttons share one y and one size, so each pass gives the same value: with `top` 102
        // and a side of 80 it is 102 + 10 + 80 + 10 = 202.
        height = b->frame().maxY() + 10;
    }
    return height;
}

void YTCommentTableViewCell::fill(const Value& comment, int row, double screenWidth) {
    clearFill();
    setImageWithURL(nameImgView, comment["com_creatorIcon"].stringValue(), imageNamed("me_pass_img1"));
    // A tilt of 10 degrees. The transform is set, not added to the last one, so filling again does
    // not turn the picture further.
    nameImgView->setTransform(AffineTransform::rotation(M_PI / 18));
    biaoqianImgView->setImage(imageNamed("me_img1"));
    dateImgView->setImage(imageNamed("me_ico2"));
    dateLab->setText(dateText(comment["com_createDate"].stringValue()));
    dateLab->textColor = kLightGrey;
    nameLab->setText(comment["com_creatorName"].stringValue());
    nameLab->textColor = kLightGrey;
    setStars(comment["com_level"].doubleValue(), 10);

    // Leaves 20 points free on both sides, so a 320 point screen gives a text width of 280.
    const double textBottom = addText(comment["com_content"].stringValue(), screenWidth - 40, 10);
    Rect p1 = photoImgView1->frame();
    photoImgView1->setFrame({p1.minX(), textBottom + 10, p1.width(), p1.height()});

    const double height = addPictures(comment["com_imgs"].stringValue(), row, screenWidth, textBottom);
    // The height is known only after the text and pictures are placed. With the text ending at 102
    // the cell is 112 high without pictures, and 202 with them at width 320.
    Rect f = frame();
    setFrame({f.minX(), f.minY(), f.width(), height});
    setClipsToBounds(true);
}

void YTCommentTableViewCell::pictureTapped(ViewPtr sender) {
    if (onPicture) onPicture(sender);
}

}  // namespace earlier
