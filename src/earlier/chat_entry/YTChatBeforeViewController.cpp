/*
 * Shows advice before a chat begins and offers two ways on: the guide's schedule or the validation
 * page that leads to the chat. The layout runs downwards, each block placed from the measured
 * bottom of the one above, so a longer notice pushes the rest down. The guide and city records
 * held by the page are what the two buttons pass along.
 */
#include "earlier/chat_entry/YTChatBeforeViewController.h"

#include <memory>
#include <string>

#include "earlier/chat_entry/ChatRoadPage.h"
#include "earlier/chat_entry/ChatRoadParts.h"
#include "earlier/chat_entry/YTChatValidationViewController.h"
#include "platform/foundation/Value.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

using namespace plat;
using namespace earlier::roadparts;

namespace earlier {

// Static, so the wording can be had without creating the page. The blank line in it splits the
// notice into two paragraphs.
std::string YTChatBeforeViewController::noticeText() {
    return "如果双方出现问题,我们只会按照当前云途星球APP聊天凭证为有效证据。\n\n"
           "为了保障双方的利益,请不要通过微信等第三方软件联系小9。预定被接受后,双方的联系方式会在对话框里显示";
}

void YTChatBeforeViewController::viewDidLoad() {
    ChatRoadPage::viewDidLoad();
    const double W = view()->W();
    auto girl = std::make_shared<ImageView>(Rect{(W - 80) / 2, kBarHeight + 20, 80, 80});
    girl->setImage(imageNamed("callcenter_girls_glasses"));
    girl->setBackgroundColor(Color::rgb(252, 100, 103));
    girl->setBorderWidth(1.5);
    girl->setBorderColor(Color::white());
    // Half of the 80-point side, which together with clipping turns the square picture into a
    // circle.
    girl->setCornerRadius(40);
    girl->setClipsToBounds(true);
    scrollView->addSubview(girl);

    auto box = std::make_shared<ImageView>(Rect{20, girl->endY() + 10, W - 40, 60});
    // Only the body stretches: the pointer and rounded top keep their size, so
    // the text's top inset stays clear of them however long the text is.
    box->setImage(imageNamed("chat_box1")->withCapInsets({22, 14, 14, 14}));
    box->setContentMode(ContentMode::ScaleToFill);
    scrollView->addSubview(box);
    auto notice = std::make_shared<Label>(Rect{20, 10, box->W() - 40, 20});
    notice->font = Font::system(12);
    notice->numberOfLines = 0;
    notice->setAttributedText(AttributedSpaceStr(3, noticeText()));
    // The very large height leaves the text free to take as many lines as the width needs. The box
    // is then fitted around the result: a text height of 90 puts the label's bottom at 100 and
    // makes the box 110 high.
    const Size fit = notice->sizeThatFits({notice->W(), 10000});
    notice->setFrame({20, 10, notice->W(), fit.height});
    box->addSubview(notice);
    box->setFrame({box->X(), box->Y(), box->W(), notice->endY() + 10});

    // Placed after the box has its final height; taking box->endY() any earlier would give the
    // position for the provisional 60.
    auto tip = std::make_shared<View>(Rect{20, box->endY() + 20, W - 40, 60});
    tip->setBackgroundColor(Color::rgb(255, 246, 99));
    tip->setCornerRadius(15);
    tip->setClipsToBounds(true);
    scrollView->addSubview(tip);
    auto tipText = std::make_shared<Label>(Rect{20, 10, tip->W() - 40, 40});
    tipText->setText("为了节约你的时间,请在进入聊天前查看他(她)的行程,确保TA在预订的时间内有空");
    tipText->font = Font::system(12);
    tipText->numberOfLines = 0;
    tip->addSubview(tipText);

    // Both buttons share this top and keep 40 from their side: on a width of 320 they span x 40 to
    // 120 and 200 to 280.
    const double y = tip->endY() + 40;
    auto trip = std::make_shared<Button>(Rect{40, y, 80, 80});
    trip->setImage(imageNamed("bepay_btn3"));
    trip->accessibilityIdentifier = "查看TA的行程";
    trip->addTarget(this, &YTChatBeforeViewController::XingCilck, TouchUpInside);
    scrollView->addSubview(trip);
    auto chat = std::make_shared<Button>(Rect{W - 120, y, 80, 80});
    chat->setImage(imageNamed("bepay_btn2"));
    chat->accessibilityIdentifier = "直接进入聊天";
    chat->addTarget(this, &YTChatBeforeViewController::TianCilck, TouchUpInside);
    scrollView->addSubview(chat);
    // The captions are 120 wide and start 20 further out than the 80-wide buttons, so they share a
    // centre: x 80 and x 240 on a width of 320.
    whiteLabel(*scrollView, {20, trip->endY() + 10, 120, 20}, "查看TA的行程", 14);
    auto last = whiteLabel(*scrollView, {W - 140, chat->endY() + 10, 120, 20}, "直接进入聊天", 14);
    scrollView->setContentSize({W, last->endY() + 20});
}

// When neighbour gives no screen for that name and these arguments, the tap does nothing.
void YTChatBeforeViewController::XingCilck(ViewPtr) {
    // Only the guide goes to the calendar.
    if (auto vc = neighbour("YTScheduleViewController", Value::object({{"guideDic", guideDic}}))) push(*this, vc);
}

void YTChatBeforeViewController::TianCilck(ViewPtr) {
    auto page = std::make_shared<YTChatValidationViewController>();
    // Marks this way in as one without payment; the guide and city are set along with it, before
    // the page is pushed.
    page->isPayment = false;
    page->guideDic = guideDic;
    page->cityDic = cityDic;
    push(*this, page);
}

}  // namespace earlier
