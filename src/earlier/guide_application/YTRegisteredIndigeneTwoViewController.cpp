/*
 * Builds and runs the contact details page: email, phone, QQ, WeChat and whether the applicant
 * drives, with car model and seat count when they do. The value carIndex steers the page, since
 * placeNext shows or hides the car inputs by it and NextCilck checks and stores them only when it
 * is 1. Earlier answers are restored from the draft before the layout is settled. The phone number
 * is shown from the signed-in user and cannot be edited here.
 */
#include "earlier/guide_application/YTRegisteredIndigeneTwoViewController.h"

#include <memory>
#include <optional>
#include <string>

#include "earlier/guide_application/ApplicationDraft.h"
#include "earlier/guide_application/ApplicationFrame.h"
#include "earlier/guide_application/ApplicationPageParts.h"
#include "earlier/guide_application/YTRegisteredIndigeneThreeViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "rules/AnswerCounts.h"

using namespace plat;
using namespace earlier::pageparts;

namespace earlier {

namespace {

bool smallScreen() { return Screen::size().height <= 480; }

void moveTo(const ViewPtr& v, double y) {
    Rect f = v->frame();
    f.origin.y = y;
    v->setFrame(f);
}

}  // namespace

// Ends the keyboard observation begun in viewDidLoad, so that no notification reaches a destroyed
// page. The cast to ViewController fixes the address by which the observer is known.
YTRegisteredIndigeneTwoViewController::~YTRegisteredIndigeneTwoViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

bool YTRegisteredIndigeneTwoViewController::validateEmail(const std::string& text) {
    return ApplicationDraft::validEmail(text);
}

void YTRegisteredIndigeneTwoViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    buildFrame();
    double y = buildCard("pic_step02", "联系方式", "请完善你的联系方式,这对我们很重要。");
    emailImgView = fieldBox(y);
    emailTxt = boxField(emailImgView, "电子邮箱");
    emailTxt->keyboardType = KeyboardType::EmailAddress;
    y = emailImgView->endY() + 10;

    const Value user = net::SignedInState::user();
    auto code = std::make_shared<Label>(Rect{10, y, 80, 50});
    code->setBorderWidth(1.5);
    code->setBorderColor(applicationBlue());
    code->setCornerRadius(15);
    code->setBackgroundColor(Color::white());
    code->font = Font::system(14);
    code->textColor = applicationBlue();
    code->textAlignment = TextAlignment::Center;
    code->setText("+" + user["phoneType"].stringValue());
    BGimgView->addSubview(code);
    // The box fills the rest of the row beside the code label, which ends at x 90. On a card 300
    // wide it starts at 100 and is 300 - 10 - 90 - 10 = 190 wide, leaving a margin of 10 on the
    // right.
    auto phoneBox = fieldBox(y, kBoxHeight, code->endX() + 10, BGimgView->W() - 10 - code->endX() - 10);
    auto phone = std::make_shared<Label>(Rect{10, 0, phoneBox->W() - 20, kBoxHeight});
    phone->font = Font::system(14);
    phone->textColor = applicationBlue();
    phone->setText(user["user_id"].stringValue());
    phoneBox->addSubview(phone);
    y = phoneBox->endY() + 10;

    qqImgView = fieldBox(y);
    qqTxt = boxField(qqImgView, "你的QQ");
    qqTxt->keyboardType = KeyboardType::NumbersAndPunctuation;
    y = qqImgView->endY() + 10;
    weixinImgView = fieldBox(y);
    weixinTxt = boxField(weixinImgView, "你的微信");
    weixinTxt->keyboardType = KeyboardType::ASCIICapable;
    y = weixinImgView->endY() + 10;
    carImgView = fieldBox(y);
    auto carCaption = std::make_shared<Label>(Rect{10, 0, 150, kBoxHeight});
    carCaption->font = Font::system(14);
    carCaption->textColor = applicationBlue();
    carCaption->setText("你是否会开车");
    carImgView->addSubview(carCaption);
    carBtn = yesNoSwitch(carImgView, "ico_no", "ico_yes");
    carBtn->setTitle("否");
    carBtn->setTitle("是", StateSelected);
    carBtn->setTitleColor(applicationBlue());
    carBtn->addTarget(this, &YTRegisteredIndigeneTwoViewController::CarCilck, TouchUpInside);
    y = carImgView->endY() + 10;
    modelsImgView = fieldBox(y);
    modelsTxt = boxField(modelsImgView, "汽车品牌及型号");
    // The car inputs are laid out even while hidden, because placeNext uses their frames to
    // position the next button.
    modelsImgView->setAlpha(0);
    seats = optionGroup(modelsImgView->endY() + 10, "几座汽车", {"五座", "七座", "八座至十二座", "十二座至十八座", "十八座以上"},
                        kSeatTag);
    for (auto& r : seats.radios) r->addTarget(this, &YTRegisteredIndigeneTwoViewController::SeatCilck, TouchUpInside);
    seatImgView->setAlpha(0);
    nextBtn = nextButton(modelsImgView->Y());
    nextBtn->addTarget(this, &YTRegisteredIndigeneTwoViewController::NextCilck, TouchUpInside);

    const Value draft = ApplicationDraft::loadCurrent();
    if (draft.isObject()) {
        emailTxt->setText(draft["email"].stringValue());
        qqTxt->setText(draft["qq"].stringValue());
        weixinTxt->setText(draft["weixin"].stringValue());
        // Model and seats are restored only for a driver, so car values left in a draft without a
        // car stay unused. The seat number is checked to be 1 to 5 before it selects one of the
        // five options.
        if (draft["carIndex"].intValue() == 1) {
            carIndex = 1;
            carBtn->setSelected(true);
            modelsTxt->setText(draft["carType"].stringValue());
            const int seat = rules::boundedInt(draft["carzNum"]);
            if (seat >= 1 && seat <= 5) seats.choose(seat);
        }
    }
    // Runs after the restore because carIndex, possibly just changed by the draft, decides where
    // the next button goes.
    placeNext();
    observeKeyboard(this);
}

// Hides the car inputs through alpha, so their frames stay put. Without a car the next button
// takes the place of the model box; with one it sits 10 below the seat box. The card is fitted
// last because its size depends on the button's new position.
void YTRegisteredIndigeneTwoViewController::placeNext() {
    const bool on = carIndex == 1;
    modelsImgView->setAlpha(on ? 1 : 0);
    seatImgView->setAlpha(on ? 1 : 0);
    moveTo(nextBtn, on ? seatImgView->endY() + 10 : modelsImgView->Y());
    fitCard(nextBtn);
}

void YTRegisteredIndigeneTwoViewController::touchesBegan(Point p) {
    ViewController::touchesBegan(p);
    tap();
}

// Keeps carIndex in step with the switch. Turning it off leaves the typed model in its hidden
// field, so turning it on again brings it back.
void YTRegisteredIndigeneTwoViewController::CarCilck(ViewPtr) {
    carBtn->setSelected(!carBtn->isSelected());
    carIndex = carBtn->isSelected() ? 1 : 0;
    placeNext();
}

void YTRegisteredIndigeneTwoViewController::SeatCilck(ViewPtr sender) { seats.tapped(sender); }

// Validates in page order and stops at the first failure. The pattern for QQ also matches an empty
// string, so emptiness is tested before it; "12a" then fails the pattern. Car fields are checked
// and added only for a driver. The next page opens only if the draft was saved.
void YTRegisteredIndigeneTwoViewController::NextCilck(ViewPtr) {
    tap();
    if (!validateEmail(emailTxt->text())) return invalidField(emailImgView, 0, false, "请输入正确的邮箱格式");
    if (qqTxt->text().empty()) return invalidField(qqImgView, 0, false);
    if (!matchesWhole("^[0-9]*$", qqTxt->text())) return invalidField(qqImgView, 0, false, "请输入正确的QQ号码");
    if (weixinTxt->text().empty()) return invalidField(weixinImgView, 0, false);
    if (carIndex == 1) {
        if (modelsTxt->text().empty()) return invalidField(modelsImgView, bottomOffset(), false);
        if (seatIndex < 1 || seatIndex > 5) return invalidField(seatImgView, bottomOffset(), false);
    }
    if (needsAccount()) return;
    Value fields = Value::object({{"email", emailTxt->text()},
                                  {"qq", qqTxt->text()},
                                  {"weixin", weixinTxt->text()},
                                  {"carIndex", std::to_string(carIndex)}});
    if (carIndex == 1) {
        fields.set("carType", modelsTxt->text());
        fields.set("carzNum", std::to_string(seatIndex));
    }
    if (!ApplicationDraft::merge(fields)) return alertShowWithMsg("保存失败");
    pushBare(*this, std::make_shared<YTRegisteredIndigeneThreeViewController>());
}

// Notes which field is active for the keyboard handlers: 1 for QQ, 2 for WeChat and 3 for the car
// model.
bool YTRegisteredIndigeneTwoViewController::textFieldShouldBeginEditing(TextField& tf) {
    if (&tf == qqTxt.get()) textIndex = 1;
    else if (&tf == weixinTxt.get()) textIndex = 2;
    else if (&tf == modelsTxt.get()) textIndex = 3;
    return true;
}

// Fields lower on the page scroll further, and screens up to 480 high need 90 more than taller
// ones. The WeChat field, for example, uses 150 or 60. QQ scrolls only on a small screen, and an
// empty y means the offset is left alone.
void YTRegisteredIndigeneTwoViewController::keyboardWillChangeFrame() {
    const bool small = smallScreen();
    std::optional<double> y;
    if (textIndex == 1 && small) y = 90;
    if (textIndex == 2) y = small ? 150 : 60;
    if (textIndex == 3) y = small ? 270 : 180;
    if (y) scrollView->setContentOffset({0, *y}, true);
}

// Returns to the top only after QQ or WeChat and only without a car. With the car inputs showing,
// the page is longer and the scroll position is kept.
void YTRegisteredIndigeneTwoViewController::hideKeyboard() {
    if ((textIndex == 1 || textIndex == 2) && carIndex == 0) scrollView->setContentOffset({0, 0}, true);
}

}  // namespace earlier
