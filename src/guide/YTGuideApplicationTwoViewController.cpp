/*
 * Collects a guide's identity details and two photos and submits them in two requests. viewDidLoad
 * builds the form and fills it from the copy kept for this user. Photos pass from photoSlotTapped
 * through photoFlow_ to cropperDidFinish, with photIndex telling which slot is meant.
 * PreservationClick validates, imgLoadData uploads both photos, and imgSuccessful sends the form
 * with the names they were stored under. fileSuccessful then keeps a new copy and leaves; after a
 * renewed login the work starts again from the upload.
 */
#include "guide/YTGuideApplicationTwoViewController.h"

#include "account/YTEditDetailsViewController.h"
#include "guide/GuideApplicationStore.h"
#include "guide/YTAreaViewController.h"
#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Window.h"
#include "screenkit/NibParts.h"
#include "screenkit/ViewHelpers.h"

using namespace plat;

namespace {

const Color kLineGrey = Color::rgb(216, 216, 216);
// Each loaded slot comes with these same two tags. They serve only to find the buttons inside one
// slot; viewDidLoad then gives each its own tag, so that a search of the whole form is
// unambiguous.
constexpr int64_t kSlotButtonTag = myxib::kSlotPhotoButtonTag;
constexpr int64_t kSlotDeleteTag = myxib::kSlotDeleteButtonTag;
// The defaults key under which a picked city reaches this screen; viewWillAppear takes it from
// there.
constexpr const char* kAreaKey = "Area";

// The vertical position comes first: line(51, 15, W - 15) lies at y 51 and is inset by 15 on the
// left.
ViewPtr line(double y, double x, double w) {
    auto v = std::make_shared<View>(Rect{x, y, w, 1});
    v->setBackgroundColor(kLineGrey);
    return v;
}

LabelPtr rowLabel(const std::string& text, double y) {
    auto l = std::make_shared<Label>(Rect{15, y, 100, 50});
    l->font = Font::system(15);
    l->textColor = Color::rgb(50, 50, 50);
    l->setText(text);
    return l;
}


}  // namespace

size_t YTGuideApplicationTwoViewController::limitForTag(int64_t tag) {
    // The document number field has no tag of its own and so falls under the limit of 100.
    return tag == kNameTag || tag == kWeiXinTag ? 50 : 100;
}

void YTGuideApplicationTwoViewController::viewDidLoad() {
    // The crop area is given as a function, so the view's width is read when the flow asks for it.
    // A width of 360 gives a rectangle of 360 by 420 that starts at y 100.
    photoFlow_ = std::make_shared<PhotoPickFlow>(PhotoPickFlow::Options{
        PhotoPickFlow::Choice::ByTitle,
        [this] {
            const double width = view()->W();
            return Rect{0, 100, width, width / 6 * 7};
        },
        [this](const ImagePtr& image) { cropperDidFinish(image); },
        false});
    YTBaseViewController::viewDidLoad();
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    auto bar = addNav("验证身份信息", kLeftBack, kRightText);
    nav_rightBtn->setTitle("提交");
    nav_rightBtn->setTitleColor(Color::rgb(0, 156, 255));
    nav_rightBtn->setImage(nullptr);

    scrollView = std::make_shared<ScrollView>(Rect{0, bar->endY(), W, H - bar->endY()});
    scrollView->alwaysBounceVertical = true;
    root->addSubview(scrollView);
    // Added after the scroll view, so the bar lies above the content.
    root->addSubview(bar);

    auto valueField = [&](Rect r, const std::string& placeholder) {
        auto f = std::make_shared<TextField>(r);
        f->textAlignment = TextAlignment::Right;
        f->font = Font::system(14);
        f->placeholder = placeholder;
        return f;
    };
    // Being the delegate is what brings these fields under the length limit and lets the Done key
    // close the keyboard. Chooser rows use the plain valueField instead.
    auto typingField = [&](Rect r, const std::string& placeholder) {
        auto f = valueField(r, placeholder);
        f->clearButtonMode = TextFieldViewMode::WhileEditing;
        f->returnKeyType = ReturnKeyType::Done;
        f->setDelegate(sharedAs<TextFieldDelegate>(this));
        return f;
    };
    // Builds a row that is one wide button. Its field only displays the chosen text and is
    // returned so that the caller can fill it later.
    auto chooserRow = [&](ViewPtr parent, double y, const std::string& title, void (YTGuideApplicationTwoViewController::*action)(ViewPtr),
                          const std::string& placeholder, const std::string& id) {
        auto row = std::make_shared<Button>(Rect{0, y, W, 50});
        row->accessibilityIdentifier = id;
        row->addTarget(this, action, TouchUpInside);
        parent->addSubview(row);
        // The row's texts lie inside it: a tap on them is a tap on the row.
        row->addSubview(rowLabel(title, 0));
        auto more = std::make_shared<ImageView>(Rect{W - 25, 18, 8, 14});
        more->setImage(imageNamed("icon_more"));
        more->setContentMode(ContentMode::ScaleAspectFit);
        row->addSubview(more);
        auto field = valueField(Rect{W - 35 - 200, 0, 200, 50}, placeholder);
        // Without this a tap on the field would start typing instead of triggering the row.
        field->setUserInteractionEnabled(false);
        row->addSubview(field);
        return field;
    };

    // City.
    auto cityBlock = std::make_shared<View>(Rect{0, 15, W, 50});
    cityBlock->setBackgroundColor(Color::white());
    cityTxt = chooserRow(cityBlock, 0, "服务城市", &YTGuideApplicationTwoViewController::cityCilck, "请选择服务城市", "cityRow");
    cityBlock->addSubview(line(0, 0, W));
    cityBlock->addSubview(line(49, 0, W));
    scrollView->addSubview(cityBlock);

    // Name, document number, occupation, WeChat.
    auto block = std::make_shared<View>(Rect{0, cityBlock->endY() + 20, W, 205});
    block->setBackgroundColor(Color::white());
    block->addSubview(rowLabel("真实姓名", 1));
    nameTxt = typingField(Rect{110, 1, W - 125, 50}, "请填写你的真实姓名");
    nameTxt->setTag(kNameTag);
    block->addSubview(nameTxt);
    block->addSubview(line(51, 15, W - 15));
    block->addSubview(rowLabel("证件号码", 52));
    cardTxt = typingField(Rect{110, 52, W - 125, 50}, "请填写你的证件号码");
    cardTxt->keyboardType = KeyboardType::NumbersAndPunctuation;
    block->addSubview(cardTxt);
    block->addSubview(line(102, 15, W - 15));
    majorTxt = chooserRow(block, 103, "身份/职业", &YTGuideApplicationTwoViewController::morjCilck, "请设置你的职业", "majorRow");
    block->addSubview(line(153, 15, W - 15));
    block->addSubview(rowLabel("微信号", 154));
    weiXinTxt = typingField(Rect{110, 154, W - 125, 50}, "请填写你的微信号");
    weiXinTxt->setTag(kWeiXinTag);
    weiXinTxt->keyboardType = KeyboardType::NumbersAndPunctuation;
    block->addSubview(weiXinTxt);
    block->addSubview(line(0, 0, W));
    block->addSubview(line(204, 0, W));
    scrollView->addSubview(block);

    // The two photo slots.
    const double blockH = W / 3;
    double y = block->endY() + 20;
    // The photo button and the delete button of a slot share one action; photoSlotTapped tells
    // them apart by the sender's tag.
    struct SlotSpec {
        const char* title;
        int64_t photoTag, deleteTag;
        void (YTGuideApplicationTwoViewController::*action)(ViewPtr);
    };
    const SlotSpec specs[] = {{"本人照片", kOwnPhotoTag, kOwnDeleteTag, &YTGuideApplicationTwoViewController::frontCoverCilck},
                              {"证件照片", kCardPhotoTag, kCardDeleteTag, &YTGuideApplicationTwoViewController::cardImgCilck}};
    for (const auto& spec : specs) {
        auto photoBlock = std::make_shared<View>(Rect{0, y, W, blockH});
        photoBlock->setBackgroundColor(Color::white());
        auto title = rowLabel(spec.title, 0);
        title->setFrame({15, 10, 100, 20});
        photoBlock->addSubview(title);
        const double side = blockH - 10;
        auto slot = myxib::loadPhotoSlot();
        slot->setFrame({W - 5 - side, 5, side, side});
        // Searched inside this slot only, and before the tags are replaced further down.
        auto photo = std::dynamic_pointer_cast<Button>(slot->viewWithTag(kSlotButtonTag));
        auto del = std::dynamic_pointer_cast<Button>(slot->viewWithTag(kSlotDeleteTag));
        if (photo) {
            photo->setFrame({0, 0, side, side});
            photo->setTag(spec.photoTag);
            photo->setImage(imageNamed("addIMG"));
            photo->imageView()->setContentMode(ContentMode::ScaleAspectFill);
            photo->setCornerRadius(5);
            photo->setClipsToBounds(true);
            photo->addTarget(this, spec.action, TouchUpInside);
        }
        if (del) {
            del->setFrame({side - 24, 0, 24, 24});
            del->setTag(spec.deleteTag);
            // Set for the selected state, so the delete mark appears only while the slot holds a
            // photo.
            del->setImage(imageNamed("all_main_btn_picdelete"), StateSelected);
            del->addTarget(this, spec.action, TouchUpInside);
        }
        photoBlock->addSubview(slot);
        photoBlock->addSubview(line(0, 0, W));
        photoBlock->addSubview(line(blockH - 1, 0, W));
        scrollView->addSubview(photoBlock);
        y = photoBlock->endY() + 20;
    }
    // After the loop y includes the gap below the last block, which is taken off again.
    scrollView->setContentSize({W, y - 20});
    // Comes last because it writes to the fields and slot buttons created above.
    fillFromSavedCopy();
}

// Null until the scroll view is built, or when no button carries the tag; callers test for it.
ButtonPtr YTGuideApplicationTwoViewController::slotButton(int64_t tag) const {
    return scrollView ? std::dynamic_pointer_cast<Button>(scrollView->viewWithTag(tag)) : nullptr;
}

void YTGuideApplicationTwoViewController::fillFromSavedCopy() {
    const Value saved = guide::loadApplicationCopy(net::SignedInState::userField("uid"));
    // With no copy for this user the form stays empty.
    if (!saved.isObject()) return;
    // The whole city object is restored, as the row shows its "area_name" and the submission needs
    // its "area_id".
    if (saved["cityDic"].isObject()) {
        cityDic = saved["cityDic"];
        cityTxt->setText(cityDic["area_name"].stringValue());
    }
    nameTxt->setText(saved["realName"].stringValue());
    cardTxt->setText(saved["card_num"].stringValue());
    majorTxt->setText(saved["major"].stringValue());
    weiXinTxt->setText(saved["weixin"].stringValue());
    // Ties each key of the copy to the data member and the two buttons of its slot, so one loop
    // restores both photos.
    struct {
        const char* key;
        std::optional<std::string>* data;
        int64_t photoTag, deleteTag;
    } photos[] = {{"realPic", &nameImgData, kOwnPhotoTag, kOwnDeleteTag}, {"idcard", &cardImgData, kCardPhotoTag, kCardDeleteTag}};
    for (auto& p : photos) {
        const std::string bytes = saved[p.key].stringValue();
        auto image = decodeImage(bytes);
        // Absent or undecodable bytes leave the slot empty and its data unset, so firstFailedCheck
        // will ask for that photo again.
        if (!image) continue;
        *p.data = bytes;
        if (auto b = slotButton(p.photoTag)) {
            b->setImage(image, StateSelected);
            b->setSelected(true);
        }
        // The delete button follows the photo button; photoSlotTapped ignores it while it is not
        // selected.
        if (auto d = slotButton(p.deleteTag)) d->setSelected(true);
    }
}

void YTGuideApplicationTwoViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    auto& defaults = UserDefaults::standard();
    // The city picked elsewhere is collected on return to this screen. It replaces a city restored
    // from the copy, since this runs after viewDidLoad.
    const Value picked = defaults.objectForKey(kAreaKey);
    if (picked.isNull()) return;
    if (picked.isObject()) {
        cityDic = picked;
        cityTxt->setText(cityDic["area_name"].stringValue());
    }
    // A value is used once. Left in place, it would be applied again at every later appearance. A
    // value that is not an object is dropped here without being used.
    defaults.removeObject(kAreaKey);
    defaults.synchronize();
}

void YTGuideApplicationTwoViewController::touchesBegan(Point p) {
    ViewController::touchesBegan(p);
    // A touch that reaches the screen itself closes the keyboard.
    view()->endEditing(true);
}

// ---- rows ----

void YTGuideApplicationTwoViewController::cityCilck(ViewPtr) {
    if (auto nav = navigationController()) nav->pushViewController(std::make_shared<YTAreaViewController>(), true);
}

void YTGuideApplicationTwoViewController::morjCilck(ViewPtr) {
    auto editor = std::make_shared<YTEditDetailsViewController>();
    editor->indexAry = YTEditDetailsViewController::kOccupation;
    // The editor starts from the occupation shown now and gives the new text back through the
    // callback.
    editor->neiRongTxt = majorTxt->text();
    // The callback holds the field weakly: it does not prolong the field's life and does nothing
    // once the field is gone.
    std::weak_ptr<TextField> field = majorTxt;
    editor->returnText([field](const std::string& text) {
        if (auto f = field.lock()) f->setText(text);
    });
    if (auto nav = navigationController()) nav->pushViewController(editor, true);
}

// ---- typing ----

bool YTGuideApplicationTwoViewController::textFieldShouldChangeCharactersInRange(TextField& tf, Range range,
                                                                                const std::string& replacement) {
    // An edit of exactly one character (a deletion, a key over a selected one) always goes through.
    if (range.length == 1) return true;
    const size_t limit = limitForTag(tf.tag());
    // The limit is tested on the text as it would be after the edit, not on the present one, so
    // replacing a selection is judged by its outcome.
    const std::string result = utf16Replace(tf.text(), range, replacement);
    if (utf16Length(result) <= limit) return true;
    // A paste that is too long is cut, not refused. Five units added to a name of 48 would make
    // 53, so the first 50 are set here. Returning false then keeps the field from applying the
    // edit a second time.
    tf.setText(truncateUtf16(result, limit));
    return false;
}

bool YTGuideApplicationTwoViewController::textFieldShouldReturn(TextField& tf) {
    tf.resignFirstResponder();
    return true;
}

// ---- photos ----

void YTGuideApplicationTwoViewController::frontCoverCilck(ViewPtr sender) {
    // Noted before the sheet opens, because the cropped image arrives later without saying which
    // slot it is for.
    photIndex = 0;
    photoSlotTapped(sender, kOwnPhotoTag, kOwnDeleteTag);
}

void YTGuideApplicationTwoViewController::cardImgCilck(ViewPtr sender) {
    photIndex = 1;
    photoSlotTapped(sender, kCardPhotoTag, kCardDeleteTag);
}

void YTGuideApplicationTwoViewController::photoSlotTapped(ViewPtr sender, int64_t photoTag, int64_t deleteTag) {
    auto photo = slotButton(photoTag);
    auto del = slotButton(deleteTag);
    // Both buttons must exist, as either branch may change the pair.
    if (!sender || !photo || !del) return;
    if (sender->tag() == photoTag) {
        // A held photo is replaced only after deleting it.
        if (photo->isSelected()) return;
        auto sheet = std::make_shared<ActionSheet>("选择", sharedAs<ActionSheetDelegate>(this), std::string("取消"),
                                                   std::string("直接拍照"), std::vector<std::string>{"从相册中选择"});
        sheet->actionSheetStyle = ActionSheetStyle::BlackTranslucent;
        // The tag is how actionSheetClickedButtonAtIndex recognises this sheet among others.
        sheet->setTag(kPhotoSheetTag);
        sheet->showInView(view());
    } else if (sender->tag() == deleteTag && del->isSelected()) {
        (photoTag == kOwnPhotoTag ? nameImgData : cardImgData).reset();
        // The old picture is set for the selected state, so deselecting is enough to bring back
        // the "addIMG" image. With the data reset too, the slot counts as empty in
        // firstFailedCheck.
        photo->setSelected(false);
        del->setSelected(false);
    }
}

void YTGuideApplicationTwoViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    // Sheets with another tag belong to the base class and are passed on to it.
    if (sheet.tag() != kPhotoSheetTag) return YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
    photoFlow_->sheetAnswered(*this, sheet, index);
}

void YTGuideApplicationTwoViewController::cropperDidFinish(const ImagePtr& cropped) {
    if (!cropped || (photIndex != 0 && photIndex != 1)) return;
    // Encoding comes before any change: if it fails, the slot keeps its previous look and data,
    // and the two still agree. The button shows the image itself, while the JPEG bytes are what is
    // uploaded and kept in the copy.
    auto jpeg = PhotoPickFlow::jpeg(cropped);
    if (!jpeg) return;
    const bool own = photIndex == 0;
    if (auto b = slotButton(own ? kOwnPhotoTag : kCardPhotoTag)) {
        b->setImage(cropped, StateSelected);
        b->setSelected(true);
    }
    if (auto d = slotButton(own ? kOwnDeleteTag : kCardDeleteTag)) d->setSelected(true);
    (own ? nameImgData : cardImgData) = std::string(jpeg->begin(), jpeg->end());
}

// ---- submission ----

std::string YTGuideApplicationTwoViewController::firstFailedCheck() const {
    // Checks run in a fixed order and the first failure supplies the message; an empty result
    // means that all have passed. A city object without entries counts as not chosen.
    if (!cityDic.isObject() || cityDic.count() == 0) return "请选择服务城市";
    if (nameTxt->text().empty()) return "请填写真实姓名";
    if (majorTxt->text().empty()) return "请设置你的身份/职业";
    if (weiXinTxt->text().empty()) return "请填写微信号";
    // The whole text must be 9 to 18 Latin letters or digits, so an empty number, one of 8
    // characters or one with a space fails here.
    if (!matchesWhole("[A-Za-z0-9]{9,18}", cardTxt->text())) return "请输入正确的证件号码";
    if (!nameImgData) return "请选择您的本人照片";
    if (!cardImgData) return "请选择您的证件照片";
    return {};
}

void YTGuideApplicationTwoViewController::PreservationClick(ViewPtr) {
    // Closes the keyboard before the fields are read.
    view()->endEditing(true);
    if (auto failedCheck = firstFailedCheck(); !failedCheck.empty()) return alertShowWithMsg(failedCheck);
    imgLoadData();
}

void YTGuideApplicationTwoViewController::imgLoadData() {
    // LoginSuccessful comes here without passing firstFailedCheck, and both values are
    // dereferenced below.
    if (!nameImgData || !cardImgData) return;
    // Own photo first, document photo second. imgSuccessful relies on this order when it assigns
    // the returned names.
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), {*nameImgData, *cardImgData}, net::uploadPartNames(2),
                                    net::uploadForm(2), self(),
                                    handler(&YTGuideApplicationTwoViewController::imgSuccessful),
                                    handler(&YTGuideApplicationTwoViewController::imgFailure), view());
}

void YTGuideApplicationTwoViewController::imgSuccessful(const Value& answer) {
    // The application needs both stored names; without them nothing is sent.
    auto names = net::uploadedNames(answer, 2);
    if (!names) return alertShowWithMsg(net::kMsgNotJson);
    // The form texts are read now, not when the upload began. Of the city only its id is sent.
    Value args = Value::object({{"realPic", (*names)[0]},
                                {"idcard", (*names)[1]},
                                {"area_city", cityDic["area_id"].stringValue()},
                                {"realName", nameTxt->text()},
                                {"card_num", cardTxt->text()},
                                {"major", majorTxt->text()},
                                {"weixin", weiXinTxt->text()}});
    net::RQHttpKit::AsyncRequestApi("/personal/savewapuser", "POST", paramDic(args), self(),
                                    handler(&YTGuideApplicationTwoViewController::fileSuccessful),
                                    handler(&YTGuideApplicationTwoViewController::fileFailure), view());
}

void YTGuideApplicationTwoViewController::fileSuccessful(const Value&) {
    // The keys are those fillFromSavedCopy reads, so a change here needs the same change there.
    // The city is kept whole and the photos as bytes, not as server names, so that the form can be
    // shown again from the copy alone.
    Value copy = Value::object({{"cityDic", cityDic},
                                {"realName", nameTxt->text()},
                                {"card_num", cardTxt->text()},
                                {"major", majorTxt->text()},
                                {"weixin", weiXinTxt->text()}});
    if (nameImgData) copy.set("realPic", *nameImgData);
    if (cardImgData) copy.set("idcard", *cardImgData);
    // Stored under the user's id, so another account does not get this form.
    guide::saveApplicationCopy(net::SignedInState::userField("uid"), copy);
    // Set on success itself; nothing is read from the answer.
    net::SignedInState::patchUser("guide_status", "12");
    alertShowWithMsg("保存成功");
    // Leaves after a delay, not at once, so the message is up for a moment before the return to
    // the root screen.
    leaveAfter(1.0, [](NavigationController& nav) { nav.popToRootViewControllerAnimated(true); });
}

// Both requests fail in the same way, whichever stage was reached.
void YTGuideApplicationTwoViewController::imgFailure(const Value& failure) { failed(failure); }
void YTGuideApplicationTwoViewController::fileFailure(const Value& failure) { failed(failure); }

void YTGuideApplicationTwoViewController::failed(const Value& failure) {
    // With a lapsed login no message is shown; otherwise the server's own text is.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTGuideApplicationTwoViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // Restarts at the upload even if only the second request had failed, because the stored names
    // are not kept between attempts.
    imgLoadData();
}
