/*
 * Edits a policy name and three refund tiers, then posts them. customizeAry is the model: the
 * table rows are filled from it, the plus and minus buttons change its days through step, and the
 * per-cent sheet writes into it when confirmed. Both numbers have to fall from tier to tier; the
 * buttons' selected state guards this for days, CaneladdDoneCilck for per cents. Row buttons carry
 * their row in the tag, which is how a handler finds its tier. PreservationClick checks the name
 * before LoadDatas sends, and a renewed login sends again.
 */
#include "guide/YTCustomizeCancellationViewController.h"

#include "net/SignedInState.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Window.h"

using namespace plat;

namespace {

const Color kGrey175 = Color::rgb(175, 175, 175);
const Color kBlue = Color::rgb(0, 156, 255);
constexpr const char* kCellId = "YTCancellationTableViewCell";

// The grey is given on a scale of 0 to 255 and divided because Color::white takes a fraction: 216
// becomes about 0.85.
ViewPtr line(Rect r, double grey = 216) {
    auto v = std::make_shared<View>(r);
    v->setBackgroundColor(Color::white(grey / 255.0));
    return v;
}

}  // namespace

// ---- the row ----

YTCancellationTableViewCell::YTCancellationTableViewCell(const std::string& reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, reuseIdentifier) {
    // Labels start with an empty frame, as do the buttons below; layoutSubviews gives them their
    // places once the row's size is known.
    auto label = [&](double size) {
        auto l = std::make_shared<Label>(Rect{});
        l->font = Font::system(size);
        contentView()->addSubview(l);
        return l;
    };
    topLab = label(14);
    jianBtn = std::make_shared<Button>(Rect{});
    contentView()->addSubview(jianBtn);
    dayLab = label(15);
    dayLab->textAlignment = TextAlignment::Center;
    addBtn = std::make_shared<Button>(Rect{});
    contentView()->addSubview(addBtn);
    bomLab = label(13);
    bomLab->setText("日前退");
    biLiBtn = std::make_shared<Button>(Rect{});
    biLiBtn->titleLabel()->font = Font::system(14);
    biLiBtn->setTitleColor(Color::black());
    contentView()->addSubview(biLiBtn);
}

// Besides the row's own state this puts the artwork on the three buttons, which the constructor
// leaves without any. On the plus and minus buttons the selected image means that the step is
// allowed; it has nothing to do with the row being selected.
void YTCancellationTableViewCell::setSelected(bool selected, bool animated) {
    TableViewCell::setSelected(selected, animated);
    // The right 30 points stay out of the stretching, so what is drawn at that end keeps its shape
    // at any button width.
    biLiBtn->setBackgroundImage(imageNamed(" Cancellation_baiFenBi")->withCapInsets({5, 5, 5, 30}));
    addBtn->setImage(imageNamed("all_main_btn_crese_none"), StateNormal);
    addBtn->setImage(imageNamed("all_main_btn_crese_checked"), StateSelected);
    jianBtn->setImage(imageNamed("all_main_btn_recress_none"), StateNormal);
    jianBtn->setImage(imageNamed("all_main_btn_recress_checked"), StateSelected);
}

void YTCancellationTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    // All parts but the per-cent button stand at fixed offsets from the left; that button is
    // measured from the right edge. On a row 320 wide it starts at 320 - 15 - 76 = 229, clear of
    // the caption that ends at 178 + 44 = 222.
    const double h = contentView()->H(), W = contentView()->W();
    topLab->setFrame({15, 0, 70, h});
    jianBtn->setFrame({82, (h - 30) / 2, 30, 30});
    dayLab->setFrame({112, 0, 32, h});
    addBtn->setFrame({144, (h - 30) / 2, 30, 30});
    bomLab->setFrame({178, 0, 44, h});
    biLiBtn->setFrame({W - 15 - 76, (h - 30) / 2, 76, 30});
    // The number stays clear of the drop-down mark at the right end.
    biLiBtn->titleEdgeInsets = {0, 6, 0, 22};
}

// ---- the editor ----

AttributedString YTCustomizeCancellationViewController::AttributedColorStr(const std::string& a, const std::string& b,
                                                                          const std::string& c) {
    AttributedString s(a + b + c);
    // Colour ranges are a start and a length in UTF-16 units, so byte sizes of the strings would
    // not do for Chinese text. With "4、出行前" and " 10 " the lengths are 5 and 4: grey covers units
    // 0 to 4, black 5 to 8, and grey resumes at 9.
    const size_t la = utf16Length(a), lb = utf16Length(b), lc = utf16Length(c);
    s.addColor(0, la, kGrey175).addColor(la, lb, Color::black()).addColor(la + lb, lc, kGrey175);
    return s;
}

Value YTCustomizeCancellationViewController::backorder() const {
    Value out = Value::array();
    // The starting tiers give "20,100", "15,50" and "10,20". The per cent sign belongs to the
    // button titles and is not sent.
    for (const auto& tier : customizeAry.items())
        out.push(tier["day"].stringValue() + "," + tier["percentage"].stringValue());
    return out;
}

void YTCustomizeCancellationViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W(), H = root->H();
    auto bar = addNav("自定义退订政策", kLeftBack, kRightText);
    nav_rightBtn->setTitle("保存");
    nav_rightBtn->setImage(nullptr);
    nav_rightBtn->setTitleColor(kBlue);

    tableView = std::make_shared<TableView>(Rect{0, bar->endY(), W, H - bar->endY()});
    tableView->setBackgroundColor(Color::clear());
    tableView->setDataSource(sharedAs<TableViewDataSource>(this));
    tableView->setDelegate(sharedAs<TableViewDelegate>(this));

    // The height is the sum of what is laid out below: a gap of 15, the name band of 50, a gap of
    // 20 and the rules band of 35 make 120.
    auto header = std::make_shared<View>(Rect{0, 0, W, 120});
    auto nameBand = std::make_shared<View>(Rect{0, 15, W, 50});
    nameBand->setBackgroundColor(Color::white());
    nameBand->addSubview(line({0, 0, W, 1}));
    nameBand->addSubview(line({0, 49, W, 1}));
    nameTxt = std::make_shared<TextField>(Rect{15, 0, W - 30, 50});
    nameTxt->placeholder = "请输入退订政策名称(10字以内)";
    nameTxt->textAlignment = TextAlignment::Right;
    nameTxt->font = Font::system(13);
    nameTxt->clearButtonMode = TextFieldViewMode::WhileEditing;
    nameTxt->returnKeyType = ReturnKeyType::Done;
    auto nameLabel = std::make_shared<Label>(Rect{0, 0, 100, 50});
    nameLabel->font = Font::system(15);
    nameLabel->setText("退订政策名称");
    // The caption is the field's own left view and stays visible while typing, so the
    // right-aligned name shares the band with it.
    nameTxt->setLeftView(nameLabel);
    nameTxt->leftViewMode = TextFieldViewMode::Always;
    nameTxt->setDelegate(sharedAs<TextFieldDelegate>(this));
    // The delegate is asked before an edit, this target is told after it. Both are needed for the
    // length limit, as the delegate looks only at where an edit starts.
    nameTxt->addTarget(this, &YTCustomizeCancellationViewController::changTxtCilkc, EditingChanged);
    nameBand->addSubview(nameTxt);
    header->addSubview(nameBand);
    auto rulesBand = std::make_shared<View>(Rect{0, nameBand->endY() + 20, W, 35});
    rulesBand->setBackgroundColor(Color::white());
    rulesBand->addSubview(line({0, 0, W, 1}));
    rulesBand->addSubview(line({15, 34.5, W - 15, 0.5}));
    auto rulesTitle = std::make_shared<Label>(Rect{15, 0, W - 30, 35});
    rulesTitle->font = Font::system(15);
    rulesTitle->setText("退订政策规则");
    rulesBand->addSubview(rulesTitle);
    header->addSubview(rulesBand);
    tableView->setTableHeaderView(header);

    auto footer = std::make_shared<View>(Rect{0, 0, W, 50});
    footer->setBackgroundColor(Color::white());
    footer->addSubview(line({15, 0, W - 15, 1}));
    footer->addSubview(line({0, 49, W, 1}));
    footerLab = std::make_shared<Label>(Rect{15, 0, W - 30, 50});
    footerLab->font = Font::system(13);
    footer->addSubview(footerLab);
    tableView->setTableFooterView(footer);
    // Has to follow the creation of footerLab, which it writes to without a check.
    setFooter();

    root->addSubview(tableView);
    // Added after the table, so the bar lies on top of it.
    root->addSubview(bar);
}

// The fourth line has no entry in customizeAry: its number is the day of the third tier, 10 at the
// start. It must therefore be written again whenever that day changes, which step does.
void YTCustomizeCancellationViewController::setFooter() {
    footerLab->setAttributedText(AttributedColorStr("4、出行前", " " + std::to_string(day(2)) + " ", "日及以内不可申请取消订单"));
}

int YTCustomizeCancellationViewController::numberOfRowsInSection(TableView&, int) {
    return static_cast<int>(customizeAry.count());
}

std::optional<double> YTCustomizeCancellationViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return 50.0;
}

TableViewCellPtr YTCustomizeCancellationViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    auto cell = std::dynamic_pointer_cast<YTCancellationTableViewCell>(tv.dequeueReusableCellWithIdentifier(kCellId));
    if (!cell) cell = std::make_shared<YTCancellationTableViewCell>(kCellId);
    cell->setBackgroundColor(Color::white());
    cell->selectionStyle = TableViewCellSelectionStyle::None;
    const int r = ip.row;
    // A row outside the model gets a bare cell instead of reading past the tiers.
    if (r < 0 || size_t(r) >= customizeAry.count()) return cell;
    const Value& tier = customizeAry[size_t(r)];
    cell->topLab->setText(std::to_string(r + 1) + "、出行前");
    cell->topLab->textColor = kGrey175;
    cell->bomLab->textColor = kGrey175;
    cell->dayLab->setText(tier["day"].stringValue());
    cell->biLiBtn->setTitle(tier["percentage"].stringValue() + "%");
    // The tag is a base plus the row, so the second row has 501, 301 and 401. The handlers
    // subtract the base again, and button() finds a control on screen by the same number.
    cell->biLiBtn->setTag(kPercent + r);
    cell->addBtn->setTag(kPlus + r);
    cell->jianBtn->setTag(kMinus + r);
    // A dequeued cell was already wired when it was first filled; clearing first keeps one target
    // for each button.
    for (auto& b : {cell->biLiBtn, cell->addBtn, cell->jianBtn}) b->removeAllTargets();
    cell->biLiBtn->addTarget(this, &YTCustomizeCancellationViewController::percentageCilck, TouchUpInside);
    cell->addBtn->addTarget(this, &YTCustomizeCancellationViewController::addCilck, TouchUpInside);
    cell->jianBtn->addTarget(this, &YTCustomizeCancellationViewController::LessCilck, TouchUpInside);
    // Active buttons are those whose step keeps the rules.
    const int prev = r > 0 ? day(r - 1) : 32;
    // The first tier is held below 32 and the last above 0, so the days stay within 1 to 31 and at
    // least one apart. With 20, 15 and 10 the middle tier may move between 11 and 19.
    const int next = r < 2 ? day(r + 1) : 0;
    cell->addBtn->setSelected(day(r) < prev - 1);
    cell->jianBtn->setSelected(day(r) > next + 1);
    // Called for its side effect of setting the button artwork; the row itself is never shown as
    // selected.
    cell->setSelected(false, false);
    return cell;
}

// Null before the table exists and when no button with that tag is in the table at the moment, so
// callers test the result.
ButtonPtr YTCustomizeCancellationViewController::button(int64_t tag) const {
    return tableView ? std::dynamic_pointer_cast<Button>(tableView->viewWithTag(tag)) : nullptr;
}

void YTCustomizeCancellationViewController::step(ViewPtr sender, int delta) {
    auto b = std::dynamic_pointer_cast<Button>(sender);
    // An unselected button is one whose step would break the order of the days. It still receives
    // taps, and this test is what makes them do nothing.
    if (!b || !b->isSelected()) return;
    const int r = int(b->tag() - (delta > 0 ? kPlus : kMinus));
    if (r < 0 || r > 2) return;
    // Days are kept as text like the starting values; day() turns them back into numbers.
    customizeAry.at(size_t(r)).set("day", std::to_string(day(r) + delta));
    // The buttons of this row and its neighbours follow the new values.
    for (int i = 0; i < 3; ++i) {
        // One step can change what the neighbours may do. From 20, 15 and 10, four taps on the
        // middle plus give 19: that plus goes off because 19 < 20 - 1 fails, and the first tier's
        // minus goes off because 20 > 19 + 1 fails.
        const int prev = i > 0 ? day(i - 1) : 32;
        const int next = i < 2 ? day(i + 1) : 0;
        if (auto plus = button(kPlus + i)) plus->setSelected(day(i) < prev - 1);
        if (auto minus = button(kMinus + i)) minus->setSelected(day(i) > next + 1);
    }
    // The label is changed in place without reloading the table. If the row has no cell now,
    // cellForRowAtIndexPath reads the new day from the model later.
    if (auto cell = std::dynamic_pointer_cast<YTCancellationTableViewCell>(
            tableView->cellForRowAtIndexPath(IndexPath::forRow(r, 0))))
        cell->dayLab->setText(std::to_string(day(r)));
    if (r == 2) setFooter();
}

void YTCustomizeCancellationViewController::addCilck(ViewPtr sender) { step(sender, +1); }
void YTCustomizeCancellationViewController::LessCilck(ViewPtr sender) { step(sender, -1); }

// ---- the per-cent sheet ----

void YTCustomizeCancellationViewController::percentageCilck(ViewPtr sender) {
    if (!sender) return;
    // Remembers the tier for the confirm button, which carries only its own tag. The clamp keeps
    // the index within the three tiers.
    percentageIndex = std::clamp(int(sender->tag() - kPercent), 0, 2);
    auto root = view();
    const double W = root->W(), H = root->H();
    auto cover = std::make_shared<View>(Rect{0, 0, W, H});
    // The cover fills the screen and takes touches meant for the table while the sheet is up. The
    // sheet is its child, so removing the cover later removes both; the tags are how
    // cancelPickerView finds them.
    cover->setTag(kCover);
    cover->setUserInteractionEnabled(true);
    root->addSubview(cover);
    // Starts just below the screen, to be moved up by the animation at the end. The height is the
    // bar's 44 plus the picker's 200.
    auto sheet = std::make_shared<View>(Rect{0, H, W, 244});
    sheet->setTag(kSheet);
    sheet->setBackgroundColor(Color::white());
    auto bar = std::make_shared<View>(Rect{0, 0, W, 44});
    bar->setBackgroundColor(Color::rgb(240, 240, 240));
    // Both buttons share one handler, which tells them apart by tag.
    for (auto [tag, title, x] : {std::tuple{kSheetCancel, "取消", 0.0}, std::tuple{kSheetDone, "确定", W - 60}}) {
        auto b = std::make_shared<Button>(Rect{x, 0, 60, 44});
        b->setTag(tag);
        b->setTitle(title);
        b->setTitleColor(kBlue);
        b->titleLabel()->font = Font::system(15);
        b->addTarget(this, &YTCustomizeCancellationViewController::CaneladdDoneCilck, TouchUpInside);
        bar->addSubview(b);
    }
    sheet->addSubview(bar);
    auto picker = std::make_shared<PickerView>(Rect{0, 44, W, 200});
    picker->setDataSource(sharedAs<PickerViewDataSource>(this));
    picker->setDelegate(sharedAs<PickerViewDelegate>(this));
    picker->selectRow(0, 0, false);
    sheet->addSubview(picker);
    cover->addSubview(sheet);
    View::animate(0.3, [sheet, H] { sheet->setFrame({0, H - 244, sheet->W(), 244}); });
}

int YTCustomizeCancellationViewController::numberOfRowsInComponent(PickerView&, int) {
    return static_cast<int>(percentageAry.count());
}

// The row serves directly as an index, which holds because numberOfRowsInComponent reports the
// size of the same array.
std::string YTCustomizeCancellationViewController::titleForRow(PickerView&, int row, int) {
    return percentageAry[size_t(row)].stringValue();
}

void YTCustomizeCancellationViewController::didSelectRow(PickerView&, int row, int) {
    // Only remembers the choice. The tier stays as it was until the choice is confirmed and passes
    // the order checks.
    percentageStr = percentageAry[size_t(row)].stringValue();
}

void YTCustomizeCancellationViewController::CaneladdDoneCilck(ViewPtr sender) {
    if (!sender) return;
    if (sender->tag() == kSheetCancel) {
        cancelPickerView();
        // An empty choice counts as none, so a sheet opened after a cancel asks for a choice if it
        // is confirmed before the wheel reports one.
        percentageStr = std::string();
        return;
    }
    // Every refusal here returns before cancelPickerView, so the sheet stays open for another
    // choice.
    if (!percentageStr || percentageStr->empty()) return alertShowWithMsg("请选择你要设置的比例");
    const int p = int(Value(*percentageStr).intValue());
    const int i = percentageIndex;
    // The per cents must fall strictly, so an equal value is refused too. Next to 100 and 20 the
    // middle tier may take 30 to 90; choosing 100 fails against the first tier and 20 against the
    // third.
    if (i == 0 && !(p > percent(1))) return alertShowWithMsg("不可选择比第二档更低");
    if (i == 1 && !(p < percent(0))) return alertShowWithMsg("不可选择比第一档更高");
    if (i == 1 && !(p > percent(2))) return alertShowWithMsg("不可选择比第三档更低");
    if (i == 2 && !(p < percent(1))) return alertShowWithMsg("不可选择比第二档更高");
    customizeAry.at(size_t(i)).set("percentage", *percentageStr);
    // The title is updated directly, as the table is not reloaded; when the button is not on
    // screen, the row picks up the new value on being filled again.
    if (auto b = button(kPercent + i)) b->setTitle(*percentageStr + "%");
    cancelPickerView();
}

void YTCustomizeCancellationViewController::cancelPickerView() {
    auto cover = view()->viewWithTag(kCover);
    auto sheet = cover ? cover->viewWithTag(kSheet) : nullptr;
    // With no sheet up there is nothing to close.
    if (!sheet) return;
    const double H = view()->H();
    // It takes the touches while it slides away.
    if (sheet->frame().y() < H) sheetGoes(*sheet, 0.3);
    // The cover goes only when the slide has ended; removed at once, it would take the sheet with
    // it and no movement would be seen. The closures hold both views until then.
    View::animate(
        0.3, [sheet, H] { sheet->setFrame({0, H, sheet->W(), 244}); },
        [cover](bool) { cover->removeFromSuperview(); });
}

// ---- the name ----

bool YTCustomizeCancellationViewController::textFieldShouldChangeCharactersInRange(TextField&, Range range,
                                                                                  const std::string&) {
    // Looks at the start of the edit alone. In a name of ten units, typing at the end starts at 10
    // and is refused, while deleting the last unit starts at 9 and passes.
    return range.location < kNameLength;
}

void YTCustomizeCancellationViewController::changTxtCilkc(ViewPtr) {
    // Catches what the delegate lets through, such as a paste at position 3 that makes the name 14
    // units long; it is cut back to 10. Text within the limit is not set again.
    if (nameTxt->textLength() > kNameLength) nameTxt->setText(truncateUtf16(nameTxt->text(), kNameLength));
}

bool YTCustomizeCancellationViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

// ---- saving ----

void YTCustomizeCancellationViewController::PreservationClick(ViewPtr) {
    // Ends typing before the name is read.
    view()->endEditing(true);
    if (nameTxt->text().empty()) return alertShowWithMsg("请输入退订政策名称");
    LoadDatas();
}

void YTCustomizeCancellationViewController::LoadDatas() {
    // Name and tiers are read at the moment of sending, so a repeat after a login carries what the
    // screen shows then.
    Value args = Value::object({{"name", nameTxt->text()},
                                {"uid", net::SignedInState::userField("uid")},
                                {"backorder", backorder()}});
    net::RQHttpKit::AsyncRequestApi("/backorder/add", "POST", paramDic(args), self(),
                                    handler(&YTCustomizeCancellationViewController::Successful),
                                    handler(&YTCustomizeCancellationViewController::Failure), view());
}

void YTCustomizeCancellationViewController::Successful(const Value&) {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void YTCustomizeCancellationViewController::Failure(const Value& failure) {
    // When the login has lapsed no message is shown here; LoginSuccessful takes up the save again.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTCustomizeCancellationViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // Goes straight to the request, as the name was checked before the first attempt.
    LoadDatas();
}
