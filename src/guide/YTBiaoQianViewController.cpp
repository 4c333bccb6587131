#include "guide/YTBiaoQianViewController.h"

#include "guide/YTAddBiaoQianViewController.h"
#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/http/HttpClient.h"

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

Value YTBiaoQianViewController::customChip() {
    return Value::object({{"tigContent", "+自定义标签"}, {"tigID", "自定义标签"}});
}

YTBiaoQianViewController::~YTBiaoQianViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

Value YTBiaoQianViewController::selection() const {
    Value out = Value::array();
    for (size_t i = 0; i + 1 < addArray.count(); ++i) out.push(addArray[i]);
    return out;
}

void YTBiaoQianViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav("修改线路标签", kLeftBack, kNone);
    root->addSubview(bar);
    root->addSubview(note({10, bar->endY() + 10, 65, 20}, "已选标签", 15, 100));
    root->addSubview(note({75, bar->endY() + 10, 80, 20}, "(点击取消)", 14, 200));
    addArray.push(customChip());
    biaoqianView();
    quanView = std::make_shared<View>(Rect{0, addView->endY(), root->W(), 100});
    quanView->addSubview(note({10, 10, 65, 20}, "可选标签", 15, 100));
    quanView->addSubview(note({75, 10, 80, 20}, "(点击添加)", 14, 200));
    root->addSubview(quanView);
    quanBiaoqianView();
    LoadData();
}

void YTBiaoQianViewController::LoadData() {
    net::RQHttpKit::AsyncRequestApi("/choiceManage/getTigs", "POST",
                                    paramDic(Value::object({{"accID", net::SignedInState::userField("uid")}})), self(), handler(&YTBiaoQianViewController::Successful),
                                    handler(&YTBiaoQianViewController::Failure), view());
}

void YTBiaoQianViewController::Successful(const Value& answer) {
    for (const auto& t : answer["respBody"].items()) {
        if (!t.isObject()) continue;
        // A chosen tag is the same tag by its id, whatever else the records
        // carry, so it never stands in both lists nor is chosen twice.
        bool chosen = false;
        for (const auto& a : addArray.items()) chosen = chosen || a["tigID"].stringValue() == t["tigID"].stringValue();
        if (!chosen) quanArray.push(t);
    }
    quanBiaoqianView();
}

void YTBiaoQianViewController::Failure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTBiaoQianViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    LoadData();
}

void YTBiaoQianViewController::layChips(const ViewPtr& container, const Value& records, bool chosen) {
    const Font font = Font::system(14);
    const double width = container->W();
    double x = 0, y = 0, bottom = 0;
    size_t index = 0;
    for (const auto& r : records.items()) {
        const std::string text = r["tigContent"].stringValue();
        const Size size = labelAutoCalculateRectWith(text, font, {width, 100});
        if (x + size.width + 5 > width && index > 0) {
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
            chip->setTag(int64_t(300 + index));
            chip->addTarget(this, &YTBiaoQianViewController::quXiaoCilck, TouchUpInside);
        } else {
            chip->setBorderColor(Color::rgb(216, 216, 216));
            chip->setTitleColor(Color::white(50 / 255.0));
            chip->setTag(int64_t(1000 + index));
            chip->addTarget(this, &YTBiaoQianViewController::addCilck, TouchUpInside);
        }
        container->addSubview(chip);
        x += chip->W() + 5;
        bottom = chip->endY();
        ++index;
    }
    const double lineY = index == 0 ? 10 : bottom + 10;
    auto line = std::make_shared<View>(Rect{-10, lineY, view()->W(), 1});
    line->setBackgroundColor(Color::rgb(216, 216, 216));
    container->addSubview(line);
    Rect f = container->frame();
    container->setFrame({f.x(), f.y(), f.width(), lineY + 1});
}

void YTBiaoQianViewController::biaoqianView() {
    if (addView) addView->removeFromSuperview();
    addView = std::make_shared<View>(Rect{10, 104, view()->W() - 20, 100});
    view()->addSubview(addView);
    layChips(addView, addArray, true);
}

void YTBiaoQianViewController::quanBiaoqianView() {
    if (!quanView) return;
    if (quanBiaoView) quanBiaoView->removeFromSuperview();
    quanBiaoView = std::make_shared<View>(Rect{10, 40, quanView->W() - 20, 100});
    quanView->addSubview(quanBiaoView);
    layChips(quanBiaoView, quanArray, false);
    quanView->setFrame({0, addView->endY(), quanView->W(), quanBiaoView->endY()});
}

void YTBiaoQianViewController::changed() {
    biaoqianView();
    quanBiaoqianView();
    NotificationCenter::defaultCenter().post(kChangedNotification, Value::object({{"biaoQian", selection()}}));
}

void YTBiaoQianViewController::quXiaoCilck(ViewPtr sender) {
    if (!sender) return;
    const size_t index = size_t(sender->tag() - 300);
    if (index >= addArray.count()) return;
    if (index + 1 == addArray.count()) {
        // The custom chip.
        if (full()) return alertShowWithMsg("标签最多只能选择7条");
        if (auto nav = navigationController())
            nav->pushViewController(std::make_shared<YTAddBiaoQianViewController>(), true);
        if (observingCustom_) return;
        observingCustom_ = true;
        std::weak_ptr<YTBiaoQianViewController> weak =
            std::static_pointer_cast<YTBiaoQianViewController>(shared_from_this());
        NotificationCenter::defaultCenter().addObserver(self(), YTAddBiaoQianViewController::kAddedNotification,
                                                        [weak](const Notification& n) {
                                                            if (auto me = weak.lock()) me->ZDYNotif(n);
                                                        });
        return;
    }
    quanArray.push(addArray[index]);
    addArray.removeAt(index);
    changed();
}

void YTBiaoQianViewController::addCilck(ViewPtr sender) {
    if (!sender) return;
    const size_t index = size_t(sender->tag() - 1000);
    if (index >= quanArray.count()) return;
    if (full()) return alertShowWithMsg("标签最多只能选择7条");
    Value tag = quanArray[index];
    quanArray.removeAt(index);
    Value chips = selection();
    chips.push(tag);
    chips.push(customChip());
    addArray = chips;
    changed();
}

void YTBiaoQianViewController::ZDYNotif(const Notification& n) {
    observingCustom_ = false;
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this),
                                                       YTAddBiaoQianViewController::kAddedNotification);
    // A tag that would make an eighth is not taken, even if it was created.
    if (full() || !n.userInfo.isObject() || n.userInfo.count() == 0) return;
    for (const auto& a : addArray.items())
        if (a["tigID"].stringValue() == n.userInfo["tigID"].stringValue()) return;
    Value chips = selection();
    chips.push(n.userInfo);
    chips.push(customChip());
    addArray = chips;
    changed();
}
