/*
 * Builds the form for a new scenic spot and saves it in two requests, one after the other.
 * PreservationClick checks the fields and starts imgLoadData, whose answer carries the stored
 * picture's name; imgSuccessful hands that name to LoadDatasimgUrl, and Successful posts the new
 * spot and leaves the page. The chosen photo lives in fengmianImg, and the selected state of the
 * two photo buttons has to change together with it. After a renewed login the chain starts over
 * from the upload. Keyboard notifications resize the scroll view while the user types.
 */
#include "guide/YTAddJingDianViewController.h"

#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Keyboard.h"
#include "screenkit/ViewHelpers.h"

using namespace plat;

namespace {

// A separator is a label one unit high that shows only its background colour.
ViewPtr line(double y, double w) {
    auto l = std::make_shared<Label>(Rect{0, y, w, 1});
    l->setBackgroundColor(Color::rgb(216, 216, 216));
    return l;
}

LabelPtr label(const std::string& text, Rect frame) {
    auto l = std::make_shared<Label>(frame);
    l->font = Font::system(15);
    l->setText(text);
    return l;
}

}  // namespace

// The class has several bases, so the cast settles which base address identifies the observer
// being removed.
YTAddJingDianViewController::~YTAddJingDianViewController() {
    NotificationCenter::defaultCenter().removeObserver(static_cast<const ViewController*>(this));
}

void YTAddJingDianViewController::viewDidLoad() {
    photoFlow_ = std::make_shared<PhotoPickFlow>(PhotoPickFlow::Options{
        PhotoPickFlow::Choice::ByIndex,
        [this] {
            // The frame keeps the 6:7 shape at the view's width: 360 wide gives 360 by 420.
            const double width = view()->W();
            return Rect{0, 100, width, width * 7 / 6};
        },
        [this](const ImagePtr& image) {
            // Without an image the earlier choice and both buttons stay as they were.
            if (!image) return;
            fengmianImg = image;
            photoBtn->setImage(image, StateSelected);
            photoBtn->setSelected(true);
            photoDeleteBtn->setSelected(true);
        },
        false});
    YTBaseViewController::viewDidLoad();
    auto root = view();
    auto bar = addNav("新增景点", kLeftBack, kRightText);
    root->addSubview(bar);
    nav_rightBtn->setTitle("保存");
    nav_rightBtn->setImage(imageNamed(""));
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    const double W = root->W();
    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, root->H() - bar->H()});
    scrollView->showsVerticalScrollIndicator = false;
    scrollView->bounces = false;
    root->addSubview(scrollView);

    auto card = std::make_shared<View>(Rect{0, 15, W, 160});
    card->setBackgroundColor(Color::white());
    scrollView->addSubview(card);
    card->addSubview(line(0, W));
    auto nameLabel = label("景点名称", {10, 0, 80, 50});
    card->addSubview(nameLabel);
    // The field starts 5 after the label and ends 10 short of the right edge: with W = 360 it runs
    // from 95 to 350.
    nameTxt = std::make_shared<TextField>(Rect{nameLabel->endX() + 5, 0, W - nameLabel->endX() - 15, 50});
    nameTxt->placeholder = "请填写景点名称(8个文字以内)";
    nameTxt->font = Font::system(15);
    nameTxt->textAlignment = TextAlignment::Right;
    nameTxt->returnKeyType = ReturnKeyType::Done;
    nameTxt->setDelegate(sharedAs<TextFieldDelegate>(this));
    nameTxt->addTarget(this, &YTAddJingDianViewController::changTxtCilkc, EditingChanged);
    card->addSubview(nameTxt);
    card->addSubview(line(50, W));
    card->addSubview(label("景点照片", {10, 61, 80, 30}));
    // The photo block is sized from the width: W = 360 gives s = 110, so it spans x 245 to 355 and
    // y 51 to 161.
    const double s = W / 3 - 10;
    auto block = std::make_shared<View>(Rect{W - s - 5, 51, s, s});
    block->setBackgroundColor(Color::clear());
    card->addSubview(block);
    photoBtn = std::make_shared<Button>(Rect{0, 0, s, s});
    photoBtn->setTag(kPhotoButton);
    photoBtn->imageView()->setContentMode(ContentMode::ScaleAspectFill);
    photoBtn->setCornerRadius(5);
    photoBtn->setClipsToBounds(true);
    photoBtn->setImage(imageNamed("all_main_btn_sctp"));
    photoDeleteBtn = std::make_shared<Button>(Rect{s - 24, 0, 24, 24});
    photoDeleteBtn->setTag(kPhotoDelete);
    // Only the selected state gets a picture, so the delete button shows its icon only once a
    // photo is set.
    photoDeleteBtn->setImage(imageNamed("all_main_btn_picdelete"), StateSelected);
    // Both buttons share one handler, which tells them apart by tag. The delete button is added
    // second and so lies over the photo's corner.
    for (auto& b : {photoBtn, photoDeleteBtn}) {
        b->addTarget(this, &YTAddJingDianViewController::frontCoverCilck, TouchUpInside);
        block->addSubview(b);
    }
    // The height of 160 was provisional; the real one follows from the block, 161 + 5 = 166 at W =
    // 360. The bottom line and the introduction card below are placed from it, so this has to come
    // before them.
    card->setFrame({0, 15, W, block->endY() + 5});
    card->addSubview(line(card->H() - 1, W));

    auto intro = std::make_shared<View>(Rect{0, card->endY() + 10, W, 271});
    intro->setBackgroundColor(Color::white());
    scrollView->addSubview(intro);
    intro->addSubview(line(0, W));
    auto introLabel = label("景点介绍", {10, 10, 80, 30});
    intro->addSubview(introLabel);
    auto rule = std::make_shared<ImageView>(Rect{10, introLabel->endY() + 10, W - 10, 1});
    rule->setImage(imageNamed("all_main_xx"));
    intro->addSubview(rule);
    auto box = std::make_shared<ImageView>(Rect{10, rule->endY() + 10, W - 20, 200});
    box->setImage(imageNamed("all_main_btn_bg")->withCapInsets({10, 10, 10, 10}));
    // The text view sits inside this image view, so the image view must let touches through.
    box->setUserInteractionEnabled(true);
    intro->addSubview(box);
    jieShaoTxtView = std::make_shared<TextView>(Rect{10, 10, box->W() - 20, box->H() - 30});
    jieShaoTxtView->font = Font::system(14);
    jieShaoTxtView->setBackgroundColor(Color::clear());
    jieShaoTxtView->returnKeyType = ReturnKeyType::Done;
    jieShaoTxtView->setDelegate(sharedAs<TextViewDelegate>(this));
    box->addSubview(jieShaoTxtView);
    jieShaoLab = std::make_shared<Label>(Rect{15, 15, box->W() - 25, 20});
    jieShaoLab->textColor = Color::rgb(200, 200, 200);
    jieShaoLab->font = Font::system(13);
    jieShaoLab->setText(kHint);
    // The hint lies in front of the text view; with interaction off, a tap on it can still reach
    // the text.
    jieShaoLab->setUserInteractionEnabled(false);
    box->addSubview(jieShaoLab);
    intro->addSubview(line(intro->H() - 1, W));
    scrollView->setContentSize({W, intro->endY() + 10});

    // The handlers hold the page weakly, so the notification centre doesn't keep it alive and a
    // late notification finds nothing to call. shared_from_this needs the page to be owned by a
    // shared_ptr by now.
    std::weak_ptr<YTAddJingDianViewController> weak =
        std::static_pointer_cast<YTAddJingDianViewController>(shared_from_this());
    NotificationCenter::defaultCenter().addObserver(self(), kKeyboardWillShowNotification, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->keyboardWillShow(n.userInfo);
    });
    NotificationCenter::defaultCenter().addObserver(self(), kKeyboardWillHideNotification, [weak](const Notification& n) {
        if (auto me = weak.lock()) me->hideKeyboard(n.userInfo);
    });
}

void YTAddJingDianViewController::touchesBegan(Point p) {
    ViewController::touchesBegan(p);
    view()->endEditing(true);
}

void YTAddJingDianViewController::keyboardWillShow(const Value& info) {
    const double h = info["frameEnd"]["height"].doubleValue();
    Rect f = scrollView->frame();
    // The list gives up the keyboard's height and keeps its top at 64: a view 640 high with a
    // keyboard of 216 leaves 360. hideKeyboard uses the same 64 to undo this.
    scrollView->setFrame({f.x(), 64, f.width(), view()->H() - 64 - h});
    // Only the introduction needs lifting; the name stays in sight while typed.
    if (h > 0 && jieShaoTxtView->isFirstResponder()) scrollView->setContentOffset({0, 140}, true);
}

// Covers the move from the name field to the introduction while the keyboard is already up.
void YTAddJingDianViewController::textViewDidBeginEditing(TextView&) {
    // Lifted above the keyboard; a desktop keyboard covers nothing.
    if (Keyboard::height() > 0) scrollView->setContentOffset({0, 140}, true);
}

void YTAddJingDianViewController::hideKeyboard(const Value&) {
    Rect f = scrollView->frame();
    scrollView->setFrame({f.x(), 64, f.width(), view()->H() - 64});
    scrollView->setContentOffset({0, 0}, true);
}

// Refuses typing once eight units stand before the caret: location 7 passes, location 8 doesn't. A
// long paste at an earlier position gets through here and is cut afterwards by changTxtCilkc.
bool YTAddJingDianViewController::textFieldShouldChangeCharactersInRange(TextField&, Range range, const std::string&) {
    return range.location < kNameLimit;
}

bool YTAddJingDianViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

// Runs after each edit and keeps the first eight UTF-16 units. The length test avoids setting the
// text again when nothing has to be cut.
void YTAddJingDianViewController::changTxtCilkc(ViewPtr) {
    if (utf16Length(nameTxt->text()) > kNameLimit) nameTxt->setText(utf16Substring(nameTxt->text(), 0, kNameLimit));
}

// The return key closes the keyboard instead of adding a line. Only a replacement that is exactly
// one newline counts, so pasted text with line breaks in it is accepted.
bool YTAddJingDianViewController::textViewShouldChangeTextInRange(TextView& tv, Range, const std::string& replacement) {
    if (replacement == "\n") {
        tv.resignFirstResponder();
        return false;
    }
    return true;
}

void YTAddJingDianViewController::textViewDidChange(TextView& tv) {
    // The cut comes after the change, so pasted text is shortened to 240 units rather than
    // refused.
    if (utf16Length(tv.text()) > kIntroLimit) tv.setText(utf16Substring(tv.text(), 0, kIntroLimit));
    jieShaoLab->setText(tv.text().empty() ? kHint : "");
}

// Sets the hint from the text again when the caret moves, so it follows the text alone.
void YTAddJingDianViewController::textViewDidChangeSelection(TextView& tv) {
    jieShaoLab->setText(tv.text().empty() ? kHint : "");
}

void YTAddJingDianViewController::frontCoverCilck(ViewPtr sender) {
    auto b = std::dynamic_pointer_cast<Button>(sender);
    if (!b) return;
    // The photo button reacts only while no photo is set; to change a photo the user has to delete
    // it first.
    if (b->tag() == kPhotoButton && !b->isSelected()) {
        view()->endEditing(true);
        auto sheet = std::make_shared<ActionSheet>("选择", sharedAs<ActionSheetDelegate>(this), std::string("取消"),
                                                   std::string("直接拍照"), std::vector<std::string>{"从相册中选择"});
        sheet->setTag(kSourceSheetTag);
        sheet->actionSheetStyle = ActionSheetStyle::BlackOpaque;
        sheet->showInView(view());
    } else if (b->tag() == kPhotoDelete && b->isSelected()) {
        // The image and both selected flags are cleared together; otherwise the button would show
        // one thing and saving would use another.
        fengmianImg.reset();
        photoBtn->setSelected(false);
        photoDeleteBtn->setSelected(false);
    }
}

void YTAddJingDianViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    // Sheets with another tag belong to the base class and are answered there.
    if (sheet.tag() != kSourceSheetTag) return YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
    photoFlow_->sheetAnswered(*this, sheet, index);
}

// Checks name, photo and introduction in that order and stops at the first one missing, so a
// single message appears per attempt. Nothing is sent until all three are there.
void YTAddJingDianViewController::PreservationClick(ViewPtr) {
    view()->endEditing(true);
    if (nameTxt->text().empty()) return alertString("请填写景点名称");
    if (!fengmianImg) return alertString("请添加景点照片");
    if (jieShaoTxtView->text().empty()) return alertString("请填写景点介绍");
    imgLoadData();
}

void YTAddJingDianViewController::imgLoadData() {
    // The photo is tested again because LoginSuccessful comes here without passing through
    // PreservationClick.
    if (!fengmianImg) return;
    auto jpeg = PhotoPickFlow::jpeg(fengmianImg);
    // If the image can't be turned into JPEG, no request goes out.
    if (!jpeg) return;
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), {std::string(jpeg->begin(), jpeg->end())},
                                    net::uploadPartNames(1), net::uploadForm(1), self(),
                                    handler(&YTAddJingDianViewController::imgSuccessful),
                                    handler(&YTAddJingDianViewController::imgFailure), view());
}

void YTAddJingDianViewController::imgSuccessful(const Value& answer) {
    const Value& name = answer["respBody"]["file1"];
    // Storing a spot needs the picture's name, so an answer without a usable "file1" ends the
    // chain here.
    if (!name.isString() || name.stringValue().empty()) return alertShowWithMsg("请求错误");
    LoadDatasimgUrl(name.stringValue());
}

// A lapsed login is taken over by the login step, which leads back through LoginSuccessful; other
// failures show the server's message.
void YTAddJingDianViewController::imgFailure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

// Name and introduction are read from the fields now, after the upload, not when saving began.
void YTAddJingDianViewController::LoadDatasimgUrl(const std::string& name) {
    net::RQHttpKit::AsyncRequestApi("/choiceManage/addScenic", "POST",
                                    paramDic(Value::object({{"scenic_title", nameTxt->text()},
                                                            {"scenic_img", name},
                                                            {"scenic_content", jieShaoTxtView->text()},
                                                            {"user_id", net::SignedInState::userField("uid")}})),
                                    self(), handler(&YTAddJingDianViewController::Successful),
                                    handler(&YTAddJingDianViewController::Failure), view());
}

void YTAddJingDianViewController::Successful(const Value& answer) {
    // The new spot is posted before the page starts to leave, so listeners have it by the time the
    // user is back.
    NotificationCenter::defaultCenter().post(kAddedNotification, answer["respBody"], {}, self());
    alertString("添加景点成功");
    leaveAfter(1.0);
}

void YTAddJingDianViewController::Failure(const Value& failure) {
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

// Resumes the save that the lapsed login interrupted. The picture's name isn't kept, so the photo
// is uploaded again even when it was the second request that failed.
void YTAddJingDianViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    imgLoadData();
}
