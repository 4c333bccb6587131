/*
 * Builds and runs the form page where the applicant writes a title and three longer texts about
 * themselves and their city. The three texts are handled alike: parallel arrays in viewDidLoad
 * create each text view with its hint and counter, and the editing callbacks find the matching
 * labels by the view's address. The shared textIndex records which input is being edited, so the
 * keyboard handlers know how far to scroll. Texts are restored from the stored draft on load and
 * written back by Preservation when the user goes on or back.
 */
#include "earlier/guide_application/YTRegisteredIndigeneThreeViewController.h"

#include <memory>
#include <optional>
#include <string>

#include "earlier/guide_application/ApplicationDraft.h"
#include "earlier/guide_application/ApplicationFrame.h"
#include "earlier/guide_application/ApplicationPageParts.h"
#include "earlier/guide_application/YTRegisteredIndigeneFourViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/media/SystemSound.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

using namespace plat;
using namespace earlier::pageparts;

namespace earlier {

namespace {

// Adjacent literals join, so these five strings make three entries, in the same order as the
// headings and hints. A comma added inside an entry would shift the tips.
const char* kTips[3] = {
    "可以从这几个方面来撰写内容：您是一个什么样性格的人；有什么不同的旅游心得和体验；为什么会来到这个城市；"
    "您非常喜欢的饮食和当地特色的小店；更多可以从个人的体验来描述。",
    "你眼中的城市什么样？对于一段旅行一定会有很多自己擅长的内容（艺术，音乐，历史，摄影，购物，户外或是其他）。"
    "多说一些内容吧，从你擅长的方面，让大家了解更多些。",
    "多说一些内容吧，从你擅长的方面，让大家了解更多些。"};

const char* kFirstHints[3] = {"为了保证足够的阅读内容，请不要过于简短", "和上面一样，请不要过于简短吧",
                              "和上面一样，还是请不要过于简短吧"};

const char* kLaterHints[3] = {"为了保证足够的阅读内容，请不要过于简短", "和上面一样，请不要过于简短吧！",
                              "和上面一样，还是请不要过于简短吧！"};

const char* kHeadings[3] = {"● 个人介绍", "● 城市介绍", "● 城市特色"};

// The "/500" is written out here and in the starting counter text, so both must change together
// with kTextLimit.
std::string counterText(const TextView& tv) { return std::to_string(tv.textLength()) + "/500"; }

}  // namespace

// Takes this page out of the notification center so that it is not called after destruction. The
// cast fixes which address identifies the observer: the class has a second base, TextViewDelegate,
// whose address can differ from that of ViewController.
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
    // Measures the wrapped text at the card's width and gives the label that height, so callers
    // can place the next item from the returned label's endY().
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

    // Index i stands for the same text in these arrays, in kHeadings, kFirstHints and kTips, and
    // in the draft keys below. The order is introduction, city, characteristic, and all of them
    // must keep it.
    std::shared_ptr<ImageView>* boxes[3] = {&introductionImgView, &cityImgView, &characteristicImgView};
    std::shared_ptr<TextView>* views[3] = {&introductionTxtView, &cityTxtView, &characteristicTxtView};
    LabelPtr* hints[3] = {&introdLab, &cityLabel, &characteristicLabel};
    LabelPtr* counters[3] = {&introdLab2, &cityLabel2, &characteristicLabel2};
    for (int i = 0; i < 3; ++i) {
        y = heading(y, kHeadings[i])->endY() + 10;
        auto box = fieldBox(y, 200);
        *boxes[i] = box;
        // In a box 200 high the text view runs from y 10 to 180 and the counter takes the strip
        // from 180 to 200, so text does not run under the counter.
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
        // The hint lies over the text view, so it must not take touches, or a tap on it would not
        // reach the text beneath.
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

    // Counters and hints are set here along with the restored texts, so they are right before the
    // first edit. An empty stored text keeps its hint.
    const Value draft = ApplicationDraft::loadCurrent();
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

// Matches by address, so it works for just the three views this page created. Another view gives
// null, which the callers test for.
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

// Counts in UTF-16 units, so a character outside the basic plane uses two of the 20. The text is
// set again only when it is over the limit, which leaves ordinary typing undisturbed.
void YTRegisteredIndigeneThreeViewController::textFieldDidChange(ViewPtr) {
    if (utf16Length(biaotiTxt->text()) > kTitleLimit) biaotiTxt->setText(truncateUtf16(biaotiTxt->text(), kTitleLimit));
}

bool YTRegisteredIndigeneThreeViewController::textFieldShouldBeginEditing(TextField&) {
    textIndex = 0;
    return true;
}

// Records 1, 2 or 3 for the view about to be edited, while the title field records 0.
// keyboardWillChangeFrame and hideKeyboard choose their scrolling by this number.
bool YTRegisteredIndigeneThreeViewController::textViewShouldBeginEditing(TextView& tv) {
    if (&tv == introductionTxtView.get()) textIndex = 1;
    else if (&tv == cityTxtView.get()) textIndex = 2;
    else if (&tv == characteristicTxtView.get()) textIndex = 3;
    return true;
}

// Clears the hint once there is text and puts back the later wording when the view is empty again.
// The final else can mean only the characteristic view, because hintOf has already turned away
// unknown views.
void YTRegisteredIndigeneThreeViewController::textViewDidChangeSelection(TextView& tv) {
    auto hint = hintOf(tv);
    if (!hint) return;
    if (tv.textLength() > 0) return hint->setText("");
    if (&tv == introductionTxtView.get()) hint->setText(kLaterHints[0]);
    else if (&tv == cityTxtView.get()) hint->setText(kLaterHints[1]);
    else hint->setText(kLaterHints[2]);
}

// The order matters: text over 500 units is cut first, so the counter then shows the length that
// was kept and the hint is judged by the same text.
void YTRegisteredIndigeneThreeViewController::textViewDidChange(TextView& tv) {
    if (tv.textLength() > kTextLimit) tv.setText(truncateUtf16(tv.text(), kTextLimit));
    if (auto c = counterOf(tv)) c->setText(counterText(tv));
    // A paste moves no caret a person sees; the hint must still not lie over the text.
    textViewDidChangeSelection(tv);
}

// A lone line break is taken as the Done key: it closes the keyboard and is not inserted. Longer
// pasted text that contains line breaks does not equal "\n" and is accepted.
bool YTRegisteredIndigeneThreeViewController::textViewShouldChangeTextInRange(TextView& tv, Range,
                                                                             const std::string& text) {
    if (text == "\n") {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}

// For the last text the page scrolls 120 beyond its normal end to lift the box higher. With
// content 1500 high in a view of 600, the end is 900 and the offset becomes 1020. Index 0, the
// title, needs no scrolling.
void YTRegisteredIndigeneThreeViewController::keyboardWillChangeFrame() {
    const double end = scrollView->contentSize().height - scrollView->H();
    switch (textIndex) {
        case 1: return scrollView->setContentOffset({0, 240}, true);
        case 2: return scrollView->setContentOffset({0, 580}, true);
        case 3: return scrollView->setContentOffset({0, end + 120}, true);
        default: return;
    }
}

// Only the last text was scrolled past the end of the content, so only that case is brought back,
// from 1020 to 900 in the example above.
void YTRegisteredIndigeneThreeViewController::hideKeyboard() {
    if (textIndex == 3) scrollView->setContentOffset({0, scrollView->contentSize().height - scrollView->H()}, true);
}

// Checks run from top to bottom and stop at the first failure, so one problem is reported at a
// time. A text of 99 UTF-16 units is refused and one of 100 passes. The account check comes after
// the input checks, and the texts are saved before the next page is pushed.
void YTRegisteredIndigeneThreeViewController::NextCilck(ViewPtr) {
    tap();
    if (biaotiTxt->text().empty()) return invalidField(biaotiImgView, 0, true);
    const char* shortText = "亲，你输入的字数不够100字哟";
    auto tooShort = [](const std::shared_ptr<TextView>& tv) { return tv->textLength() < kTextMinimum; };
    if (tooShort(introductionTxtView)) return invalidField(introductionImgView, 100, true, shortText);
    if (tooShort(cityTxtView)) return invalidField(cityImgView, 560, true, shortText);
    // This failure is reported by hand with the same message, shaking the box and vibrating
    // without asking for a scroll offset.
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

// Writes the same four keys that viewDidLoad reads. It applies no length checks, so unfinished
// texts can be kept when the user goes back; the minimum is enforced in NextCilck.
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
