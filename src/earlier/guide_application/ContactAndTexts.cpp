// Steps 2 and 3 of the guide application: contact data, then the title and
// the three texts of the personal page.

#include "earlier/guide_application/ApplicationDraft.h"
#include "earlier/guide_application/ApplicationScreens.h"
#include "net/SignedInState.h"
#include <algorithm>

#include "platform/foundation/NotificationCenter.h"
#include "platform/media/SystemSound.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"

using namespace plat;

namespace earlier {

namespace {

// Without a navigation controller nothing happens and the caller is not told.
void pushBare(ViewController& from, const ViewControllerPtr& next) {
    if (auto nav = from.navigationController()) nav->pushViewController(next, true);
}

template <class Page>
void observeKeyboard(Page* page) {
    // The page must already be owned by a shared_ptr, so this belongs in viewDidLoad() and not in
    // a constructor. The handlers capture only a weak pointer: a strong one would let the stored
    // handler keep the page alive, and the destructor that removes the observer would not run.
    auto owner = page->weak_from_this().lock();
    std::weak_ptr<Page> weak = std::static_pointer_cast<Page>(owner);
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(owner, kKeyboardWillChangeFrameNotification, [weak](const Notification&) {
        if (auto me = weak.lock()) me->keyboardWillChangeFrame();
    });
    center.addObserver(owner, kKeyboardWillHideNotification, [weak](const Notification&) {
        if (auto me = weak.lock()) me->hideKeyboard();
    });
}

// Screens up to 480 points high leave less room above the keyboard, so step 2 scrolls further on
// them.
bool smallScreen() { return Screen::size().height <= 480; }

// Changes the top edge only. The edited rectangle is a local copy, so it takes effect only through
// setFrame().
void moveTo(const ViewPtr& v, double y) {
    Rect f = v->frame();
    f.origin.y = y;
    v->setFrame(f);
}

}  // namespace

// ---- step 2 ----

YTRegisteredIndigeneTwoViewController::~YTRegisteredIndigeneTwoViewController() {
    // The page has several bases, and the cast settles which of them the pointer refers to. A raw
    // pointer is needed here, since weak_from_this() no longer yields an owner during destruction.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

// The rule lives in ApplicationDraft, so a change there applies to this page too.
bool YTRegisteredIndigeneTwoViewController::validateEmail(const std::string& text) {
    return ApplicationDraft::validEmail(text);
}

// Builds the rows from top to bottom, then fills them from the draft, and only then calls
// placeNext(), because the layout depends on the carIndex that was loaded.
void YTRegisteredIndigeneTwoViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    buildFrame();
    double y = buildCard("pic_step02", "联系方式", "请完善你的联系方式,这对我们很重要。");
    emailImgView = fieldBox(y);
    emailTxt = boxField(emailImgView, "电子邮箱");
    emailTxt->keyboardType = KeyboardType::EmailAddress;
    // From here on y is the top of the next row: a box of 50 and a gap of 10 move it down by 60.
    y = emailImgView->endY() + 10;

    // The two labels show phoneType and user_id of the signed-in user. They cannot be edited here,
    // and NextCilck() does not write them to the draft.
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
    // The code label spans 10 to 90, so this box starts at 100 and is the card width less 110. On
    // a card 300 wide that is 190, ending at 290 with the usual margin of 10.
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
    // Hidden by alpha, not removed: the box keeps its frame, from which the seat group and the
    // button are placed.
    modelsImgView->setAlpha(0);
    seats = optionGroup(modelsImgView->endY() + 10, "几座汽车", {"五座", "七座", "八座至十二座", "十二座至十八座", "十八座以上"},
                        kSeatTag);
    for (auto& r : seats.radios) r->addTarget(this, &YTRegisteredIndigeneTwoViewController::SeatCilck, TouchUpInside);
    seats.box->setAlpha(0);
    // This is the place for an applicant without a car, where the hidden model box lies;
    // placeNext() moves the button when needed.
    nextBtn = nextButton(modelsImgView->Y());
    nextBtn->addTarget(this, &YTRegisteredIndigeneTwoViewController::NextCilck, TouchUpInside);

    const Value draft = ApplicationDraft::loadCurrent();
    if (draft.isObject()) {
        emailTxt->setText(draft["email"].stringValue());
        qqTxt->setText(draft["qq"].stringValue());
        weixinTxt->setText(draft["weixin"].stringValue());
        // The car values are read only together with a yes, so whatever the draft holds for them
        // otherwise stays off the page.
        if (draft["carIndex"].intValue() == 1) {
            carIndex = 1;
            carBtn->setSelected(true);
            modelsTxt->setText(draft["carType"].stringValue());
            const int seat = static_cast<int>(draft["carzNum"].intValue());
            // There are five radios. A number outside 1 to 5 chooses none, the index stays 0, and
            // NextCilck() asks for a choice.
            if (seat >= 1 && seat <= 5) seats.choose(seat);
        }
    }
    placeNext();
    observeKeyboard(this);
}

// Derives the end of the card from carIndex alone, so it can be called repeatedly. With the model
// box at 500, a no puts the button at 500; a yes shows that box and the seat group from 560 on,
// and the button goes 10 below the group. fitCard() comes last because it measures from the
// button's new position.
void YTRegisteredIndigeneTwoViewController::placeNext() {
    const bool on = carIndex == 1;
    modelsImgView->setAlpha(on ? 1 : 0);
    seats.box->setAlpha(on ? 1 : 0);
    moveTo(nextBtn, on ? seats.box->endY() + 10 : modelsImgView->Y());
    fitCard(nextBtn);
}

void YTRegisteredIndigeneTwoViewController::touchesBegan(Point p) {
    ViewController::touchesBegan(p);
    tap();
}

void YTRegisteredIndigeneTwoViewController::CarCilck(ViewPtr) {
    // The button is flipped first and carIndex is copied from it, so the picture shown and the
    // value stored agree.
    carBtn->setSelected(!carBtn->isSelected());
    carIndex = carBtn->isSelected() ? 1 : 0;
    placeNext();
}

// The result can be dropped, as only the radios of this group are wired to this handler.
void YTRegisteredIndigeneTwoViewController::SeatCilck(ViewPtr sender) { seats.tapped(sender); }

// Checks the fields from top to bottom and stops at the first bad one, so the applicant gets one
// reaction per tap. Only when all pass is the draft written and the next page opened.
void YTRegisteredIndigeneTwoViewController::NextCilck(ViewPtr) {
    tap();
    if (!validateEmail(emailTxt->text())) return invalidField(emailImgView, 0, false, "请输入正确的邮箱格式");
    if (qqTxt->text().empty()) return invalidField(qqImgView, 0, false);
    // The pattern also accepts an empty text, which is why emptiness is tested before it. A text
    // such as "12a4" fails here and gets the message.
    if (!matchesWhole("^[0-9]*$", qqTxt->text())) return invalidField(qqImgView, 0, false, "请输入正确的QQ号码");
    if (weixinTxt->text().empty()) return invalidField(weixinImgView, 0, false);
    // The car fields count only while they are visible. They lie at the end of the card, hence the
    // scroll to the bottom offset.
    if (carIndex == 1) {
        if (modelsTxt->text().empty()) return invalidField(modelsImgView, bottomOffset(), false);
        if (seats.index < 1 || seats.index > 5) return invalidField(seats.box, bottomOffset(), false);
    }
    // Stands before the merge so that nothing is written without an account.
    if (needsAccount()) return;
    Value fields = Value::object({{"email", emailTxt->text()},
                                  {"qq", qqTxt->text()},
                                  {"weixin", weixinTxt->text()},
                                  {"carIndex", std::to_string(carIndex)}});
    // Numbers go into the draft as text, the seat row as "1" to "5". After a no, neither car key
    // is part of the merge.
    if (carIndex == 1) {
        fields.set("carType", modelsTxt->text());
        fields.set("carzNum", std::to_string(seats.index));
    }
    // If storing fails, the page stays open with its values and the applicant can tap again.
    if (!ApplicationDraft::merge(fields)) return alertShowWithMsg("保存失败");
    pushBare(*this, std::make_shared<YTRegisteredIndigeneThreeViewController>());
}

// One delegate serves several fields, so they are told apart by address. The value is kept for the
// keyboard notices.
bool YTRegisteredIndigeneTwoViewController::textFieldShouldBeginEditing(TextField& tf) {
    if (&tf == qqTxt.get()) textIndex = 1;
    else if (&tf == weixinTxt.get()) textIndex = 2;
    else if (&tf == modelsTxt.get()) textIndex = 3;
    return true;
}

// On a small screen each offset is 90 larger: QQ 90 instead of none, WeChat 150 instead of 60, car
// model 270 instead of 180. An empty y leaves the scroll position alone, which differs from
// scrolling to 0.
void YTRegisteredIndigeneTwoViewController::keyboardWillChangeFrame() {
    const bool small = smallScreen();
    std::optional<double> y;
    if (textIndex == 1 && small) y = 90;
    if (textIndex == 2) y = small ? 150 : 60;
    if (textIndex == 3) y = small ? 270 : 180;
    if (y) scrollView->setContentOffset({0, *y}, true);
}

// Returns to the top only while the car part is closed; with it open the form is longer and the
// position is kept.
void YTRegisteredIndigeneTwoViewController::hideKeyboard() {
    if ((textIndex == 1 || textIndex == 2) && carIndex == 0) scrollView->setContentOffset({0, 0}, true);
}

// ---- step 3 ----

namespace {

// This and the following tables share one order, introduction, city, features, which is also the
// order of the loop in viewDidLoad().
const char* kTips[3] = {
    "可以从这几个方面来撰写内容：您是一个什么样性格的人；有什么不同的旅游心得和体验；为什么会来到这个城市；"
    "您非常喜欢的饮食和当地特色的小店；更多可以从个人的体验来描述。",
    "你眼中的城市什么样？对于一段旅行一定会有很多自己擅长的内容（艺术，音乐，历史，摄影，购物，户外或是其他）。"
    "多说一些内容吧，从你擅长的方面，让大家了解更多些。",
    "多说一些内容吧，从你擅长的方面，让大家了解更多些。"};
const char* kFirstHints[3] = {"为了保证足够的阅读内容，请不要过于简短", "和上面一样，请不要过于简短吧",
                              "和上面一样，还是请不要过于简短吧"};
// Shown when a text is empty again after the page was built; the second and third differ from the
// first hints by their closing mark.
const char* kLaterHints[3] = {"为了保证足够的阅读内容，请不要过于简短", "和上面一样，请不要过于简短吧！",
                              "和上面一样，还是请不要过于简短吧！"};
const char* kHeadings[3] = {"● 个人介绍", "● 城市介绍", "● 城市特色"};

// The 500 is written out here and in the starting counter of viewDidLoad(), so both must follow a
// change of kTextLimit.
std::string counterText(const TextView& tv) { return std::to_string(tv.textLength()) + "/500"; }

}  // namespace

YTRegisteredIndigeneThreeViewController::~YTRegisteredIndigeneThreeViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void YTRegisteredIndigeneThreeViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    buildFrame();
    const Color blue = applicationBlue();
    const Color grey = Color::rgb(150, 150, 150);
    buildCard("pic_step03", "介绍自己和所在的城市", "这一部分将会展示在你的个人页面上。");
    const double cw = BGimgView->W();
    auto heading = [&](double y, const std::string& text) {
        auto l = std::make_shared<Label>(Rect{20, y, cw - 40, 20});
        l->font = Font::named("Arial-BoldMT", 14);
        l->textColor = blue;
        l->setText(text);
        BGimgView->addSubview(l);
        return l;
    };
    // The label starts 20 high and is then resized to the measured text, so callers can place the
    // next item by its endY(). The 2000 is only an upper bound for measuring.
    auto note = [&](double y, const std::string& text, double size) {
        auto l = std::make_shared<Label>(Rect{10, y, cw - 20, 20});
        l->font = Font::system(size);
        l->textColor = grey;
        l->numberOfLines = 0;
        l->setText(text);
        const Size s = labelAutoCalculateRectWith(text, l->font, {cw - 20, 2000});
        Rect f = l->frame();
        f.size.height = s.height;
        l->setFrame(f);
        BGimgView->addSubview(l);
        return l;
    };
    auto rule = [&](double y) {
        auto v = std::make_shared<View>(Rect{0, y, cw, 0.5});
        v->setBackgroundColor(Color::rgb(220, 220, 220));
        BGimgView->addSubview(v);
        return v;
    };

    auto h = heading(70, "● 文章标题");
    biaotiImgView = fieldBox(h->endY() + 10);
    biaotiTxt = boxField(biaotiImgView, "给你的个人页面取个醒目的标题吧");
    biaotiTxt->addTarget(this, &YTRegisteredIndigeneThreeViewController::textFieldDidChange, EditingChanged);
    double y = note(biaotiImgView->endY() + 5, "认真想想,一个醒目的标题会吸引用户的眼光哟！", 11)->endY() + 10;
    y = rule(y)->endY() + 10;

    // These arrays hold the addresses of the members, so one loop can build all three texts and
    // still fill the fields that the delegate methods compare with later.
    std::shared_ptr<ImageView>* boxes[3] = {&introductionImgView, &cityImgView, &characteristicImgView};
    std::shared_ptr<TextView>* views[3] = {&introductionTxtView, &cityTxtView, &characteristicTxtView};
    LabelPtr* hints[3] = {&introdLab, &cityLabel, &characteristicLabel};
    LabelPtr* counters[3] = {&introdLab2, &cityLabel2, &characteristicLabel2};
    for (int i = 0; i < 3; ++i) {
        y = heading(y, kHeadings[i])->endY() + 10;
        auto box = fieldBox(y, 200);
        *boxes[i] = box;
        // In a box 200 high the text view covers 10 to 180 and the counter 180 to 200, so typed
        // text does not run under the counter.
        auto tv = std::make_shared<TextView>(Rect{10, 10, box->W() - 20, box->H() - 30});
        tv->font = Font::system(14);
        tv->textColor = blue;
        tv->returnKeyType = ReturnKeyType::Done;
        tv->setBackgroundColor(std::nullopt);
        tv->setDelegate(sharedAs<TextViewDelegate>(this));
        box->addSubview(tv);
        *views[i] = tv;
        auto hint = std::make_shared<Label>(Rect{15, 15, box->W() - 30, 18});
        hint->font = Font::system(13);
        hint->textColor = blue;
        hint->setText(kFirstHints[i]);
        // The hint is added after the text view and lies on top of it; with interaction off, a tap
        // on the hint reaches the text view.
        hint->setUserInteractionEnabled(false);
        box->addSubview(hint);
        *hints[i] = hint;
        auto counter = std::make_shared<Label>(Rect{box->W() - 80, box->H() - 20, 60, 20});
        counter->font = Font::system(11);
        counter->textColor = Color::rgb(190, 190, 190);
        counter->textAlignment = TextAlignment::Right;
        counter->setText("0/500");
        box->addSubview(counter);
        *counters[i] = counter;
        y = note(box->endY() + 5, kTips[i], 11)->endY() + 10;
        if (i < 2) y = rule(y)->endY() + 10;
    }
    nextBtn = nextButton(y + 10);
    nextBtn->addTarget(this, &YTRegisteredIndigeneThreeViewController::NextCilck, TouchUpInside);
    fitCard(nextBtn);

    const Value draft = ApplicationDraft::loadCurrent();
    // Counter and hint are set here directly along with each text, so a restored draft looks right
    // without waiting for an edit.
    if (draft.isObject()) {
        biaotiTxt->setText(draft["present_title"].stringValue());
        const char* keys[3] = {"present_content", "area_content", "feat_content"};
        for (int i = 0; i < 3; ++i) {
            (*views[i])->setText(draft[keys[i]].stringValue());
            (*counters[i])->setText(counterText(**views[i]));
            if ((*views[i])->textLength() > 0) (*hints[i])->setText("");
        }
    }
    observeKeyboard(this);
}

void YTRegisteredIndigeneThreeViewController::touchesBegan(Point p) {
    ViewController::touchesBegan(p);
    tap();
}

LabelPtr YTRegisteredIndigeneThreeViewController::hintOf(const TextView& tv) const {
    if (&tv == introductionTxtView.get()) return introdLab;
    if (&tv == cityTxtView.get()) return cityLabel;
    if (&tv == characteristicTxtView.get()) return characteristicLabel;
    return nullptr;
}

LabelPtr YTRegisteredIndigeneThreeViewController::counterOf(const TextView& tv) const {
    if (&tv == introductionTxtView.get()) return introdLab2;
    if (&tv == cityTxtView.get()) return cityLabel2;
    if (&tv == characteristicTxtView.get()) return characteristicLabel2;
    return nullptr;
}

void YTRegisteredIndigeneThreeViewController::textFieldDidChange(ViewPtr) {
    if (utf16Length(biaotiTxt->text()) > kTitleLimit) biaotiTxt->setText(truncateUtf16(biaotiTxt->text(), kTitleLimit));
}

bool YTRegisteredIndigeneThreeViewController::textFieldShouldBeginEditing(TextField&) {
    // With 0 the keyboard handlers do not scroll for the title.
    textIndex = 0;
    return true;
}

bool YTRegisteredIndigeneThreeViewController::textViewShouldBeginEditing(TextView& tv) {
    if (&tv == introductionTxtView.get()) textIndex = 1;
    else if (&tv == cityTxtView.get()) textIndex = 2;
    else if (&tv == characteristicTxtView.get()) textIndex = 3;
    return true;
}

// Clears the hint as soon as there is text and puts the later wording back when the view is empty.
// A view without a hint is ignored.
void YTRegisteredIndigeneThreeViewController::textViewDidChangeSelection(TextView& tv) {
    auto hint = hintOf(tv);
    if (!hint) return;
    if (tv.textLength() > 0) return hint->setText("");
    if (&tv == introductionTxtView.get()) hint->setText(kLaterHints[0]);
    else if (&tv == cityTxtView.get()) hint->setText(kLaterHints[1]);
    else hint->setText(kLaterHints[2]);
}

void YTRegisteredIndigeneThreeViewController::textViewDidChange(TextView& tv) {
    // The cut comes before the counter, so a paste that brings the text to 620 ends as 500 and
    // shows "500/500".
    if (tv.textLength() > kTextLimit) tv.setText(truncateUtf16(tv.text(), kTextLimit));
    if (auto c = counterOf(tv)) c->setText(counterText(tv));
    // A paste moves no caret a person sees; the hint must still not lie over the text.
    textViewDidChangeSelection(tv);
}

bool YTRegisteredIndigeneThreeViewController::textViewShouldChangeTextInRange(TextView& tv, Range,
                                                                             const std::string& text) {
    // The return key, labelled Done, arrives as a single line break and closes the keyboard
    // instead of being inserted. Only exactly that text is caught, so a longer paste containing
    // line breaks is accepted.
    if (text == "\n") {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}

// The first two offsets are fixed numbers that match the layout of viewDidLoad() and need checking
// when heights change there. The third counts from the end: with content 1400 and a view of 500
// high, end is 900 and the target 1020, which lifts the last box by another 120.
void YTRegisteredIndigeneThreeViewController::keyboardWillChangeFrame() {
    const double end = scrollView->contentSize().height - scrollView->H();
    switch (textIndex) {
        case 1: return scrollView->setContentOffset({0, 240}, true);
        case 2: return scrollView->setContentOffset({0, 580}, true);
        case 3: return scrollView->setContentOffset({0, end + 120}, true);
        default: return;
    }
}

void YTRegisteredIndigeneThreeViewController::hideKeyboard() {
    // Only the last text scrolls beyond the end of the content, so only it has to be brought back,
    // from 1020 to 900 in that example.
    if (textIndex == 3) scrollView->setContentOffset({0, scrollView->contentSize().height - scrollView->H()}, true);
}

void YTRegisteredIndigeneThreeViewController::NextCilck(ViewPtr) {
    tap();
    if (biaotiTxt->text().empty()) return invalidField(biaotiImgView, 0, true);
    const char* shortText = "亲，你输入的字数不够100字哟";
    // A text of 99 is refused and one of 100 passes.
    auto tooShort = [](const std::shared_ptr<TextView>& tv) { return tv->textLength() < kTextMinimum; };
    if (tooShort(introductionTxtView)) return invalidField(introductionImgView, 100, true, shortText);
    if (tooShort(cityTxtView)) return invalidField(cityImgView, 560, true, shortText);
    // The last text gets the shake, message and vibration directly, without a scroll.
    if (tooShort(characteristicTxtView)) {
        shakeView(characteristicImgView);
        alertString(shortText);
        SystemSound::play(SystemSound::kVibrate);
        return;
    }
    if (needsAccount()) return;
    Preservation();
    pushBare(*this, std::make_shared<YTRegisteredIndigeneFourViewController>());
}

// Stores the four values as they stand, with no length check, so unfinished texts are also kept
// when the applicant leaves backwards.
void YTRegisteredIndigeneThreeViewController::Preservation() {
    ApplicationDraft::merge(Value::object({{"present_title", biaotiTxt->text()},
                                           {"present_content", introductionTxtView->text()},
                                           {"area_content", cityTxtView->text()},
                                           {"feat_content", characteristicTxtView->text()}}));
}

void YTRegisteredIndigeneThreeViewController::backClick(ViewPtr sender) {
    YTBaseViewController::backClick(sender);
    Preservation();
}

}  // namespace earlier
