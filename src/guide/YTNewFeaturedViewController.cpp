/*
 * Builds and runs the form for a featured route: a scrolling stack of sections for texts, cover,
 * pictures, highlights, tags, spots, days with price, and notices. Edits go into member lists, and
 * the views are then rebuilt from those lists and stacked again by restack, since the sections
 * change height. Tags, spots and price are chosen on pushed screens that answer through
 * notifications. Saving checks the form, asks for confirmation, uploads new pictures if there are
 * some, and then sends the route with the names the upload returned. indexStatc remembers which
 * request was last started, so that a renewed login can repeat it.
 */
#include "guide/YTNewFeaturedViewController.h"

#include <algorithm>

#include "guide/GuideFormKit.h"
#include "guide/YTAttractionsCollectionViewCell.h"
#include "guide/YTBiaoQianViewController.h"
#include "guide/YTGuide_PriceViewController.h"
#include "guide/YTHigTableViewCell.h"
#include "guide/YTJingDianViewController.h"
#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "screenkit/NibParts.h"
#include "screenkit/ViewHelpers.h"

using namespace plat;

namespace {

// These tags find the two buttons inside the loaded photo slot. viewDidLoad uses them once and
// then gives the buttons tags of its own.
constexpr int64_t kSlotButtonTag = myxib::kSlotPhotoButtonTag, kSlotDeleteTag = myxib::kSlotDeleteButtonTag;
// Table heights are computed from these two numbers, so the row height given to the table and the
// footer's real height have to stay equal to them. Three rows make 3 * 40 + 60 = 180.
constexpr double kRowHeight = 40, kFooterHeight = 60;
using guideform::label;
using guideform::line;
using guideform::sectionHeader;

// The cap insets keep the border picture's edges unstretched while its middle fills whatever frame
// the caller passes.
ButtonPtr addButton(const std::string& title, Rect frame) {
    auto b = std::make_shared<Button>(frame);
    b->setBackgroundImage(imageNamed("all_main_pic_xzxxk")->withCapInsets({20, 10, 15, 12}));
    b->setImage(imageNamed("all_main_btn_crese_none"));
    b->setTitle(title);
    b->setTitleColor(Color::rgb(200, 200, 200));
    b->titleLabel()->font = Font::system(15);
    return b;
}

}  // namespace

void YTNewFeaturedViewController::viewDidLoad() {
    // The callback holds a plain this pointer, so the flow must not outlive the controller.
    // cropped receives the finished picture for both the cover and the picture grid.
    photoFlow_ = guideform::makePhotoFlow(*this, [this](const ImagePtr& image) { cropped(image); });
    YTBaseViewController::viewDidLoad();
    auto root = view();
    guideform::addSaveNav(*this, "新增精选路线");
    const double W = root->W();
    myScrollView = std::make_shared<ScrollView>(Rect{0, 64, W, root->H() - 64});
    myScrollView->bounces = false;
    myScrollView->showsVerticalScrollIndicator = false;
    root->addSubview(myScrollView);
    // Sections are all created at y 0, and the height given here is final only for the fixed ones.
    // The first restack gives each its place and fits those with a grid, table or tags to their
    // content.
    auto section = [&](double h) {
        auto v = std::make_shared<View>(Rect{0, 0, W, h});
        v->setBackgroundColor(Color::white());
        myScrollView->addSubview(v);
        return v;
    };

    // 1: title and description.
    titleView = section(102);
    auto field = [&](double y, const std::string& title, const std::string& placeholder) {
        return guideform::addField(this, titleView, y, y + 1, title, placeholder);
    };
    desTitetxt = field(0, "线路标题", "请填写线路标题(10个文字以内)");
    titleView->addSubview(line(10, 50, W - 10));
    descriptiontxt = field(51, "线路描述", "请填写线路描述(15个文字以内)");

    // 2: cover.
    coverView = section(W / 3);
    coverView->addSubview(label("线路封面", {10, 10, 80, 30}));
    auto slot = myxib::loadPhotoSlot();
    // The slot is a square 10 lower than its section. At a width of 375 the section is 125 high,
    // the side is 115 and the slot starts at x = 375 - 115 - 5 = 255.
    const double side = coverView->H() - 10;
    slot->setFrame({W - side - 5, 5, side, side});
    slot->setBackgroundColor(Color::clear());
    coverView->addSubview(slot);
    coverBtn = slot->viewWithTagAs<Button>(kSlotButtonTag);
    coverDeleteBtn = slot->viewWithTagAs<Button>(kSlotDeleteTag);
    // Both buttons report to frontCoverCilck, which tells them apart by these new tags. The
    // lookups by the slot's own tags therefore have to come first.
    coverBtn->setTag(kCoverButton);
    coverDeleteBtn->setTag(kCoverDelete);
    coverBtn->setFrame({0, 0, side, side});
    coverDeleteBtn->setFrame({side - 24, 0, 24, 24});
    coverBtn->setImage(imageNamed("all_main_btn_sctp"));
    coverBtn->imageView()->setContentMode(ContentMode::ScaleAspectFill);
    coverBtn->setCornerRadius(5);
    coverBtn->setClipsToBounds(true);
    // The delete picture exists only for the selected state. Selecting the button is thus what
    // shows it, and the same flag lets frontCoverCilck know there is a cover to remove.
    coverDeleteBtn->setImage(nullptr);
    coverDeleteBtn->setImage(imageNamed("all_main_btn_picdelete"), StateSelected);
    coverBtn->addTarget(this, &YTNewFeaturedViewController::frontCoverCilck, TouchUpInside);
    coverDeleteBtn->addTarget(this, &YTNewFeaturedViewController::frontCoverCilck, TouchUpInside);

    // 3 and 6: the two grids.
    auto grid = [&](const ViewPtr& sec, double top) { return guideform::addGrid(this, sec, W, top); };
    DisplayView = section(100);
    // sectionHeader returns the y at which the content below the heading starts, and the grid is
    // placed there.
    dispayCollectionView = grid(DisplayView, sectionHeader(DisplayView, "线路展示", "(3-5张)"));

    // 4: highlights.
    HighlightsView = section(100);
    higTableView = makeTable(HighlightsView, sectionHeader(HighlightsView, "线路亮点"), true);

    // 5: tags.
    BiaoqianView = section(100);
    sectionHeader(BiaoqianView, "线路标签");

    jingdianView = section(100);
    jingdianCollectionView = grid(jingdianView, sectionHeader(jingdianView, "景点管理"));

    // 7: days and price.
    dayMoneyView = section(102);
    dayMoneyView->addSubview(label("线路时长", {10, 10, 70, 30}));
    dayMoneyView->addSubview(label("(天)", {80, 10, 30, 30}, 15, Color::rgb(200, 200, 200)));
    plusBtn = std::make_shared<Button>(Rect{W - 40, 0, 40, 50});
    plusBtn->setTag(kPlus);
    plusBtn->setImage(imageNamed("all_main_btn_crese_none"));
    plusBtn->setImage(imageNamed("all_main_btn_crese_checked"), StateSelected);
    // For the two day buttons, selected means usable: dayCilck ignores a tap on an unselected one.
    // Minus starts unselected because the count starts at 1, its lowest value.
    plusBtn->setSelected(true);
    tianshuLab = std::make_shared<Label>(Rect{W - 90, 0, 50, 50});
    tianshuLab->textAlignment = TextAlignment::Center;
    tianshuLab->font = Font::system(15);
    minusBtn = std::make_shared<Button>(Rect{W - 130, 0, 40, 50});
    minusBtn->setTag(kMinus);
    minusBtn->setImage(imageNamed("all_main_btn_recress_none"));
    minusBtn->setImage(imageNamed("all_main_btn_recress_checked"), StateSelected);
    for (auto& b : {plusBtn, minusBtn}) {
        b->addTarget(this, &YTNewFeaturedViewController::dayCilck, TouchUpInside);
        dayMoneyView->addSubview(b);
    }
    dayMoneyView->addSubview(tianshuLab);
    dayMoneyView->addSubview(line(10, 50, W - 10));
    auto priceRow = std::make_shared<Button>(Rect{0, 51, W, 50});
    priceRow->addTarget(this, &YTNewFeaturedViewController::moneyCilck, TouchUpInside);
    dayMoneyView->addSubview(priceRow);
    moneyTishiLab = guideform::addDisclosureRow(priceRow, "线路套餐价格", 100, "请设置线路套餐价格算法");

    // 8: travel notices.
    travelView = section(100);
    travelTableView = makeTable(travelView, sectionHeader(travelView, "旅行需知"), false);

    for (auto& s : {titleView, coverView, DisplayView, HighlightsView, BiaoqianView, jingdianView, dayMoneyView,
                    travelView}) {
        s->addSubview(line(0, 0, W));
        auto bottom = line(0, s->H() - 1, W);
        // restack finds the bottom line by this tag and moves it when the section's height
        // changes.
        bottom->setTag(99);
        s->addSubview(bottom);
    }
    indexDay = 1;
    showDay();
    // rebuildRows ends in restack, which reads both tables and both grids, so all of them must
    // exist before this first call. The tag area may still be missing at this point; restack then
    // uses a height of 100.
    rebuildRows(higTableView, higArray, true);
    rebuildRows(travelTableView, travelArray, false);
    biaoqianView();
    // The form is complete and usable with its empty defaults before the route to edit is
    // requested; the answer fills it in later.
    if (isEdit()) {
        titleLab->setText("编辑精选线路");
        bianJiLoadData();
    }
}

// Fits the variable sections to their content first and only then assigns positions from top to
// bottom, because each position depends on the heights above it. Call it after a change to the
// number of pictures, spots, rows or tags.
void YTNewFeaturedViewController::restack() {
    if (!myScrollView) return;
    const double W = view()->W();
    // The extra 1 is the add tile. These counts have to match numberOfItemsInSection, or the
    // grid's height would not fit the tiles it shows.
    guideform::fitGrid(dispayCollectionView, DisplayView, W, dispayUrlArray.size() + dispayArray.size() + 1);
    guideform::fitGrid(jingdianCollectionView, jingdianView, W, jingdianArray.count() + 1);
    auto fitTable = [](const ViewPtr& table, const ViewPtr& sec) {
        Rect s = sec->frame();
        // The table is a child of the section, so its lower edge is already measured from the
        // section's top and includes the heading.
        sec->setFrame({s.x(), s.y(), s.width(), table->endY()});
    };
    fitTable(higTableView, HighlightsView);
    fitTable(travelTableView, travelView);
    Rect b = BiaoqianView->frame();
    BiaoqianView->setFrame({b.x(), b.y(), b.width(), ziBiaoQianView ? ziBiaoQianView->endY() : 100});
    // The order of this list is the order on screen. The first section starts at 15 and gaps are
    // 20: a title section 102 high ends at 117, so the cover starts at 137.
    double y = 15;
    for (auto& s : {titleView, coverView, DisplayView, HighlightsView, BiaoqianView, jingdianView, dayMoneyView,
                    travelView}) {
        Rect f = s->frame();
        s->setFrame({f.x(), y, f.width(), f.height()});
        if (auto bottom = s->viewWithTag(99)) bottom->setFrame({0, f.height() - 1, f.width(), 1});
        y = s->endY() + 20;
    }
    myScrollView->setContentSize({view()->W(), travelView->endY() + 40});
}

// Makes the table with no rows yet and the height of its footer; rebuildRows sets the real height.
// The table's y inside the section is top, the value sectionHeader returned.
std::shared_ptr<TableView> YTNewFeaturedViewController::makeTable(const ViewPtr& section, double top, bool highlights) {
    const double W = section->W();
    auto table = std::make_shared<TableView>(Rect{0, top, W, kFooterHeight});
    table->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    table->setRowHeight(kRowHeight);
    table->scrollEnabled = false;
    auto me = weak_from_this().lock();
    // This pointer shares ownership with the controller but points at its data source base. It
    // needs the controller to be held by a shared_ptr already, since otherwise the lock yields
    // nothing to share.
    table->setDataSource(std::shared_ptr<TableViewDataSource>(me, static_cast<TableViewDataSource*>(this)));
    table->setDelegate(std::shared_ptr<TableViewDelegate>(me, static_cast<TableViewDelegate*>(this)));
    auto footer = std::make_shared<View>(Rect{0, 0, W, kFooterHeight});
    footer->setBackgroundColor(Color::white());
    auto add = addButton(highlights ? "  添加线路亮点" : "  添加旅行需知", {(W - 130) / 2, 10, 140, 40});
    // Both footers call addHigCilck, and the tag decides which list the new entry joins.
    add->setTag(highlights ? kAddHighlight : kAddNotice);
    add->addTarget(this, &YTNewFeaturedViewController::addHigCilck, TouchUpInside);
    footer->addSubview(add);
    footer->addSubview(line(0, kFooterHeight - 1, W));
    table->setTableFooterView(footer);
    section->addSubview(table);
    return table;
}

void YTNewFeaturedViewController::rebuildRows(const std::shared_ptr<TableView>& table,
                                              const std::vector<std::string>& items, bool) {
    // Every change to higArray or travelArray has to be followed by this method. It resizes the
    // table, redraws it and moves the sections below. Two entries give 2 * 40 + 60 = 140.
    Rect f = table->frame();
    // The table is as high as its rows and footer; the form scrolls, not the table.
    table->setFrame({f.x(), f.y(), f.width(), double(items.size()) * kRowHeight + kFooterHeight});
    // Reloading also renews the delete buttons' tags, which hold row numbers and would be off by
    // one below a removed row.
    table->reloadData();
    restack();
}

int YTNewFeaturedViewController::numberOfRowsInSection(TableView& tv, int) {
    // A table other than the highlights one is taken to be the notices table, here and in
    // cellForRowAtIndexPath.
    return int(&tv == higTableView.get() ? higArray.size() : travelArray.size());
}

TableViewCellPtr YTNewFeaturedViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    const bool highlights = &tv == higTableView.get();
    auto cell = tv.dequeueReusableCell<YTHigTableViewCell>(YTHigTableViewCell::kNibName);
    if (!cell) cell = YTHigTableViewCell::fromNib();
    const auto& items = highlights ? higArray : travelArray;
    const size_t row = size_t(ip.row);
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    // Numbering starts at 1 and follows the position, so removing an entry renumbers those after
    // it. A row beyond the list gets an empty text instead of reading out of bounds.
    cell->higLab->setText(std::to_string(row + 1) + "、" + (row < items.size() ? items[row] : std::string()));
    cell->shanchuBtn->setTitle(" 删除");
    cell->shanchuBtn->setTitleColor(Color::red());
    cell->shanchuBtn->titleLabel()->font = Font::system(14);
    cell->shanchuBtn->setImage(imageNamed("all_main_btn_wzsc"));
    // The tag carries the row: the delete handlers subtract kRowDeleteBase to get the index into
    // their list.
    cell->shanchuBtn->setTag(kRowDeleteBase + int64_t(row));
    // A reused cell still has the target from its last use. Without clearing it, targets would
    // pile up and one tap could delete more than one entry.
    cell->shanchuBtn->removeAllTargets();
    cell->shanchuBtn->addTarget(this, highlights ? &YTNewFeaturedViewController::tabShanChuCilck
                                                 : &YTNewFeaturedViewController::travelShanChuCilck,
                                TouchUpInside);
    return cell;
}

void YTNewFeaturedViewController::didSelectRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    tv.deselectRowAtIndexPath(ip, true);
}

// Rebuilds the whole tag area from biaoQianArray, placing chips from left to right with gaps of 5
// and starting a new row 5 below the last chip. It ends in restack because the area's height
// depends on the number of rows.
void YTNewFeaturedViewController::biaoqianView() {
    // The old area goes with all its chips and its add button; otherwise the new one would be
    // drawn over it.
    if (ziBiaoQianView) ziBiaoQianView->removeFromSuperview();
    const double W = view()->W();
    ziBiaoQianView = std::make_shared<View>(Rect{10, 45, W - 20, 100});
    BiaoqianView->addSubview(ziBiaoQianView);
    const double areaW = ziBiaoQianView->W();
    double x = 0, y = 0, lastBottom = 0;
    for (const auto& tag : biaoQianArray.items()) {
        const std::string text = tag["tigContent"].stringValue();
        const Size s = labelAutoCalculateRectWith(text, Font::system(14), {areaW, 100});
        if (x + s.width + 5 > areaW) {
            x = 0;
            y = lastBottom + 5;
        }
        auto chip = std::make_shared<Button>(Rect{x, y, s.width + 20, s.height + 5});
        chip->setTitle(text);
        chip->titleLabel()->font = Font::system(14);
        chip->setTitleColor(Color::rgb(150, 150, 150));
        chip->setBackgroundColor(Color::rgb(230, 230, 230));
        chip->setCornerRadius(chip->H() / 2);
        chip->setClipsToBounds(true);
        ziBiaoQianView->addSubview(chip);
        x += chip->W() + 5;
        lastBottom = chip->endY();
    }
    // With no tags lastBottom stays 0, so the button starts at 10 and ends at 50. The area becomes
    // 60 high, and its section 45 + 60 = 105.
    auto add = addButton("  添加线路标签", {(areaW - 120) / 2, lastBottom + 10, 130, 40});
    // The picture and title are wider than this button leaves inside its
    // border: the title draws a little smaller rather than over it.
    add->contentEdgeInsets = {0, 6, 0, 6};
    add->titleLabel()->adjustsFontSizeToFitWidth = true;
    add->titleLabel()->minimumScaleFactor = 0.8;
    add->setTag(kAddTag);
    add->addTarget(this, &YTNewFeaturedViewController::addHigCilck, TouchUpInside);
    ziBiaoQianView->addSubview(add);
    ziBiaoQianView->setFrame({10, 45, areaW, add->endY() + 10});
    // The area sits 10 in from the section's left edge, so starting at -10 with the full width
    // makes the line span the section.
    auto bottomLine = line(-10, ziBiaoQianView->H() - 1, W);
    ziBiaoQianView->addSubview(bottomLine);
    restack();
}

void YTNewFeaturedViewController::showDay() { tianshuLab->setText(std::to_string(indexDay)); }

// ---- loading ----

void YTNewFeaturedViewController::bianJiLoadData() {
    // Marks the load as the request to repeat after a new login. The upload sets 1 and the save
    // sets 2; LoginSuccessful reads the number.
    indexStatc = 0;
    net::RQHttpKit::AsyncRequestApi(
        "/choiceManage/getLineInfo", "POST",
        paramDic(Value::object({{"gameID", gameDic["lineid"]}, {"status", gameDic["status"]}})), self(),
        handler(&YTNewFeaturedViewController::bianJiSuccessful), handler(&YTNewFeaturedViewController::bianJiFailure),
        view());
}

// Fills the form from the loaded route. The lists are appended to, not replaced, so they must be
// empty when this runs.
void YTNewFeaturedViewController::bianJiSuccessful(const Value& answer) {
    dataDic = answer["respBody"];
    // L refers into dataDic, so dataDic must not be assigned again while L is in use. A missing or
    // empty route leaves the form at its defaults.
    const Value& L = dataDic["gameInfo"][0];
    if (!L.isObject() || L.count() == 0) return;
    const Value& rule = L["priceRule"];
    // When the rule is not a string, moneyStr keeps its earlier value, and the check before saving
    // refuses the form if that is unset or empty.
    if (rule.isString()) moneyStr = rule.stringValue();
    moneyTishiLab->setText(guideform::priceHint(moneyStr, "请设置线路套餐价格算法"));
    desTitetxt->setText(L["name"].stringValue());
    descriptiontxt->setText(L["content"].stringValue());
    const std::string cover = L["coverIMG"].isString() ? L["coverIMG"].stringValue() : "";
    if (!cover.empty()) {
        coverBtn->setSelected(true);
        setButtonImageWithURL(coverBtn, cover, StateSelected);
        coverDeleteBtn->setSelected(true);
        // The name is kept so that a save without a new cover sends the same one back.
        fengMianImgUrl = cover;
    }
    // The pictures' names arrive in one string parted by commas. Empty parts are skipped, so
    // "a,,b" gives two pictures.
    if (L["showIMG"].isString())
        for (auto& p : componentsSeparatedBy(L["showIMG"].stringValue(), ","))
            if (!p.empty()) dispayUrlArray.push_back(p);
    // These fields hold a JSON array written as a string. Text that does not parse, or is not an
    // array, adds nothing, and entries that are not strings are dropped.
    auto strings = [](const Value& text, std::vector<std::string>& into) {
        auto parsed = Value::parse(text.stringValue());
        if (!parsed || !parsed->isArray()) return;
        for (const auto& s : parsed->items())
            if (s.isString()) into.push_back(s.stringValue());
    };
    // The field names do not match the form: "notice" carries the highlights and "contain" the
    // travel notices. saveArguments uses the same pairing, so change both together.
    strings(L["notice"], higArray);
    strings(L["contain"], travelArray);
    for (const auto& t : dataDic["tigList"].items()) biaoQianArray.push(t);
    for (const auto& s : dataDic["scenicList"].items()) jingdianArray.push(s);
    // Clamped before narrowing to int, so a 0 becomes 1 and a 14 becomes 10. The button states
    // below depend on the count lying within 1 to 10.
    indexDay = int(std::clamp<int64_t>(L["day"].intValue(), 1, 10));
    showDay();
    plusBtn->setSelected(indexDay < 10);
    minusBtn->setSelected(indexDay > 1);
    // Both grids are reloaded from the filled lists; their heights follow in the restack that the
    // calls below end with.
    dispayCollectionView->reloadData();
    jingdianCollectionView->reloadData();
    rebuildRows(higTableView, higArray, true);
    rebuildRows(travelTableView, travelArray, false);
    biaoqianView();
}

void YTNewFeaturedViewController::bianJiFailure(const Value& failure) {
    // When this returns true the failure has been dealt with as a lapsed login, and no message is
    // shown.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

// ---- texts ----

size_t YTNewFeaturedViewController::limitOf(const TextField& tf) const {
    // The two fields on the form are recognised by identity, the two in the entry dialogs by tag.
    // Other fields have no limit.
    if (&tf == desTitetxt.get()) return 10;
    if (&tf == descriptiontxt.get()) return 15;
    if (tf.tag() == kHighlightField) return 20;
    if (tf.tag() == kNoticeField) return 50;
    return SIZE_MAX;
}

// ---- pictures ----

void YTNewFeaturedViewController::frontCoverCilck(ViewPtr sender) {
    auto b = std::dynamic_pointer_cast<Button>(sender);
    if (!b) return;
    // A cover must be deleted before another can be picked: with one present the button is
    // selected and a tap does nothing.
    if (b->tag() == kCoverButton && !b->isSelected()) {
        // Tells cropped to use the next picture as the cover and not as an entry in the grid.
        isFengmian = true;
        showSourceSheet();
    } else if (b->tag() == kCoverDelete && b->isSelected()) {
        // Both sources go, the new bytes and the name from the server. PreservationClick accepts
        // either one as a cover, so a leftover would let a form without a visible cover pass.
        fengMianImgData.clear();
        fengMianImgUrl.clear();
        coverBtn->setSelected(false);
        coverDeleteBtn->setSelected(false);
    }
}

int YTNewFeaturedViewController::numberOfItemsInSection(CollectionView& cv, int) {
    // The one extra item is the add tile, which makes it the last row in both grids.
    if (&cv == jingdianCollectionView.get()) return int(jingdianArray.count() + 1);
    return int(dispayUrlArray.size() + dispayArray.size() + 1);
}

CollectionViewCellPtr YTNewFeaturedViewController::cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {
    auto cell = cv.dequeueReusableCell<YTAttractionsCollectionViewCell>("Cell", ip);
    if (!cell) return std::make_shared<YTAttractionsCollectionViewCell>();
    const size_t row = size_t(ip.item());
    const bool spots = &cv == jingdianCollectionView.get();
    // Cells are reused between picture or spot tiles and the add tile, so the earlier look is
    // reset before the tile is filled.
    guideform::resetTile(*cell);
    const size_t kept = dispayUrlArray.size();
    // For pictures the row counts across two lists, names already on the server and bytes picked
    // here. With 2 and 3 of them, rows 0 to 4 are pictures and row 5 is the add tile.
    const size_t count = spots ? jingdianArray.count() : kept + dispayArray.size();
    if (row < count) {
        if (spots) {
            const Value& spot = jingdianArray[row];
            setImageWithURL(cell->iconImgView, spot["scenicPics"].stringValue(), imageNamed("me_pass_img1"));
            cell->bgImgView->setImage(imageNamed("pub_bj11"));
            cell->mytiteLab->setText(spot["scenicName"].stringValue());
        } else {
            guideform::showPicture(*cell, row, dispayUrlArray, dispayArray);
        }
        // The tag is a base plus the row, and the delete handlers subtract the same base. Each
        // grid has its own base and handler.
        guideform::liveTile(*cell, (spots ? kSpotDeleteBase : kPictureDeleteBase) + int64_t(row));
        cell->shanchuBtn->addTarget(this, spots ? &YTNewFeaturedViewController::shanchuTwoCilck
                                                : &YTNewFeaturedViewController::shanchuCilck,
                                    TouchUpInside);
    } else {
        guideform::addTile(*cell, spots ? "addJingDian" : "all_main_btn_sctp");
    }
    return cell;
}

void YTNewFeaturedViewController::didSelectItemAtIndexPath(CollectionView& cv, const IndexPath& ip) {
    const size_t row = size_t(ip.item());
    if (&cv == jingdianCollectionView.get()) {
        // Only the add tile reacts to a tap; the spots themselves are removed with their delete
        // buttons.
        if (row < jingdianArray.count()) return;
        auto picker = std::make_shared<YTJingDianViewController>();
        // The picker starts with the present spots marked, so its answer can replace the whole
        // list.
        picker->xuanZhongArray = jingdianArray;
        if (auto nav = navigationController()) nav->pushViewController(picker, true);
        guideform::observe(this, YTJingDianViewController::kChosenNotification, &YTNewFeaturedViewController::jingDianNotif);
        return;
    }
    const size_t all = dispayUrlArray.size() + dispayArray.size();
    if (row < all) return;
    // Only pictures picked here count toward the five; those on the server do not.
    if (dispayArray.size() >= kMaxPictures) return alertShowWithMsg("最多只能选择5张");
    // Clears a choice left by an earlier tap on the cover; otherwise the picture would become the
    // cover.
    isFengmian = false;
    showSourceSheet();
}

void YTNewFeaturedViewController::showSourceSheet() {
    view()->endEditing(true);
    guideform::showSourceSheet(*this, kSourceSheetTag);
}

void YTNewFeaturedViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    // Sheets with another tag belong to the base class.
    if (sheet.tag() != kSourceSheetTag) return YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
    photoFlow_->sheetAnswered(*this, sheet, index);
}

void YTNewFeaturedViewController::cropped(const ImagePtr& image) {
    auto jpeg = guideform::jpegOf(image);
    // A picture that cannot be encoded is dropped and the form stays as it was.
    if (!jpeg) return;
    std::string data = std::move(*jpeg);
    if (isFengmian) {
        coverBtn->setSelected(true);
        coverBtn->setImage(image, StateSelected);
        coverDeleteBtn->setSelected(true);
        // The bytes wait here until submit uploads them. imgSuccessful then turns them into a
        // name.
        fengMianImgData = std::move(data);
        return;
    }
    // Checked again because this is where the list grows; the check on the tap only stops the
    // sheet from opening.
    if (dispayArray.size() >= kMaxPictures) return;
    dispayArray.push_back(std::move(data));
    dispayCollectionView->reloadData();
    restack();
}

void YTNewFeaturedViewController::shanchuCilck(ViewPtr sender) {
    // The index counts across both picture lists, and the helper removes from whichever list it
    // falls in. A false result means nothing was removed, so there is nothing to redraw.
    if (!sender || !guideform::removePicture(dispayUrlArray, dispayArray, sender->tag() - kPictureDeleteBase)) return;
    dispayCollectionView->reloadData();
    restack();
}

void YTNewFeaturedViewController::shanchuTwoCilck(ViewPtr sender) {
    if (!sender) return;
    const int64_t row = sender->tag() - kSpotDeleteBase;
    // The negative test has to come before the cast, since a negative number cast to size_t would
    // become huge.
    if (row < 0 || size_t(row) >= jingdianArray.count()) return;
    jingdianArray.removeAt(size_t(row));
    jingdianCollectionView->reloadData();
    restack();
}

// ---- highlights, notices, tags, spots, price ----

void YTNewFeaturedViewController::addHigCilck(ViewPtr sender) {
    // Serves three add buttons, told apart by tag: tags open a picker, while highlights and
    // notices ask for text in a dialog.
    if (!sender) return;
    view()->endEditing(true);
    if (sender->tag() == kAddTag) {
        auto picker = std::make_shared<YTBiaoQianViewController>();
        picker->addArray = biaoQianArray;
        if (auto nav = navigationController()) nav->pushViewController(picker, true);
        // This observer is not removed after an answer, unlike those for spots and price.
        // biaoqianNotif replaces the list each time, so repeated answers do not add up.
        guideform::observe(this, YTBiaoQianViewController::kChangedNotification, &YTNewFeaturedViewController::biaoqianNotif);
        return;
    }
    const bool highlights = sender->tag() == kAddHighlight;
    auto& list = highlights ? higArray : travelArray;
    if (list.size() >= kMaxItems) return alertShowWithMsg(highlights ? "线路亮点最多只能添加7条" : "旅行需知最多只能添加7条");
    // A reference to the member, so the dialog created below is stored and reused. Its tag, limit
    // tag and text target are therefore set only once.
    auto& dialog = highlights ? customAlertView : travelAlertView;
    if (!dialog) {
        dialog = std::make_shared<AlertView>(highlights ? "线路亮点" : "旅行需知", "", sharedAs<AlertViewDelegate>(this),
                                             std::string("取消"), std::vector<std::string>{"确定"});
        dialog->setAlertViewStyle(AlertViewStyle::PlainTextInput);
        dialog->setTag(highlights ? kHighlightAlert : kNoticeAlert);
        if (auto tf = dialog->textFieldAtIndex(0)) {
            tf->setTag(highlights ? kHighlightField : kNoticeField);
            tf->placeholder = highlights ? "请输入你要添加的亮点(20字以内)" : "请输入你要添加的旅行需知(50字以内)";
            tf->setDelegate(sharedAs<TextFieldDelegate>(this));
            tf->addTarget(this, &YTNewFeaturedViewController::changTxtCilkc, EditingChanged);
        }
    }
    dialog->show();
}

void YTNewFeaturedViewController::tabShanChuCilck(ViewPtr sender) {
    // A missing sender becomes -1 and is rejected by the range check, just like a tag that does
    // not belong to a row.
    const int64_t i = sender ? sender->tag() - kRowDeleteBase : -1;
    if (i < 0 || size_t(i) >= higArray.size()) return;
    higArray.erase(higArray.begin() + i);
    rebuildRows(higTableView, higArray, true);
}

void YTNewFeaturedViewController::travelShanChuCilck(ViewPtr sender) {
    const int64_t i = sender ? sender->tag() - kRowDeleteBase : -1;
    if (i < 0 || size_t(i) >= travelArray.size()) return;
    travelArray.erase(travelArray.begin() + i);
    rebuildRows(travelTableView, travelArray, false);
}

// Keeps indexDay within 1 to 10 and the buttons in step with it. Going from 9 to 10 unselects
// plus, and a later step down to 9 selects it again.
void YTNewFeaturedViewController::dayCilck(ViewPtr sender) {
    auto b = std::dynamic_pointer_cast<Button>(sender);
    if (!b || !b->isSelected()) return;
    if (b->tag() == kPlus && indexDay < 10) {
        ++indexDay;
        if (indexDay >= 10) plusBtn->setSelected(false);
        minusBtn->setSelected(true);
    } else if (b->tag() == kMinus && indexDay > 1) {
        --indexDay;
        if (indexDay <= 1) minusBtn->setSelected(false);
        plusBtn->setSelected(true);
    }
    showDay();
}

void YTNewFeaturedViewController::moneyCilck(ViewPtr) {
    // The present rule is passed along, so the price screen can start from it.
    guideform::openPriceRule(*this, "线路套餐价格规则", moneyStr);
    guideform::observe(this, YTGuide_PriceViewController::kAnswerNotification, &YTNewFeaturedViewController::moneyNotif);
}

void YTNewFeaturedViewController::moneyNotif(const Value& userInfo) {
    moneyStr = guideform::priceRuleFrom(userInfo);
    moneyTishiLab->setText(guideform::priceHint(moneyStr, "请设置线路套餐价格算法"));
    // moneyCilck observes anew on each opening, so the observer is taken away once its answer has
    // arrived.
    NotificationCenter::defaultCenter().removeObserver(this, YTGuide_PriceViewController::kAnswerNotification);
}

void YTNewFeaturedViewController::biaoqianNotif(const Value& userInfo) {
    // The picker's choice as it stands, a copy of its list.
    Value tags = Value::array();
    for (const auto& t : userInfo["biaoQian"].items()) tags.push(t);
    biaoQianArray = tags;
    biaoqianView();
}

void YTNewFeaturedViewController::jingDianNotif(const Value& userInfo) {
    // Starting from an empty list makes the answer replace the old choice, so spots unmarked in
    // the picker disappear here too.
    jingdianArray = Value::array();
    for (const auto& s : userInfo["jingdian"].items()) jingdianArray.push(s);
    jingdianCollectionView->reloadData();
    restack();
    NotificationCenter::defaultCenter().removeObserver(this, YTJingDianViewController::kChosenNotification);
}

// ---- saving ----

void YTNewFeaturedViewController::PreservationClick(ViewPtr) {
    // The checks stop at the first gap and show its message. Nothing is sent here: a complete form
    // only raises the question whose answer leads to submit.
    view()->endEditing(true);
    if (desTitetxt->text().empty()) return alertString("请填写线路标题");
    if (descriptiontxt->text().empty()) return alertString("请填写线路描述");
    if (fengMianImgData.empty() && fengMianImgUrl.empty()) return alertString("请添加封面图片");
    // Kept and new pictures count together, so an edited route with two old pictures and one new
    // one reaches the three that the message asks for.
    if (dispayUrlArray.size() + dispayArray.size() < kMinPictures) return alertString("线路展示的图片不少于3张");
    if (higArray.empty()) return alertString("请添加行程亮点");
    if (biaoQianArray.count() == 0) return alertString("请添加线路标签");
    if (jingdianArray.count() == 0) return alertString("请添加景点");
    if (!moneyStr || moneyStr->empty()) return alertString("请填写套餐价格算法");
    if (travelArray.empty()) return alertString("请添加旅行需知");
    guideform::ask(*this, "确认提交吗？", kSubmitAlert);
}

void YTNewFeaturedViewController::backClick(ViewPtr) {
    guideform::ask(*this, "有未保存数据，确定退出吗？", kLeaveAlert);
}

void YTNewFeaturedViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // The save and leave questions are handled first. Only alerts this helper does not claim reach
    // the switch, which adds the dialog text to its list.
    if (guideform::answerSaveOrLeave(*this, alert, index, kSubmitAlert, kLeaveAlert, [this] { submit(); })) return;
    switch (alert.tag()) {
        case kHighlightAlert:
        case kNoticeAlert: {
            // Index 1 is the confirm button; with another answer the list stays unchanged.
            if (index != 1) return;
            const bool highlights = alert.tag() == kHighlightAlert;
            auto tf = alert.textFieldAtIndex(0);
            auto& list = highlights ? higArray : travelArray;
            if (list.size() >= kMaxItems) return;
            list.push_back(tf ? tf->text() : "");
            rebuildRows(highlights ? higTableView : travelTableView, list, highlights);
            return;
        }
        default: YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    }
}

void YTNewFeaturedViewController::submit() {
    // Uploading is needed only for bytes picked here. An edit that changes just texts or removes
    // old pictures goes straight to the save.
    if (!fengMianImgData.empty() || !dispayArray.empty()) imgLoadData();
    else LoadDatas();
}

void YTNewFeaturedViewController::imgLoadData() {
    indexStatc = 1;
    std::vector<std::string> list;
    // The cover goes first and the grid pictures follow in order. imgSuccessful assigns the
    // returned names by position, so it relies on this order.
    if (!fengMianImgData.empty()) list.push_back(fengMianImgData);
    list.insert(list.end(), dispayArray.begin(), dispayArray.end());
    if (list.empty()) return LoadDatas();
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), list, net::uploadPartNames(list.size()),
                                    net::uploadForm(list.size()), self(),
                                    handler(&YTNewFeaturedViewController::imgSuccessful),
                                    handler(&YTNewFeaturedViewController::imgFailure), view());
}

void YTNewFeaturedViewController::imgSuccessful(const Value& answer) {
    // One more than the number of cover names at the front. With a cover and 3 pictures it is 2:
    // four names are expected, the first is the cover's and the other three join the grid. Without
    // a cover it is 1, and all three go to the grid.
    const size_t first = fengMianImgData.empty() ? 1 : 2;
    auto names = net::uploadedNames(answer, first - 1 + dispayArray.size());
    if (!names) return alertShowWithMsg(net::kMsgNotJson);
    // The cover's bytes are kept, so a repeated upload simply overwrites this name.
    if (!fengMianImgData.empty()) fengMianImgUrl = names->front();
    dispayUrlArray.insert(dispayUrlArray.end(), names->begin() + long(first - 1), names->end());
    // The names just added sit at the end of dispayUrlArray while their bytes remain in
    // dispayArray. This count lets Failure take exactly those names off again.
    uploadedNames_ = dispayArray.size();
    LoadDatas();
}

void YTNewFeaturedViewController::imgFailure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

// Reads the form as it stands when the save is sent. New pictures must have been uploaded by then,
// because only names go into "game_img" and "cover_img".
Value YTNewFeaturedViewController::saveArguments() const {
    Value tigs = Value::array(), scenics = Value::array(), notice = Value::array(), contain = Value::array();
    // Tags and spots are sent as IDs alone, in list order.
    for (const auto& t : biaoQianArray.items()) tigs.push(t["tigID"]);
    for (const auto& s : jingdianArray.items()) scenics.push(s["scenicID"]);
    // As in loading, "notice" takes the highlights, and the travel notices go out as
    // "contain_pro".
    for (const auto& h : higArray) notice.push(h);
    for (const auto& t : travelArray) contain.push(t);
    Value args = Value::object({{"user_id", net::SignedInState::userField("uid")},
                                {"game_title", desTitetxt->text()},
                                {"game_content", descriptiontxt->text()},
                                {"game_img", guideform::joined(dispayUrlArray)},
                                {"game_day", std::to_string(indexDay)},
                                {"notice", notice},
                                {"contain_pro", contain},
                                {"cover_img", fengMianImgUrl},
                                {"game_tigs", tigs},
                                {"game_scenics", scenics},
                                {"game_prices", moneyStr.value_or("")}});
    // Only an existing route has an ID and status to send; they come from the entry the form was
    // opened with.
    if (isEdit()) {
        args.set("game_id", gameDic["lineid"]);
        args.set("status", gameDic["status"]);
    }
    return args;
}

void YTNewFeaturedViewController::LoadDatas() {
    // Set here also when no upload came first, so a login that lapses during the save leads back
    // to submit.
    indexStatc = 2;
    net::RQHttpKit::AsyncRequestApi(isEdit() ? "/choiceManage/updateGame" : "/choiceManage/addGame", "POST",
                                    paramDic(saveArguments()), self(), handler(&YTNewFeaturedViewController::Successful),
                                    handler(&YTNewFeaturedViewController::Failure), view());
}

void YTNewFeaturedViewController::Successful(const Value&) {
    // The uploaded names now belong to the saved route, so the count is cleared and a later
    // failure will not remove them.
    uploadedNames_ = 0;
    NotificationCenter::defaultCenter().post(kSavedNotification, Value(), Value(), weak_from_this().lock());
    alertString("保存成功");
    leaveAfter(1.0);
}

void YTNewFeaturedViewController::Failure(const Value& failure) {
    // This save's uploaded names go again: the next submit uploads afresh and
    // sends no picture twice.
    guideform::dropUploaded(dispayUrlArray, uploadedNames_);
    // The names are dropped before this test because a renewed login goes through submit, which
    // uploads the pictures again.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTNewFeaturedViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // Repeats the request that was interrupted, after the base class has handled the login.
    switch (indexStatc) {
        case 0: bianJiLoadData(); break;
        case 1: imgLoadData(); break;
        // This calls submit and not LoadDatas: Failure has removed the uploaded names, so saving
        // directly would leave out the new pictures.
        case 2: submit(); break;
        default: break;
    }
}
