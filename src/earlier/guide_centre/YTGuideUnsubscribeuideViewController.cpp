/*
 * Shows three refund policies one page at a time and posts the one the user confirms. dangciIndex
 * holds the policy id on show: the arrow buttons change it, and showPage() then redraws the
 * picture, rules, page number and mark from it. A tap on the choice button raises an alert, and
 * its confirm button sends the id through LoadData(). Success refreshes the login data and leaves
 * the screen; a lapsed login leads back through LoginSuccessful(), which sends the id again.
 */
#include "earlier/guide_centre/YTGuideUnsubscribeuideViewController.h"

#include <memory>
#include <string>
#include <vector>

#include "earlier/guide_application/ApplicationFrame.h"
#include "earlier/guide_centre/GuideMenuParts.h"
#include "earlier/guide_centre/PayoutParts.h"
#include "net/SignedInState.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"
#include "screenkit/YTBaseViewController.h"

using namespace plat;
using namespace earlier::guidemenu;

namespace earlier {

// Within each tier the shares add up to 100%. For id 1 between 14 and 30 days that is 35% back to
// the traveller, 50% to the guide and 15% to the platform. Keep the sum when editing a text. An id
// outside 1 to 3 gives an empty text.
std::string YTGuideUnsubscribeuideViewController::rulesOf(int id) {
    switch (id) {
        case 3:
            return "行程开始前7天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n"
                   "行程开始前3天以上7天以内取消，退还旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n"
                   "行程开始前3天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";
        case 2:
            return "行程开始前14天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n"
                   "行程开始前7天以上14天以内取消，退还旅行者50%费用，35%转给小9作为补偿款，剩余的15%作为平台服务费；\n"
                   "行程开始前7天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";
        case 1:
            return "行程开始前30天以上取消，退还旅行者85%的费用，剩余的15%作为平台服务费；\n"
                   "行程开始前14天以上30天以内取消，退还旅行者35%的费用，50%转给小9作为补偿款，剩余的15%作为平台服务费；\n"
                   "行程开始前14天内取消，旅行者已付费用不予退还，其中85%转给小9作为补偿款，剩余的15%作为平台服务费。";
        default:
            return "";
    }
}

void YTGuideUnsubscribeuideViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->W();
    root->addSubview(addNav("选择退订政策", kLeftBack, kNone));
    const double top = addHeader(*this, "一些客人因为突发情况而放弃了订单,所以我们需要确认你的赔偿幅度。", 0, 10);
    scrollView = std::make_shared<ScrollView>(Rect{0, top, W, root->H() - top});
    scrollView->setBackgroundColor(Color::white());
    scrollView->bounces = false;
    root->addSubview(scrollView);

    // The heights and many of the y positions set in this method are provisional. showPage(),
    // called at the end, works them out again from the length of the rules text.
    tuiView = std::make_shared<View>(Rect{0, 40, W, 300});
    scrollView->addSubview(tuiView);
    boxView_ = std::make_shared<View>(Rect{10, 40, W - 20, 200});
    boxView_->setBorderWidth(1);
    boxView_->setBorderColor(Color::rgb(200, 220, 240));
    boxView_->setCornerRadius(10);
    // The pieces go in before the labels so that the text lies on top of them. Their identifiers
    // are how showPage() finds them again to stretch them, so the names there must match these.
    for (const char* part : {"x9_box2_1", "x9_box2_2", "x9_box2_3"}) {
        auto piece = std::make_shared<ImageView>(Rect{0, 0, boxView_->W(), 40});
        piece->setImage(imageNamed(part));
        piece->accessibilityIdentifier = part;
        boxView_->addSubview(piece);
    }
    tuiView->addSubview(boxView_);
    // Added after the box, and 80 high from y 0, so the picture sits across the box's top edge at
    // y 40.
    dangciImgView = std::make_shared<ImageView>(Rect{(W - 80) / 2, 0, 80, 80});
    tuiView->addSubview(dangciImgView);
    leftBtn = std::make_shared<Button>(Rect{40, 20, 40, 40});
    leftBtn->setTag(555);
    leftBtn->setImage(imageNamed("chat_b1"));
    leftBtn->addTarget(this, &YTGuideUnsubscribeuideViewController::LeftCilck, TouchUpInside);
    tuiView->addSubview(leftBtn);
    rightBtn = std::make_shared<Button>(Rect{W - 80, 20, 40, 40});
    rightBtn->setTag(556);
    rightBtn->setImage(imageNamed("chat_b1-1"));
    rightBtn->addTarget(this, &YTGuideUnsubscribeuideViewController::RightCilck, TouchUpInside);
    tuiView->addSubview(rightBtn);
    neirongLab = std::make_shared<Label>(Rect{10, 50, boxView_->W() - 20, 100});
    neirongLab->font = Font::system(12);
    neirongLab->numberOfLines = 0;
    boxView_->addSubview(neirongLab);
    noteLab_ = std::make_shared<Label>(Rect{0, 0, boxView_->W(), 20});
    noteLab_->font = Font::system(12);
    noteLab_->textColor = Color::rgb(180, 180, 180);
    noteLab_->textAlignment = TextAlignment::Center;
    noteLab_->setText("(旅行者时间取消预定日期以北京时间为准)");
    boxView_->addSubview(noteLab_);
    yeshuLab = std::make_shared<Label>(Rect{0, 0, W, 24});
    yeshuLab->textAlignment = TextAlignment::Center;
    scrollView->addSubview(yeshuLab);
    checkRow_ = std::make_shared<View>(Rect{0, 0, W, 30});
    choiceBtn = std::make_shared<Button>(Rect{W / 2 - 60, 0, 30, 30});
    choiceBtn->addTarget(this, &YTGuideUnsubscribeuideViewController::ChoiceCilck, TouchUpInside);
    checkRow_->addSubview(choiceBtn);
    auto choose = std::make_shared<Label>(Rect{choiceBtn->endX() + 5, 0, 120, 30});
    choose->font = Font::boldSystem(17);
    choose->textColor = Color::rgb(26, 152, 251);
    choose->setText("选择该行程");
    checkRow_->addSubview(choose);
    scrollView->addSubview(checkRow_);

    // The flags record the policy stored for the account, while dangciIndex is just the page on
    // show. A stored 3 sets isDi and opens page 1. A value outside 1 to 3 sets no flag and opens
    // on id 2, the middle page, unmarked.
    const int64_t stored = net::SignedInState::user()["back_order"].intValue();
    if (stored == 3) isDi = true;
    if (stored == 2) isZhong = true;
    if (stored == 1) isGao = true;
    dangciIndex = stored >= 1 && stored <= 3 ? static_cast<int>(stored) : 2;
    showPage();
}

// True when the page on show is the stored policy. Paging changes dangciIndex but not the flags,
// so the mark disappears on the other pages and returns with the stored one.
bool YTGuideUnsubscribeuideViewController::marked() const {
    return (dangciIndex == 3 && isDi) || (dangciIndex == 2 && isZhong) || (dangciIndex == 1 && isGao);
}

// Redraws the page for dangciIndex and lays it out from top to bottom, each part placed from the
// end of the one above, so the order of the steps matters. Call it after each change of
// dangciIndex.
void YTGuideUnsubscribeuideViewController::showPage() {
    // Slot 0 is a filler so that the ids 1 to 3 index both tables directly; dangciIndex must stay
    // in that range.
    const char* pictures[4] = {"", "x9_i4", "x9_i3", "x9_i2"};
    const char* names[4] = {"", "30天", "14天", "7天"};
    // Clears what an earlier page left on the picture, since this view is reused for all three.
    // The loop runs over a copy of the list because removing a view changes the original.
    for (auto& v : std::vector<ViewPtr>(dangciImgView->subviews())) v->removeFromSuperview();
    dangciImgView->setImage(imageNamed(pictures[dangciIndex]));
    dangciImgView->setClipsToBounds(true);
    textIfMissing(dangciImgView, names[dangciIndex], 18, Color::rgb(28, 158, 252));
    const std::string rules = rulesOf(dangciIndex);
    neirongLab->setText(rules);
    const double inner = boxView_->W() - 20;
    // Measured in the bold face: its lines are never fewer than the drawn face's, so no rule is cut.
    const Size bold = labelAutoCalculateRectWith(rules, Font::boldSystem(12), {inner, 2000});
    neirongLab->setFrame({10, 50, inner, bold.height});
    Rect box = boxView_->frame();
    // With rules 90 high, the label ends at 140 and the box is 180 high. Its pieces then take 40,
    // 100 and 40, and the note sits at 150, in the 40 left free below the rules.
    box.size.height = neirongLab->endY() + 40;
    boxView_->setFrame(box);
    for (auto& piece : boxView_->subviews()) {
        if (piece->accessibilityIdentifier == "x9_box2_1") piece->setFrame({0, 0, box.width(), 40});
        if (piece->accessibilityIdentifier == "x9_box2_2") piece->setFrame({0, 40, box.width(), box.height() - 80});
        if (piece->accessibilityIdentifier == "x9_box2_3") piece->setFrame({0, box.height() - 40, box.width(), 40});
    }
    noteLab_->setFrame({0, box.height() - 30, box.width(), 20});
    Rect panel = tuiView->frame();
    // Continuing with a box 180 high: it starts at 40 and ends at 220, so the panel is 240 high
    // and ends at 280. The page number then sits at 300 and the choice row at 334.
    panel.size.height = boxView_->endY() + 20;
    tuiView->setFrame(panel);
    yeshuLab->setAttributedText([&] {
        // The style ranges below rely on a one-digit page number: "2/3" splits into a large "2"
        // and a small "/3".
        AttributedString s(std::to_string(pageOf(dangciIndex)) + "/3");
        s.addFont(0, 1, Font::named("Arial-BoldMT", 17));
        s.addColor(0, 1, Color::rgb(120, 120, 120));
        s.addFont(1, 2, Font::system(14));
        s.addColor(1, 2, Color::rgb(190, 190, 190));
        return s;
    }());
    yeshuLab->setFrame({0, tuiView->endY() + 20, view()->W(), 24});
    checkRow_->setFrame({0, yeshuLab->endY() + 10, view()->W(), 30});
    const bool on = marked();
    choiceBtn->setBackgroundImage(imageNamed(on ? "x9_icon1" : "x9_icon2"));
    choiceBtn->setSelected(on);
    // Set last, since the height to scroll depends on where the choice row ended up.
    scrollView->setContentSize({view()->W(), checkRow_->endY() + 20});
}

void YTGuideUnsubscribeuideViewController::LeftCilck(ViewPtr) {
    // Back one page: id 1 (page 3) → 2 → 3 (page 1) → 1.
    dangciIndex = dangciIndex == 3 ? 1 : dangciIndex + 1;
    showPage();
}

// Forward one page: id 3 (page 1) → 2 → 1 (page 3) → 3. Ids fall as pages rise, hence the
// subtraction.
void YTGuideUnsubscribeuideViewController::RightCilck(ViewPtr) {
    dangciIndex = dangciIndex == 1 ? 3 : dangciIndex - 1;
    showPage();
}

// Sends nothing by itself. The choice can be made just once, as the alert says, so the request
// waits for the confirm button.
void YTGuideUnsubscribeuideViewController::ChoiceCilck(ViewPtr) {
    auto alert = std::make_shared<AlertView>("注意", "退订政策只能设置一次,确定这么设置?",
                                             sharedAs<AlertViewDelegate>(this), std::string("取消"),
                                             std::vector<std::string>{"确定"});
    alert->setTag(kAlertTag);
    alert->show();
}

void YTGuideUnsubscribeuideViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Alerts with another tag are not this screen's question and go to the base class.
    if (alert.tag() != kAlertTag) return YTBaseViewController::alertViewClickedButtonAtIndex(alert, index);
    // Index 1 is the confirm button; cancelling does nothing, so the page stays as it was.
    if (index == 1) LoadData(std::to_string(dangciIndex));
}

void YTGuideUnsubscribeuideViewController::LoadData(const std::string& id) {
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/personal/setbackorder"), "POST",
                                    paramDic(Value::object({{"backorder", id}})), self(),
                                    handler(&YTGuideUnsubscribeuideViewController::Successful),
                                    handler(&YTGuideUnsubscribeuideViewController::Failure), view());
}

// isDangci must be set before LoginLoadData(): it stops LoginSuccessful() from posting the policy
// a second time when the refreshed login data arrives.
void YTGuideUnsubscribeuideViewController::Successful(const Value&) {
    isDangci = true;
    LoginLoadData();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// A lapsed login is dealt with by loginAgainIfLapsed(), and the message is shown just for other
// failures.
void YTGuideUnsubscribeuideViewController::Failure(const Value& answer) {
    if (loginAgainIfLapsed(answer)) return;
    alertShowWithMsg(answer["msg"].stringValue());
}

// The base class handles the new login first, then the policy that has not yet been accepted is
// posted again under it. Once isDangci is set, a login sends nothing more.
void YTGuideUnsubscribeuideViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    if (!isDangci) LoadData(std::to_string(dangciIndex));
}

}  // namespace earlier
