/*
 * Lets the user move tags between a chosen set and a pool, and create a tag on a second screen.
 * addArray and quanArray hold the data; the chips are drawn from them and carry their array
 * position as a tag number. A tap therefore edits the arrays first and then calls changed, which
 * redraws both sets and posts the selection. The custom chip must stay the last entry of addArray.
 * A created tag travels from CustomTagForm::Successful by notification to ZDYNotif, which puts it
 * in front of that chip.
 */
#include "guide/TagChipPicker.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"

using namespace plat;

namespace {

LabelPtr note(Rect r, const std::string& text, double size, double grey) {
    auto l = std::make_shared<Label>(r);
    l->font = Font::system(size);
    l->textColor = Color::white(grey / 255.0);
    l->setText(text);
    return l;
}

}  // namespace

TagChipPicker::~TagChipPicker() {
    // shared_from_this no longer works during destruction, so the observer is named by a plain
    // pointer to its ViewController base.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

Value TagChipPicker::selection() const {
    Value out = Value::array();
    // Written as i + 1 because count() - 1 would wrap round to a huge number on an empty array.
    for (size_t i = 0; i + 1 < addArray.count(); ++i) out.push(addArray[i]);
    return out;
}

void TagChipPicker::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav(kind_.title, kLeftBack, kNone);
    root->addSubview(bar);
    root->addSubview(note({10, bar->endY() + 10, 65, 20}, "已选标签", 15, 100));
    root->addSubview(note({75, bar->endY() + 10, 80, 20}, "(点击取消)", 14, 200));
    // From here on the last entry is the custom chip, which selection, full and quXiaoCilck count
    // on.
    addArray.push(customRecord());
    biaoqianView();
    quanView = std::make_shared<View>(Rect{0, addView->endY(), root->W(), 100});
    quanView->addSubview(note({10, 10, 65, 20}, "可选标签", 15, 100));
    quanView->addSubview(note({75, 10, 80, 20}, "(点击添加)", 14, 200));
    root->addSubview(quanView);
    quanBiaoqianView();
    LoadData();
}

void TagChipPicker::takePool(const Value& records) {
    for (const auto& t : records.items()) {
        if (!t.isObject()) continue;
        bool chosen = false;
        for (const auto& a : addArray.items()) chosen = chosen || sameTag(a, t);
        if (!chosen) quanArray.push(t);
    }
    quanBiaoqianView();
}

void TagChipPicker::Failure(const Value& failure) {
    // No message is shown in this case; LoginSuccessful starts the load again.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void TagChipPicker::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    LoadData();
}

void TagChipPicker::layChips(const ViewPtr& container, const Value& records, bool chosen) {
    const Font font = Font::system(14);
    const double width = container->W();
    double x = 0, y = 0, bottom = 0;
    size_t index = 0;
    for (const auto& r : records.items()) {
        const std::string text = r[kind_.textKey].stringValue();
        const Size size = labelAutoCalculateRectWith(text, font, {width, 100});
        // A chip (its text and 20 points) that would pass the right edge starts a new line.
        if (x + size.width + 20 > width && index > 0) {
            // In a container 300 wide, chips of 100 start at 0 and 105; a third at 210 would end
            // at 310 and so opens a new line. The very first chip does not wrap, however wide it
            // is.
            x = 0;
            y = bottom + 5;
        }
        auto chip = std::make_shared<Button>(Rect{x, y, size.width + 20, size.height + 5});
        chip->setTitle(text);
        chip->titleLabel()->font = font;
        chip->setCornerRadius((size.height + 5) / 2);
        chip->setBorderWidth(1);
        chip->setClipsToBounds(true);
        if (chosen) {
            chip->setBackgroundColor(Color::rgb(237, 248, 253));
            chip->setBorderColor(Color::rgb(0, 156, 255));
            chip->setTitleColor(Color::rgb(0, 156, 255));
            // The base plus the array position, undone in quXiaoCilck; it holds only until the
            // array changes.
            chip->setTag(int64_t(300 + index));
            chip->addTarget(this, &TagChipPicker::quXiaoCilck, TouchUpInside);
        } else {
            chip->setBorderColor(Color::rgb(216, 216, 216));
            chip->setTitleColor(Color::white(50 / 255.0));
            chip->setTag(int64_t(1000 + index));
            chip->addTarget(this, &TagChipPicker::addCilck, TouchUpInside);
        }
        container->addSubview(chip);
        x += chip->W() + 5;
        bottom = chip->endY();
        ++index;
    }
    // An empty set still gets its line, at 10, which makes the container 11 high.
    const double lineY = index == 0 ? 10 : bottom + 10;
    // The container stands 10 in from both edges, so starting at -10 makes the line span the view.
    auto line = std::make_shared<View>(Rect{-10, lineY, view()->W(), 1});
    line->setBackgroundColor(Color::rgb(216, 216, 216));
    container->addSubview(line);
    Rect f = container->frame();
    container->setFrame({f.x(), f.y(), f.width(), lineY + 1});
}

void TagChipPicker::biaoqianView() {
    // Built afresh each time, since old chips carry positions that may no longer fit the array.
    // layChips replaces the height of 100.
    if (addView) addView->removeFromSuperview();
    addView = std::make_shared<View>(Rect{10, 104, view()->W() - 20, 100});
    view()->addSubview(addView);
    layChips(addView, addArray, true);
}

void TagChipPicker::quanBiaoqianView() {
    // If quanView is not built yet, quanArray keeps the tags until viewDidLoad draws them.
    if (!quanView) return;
    if (quanBiaoView) quanBiaoView->removeFromSuperview();
    quanBiaoView = std::make_shared<View>(Rect{10, 40, quanView->W() - 20, 100});
    quanView->addSubview(quanBiaoView);
    layChips(quanBiaoView, quanArray, false);
    quanView->setFrame({0, addView->endY(), quanView->W(), quanBiaoView->endY()});
}

void TagChipPicker::changed() {
    // The chosen chips come first: the pool is placed under addView, whose height may just have
    // changed.
    biaoqianView();
    quanBiaoqianView();
    NotificationCenter::defaultCenter().post(kind_.changedNotification, Value::object({{"biaoQian", selection()}}));
}

void TagChipPicker::quXiaoCilck(ViewPtr sender) {
    if (!sender) return;
    // A tag below 300 wraps to a huge size_t and fails the range check.
    const size_t index = size_t(sender->tag() - 300);
    if (index >= addArray.count()) return;
    if (index + 1 == addArray.count()) {
        // The custom chip.
        if (full()) return alertShowWithMsg("标签最多只能选择7条");
        if (auto nav = navigationController()) nav->pushViewController(customForm(), true);
        // Coming back without a new tag leaves the observer in place; adding another could run
        // ZDYNotif twice for one tag.
        if (observingCustom_) return;
        observingCustom_ = true;
        // A weak pointer lets the picker be destroyed while the callback is still registered.
        std::weak_ptr<TagChipPicker> weak = std::static_pointer_cast<TagChipPicker>(shared_from_this());
        NotificationCenter::defaultCenter().addObserver(self(), kind_.addedNotification, [weak](const Notification& n) {
            if (auto me = weak.lock()) me->ZDYNotif(n);
        });
        return;
    }
    // The tag has to be passed on before removeAt, after which this index means another entry.
    quanArray.push(addArray[index]);
    addArray.removeAt(index);
    changed();
}

void TagChipPicker::addCilck(ViewPtr sender) {
    if (!sender) return;
    const size_t index = size_t(sender->tag() - 1000);
    if (index >= quanArray.count()) return;
    if (full()) return alertShowWithMsg("标签最多只能选择7条");
    Value tag = quanArray[index];
    quanArray.removeAt(index);
    // selection drops the custom chip, so the new tag goes in before it and the chip ends up last
    // again.
    Value chips = selection();
    chips.push(tag);
    chips.push(customRecord());
    addArray = chips;
    changed();
}

void TagChipPicker::ZDYNotif(const Notification& n) {
    // Flag and observer go together, so the next tap on the custom chip registers anew.
    observingCustom_ = false;
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       kind_.addedNotification);
    // Where the choice is limited, a tag that would make an eighth is not taken, even if it was created.
    if ((limitsCustom() && full()) || !n.userInfo.isObject() || !takesCustom(n.userInfo)) return;
    Value chips = selection();
    chips.push(n.userInfo);
    chips.push(customRecord());
    addArray = chips;
    changed();
}

void CustomTagForm::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W();
    auto bar = addNav("添加自定义标签", kLeftBack, kRightText);
    root->addSubview(bar);
    nav_rightBtn->setTitle("保存");
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    nav_rightBtn->setImage(nullptr);

    auto row = std::make_shared<View>(Rect{0, bar->endY() + 15, W, 51});
    row->setBackgroundColor(Color::white());
    for (double y : {0.0, 50.0}) {
        auto line = std::make_shared<View>(Rect{0, y, W, 1});
        line->setBackgroundColor(Color::rgb(216, 216, 216));
        row->addSubview(line);
    }
    auto label = std::make_shared<Label>(Rect{10, 1, 80, 50});
    label->font = Font::system(15);
    label->setText("标签名称");
    row->addSubview(label);
    desTitetxt = std::make_shared<TextField>(Rect{95, 1, W - 105, 50});
    desTitetxt->placeholder = "请输入标签名称(7个文字以内)";
    desTitetxt->font = Font::system(15);
    desTitetxt->textAlignment = TextAlignment::Right;
    desTitetxt->returnKeyType = ReturnKeyType::Done;
    desTitetxt->setDelegate(sharedAs<TextFieldDelegate>(this));
    desTitetxt->addTarget(this, &CustomTagForm::changTxtCilkc, EditingChanged);
    row->addSubview(desTitetxt);
    root->addSubview(row);
}

void CustomTagForm::touchesBegan(Point p) {
    ViewController::touchesBegan(p);
    view()->endEditing(true);
}

bool CustomTagForm::textFieldShouldChangeCharactersInRange(TextField&, Range range, const std::string&) {
    return range.location < kMaxLength;
}

void CustomTagForm::changTxtCilkc(ViewPtr) {
    // Catches a paste begun before position 7, which the range check lets through.
    if (desTitetxt->textLength() > kMaxLength) desTitetxt->setText(truncateUtf16(desTitetxt->text(), kMaxLength));
}

bool CustomTagForm::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

void CustomTagForm::PreservationClick(ViewPtr) {
    view()->endEditing(true);
    if (desTitetxt->text().empty()) return alertShowWithMsg("请填写标签名称");
    // Successful empties the field before it calls addedTag, so the name sent has to be kept here.
    sentName_ = desTitetxt->text();
    LoadData();
}

void CustomTagForm::Successful(const Value& answer) {
    const Value& body = answer["respBody"];
    desTitetxt->setText("");
    alertShowWithMsg("添加标签成功");
    NotificationCenter::defaultCenter().post(addedNotification_, addedTag(body), {}, self());
    leaveAfter(1.0);
}

void CustomTagForm::Failure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void CustomTagForm::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    LoadData();
}
