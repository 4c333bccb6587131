// The personal data screen and its editors: rows from the account record,
// the field editor's limits and saving, the sex and occupation choosers, the
// birthday sheet and the avatar pick, crop and upload.

#include <gtest/gtest.h>

#include <random>

#include "RootScreenAccountFixture.h"

#include "account/YTEditDataViewController.h"
#include "account/YTEditDetailsViewController.h"
#include "account/YTEdit_OccupationViewController.h"
#include "account/YTEdit_SexViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageOps.h"
#include "platform/automation/JsonProtocol.h"
#include "support/CropperSteps.h"

using namespace plat;
using shelltest::RootScreenFixture;

namespace {

// Tests shape a record, hand it to open() and then work on the screen kept in data. Changes to the
// record have to be made before open(), which signs in with it before the screen is created.
class PersonalData : public accounttest::RootScreenAccountFixture {
protected:
    void SetUp() override {
        RootScreenFixture::SetUp();
        // With the camera off, the "直接拍照" button of the avatar sheet must bring up no picker; one
        // of the avatar tests relies on this.
        ImagePickerController::setCameraAvailable(false);
    }
    // Name and card number start empty because a filled one locks its row. "extra" is edited by
    // none of the tests, so comparing the rest of the record after a save shows whether unrelated
    // fields survive.
    Value record() {
        Value r = userRecord();
        r.set("realName", "");
        r.set("card_num", "");
        r.set("sex", "1");
        r.set("major", "服务行业");
        r.set("address", "北京");
        r.set("birthDate", "1980-01-02");
        r.set("extra", "keep");
        return r;
    }
    std::shared_ptr<YTEditDataViewController> open(const Value& rec) {
        signInWith(rec);
        launch();
        data = std::make_shared<YTEditDataViewController>();
        nav->pushViewController(data, false);
        advance(1);
        return data;
    }
    std::shared_ptr<YTEditDataViewController> open() { return open(record()); }
    // The stored record without the password (kept elsewhere).
    Value storedWithout(const char* key) {
        Value v = storedUser();
        v.remove(key);
        return v;
    }
    std::string valueOf(int row) {
        auto f = std::dynamic_pointer_cast<TextField>(data->scrollView->viewWithTag(200 + row));
        return f ? f->text() : "<none>";
    }
    void tapRow(int64_t tag) {
        // The lower rows lie below the fold.
        auto sv = data->scrollView;
        // Rows from 305 on are reached by scrolling to the very end, content height minus visible
        // height: 700 of content in a view of 500 would give an offset of 200. The other rows
        // scroll back to 0, so the position left by an earlier call does not matter.
        double y = tag >= 305 ? sv->contentSize().height - sv->bounds().height() : 0;
        ASSERT_TRUE(driver().scroll(sv, {0, y}).ok);
        advance(1);
        auto r = driver().tap(ViewQuery::tagged(tag));
        // A failed ASSERT leaves only this helper and the test goes on, so callers still check
        // which screen they reached.
        ASSERT_TRUE(r.ok) << tag << ": " << r.error;
        advance(1);
    }
    template <class T>
    std::shared_ptr<T> top() {
        return std::dynamic_pointer_cast<T>(nav->topViewController());
    }
    Value plainTextOf(const testsupport::RecordedRequest& r) {
        // Text that does not parse becomes an empty Value, so the comparison in the test fails
        // with a readable difference.
        return Value::parse(r.formField("plainText")).value_or(Value());
    }
    std::vector<std::string> toastsOn(const ViewControllerPtr& vc) {
        // Time moves on a little first so that the toast is up when it is read. Tests that go on
        // with the same editor advance by 3 afterwards, or the old message could be read again.
        advance(0.6);
        return toast::visibleTexts(vc->view());
    }
    // Opens an editor by its index without going through a row, which also reaches indexes whose
    // rows the tests do not tap. Index and text are set before the push, so they are in place when
    // the screen comes up.
    std::shared_ptr<YTEditDetailsViewController> pushEditor(int64_t index, std::string initial = "") {
        auto e = std::make_shared<YTEditDetailsViewController>();
        e->indexAry = index;
        e->neiRongTxt = std::move(initial);
        nav->pushViewController(e, false);
        advance(1);
        return e;
    }
    std::shared_ptr<YTEditDataViewController> data;
};

// The search starts at the button's parent, since the arrow belongs to the row and need not lie
// inside the button. A button without a parent counts as having no arrow.
bool rowHasArrow(const ViewPtr& tapButton) {
    auto row = tapButton->superview();
    // A std::function captured by reference lets the lambda call itself for the subviews.
    std::function<bool(const ViewPtr&)> find = [&](const ViewPtr& v) {
        if (v->accessibilityIdentifier == "icon_more") return true;
        for (auto& s : v->subviews())
            if (find(s)) return true;
        return false;
    };
    return row && find(row);
}

TEST_F(PersonalData, RowsShowTheRecordAndLockFilledIdentityRows) {
    struct Case {
        const char* key;
        const char* value;
        int64_t tag;
        bool locked;
    };
    // An identity row is locked once it holds a value: the name and the card number are tried
    // empty and filled, the phone number only filled.
    const Case cases[] = {
        {"realName", "", 301, false},     {"realName", "王明", 301, true},
        {"card_num", "", 302, false},     {"card_num", "110101199001010011", 302, true},
        {"user_id", "13800000000", 303, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        Value rec = record();
        rec.set(c.key, c.value);
        open(rec);
        auto button = data->scrollView->viewWithTag(c.tag);
        ASSERT_TRUE(button);
        EXPECT_EQ(rowHasArrow(button), !c.locked);
        EXPECT_EQ(valueOf(int(c.tag - 300)), c.value);
        // Whether the tap itself succeeded is left open, as a locked row need not take it. What
        // counts is the screen on top afterwards.
        auto r = driver().tap(button);
        advance(1);
        EXPECT_EQ(topScreen(), c.locked ? "YTEditDataViewController" : "YTEditDetailsViewController");
        nav->popToRootViewControllerAnimated(false);
        // Each round opens a new data screen, so the old one is taken off the notification centre
        // as well as the stack and cannot react to posts in later rounds.
        NotificationCenter::defaultCenter().removeObserver(data.get());
        advance(1);
    }
}

TEST_F(PersonalData, SexRowTextsAndDefaultAvatar) {
    // Only "1" and "0" have a text. Another code such as "2" leaves the row empty, just like a
    // missing value.
    for (auto [sex, shown] : {std::pair{"1", "男"}, {"0", "女"}, {"2", ""}, {"", ""}}) {
        SCOPED_TRACE(sex);
        Value rec = record();
        rec.set("sex", sex);
        open(rec);
        EXPECT_EQ(valueOf(5), shown);
        // A missing picture is turned into an empty name, so the check fails instead of reading
        // through a null pointer.
        EXPECT_EQ(data->photoImgView->image() ? data->photoImgView->image()->name() : "", "moRenTouXiang");
        nav->popToRootViewControllerAnimated(false);
        advance(1);
    }
}

// The avatar comes through the image loader without a placeholder: an address
// that cannot be loaded leaves the grey circle without a picture.
TEST_F(PersonalData, AnAvatarThatCannotBeLoadedShowsNoPicture) {
    server->script("/icon/gone.png", {404, {}, ""});
    Value rec = record();
    rec.set("icon", server->url("/icon/gone.png"));
    open(rec);
    // Checked once before the load has been waited for, when a placeholder would show, and once
    // more after the 404 has come in.
    EXPECT_FALSE(data->photoImgView->image());
    idle();
    advance(0);
    EXPECT_FALSE(data->photoImgView->image());
    EXPECT_EQ(data->photoImgView->backgroundColor(), Color::white(200 / 255.0));
}

TEST_F(PersonalData, PhoneRowOpensThePhoneEditorNotTheIntroduction) {
    Value rec = record();
    // A filled phone number locks its row, so it has to be emptied before the editor can be
    // reached.
    rec.set("user_id", "");
    open(rec);
    tapRow(303);
    auto editor = top<YTEditDetailsViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->indexAry, YTEditDetailsViewController::kPhone);
    EXPECT_EQ(editor->titleLab->text(), "手机号码");
    // An editor has either the one-line field or the text box. The phone number gets the field,
    // while the introduction (index 3) gets the box.
    EXPECT_TRUE(editor->detailsTextField);
    EXPECT_FALSE(editor->detailsTextView);
}

TEST_F(PersonalData, NicknameIsSentThenStoredAndTheRowsRebuilt) {
    open();
    // Serves twice: after the refusal the stored record must equal it completely, after the
    // success in everything but the nickname.
    const Value before = storedUser();
    tapRow(300);
    auto editor = top<YTEditDetailsViewController>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->titleLab->text(), "昵称");
    EXPECT_EQ(editor->detailsTextField->text(), "小明");

    // Refused first: the record stays, the editor stays with its text.
    server->scriptJson("/personal/userDataUpdate", fail("0005", "昵称已存在"));
    // The field opens with the old nickname, so it is emptied first; otherwise the typed text
    // would join it.
    editor->detailsTextField->setText("");
    driver().type("大明", editor->detailsTextField);
    ASSERT_TRUE(driver().tap(editor->nav_rightBtn).ok);
    idle();
    EXPECT_EQ(toastsOn(editor), std::vector<std::string>{"昵称已存在"});
    EXPECT_EQ(storedUser(), before);
    EXPECT_EQ(top<YTEditDetailsViewController>(), editor);
    advance(3);

    // Forgets the refused request, so the count of one below covers the second attempt alone.
    server->clear();
    server->scriptJson("/personal/userDataUpdate", ok());
    ASSERT_TRUE(driver().tap(editor->nav_rightBtn).ok);
    idle();
    advance(1);
    auto reqs = server->requestsTo("/personal/userDataUpdate");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].query.empty());
    EXPECT_EQ(plainTextOf(reqs[0]).toJson(), R"({"nickName":"大明"})");
    EXPECT_EQ(storedUser()["nickName"].stringValue(), "大明");
    // The nickname is taken out of both copies, so any other field lost or altered by the save
    // shows up here, "extra" included.
    Value rest = storedWithout("nickName"), old = before;
    old.remove("nickName");
    EXPECT_EQ(rest, old);
    EXPECT_EQ(topScreen(), "YTEditDataViewController");
    EXPECT_EQ(valueOf(0), "大明");
    // Once the edit is over nobody may still be listening, or a leftover observer would run again
    // on the next editor's post.
    EXPECT_EQ(NotificationCenter::defaultCenter().observerCount(YTEditDetailsViewController::kChangedNotification),
              0u);
}

TEST_F(PersonalData, EmptyTextIsRefusedBeforeAnyRequest) {
    open();
    // Index 5 is left out because the payment account refuses an empty text with a message of its
    // own. Index 3 is the text box, which has to refuse like the fields.
    for (int64_t index : {0, 1, 2, 7, 3, 6}) {
        SCOPED_TRACE(index);
        auto e = pushEditor(index);
        ASSERT_TRUE(driver().tap(e->nav_rightBtn).ok);
        EXPECT_EQ(toastsOn(e), std::vector<std::string>{"你未输入任何内容"});
        advance(3);
        nav->popViewControllerAnimated(false);
        advance(1);
    }
    idle();
    EXPECT_TRUE(server->requestsTo("/personal/userDataUpdate").empty());
}

TEST_F(PersonalData, FieldLimitsCutWithoutSplittingCharacters) {
    open();
    struct Case {
        int64_t index;
        std::string pasted;
        std::string expected;
    };
    const std::string s120(120, 'a');
    // The limits seen here are 10 for indexes 0 and 1, 2 for index 4, 100 for index 7 and 11 for
    // index 8, while index 5 keeps all 120 letters. Length counts in UTF-16 units: nine digits
    // plus an emoji of two units make 11, and a cut at 10 would leave half a character, so the
    // whole emoji goes and nine digits remain.
    const Case cases[] = {
        {0, "一二三四五六七八九十十一十二十三", "一二三四五六七八九十"},
        {0, "123456789\xF0\x9F\x98\x80xy", "123456789"},  // the pair at 9..10 is not split
        {1, "abcdefghijklmn", "abcdefghij"},
        {4, "123", "12"},
        {7, s120, std::string(100, 'a')},
        {5, s120, s120},
        {8, "138000000001234", "13800000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        auto e = pushEditor(c.index);
        driver().paste(c.pasted, e->detailsTextField);
        EXPECT_EQ(e->detailsTextField->text(), c.expected);
        nav->popViewControllerAnimated(false);
        advance(1);
    }
    // Typing stops at the limit.
    auto e = pushEditor(0);
    // Twelve letters are offered and the last two are turned away one by one, whereas a paste is
    // let in and then shortened.
    auto typed = driver().type("abcdefghijkl", e->detailsTextField);
    EXPECT_EQ(typed.accepted, 10u);
    EXPECT_EQ(e->detailsTextField->text(), "abcdefghij");
}

TEST_F(PersonalData, IdNumberFieldIsHiddenUntilTheFirstChange) {
    open();
    auto e = pushEditor(2, "1101");
    EXPECT_TRUE(e->detailsTextField->secureTextEntry);
    EXPECT_EQ(e->detailsTextField->keyboardType, KeyboardType::NumbersAndPunctuation);
    // A single typed key is enough to uncover the whole number, including the four digits that
    // were there on opening.
    driver().type("5", e->detailsTextField);
    EXPECT_FALSE(e->detailsTextField->secureTextEntry);
}

TEST_F(PersonalData, IntroductionIsHandedBackByNotificationOnly) {
    open();
    auto e = pushEditor(3);
    ASSERT_TRUE(e->detailsTextView);
    EXPECT_EQ(e->placeholderLab->text(), "请输入你的个人简介(80字以内)");
    ASSERT_TRUE(driver().tap(e->detailsTextView).ok);
    driver().type("ab\n", e->detailsTextView);
    EXPECT_EQ(e->detailsTextView->text(), "ab");  // the line break is not inserted
    EXPECT_FALSE(e->detailsTextView->isEditing());  // but closes the keyboard
    driver().paste(std::string(90, 'x'), e->detailsTextView);
    // The box already held "ab", so the paste would have made 92 characters; the limit applies to
    // the whole text and not to the pasted part.
    EXPECT_EQ(e->detailsTextView->textLength(), 80u);

    Value got;
    auto owner = std::make_shared<int>(0);
    // The test listens in place of a real receiver. The handler writes to the local variable got,
    // which has to be declared before the tap that posts the notification.
    NotificationCenter::defaultCenter().addObserver(owner, YTEditDetailsViewController::kChangedNotification,
                                                    [&](const Notification& n) { got = n.userInfo; });
    ASSERT_TRUE(driver().tap(e->nav_rightBtn).ok);
    advance(1);
    EXPECT_EQ(got["jianjie"].stringValue(), e->detailsTextView->text());
    EXPECT_EQ(topScreen(), "YTEditDataViewController");
    idle();
    // This editor only hands its text on; unlike the nickname editor it sends no request of its
    // own.
    EXPECT_TRUE(server->requestsTo("/personal/userDataUpdate").empty());
}

// The grey hint stands in the empty box only: typing, a paste or a key that
// empties it again decide it.
TEST_F(PersonalData, IntroductionHintShowsOnlyWhileTheBoxIsEmpty) {
    open();
    auto e = pushEditor(3);
    const std::string hint = "请输入你的个人简介(80字以内)";
    ASSERT_TRUE(driver().tap(e->detailsTextView).ok);
    driver().type("东", e->detailsTextView);
    // The label stays and only its text is emptied, so the checks compare text rather than
    // visibility.
    EXPECT_EQ(e->placeholderLab->text(), "");
    ASSERT_TRUE(driver().key("Backspace").ok);
    EXPECT_EQ(e->placeholderLab->text(), hint);
    driver().paste("京都的寺院", e->detailsTextView);
    EXPECT_EQ(e->placeholderLab->text(), "");
    // Moving the caret is a key press that changes no text, so it must not bring the hint back.
    ASSERT_TRUE(driver().key("Left").ok);
    EXPECT_EQ(e->placeholderLab->text(), "");

    // A saved introduction opens without the hint.
    auto again = pushEditor(3, "十年东京");
    EXPECT_EQ(again->placeholderLab->text(), "");
}

TEST_F(PersonalData, PaymentAccountAcceptsMailOrMobileOnly) {
    open();
    struct Case {
        const char* text;
        bool accepted;
    };
    // A mail address needs a dot in its domain, which "a@b" lacks. A mobile number needs eleven
    // digits starting with 1: "1380000000" has ten and "23800000000" starts with 2.
    for (const Case& c : {Case{"a.b@pay.com", true}, Case{"13800000000", true}, Case{"1380000000", false},
                          Case{"23800000000", false}, Case{"", false}, Case{"a@b", false}}) {
        SCOPED_TRACE(c.text);
        auto e = pushEditor(5);
        // The start value tells "never called" apart from "called with an empty text", which
        // matters for the empty case.
        std::string handed = "<none>";
        e->returnText([&](const std::string& t) { handed = t; });
        driver().paste(c.text, e->detailsTextField);
        ASSERT_TRUE(driver().tap(e->nav_rightBtn).ok);
        advance(1);
        // An accepted account closes the editor by itself, so only the refused branch has to pop
        // it before the next round.
        if (c.accepted) {
            EXPECT_EQ(handed, c.text);
            EXPECT_EQ(topScreen(), "YTEditDataViewController");
        } else {
            EXPECT_EQ(handed, "<none>");
            EXPECT_EQ(toastsOn(e), std::vector<std::string>{"请输入正确的支付宝账号"});
            advance(3);
            nav->popViewControllerAnimated(false);
            advance(1);
        }
    }
}

TEST_F(PersonalData, SexChooserSendsTheCodeAndReturnsByNotification) {
    open();
    tapRow(305);
    auto chooser = top<YTEdit_SexViewController>();
    ASSERT_TRUE(chooser);
    // The chooser opens with the shown word for the record's "1", and the tick must stand in the
    // matching row.
    EXPECT_EQ(chooser->sexStr, "男");
    auto male = chooser->view()->viewWithTag(YTEdit_SexViewController::kMaleTag);
    auto female = chooser->view()->viewWithTag(YTEdit_SexViewController::kFemaleTag);
    auto hasCheck = [](const ViewPtr& row) {
        for (auto& s : row->subviews())
            if (s->accessibilityIdentifier == "xzxb_main_pic_gx") return true;
        return false;
    };
    EXPECT_TRUE(hasCheck(male));
    EXPECT_FALSE(hasCheck(female));

    server->scriptJson("/personal/userDataUpdate", ok());
    ASSERT_TRUE(driver().tap(ViewQuery::text("女")).ok);
    idle();
    advance(1);
    auto reqs = server->requestsTo("/personal/userDataUpdate");
    ASSERT_EQ(reqs.size(), 1u);
    // The code is sent and stored, not the word on the button: "女" goes out as "0" and is turned
    // back into the word only for the row.
    EXPECT_EQ(plainTextOf(reqs[0]).toJson(), R"({"sex":"0"})");
    EXPECT_EQ(storedUser()["sex"].stringValue(), "0");
    EXPECT_EQ(topScreen(), "YTEditDataViewController");
    EXPECT_EQ(valueOf(5), "女");
}

TEST_F(PersonalData, OccupationChooserSendsTheEntryAndALapsedSessionRepeatsIt) {
    open();
    tapRow(306);
    auto chooser = top<YTEdit_OccupationViewController>();
    ASSERT_TRUE(chooser);
    EXPECT_EQ(chooser->dataAry.size(), 10u);
    EXPECT_EQ(chooser->scrollView->contentSize().height, 555);

    // The first answer reports the lapsed session. After the silent login the same request goes
    // out again without another tap.
    server->scriptSequence("/personal/userDataUpdate",
                           {{200, {}, fail("0107", "登录失效").toJson()}, {200, {}, ok().toJson()}});
    // The login answer still carries the old occupation, so the stored value checked below can be
    // right only if the new one is written after that login.
    server->scriptJson("/login", ok(Value::object({{"user", record()}, {"services", Value::object()}})));
    ASSERT_TRUE(driver().tap(ViewQuery::text("房地产")).ok);
    // The login and the repeated request each wait for the answer before them, so one round of
    // waiting would not carry the chain to its end.
    idle();
    advance(0);
    idle();
    advance(1);
    auto reqs = server->requestsTo("/personal/userDataUpdate");
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(plainTextOf(reqs[1]).toJson(), R"({"major":"房地产"})");
    EXPECT_EQ(storedUser()["major"].stringValue(), "房地产");
    EXPECT_EQ(topScreen(), "YTEditDataViewController");
    EXPECT_EQ(valueOf(6), "房地产");
}

TEST_F(PersonalData, BirthdaySheetSendsOnConfirmOnly) {
    open();
    // Cancel: the sheet goes, nothing is sent.
    tapRow(304);
    ASSERT_TRUE(data->bgPickerView);
    EXPECT_GT(data->bgPickerView->alpha(), 0.9);
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTEditDataViewController::kBirthdayCancelTag)).ok);
    // The sheet needs time to slide away. The screen keeps its pointer to it, so being gone is
    // read from the missing parent view.
    advance(2);
    EXPECT_FALSE(data->bgPickerView->superview());
    idle();
    EXPECT_TRUE(server->requestsTo("/personal/userDataUpdate").empty());

    server->scriptJson("/personal/userDataUpdate", ok());
    tapRow(304);
    ASSERT_TRUE(data->datePicker);
    EXPECT_EQ(data->datePicker->datePickerMode(), DatePickerMode::Date);
    data->datePicker->pickDate(makeDate(1990, 5, 6));
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTEditDataViewController::kBirthdayConfirmTag)).ok);
    // birthStr holds the date while the request is under way. It is filled by the tap on confirm,
    // before any answer, and must be empty again once the date has been stored.
    EXPECT_EQ(data->birthStr, "1990-05-06");
    idle();
    EXPECT_EQ(toastsOn(data), std::vector<std::string>{"设置成功"});
    auto reqs = server->requestsTo("/personal/userDataUpdate");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(plainTextOf(reqs[0]).toJson(), R"({"birthDate":"1990-05-06"})");
    EXPECT_EQ(storedUser()["birthDate"].stringValue(), "1990-05-06");
    EXPECT_EQ(valueOf(4), "1990-05-06");
    EXPECT_TRUE(data->birthStr.empty());
}

// With the birthday sheet up, a drag to the right (across the wheel or
// beside it) does not take the screen away, and the date chosen stays.
TEST_F(PersonalData, ASidewaysDragWithTheBirthdaySheetUpKeepsTheScreenAndTheDate) {
    open();
    server->scriptJson("/personal/userDataUpdate", ok());
    tapRow(304);
    ASSERT_TRUE(data->datePicker);
    ASSERT_TRUE(data->datePicker->pickDate(makeDate(1990, 5, 6)));
    const Point wheel = centreInWindow(data->datePicker);
    // The first drag runs 240 points across the wheel, the second starts at x 4 near the left
    // edge, where the same movement otherwise goes back.
    for (auto [from, to] : {std::pair{Point{wheel.x - 120, wheel.y}, Point{wheel.x + 120, wheel.y}},
                            std::pair{Point{4, 200}, Point{260, 200}}}) {
        ASSERT_TRUE(driver().drag(from, to, 0.3).ok);
        advance(1);
        EXPECT_EQ(topScreen(), "YTEditDataViewController");
        // The screen must not be left standing partly dragged aside either.
        EXPECT_EQ(data->view()->frame().x(), 0);
        EXPECT_TRUE(data->bgPickerView->superview()) << "the sheet stays up";
    }
    // The sideways movement over the wheel must not have turned it.
    EXPECT_EQ(data->datePicker->date(), makeDate(1990, 5, 6));
    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTEditDataViewController::kBirthdayConfirmTag)).ok);
    idle();
    advance(2);
    auto reqs = server->requestsTo("/personal/userDataUpdate");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(plainTextOf(reqs[0]).toJson(), R"({"birthDate":"1990-05-06"})");
    // The sheet gone, the same drag goes back.
    ASSERT_TRUE(driver().drag({4, 200}, {260, 200}, 0.3).ok);
    // Shows that the gesture does work here. Without this the loop above would also pass on a
    // screen that had no way back by dragging.
    advance(1);
    EXPECT_NE(topScreen(), "YTEditDataViewController");
}

// ---- avatar ----

class Avatar : public PersonalData {
protected:
    // Taps the avatar row, checks the three entries of the sheet and presses the one named. The
    // result is null when no picker comes up, which tests of the camera and cancel entries expect;
    // the others have to check it before use.
    std::shared_ptr<ImagePickerController> choose(const std::string& button) {
        auto r = driver().tap(ViewQuery::tagged(YTEditDataViewController::kAvatarRowTag));
        EXPECT_TRUE(r.ok) << r.error;
        advance(0);
        auto sheet = std::dynamic_pointer_cast<ActionSheet>(window->topAlert());
        EXPECT_TRUE(sheet);
        if (sheet) EXPECT_EQ(sheet->buttonTitles(), (std::vector<std::string>{"直接拍照", "从相册中选择", "取消"}));
        EXPECT_TRUE(driver().pressAlertButton(button).ok);
        advance(1);
        return std::dynamic_pointer_cast<ImagePickerController>(data->presentedViewController());
    }
    // A picture whose parts all differ, as a file the library offers.
    std::string pictureFile(int w, int h) {
        // The size is part of the name, for example avatar-600x400.png, so pictures of different
        // sizes do not overwrite each other.
        const std::string path = dataDir->path() + "/avatar-" + std::to_string(w) + "x" + std::to_string(h) + ".png";
        EXPECT_TRUE(writePng(*testsupport::cropTestPicture(w, h), path));
        return path;
    }
};

// The picked picture opens in the square frame; what the person moved and
// scaled there is what is uploaded.
TEST_F(Avatar, ThePersonFramesTheSquareAndTheUploadIsWhatTheFrameHeld) {
    open();
    // Saving an avatar takes two calls: the upload answers with a path, and the icon call sends
    // that path and answers with the address that is stored.
    server->scriptJson("/fs/upload", ok(Value::object({{"file1", "/up/a.jpg"}})));
    server->scriptJson("/personal/upicon", ok(Value::object({{"icon", server->url("/pic/a.jpg")}})));
    auto picker = choose("从相册中选择");
    ASSERT_TRUE(picker);
    ASSERT_TRUE(driver().pick(pictureFile(600, 400)).ok);
    advance(0.5);
    ASSERT_TRUE(picker->framing()) << "the picture is framed before it is chosen";
    EXPECT_TRUE(server->requestsTo("/fs/upload").empty());
    EXPECT_TRUE(driver().find(ViewQuery::text(ImagePickerController::kFrameTitle)));
    const Rect frame = picker->framing()->cropFrame();
    EXPECT_DOUBLE_EQ(frame.width(), frame.height());
    EXPECT_DOUBLE_EQ(frame.width(), window->bounds().width());

    // Moved toward its right edge and enlarged two notches.
    auto made = testsupport::cropInFront(window, [this](double s) { advance(s); }, {-90, 30}, 2, "avatar-framed");
    ASSERT_TRUE(made.ok) << made.error;
    EXPECT_DOUBLE_EQ(made.kept.width(), made.kept.height());
    // The picture is 600 by 400, so the largest square has a side of 400 and the middle lies at x
    // 300. A smaller side proves the zoom, and a centre beyond 300 proves the move.
    EXPECT_LT(made.kept.width(), 400) << "enlarged: less of the picture";
    EXPECT_GT(made.kept.x() + made.kept.width() / 2, 300) << "moved: right of the middle";
    idle();
    advance(0);
    idle();
    advance(0);
    EXPECT_FALSE(data->presentedViewController()) << "the library closed";

    auto ups = server->requestsTo("/fs/upload");
    ASSERT_EQ(ups.size(), 1u);
    auto sent = testsupport::uploadedPicture(ups[0], "file1");
    ASSERT_TRUE(sent);
    // The part goes out at its own pixel size and is not scaled to a fixed one.
    EXPECT_EQ(sent->pixelWidth(), int(made.kept.width()));
    EXPECT_EQ(sent->pixelHeight(), int(made.kept.height()));
    // JPEG changes pixels slightly, so a small mean difference is allowed where an exact match
    // would fail.
    EXPECT_LT(testsupport::meanDifference(*sent, *made.part), 6.0) << "the framed part, not the centred square";
    // The counter-check: the centred square, brought to the same size, must differ clearly.
    // Otherwise the small difference above could also come from a picture whose parts look alike.
    auto centred = ImagePickerController::squareCrop(testsupport::cropTestPicture(600, 400));
    auto centredAtSize = scaledToPixels(*centred, sent->pixelWidth(), sent->pixelHeight());
    EXPECT_GT(testsupport::meanDifference(*sent, *centredAtSize), 20.0);
    ASSERT_EQ(server->requestsTo("/personal/upicon").size(), 1u);
    EXPECT_EQ(storedUser()["icon"].stringValue(), server->url("/pic/a.jpg"));
}

// The frame's "取消" (or Escape) goes back to the library; leaving the
// library then keeps the avatar as it was and sends nothing.
TEST_F(Avatar, CancellingTheFrameGoesBackToTheLibraryAndKeepsTheAvatar) {
    open();
    const Value before = storedUser();
    auto picker = choose("从相册中选择");
    ASSERT_TRUE(picker);
    const std::string file = pictureFile(300, 500);
    // A second driver on the same window, used only because the wheel event with Ctrl goes through
    // the protocol.
    JsonProtocol protocol{Driver(window)};
    // The second round picks again in the same picker, which also shows that the library is still
    // usable after the first cancel.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "取消");
        ASSERT_TRUE(driver().pick(file).ok);
        advance(0.5);
        ASSERT_TRUE(picker->framing());
        EXPECT_FALSE(driver().pick(file).ok) << "one picture framed at a time";
        // The pinch (Ctrl and the wheel) scales the framed picture too.
        const double before = picker->framing()->zoomScale();
        auto pinched = protocol.handle(Value::object({{"cmd", "wheel"}, {"x", 160}, {"y", window->bounds().midY()},
                                                      {"dx", 0}, {"dy", -80}, {"ctrl", true}}));
        EXPECT_TRUE(pinched["ok"].boolValue()) << pinched.toJson();
        // Here before is the scale taken in this round; outside the loop the same name means the
        // stored record.
        EXPECT_GT(picker->framing()->zoomScale(), before);
        ASSERT_TRUE(escape ? driver().key("Escape").ok : driver().tap(ViewQuery::id("cropperCancel")).ok);
        advance(0.5);
        EXPECT_FALSE(picker->framing());
        EXPECT_EQ(data->presentedViewController(), picker) << "back in the library";
        EXPECT_TRUE(driver().find(ViewQuery::id("photoGrid")));
    }
    ASSERT_TRUE(driver().tap(ViewQuery::id("pickerCancel")).ok);
    advance(1);
    idle();
    EXPECT_FALSE(data->presentedViewController());
    EXPECT_TRUE(server->requestsTo("/fs/upload").empty());
    EXPECT_TRUE(server->requestsTo("/personal/upicon").empty());
    // Cancelling must not leave a picture behind, as myImage is what the upload takes.
    EXPECT_FALSE(data->myImage);
    EXPECT_EQ(storedUser(), before);
}

TEST_F(Avatar, NoCameraAndCancelSendNothing) {
    open();
    EXPECT_FALSE(choose("直接拍照"));
    EXPECT_FALSE(choose("取消"));
    auto picker = choose("从相册中选择");
    ASSERT_TRUE(picker);
    picker->cancel();
    advance(1);
    EXPECT_FALSE(data->presentedViewController());
    idle();
    EXPECT_TRUE(server->requestsTo("/fs/upload").empty());
    EXPECT_TRUE(server->requestsTo("/personal/upicon").empty());
}

TEST_F(Avatar, PickedPictureIsCroppedUploadedAndStoredAfterAcceptance) {
    open();
    const Value before = storedUser();
    server->scriptJson("/fs/upload", ok(Value::object({{"file1", "/up/a.jpg"}})));
    server->scriptJson("/personal/upicon", fail("0009", "头像保存失败"));
    auto picker = choose("从相册中选择");
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->allowsEditing);
    EXPECT_EQ(picker->sourceType, ImagePickerSourceType::PhotoLibrary);
    // From 300 by 200 the centred square takes the shorter side, which gives the 200 by 200
    // checked below.
    picker->pick(Image::solid(300, 200, 10, 200, 30));
    // Chosen as the square frame first shows it: the centred square.
    ASSERT_TRUE(driver().tap(ViewQuery::id("cropperDone")).ok);
    advance(1);
    idle();
    advance(0);
    idle();
    advance(0);

    auto ups = server->requestsTo("/fs/upload");
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_FALSE(ups[0].queryParam("agent").empty());
    // Points into ups, so that list has to stay alive and unchanged while the part is read. A part
    // counts as the file only if it also carries a file name.
    const testsupport::RecordedRequest::Part* file = nullptr;
    for (const auto& p : ups[0].parts)
        if (p.name == "file1" && !p.fileName.empty()) file = &p;
    ASSERT_TRUE(file);
    auto sent = decodeImage(file->body);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->pixelWidth(), 200);
    EXPECT_EQ(sent->pixelHeight(), 200);
    ASSERT_TRUE(ups[0].part("id") && ups[0].part("suffix1"));
    EXPECT_EQ(ups[0].part("id")->body, "I");
    EXPECT_EQ(ups[0].part("suffix1")->body, "jpg");
    auto icons = server->requestsTo("/personal/upicon");
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_TRUE(icons[0].query.empty());
    EXPECT_EQ(plainTextOf(icons[0]).toJson(), R"({"icon_url":"/up/a.jpg"})");
    EXPECT_EQ(toastsOn(data), std::vector<std::string>{"头像保存失败"});
    // The upload went through and only the icon call was refused; even so nothing of the record
    // may change.
    EXPECT_EQ(storedUser(), before);
    advance(3);

    // A lapsed session during the icon call uploads the picture again, then sends it again.
    server->clear();
    // No upload answer is scripted again: the one given at the start of the test has to serve both
    // uploads of this round.
    server->scriptSequence("/personal/upicon", {{200, {}, fail("0107", "登录失效").toJson()},
                                                {200, {}, ok(Value::object({{"icon", server->url("/pic/a.jpg")}})).toJson()}});
    server->scriptJson("/login", ok(Value::object({{"user", record()}, {"services", Value::object()}})));
    // Starts again from the picture kept after the refusal, without a new pick.
    data->imgLoadData();
    // Five calls follow one another, each started by the answer before it: upload, refused icon
    // call, login, upload, icon call. Hence the repeated waiting.
    for (int i = 0; i < 4; ++i) {
        idle();
        advance(0);
    }
    EXPECT_EQ(server->requestsTo("/fs/upload").size(), 2u);
    EXPECT_EQ(server->requestsTo("/personal/upicon").size(), 2u);
    EXPECT_EQ(storedUser()["icon"].stringValue(), server->url("/pic/a.jpg"));
    Value rest = storedWithout("icon"), old = before;
    old.remove("icon");
    EXPECT_EQ(rest, old);
}

}  // namespace

// However large the picture, it goes as JPEG at quality 0.5.
TEST_F(Avatar, ALargePictureGoesAtHalfQuality) {
    open();
    server->scriptJson("/fs/upload", ok(Value::object({{"file1", "/up/a.jpg"}})));
    server->scriptJson("/personal/upicon", ok(Value::object({{"icon", "/up/a.jpg"}})));
    auto picker = choose("从相册中选择");
    ASSERT_TRUE(picker);
    const int side = 900;
    std::vector<uint8_t> rgba(size_t(side) * side * 4, 255);
    // The fixed seed gives the same noise in each run. Noise compresses badly, which keeps the
    // file large even at half quality.
    std::mt19937 rng(5);
    // Every fourth byte is the alpha value and keeps its 255, so the picture stays opaque.
    for (size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3) rgba[i] = uint8_t(rng());
    picker->pick(std::make_shared<Image>(side, side, rgba));
    ASSERT_TRUE(driver().tap(ViewQuery::id("cropperDone")).ok);
    advance(1);
    idle();
    advance(0);
    idle();
    auto ups = server->requestsTo("/fs/upload");
    ASSERT_EQ(ups.size(), 1u);
    ASSERT_TRUE(data->myImage);
    // Encodes the picture the screen kept with the same encoder, so the sent bytes can be compared
    // one by one; another quality would give other bytes.
    auto expected = encodeJpeg(*data->myImage, 0.5);
    ASSERT_TRUE(expected);
    // Large enough that a size limit would have lowered the quality.
    EXPECT_GT(expected->size(), 300u * 1024);
    const testsupport::RecordedRequest::Part* file = nullptr;
    for (const auto& p : ups[0].parts)
        if (p.name == "file1" && !p.fileName.empty()) file = &p;
    ASSERT_TRUE(file);
    EXPECT_EQ(file->body, std::string(expected->begin(), expected->end()));
}
