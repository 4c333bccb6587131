// The contact form (checks, e-mail addresses, the per-account file that goes
// at sign-out), the quick travel-demand form (dates, counts, the city picker,
// submission) and the comments page's paging.

#include <gtest/gtest.h>

#include "discover/YTPhotoScrollViewController.h"
#include "earlier/account/YTCommentTableViewCell.h"
#include "earlier/booking/EarlierBookingFixture.h"
#include "earlier/booking/StoredContact.h"
#include "earlier/booking/YTContactInformationViewController.h"
#include "earlier/booking/YTDemandViewController.h"
#include "earlier/booking/YTDestinationViewController.h"
#include "earlier/booking/YTVisitorsCommentViewController.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Alert.h"
#include "platform/ui/PangoTextMeasurer.h"

#include <sys/stat.h>

using namespace plat;
using earliertest::EarlierBookingTest;

namespace {

class EarlierContactForm : public EarlierBookingTest {
protected:
    std::shared_ptr<YTContactInformationViewController> openForm() {
        open("YTContactInformationViewController", Value::object());
        return top<YTContactInformationViewController>();
    }
    // Empties a field before typing, because typing adds to what is there and the form may be
    // filled in already. An empty text skips the typing and so leaves the field blank.
    void fill(const std::shared_ptr<YTContactInformationViewController>& f, const std::string& passport,
              const std::string& phone, const std::string& weixin, const std::string& email) {
        for (auto [field, text] : {std::pair{f->passportTxt, passport}, std::pair{f->phoneTxt, phone},
                                   std::pair{f->weixinTxt, weixin}, std::pair{f->emailTxt, email}}) {
            field->setText("");
            if (!text.empty()) driver().type(text, field);
        }
        settle();
    }
};

// Each row leaves one field wrong at the point where the check should stop, with the earlier ones
// filled in, so the toast shows both the order of the checks and that the first fault ends them.
TEST_F(EarlierContactForm, ChecksInOrderWithOneToastEach) {
    auto f = openForm();
    EXPECT_EQ(textOf(f->nameLab), "李雷");
    EXPECT_EQ(textOf(f->phoneLab), "13800000000");
    struct Case {
        const char *passport, *phone, *weixin, *email, *toast;
    };
    // In the second row a single blank counts as a filled-in passport number, so the empty phone
    // is what gets reported. The last three rows fail on the address: missing, with a one-letter
    // ending, and with no dot after the @.
    const Case cases[] = {{"", "137", "w", "a@b.cn", "请填写你的护照号码"},
                          {" ", "", "w", "a@b.cn", "请填写备用电话"},
                          {"E1", "137", "", "a@b.cn", "请填写你的微信号"},
                          {"E1", "137", "w", "", "请填写正确的邮箱号"},
                          {"E1", "137", "w", "a@b.c", "请填写正确的邮箱号"},
                          {"E1", "137", "w", "a@b", "请填写正确的邮箱号"}};
    for (const auto& c : cases) {
        fill(f, c.passport, c.phone, c.weixin, c.email);
        tapOn(f->fasongBtn);
        EXPECT_TRUE(toastShows(c.toast)) << c.toast;
        // Time moves on between the rows because the last three expect the same words: a toast
        // left standing from one would pass for the next one's.
        advance(2);
        EXPECT_EQ(top<YTContactInformationViewController>(), f);
    }
    shot("contact_form");
    // None of the refused attempts may have stored anything, so the contact is written after the
    // checks and not while the fields are filled.
    EXPECT_TRUE(earlier::storedContact().isNull());
}

TEST(EarlierContactEmail, LongTopLevelDomainsAreAccepted) {
    struct Case {
        const char* email;
        bool ok;
    };
    // The ending needs at least two letters and has no upper limit such as four, so "museum"
    // passes. A digit in it, a blank inside or after the address, nothing before the @ or no dot
    // at all are refused.
    const Case cases[] = {{"a@b.cn", true},          {"li.lei+trip@mail.example.com", true},
                          {"guide@paris.travel", true}, {"me@x.museum", true},
                          {"a@b.c", false},          {"a@bcom", false},
                          {"a b@c.com", false},      {"@c.com", false},
                          {"a@b.com ", false},       {"a@b.c0m", false}};
    for (const auto& c : cases) EXPECT_EQ(YTContactInformationViewController::emailAccepted(c.email), c.ok) << c.email;
}

// Follows one contact through its whole life: sent to the waiting page as a notification, stored
// for the account, filled in on the next opening, hidden from another account and deleted at
// sign-out.
TEST_F(EarlierContactForm, KeptPerAccountInAnOwnerOnlyFileThatGoesAtSignOut) {
    Value answer;
    // The observer writes into a local variable of this test, so it is removed again at the end,
    // before that variable goes out of scope.
    NotificationCenter::defaultCenter().addObserver(root, "ContactInformationViewController",
                                                    [&](const Notification& n) { answer = n.userInfo; });
    auto f = openForm();
    fill(f, "E1234567", "13700000000", "lilei_wx", "lilei@paris.travel");
    driver().type("需要接机", f->consultTxt);
    tapOn(f->fasongBtn);
    // phone1 is the account's own number and phone2 the typed one. The same object is expected in
    // the notification and in the store, so the two cannot drift apart.
    const Value expected = Value::object({{"passportNo", "E1234567"}, {"name", "李雷"}, {"phone1", "13800000000"},
                                          {"phone2", "13700000000"}, {"weixin", "lilei_wx"},
                                          {"emailtxt", "lilei@paris.travel"}, {"consult", "需要接机"}});
    EXPECT_EQ(answer, expected);
    EXPECT_NE(top<YTContactInformationViewController>(), f);
    EXPECT_EQ(earlier::storedContact(), expected);
    // Not in the shared defaults, and readable by the owner only.
    EXPECT_TRUE(UserDefaults::standard().objectForKey("beiyong").isNull());
    // The 1 in the name is the signed-in user's uid, which is what keeps the accounts apart.
    const std::string path = net::SignedInState::accountFilePath("beiyong-1.json");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits and leaves the permissions. 0600 is reading and writing
    // for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next opening fills everything but the remarks.
    auto again = openForm();
    EXPECT_EQ(again->passportTxt->text(), "E1234567");
    EXPECT_EQ(again->emailTxt->text(), "lilei@paris.travel");
    // The remarks belong to one trip. They are stored with the rest, as the comparison above
    // shows, but are not put back into the form.
    EXPECT_EQ(again->consultTxt->text(), "");

    // Another account sees nothing of it; signing out removes it.
    net::SignedInState::patchUser("uid", "2");
    EXPECT_TRUE(earlier::storedContact().isNull());
    // The first account has to be current again before signing out, because the file checked below
    // is the one belonging to uid 1.
    net::SignedInState::patchUser("uid", "1");
    net::SignedInState::signOut();
    EXPECT_FALSE(fileExists(path));
    NotificationCenter::defaultCenter().removeObserver(root.get());
}

// The passport field sits high enough to stay visible, so the form keeps still. For the e-mail
// field it scrolls up by 230 and gets shorter, and both changes must be undone when editing ends.
TEST_F(EarlierContactForm, TheKeyboardMovesTheFormOnlyForTheLowerFields) {
    auto f = openForm();
    ASSERT_TRUE(driver().tap(f->passportTxt).ok);
    // The clock is manual, so the second must be passed explicitly for the keyboard and the form
    // to finish moving before positions are read.
    advance(1);
    EXPECT_EQ(f->scrollView->contentOffset().y, 0);
    f->view()->endEditing(true);
    advance(1);
    ASSERT_TRUE(driver().tap(f->emailTxt).ok);
    advance(1);
    EXPECT_EQ(f->textIndex, 1);
    EXPECT_EQ(f->scrollView->contentOffset().y, 230);
    EXPECT_LT(f->scrollView->H(), f->view()->H() - 64);
    f->view()->endEditing(true);
    advance(1);
    EXPECT_EQ(f->scrollView->contentOffset().y, 0);
    EXPECT_EQ(f->scrollView->H(), f->view()->H() - 64);
}

// The return key is taken as "done" in this field, so the line break must never reach the text.
// textIndex is 2 for the remarks, where the e-mail field sets it to 1.
TEST_F(EarlierContactForm, ReturnInTheRemarksEndsEditingAndInsertsNothing) {
    auto f = openForm();
    driver().type("a\nb", f->consultTxt);
    EXPECT_EQ(f->consultTxt->text().find('\n'), std::string::npos);
    EXPECT_EQ(f->textIndex, 2);
}

class EarlierDemandForm : public EarlierBookingTest {
protected:
    void SetUp() override {
        EarlierBookingTest::SetUp();
        server->scriptJson("/preorder/add", ok());
    }
    // Hands the form two cities, 33 and 81, which are the ones its city picker offers. Having two
    // lets a test tell a chosen city from the first in the list.
    std::shared_ptr<YTDemandViewController> openForm() {
        open("YTDemandViewController",
             Value::object({{"dateArray", Value::array({earliertest::city(),
                                                        Value::object({{"area_id", "81"}, {"area_name", "东京"},
                                                                       {"country_id", "81"}})})}}));
        return top<YTDemandViewController>();
    }
    // Opens the picker for the start (4000) or end (4001), picks the day, confirms.
    void pickDay(const std::shared_ptr<YTDemandViewController>& f, int tag, Date day, bool confirm = true) {
        tapOn(f->view()->viewWithTag(tag));
        ASSERT_TRUE(f->datePicker);
        // The day is set on the picker itself, without turning its wheels. Nothing reaches the
        // form until the confirm button, tag 4502, is pressed; 4501 closes the picker without
        // taking the day.
        f->datePicker->setDate(day);
        tapOn(f->bgPickerView->viewWithTag(confirm ? 4502 : 4501));
    }
};

// The limits follow the test clock, which stands at 13 May 2026, so the range ends on the same day
// a year later.
TEST_F(EarlierDemandForm, PickerOffersTodayToAYearAheadNeverAFixedPastDay) {
    auto f = openForm();
    tapOn(f->view()->viewWithTag(4000));
    ASSERT_TRUE(f->datePicker);
    EXPECT_EQ(formatDate(*f->datePicker->minimumDate(), "yyyy-MM-dd"), "2026-05-13");
    EXPECT_EQ(formatDate(*f->datePicker->maximumDate(), "yyyy-MM-dd"), "2027-05-13");
    shot("demand_picker");
    tapOn(f->bgPickerView->viewWithTag(4501));
    // Closing the picker also has to clear the pointer to it, which the other tests use to tell
    // whether it is still open.
    EXPECT_FALSE(f->bgPickerView);
}

// The date buttons and the count rows are "ke_box1" stretched inside its
// corners; each date text is as wide as it reads, centred, with its arrow 5
// points after it, before and after a day is picked; the remark's hint lies
// at (12, 10), the screen's width less 30 wide, with room for all its lines.
TEST_F(EarlierDemandForm, DateTextsAreCentredWithTheirArrowsAndTheBoxesStretch) {
    auto f = openForm();
    ASSERT_TRUE(f);
    const double W = f->view()->W();
    // Checks one date button as a whole, so the same rules can be applied to the hint texts and
    // again after a day has been picked.
    auto check = [&](int tag, const LabelPtr& label, const std::string& text) {
        SCOPED_TRACE(text);
        auto button = std::dynamic_pointer_cast<Button>(f->view()->viewWithTag(tag));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->frame().size, (Size{W / 2 - 15, 50}));
        ASSERT_TRUE(button->currentBackgroundImage());
        EXPECT_EQ(button->currentBackgroundImage()->name(), "ke_box1");
        EXPECT_EQ(button->currentBackgroundImage()->capInsets(), (EdgeInsets{20, 20, 20, 20}));
        EXPECT_EQ(textOf(label), text);
        EXPECT_NEAR(label->frame().midX(), button->W() / 2, 0.5);
        // Offered a width of 10000 points, the label answers with the length of its text on one
        // line. The frame must match that to a point, or the text would be cut or the arrow stand
        // away from it.
        EXPECT_NEAR(label->frame().width(), label->sizeThatFits({1e4, 20}).width, 1);
        ViewPtr arrow;
        // The arrow has no member of its own on the form, so it is found among the button's
        // children by its identifier.
        for (const auto& v : button->subviews())
            if (v->accessibilityIdentifier == "dateArrow") arrow = v;
        ASSERT_TRUE(arrow);
        EXPECT_EQ(arrow->frame().x(), label->frame().maxX() + 5);
        EXPECT_EQ(arrow->frame().width(), 4);
    };
    check(4000, f->startLab, "行程开始时间");
    check(4001, f->endLab, "行程结束时间");
    // The picked date differs in width from the hint it replaces, so the label has to be measured
    // and centred again and the arrow moved with it. Checking once more afterwards catches a
    // layout done just at loading.
    pickDay(f, 4000, makeDate(2026, 6, 10));
    check(4000, f->startLab, "2026-06-10");
    // The two count rows, which are image views and not buttons, so their picture is read in
    // another way than above.
    for (int tag : {4004, 4005}) {
        auto row = std::dynamic_pointer_cast<ImageView>(f->view()->viewWithTag(tag));
        ASSERT_TRUE(row && row->image()) << tag;
        EXPECT_EQ(row->image()->name(), "ke_box1");
        EXPECT_EQ(row->image()->capInsets(), (EdgeInsets{20, 20, 20, 20}));
    }
    const Rect hint = f->PlaceholderLab->frame();
    EXPECT_EQ(hint.origin, (Point{12, 10}));
    EXPECT_EQ(hint.width(), W - 30);
    EXPECT_GE(hint.height(), 40);
    // Measured at the hint's own width, its text must fit in the frame whatever font is in use;
    // the 40 above is just the least height.
    EXPECT_GE(hint.height(), f->PlaceholderLab->sizeThatFits({W - 30, 1000}).height) << "a line cut off";
    shot("demand_form");
}

// Goes through the three ways the dates can be wrong: an end without a start, an end before the
// start, and a start moved later than an end that was fine when picked.
TEST_F(EarlierDemandForm, EndBeforeStartIsRefusedWhenPickedAndWhenSent) {
    auto f = openForm();
    pickDay(f, 4001, makeDate(2026, 6, 1));
    EXPECT_TRUE(toastShows("请先选择开始时间！"));
    ASSERT_TRUE(f->bgPickerView);  // stays open
    tapOn(f->bgPickerView->viewWithTag(4501));
    pickDay(f, 4000, makeDate(2026, 6, 10));
    pickDay(f, 4001, makeDate(2026, 6, 5));
    EXPECT_TRUE(toastShows("结束时间不能小于开始时间！"));
    // The refused day must not be kept: the button still shows its hint, and sending then asks for
    // an end date as if none had been picked.
    EXPECT_EQ(textOf(f->endLab), "行程结束时间");
    tapText("提交");
    EXPECT_TRUE(toastShows("请选择行程结束时间"));
    pickDay(f, 4001, makeDate(2026, 6, 12));
    // The start moved past the accepted end: refused at submission too.
    pickDay(f, 4000, makeDate(2026, 6, 20));
    advance(2);
    tapText("提交");
    EXPECT_TRUE(toastShows("结束时间不能小于开始时间！"));
    // Gives a request sent by mistake the time to arrive, so the empty list below means something.
    idle();
    EXPECT_TRUE(server->requestsTo("/preorder/add").empty());
}

// Fills in the whole form and compares what is sent. The first attempt leaves out the city, to
// show that valid dates alone are not enough.
TEST_F(EarlierDemandForm, CountsCityAndRemarkGoToTheServer) {
    auto f = openForm();
    pickDay(f, 4000, makeDate(2026, 6, 10));
    pickDay(f, 4001, makeDate(2026, 6, 10));  // the same day is accepted
    tapText("提交");
    EXPECT_TRUE(toastShows("请选择想要去的城市"));
    for (auto id : {"adultLess", "adultMore", "adultMore", "childLess", "childMore"}) ASSERT_TRUE(tapId(id));
    EXPECT_EQ(f->adultNumber, 3);
    EXPECT_EQ(f->childrenNumber, 1);
    tapOn(f->view()->viewWithTag(4012));
    ASSERT_TRUE(top<YTDestinationViewController>());
    shot("demand_city_picker");
    tapText("东京");
    // Choosing a city returns to the same form, so the dates and counts entered before are kept.
    // The label shows the name, while the request further down carries the id, 81.
    ASSERT_EQ(top<YTDemandViewController>(), f);
    EXPECT_EQ(textOf(f->destinationLab), "东京");
    // The line break at the end acts as the return key and must not become part of the remark,
    // which is sent without it.
    driver().type("带孩子\n", f->txtView);
    tapText("提交");
    idle();
    const auto sent = server->requestsTo("/preorder/add");
    ASSERT_EQ(sent.size(), 1u);
    // makeDate() counts in seconds and the server is sent milliseconds, hence the factor of 1000.
    // The format writes the number out in full, with no decimals or exponent. Start and end are
    // the same day, so both fields carry this one value.
    const std::string day = format("%.0lf", makeDate(2026, 6, 10) * 1000);
    EXPECT_EQ(argsOf(sent[0]), Value::object({{"area_id", "81"}, {"starTime", day}, {"endTime", day}, {"perNo", "3"},
                                              {"childNo", "1"}, {"remark", "带孩子"}}));
    settle();
    // The form stays open behind the alert until it is confirmed, and only then goes away.
    pressAlert("确定");
    EXPECT_NE(top<YTDemandViewController>(), f);
}

// The remark's rounded frame holds the hint, which shows while the remark is empty.
TEST_F(EarlierDemandForm, TheRemarkFrameHoldsTheHintWhileTheRemarkIsEmpty) {
    const std::string hint = "你可以注明一些出行的需求，比如明确出行的目的安排行程，是否接机，是否需要包车等等";
    auto f = openForm();
    ASSERT_TRUE(f->txtbgView);
    EXPECT_EQ(f->txtbgView->tag(), 4014);
    EXPECT_DOUBLE_EQ(f->txtbgView->borderWidth(), 1.5);
    EXPECT_DOUBLE_EQ(f->txtbgView->cornerRadius(), 15);
    ASSERT_TRUE(f->PlaceholderLab);
    EXPECT_EQ(f->PlaceholderLab->superview(), f->txtbgView);
    EXPECT_EQ(textOf(f->PlaceholderLab), hint);
    driver().type("带孩子", f->txtView);
    EXPECT_EQ(textOf(f->PlaceholderLab), "");
    shot("demand_remark");
    // Three presses for three characters: one press has to remove a whole character, not one of
    // the three bytes it takes in UTF-8.
    driver().key("Backspace");
    driver().key("Backspace");
    driver().key("Backspace");
    EXPECT_EQ(f->txtView->text(), "");
    // The hint's text is emptied while there is a remark, so it has to be written back, not just
    // uncovered, once the remark is empty again.
    EXPECT_EQ(textOf(f->PlaceholderLab), hint);
}

// The picker is opened a second time and left by its back button. Neither the name shown nor the
// id that will be sent may change, since a mismatch would send another city than the one on
// screen.
TEST_F(EarlierDemandForm, LeavingThePickerKeepsTheCity) {
    auto f = openForm();
    tapOn(f->view()->viewWithTag(4012));
    tapText("巴黎");
    tapOn(f->view()->viewWithTag(4012));
    tapOn(top<YTDestinationViewController>()->nav_leftBtn);
    EXPECT_EQ(textOf(f->destinationLab), "巴黎");
    EXPECT_EQ(f->area_id, "33");
}

class EarlierComments : public EarlierBookingTest {
protected:
    // Builds n comments numbered from first, so a second page can carry on where the first
    // stopped: page(3, 10) holds the visitors 10 to 12.
    static Value page(int n, int first = 0) {
        Value rows = Value::array();
        // Just the first row of a page gets pictures, two addresses joined by a comma, so one
        // answer holds both kinds of row.
        for (int i = 0; i < n; ++i)
            rows.push(Value::object({{"com_creatorName", "游客" + std::to_string(first + i)},
                                     {"com_content", "第" + std::to_string(first + i) + "条评论"},
                                     {"com_level", "4.5"},
                                     {"com_createDate", "1778637600000"},
                                     {"com_imgs", i == 0 ? "http://127.0.0.1:1/a.jpg,http://127.0.0.1:1/b.jpg" : ""}}));
        return rows;
    }
};

// Adds what the layout checks need: real font measuring and pictures that load from the test
// server.
class EarlierCommentRows : public EarlierComments {
protected:
    void SetUp() override {
        EarlierComments::SetUp();
        installDefaultTextMeasurer();  // the fonts the rows are drawn with
        // The loader is shared by the whole process, so it is reset to keep pictures from earlier
        // tests out of this one.
        ImageLoader::shared().reset();
        auto bytes = encodePng(*Image::solid(240, 160, 40, 120, 200));
        // One plain 240 x 160 picture is served under five names, since the tests tell pictures
        // apart by address and not by content. The text is built from both ends of the buffer
        // because PNG data contains zero bytes, at which a C string would stop.
        for (const char* p : {"/pic/a.png", "/pic/b.png", "/pic/c.png", "/pic/d.png", "/pic/me.png"})
            server->script(p, {200, {}, std::string(bytes->begin(), bytes->end()), "image/png"});
    }
    void TearDown() override {
        setTextMeasurer(nullptr);
        EarlierComments::TearDown();
    }
    // Joins the addresses the way com_imgs holds them, with commas between and none at the ends.
    // No names give an empty text, which means a comment without pictures.
    std::string pics(std::initializer_list<const char*> names) {
        std::string out;
        for (const char* n : names) out += (out.empty() ? "" : ",") + server->url(std::string("/pic/") + n + ".png");
        return out;
    }
    // The time is the last millisecond of its minute. Cut down to seconds it is 1778637659 and
    // stays in that minute; rounded up it would be 1778637660 and show the next one.
    Value comment(const std::string& name, const std::string& text, const std::string& imgs, const std::string& icon,
                  const char* level = "3.5") {
        return Value::object({{"com_creatorName", name},
                              {"com_creatorIcon", icon},
                              {"com_content", text},
                              {"com_level", level},
                              {"com_createDate", "1778637659999"},
                              {"com_imgs", imgs}});
    }
    // Gives null both when the row has no cell and when the cell is of another class, so the
    // callers check the result first.
    std::shared_ptr<earlier::YTCommentTableViewCell> row(YTVisitorsCommentViewController& c, int r) {
        return std::dynamic_pointer_cast<earlier::YTCommentTableViewCell>(c.tableView->cellForRowAtIndexPath({0, r}));
    }
    // Counts through the whole tree, the given view included, so leftovers deep inside a cell are
    // found as well.
    static int countIds(const ViewPtr& v, const std::string& id) {
        int n = v->accessibilityIdentifier == id ? 1 : 0;
        for (auto& s : v->subviews()) n += countIds(s, id);
        return n;
    }
};

TEST_F(EarlierCommentRows, RowsAreCommentCellsWithTheirOutletsFilled) {
    const std::string longText =
        "导游非常专业，带我们走了很多小众的地方，讲解细致耐心，安排得井井有条。下次再来一定还找他，强烈推荐给大家！"
        "老城区的小巷、河边的咖啡馆、傍晚的集市，每一处都有故事。";
    // Three kinds of row: a long text with more pictures than fit and an icon, a short one with
    // neither, and one with two pictures for opening the viewer.
    Value rows = Value::array({comment("游客甲", longText, pics({"a", "b", "c", "d"}), server->url("/pic/me.png")),
                               comment("游客乙", "很好", "", "", "5"), comment("游客丙", "还行", pics({"a", "b"}), "")});
    server->scriptJson("/comment/query", ok(rows));
    open("YTVisitorsCommentViewController", Value::object({{"uidStr", "7"}}));
    auto c = top<YTVisitorsCommentViewController>();
    ASSERT_TRUE(c);
    settle();
    // The pictures are fetched once the rows are there, so the requests are waited for and the
    // screen settled again before the images are looked at.
    idle();
    settle();
    shot("comments_rows");
    const double W = c->view()->W();
    // The width less 80 is shared by three square pictures: at a width of 320 each side would be
    // 80.
    const double side = (W - 80) / 3;

    auto first = row(*c, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->reuseIdentifier(), "YTCommentTableViewCell");
    EXPECT_EQ(textOf(first->nameLab), "游客甲");
    EXPECT_EQ(textOf(first->dateLab), formatDate(1778637659, "MM月dd日 HH:mm"));
    EXPECT_EQ(first->biaoqianImgView->image()->name(), "me_img1");
    EXPECT_EQ(first->dateImgView->image()->name(), "me_ico2");
    EXPECT_EQ(first->nameImgView->borderWidth(), 1);
    EXPECT_EQ(first->nameImgView->contentMode(), ContentMode::ScaleAspectFill);
    EXPECT_EQ(first->pingfenView->frame().width(), 50);  // five 10-point stars side by side
    EXPECT_DOUBLE_EQ(first->pingfenView->score(), 3.5);
    ASSERT_TRUE(first->textLab);
    EXPECT_EQ(first->textLab->frame().minX(), 20);
    EXPECT_EQ(first->textLab->frame().minY(), first->neirongLab->frame().minY());
    EXPECT_EQ(first->textLab->frame().width(), W - 40);
    // The long text takes several lines, all of them shown.
    EXPECT_GT(first->textLab->frame().height(), 40);
    EXPECT_GE(first->textLab->frame().height(), first->textLab->sizeThatFits({W - 40, 8000}).height);
    ASSERT_EQ(first->pictureBtns.size(), 4u);
    EXPECT_EQ(first->pictureBtns[0]->frame(), (Rect{20, first->textLab->frame().maxY() + 10, side, side}));
    EXPECT_GE(first->pictureBtns[3]->frame().minX(), W - 20);  // only three fit the width
    // A picture's tag is 300 plus ten times the row plus its position. Row 0, picture 1 is 301,
    // and row 2, picture 1 further down is 321; the tap handler can tell both from it.
    EXPECT_EQ(first->pictureBtns[1]->tag(), 301);
    // The cell's height follows its contents: 10 points below the pictures, or below the text
    // where there are none, as in the second row.
    EXPECT_EQ(first->frame().height(), first->pictureBtns[0]->frame().maxY() + 10);
    ASSERT_TRUE(first->lineView);
    EXPECT_EQ(first->lineView->frame(), (Rect{10, first->frame().height() - 1, W - 20, 1}));
    EXPECT_EQ(first->lineView->backgroundColor(), Color::rgb(170, 170, 170));
    ASSERT_TRUE(first->nameImgView->image());
    // The loaded icon has to take the place of the default picture. The second row has no icon and
    // must keep that default.
    EXPECT_NE(first->nameImgView->image()->name(), "me_pass_img1");

    auto second = row(*c, 1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->pictureBtns.empty());
    EXPECT_EQ(second->frame().height(), second->textLab->frame().maxY() + 10);
    EXPECT_EQ(second->nameImgView->image()->name(), "me_pass_img1");
    // The table's own row height must agree with the height the cell gave itself, or rows would
    // overlap or leave gaps.
    EXPECT_EQ(c->tableView->rectForRowAtIndexPath({0, 1}).height(), second->frame().height());

    // The second picture of the third row opens the viewer on it.
    auto third = row(*c, 2);
    ASSERT_TRUE(third && third->pictureBtns.size() == 2u);
    EXPECT_EQ(third->pictureBtns[1]->tag(), 321);
    tapOn(third->pictureBtns[1]);
    auto viewer = std::dynamic_pointer_cast<YTPhotoScrollViewController>(c->presentedViewController());
    ASSERT_TRUE(viewer);
    // The viewer's index counts from zero, so 1 is the second picture. It gets this comment's
    // pictures as a list, split at the commas.
    EXPECT_EQ(viewer->imgIndex, 1);
    EXPECT_EQ(viewer->imgArray, Value::array({server->url("/pic/a.png"), server->url("/pic/b.png")}));
}

TEST_F(EarlierCommentRows, AReusedRowShowsOnlyItsOwnTextAndPictures) {
    Value rows = Value::array();
    // Rows with three pictures alternate with rows without any, so a cell used again often changes
    // kind, which is when old buttons would show.
    for (int i = 0; i < 10; ++i)
        rows.push(comment("游客" + std::to_string(i), "第" + std::to_string(i) + "条评论",
                          i % 2 == 0 ? pics({"a", "b", "c"}) : "", ""));
    server->scriptJson("/comment/query", ok(rows));
    open("YTVisitorsCommentViewController", Value::object({{"uidStr", "7"}}));
    auto c = top<YTVisitorsCommentViewController>();
    ASSERT_TRUE(c);
    settle();
    // Moves down in steps of 120 points and looks at the visible cells after each, so cells are
    // checked in the rows they are used for on the way and not just at the end.
    for (double y = 0; y <= c->tableView->maxContentOffset().y; y += 120) {
        ASSERT_TRUE(driver().scroll(c->tableView, {0, y}).ok);
        settle();
        for (auto& cell : c->tableView->visibleCells()) {
            auto ip = c->tableView->indexPathForCell(cell);
            ASSERT_TRUE(ip);
            auto comment = std::dynamic_pointer_cast<earlier::YTCommentTableViewCell>(cell);
            ASSERT_TRUE(comment);
            // A cell that adds a new text label without taking out the old one would give 2 here,
            // even though textLab itself read correctly.
            EXPECT_EQ(countIds(cell, "commentText"), 1) << ip->row;
            const Value& shown = c->dateArray[size_t(ip->row)];
            const bool withPictures = !shown["com_imgs"].stringValue().empty();
            EXPECT_EQ(textOf(comment->textLab), shown["com_content"].stringValue());
            EXPECT_EQ(countIds(cell, "picture0"), withPictures ? 1 : 0) << ip->row;
            EXPECT_EQ(comment->pictureBtns.size(), withPictures ? 3u : 0u) << ip->row;
            // The tags hold the row number, so they must be set afresh on reuse: in row 4 the
            // third picture is 342. A stale tag would open another comment's pictures.
            if (!comment->pictureBtns.empty()) EXPECT_EQ(comment->pictureBtns[2]->tag(), 302 + ip->row * 10);
        }
    }
}

// The page number may move on only after a page has arrived. The failure leaves pageNo at 1, so
// the next attempt asks for page 2 again and no comments are skipped.
TEST_F(EarlierComments, AFailedPageIsAskedAgainAndTheLastPageStopsTheFooter) {
    // Answers are served in this order. Ten rows fill a page of ten, so more may follow; three are
    // fewer than ten, which marks the last page and brings the total to 13.
    server->scriptSequence("/comment/query", {{200, {}, ok(page(10)).toJson()},
                                              {200, {}, fail("0500", "网络不给力").toJson()},
                                              {200, {}, ok(page(3, 10)).toJson()}});
    open("YTVisitorsCommentViewController", Value::object({{"uidStr", "7"}}));
    auto c = top<YTVisitorsCommentViewController>();
    ASSERT_TRUE(c);
    settle();
    EXPECT_EQ(c->dateArray.count(), 10u);
    EXPECT_FALSE(c->footer->isLastPage);
    shot("comments_loaded");
    // Calls what the footer would call when pulled up, so this test depends on neither dragging
    // nor row heights.
    c->loadMoreViewDidLoading(*c->footer);
    settle();
    EXPECT_TRUE(toastShows("网络不给力"));
    EXPECT_EQ(c->pageNo, 1);
    c->loadMoreViewDidLoading(*c->footer);
    settle();
    const auto asked = server->requestsTo("/comment/query");
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(argsOf(asked[1])["pageNo"].stringValue(), "2");
    EXPECT_EQ(argsOf(asked[2])["pageNo"].stringValue(), "2");
    EXPECT_EQ(argsOf(asked[2]), Value::object({{"uid", "7"}, {"pageNo", "2"}, {"pageSize", "10"}}));
    EXPECT_EQ(c->dateArray.count(), 13u);
    EXPECT_TRUE(c->footer->isLastPage);
    EXPECT_EQ(c->footer->statusText(), "没有更多了");
}

// Pulled up to its end by a person: the footer's loading ends before the
// page comes, and the last page's words show as soon as it has.
TEST_F(EarlierComments, TheFooterSaysItIsOnTheLastPageAsSoonAsThatPageArrives) {
    server->scriptSequence("/comment/query", {{200, {}, ok(page(10)).toJson()}, {200, {}, ok(page(5, 10)).toJson()}});
    open("YTVisitorsCommentViewController", Value::object({{"uidStr", "7"}}));
    auto c = top<YTVisitorsCommentViewController>();
    ASSERT_TRUE(c);
    settle();
    EXPECT_EQ(c->footer->statusText(), "上拉加载更多");
    // Drags until the second request has gone out, since how many drags that takes depends on the
    // row heights. The limit of 20 keeps a footer that never loads from hanging the test, and the
    // count after the loop then reports it.
    for (int i = 0; i < 20 && server->requestsTo("/comment/query").size() < 2; ++i) {
        ASSERT_TRUE(driver().drag({160, 500}, {160, 150}, 1).ok);
        settle();
    }
    ASSERT_EQ(server->requestsTo("/comment/query").size(), 2u);
    settle();
    EXPECT_EQ(c->dateArray.count(), 15u);
    EXPECT_EQ(c->footer->statusText(), "没有更多了");
    // Goes on pulling past the end: once the last page is known, the footer must keep its words
    // and send nothing more.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(driver().drag({160, 500}, {160, 150}, 1).ok);
    settle();
    EXPECT_TRUE(driver().find(ViewQuery::text("没有更多了")));
    EXPECT_EQ(server->requestsTo("/comment/query").size(), 2u);
}

// Starts with an empty list, where the notice replaces the footer's words, then refreshes from the
// top, which has to take the notice away again and show the new rows.
TEST_F(EarlierComments, EmptyListSaysSoAndPicturesOpenTheViewer) {
    server->scriptSequence("/comment/query", {{200, {}, ok(Value::array()).toJson()}, {200, {}, ok(page(2)).toJson()}});
    open("YTVisitorsCommentViewController", Value::object({{"uidStr", "7"}}));
    auto c = top<YTVisitorsCommentViewController>();
    settle();
    EXPECT_TRUE(driver().find(ViewQuery::text("暂无数据")));
    EXPECT_FALSE(driver().find(ViewQuery::text("上拉加载更多")));
    shot("comments_empty");
    c->refreshViewDidLoading(*c->header);
    settle();
    EXPECT_FALSE(driver().find(ViewQuery::text("暂无数据")));
    // By the tag rule this is row 0, picture 1: the second picture of the first comment, the one
    // row to which page() gives pictures.
    tapOn(c->tableView->viewWithTag(301));
    auto viewer = c->presentedViewController();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->className(), "YTPhotoScrollViewController");
}

}  // namespace
