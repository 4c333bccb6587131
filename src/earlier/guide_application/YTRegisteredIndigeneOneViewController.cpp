/*
 * Builds the first page of the application, fills it from a saved draft and, when the next button
 * finds all entries present, starts a draft with them and pushes step two. Labels only display:
 * the chosen values live in members such as birthStr, originStr and areaDic, and the checks and
 * the save read those. Province and area are chosen on pages of their own and come back through
 * UserDefaults, which viewWillAppear empties each time. The birth date comes from an overlay that
 * is built on demand and dropped after use.
 */
#include "earlier/guide_application/YTRegisteredIndigeneOneViewController.h"

#include <memory>
#include <optional>
#include <string>

#include "earlier/guide_application/ApplicationDraft.h"
#include "earlier/guide_application/ApplicationFrame.h"
#include "earlier/guide_application/ApplicationPageParts.h"
#include "earlier/guide_application/YTOriginViewController.h"
#include "earlier/guide_application/YTRegisteredIndigeneTwoViewController.h"
#include "guide/YTAreaViewController.h"
#include "net/SignedInState.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextMeasure.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "screenkit/NibParts.h"
#include "rules/AnswerCounts.h"

using namespace plat;
using namespace earlier::pageparts;

namespace earlier {

namespace {

// Has to equal the key the province list writes.
constexpr const char* kProvinceKey = "chengshi";

// The value is accepted only as an object; its area_name is what the row shows.
constexpr const char* kAreaKey = "Area";

}  // namespace

void YTRegisteredIndigeneOneViewController::viewDidLoad() {
    YTBaseViewController::viewDidLoad();
    buildFrame();
    // y runs down the page: after each row it is set to that row's end plus 10.
    double y = buildCard("pic_step01", "基础资料", "完善你的基础资料");
    const double inner = BGimgView->W() - 20;
    // Two boxes share the first row with a gap of 10. For a card 320 wide, inner is 300 and half
    // 145, so they start at 10 and 165 and end at 155 and 310.
    const double half = (inner - 10) / 2;

    auto nameBox = fieldBox(y, kBoxHeight, 10, half);
    nameTxt = boxField(nameBox, "姓名");
    nameTxt->setText(net::SignedInState::userField("realName"));
    // The name comes from the signed-in user and is for display only; NextCilck does not save it.
    nameTxt->setUserInteractionEnabled(false);
    auto sexBox = fieldBox(y, kBoxHeight, 20 + half, half);
    auto sexCaption = std::make_shared<Label>(Rect{10, 0, 60, kBoxHeight});
    sexCaption->font = Font::system(14);
    sexCaption->textColor = applicationBlue();
    sexCaption->setText("性别");
    sexBox->addSubview(sexCaption);
    sexBtn = yesNoSwitch(sexBox, "ico_female", "ico_male");
    // Unselected means 女 and sexIndex 0, selected means 男 and 1; SexCilck and the draft use the
    // same coding.
    sexBtn->setTitle("女");
    sexBtn->setTitle("男", StateSelected);
    sexBtn->setTitleColor(applicationBlue());
    sexBtn->addTarget(this, &YTRegisteredIndigeneOneViewController::SexCilck, TouchUpInside);
    y = sexBox->endY() + 10;

    birthBtn = choiceRow(y, "出生年月", birthLab);
    birthBtn->addTarget(this, &YTRegisteredIndigeneOneViewController::BirthCilck, TouchUpInside);
    y = birthBtn->endY() + 10;
    originBtn = choiceRow(y, "所在籍贯", originLab);
    originBtn->addTarget(this, &YTRegisteredIndigeneOneViewController::OriginCilck, TouchUpInside);
    y = originBtn->endY() + 10;
    areaBtn = choiceRow(y, "所在地区", areaLab);
    areaBtn->addTarget(this, &YTRegisteredIndigeneOneViewController::AreaCilck, TouchUpInside);
    y = areaBtn->endY() + 10;

    lifeImgView = fieldBox(y);
    lifeTxt = boxField(lifeImgView, "年限");
    lifeTxt->keyboardType = KeyboardType::NumbersAndPunctuation;
    lifeTxt->addTarget(this, &YTRegisteredIndigeneOneViewController::LifetxtChang, EditingChanged);
    y = lifeImgView->endY() + 10;

    identity = optionGroup(y, "目前身份", {"留学生", "华侨", "外国人", "其他"}, kIdentityTag);
    for (auto& r : identity.radios) r->addTarget(this, &YTRegisteredIndigeneOneViewController::IdentityCilck, TouchUpInside);
    schoolImgView = fieldBox(identityImgView->endY() + 10);
    schoolTxt = boxField(schoolImgView, "当前职业");
    // Hidden until an identity is chosen or a draft is loaded. Until then the education group
    // occupies the same spot, and layoutBelowIdentity separates them.
    schoolImgView->setAlpha(0);
    education = optionGroup(identityImgView->endY() + 10, "最高学历",
                            {"本科或等同学历", "研究生或等同学历", "博士或等同学历", "其他"}, kDegreeTag);
    for (auto& r : education.radios)
        r->addTarget(this, &YTRegisteredIndigeneOneViewController::EducationlCilck, TouchUpInside);
    nextBtn = nextButton(educationImgView->endY() + 10);
    nextBtn->addTarget(this, &YTRegisteredIndigeneOneViewController::NextCilck, TouchUpInside);

    // Loaded only after all controls exist, because restoring writes into them. Without a draft
    // the page stays as built, with the school box hidden.
    dataDic = ApplicationDraft::loadCurrent();
    if (dataDic.isObject()) {
        birthStr = dataDic["birthDate"].stringValue();
        if (!birthStr.empty()) birthLab->setText(birthStr);
        if (dataDic["sex"].intValue() == 1) {
            sexBtn->setSelected(true);
            sexIndex = 1;
        }
        originStr = dataDic["birthAddress"].stringValue();
        if (!originStr.empty()) originLab->setText(originStr);
        if (dataDic["area_zou"].isObject()) {
            areaDic = dataDic["area_zou"];
            areaLab->setText(areaDic["area_name"].stringValue());
        }
        lifeTxt->setText(dataDic["area_year"].stringValue());
        schoolTxt->placeholder = "当前职业";
        // Options count from 1. A value outside 1 to 4 leaves the group without a choice, so
        // NextCilck will ask for one.
        const int id = rules::boundedInt(dataDic["area_identity"]);
        if (id >= 1 && id <= 4) {
            identity.choose(id);
            if (id == 1) schoolTxt->placeholder = "所在学校";
        }
        // The colour range is counted in UTF-16 units, not bytes: 当前职业 has 4 units but 12 bytes in
        // UTF-8, so the byte length would run past the end.
        schoolTxt->attributedPlaceholder = AttributedString(schoolTxt->placeholder).addColor(0, utf16Length(schoolTxt->placeholder), applicationBlue());
        showSchoolBox();
        schoolTxt->setText(dataDic["major"].stringValue());
        const int degree = rules::boundedInt(dataDic["degress"]);
        if (degree >= 1 && degree <= 4) education.choose(degree);
    }
    // Needed for the case without a draft; with one, showSchoolBox has already fitted the card.
    fitCard(nextBtn);
}

// Collects what the list pages left behind. It runs after viewDidLoad, so a fresh choice replaces
// the value from the draft.
void YTRegisteredIndigeneOneViewController::viewWillAppear(bool animated) {
    YTBaseViewController::viewWillAppear(animated);
    auto& defaults = UserDefaults::standard();
    const Value province = defaults.objectForKey(kProvinceKey);
    if (!province.isNull()) {
        if (province.isString()) {
            originStr = province.stringValue();
            originLab->setText(originStr);
        }
        // Removed even if the type was wrong; otherwise the old entry would be read again each
        // time the page appears.
        defaults.removeObject(kProvinceKey);
        defaults.synchronize();
    }
    const Value area = defaults.objectForKey(kAreaKey);
    if (!area.isNull()) {
        if (area.isObject()) {
            areaDic = area;
            areaLab->setText(areaDic["area_name"].stringValue());
        }
        defaults.removeObject(kAreaKey);
        defaults.synchronize();
    }
}

void YTRegisteredIndigeneOneViewController::touchesBegan(Point p) {
    ViewController::touchesBegan(p);
    tap();
}

void YTRegisteredIndigeneOneViewController::SexCilck(ViewPtr) {
    sexBtn->setSelected(!sexBtn->isSelected());
    sexIndex = sexBtn->isSelected() ? 1 : 0;
}

// Opens the date overlay on top of the page. If it cannot be loaded, nothing is shown and the
// birth date stays as it was.
void YTRegisteredIndigeneOneViewController::BirthCilck(ViewPtr) {
    tap();
    // Registered before loadXIB asks for the sheet by name.
    customerservice::registerDateSheet();
    bgPickerView = loadXIB("CustomerService", static_cast<int32_t>(kOverlayTag));
    if (!bgPickerView) return;
    bgPickerView->setFrame(view()->bounds());
    bgPickerView->setBackgroundColor(std::nullopt);
    view()->addSubview(bgPickerView);
    datePicker = bgPickerView->viewWithTagAs<DatePicker>(kPickerTag);
    if (datePicker) {
        datePicker->setBackgroundColor(Color::white());
        datePicker->setDatePickerMode(DatePickerMode::Date);
        datePicker->setMaximumDate(currentDate());
        datePicker->setMinimumDate(parseDate("1900-01-01 00:00:00", "yyyy-MM-dd HH:mm:ss"));
    }
    // Cancel and confirm share one handler, which tells them apart by tag.
    for (int64_t tag : {kCancelTag, kConfirmTag})
        if (auto b = bgPickerView->viewWithTagAs<Button>(tag))
            b->addTarget(this, &YTRegisteredIndigeneOneViewController::CanDeterPickerCilck, TouchUpInside);
}

// Closes the overlay for both buttons; only confirm takes the date over. Cancel leaves birthStr
// and its label alone.
void YTRegisteredIndigeneOneViewController::CanDeterPickerCilck(ViewPtr sender) {
    if (sender && sender->tag() == kConfirmTag && datePicker) {
        const Date picked = datePicker->date();
        // Compared with the time of the click, while the picker's maximum was fixed when the
        // overlay opened.
        if (picked > currentDate()) {
            // The date is refused; the overlay goes all the same.
            alertShowWithMsg("出生日期不能大于当前时间！");
        } else {
            // The same text is shown, saved as birthDate and put back into the label from the
            // draft.
            birthStr = formatDate(picked, "yyyy-MM-dd");
            birthLab->setText(birthStr);
        }
    }
    if (bgPickerView) {
        // A quick second click meant for the sheet presses nothing under it.
        sheetGoes(*bgPickerView);
        bgPickerView->removeFromSuperview();
    }
    // With both pointers empty a repeated call changes nothing, and the next BirthCilck builds a
    // new overlay.
    bgPickerView.reset();
    datePicker.reset();
}

// Nothing comes back from the push itself; viewWillAppear fetches the choice when this page shows
// again.
void YTRegisteredIndigeneOneViewController::OriginCilck(ViewPtr) {
    pushBare(*this, std::make_shared<YTOriginViewController>());
}

void YTRegisteredIndigeneOneViewController::AreaCilck(ViewPtr) {
    pushBare(*this, std::make_shared<YTAreaViewController>());
}

// No other method hides the box again, so it stays once an identity has been tapped or a draft
// loaded.
void YTRegisteredIndigeneOneViewController::showSchoolBox() {
    schoolImgView->setAlpha(1);
    layoutBelowIdentity();
}

// Stacks the education group and the next button below the last visible box. The group must be
// moved first, because the button's place is taken from its new end.
void YTRegisteredIndigeneOneViewController::layoutBelowIdentity() {
    const double top = schoolImgView->alpha() > 0 ? schoolImgView->endY() + 10 : identityImgView->endY() + 10;
    Rect e = educationImgView->frame();
    e.origin.y = top;
    educationImgView->setFrame(e);
    Rect n = nextBtn->frame();
    n.origin.y = educationImgView->endY() + 10;
    nextBtn->setFrame(n);
    fitCard(nextBtn);
}

void YTRegisteredIndigeneOneViewController::IdentityCilck(ViewPtr sender) {
    auto b = std::dynamic_pointer_cast<Button>(sender);
    if (!b) return;
    // Read before identity.tapped handles the same tap, so it still reflects the state the user
    // saw.
    const bool willSelect = !b->isSelected();
    if (willSelect) {
        showSchoolBox();
        schoolTxt->placeholder = "当前职业";
    }
    identity.tapped(sender);
    // The first option, 留学生, asks for a school; the others keep the wording for an occupation set
    // above.
    if (willSelect && b->tag() == kIdentityTag) schoolTxt->placeholder = "所在学校";
    schoolTxt->attributedPlaceholder =
        AttributedString(schoolTxt->placeholder).addColor(0, utf16Length(schoolTxt->placeholder), applicationBlue());
}

void YTRegisteredIndigeneOneViewController::EducationlCilck(ViewPtr sender) { education.tapped(sender); }

void YTRegisteredIndigeneOneViewController::digitsAlert() {
    auto alert = std::make_shared<AlertView>("提示", "请输入数字", nullptr, std::string("确定"));
    alert->show();
}

// Checks text before it enters the years field; other fields accept anything. One wrong character
// refuses the whole insertion, so pasting 1a adds nothing. A deletion has an empty replacement and
// passes. Bytes of multi-byte characters lie above '9' and are refused too.
bool YTRegisteredIndigeneOneViewController::textFieldShouldChangeCharactersInRange(TextField& tf, Range,
                                                                                  const std::string& replacement) {
    if (&tf != lifeTxt.get()) return true;
    for (unsigned char c : replacement)
        if (c < '0' || c > '9') {
            digitsAlert();
            return false;
        }
    return true;
}

// Corrects the text after an edit: 12a becomes 12 with an alert, and 123 becomes 12 without one.
void YTRegisteredIndigeneOneViewController::LifetxtChang(ViewPtr) {
    const std::string t = lifeTxt->text();
    // back() on an empty string is undefined, so this test has to come first.
    if (t.empty()) return;
    const unsigned char last = static_cast<unsigned char>(t.back());
    if (last < '0' || last > '9') {
        digitsAlert();
        const size_t n = utf16Length(t);
        // Cut by UTF-16 units, since a Chinese character takes three bytes in UTF-8 but one unit;
        // removing a single byte would leave a broken character.
        lifeTxt->setText(truncateUtf16(t, n - 1));
        return;
    }
    if (utf16Length(t) > 2) lifeTxt->setText(truncateUtf16(t, 2));
}

// Scrolls the field into view before typing starts. Screens up to 480 high move the years field
// further, 210 instead of 120; the other fields scroll to the bottom.
bool YTRegisteredIndigeneOneViewController::textFieldShouldBeginEditing(TextField& tf) {
    const bool small = Screen::size().height <= 480;
    if (&tf == lifeTxt.get())
        scrollView->setContentOffset({0, small ? 210.0 : 120.0}, true);
    else
        scrollView->setContentOffset({0, bottomOffset()}, true);
    return true;
}

// Checks the entries from top to bottom and stops at the first gap, so the user is led to one
// field at a time. Sex is not checked, as either position of its switch is an answer.
void YTRegisteredIndigeneOneViewController::NextCilck(ViewPtr) {
    tap();
    if (birthStr.empty()) return invalidField(birthBtn, 0, true);
    if (originStr.empty()) return invalidField(originBtn, 0, true);
    if (!areaDic.isObject()) return invalidField(areaBtn, 0, true);
    if (lifeTxt->text().empty()) return invalidField(lifeImgView, 80, true);
    if (identityIndex < 1 || identityIndex > 4) return invalidField(identityImgView, bottomOffset(), true);
    if (schoolTxt->text().empty()) return invalidField(schoolImgView, bottomOffset(), true);
    if (educationlIndex < 1 || educationlIndex > 4) return invalidField(educationImgView, bottomOffset(), true);
    // Asked only after the entries are complete, so a gap is reported before an account is
    // requested.
    if (needsAccount()) return;
    Value fields = Value::object();
    // Numbers are saved as strings: 男 becomes "1". viewDidLoad turns them back into numbers when
    // it restores the page.
    fields.set("sex", std::to_string(sexIndex));
    fields.set("birthDate", birthStr);
    fields.set("birthAddress", originStr);
    fields.set("area_zou", areaDic);
    fields.set("area_year", lifeTxt->text());
    fields.set("area_identity", std::to_string(identityIndex));
    fields.set("major", schoolTxt->text());
    fields.set("degress", std::to_string(educationlIndex));
    // Step two is pushed only after the draft was stored; on failure the entries stay on screen.
    if (!ApplicationDraft::start(fields)) return alertShowWithMsg("保存失败");
    pushBare(*this, std::make_shared<YTRegisteredIndigeneTwoViewController>());
}

}  // namespace earlier
