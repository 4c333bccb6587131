/*
 * Builds the order rows in code and gives each cell class its loader and its finishing touches.
 * Each loadFromNib passes a nib name and a build function to cellFromNib; the build function
 * creates the views, stores them in the cell's fields and returns the cell. Screens then fill in
 * the order's text and pictures. The setSelected overrides add styling that the build functions
 * leave out, and they check each view before using it.
 */
#include "earlier/orders/OrderCells.h"

#include <memory>
#include <vector>

#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/Nib.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "screenkit/NibCell.h"

using namespace plat;

namespace earlier::orders {

namespace {

// Adds the label to its parent and also returns it, so that the cell can keep it in a field. The
// identifiers passed in repeat the field names.
LabelPtr label(const ViewPtr& parent, Rect r, double size, const char* id, Color color = Color::darkGray()) {
    auto l = std::make_shared<Label>(r);
    l->font = Font::system(size);
    l->textColor = color;
    l->accessibilityIdentifier = id;
    parent->addSubview(l);
    return l;
}

// A row's amount keeps every digit: a long one is drawn smaller in its room
// rather than cut, which would read as another number.
LabelPtr amountLabel(const ViewPtr& parent, Rect r, double size, Color color = Color::darkGray()) {
    // The identifier is fixed, so a cell that uses this helper twice would have two views named
    // moneyLab.
    auto l = label(parent, r, size, "moneyLab", color);
    l->adjustsFontSizeToFitWidth = true;
    return l;
}

// Like the other build functions, returns a list of top-level views in which the cell is the sole
// entry.
std::vector<ViewPtr> buildDetailsCell() {
    auto cell = std::make_shared<YTOrederDetailsTableViewCell>();
    cell->setFrame({0, 0, 160, 30});
    cell->contentView()->setFrame({0, 0, 160, 30});
    cell->dateLab = label(cell->contentView(), {0, 0, 160, 30}, 20, "dateLab");
    return {cell};
}

// One layout serves two cell classes; being a template, it sets the fields through the concrete
// type. Without buttons the row is shorter and the button fields are left unset.
template <class Cell>
void buildWillParts(const std::shared_ptr<Cell>& cell, bool buttons) {
    // The extra 30 points hold the button strip: buttons run from 114 to 142, inside the
    // background, which ends at 4 + 142 = 146.
    const double w = 320, h = buttons ? 150 : 120;
    cell->setFrame({0, 0, w, h});
    auto c = cell->contentView();
    c->setFrame({0, 0, w, h});
    // Added first so that it lies behind everything else in the row.
    cell->bgImgView = std::make_shared<ImageView>(Rect{8, 4, w - 16, h - 8});
    cell->bgImgView->setBackgroundColor(Color::white());
    c->addSubview(cell->bgImgView);
    cell->dateTxt = std::make_shared<TextField>(Rect{10, 8, 220, 24});
    cell->dateTxt->font = Font::system(13);
    cell->dateTxt->accessibilityIdentifier = "dateTxt";
    c->addSubview(cell->dateTxt);
    cell->stateLab = label(c, {222, 8, 80, 24}, 13, "stateLab");
    cell->stateLab->textAlignment = TextAlignment::Right;
    cell->iconImgView = std::make_shared<ImageView>(Rect{18, 40, 50, 50});
    cell->iconImgView->accessibilityIdentifier = "iconImgView";
    c->addSubview(cell->iconImgView);
    cell->nameLab = label(c, {14, 92, 60, 20}, 12, "nameLab");
    cell->nameLab->textAlignment = TextAlignment::Center;
    cell->cityLab = label(c, {80, 42, 150, 22}, 16, "cityLab", Color::black());
    cell->dayLab = label(c, {80, 66, 80, 20}, 13, "dayLab");
    cell->numberLab = label(c, {160, 66, 70, 20}, 13, "numberLab");
    cell->moneyLab = amountLabel(c, {80, 86, 220, 26}, 14);
    // A row without buttons ends here, so code that receives such a cell must not touch orederBtn
    // or seeBtn.
    if (!buttons) return;
    cell->orederBtn = std::make_shared<Button>(Rect{w - 100, 114, 86, 28});
    cell->orederBtn->accessibilityIdentifier = "orederBtn";
    cell->orederBtn->titleLabel()->font = Font::system(14);
    c->addSubview(cell->orederBtn);
    // Placed to the left of the main button: this one spans 124 to 210 and the other 220 to 306,
    // which leaves 10 points between them.
    cell->seeBtn = std::make_shared<Button>(Rect{w - 196, 114, 86, 28});
    cell->seeBtn->accessibilityIdentifier = "seeBtn";
    cell->seeBtn->titleLabel()->font = Font::system(14);
    c->addSubview(cell->seeBtn);
}

std::vector<ViewPtr> buildWillCell() {
    auto cell = std::make_shared<YTOrederWillTableViewCell>();
    buildWillParts(cell, true);
    return {cell};
}

std::vector<ViewPtr> buildAlreadyCell() {
    auto cell = std::make_shared<YTOrederAlreadyTableViewCell>();
    buildWillParts(cell, false);
    return {cell};
}

std::vector<ViewPtr> buildOrderCell() {
    auto cell = std::make_shared<YTOrderTableViewCell>();
    cell->setFrame({0, 0, 320, 110});
    auto c = cell->contentView();
    c->setFrame({0, 0, 320, 110});
    auto card = std::make_shared<View>(Rect{8, 4, 304, 102});
    card->setBackgroundColor(Color::white());
    // The card is just a backdrop, so it takes no touches and leaves them to the row.
    card->setUserInteractionEnabled(false);
    c->addSubview(card);
    cell->nameImgView = std::make_shared<ImageView>(Rect{18, 12, 44, 44});
    cell->nameImgView->accessibilityIdentifier = "nameImgView";
    c->addSubview(cell->nameImgView);
    // The city over the name: the row's dashed rule runs just under the name,
    // so the name closes the top half.
    cell->cityLab = label(c, {70, 12, 120, 20}, 13, "cityLab");
    cell->surplusLab = label(c, {200, 12, 100, 20}, 13, "surplusLab");
    cell->surplusLab->textAlignment = TextAlignment::Right;
    cell->nameLab = label(c, {70, 34, 120, 22}, 14, "nameLab", Color::black());
    cell->dateLab = label(c, {18, 70, 150, 20}, 12, "dateLab");
    cell->totalDayLab = label(c, {170, 70, 50, 20}, 12, "totalDayLab");
    cell->currencyLab = label(c, {210, 36, 30, 20}, 12, "currencyLab");
    // This sign and the 总金额 caption below are fixed text set once here; the other labels stay
    // empty until a screen fills them.
    cell->currencyLab->setText("￥");
    cell->moneyLab = amountLabel(c, {225, 32, 80, 24}, 17, Color::rgb(253, 163, 43));
    cell->moneyLab->textAlignment = TextAlignment::Right;
    // The font given here is a starting value; YTOrderViewController::cellFor replaces it with a
    // bold one.
    cell->totalMoneyLab = label(c, {225, 70, 80, 20}, 12, "totalMoneyLab");
    cell->totalMoneyLab->setText("总金额");
    cell->totalMoneyLab->textAlignment = TextAlignment::Right;
    return {cell};
}

std::vector<ViewPtr> buildThreeCell() {
    auto cell = std::make_shared<YTOrederThreeTableViewCell>();
    cell->setFrame({0, 0, 320, 170});
    auto c = cell->contentView();
    c->setFrame({0, 0, 320, 170});
    // The row is 170 high and the card runs from 5 to 165, so neighbouring cards show a 10-point
    // gap between them.
    auto card = std::make_shared<View>(Rect{0, 5, 320, 160});
    card->setBackgroundColor(Color::white());
    card->setUserInteractionEnabled(false);
    c->addSubview(card);
    cell->numberLab = label(c, {10, 10, 200, 20}, 12, "numberLab");
    cell->orederStatusLab = label(c, {220, 10, 90, 20}, 13, "orederStatusLab");
    cell->orederStatusLab->textAlignment = TextAlignment::Right;
    cell->iconImgVIEW = std::make_shared<ImageView>(Rect{10, 36, 80, 70});
    cell->iconImgVIEW->accessibilityIdentifier = "iconImgVIEW";
    c->addSubview(cell->iconImgVIEW);
    // Holds the title, and YTOrderThreeViewController::cellFor adds its own measured label here
    // too. It is added after the picture and so lies over it, but it is given no background of its
    // own.
    cell->cityDetaildeView = std::make_shared<View>(Rect{0, 30, 320, 80});
    c->addSubview(cell->cityDetaildeView);
    // Positions are relative to the holder, which starts at 30, so a top of 6 puts the title at 36
    // in the row, level with the picture.
    cell->biaoTiLab = label(cell->cityDetaildeView, {100, 6, 130, 40}, 15, "biaoTiLab");
    cell->cityLab = label(c, {100, 92, 100, 20}, 13, "cityLab");
    cell->timeLab = label(c, {200, 92, 60, 20}, 13, "timeLab");
    // The amount ends at 130, ten points before the first button, which is why a long one has to
    // shrink rather than spread.
    cell->moneyLab = amountLabel(c, {10, 128, 120, 26}, 14);
    cell->lianXiBtn = std::make_shared<Button>(Rect{140, 128, 80, 28});
    cell->lianXiBtn->accessibilityIdentifier = "lianXiBtn";
    cell->lianXiBtn->titleLabel()->font = Font::system(13);
    c->addSubview(cell->lianXiBtn);
    cell->zhifuBtn = std::make_shared<Button>(Rect{230, 128, 80, 28});
    cell->zhifuBtn->accessibilityIdentifier = "zhifuBtn";
    cell->zhifuBtn->titleLabel()->font = Font::system(13);
    c->addSubview(cell->zhifuBtn);
    return {cell};
}

}  // namespace

// The nib name and the build function must describe the same class; the other loaders follow the
// same pairing.
std::shared_ptr<YTOrederDetailsTableViewCell> YTOrederDetailsTableViewCell::loadFromNib() {
    return cellFromNib<YTOrederDetailsTableViewCell>(kNibName, buildDetailsCell);
}

std::shared_ptr<YTOrederWillTableViewCell> YTOrederWillTableViewCell::loadFromNib() {
    return cellFromNib<YTOrederWillTableViewCell>(kNibName, buildWillCell);
}

// Returns its own cell type, which has no buttons; the trips list casts it to the type of the
// upcoming cell to fill both alike.
std::shared_ptr<YTOrederAlreadyTableViewCell> YTOrederAlreadyTableViewCell::loadFromNib() {
    return cellFromNib<YTOrederAlreadyTableViewCell>(kNibName, buildAlreadyCell);
}

std::shared_ptr<YTOrderTableViewCell> YTOrderTableViewCell::loadFromNib() {
    return cellFromNib<YTOrderTableViewCell>(kNibName, buildOrderCell);
}

std::shared_ptr<YTOrederThreeTableViewCell> YTOrederThreeTableViewCell::loadFromNib() {
    return cellFromNib<YTOrederThreeTableViewCell>(kNibName, buildThreeCell);
}

// The look is the same whether or not the row is selected. The method can run many times on one
// cell, so each step must be harmless when repeated.
void YTOrederWillTableViewCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    if (bgImgView) bgImgView->setImage(imageNamed("ico_byios"));
    if (iconImgView) {
        // Half the height, so the 50-point picture gets a radius of 25 and becomes a circle. The
        // grey behind it shows until a picture covers it.
        iconImgView->setCornerRadius(iconImgView->bounds().height() / 2);
        iconImgView->setClipsToBounds(true);
        iconImgView->setBackgroundColor(Color::rgb(230, 230, 230));
    }
    if (dateTxt) {
        // The field serves as a label with an icon, so it must not take taps or open the keyboard.
        dateTxt->setUserInteractionEnabled(false);
        // Created once; without this check every call would build another icon to replace the
        // last.
        if (!dateTxt->leftView()) {
            auto icon = std::make_shared<ImageView>(Rect{0, 0, 16, 16});
            icon->setImage(imageNamed("ico_jjkslc"));
            dateTxt->setLeftView(icon);
        }
        // Keeps the icon visible while the field holds text, which it does in a filled row.
        dateTxt->leftViewMode = TextFieldViewMode::Always;
    }
}

// Applies the same styling for selected and unselected rows, and repeating it changes nothing.
void YTOrederThreeTableViewCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    if (iconImgVIEW) {
        iconImgVIEW->setBackgroundColor(Color::rgb(230, 230, 230));
        // Filling keeps the picture's proportions but can spill past the edges, so the clipping
        // below has to go with it.
        iconImgVIEW->setContentMode(ContentMode::ScaleAspectFill);
        iconImgVIEW->setClipsToBounds(true);
    }
    // Zero means no limit on lines, so a long title can wrap.
    if (biaoTiLab) biaoTiLab->numberOfLines = 0;
}

}  // namespace earlier::orders
