// The notice page, the passport gate of the validation page and the
// consultation composer up to the chat screen with its first message.

#include <gtest/gtest.h>

#include <algorithm>

#include "ChatEntryFixture.h"
#include "account/YTDescriptionViewController.h"
#include "earlier/booking/YTCalendarViewController.h"
#include "earlier/chat_entry/YTChatBeforeViewController.h"
#include "earlier/chat_entry/YTChatConsultationViewController.h"
#include "earlier/chat_entry/YTChatValidationViewController.h"
#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/services/ChatClient.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Renderer.h"

using namespace plat;
using namespace earlier;

namespace {

// Walks the screens from the notice page through validation to the consultation composer and the
// chat, mostly by opening a controller by class name and tapping its views. The guideDic and
// cityDic records are handed from page to page, the signed-in user's pasp_stat decides whether
// validation lets a tap through, and the composer turns dates, companions, city and question into
// the chat's textMessage. The signed-in user and the notification center are shared state, so
// tests set the user first or compare observer counts with a starting count. The first test checks
// the sentence builder alone, without a screen.
TEST(ConsultationMessage, MonthsDaysCompanionsAndQuestion) {
    struct Case {
        std::vector<std::string> dates;
        int companions;
        std::string question, expected;
    };
    // In the first row the two May dates share one month heading, "2016年05月、01、02", and the June
    // date opens another, "2016年06月、03"; 2 companions add "和2名小伙伴". Each month brings its own
    // leading space, so without dates "我计划" runs straight into the next words. With 0 companions
    // their part drops out, while the line break before the question stays even when the question
    // is empty.
    const std::vector<Case> cases = {
        {{"20160501", "20160502", "20160603"}, 2, "你好",
         "我计划 2016年05月、01、02 2016年06月、03和2名小伙伴到巴黎去玩。\n你好"},
        {{"20160501", "20160502", "20160603"}, 0, "你好", "我计划 2016年05月、01、02 2016年06月、03到巴黎去玩。\n你好"},
        {{}, 1, "", "我计划和1名小伙伴到巴黎去玩。\n"},
        {{"20261231"}, 1, "几点见?", "我计划 2026年12月、31和1名小伙伴到巴黎去玩。\n几点见?"},
        // Months keep the order of their first day, days their own order.
        {{"20160601", "20160503", "20160602"}, 0, "", "我计划 2016年06月、01、02 2016年05月、03到巴黎去玩。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(consultationMessage(c.dates, c.companions, "巴黎", c.question), c.expected);
    }
}

class ChatRoad : public chatentrytest::ChatEntryTest {};

TEST_F(ChatRoad, TheNoticePageLeadsToValidationWithGuideAndCity) {
    auto notice = open<YTChatBeforeViewController>("YTChatBeforeViewController", roadInputs());
    ASSERT_TRUE(notice);
    ASSERT_TRUE(byText("查看TA的行程"));
    shot("road-notice");
    // The guide's booked days, once that screen is known; until then the page stays.
    const auto names = ScreenDirectory::names();
    const bool schedule = std::find(names.begin(), names.end(), "YTScheduleViewController") != names.end();
    tapOn(byId("查看TA的行程"));
    if (schedule) {
        EXPECT_EQ(top(), "YTScheduleViewController");
        nav->popViewControllerAnimated(false);
        settle();
    }
    // Holds on both branches: after the pop, or because the tap opened nothing.
    EXPECT_EQ(nav->topViewController(), notice);
    tapOn(byId("直接进入聊天"));
    auto validation = std::dynamic_pointer_cast<YTChatValidationViewController>(nav->topViewController());
    ASSERT_TRUE(validation);
    // Payment mode has to be asked for through the inputs, and the way in from the notice page
    // leaves it off.
    EXPECT_FALSE(validation->isPayment);
    EXPECT_EQ(validation->guideDic["hx_id"].stringValue(), "xiaojiu1001");
    EXPECT_EQ(validation->cityDic["area_name"].stringValue(), "巴黎");
    EXPECT_TRUE(byText("王小九"));
}

TEST_F(ChatRoad, TheNoticeTextStartsInsideTheSpeechBubble) {
    auto notice = open<YTChatBeforeViewController>("YTChatBeforeViewController", roadInputs());
    ASSERT_TRUE(notice);
    LabelPtr text;
    // The search calls itself for every subview, which is why it is a std::function captured by
    // reference and not a plain auto lambda.
    std::function<void(const ViewPtr&)> find = [&](const ViewPtr& v) {
        if (auto l = std::dynamic_pointer_cast<Label>(v); l && l->text() == YTChatBeforeViewController::noticeText())
            text = l;
        for (const auto& sub : v->subviews()) find(sub);
    };
    find(notice->view());
    ASSERT_TRUE(text);
    // The label's coordinates are relative to its superview, so that view is the one drawn and
    // probed below.
    auto box = text->superview();
    ASSERT_TRUE(box);
    EXPECT_EQ(text->Y(), 10);
    // The bubble alone, drawn at 2x: its body is under the text's first line
    // at both ends of the line (away from the pointer).
    text->setHidden(true);
    auto drawn = renderViewTree(*box, box->bounds().size, 2);
    text->setHidden(false);
    ASSERT_TRUE(drawn);
    // Points become pixels by doubling: with the text at Y 10, the probed rows 11 and 18 are pixel
    // rows 22 and 36. The fourth component is the opacity, and more than 200 means the bubble
    // really covers that spot.
    for (double x : {text->X() + 4, text->endX() - 4}) {
        for (double y : {text->Y() + 1, text->Y() + 8}) {
            EXPECT_GT(int(drawn->pixel(int(x * 2), int(y * 2))[3]), 200) << x << "," << y;
        }
    }
}

// A record of the wrong type, here a string or an array where an object belongs, makes the open
// fail and leaves the root on top. A record left out altogether is a different case: the composer
// accepts that.
TEST_F(ChatRoad, RecordsThatAreNoRecordsOpenNothing) {
    for (const char* cls : {"YTChatBeforeViewController", "YTChatValidationViewController",
                            "YTChatConsultationViewController"}) {
        SCOPED_TRACE(cls);
        EXPECT_FALSE(driver().open(cls, Value::object({{"guideDic", "王小九"}})).ok);
        EXPECT_FALSE(driver().open(cls, Value::object({{"cityDic", Value::array({"巴黎"})}})).ok);
        EXPECT_EQ(nav->topViewController(), root);
    }
    // Without a guide the composer still opens and composes for an empty destination.
    auto composer = open<YTChatConsultationViewController>("YTChatConsultationViewController");
    ASSERT_TRUE(composer);
    // Set directly to skip the calendar; without chosen dates the send button would only show a
    // toast.
    composer->dateArray = std::vector<std::string>{"20260601"};
    tapOn(composer->fasongBtn);
    auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    // With no city, "到" is followed at once by "去玩", and the companion count is the starting 1.
    EXPECT_EQ(chat->textMessage, "我计划 2026年06月、01和1名小伙伴到去玩。\n");
}

TEST_F(ChatRoad, ThePassportGateReadsTheStateAtEachTap) {
    struct Case {
        std::string stat;
        bool signedIn;
        std::string alert, next;
    };
    // A missing state, "0" and a signed-out user get the "no passport yet" alert, and "2" gets the
    // "not passed" one. Only "1" and "3" lead on to the composer. Other values such as "5" or "-1"
    // show no alert and leave the traveller on the validation page.
    const std::vector<Case> cases = {
        {"", false, "你还没有护照哟，赶快申请吧", ""},
        {"0", true, "你还没有护照哟，赶快申请吧", ""},
        {"", true, "你还没有护照哟，赶快申请吧", ""},
        {"2", true, "你的护照未通过验证 请从新填写", ""},
        {"1", true, "", "YTChatConsultationViewController"},
        {"3", true, "", "YTChatConsultationViewController"},
        {"5", true, "", "YTChatValidationViewController"},
        {"-1", true, "", "YTChatValidationViewController"},
    };
    // Kept because the first row signs out. Storing it again before each row gives passport() a
    // full user to edit, so no row depends on what the one before left behind.
    const Value stored = net::SignedInState::user();
    for (const auto& c : cases) {
        SCOPED_TRACE("pasp_stat '" + c.stat + "'" + (c.signedIn ? "" : " signed out"));
        net::SignedInState::storeUser(stored);
        passport(c.stat, "1463932800000");
        // Comes after passport(), which stores a user and would otherwise undo the signing out.
        if (!c.signedIn) net::SignedInState::signOut();
        auto page = open<YTChatValidationViewController>("YTChatValidationViewController", roadInputs());
        ASSERT_TRUE(page);
        shot("road-validation-" + (c.stat.empty() ? std::string("none") : c.stat));
        tapOn(byText("同意,下一步"));
        if (!c.alert.empty()) {
            EXPECT_EQ(alert()["title"].stringValue(), "提示");
            EXPECT_EQ(alert()["message"].stringValue(), c.alert);
            press("取消");
            EXPECT_EQ(nav->topViewController(), page);
        } else {
            EXPECT_TRUE(alert().isNull());
            // Compared by class name, so that rows expected to stay on the page can name the
            // validation screen itself.
            EXPECT_EQ(top(), c.next);
        }
        // Every row has to start from the root, since the page and perhaps a composer are still on
        // the stack.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The same page instance is tapped before and after the state changes, so a pasp_stat remembered
// when the page loaded would show the alert a second time and fail the test.
TEST_F(ChatRoad, TheAlertLeadsToVerificationAndAReviewLetsTheTravellerOn) {
    passport("0");
    auto page = open<YTChatValidationViewController>("YTChatValidationViewController", roadInputs());
    tapOn(byText("同意,下一步"));
    shot("road-validation-alert");
    press("确定");
    ASSERT_EQ(top(), "YTAuthenticationIdentityViewController");
    // Submitted elsewhere meanwhile: under review counts at the next tap.
    net::SignedInState::patchUser("pasp_stat", "1");
    // Only the verification screen is popped, which brings back the page opened at the start with
    // its guide and city still set.
    nav->popViewControllerAnimated(false);
    settle();
    tapOn(byText("同意,下一步"));
    auto composer = std::dynamic_pointer_cast<YTChatConsultationViewController>(nav->topViewController());
    ASSERT_TRUE(composer);
    EXPECT_EQ(composer->cityDic["area_name"].stringValue(), "巴黎");
}

// The state "3" passes the gate as it does outside payment mode; isPayment only changes which
// screen comes next.
TEST_F(ChatRoad, PaymentModeOpensTheBookingPageAndTheLinkOpensTheDisclaimer) {
    passport("3", "1463932800000");
    Value inputs = roadInputs();
    inputs.set("isPayment", true);
    auto page = open<YTChatValidationViewController>("YTChatValidationViewController", inputs);
    ASSERT_TRUE(page->isPayment);
    tapOn(byText("同意,下一步"));
    EXPECT_EQ(top(), "YTSelectPaymentViewController");
    // The disclaimer link sits on the validation page, so the payment screen has to go first.
    nav->popViewControllerAnimated(false);
    settle();
    tapOn(byId("免责申明"));
    auto terms = std::dynamic_pointer_cast<YTDescriptionViewController>(nav->topViewController());
    ASSERT_TRUE(terms);
    EXPECT_EQ(terms->titlStr, "免责声明");
    EXPECT_NE(terms->contentStr.find("云途星球"), std::string::npos);
}

TEST_F(ChatRoad, TheComposerOpensTheChatWithTheComposedMessage) {
    // Scripted before the calendar is opened; both tests that open it prepare this empty answer.
    server->scriptJson("/personal/disbookdate", ok(Value::array()));
    auto composer = open<YTChatConsultationViewController>("YTChatConsultationViewController", roadInputs());
    ASSERT_TRUE(composer);
    shot("road-composer");
    EXPECT_EQ(textOf(composer->renshuLab), "1名");
    EXPECT_EQ(textOf(composer->dateLab), "选择行程时间");
    tapOn(composer->fasongBtn);
    EXPECT_TRUE(toastShows("请选择出行时间"));
    EXPECT_EQ(nav->topViewController(), composer);

    // The guide's calendar: two days of May 2026 and the 6th of June, saved.
    tapOn(byId("date"));
    auto calendar = std::dynamic_pointer_cast<YTCalendarViewController>(nav->topViewController());
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->guideDic["hx_id"].stringValue(), "xiaojiu1001");
    settle();
    // May has 31 days, so the 31st is cell 36 and the 6th of June is cell 42. The 25th is tapped
    // before the 18th on purpose: the message further down lists 18 first, so the dates are in
    // order by the time the sentence is built. These numbers hold only while the calendar opens on
    // May 2026.
    tapOn(calendar->cell(25 + 5));  // May 2026: day d is cell d + 5
    tapOn(calendar->cell(18 + 5));
    tapOn(calendar->cell(42));      // the next month's 6th
    tapOn(calendar->nav_rightBtn);
    settle();
    ASSERT_EQ(nav->topViewController(), composer);
    EXPECT_EQ(textOf(composer->dateLab), "共3天");
    // A later answer, with nobody asking, changes nothing.
    NotificationCenter::defaultCenter().post(kCalendarAnswer, Value::object({{"date", Value::array()}}));
    EXPECT_EQ(textOf(composer->dateLab), "共3天");

    tapOn(byId("plus"));
    EXPECT_EQ(textOf(composer->renshuLab), "2名");
    tapOn(composer->consultTxt);
    driver().type("你好", composer->consultTxt);
    // The return key must not put a line break into the question.
    driver().type("\n", composer->consultTxt);
    EXPECT_EQ(composer->consultTxt->text(), "你好");
    // A long question grows its box, and the send button moves down with it.
    const double boxHeight = composer->consultView->H();
    driver().type("请问五月初有空吗？我们想去浅草和上野，顺便吃点好吃的。", composer->consultTxt);
    EXPECT_GT(composer->consultView->H(), boxHeight);
    // The layout is a chain: the box ends 10 below the text view and the button starts 20 below
    // the box, so a change in text height has to be passed on through both.
    EXPECT_EQ(composer->consultView->H(), composer->consultTxt->endY() + 10);
    EXPECT_EQ(composer->fasongBtn->Y(), composer->consultView->endY() + 20);
    // Put back to the short question, because the long one was typed onto it and the message
    // checked below ends in "你好" alone.
    composer->consultTxt->setText("你好");
    shot("road-composer-filled");
    tapOn(composer->fasongBtn);
    auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->chatter(), "xiaojiu1001");
    EXPECT_EQ(chat->textMessage, "我计划 2026年05月、18、25 2026年06月、06和2名小伙伴到巴黎去玩。\n你好");
    auto conversation = ChatClient::shared().conversationForChatter("xiaojiu1001", false);
    ASSERT_TRUE(conversation);
    // The guide's fields travel on the conversation itself, under "user", with a "time" beside
    // them.
    const Value& ext = conversation->ext();
    EXPECT_EQ(ext["user"]["uid"].stringValue(), "1001");
    EXPECT_EQ(ext["user"]["back_order"].stringValue(), "1");
    EXPECT_EQ(ext["user"]["area_city"].stringValue(), "12");
    const std::string time = ext["time"].stringValue();
    // Guards the substr below, where a shorter string would make size() - 3 wrap around, and asks
    // for at least one digit ahead of the three zeros.
    ASSERT_GE(time.size(), 4u);
    EXPECT_EQ(time.substr(time.size() - 3), "000");

    // Back from the chat the answers are still there; without companions the sentence changes.
    nav->popViewControllerAnimated(false);
    settle();
    // Three taps from 2 go 2, 1, 0 and then stay at 0, so the last one checks the lower limit.
    tapOn(byId("minus"));
    tapOn(byId("minus"));
    tapOn(byId("minus"));
    EXPECT_EQ(composer->renshuNumber, 0);
    EXPECT_EQ(textOf(composer->renshuLab), "0名");
    tapOn(composer->fasongBtn);
    chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    // Dates and question survive the trip to the chat and back; at 0 companions "和2名小伙伴"
    // disappears from the sentence.
    EXPECT_EQ(chat->textMessage, "我计划 2026年05月、18、25 2026年06月、06到巴黎去玩。\n你好");
}

// The guide's head on the validation page and the composer: his own picture
// in a white ring and nothing behind it, an address that fails leaving the
// ring empty and one that answers showing the picture; the composer's date
// line is light grey.
TEST_F(ChatRoad, TheGuidesHeadShowsOnlyHisPictureAndTheDateLineIsLightGrey) {
    // Only this path is given a picture. The none.jpg address is left unscripted, so loading it
    // fails and the ring should stay empty.
    const std::string good = servePicture("/pic/guide.jpg", 200);
    struct Case {
        const char* screen;
        std::string icon;
        bool pictured;
    } cases[] = {{"YTChatValidationViewController", server->url("/pic/none.jpg"), false},
                 {"YTChatValidationViewController", good, true},
                 {"YTChatConsultationViewController", server->url("/pic/none.jpg"), false},
                 {"YTChatConsultationViewController", good, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.icon);
        Value inputs = roadInputs();
        Value g = guide();
        g.set("icon", c.icon);
        inputs.set("guideDic", g);
        auto page = open<YTBaseViewController>(c.screen, inputs);
        ASSERT_TRUE(page);
        // Lets the picture request finish first; checked too early, a head that will get its
        // picture looks the same as one whose address failed.
        idle();
        settle();
        // The head is found by its exact frame, which is the same on both screens, so moving or
        // resizing it on either one means changing the frame here too.
        std::shared_ptr<ImageView> head;
        for (auto& v : driver().findAll(ViewQuery::cls("ImageView")))
            if (v->frame() == Rect{120, 54, 80, 80}) head = std::dynamic_pointer_cast<ImageView>(v);
        ASSERT_TRUE(head);
        EXPECT_FALSE(head->backgroundColor().has_value());
        EXPECT_EQ(head->borderWidth(), 1.5);
        EXPECT_EQ(head->borderColor(), Color::white());
        // Half of the 80 point side, which makes the square view a circle.
        EXPECT_EQ(head->cornerRadius(), 40);
        EXPECT_EQ(head->image() != nullptr, c.pictured);
        // The cast tells the two screens apart, as only the composer has a date line to check.
        if (auto composer = std::dynamic_pointer_cast<YTChatConsultationViewController>(page)) {
            EXPECT_EQ(composer->dateLab->textColor, Color::lightGray());
            if (c.pictured) shot("road-composer-head");
        } else if (c.pictured) {
            shot("road-validation-head");
        }
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// Covers two ways out of the calendar. Saving with no day picked hands over an empty list, which
// counts as an answer; leaving by the left button after picking a day hands over nothing, so the
// earlier answer stands.
TEST_F(ChatRoad, ACalendarLeftWithoutSavingKeepsTheDates) {
    server->scriptJson("/personal/disbookdate", ok(Value::array()));
    auto composer = open<YTChatConsultationViewController>("YTChatConsultationViewController", roadInputs());
    tapOn(byId("date"));
    auto calendar = std::dynamic_pointer_cast<YTCalendarViewController>(nav->topViewController());
    ASSERT_TRUE(calendar);
    settle();
    tapOn(calendar->nav_rightBtn);  // saved with no day: an empty list passes
    settle();
    ASSERT_EQ(nav->topViewController(), composer);
    EXPECT_EQ(textOf(composer->dateLab), "共0天");
    tapOn(byId("date"));
    calendar = std::dynamic_pointer_cast<YTCalendarViewController>(nav->topViewController());
    ASSERT_TRUE(calendar);
    settle();
    tapOn(calendar->cell(20 + 5));
    // The day just picked is not saved, so leaving brings up an alert that has to be confirmed
    // before the composer returns.
    tapOn(calendar->nav_leftBtn);
    press("确定");
    ASSERT_EQ(nav->topViewController(), composer);
    EXPECT_EQ(textOf(composer->dateLab), "共0天");
    // An empty list that was saved is enough to send: no toast stops it, and the sentence simply
    // has no date part. Dates never chosen at all are refused instead.
    tapOn(composer->fasongBtn);
    auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->textMessage, "我计划和1名小伙伴到巴黎去玩。\n");
}

TEST_F(ChatRoad, TheComposerStopsListeningWhenItGoes) {
    auto& nc = NotificationCenter::defaultCenter();
    // Other objects may be listening too, so the checks compare with these starting counts and not
    // with fixed numbers.
    const size_t frameBefore = nc.observerCount(kKeyboardWillChangeFrameNotification);
    const size_t hideBefore = nc.observerCount(kKeyboardWillHideNotification);
    auto composer = open<YTChatConsultationViewController>("YTChatConsultationViewController", roadInputs());
    ASSERT_TRUE(composer);
    EXPECT_EQ(nc.observerCount(kKeyboardWillChangeFrameNotification), frameBefore + 1);
    EXPECT_EQ(nc.observerCount(kKeyboardWillHideNotification), hideBefore + 1);
    // This one recognizer is counted again after the chat, where a second would mean that coming
    // back had installed it twice.
    EXPECT_EQ(composer->view()->gestureRecognizers().size(), 1u);
    // The keyboard lifts the question into sight and lets it down again.
    tapOn(composer->consultTxt);
    settle();
    EXPECT_GE(composer->scrollView->contentOffset().y, 0);
    composer->view()->endEditing(true);
    settle();
    EXPECT_EQ(composer->scrollView->contentOffset().y, 0);
    // A chat pushed over it keeps it listening, once.
    composer->dateArray = std::vector<std::string>{"20260601"};
    tapOn(composer->fasongBtn);
    nav->popViewControllerAnimated(false);
    settle();
    // Still one above the start: an observer added at each appearance without being removed would
    // make it two.
    EXPECT_EQ(nc.observerCount(kKeyboardWillChangeFrameNotification), frameBefore + 1);
    EXPECT_EQ(composer->view()->gestureRecognizers().size(), 1u);
    // Popped, it listens no more even while something still holds it.
    nav->popViewControllerAnimated(false);
    settle();
    EXPECT_EQ(nc.observerCount(kKeyboardWillChangeFrameNotification), frameBefore);
    EXPECT_EQ(nc.observerCount(kKeyboardWillHideNotification), hideBefore);
    EXPECT_TRUE(composer->view()->gestureRecognizers().empty());
}

// Here the composer is removed while a chat lies on top of it, not as the visible page. The weak
// pointer shows whether it is really destroyed; an observer or closure still owning it would keep
// it from expiring.
TEST_F(ChatRoad, TheComposerUnderAChatGoesWithTheStack) {
    auto& nc = NotificationCenter::defaultCenter();
    const size_t frameBefore = nc.observerCount(kKeyboardWillChangeFrameNotification);
    std::weak_ptr<YTChatConsultationViewController> weak;
    {
        // The inner block ends this strong reference before the stack is emptied, since holding it
        // any longer would keep the weak pointer alive by itself.
        auto composer = open<YTChatConsultationViewController>("YTChatConsultationViewController", roadInputs());
        ASSERT_TRUE(composer);
        weak = composer;
        composer->dateArray = std::vector<std::string>{"20260601"};
        tapOn(composer->fasongBtn);
        ASSERT_EQ(top(), "ChatViewController");
    }
    nav->popToRootViewControllerAnimated(false);
    settle();
    // Gives delayed work that might still hold the composer time to run out before the check.
    advance(3);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(nc.observerCount(kKeyboardWillChangeFrameNotification), frameBefore);
    // A keyboard after it has gone reaches nothing of it.
    nc.post(kKeyboardWillChangeFrameNotification, Value::object({{"frameEnd", Value::object({{"y", 300}})}}));
}

}  // namespace
