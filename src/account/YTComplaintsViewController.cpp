/*
 * Builds a form from a registered nib, collects one kind and a text, and posts them. viewDidLoad
 * finds the parts by tag and wires them; after that the kind buttons maintain categoryStr, the
 * text view's callbacks maintain the counter and placeholder, and the keyboard handlers resize the
 * scroll view. TiJiaoCilck checks that both inputs are present before LoadDatas sends them.
 * LoginSuccessful calls LoadDatas again, so the inputs have to stay in the members until the
 * answer is in.
 */
#include "account/YTComplaintsViewController.h"

#include <algorithm>

#include "net/Envelope.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Animation.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "screenkit/AccountForms.h"
#include "screenkit/NibParts.h"

using namespace plat;

// Differs from kPlaceholder only by a blank before the final full stop.
const char* const YTComplaintsViewController::kPlaceholderFirst =
    "您可以在这里写下您的建议或者投诉的细节，我们将在收到您的投诉后，第一时间给您进行处理 。";
const char* const YTComplaintsViewController::kPlaceholder =
    "您可以在这里写下您的建议或者投诉的细节，我们将在收到您的投诉后，第一时间给您进行处理。";

namespace {

struct Kind {
    const char* title;
    const char* code;
};
// The position in this table ties a button to its code: button i shows title i, and
// ComplaintsCilck turns the tag back into i to find the code to send. Reordering moves both
// together, but the size 6 is repeated in the loops.
const Kind kKinds[6] = {{"建议", "1"},         {"小9服务问题", "2"}, {"隐形购物", "3"},
                        {"对当地不熟悉", "4"}, {"不文明内容", "5"},  {"其他", "6"}};

constexpr int64_t kFormTag = 50000;
// The six kind buttons take 5000 to 5005, which is why the next part starts at 5006. viewDidLoad
// gives them other tags once it has found them.
constexpr int64_t kNibKindTag = 5000;
constexpr int64_t kFrameTag = 5006;
constexpr int64_t kTextTag = 5007;
constexpr int64_t kCounterTag = 5008;
constexpr int64_t kSubmitTag = 5009;

// The form of the "CustomerService" nib: two rows of three kinds, the text
// area, the counter and the submit button.
ViewPtr buildForm() {
    auto form = std::make_shared<View>(Rect{0, 0, 320, 400});
    form->setTag(kFormTag);
    form->setBackgroundColor(Color::white());
    for (int i = 0; i < 6; ++i) {
        // Column is i % 3 and row is i / 3: button 4 is in column 1 of row 1, so it sits at x 115,
        // y 65.
        auto b = std::make_shared<Button>(Rect{15.0 + (i % 3) * 100, 20.0 + (i / 3) * 45, 90, 35});
        b->setTag(kNibKindTag + i);
        b->titleLabel()->font = Font::system(13);
        form->addSubview(b);
    }
    auto frame = std::make_shared<ImageView>(Rect{15, 120, 290, 160});
    frame->setTag(kFrameTag);
    frame->setUserInteractionEnabled(true);
    form->addSubview(frame);
    auto text = std::make_shared<TextView>(Rect{15, 120, 290, 160});
    text->setTag(kTextTag);
    // The text view covers the frame exactly, so it has to be clear for the frame's picture to
    // show through.
    text->setBackgroundColor(Color::clear());
    form->addSubview(text);
    auto counter = std::make_shared<Label>(Rect{15, 285, 290, 25});
    counter->setTag(kCounterTag);
    counter->textAlignment = TextAlignment::Right;
    form->addSubview(counter);
    auto submit = std::make_shared<Button>(Rect{15, 325, 290, 44});
    submit->setTag(kSubmitTag);
    form->addSubview(submit);
    return form;
}

ImagePtr stretched(const char* name, double left, double top) {
    // Top doubles as bottom and left as right, so the caps that are not stretched are symmetrical.
    return Image::named(name)->withCapInsets({top, left, top, left});
}

}  // namespace

YTComplaintsViewController::~YTComplaintsViewController() {
    // The cast settles which base-class address is passed. An object with several bases can have a
    // different address for each, and the centre can only match the one it was registered with.
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void YTComplaintsViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    auto root = view();
    root->addSubview(addNav("投诉与建议", kLeftBack, kNone));

    const double width = root->bounds().width();
    scrollView = std::make_shared<ScrollView>(Rect{0, kBarHeight, width, root->bounds().height() - kBarHeight});
    scrollView->setBackgroundColor(Color::white());
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;
    root->addSubview(scrollView);

    // The builder is registered on the first visit only; later visits find it under the same name
    // and tag.
    if (!NibParts::has("CustomerService", kFormTag))
        NibParts::add("CustomerService", kFormTag, buildForm);
    auto form = loadXIB("CustomerService", static_cast<int32_t>(kFormTag));
    if (!form)
        form = buildForm();
    form->setFrame({0, 0, width, form->frame().height()});
    scrollView->addSubview(form);

    for (int i = 0; i < 6; ++i) {
        auto b = std::dynamic_pointer_cast<Button>(form->viewWithTag(kNibKindTag + i));
        // A part that is missing or of another type casts to null, and the rest of the form is
        // still set up.
        if (!b)
            continue;
        // The button is found by its nib tag and then moved to the range ComplaintsCilck searches:
        // 5003 becomes 203. The lookup above therefore has to come first.
        b->setTag(kFirstKindTag + i);
        b->setTitle(kKinds[i].title);
        b->setBackgroundImage(stretched("comp_0", 18, 25), StateNormal);
        b->setBackgroundImage(stretched("comp_2", 18, 25), StateSelected);
        b->setTitleColor(Color::gray(), StateNormal);
        b->setTitleColor(Color::white(), StateSelected);
        b->addTarget(this, &YTComplaintsViewController::ComplaintsCilck, TouchUpInside);
    }

    auto frame = std::dynamic_pointer_cast<ImageView>(form->viewWithTag(kFrameTag));
    if (frame) {
        frame->setImage(stretched("comp_3", 10, 10));
        txtLab = std::make_shared<Label>(Rect{15, 5, width - 55, 20});
        txtLab->textColor = Color::lightGray();
        txtLab->font = Font::system(14);
        txtLab->numberOfLines = 0;
        txtLab->setText(kPlaceholderFirst);
        txtLab->sizeToFit();
        // The label ends up in front of the text view, so a tap on the placeholder has to pass
        // through it to start editing.
        txtLab->setUserInteractionEnabled(false);
        frame->addSubview(txtLab);
    }

    txtView = std::dynamic_pointer_cast<TextView>(form->viewWithTag(kTextTag));
    if (txtView) {
        txtView->returnKeyType = ReturnKeyType::Done;
        auto me = std::static_pointer_cast<YTComplaintsViewController>(shared_from_this());
        // The pointer shares ownership with the controller but points at its TextViewDelegate
        // part. shared_from_this needs the controller to be held by a shared_ptr already.
        txtView->setDelegate(std::shared_ptr<TextViewDelegate>(me, me.get()));
        // The placeholder sits in the frame under the text view; keep it in front.
        if (frame && txtLab) {
            txtLab->removeFromSuperview();
            // The same spot in the form's coordinates: with the built form's text view at (15,
            // 120), the label goes to (30, 125). Its size was measured before the move and is
            // kept.
            txtLab->setFrame({txtView->frame().minX() + 15, txtView->frame().minY() + 5, txtLab->frame().width(),
                              txtLab->frame().height()});
            form->addSubview(txtLab);
        }
    }

    zishuLab = std::dynamic_pointer_cast<Label>(form->viewWithTag(kCounterTag));
    if (zishuLab)
        zishuLab->textColor = Color::lightGray();
    setCounter(kTextLimit);

    auto submit = std::dynamic_pointer_cast<Button>(form->viewWithTag(kSubmitTag));
    if (submit) {
        submit->setTitle("提交");
        submit->setTitleColor(Color::white());
        submit->titleLabel()->font = Font::system(17);
        submit->setBackgroundImage(stretched("bg_ksts", 10, 10));
        submit->addTarget(this, &YTComplaintsViewController::TiJiaoCilck, TouchUpInside);
        // The content ends 20 below the button: 325 + 44 + 20 = 389 for the built form.
        // keyboardWillChangeFrame computes its offset from this height.
        scrollView->setContentSize({width, submit->frame().maxY() + 20});
    }

    account::observeKeyboard(this);
}

void YTComplaintsViewController::touchesEnded(Point) { view()->endEditing(true); }

AttributedString YTComplaintsViewController::AttributedStr(const std::string& first, const std::string& number,
                                                           const std::string& last) {
    AttributedString a(plat::format("%@%@%@", first, number, last));
    // Runs are counted in UTF-16 units, not bytes. For "还可以输入", "200" and "字" the lengths are 5, 3
    // and 1, so the runs start at 0, 5 and 8 and cover the string without gaps.
    const size_t n1 = utf16Length(first), n2 = utf16Length(number), n3 = utf16Length(last);
    a.runs.push_back({0, n1, Font::system(14), Color::lightGray()});
    a.runs.push_back({n1, n2, Font::system(20), Color::gray()});
    a.runs.push_back({n1 + n2, n3, Font::system(14), Color::lightGray()});
    return a;
}

void YTComplaintsViewController::setCounter(size_t left) {
    if (zishuLab)
        zishuLab->setAttributedText(AttributedStr("还可以输入", plat::format("%lu", left), "字"));
}

// ---- kinds ----

void YTComplaintsViewController::ComplaintsCilck(const ViewPtr& sender) {
    auto tapped = std::dynamic_pointer_cast<Button>(sender);
    if (!tapped)
        return;
    // A tap toggles, so tapping the chosen kind again leaves none chosen and empties categoryStr,
    // which TiJiaoCilck then refuses.
    tapped->setSelected(!tapped->isSelected());
    if (!tapped->isSelected()) {
        categoryStr.clear();
        return;
    }
    // At most one kind stays selected: the other five are switched off whenever one is switched
    // on.
    for (int64_t tag = kFirstKindTag; tag < kFirstKindTag + 6; ++tag) {
        auto other = std::dynamic_pointer_cast<Button>(view()->viewWithTag(tag));
        if (other && other != tapped)
            other->setSelected(false);
    }
    // Tag 203 gives index 3 and so code "4". An index outside the table gives an empty code, which
    // counts as no choice.
    const int64_t index = tapped->tag() - kFirstKindTag;
    categoryStr = index >= 0 && index < 6 ? kKinds[index].code : "";
}

// ---- text ----

void YTComplaintsViewController::textViewDidChange(TextView& tv) {
    // Pasted text is cut; the cut never splits an emoji's surrogate pair.
    if (tv.textLength() > kTextLimit)
        tv.setText(truncateUtf16(tv.text(), kTextLimit));
    // Measured again after the cut, so the counter matches what is left in the view.
    const size_t len = tv.textLength();
    // The lengths are unsigned, so the comparison keeps the subtraction from wrapping round to a
    // huge number.
    setCounter(len >= kTextLimit ? 0 : kTextLimit - len);
    // This platform reports no selection changes of its own after an edit.
    textViewDidChangeSelection(tv);
}

void YTComplaintsViewController::textViewDidChangeSelection(TextView& tv) {
    if (!txtLab)
        return;
    // The label is never hidden; it is given an empty text while there is input. An edit reaches
    // this through textViewDidChange.
    txtLab->setText(tv.text().empty() ? kPlaceholder : "");
}

bool YTComplaintsViewController::textViewShouldChangeTextInRange(TextView& tv, Range, const std::string& replacement) {
    // The Done key arrives as a lone line break: it closes the keyboard and is not inserted. A
    // longer replacement that merely contains a line break is let through.
    if (replacement == "\n") {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}

// ---- keyboard ----

void YTComplaintsViewController::keyboardWillChangeFrame(const Notification& n) {
    if (!scrollView)
        return;
    const double keyboardHeight = n.userInfo["frameEnd"]["height"].doubleValue();
    // Nothing covers the form (a desktop keyboard): it stays under the pointer.
    if (keyboardHeight <= 0) return;
    const Rect f = scrollView->frame();
    const double viewHeight = view()->bounds().height();
    // The height is worked out from the whole view, not from the scroll view's present height, so
    // repeated notifications do not shrink it further. With a view of 568, a keyboard of 216 and a
    // bar of 64 it is 288; a content height of 389 then gives an offset of 389 - 288 - 100 = 1.
    const double height = viewHeight - keyboardHeight - kBarHeight;
    scrollView->setFrame({f.minX(), f.minY(), f.width(), height});
    const double offset = scrollView->contentSize().height - height - (viewHeight > 480 ? 100 : 190);
    scrollView->setContentOffset({0, offset}, true);
}

void YTComplaintsViewController::hideKeyboard(const Notification&) {
    if (!scrollView)
        return;
    const Rect f = scrollView->frame();
    // Undoes the shrinking by stretching the frame to the foot of the view again. The scroll
    // offset is left alone.
    scrollView->setFrame({f.minX(), f.minY(), f.width(), view()->bounds().height() - f.minY()});
}

// ---- submission ----

void YTComplaintsViewController::TiJiaoCilck(const ViewPtr&) {
    // The kind is checked before the text, so with both missing the user is told about the kind
    // first.
    if (categoryStr.empty()) {
        alertString("请选择投诉与建议的类型");
        return;
    }
    if (!txtView || txtView->text().empty()) {
        alertString("请选择投诉与建议的内容");
        return;
    }
    LoadDatas();
}

void YTComplaintsViewController::LoadDatas() {
    // The form is read at the time of sending. LoginSuccessful comes here without passing
    // TiJiaoCilck's checks, hence the test for a missing text view.
    auto args = Value::object({{"type", categoryStr}, {"comtent", txtView ? txtView->text() : std::string()}});
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/complain/add"), "POST", paramDic(args), self(),
                                    handler(&YTComplaintsViewController::Successful),
                                    handler(&YTComplaintsViewController::Failure), view());
}

void YTComplaintsViewController::Successful(const Value&) {
    alertString("提交成功");
    leaveAfter(1.0);
}

void YTComplaintsViewController::Failure(const Value& failure) { account::loginAgainOrAlert(*this, failure); }

void YTComplaintsViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // Sends the form again after the base class has dealt with the login, so the user need not
    // press submit a second time.
    LoadDatas();
}
