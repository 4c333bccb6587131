/*
 * Supplies the input rules and view builders for forms that edit text fields, pictures and a price
 * rule. A field edit is checked twice, by its range before the change and by changTxtCilkc after
 * it. Pictures stay with the caller in two lists, kept addresses and new JPEG data, numbered as
 * one run of rows that showPicture and removePicture split alike. A tile goes through resetTile
 * before liveTile or addTile, and fitGrid has to follow a change in the number of items. Questions
 * come back to the form as delegate calls, told apart by their tag.
 */
#include "guide/GuideFormKit.h"

#include "guide/YTGuide_PriceViewController.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "screenkit/ViewHelpers.h"

using namespace plat;

void GuideFormViewController::changTxtCilkc(ViewPtr sender) {
    auto tf = std::dynamic_pointer_cast<TextField>(sender);
    if (!tf) return;
    const size_t limit = limitOf(*tf);
    // A paste that starts inside the limit gets past the range check: with a limit of 7, 3 units
    // pasted after 6 make 9, cut here to 7.
    if (utf16Length(tf->text()) > limit) tf->setText(utf16Substring(tf->text(), 0, limit));
}

bool GuideFormViewController::textFieldShouldChangeCharactersInRange(TextField& tf, Range range, const std::string&) {
    // Looks only at where the edit starts: with a limit of 7, typing at position 7 is refused,
    // while deleting the seventh unit starts at 6 and passes.
    return range.location < limitOf(tf);
}

bool GuideFormViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

namespace guideform {

namespace {
const Color kLineGrey = Color::rgb(216, 216, 216);
const Color kBlue = Color::rgb(0, 156, 255);
const Color kHintGrey = Color::rgb(150, 150, 150);
}  // namespace

ViewPtr line(double x, double y, double w) {
    auto l = std::make_shared<Label>(Rect{x, y, w, 1});
    l->setBackgroundColor(kLineGrey);
    return l;
}

LabelPtr label(const std::string& text, Rect frame, double size, Color color) {
    auto l = std::make_shared<Label>(frame);
    l->font = Font::system(size);
    l->textColor = color;
    l->setText(text);
    return l;
}

void addSaveNav(YTBaseViewController& form, const std::string& title) {
    form.view()->addSubview(form.addNav(title, YTBaseViewController::kLeftBack, YTBaseViewController::kRightText));
    form.nav_rightBtn->setTitle("保存");
    form.nav_rightBtn->setImage(imageNamed(""));
    form.nav_rightBtn->setTitleColor(kBlue);
}

std::shared_ptr<PhotoPickFlow> makePhotoFlow(YTBaseViewController& form, PhotoPickFlow::Cropped cropped) {
    // The closure below keeps this bare pointer, so the form must still exist whenever the flow
    // asks for the crop frame.
    YTBaseViewController* screen = &form;
    return std::make_shared<PhotoPickFlow>(PhotoPickFlow::Options{
        PhotoPickFlow::Choice::ByIndex,
        [screen] {
            // Read at the time of asking, so it follows the view's present width; 360 wide gives a
            // frame 420 high.
            const double width = screen->view()->W();
            return Rect{0, 100, width, width * 7 / 6};
        },
        std::move(cropped), false});
}

double sectionHeader(const ViewPtr& section, const std::string& title, const std::string& note) {
    section->setBackgroundColor(Color::white());
    const Size fit = YTBaseViewController::labelAutoCalculateRectWith(title, Font::system(15), {200, 100});
    auto head = label(title, {10, 10, fit.width, fit.height});
    section->addSubview(head);
    if (!note.empty()) {
        const Size n = YTBaseViewController::labelAutoCalculateRectWith(note, Font::system(15), {200, 100});
        section->addSubview(label(note, {head->endX() + 2, 10, n.width, n.height}, 15, Color::rgb(200, 200, 200)));
    }
    // With a title 18 high the rule lies at 38, and 39 is returned as the first free position.
    auto rule = std::make_shared<ImageView>(Rect{10, head->endY() + 10, section->W() - 10, 1});
    rule->setImage(imageNamed("all_main_xx"));
    section->addSubview(rule);
    return rule->endY();
}

TextFieldPtr makeField(const ViewPtr& host, double y, double captionY, const std::string& title,
                       const std::string& placeholder, const std::shared_ptr<TextFieldDelegate>& delegate) {
    const double W = host->W();
    host->addSubview(label(title, {10, captionY, 80, 50}));
    auto tf = std::make_shared<TextField>(Rect{95, y, W - 95 - 15, 50});
    tf->font = Font::system(15);
    tf->textAlignment = TextAlignment::Right;
    tf->placeholder = placeholder;
    tf->returnKeyType = ReturnKeyType::Done;
    tf->setDelegate(delegate);
    host->addSubview(tf);
    return tf;
}

LabelPtr addDisclosureRow(const ViewPtr& button, const std::string& caption, double captionWidth,
                          const std::string& hint) {
    const double W = button->W(), H = button->H();
    button->addSubview(label(caption, {10, 0, captionWidth, H}));
    // Ends at W - 35, five points before the arrow's box, however wide the caption is.
    auto hintLab = label(hint, {captionWidth + 15, 0, W - captionWidth - 15 - 35, H}, 14, kHintGrey);
    hintLab->textAlignment = TextAlignment::Right;
    button->addSubview(hintLab);
    auto arrow = std::make_shared<ImageView>(Rect{W - 30, 0, 30, H});
    arrow->setImage(imageNamed("icon_more"));
    arrow->setContentMode(ContentMode::Center);
    button->addSubview(arrow);
    return hintLab;
}

// Takes off the grid's 10-point inset and one point more, so three tiles fit on a line: a width of
// 371 gives 120, and 3 x 120 + 10 is 370.
double tileSide(double width) { return (width - 11) / 3; }

std::shared_ptr<CollectionView> makeGrid(double width, double top, const std::shared_ptr<CollectionViewDataSource>& source,
                                         const std::shared_ptr<CollectionViewDelegate>& delegate) {
    auto layout = std::make_shared<FlowLayout>();
    const double s = tileSide(width);
    layout->itemSize = {s, s};
    layout->minimumLineSpacing = 0;
    layout->minimumInteritemSpacing = 0;
    layout->sectionInset = {0, 0, 0, 10};
    // Columns hold: a short last line does not spread its tiles apart.
    layout->linesFromLeadingEdge = true;
    // One row high for now; fitGrid sets the height from the number of items.
    auto cv = std::make_shared<CollectionView>(Rect{0, top, width, s}, layout);
    cv->setBackgroundColor(Color::clear());
    cv->registerClass<YTAttractionsCollectionViewCell>("Cell");
    cv->setDataSource(source);
    cv->setDelegate(delegate);
    return cv;
}

void fitGrid(const std::shared_ptr<CollectionView>& grid, const ViewPtr& section, double width, size_t items) {
    Rect g = grid->frame();
    // The division rounds up to whole rows: 7 items need 3, 0 items none. The add tile has to be
    // in the count to get room.
    grid->setFrame({g.x(), g.y(), g.width(), double((items + 2) / 3) * tileSide(width)});
    Rect s = section->frame();
    section->setFrame({s.x(), s.y(), s.width(), grid->endY()});
}

void resetTile(YTAttractionsCollectionViewCell& cell) {
    cell.iconImgView->setContentMode(ContentMode::ScaleAspectFill);
    cell.iconImgView->setClipsToBounds(true);
    // Tiles are reused, so targets from an earlier row would still fire; a delete handler has to
    // be connected after this call.
    cell.shanchuBtn->removeAllTargets();
    cell.shanchuBtn->imageView()->setContentMode(ContentMode::ScaleAspectFill);
    cell.mytiteLab->setText("");
    cell.bgImgView->setImage(nullptr);
}

void showPicture(YTAttractionsCollectionViewCell& cell, size_t row, const std::vector<std::string>& kept,
                 const std::vector<std::string>& fresh) {
    // With 2 kept and 3 new pictures, row 3 is the second new one. A row past both lists leaves
    // the tile's image as it was.
    if (row < kept.size()) setImageWithURL(cell.iconImgView, kept[row], imageNamed("me_pass_img1"));
    else if (row - kept.size() < fresh.size()) cell.iconImgView->setImage(decodeImage(fresh[row - kept.size()]));
}

void liveTile(YTAttractionsCollectionViewCell& cell, int64_t deleteTag) {
    cell.yuanview->setCornerRadius(5);
    cell.yuanview->setClipsToBounds(true);
    // Needed because addTile switches the button off, and a reused tile would stay that way.
    cell.shanchuBtn->setUserInteractionEnabled(true);
    cell.shanchuBtn->setImage(imageNamed("all_main_btn_picdelete"));
    cell.shanchuBtn->setTag(deleteTag);
}

void addTile(YTAttractionsCollectionViewCell& cell, const std::string& image) {
    cell.iconImgView->setImage(imageNamed(image));
    cell.yuanview->setCornerRadius(0);
    cell.shanchuBtn->setImage(imageNamed(""));
    cell.shanchuBtn->setUserInteractionEnabled(false);
}

// Later rows move down by one, so delete tags set earlier no longer match until the tiles are
// filled again.
bool removePicture(std::vector<std::string>& kept, std::vector<std::string>& fresh, int64_t row) {
    // Tested before the cast, which would turn a negative row into a huge index.
    if (row < 0) return false;
    const size_t k = kept.size();
    if (size_t(row) < k) kept.erase(kept.begin() + row);
    else if (size_t(row) - k < fresh.size()) fresh.erase(fresh.begin() + (row - int64_t(k)));
    else return false;
    return true;
}

void showSourceSheet(YTBaseViewController& form, int64_t tag) {
    auto sheet = std::make_shared<ActionSheet>("选择", sharedAs<ActionSheetDelegate>(&form), std::string("取消"),
                                               std::string("直接拍照"), std::vector<std::string>{"从相册中选择"});
    sheet->setTag(tag);
    sheet->actionSheetStyle = ActionSheetStyle::BlackOpaque;
    sheet->showInView(form.view());
}

std::optional<std::string> jpegOf(const ImagePtr& image) {
    if (!image) return std::nullopt;
    auto jpeg = PhotoPickFlow::jpeg(image);
    if (!jpeg) return std::nullopt;
    // The string serves as a byte container here, not as text.
    return std::string(jpeg->begin(), jpeg->end());
}

void openPriceRule(YTBaseViewController& form, const std::string& title, const std::optional<std::string>& rule) {
    auto page = std::make_shared<YTGuide_PriceViewController>();
    page->jiemianStr = title;
    page->moneyJSON = rule;
    if (auto nav = form.navigationController()) nav->pushViewController(page, true);
}

std::optional<std::string> priceRuleFrom(const Value& userInfo) {
    const Value& json = userInfo["json"];
    // An empty string is still passed on as a rule; priceHint is what treats it as not set.
    if (json.isString()) return json.stringValue();
    return std::nullopt;
}

std::string priceHint(const std::optional<std::string>& rule, const std::string& unset) {
    return rule && !rule->empty() ? "已设置" : unset;
}

void ask(YTBaseViewController& form, const std::string& message, int64_t tag) {
    auto alert = std::make_shared<AlertView>("提示", message, sharedAs<AlertViewDelegate>(&form), std::string("取消"),
                                             std::vector<std::string>{"确定"});
    alert->setTag(tag);
    alert->show();
}

bool answerSaveOrLeave(YTBaseViewController& form, AlertView& alert, int index, int64_t submitTag, int64_t leaveTag,
                       const std::function<void()>& submit) {
    // Index 1 is "确定", which ask lists after "取消". Cancelling also returns true, since the
    // question was recognised and is settled.
    if (alert.tag() == submitTag) {
        if (index == 1) submit();
        return true;
    }
    if (alert.tag() == leaveTag) {
        if (index == 1)
            if (auto nav = form.navigationController()) nav->popViewControllerAnimated(true);
        return true;
    }
    return false;
}

void dropUploaded(std::vector<std::string>& names, size_t& uploaded) {
    // The uploaded names must be the last ones in the list: a, b, c, d with 2 uploaded leaves a,
    // b. Taking the smaller count keeps the erase inside the list.
    const size_t drop = std::min(uploaded, names.size());
    names.erase(names.end() - long(drop), names.end());
    // A second call then removes nothing.
    uploaded = 0;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    // The comma goes before each part but the first, so no parts give an empty string.
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
    return out;
}

}  // namespace guideform
