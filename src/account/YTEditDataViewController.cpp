/*
 * Shows the signed-in user's record as an avatar row and eight further rows. Avatar and birthday
 * are changed and sent from here; the other rows push an editor, whose change notification makes
 * geRenZiLiaoView draw everything again from net::SignedInState. A new avatar is picked, uploaded
 * as a file and then attached to the account in a second request. myImage and birthStr hold what
 * is being sent, so LoginSuccessful can repeat it, and both successes patch the stored user so
 * that the next redraw agrees.
 */
#include "account/YTEditDataViewController.h"

#include "account/YTEditDetailsViewController.h"
#include "account/YTEdit_OccupationViewController.h"
#include "account/YTEdit_SexViewController.h"
#include "net/Envelope.h"
#include "net/SignedInState.h"
#include "platform/foundation/Dates.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageOps.h"
#include "platform/ui/Alert.h"
#include "screenkit/NibParts.h"

using namespace plat;

namespace {

const Color kLineGrey = Color::rgb(216, 216, 216);
const Color kLabelGrey = Color::rgb(150, 150, 150);
const Color kValueGrey = Color::rgb(50, 50, 50);
constexpr const char* kChanged = YTEditDetailsViewController::kChangedNotification;
// A large avatar is sent at a lower quality so the upload stays small.

struct RowInfo {
    const char* label;
    const char* placeholder;
    // The field of the user record that the row displays.
    const char* key;
};

// The order matters: the index selects the member in geRenZiLiaoView, the rows that can be locked,
// the sex row and the groups, and the tag tests in myGuideCilck follow it too.
const RowInfo kRows[8] = {
    {"昵称", "请设置昵称", "nickName"},        {"真实姓名", "请设置真实姓名", "realName"},
    {"身份证号码", "请设置身份证号码", "card_num"}, {"手机号码", "请设置手机号码", "user_id"},
    {"生日", "请设置出生日期", "birthDate"},    {"性别", "请设置性别", "sex"},
    {"职业", "请设置职业", "major"},            {"家庭住址", "请设置家庭住址", "address"},
};

ViewPtr hairline(Rect frame) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(kLineGrey);
    return v;
}

ImageViewPtr arrow(double rightEdge, double rowHeight) {
    // Set flush with the right edge and centred in height: a row of 50 puts it at y 18.5.
    auto a = std::make_shared<ImageView>(Rect{rightEdge - 8, (rowHeight - 13) / 2, 8, 13});
    a->setImage(imageNamed("icon_more"));
    a->accessibilityIdentifier = "icon_more";
    return a;
}

}  // namespace

std::string YTEditDataViewController::sexText(const std::string& sex) {
    if (sex == "1") return "男";
    if (sex == "0") return "女";
    // Any other value, an empty one included, gives no text, so the field shows its placeholder.
    return "";
}

void YTEditDataViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    view()->addSubview(addNav("个人资料", kLeftBack, kNone));
    geRenZiLiaoView();
}

void YTEditDataViewController::geRenZiLiaoView() {
    const Value user = net::SignedInState::user();
    auto root = view();
    const double W = root->W();
    // This method also runs after an edit. Without the removal the new rows would be laid over the
    // old ones, which would stay in the view.
    if (scrollView) scrollView->removeFromSuperview();
    scrollView = std::make_shared<ScrollView>(Rect{0, 64, W, root->H() - 64});
    scrollView->bounces = false;
    scrollView->showsVerticalScrollIndicator = false;

    // Avatar row.
    auto avatarRow = std::make_shared<Button>(Rect{0, 15, W, 90});
    avatarRow->setBackgroundColor(Color::white());
    avatarRow->setTag(kAvatarRowTag);
    avatarRow->addSubview(hairline({0, 0, W, 1}));
    avatarRow->addSubview(hairline({0, 89, W, 1}));
    auto avatarLabel = std::make_shared<Label>(Rect{15, 0, W - 30, 90});
    avatarLabel->setText("头像");
    avatarLabel->font = Font::system(15);
    avatarLabel->textColor = kLabelGrey;
    // The label lies over nearly the whole row, so it has to let touches through to the button
    // beneath.
    avatarLabel->setUserInteractionEnabled(false);
    avatarLabel->addSubview(arrow(avatarLabel->W(), 90));
    avatarRow->addSubview(avatarLabel);
    photoImgView = std::make_shared<ImageView>(Rect{W - 110, 10, 70, 70});
    // Half of the side of 70, which makes the square a circle.
    photoImgView->setCornerRadius(35);
    photoImgView->setClipsToBounds(true);
    photoImgView->setBackgroundColor(Color::white(200 / 255.0));
    photoImgView->setUserInteractionEnabled(false);
    const std::string icon = user["icon"].stringValue();
    if (icon.empty()) {
        photoImgView->setContentMode(ContentMode::Center);
        photoImgView->setImage(imageNamed("moRenTouXiang"));
    } else {
        // No placeholder; a picture that cannot be loaded leaves the circle empty.
        setImageWithURL(photoImgView, icon);
    }
    avatarRow->addSubview(photoImgView);
    avatarRow->addTarget(this, &YTEditDataViewController::myGuideCilck, TouchUpInside);
    scrollView->addSubview(avatarRow);

    // Listed in the order of kRows. Each redraw points these members at the new fields, so the
    // callbacks never write to a row that has been removed.
    TextFieldPtr* fields[8] = {&nickNameLab, &nameLab,  &shenfenzhengLab, &phoneLab,
                               &ageLab,      &sexLab,   &occupationLab,   &addressLab};
    // The avatar row ends at 15 + 90 = 105, and a gap of 20 follows. Eight rows of 50 and three
    // gaps of 20 bring y to 585, so the content is 625 high.
    double y = 125;
    for (int i = 0; i < 8; ++i) {
        // The groups are row 0, rows 1 to 3 and rows 4 to 7. The first row of a group has a line
        // across the full width, the others one that starts at 15.
        const bool firstOfGroup = i == 0 || i == 1 || i == 4;
        const bool lastOfGroup = i == 0 || i == 3 || i == 7;
        const std::string value = user[kRows[i].key].stringValue();
        // Real name, identity number and phone can be filled in here only while they are empty.
        // Once set, the row loses its arrow and its button no longer takes taps.
        const bool locked = i >= 1 && i <= 3 && !value.empty();

        auto row = std::make_shared<View>(Rect{0, y, W, 50});
        row->setBackgroundColor(Color::white());
        row->addSubview(hairline(firstOfGroup ? Rect{0, 0, W, 1} : Rect{15, 0, W - 15, 1}));
        if (lastOfGroup) row->addSubview(hairline({0, 49, W, 1}));
        auto title = std::make_shared<Label>(Rect{15, 0, W - 30, 50});
        title->setText(kRows[i].label);
        title->font = Font::system(15);
        title->textColor = kLabelGrey;
        title->setUserInteractionEnabled(false);
        if (!locked) title->addSubview(arrow(title->W(), 50));
        row->addSubview(title);
        // A locked row's text ends at W - 15. An open one ends at W - 35, clear of the arrow,
        // which occupies W - 23 to W - 15.
        auto field = std::make_shared<TextField>(Rect{100, 0, W - (locked ? 115 : 135), 50});
        field->textAlignment = TextAlignment::Right;
        field->font = Font::system(15);
        field->textColor = kValueGrey;
        field->placeholder = kRows[i].placeholder;
        // Field tags lie 100 below the row tags, which is how myGuideCilck gets from a row to its
        // text.
        field->setTag(200 + i);
        field->setText(i == 5 ? sexText(value) : value);
        field->setUserInteractionEnabled(false);
        row->addSubview(field);
        *fields[i] = field;
        // A clear button over the whole row takes the tap; the field beneath is for display only.
        auto tap = std::make_shared<Button>(Rect{0, 0, W, 50});
        tap->setBackgroundColor(Color::clear());
        tap->setTag(kFirstRowTag + i);
        tap->setUserInteractionEnabled(!locked);
        tap->addTarget(this, &YTEditDataViewController::myGuideCilck, TouchUpInside);
        row->addSubview(tap);
        scrollView->addSubview(row);
        y += 50;
        if (lastOfGroup) y += 20;
    }
    scrollView->setContentSize(Size{W, y + 40});
    root->addSubview(scrollView);
}

void YTEditDataViewController::myGuideCilck(ViewPtr sender) {
    if (!sender) return;
    const int64_t tag = sender->tag();
    auto nav = navigationController();
    // The birthday row, 304, is left out: it is edited on this screen and Successful updates its
    // field, so there is no notification to wait for.
    const bool opensEditor = (tag >= 300 && tag <= 303) || (tag >= 305 && tag <= 307);
    if (opensEditor) {
        // The closure holds a weak pointer, so it does not itself keep the screen alive and does
        // nothing once the screen is gone.
        std::weak_ptr<YTEditDataViewController> weak =
            std::static_pointer_cast<YTEditDataViewController>(shared_from_this());
        NotificationCenter::defaultCenter().addObserver(self(), kChanged, [weak](const Notification& n) {
            if (auto me = weak.lock()) me->sexNotif(n);
        });
    }
    auto valueText = [this](int64_t rowTag) {
        // Row 305 looks up field 205. A missing field gives an empty string.
        auto f = std::dynamic_pointer_cast<TextField>(scrollView->viewWithTag(rowTag - 100));
        return f ? f->text() : std::string();
    };
    if (tag == kAvatarRowTag) {
        auto sheet = std::make_shared<ActionSheet>("选择", sharedAs<ActionSheetDelegate>(this), std::string("取消"),
                                                   std::nullopt,
                                                   std::vector<std::string>{"直接拍照", "从相册中选择"});
        sheet->actionSheetStyle = ActionSheetStyle::BlackOpaque;
        sheet->setTag(kPictureSheetTag);
        sheet->showInView(view());
    } else if ((tag >= 300 && tag <= 303) || tag == 307) {
        auto editor = std::make_shared<YTEditDetailsViewController>();
        // The phone row edits the phone (its own index), never the introduction at its position.
        editor->indexAry = tag == 303 ? YTEditDetailsViewController::kPhone : tag - 300;
        editor->neiRongTxt = valueText(tag);
        if (nav) nav->pushViewController(editor, true);
    } else if (tag == 304) {
        showBirthdaySheet();
    } else if (tag == 305) {
        auto chooser = std::make_shared<YTEdit_SexViewController>();
        // The chooser is given the word on display, "男" or "女", not the stored "1" or "0".
        chooser->sexStr = valueText(tag);
        if (nav) nav->pushViewController(chooser, true);
    } else if (tag == 306) {
        auto chooser = std::make_shared<YTEdit_OccupationViewController>();
        chooser->neiRongStr = valueText(tag);
        if (nav) nav->pushViewController(chooser, true);
    }
}

void YTEditDataViewController::sexNotif(const Notification&) {
    geRenZiLiaoView();
    // Listening ends with the first change; the next tap on an editor row registers again.
    NotificationCenter::defaultCenter().removeObserver(this, kChanged);
}

// ---- avatar ----

void YTEditDataViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    // Sheets with another tag belong to the base class.
    if (sheet.tag() != kPictureSheetTag) return YTBaseViewController::actionSheetClickedButtonAtIndex(sheet, index);
    if (index == 0) {
        // On a device without a camera this choice does nothing.
        if (ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType::Camera))
            presentPicker(ImagePickerSourceType::Camera);
    } else if (index == 1) {
        presentPicker(ImagePickerSourceType::PhotoLibrary);
    }
}

void YTEditDataViewController::presentPicker(ImagePickerSourceType source) {
    auto picker = std::make_shared<ImagePickerController>();
    picker->sourceType = source;
    picker->allowsEditing = true;
    picker->setDelegate(sharedAs<ImagePickerControllerDelegate>(this));
    picker->modalTransitionStyle = ModalTransitionStyle::CrossDissolve;
    presentViewController(picker, true);
}

void YTEditDataViewController::imagePickerDidFinishPicking(ImagePickerController& picker, const PickedMedia& media) {
    // The user's own crop is preferred; otherwise the original is cut to a square.
    ImagePtr chosen = media.editedImage ? media.editedImage : ImagePickerController::squareCrop(media.originalImage);
    auto me = std::static_pointer_cast<YTEditDataViewController>(shared_from_this());
    // The closure keeps the controller alive until the picker has gone, and only then does the
    // upload start. With no picture chosen nothing is sent.
    picker.dismissViewControllerAnimated(true, [me, chosen] {
        if (!chosen) return;
        me->myImage = fixOrientation(chosen);
        me->imgLoadData();
    });
}

void YTEditDataViewController::imagePickerDidCancel(ImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
}

void YTEditDataViewController::imgLoadData() {
    // LoginSuccessful also comes here, possibly before a picture was ever chosen.
    if (!myImage) return;
    auto jpeg = encodeJpeg(*myImage, 0.5);
    if (!jpeg) return;
    // Built from a range, so zero bytes inside the JPEG do not end the string early.
    std::vector<std::string> data{std::string(jpeg->begin(), jpeg->end())};
    net::RQHttpKit::AsyncRequestApi(UrlphoneUUID("/fs/upload"), data, net::uploadPartNames(1), net::uploadForm(1),
                                    self(), handler(&YTEditDataViewController::imgSuccessful),
                                    handler(&YTEditDataViewController::imgFailure), view());
}

// The upload only stores the file; this second request attaches it to the account under the name
// the server returned.
void YTEditDataViewController::imgSuccessful(const Value& answer) {
    const std::string file = answer["respBody"]["file1"].stringValue();
    // Without the stored name there is nothing the server could attach.
    if (file.empty()) return;
    net::RQHttpKit::AsyncRequestApi("/personal/upicon", "POST", paramDic(Value::object({{"icon_url", file}})), self(),
                                    handler(&YTEditDataViewController::fileSuccessful),
                                    handler(&YTEditDataViewController::fileFailure), view());
}

void YTEditDataViewController::fileSuccessful(const Value& answer) {
    const std::string icon = answer["respBody"]["icon"].stringValue();
    if (icon.empty()) return;
    if (photoImgView) {
        // The default portrait is shown centred at its own size, so the mode has to change for a
        // real picture to fill the circle.
        photoImgView->setContentMode(ContentMode::ScaleToFill);
        setImageWithURL(photoImgView, icon);
    }
    // Keeps the stored user in step; otherwise the next redraw would bring back the old picture.
    net::SignedInState::patchUser("icon", icon);
}

void YTEditDataViewController::imgFailure(const Value& failure) { failed(failure); }
void YTEditDataViewController::fileFailure(const Value& failure) { failed(failure); }
void YTEditDataViewController::Failure(const Value& failure) { failed(failure); }

void YTEditDataViewController::failed(const Value& failure) {
    // A lapsed login shows no message here. birthStr and myImage are left as they are, for
    // LoginSuccessful to send again.
    if (loginAgainIfLapsed(failure)) return;
    alertShowWithMsg(failure["msg"].stringValue());
}

void YTEditDataViewController::LoginSuccessful(const Value& answer) {
    YTBaseViewController::LoginSuccessful(answer);
    // A birthday stays in birthStr until Successful clears it, so a non-empty value selects that
    // request. Otherwise the avatar is sent again from the upload onwards, even if it was the
    // attaching that failed.
    if (!birthStr.empty())
        LoadDatasSex();
    else
        imgLoadData();
}

// ---- birthday ----

void YTEditDataViewController::showBirthdaySheet() {
    // Comes before loadXIB, which asks for the sheet by name and tag; if that yields nothing, the
    // sheet is built directly.
    customerservice::registerDateSheet();
    bgPickerView = loadXIB("CustomerService", int32_t(kBirthdaySheetTag));
    if (!bgPickerView) bgPickerView = customerservice::buildDateSheet();
    auto root = view();
    bgPickerView->setFrame(Rect{0, 0, root->W(), root->H()});
    bgPickerView->setBackgroundColor(Color::clear());
    bgPickerView->setAlpha(0);
    datePicker = std::dynamic_pointer_cast<DatePicker>(bgPickerView->viewWithTag(kBirthdayPickerTag));
    if (datePicker) {
        datePicker->setBackgroundColor(Color::white());
        datePicker->setDatePickerMode(DatePickerMode::Date);
        datePicker->setMinimumDate(parseDate("1900-01-01 00:00:00", "yyyy-MM-dd HH:mm:ss"));
        datePicker->setMaximumDate(currentDate());
    }
    for (int64_t t : {kBirthdayCancelTag, kBirthdayConfirmTag})
        if (auto b = std::dynamic_pointer_cast<Button>(bgPickerView->viewWithTag(t)))
            b->addTarget(this, &YTEditDataViewController::CanDeterPickerCilck, TouchUpInside);
    root->addSubview(bgPickerView);
    // Called once the sheet, still at alpha 0, is in the view. The counterpart ShowArrow is called
    // when one of its buttons is pressed.
    HideArrow(bgPickerView);
}

void YTEditDataViewController::CanDeterPickerCilck(ViewPtr sender) {
    if (sender && sender->tag() == kBirthdayConfirmTag && datePicker) {
        const Date picked = datePicker->date();
        // The picker's maximum was taken when the sheet was opened; this compares with the time of
        // confirming. A later date is refused and birthStr keeps its value.
        if (picked > currentDate()) {
            alertShowWithMsg("出生日期不能大于当前时间！");
        } else {
            // The row itself changes only in Successful, so a refused request leaves the old date
            // on display.
            birthStr = formatDate(picked, "yyyy-MM-dd");
            LoadDatasSex();
        }
    }
    // Runs after cancel, after confirm and after a refused date alike.
    if (bgPickerView) ShowArrow(bgPickerView);
}

void YTEditDataViewController::LoadDatasSex() {
    net::RQHttpKit::AsyncRequestApi("/personal/userDataUpdate", "POST",
                                    paramDic(Value::object({{"birthDate", birthStr}})), self(),
                                    handler(&YTEditDataViewController::Successful),
                                    handler(&YTEditDataViewController::Failure), view());
}

void YTEditDataViewController::Successful(const Value&) {
    alertShowWithMsg("设置成功");
    if (ageLab) ageLab->setText(birthStr);
    net::SignedInState::patchUser("birthDate", birthStr);
    // Cleared last, because the field and the stored user are filled from it. Left set, it would
    // make LoginSuccessful send the birthday again in place of an avatar.
    birthStr.clear();
}
