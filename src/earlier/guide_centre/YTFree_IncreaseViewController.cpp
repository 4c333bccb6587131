/*
 * Edits one free-travel line: title, summary, price rule, and a plan of days that each hold a list
 * of texts. The table shows dataArray, one section per day and one row per text, and edits are
 * written back to it through tags on the row's controls. A new line starts with one blank day,
 * while an existing one is loaded from the server and can be saved only after that. Saving checks
 * the fields, asks for confirmation, sends the line, then posts a notification and leaves.
 * indexStatc remembers which request to repeat after a renewed login.
 */
#include "earlier/guide_centre/YTFree_IncreaseViewController.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "earlier/guide_centre/RegisteredSteps.h"
#include "guide/YTGuide_PriceViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "screenkit/WebBridge.h"
#include "screenkit/YTBaseViewController.h"
#include "screenkit/YTFormulateTripTableViewCell.h"

using namespace plat;

namespace earlier {

namespace {

// Packs a row's position into one number: day 3, text 4 is section 2, row 3, so its tag is 100203.
// Unpacking by / 100 and % 100 relies on rows staying below 100, and the high base keeps these
// tags apart from smaller ones.
constexpr int64_t kItemTagBase = 100000;  // + section * 100 + row, on a row's text view and button

const Color kLine = Color::rgb(216, 216, 216);

// Registers a member function for a named notification and replaces an earlier registration of the
// same name, so reopening a page does not lead to double calls. The screen must already be owned
// by a shared pointer, and the closure holds it weakly.
template <class Screen>
void observe(Screen* screen, const char* name, void (Screen::*handler)(const Value&)) {
    auto owner = screen->weak_from_this().lock();
    std::weak_ptr<Screen> weak = std::static_pointer_cast<Screen>(owner);
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(owner.get(), name);
    center.addObserver(owner, name, [weak, handler](const Notification& n) {
        if (auto me = weak.lock()) ((*me).*handler)(n.userInfo);
    });
}

// White strip with a line of 1 along its top and bottom edges; children are placed relative to the
// strip.
ViewPtr block(double y, double W, double h) {
    auto b = std::make_shared<View>(Rect{0, y, W, h});
    b->setBackgroundColor(Color::white());
    for (double ly : {0.0, h - 1}) {
        auto l = std::make_shared<View>(Rect{0, ly, W, 1});
        l->setBackgroundColor(kLine);
        b->addSubview(l);
    }
    return b;
}

LabelPtr label(Rect r, const std::string& text, double size, Color color = Color::black()) {
    auto l = std::make_shared<Label>(r);
    l->font = Font::system(size);
    l->textColor = color;
    l->setText(text);
    return l;
}

ViewPtr dottedRule(double y, double W) {
    auto v = std::make_shared<ImageView>(Rect{10, y, W - 20, 1});
    v->setImage(imageNamed("all_main_xx"));
    v->setBackgroundColor(Color::rgb(225, 225, 225));
    return v;
}

}  // namespace

YTFree_IncreaseViewController::~YTFree_IncreaseViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

// Builds the fixed parts around the table: the form above the days is the table's header and the
// price row its footer, so everything scrolls together. The last step depends on the mode, either
// loading the existing line or starting a blank one.
void YTFree_IncreaseViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    // Must come before the table asks for cells, since cellForRowAtIndexPath obtains them by the
    // nib's name.
    YTFormulateTripTableViewCell::registerNib();
    auto root = view();
    const double W = root->W();
    auto bar = addNav("新增自由行", kLeftBack, kRightText);
    nav_rightBtn->setTitle("保存");
    nav_rightBtn->setImage(nullptr);
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));

    auto me = weak_from_this().lock();
    tableView = std::make_shared<TableView>(Rect{0, kBarHeight, W, root->H() - kBarHeight});
    tableView->setSeparatorStyle(TableViewCellSeparatorStyle::None);
    tableView->setBackgroundColor(Color::clear());
    // These pointers share ownership with the screen but point at its data source and delegate
    // bases, so no second owner with its own count is created for the same object.
    tableView->setDataSource(std::shared_ptr<TableViewDataSource>(me, static_cast<TableViewDataSource*>(this)));
    tableView->setDelegate(std::shared_ptr<TableViewDelegate>(me, static_cast<TableViewDelegate*>(this)));

    // The sum mirrors the blocks below, 437 in total: title 5 to 56, summary 66 to 316, duration
    // 326 to 377, plan heading 387 to 437. Changing the height of a block or a gap means changing
    // this sum as well, or the header and the first day would overlap or drift apart.
    auto header = std::make_shared<View>(Rect{0, 0, W, 5 + 51 + 10 + 250 + 10 + 51 + 10 + 50});
    auto title = block(5, W, 51);
    title->addSubview(label({10, 0, 90, 51}, "自由行标题", 15));
    ZYXtitleTxt = std::make_shared<TextField>(Rect{100, 0, W - 110, 51});
    ZYXtitleTxt->font = Font::system(15);
    ZYXtitleTxt->textAlignment = TextAlignment::Right;
    ZYXtitleTxt->placeholder = "请填写自由行标题(15字以内)";
    ZYXtitleTxt->returnKeyType = ReturnKeyType::Done;
    ZYXtitleTxt->setDelegate(sharedAs<TextFieldDelegate>(this));
    ZYXtitleTxt->addTarget(this, &YTFree_IncreaseViewController::changTxtCilkc, EditingChanged);
    title->addSubview(ZYXtitleTxt);
    header->addSubview(title);

    auto summary = block(title->endY() + 10, W, 250);
    summary->addSubview(label({10, 0, 200, 50}, "线路缩略", 15));
    summary->addSubview(dottedRule(50, W));
    auto frame = std::make_shared<ImageView>(Rect{10, 60, W - 20, 180});
    frame->setImage(imageNamed("all_main_btn_bg")->withCapInsets({10, 10, 10, 10}));
    frame->setUserInteractionEnabled(true);
    jieShaoTxtView = std::make_shared<TextView>(Rect{5, 5, frame->W() - 10, 170});
    jieShaoTxtView->font = Font::system(14);
    jieShaoTxtView->returnKeyType = ReturnKeyType::Done;
    jieShaoTxtView->setBackgroundColor(Color::clear());
    jieShaoTxtView->setDelegate(sharedAs<TextViewDelegate>(this));
    frame->addSubview(jieShaoTxtView);
    // Serves as the hint of the summary box: a label lying over the text view, blanked and
    // restored by textViewDidChange. It takes no touches, so a tap on the hint reaches the text
    // view.
    jieShaoLab = label({10, 10, frame->W() - 20, 18}, "请编写线路缩略，如:东京大学-千鸟渊-波特莱城...", 13, Color::rgb(200, 200, 200));
    jieShaoLab->setUserInteractionEnabled(false);
    frame->addSubview(jieShaoLab);
    summary->addSubview(frame);
    header->addSubview(summary);

    auto duration = block(summary->endY() + 10, W, 51);
    duration->addSubview(label({10, 0, 70, 51}, "旅行时长", 15));
    duration->addSubview(label({80, 0, 40, 51}, "(天)", 15, Color::rgb(200, 200, 200)));
    removeDayBtn = std::make_shared<Button>(Rect{W - 130, 10, 30, 30});
    removeDayBtn->setTag(kRemoveDayTag);
    removeDayBtn->setImage(imageNamed("all_main_btn_recress_none"));
    removeDayBtn->setImage(imageNamed("all_main_btn_recress_checked"), StateSelected);
    removeDayBtn->addTarget(this, &YTFree_IncreaseViewController::dayCilck, TouchUpInside);
    duration->addSubview(removeDayBtn);
    tianshuLab = label({removeDayBtn->endX(), 0, 50, 51}, "1", 15);
    tianshuLab->textAlignment = TextAlignment::Center;
    duration->addSubview(tianshuLab);
    addDayBtn = std::make_shared<Button>(Rect{tianshuLab->endX(), 10, 30, 30});
    addDayBtn->setTag(kAddDayTag);
    addDayBtn->setImage(imageNamed("all_main_btn_crese_none"));
    addDayBtn->setImage(imageNamed("all_main_btn_crese_checked"), StateSelected);
    addDayBtn->addTarget(this, &YTFree_IncreaseViewController::dayCilck, TouchUpInside);
    duration->addSubview(addDayBtn);
    header->addSubview(duration);

    auto plan = block(duration->endY() + 10, W, 50);
    plan->addSubview(label({10, 0, 200, 49}, "行程安排", 15));
    plan->addSubview(dottedRule(49, W));
    header->addSubview(plan);
    tableView->setTableHeaderView(header);

    auto footer = std::make_shared<View>(Rect{0, 0, W, 70});
    priceBtn = std::make_shared<Button>(Rect{0, 10, W, 50});
    priceBtn->setBackgroundColor(Color::white());
    priceBtn->addSubview(label({10, 0, 100, 50}, "服务价格", 15));
    moneyTishiLab = label({110, 0, W - 145, 50}, "请设置服务价格算法", 14, Color::rgb(150, 150, 150));
    moneyTishiLab->textAlignment = TextAlignment::Right;
    moneyTishiLab->setUserInteractionEnabled(false);
    priceBtn->addSubview(moneyTishiLab);
    auto chevron = std::make_shared<ImageView>(Rect{W - 23, 18, 8, 14});
    chevron->setImage(imageNamed("icon_more"));
    chevron->setUserInteractionEnabled(false);
    priceBtn->addSubview(chevron);
    priceBtn->addTarget(this, &YTFree_IncreaseViewController::moneyCilck, TouchUpInside);
    footer->addSubview(priceBtn);
    tableView->setTableFooterView(footer);
    root->addSubview(tableView);
    // Added after the table so that the bar stays on top of it.
    root->addSubview(bar);
    showDayCount();

    auto& center = NotificationCenter::defaultCenter();
    std::weak_ptr<YTFree_IncreaseViewController> weak =
        std::static_pointer_cast<YTFree_IncreaseViewController>(shared_from_this());
    center.addObserver(self(), kKeyboardWillChangeFrameNotification, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->keyboardWillChangeFrame(n.userInfo);
    });
    center.addObserver(self(), kKeyboardWillHideNotification, [weak](const Notification&) {
        if (auto me = weak.lock()) me->hideKeyboard();
    });

    // detailLoaded is what permits saving. A new line has nothing to wait for and sets it at once;
    // an existing line gets it at the end of bianJiSuccessful, after its detail has been taken
    // over.
    if (isEditing()) {
        titleLab->setText("编辑自由行");
        bianJiLoadDatas();
    } else {
        dataArray.push_back({""});
        detailLoaded = true;
        tableView->reloadData();
    }
}

// The selected state of the two buttons doubles as their permission: dayCilck ignores a button
// that is not selected. At one day the minus is off, and at kMaxDays the plus is off.
void YTFree_IncreaseViewController::showDayCount() {
    tianshuLab->setText(std::to_string(indexDay));
    addDayBtn->setSelected(indexDay < kMaxDays);
    removeDayBtn->setSelected(indexDay > 1);
}

void YTFree_IncreaseViewController::touchesBegan(Point p) {
    ViewController::touchesBegan(p);
    view()->endEditing(true);
}

int YTFree_IncreaseViewController::numberOfSectionsInTableView(TableView&) { return static_cast<int>(dataArray.size()); }

int YTFree_IncreaseViewController::numberOfRowsInSection(TableView&, int section) {
    if (section < 0 || static_cast<size_t>(section) >= dataArray.size()) return 0;
    return static_cast<int>(dataArray[static_cast<size_t>(section)].size());
}

// Cells are reused, so text, tag, hint and button state are all set again from dataArray on every
// call. Text that has not been written to dataArray would be lost when its row scrolls away.
TableViewCellPtr YTFree_IncreaseViewController::cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) {
    auto cell = tv.dequeueReusableCell<YTFormulateTripTableViewCell>(YTFormulateTripTableViewCell::kNibName);
    if (!cell) cell = YTFormulateTripTableViewCell::fromNib();
    const auto& day = dataArray.at(static_cast<size_t>(ip.section));
    const std::string& item = day.at(static_cast<size_t>(ip.row));
    const int64_t tag = kItemTagBase + ip.section * 100 + ip.row;
    cell->txtView->setText(item);
    cell->txtView->setTag(tag);
    cell->txtView->returnKeyType = ReturnKeyType::Done;
    cell->txtView->setDelegate(sharedAs<TextViewDelegate>(this));
    cell->tishiLab->setText(item.empty() ? YTFormulateTripTableViewCell::kHint : "");
    cell->addDeleteBtn->setTag(tag);
    // Selected means delete, unselected means add. In a day of three texts rows 0 and 1 can be
    // deleted and row 2 adds, and a lone row has no delete, so a day keeps at least one row.
    cell->addDeleteBtn->setSelected(static_cast<size_t>(ip.row) + 1 < day.size());
    // A reused cell still carries its earlier target; without this a tap could run addDeleteCilck
    // more than once.
    cell->addDeleteBtn->removeAllTargets();
    cell->addDeleteBtn->addTarget(this, &YTFree_IncreaseViewController::addDeleteCilck, TouchUpInside);
    return cell;
}

std::optional<double> YTFree_IncreaseViewController::heightForRowAtIndexPath(TableView&, const IndexPath&) {
    return YTFormulateTripTableViewCell::kHeight;
}

std::optional<double> YTFree_IncreaseViewController::heightForHeaderInSection(TableView&, int) { return 30; }

ViewPtr YTFree_IncreaseViewController::viewForHeaderInSection(TableView& tv, int section) {
    auto v = std::make_shared<View>(Rect{0, 0, tv.W(), 30});
    v->setBackgroundColor(Color::white());
    v->addSubview(label({10, 0, 200, 30}, "第" + std::to_string(section + 1) + "天", 14));
    return v;
}

// Turns a text view's tag back into its place in dataArray: 100203 becomes section 2, row 3. Tags
// below the base and places that no longer exist, for instance after a day was removed, give
// nullopt, so callers may index dataArray with the result.
std::optional<IndexPath> YTFree_IncreaseViewController::itemOf(const TextView& tv) const {
    const int64_t t = tv.tag() - kItemTagBase;
    if (tv.tag() < kItemTagBase) return std::nullopt;
    const int section = static_cast<int>(t / 100), row = static_cast<int>(t % 100);
    if (static_cast<size_t>(section) >= dataArray.size()) return std::nullopt;
    if (static_cast<size_t>(row) >= dataArray[static_cast<size_t>(section)].size()) return std::nullopt;
    return IndexPath::forRow(row, section);
}

// Cuts the title after each edit. Lengths are counted in UTF-16 units, so many emoji count as two.
void YTFree_IncreaseViewController::changTxtCilkc(ViewPtr) {
    if (utf16Length(ZYXtitleTxt->text()) > kTitleLimit) ZYXtitleTxt->setText(truncateUtf16(ZYXtitleTxt->text(), kTitleLimit));
}

// Refuses edits that begin at or beyond the limit. A paste that begins earlier may still run past
// it, and changTxtCilkc then trims the result.
bool YTFree_IncreaseViewController::textFieldShouldChangeCharactersInRange(TextField& tf, Range range,
                                                                          const std::string&) {
    if (&tf != ZYXtitleTxt.get()) return true;
    return range.location < kTitleLimit;
}

bool YTFree_IncreaseViewController::textFieldShouldBeginEditing(TextField&) {
    // The title is not a table row, so the remembered row bottom is cleared; otherwise
    // fitToKeyboard would scroll to the row edited before.
    CellHT = 0;
    return true;
}

bool YTFree_IncreaseViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

// Remembers the bottom edge of the row about to be edited. If the keyboard is already up, the row
// is brought into view here; if not, fitToKeyboard returns at once and keyboardWillChangeFrame
// calls it again when the height is known. The summary lies in the header, so for it the table
// goes to the top.
bool YTFree_IncreaseViewController::textViewShouldBeginEditing(TextView& tv) {
    if (&tv == jieShaoTxtView.get()) {
        CellHT = 0;
        tableView->setContentOffset({0, 0}, true);
        return true;
    }
    if (auto ip = itemOf(tv)) {
        const Rect r = tableView->rectForRowAtIndexPath(*ip);
        CellHT = r.y() + r.height();
        fitToKeyboard();
    }
    return true;
}

// Trims first and stores afterwards, so dataArray receives the same text the view shows. The
// summary is not stored here; it is read from its view when saving.
void YTFree_IncreaseViewController::textViewDidChange(TextView& tv) {
    if (&tv == jieShaoTxtView.get()) {
        if (tv.textLength() > kSummaryLimit) tv.setText(truncateUtf16(tv.text(), kSummaryLimit));
        jieShaoLab->setText(tv.text().empty() ? "请编写线路缩略，如:东京大学-千鸟渊-波特莱城..." : "");
        return;
    }
    if (tv.textLength() > kItemLimit) tv.setText(truncateUtf16(tv.text(), kItemLimit));
    if (auto ip = itemOf(tv))
        dataArray[static_cast<size_t>(ip->section)][static_cast<size_t>(ip->row)] = tv.text();
}

// Keeps the row's hint in step with its text. The text view knows nothing of its cell, so the cell
// is found by climbing the superviews.
void YTFree_IncreaseViewController::textViewDidChangeSelection(TextView& tv) {
    if (&tv == jieShaoTxtView.get()) return;
    for (auto p = tv.superview(); p; p = p->superview())
        if (auto cell = std::dynamic_pointer_cast<YTFormulateTripTableViewCell>(p)) {
            cell->tishiLab->setText(tv.text().empty() ? YTFormulateTripTableViewCell::kHint : "");
            return;
        }
}

// The return key arrives as a line break; it closes the keyboard and is kept out of the text. A
// longer pasted text that contains line breaks passes.
bool YTFree_IncreaseViewController::textViewShouldChangeTextInRange(TextView& tv, Range, const std::string& text) {
    if (text == "\n") {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}

// Handles both meanings of the row button. A selected button deletes its row; an unselected one
// appends a blank row to the day, provided the last text is filled in and the day has fewer than
// kItemsPerDay rows.
void YTFree_IncreaseViewController::addDeleteCilck(ViewPtr sender) {
    auto b = std::dynamic_pointer_cast<Button>(sender);
    if (!b || b->tag() < kItemTagBase) return;
    const int64_t t = b->tag() - kItemTagBase;
    const size_t section = static_cast<size_t>(t / 100), row = static_cast<size_t>(t % 100);
    if (section >= dataArray.size() || row >= dataArray[section].size()) return;
    auto& day = dataArray[section];
    // Editing ends before rows move, because a reload hands out the tags anew and an open text
    // view could otherwise write to another row.
    view()->endEditing(true);
    if (b->isSelected()) {
        day.erase(day.begin() + static_cast<std::ptrdiff_t>(row));
        tableView->reloadData();
        return;
    }
    if (day.back().empty()) return alertShowWithMsg("请输入添加的内容");
    if (day.size() >= kItemsPerDay) return alertShowWithMsg("每天行程最多10条");
    day.push_back("");
    tableView->reloadData();
    // Scrolls down by one row to follow the new one, but not past the end: the offset is capped at
    // content height minus table height, and the max with 0 covers content shorter than the table.
    Point offset = tableView->contentOffset();
    offset.y += YTFormulateTripTableViewCell::kHeight;
    tableView->setContentOffset({offset.x, std::min(offset.y, std::max(0.0, tableView->contentSize().height - tableView->H()))}, true);
}

// Changes the day count and the table's sections together. A new day starts with one blank text;
// removing takes the last day along with whatever was written in it, without asking.
void YTFree_IncreaseViewController::dayCilck(ViewPtr sender) {
    if (!sender) return;
    if (sender->tag() == kAddDayTag) {
        if (!addDayBtn->isSelected()) return;
        ++indexDay;
        dataArray.push_back({""});
    } else if (sender->tag() == kRemoveDayTag) {
        if (!removeDayBtn->isSelected()) return;
        --indexDay;
        if (!dataArray.empty()) dataArray.pop_back();
    } else {
        return;
    }
    showDayCount();
    tableView->reloadData();
}

// Hands the current price rule to the price page and waits for its answer. Going through observe
// means repeated visits leave one listener.
void YTFree_IncreaseViewController::moneyCilck(ViewPtr) {
    auto page = std::make_shared<YTGuide_PriceViewController>();
    page->jiemianStr = "价格规则";
    page->moneyJSON = moneyStr;
    if (auto nav = navigationController()) nav->pushViewController(page, true);
    observe(this, YTGuide_PriceViewController::kAnswerNotification, &YTFree_IncreaseViewController::moneyNotif);
}

// Takes one answer and stops listening. An answer without a text leaves the earlier price rule
// untouched.
void YTFree_IncreaseViewController::moneyNotif(const Value& userInfo) {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       YTGuide_PriceViewController::kAnswerNotification);
    if (!userInfo["json"].isString()) return;
    moneyStr = userInfo["json"].stringValue();
    moneyTishiLab->setText("已设置");
}

// Marks the load as the request in progress before sending, so that LoginSuccessful repeats this
// one and not a save.
void YTFree_IncreaseViewController::bianJiLoadDatas() {
    indexStatc = 0;
    net::RQHttpKit::AsyncRequestApi("/arealine/detail?line_id=" + percentEncode(freeID), "POST", Value(), self(),
                                    handler(&YTFree_IncreaseViewController::bianJiSuccessful),
                                    handler(&YTFree_IncreaseViewController::bianJiFailure), view());
}

// Reads the whole detail into a local list first and touches the screen only once everything
// proved readable. After a refusal detailLoaded is still unset, so the save button asks for the
// detail again instead of saving.
void YTFree_IncreaseViewController::bianJiSuccessful(const Value& answer) {
    const Value body = answer["respBody"];
    if (!body.isObject() || body.count() == 0) return;
    // Every day the guide wrote is shown and saved again as written; a detail
    // this editor cannot hold whole (a count outside its 1-10 days, no days,
    // days that are not lists of texts) is refused rather than cut or padded.
    const int64_t count = body["day"].intValue();
    std::vector<std::vector<std::string>> days;
    bool readable = count >= 1 && count <= kMaxDays;
    // line_detail arrives as a text that is itself parsed: [["a","b"],["c"]] becomes two days,
    // with two texts and one. Numbers are accepted as items and kept as their text.
    auto parsed = Value::parse(body["line_detail"].stringValue());
    if (!parsed || !parsed->isArray()) readable = false;
    for (size_t i = 0; readable && i < parsed->count(); ++i) {
        const Value& day = (*parsed)[i];
        if (!day.isArray()) {
            readable = false;
            break;
        }
        std::vector<std::string> items;
        for (const auto& item : day.items()) {
            if (!item.isString() && !item.isNumber()) {
                readable = false;
                break;
            }
            items.push_back(item.stringValue());
        }
        // A day without items keeps one empty row, so it can be written.
        if (items.empty()) items.push_back("");
        days.push_back(std::move(items));
    }
    // A line holds at least one day; one without any cannot be shown as written.
    if (days.empty()) readable = false;
    if (!readable) return alertShowWithMsg("数据异常");
    dataDic = body;
    ZYXtitleTxt->setText(body["line_title"].stringValue());
    jieShaoTxtView->setText(body["line_content"].stringValue());
    jieShaoLab->setText("");
    indexDay = static_cast<int>(count);
    for (auto& day : days) dataArray.push_back(std::move(day));
    showDayCount();
    tableView->reloadData();
    if (body["setprice"].isString()) {
        moneyStr = body["setprice"].stringValue();
        moneyTishiLab->setText("已设置");
    }
    // Comes last, so saving opens up only after the fields, the days and the price have been
    // filled in.
    detailLoaded = true;
}

void YTFree_IncreaseViewController::bianJiFailure(const Value& answer) {
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

// Returns the message for the first problem from the top of the form downwards, or an empty text
// when the line can be saved. One blank row in any day is enough to block it, including a row just
// added.
std::string YTFree_IncreaseViewController::firstFailedCheck() const {
    if (ZYXtitleTxt->text().empty()) return "请输入自由行标题";
    if (jieShaoTxtView->text().empty()) return "请输入线路缩略";
    for (const auto& day : dataArray)
        for (const auto& item : day)
            if (item.empty()) return "行程不能为空";
    if (!moneyStr || moneyStr->empty()) return "请填写服务价格";
    return {};
}

// Builds the request from the current screen. The days go as a list of lists in display order, the
// day count as text, and line_id is added just for an existing line, matching the choice of
// address in LoadData.
Value YTFree_IncreaseViewController::saveArguments() const {
    Value days = Value::array();
    for (const auto& day : dataArray) {
        Value items = Value::array();
        for (const auto& item : day) items.push(item);
        days.push(items);
    }
    Value args = Value::object({{"line_title", ZYXtitleTxt->text()},
                                {"line_content", jieShaoTxtView->text()},
                                {"day", std::to_string(indexDay)},
                                {"line_detail", days},
                                {"price", moneyStr.value_or("")}});
    if (isEditing()) args.set("line_id", freeID);
    return args;
}

void YTFree_IncreaseViewController::PreservationClick(ViewPtr) {
    // Ends editing first, so the keyboard is closed before the checks and the question appear.
    view()->endEditing(true);
    // An existing line goes back to the server only whole: until its detail
    // has loaded, a save would replace it with what little the screen holds.
    if (!detailLoaded) {
        alertShowWithMsg("线路详情尚未加载，请稍后再试");
        bianJiLoadDatas();
        return;
    }
    if (auto failed = firstFailedCheck(); !failed.empty()) return alertShowWithMsg(failed);
    auto alert = std::make_shared<AlertView>("提示", "确认提交吗？", sharedAs<AlertViewDelegate>(this),
                                             std::string("取消"), std::vector<std::string>{"确定"});
    // This screen is the delegate of two questions; the tag lets the shared callback tell saving
    // from leaving.
    alert->setTag(kSaveAlertTag);
    alert->show();
}

void YTFree_IncreaseViewController::backClick(ViewPtr) {
    auto alert = std::make_shared<AlertView>("提示", "有未保存数据，确定退出吗？", sharedAs<AlertViewDelegate>(this),
                                             std::string("取消"), std::vector<std::string>{"确定"});
    alert->setTag(kLeaveAlertTag);
    alert->show();
}

// Index 1 is the confirming button and the only one acted upon; cancelling just closes the
// question. Alerts with other tags belong to the base class and must be passed on to it.
void YTFree_IncreaseViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (alert.tag() == kSaveAlertTag) {
        if (index == 1) LoadData();
        return;
    }
    if (alert.tag() == kLeaveAlertTag) {
        if (index == 1)
            if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
        return;
    }
    YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
}

// Sets indexStatc before sending, so a login that lapsed on the way leads back to this save.
void YTFree_IncreaseViewController::LoadData() {
    indexStatc = 1;
    net::RQHttpKit::AsyncRequestApi(isEditing() ? "/arealine/update" : "/arealine/add", "POST",
                                    paramDic(saveArguments()), self(), handler(&YTFree_IncreaseViewController::Successful),
                                    handler(&YTFree_IncreaseViewController::Failure), view());
}

// Tells listeners about the save before leaving, so a list behind this screen can refresh while
// the message is still shown. The delay of a second keeps the message readable.
void YTFree_IncreaseViewController::Successful(const Value&) {
    NotificationCenter::defaultCenter().post(kSavedNotification, Value(), Value(), self());
    alertShowWithMsg("保存成功");
    leaveAfter(1.0);
}

// For a lapsed login no message appears, because the request is repeated after the login;
// otherwise the screen stays open with its contents, so the user can try again.
void YTFree_IncreaseViewController::Failure(const Value& answer) {
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

// Repeats the interrupted request under the new login: 1 stands for a save, another value for
// loading the detail. A repeated save does not ask for confirmation again.
void YTFree_IncreaseViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (indexStatc == 1)
        LoadData();
    else
        bianJiLoadDatas();
}

// Called when the keyboard appears or changes size. A missing or zero height falls back to
// Keyboard::kHeight, since fitToKeyboard treats 0 as no keyboard.
void YTFree_IncreaseViewController::keyboardWillChangeFrame(const Value& info) {
    keyboardHeight_ = info["frameEnd"]["height"].doubleValue();
    if (keyboardHeight_ <= 0) keyboardHeight_ = Keyboard::kHeight;
    fitToKeyboard();
}

// Shortens the table to the space above the keyboard, then scrolls if the edited row ends below
// the visible part. With a table 250 high at offset 100, a row ending at 400 lies beyond 350, so
// the offset becomes 150 and the row ends right at the keyboard. The frame must be set first, as
// the comparison uses the new height.
void YTFree_IncreaseViewController::fitToKeyboard() {
    if (keyboardHeight_ <= 0) return;
    const double H = view()->H();
    tableView->setFrame({0, kBarHeight, view()->W(), H - kBarHeight - keyboardHeight_});
    if (CellHT > tableView->H() + tableView->contentOffset().y)
        tableView->setContentOffset({0, CellHT - tableView->H()}, true);
}

// Clearing the height makes fitToKeyboard do nothing until the keyboard returns, and the table
// gets its full height back.
void YTFree_IncreaseViewController::hideKeyboard() {
    keyboardHeight_ = 0;
    tableView->setFrame({0, kBarHeight, view()->W(), view()->H() - kBarHeight});
}

}  // namespace earlier
