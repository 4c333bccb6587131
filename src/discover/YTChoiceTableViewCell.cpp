/*
 * Builds the row for a featured line in code, registers that builder as a nib, and fills the row
 * from the line's data. The builder creates the views once and stores them in the cell's members;
 * fill then writes texts, pictures and styling each time the row is shown. Tag chips are the
 * exception: they vary in number, so fill removes and rebuilds them. fill uses the members without
 * null checks, so a cell must come from the nib or its builder.
 */
#include "discover/YTChoiceTableViewCell.h"

#include <cmath>

#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Nib.h"
#include "screenkit/YTBaseView.h"

using namespace plat;

namespace {

// The width the fixed frames below are laid out for.
constexpr double kNibWidth = 320;

ButtonPtr makeButton(Rect r, const std::string& id) {
    auto b = std::make_shared<Button>(r);
    b->accessibilityIdentifier = id;
    return b;
}

std::vector<ViewPtr> buildNib() {
    const double W = kNibWidth;
    // The cover keeps a 6:4 shape. At width 320 it is 310 wide and about 206.7 high, and the row
    // is about 241.7. YTChoiceView::rowHeightFor repeats this formula, so the two must change
    // together.
    const double coverH = (W - 10) / 6 * 4;
    const double rowH = coverH + 35;
    auto cell = std::make_shared<YTChoiceTableViewCell>();
    cell->setFrame({0, 0, W, rowH});
    auto content = cell->contentView();
    content->setFrame({0, 0, W, rowH});

    // Inset by 5 at the left, right and top; the missing bottom gap comes from the next row's top
    // inset. Below the cover 30 points remain for the chips.
    auto card = std::make_shared<View>(Rect{5, 5, W - 10, rowH - 5});
    card->accessibilityIdentifier = "bgView";
    content->addSubview(card);

    auto cover = std::make_shared<ImageView>(Rect{0, 0, W - 10, coverH});
    cover->accessibilityIdentifier = "choiceImgView";
    card->addSubview(cover);
    // Subviews added later are drawn above earlier ones, so the shade and the bottom picture must
    // follow the cover and precede the texts.
    auto shade = std::make_shared<ImageView>(Rect{0, 0, W - 10, coverH});
    shade->accessibilityIdentifier = "bgIMGView";
    card->addSubview(shade);
    auto bottom = std::make_shared<ImageView>(Rect{0, coverH - 60, W - 10, 60});
    bottom->accessibilityIdentifier = "bomtImgView";
    card->addSubview(bottom);

    auto day = makeButton({10, 10, 50, 20}, "dayBtn");
    card->addSubview(day);
    auto hot = makeButton({W - 90, 10, 70, 20}, "reduBtn");
    card->addSubview(hot);

    auto title = std::make_shared<Label>(Rect{10, coverH - 95, W - 30, 22});
    title->font = Font::boldSystem(17);
    title->textColor = Color::white();
    title->accessibilityIdentifier = "daTitleLab";
    card->addSubview(title);
    auto sub = std::make_shared<Label>(Rect{10, coverH - 70, W - 30, 18});
    sub->font = Font::system(13);
    sub->textColor = Color::white();
    sub->accessibilityIdentifier = "xiaoTitleLab";
    card->addSubview(sub);

    auto icon = std::make_shared<ImageView>(Rect{10, coverH - 45, 36, 36});
    icon->accessibilityIdentifier = "iconImgView";
    card->addSubview(icon);
    // Starts at 52, which is the icon's left edge of 10 plus its width of 36 and a gap of 6.
    auto name = std::make_shared<Label>(Rect{52, coverH - 45, 100, 18});
    name->font = Font::system(13);
    name->textColor = Color::white();
    name->accessibilityIdentifier = "nameLab";
    card->addSubview(name);
    auto city = makeButton({52, coverH - 25, 140, 18}, "cityBtn");
    // Flag and place start under the guide's name, whatever their width.
    city->contentHorizontalAlignment = ContentHorizontalAlignment::Left;
    card->addSubview(city);
    auto money = std::make_shared<Label>(Rect{W - 130, coverH - 35, 110, 24});
    money->textColor = Color::white();
    money->textAlignment = TextAlignment::Right;
    money->accessibilityIdentifier = "moneyLab";
    card->addSubview(money);

    // Each member that fill touches has to be wired here; a new view without its line would be
    // null there.
    cell->bgView = card;
    cell->choiceImgView = cover;
    cell->bgIMGView = shade;
    cell->bomtImgView = bottom;
    cell->dayBtn = day;
    cell->reduBtn = hot;
    cell->daTitleLab = title;
    cell->xiaoTitleLab = sub;
    cell->iconImgView = icon;
    cell->nameLab = name;
    cell->cityBtn = city;
    cell->moneyLab = money;
    return {cell};
}

}  // namespace

void YTChoiceTableViewCell::registerNib() {
    // The check makes repeated calls harmless, as loadFromNib calls this on every load.
    if (!hasNib(kNibName)) plat::registerNib(kNibName, buildNib);
}

std::shared_ptr<YTChoiceTableViewCell> YTChoiceTableViewCell::loadFromNib() {
    registerNib();
    for (auto& v : loadNib(kNibName))
        if (auto cell = std::dynamic_pointer_cast<YTChoiceTableViewCell>(v)) return cell;
    // Reached when the loaded nib holds no such cell. The cast is valid because buildNib returns
    // exactly one view, and it is this type.
    return std::static_pointer_cast<YTChoiceTableViewCell>(buildNib().front());
}

AttributedString YTChoiceTableViewCell::cityAttributedColorStr(const std::string& first, const std::string& second) {
    AttributedString s;
    s.text = first + second;
    // Runs are counted in UTF-16 units, not bytes. "￥128" is 4 units though 6 bytes in UTF-8, so
    // with ".50起" the runs start at 0 and 4, each 4 long.
    const size_t a = utf16Length(first), b = utf16Length(second);
    s.runs.push_back({0, a, Font::system(15), std::nullopt});
    s.runs.push_back({a, b, Font::system(12), std::nullopt});
    return s;
}

// The value is a string that itself holds JSON, and only the first entry of its price list counts.
// {"price":[128.5,99]} is formatted as "128.50" and split at the dot into "￥128" and ".50起". Text
// that does not parse gives an empty result.
AttributedString YTChoiceTableViewCell::priceText(const Value& priceJson) {
    auto parsed = Value::parse(priceJson.stringValue());
    if (!parsed) return {};
    const Value& list = (*parsed)["price"];
    // An empty or missing price list shows no price rather than a made-up one.
    if (!list.isArray() || list.count() == 0) return {};
    const std::string text = format("%.2lf", list[size_t(0)].doubleValue());
    auto dot = text.find('.');
    const std::string whole = dot == std::string::npos ? text : text.substr(0, dot);
    const std::string decimals = dot == std::string::npos ? "" : text.substr(dot + 1);
    return cityAttributedColorStr(format("￥%@", whole), format(".%@", decimals) + "起");
}

void YTChoiceTableViewCell::fill(const Value& line, double W) {
    selectionStyle = TableViewCellSelectionStyle::None;
    setBackgroundColor(Color::clear());

    choiceImgView->setContentMode(ContentMode::ScaleAspectFill);
    choiceImgView->setBackgroundColor(Color::rgb(240, 240, 240));
    // Aspect fill lets the picture extend past its frame, so it has to be clipped to stay within
    // the cover.
    choiceImgView->setClipsToBounds(true);
    setImageWithURL(choiceImgView, line["coverIMG"].stringValue());

    // Half the height makes the 36-point square icon a circle with radius 18; clipping is what
    // cuts the picture to it.
    iconImgView->setCornerRadius(iconImgView->H() / 2);
    iconImgView->setBorderWidth(1);
    iconImgView->setBorderColor(Color::white());
    iconImgView->setClipsToBounds(true);
    setImageWithURL(iconImgView, line["userIcon"].stringValue(), imageNamed("me_pass_img1"));

    dayBtn->setTitle(line["day"].stringValue());
    dayBtn->setCornerRadius(3);
    dayBtn->setClipsToBounds(true);
    reduBtn->setImage(imageNamed("homep_main_title_hot"));
    reduBtn->setTitle(format(" %@", line["hotNum"]));
    reduBtn->setCornerRadius(3);
    reduBtn->setClipsToBounds(true);

    daTitleLab->setText(line["name"].stringValue());
    xiaoTitleLab->setText(line["content"].stringValue());
    nameLab->setText(line["userName"].stringValue());
    cityBtn->setImage(imageNamed(format("flag_%@", line["countryID"])));
    // The keys are read exactly as the data spells them, "conntry" here and "tigs" below;
    // correcting the spelling would lose the values.
    cityBtn->setTitle(format(" %@ %@", line["conntry"], line["city"]));
    moneyLab->setAttributedText(priceText(line["price"]));
    bomtImgView->setImage(imageNamed("txt-bg"));
    bgIMGView->setImage(imageNamed("pub_bj11"));
    bgIMGView->setAlpha(0.4);

    bgView->setCornerRadius(3);
    bgView->setBorderWidth(1);
    bgView->setBorderColor(Color::rgb(216, 216, 216));
    bgView->setClipsToBounds(true);

    // A reused row first drops the chips of its earlier line.
    for (auto& chip : chips_) chip->removeFromSuperview();
    chips_.clear();
    const std::string tags = line["tigs"].stringValue();
    // Must stay after the removal above, or a reused row without tags would keep another line's
    // chips.
    if (tags.empty()) return;
    double x = 10;
    // Six points below the cover, by the same cover formula as in buildNib.
    const double y = (W - 10) / 6 * 4 + 6;
    for (const auto& tag : componentsSeparatedBy(tags, ",")) {
        const double t = YTBaseView::labelAutoCalculateRectWith(tag, Font::system(14), {W - 40, 100}).width;
        // Stops at the first tag that does not fit, even if a shorter one follows. At W 320 the
        // limit is 280: tags 60 wide start at 10, 85 and 160, and a fourth at 235 would need 300,
        // so three are shown.
        if (x + t + 5 > W - 40) break;
        auto chip = std::make_shared<Button>(Rect{x, y, t + 10, 20});
        chip->setBackgroundColor(Color::rgb(230, 230, 230));
        chip->setTitle(tag);
        chip->titleLabel()->font = Font::system(14);
        chip->setTitleColor(Color::rgb(150, 150, 150));
        chip->setCornerRadius(10);
        chip->setClipsToBounds(true);
        bgView->addSubview(chip);
        chips_.push_back(chip);
        // The chip is 10 wider than its text, which leaves a gap of 5 before the next one.
        x += t + 15;
    }
}
