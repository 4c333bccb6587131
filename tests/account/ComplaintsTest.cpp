/*
 * Drives the complaints form with simulated taps, typing and pasting, and checks what it sends,
 * which toasts it shows and how it is laid out. The fixture signs in and pushes a new form before
 * each test. From there a test fills in the form through driver and calls submit(), which closes
 * the keyboard, taps the button and waits for the work to end. An answer for /complain/add has to
 * be scripted before the submission that needs it. Outcomes are read from the recorded requests,
 * from toasts() and from the form's own fields.
 */
#include <gtest/gtest.h>

#include "account/ScreenStackFixture.h"
#include "account/YTComplaintsViewController.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Keyboard.h"

using namespace plat;

namespace {

class Complaints : public accounttest::ScreenStackTest {
protected:
    void SetUp() override {
        ScreenStackTest::SetUp();
        signIn();
        screen = push(std::make_shared<YTComplaintsViewController>());
    }
    void TearDown() override {
        // The fixture's hold on the form goes before the base class takes down what the form was
        // running on.
        screen.reset();
        ScreenStackTest::TearDown();
    }
    // The kind buttons carry consecutive tags, so index 0 is "建议" and index 5 is "其他". The result
    // is null when no button has that tag, and selection() dereferences it unchecked.
    ButtonPtr kind(int i) {
        return std::dynamic_pointer_cast<Button>(
            screen->view()->viewWithTag(YTComplaintsViewController::kFirstKindTag + i));
    }
    // Reads all six buttons in tag order, so comparing the whole vector also catches a second
    // button left selected.
    std::vector<bool> selection() {
        std::vector<bool> out;
        for (int i = 0; i < 6; ++i)
            out.push_back(kind(i)->isSelected());
        return out;
    }
    // An ASSERT in a helper ends only the helper: if the button isn't found, the failure is
    // recorded but the calling test carries on.
    void submit() {
        // A tap beside the form closes the keyboard, which hides the button.
        driver.tapAt({160, 540});
        EXPECT_FALSE(Keyboard::shared().isVisible());
        auto t = driver.tap(ViewQuery::text("提交"));
        ASSERT_TRUE(t) << t.error;
        idle();
    }
    std::string counter() { return screen->zishuLab->text(); }

    std::shared_ptr<YTComplaintsViewController> screen;
};

TEST_F(Complaints, EachKindSendsItsCodeAndTheTextAsTyped) {
    const std::vector<std::pair<std::string, std::string>> kinds = {{"建议", "1"},       {"小9服务问题", "2"},
                                                                    {"隐形购物", "3"},   {"对当地不熟悉", "4"},
                                                                    {"不文明内容", "5"}, {"其他", "6"}};
    // Scripted once, this answer serves all six submissions of the loop.
    server->scriptJson("/complain/add", ok(Value()));
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (i > 0) {
            // A sent form goes: each kind is sent from a form of its own.
            advance(2);
            settle();
            // Without this check a form that failed to close would go unnoticed, as the next one
            // is simply pushed on top of it.
            ASSERT_EQ(top(), root);
            screen = push(std::make_shared<YTComplaintsViewController>());
        }
        // The blanks at both ends are there to show that the form sends the text untrimmed.
        driver.type(" 导游迟到 ", screen->txtView);
        auto t = driver.tap(ViewQuery::text(kinds[i].first));
        ASSERT_TRUE(t) << kinds[i].first;
        // Ties the title to its place: "隐形购物" is at index 2, so it must carry kFirstKindTag + 2,
        // and below it must send type "3".
        EXPECT_EQ(t.target->tag(), YTComplaintsViewController::kFirstKindTag + int64_t(i));
        submit();
        auto sent = server->requestsTo("/complain/add");
        // The server's record grows across the forms, so after pass i it holds i + 1 requests and
        // sent[i] is the newest.
        ASSERT_EQ(sent.size(), i + 1);
        EXPECT_EQ(sent[i].queryParam("agent"), agent());
        // Compares the whole object, so a missing, renamed or additional field fails as well as a
        // wrong value.
        EXPECT_EQ(plainText(sent[i]), Value::object({{"type", kinds[i].second}, {"comtent", " 导游迟到 "}}));
    }
}

TEST_F(Complaints, OnlyOneKindIsChosenAndTappingItAgainClearsTheChoice) {
    driver.tap(ViewQuery::text("建议"));
    driver.tap(ViewQuery::text("其他"));
    EXPECT_EQ(selection(), (std::vector<bool>{false, false, false, false, false, true}));
    // The code follows the last tap: "其他" is the sixth kind and leaves "6", with nothing remaining
    // of the "1" from "建议".
    EXPECT_EQ(screen->categoryStr, "6");

    driver.tap(ViewQuery::text("其他"));
    EXPECT_EQ(selection(), std::vector<bool>(6, false));
    EXPECT_EQ(screen->categoryStr, "");
    // With text in place, the missing kind is the one thing left that can stop the submission.
    driver.type("内容", screen->txtView);
    submit();
    EXPECT_EQ(toasts(), std::vector<std::string>{"请选择投诉与建议的类型"});
    EXPECT_EQ(server->requestsTo("/complain/add").size(), 0u);
}

// With both inputs missing, only the toast about the kind appears, which proves that the kind is
// checked first. Once a kind is chosen, the same tap gets as far as the check on the text.
TEST_F(Complaints, TheChecksRunInOrderAndABlankTextCountsAsText) {
    submit();
    EXPECT_EQ(toasts(), std::vector<std::string>{"请选择投诉与建议的类型"});
    // toasts() is compared as a whole list, so the first message has to be gone before the next
    // submission.
    toastsGone();
    driver.tap(ViewQuery::text("隐形购物"));
    submit();
    EXPECT_EQ(toasts(), std::vector<std::string>{"请选择投诉与建议的内容"});
    toastsGone();
    EXPECT_EQ(server->requestsTo("/complain/add").size(), 0u);

    server->scriptJson("/complain/add", ok(Value()));
    // Three blanks pass the check that an empty text fails, and they reach the server as three
    // blanks.
    driver.type("   ", screen->txtView);
    submit();
    ASSERT_EQ(server->requestsTo("/complain/add").size(), 1u);
    EXPECT_EQ(plainText(server->requestsTo("/complain/add")[0])["comtent"].stringValue(), "   ");
}

TEST_F(Complaints, ASuccessToastsAndClosesTheFormASecondLater) {
    server->scriptJson("/complain/add", ok(Value()));
    driver.tap(ViewQuery::text("建议"));
    driver.type("很好", screen->txtView);
    submit();
    EXPECT_EQ(toasts(), std::vector<std::string>{"提交成功"});
    // The form must still be on top while the success toast shows; it closes only after the clock
    // is moved on below.
    EXPECT_EQ(top(), screen);
    advance(0.4);
    settle();
    EXPECT_EQ(top(), root);
}

TEST_F(Complaints, AFailureShowsTheMessageAndKeepsTheForm) {
    server->script("/complain/add", {200, {}, failure("0500", "提交失败")});
    driver.tap(ViewQuery::text("其他"));
    driver.type("意见", screen->txtView);
    submit();
    EXPECT_EQ(toasts(), std::vector<std::string>{"提交失败"});
    // This is the same wait after which a successful form has closed in the first test, so a form
    // still on top isn't merely about to close.
    advance(2);
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(screen->txtView->text(), "意见");
    EXPECT_EQ(screen->categoryStr, "6");
}

TEST_F(Complaints, ALapsedSessionSendsTheFormAgainWithoutASecondTap) {
    // The answers are used in order: the first submission meets the lapsed session, and the one
    // repeated after the login succeeds.
    server->scriptSequence("/complain/add", {{200, {}, failure("0107", "会话失效")}, {200, {}, ok(Value()).toJson()}});
    server->scriptJson("/login", loginAnswer());
    driver.tap(ViewQuery::text("建议"));
    driver.type("再来", screen->txtView);
    submit();
    EXPECT_EQ(paths(), (std::vector<std::string>{"/complain/add", "/login", "/complain/add"}));
    // Index 1 is the repeated request, which must carry the same kind and text as the user
    // entered.
    EXPECT_EQ(plainText(server->requestsTo("/complain/add")[1]), Value::object({{"type", "1"}, {"comtent", "再来"}}));
    EXPECT_EQ(toasts(), std::vector<std::string>{"提交成功"});
}

TEST_F(Complaints, TheCounterAndThePlaceholderFollowTheText) {
    EXPECT_EQ(counter(), "还可以输入200字");
    // An untouched form is checked against kPlaceholderFirst, one that was filled and emptied
    // again against kPlaceholder.
    EXPECT_EQ(screen->txtLab->text(), YTComplaintsViewController::kPlaceholderFirst);
    driver.type("ab", screen->txtView);
    EXPECT_EQ(counter(), "还可以输入198字");
    EXPECT_EQ(screen->txtLab->text(), "");
    screen->txtView->deleteBackward();
    screen->txtView->deleteBackward();
    EXPECT_EQ(counter(), "还可以输入200字");
    EXPECT_EQ(screen->txtLab->text(), YTComplaintsViewController::kPlaceholder);
}

// One paste: the text put in, the part that must remain, and the counter label expected
// afterwards.
struct PasteCase {
    std::string text;
    std::string kept;
    std::string counter;
};

// The limit of 200 counts UTF-16 units, and an emoji takes two. After 199 letters only one unit is
// free, so the emoji is dropped whole and the counter shows 1. After 198 letters it fits exactly,
// and a following "b" is cut.
TEST_F(Complaints, PastedTextIsCutToTheLimitWithoutSplittingAnEmoji) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    const std::vector<PasteCase> cases = {
        {std::string(250, 'a'), std::string(200, 'a'), "还可以输入0字"},
        {std::string(199, 'a') + emoji, std::string(199, 'a'), "还可以输入1字"},
        {std::string(198, 'a') + emoji + "b", std::string(198, 'a') + emoji, "还可以输入0字"},
        {std::string(198, 'a') + emoji, std::string(198, 'a') + emoji, "还可以输入0字"},
    };
    for (auto& c : cases) {
        // Emptying the field gives each case the full 200 units; text left from the case before
        // would use up the room.
        screen->txtView->setText("");
        ASSERT_TRUE(driver.paste(c.text, screen->txtView));
        // The number printed on failure is in UTF-8 bytes, where the emoji counts four: 198
        // letters and an emoji print as 202.
        EXPECT_EQ(screen->txtView->text(), c.kept) << c.text.size();
        EXPECT_TRUE(isValidUtf8(screen->txtView->text()));
        EXPECT_EQ(counter(), c.counter);
    }
}

TEST_F(Complaints, ALineBreakClosesTheKeyboardAndAddsNothing) {
    driver.type("ab", screen->txtView);
    ASSERT_TRUE(screen->txtView->isFirstResponder());
    driver.type("\n", screen->txtView);
    EXPECT_EQ(screen->txtView->text(), "ab");
    EXPECT_FALSE(screen->txtView->isFirstResponder());
    EXPECT_FALSE(Keyboard::shared().isVisible());
}

}  // namespace

namespace {

// The top edge stays at 64 and only the height changes: 568 less the keyboard's 216 less 64 leaves
// 288, the figure used in the offset below. Without the keyboard the height is 504, which reaches
// down to 568 again.
TEST_F(Complaints, TheFormMakesRoomForTheKeyboardAndTakesItBack) {
    ASSERT_EQ(screen->scrollView->frame(), (Rect{0, 64, 320, 504}));
    ASSERT_TRUE(driver.tap(screen->txtView));
    ASSERT_TRUE(Keyboard::shared().isVisible());
    EXPECT_EQ(screen->scrollView->frame(), (Rect{0, 64, 320, 568 - 216 - 64}));
    advance(1);
    // Content height less the new height less 100 on a tall screen.
    EXPECT_DOUBLE_EQ(screen->scrollView->contentOffset().y,
                     std::max(0.0, screen->scrollView->contentSize().height - 288 - 100));

    driver.tapAt({160, 540});
    EXPECT_FALSE(Keyboard::shared().isVisible());
    EXPECT_EQ(screen->scrollView->frame(), (Rect{0, 64, 320, 504}));
}

TEST_F(Complaints, WithADesktopKeyboardTheFormStaysAndSubmitStaysInSight) {
    Keyboard::setHeight(0);
    auto submit = driver.find(ViewQuery::text("提交"));
    ASSERT_TRUE(submit);
    // Taken before the text view gets the focus, so that the last check can show the button hasn't
    // moved.
    const Rect before = submit->convertRect(submit->bounds(), nullptr);
    ASSERT_TRUE(driver.tap(screen->txtView));
    advance(1);
    // No target is named: the tap above has already given the text view the focus.
    ASSERT_TRUE(driver.type("导游迟到了"));
    EXPECT_EQ(screen->scrollView->frame(), (Rect{0, 64, 320, 504}));
    EXPECT_EQ(screen->scrollView->contentOffset().y, 0);
    ASSERT_TRUE(driver.find(ViewQuery::text("提交"))) << "the button a person clicks next still shows";
    EXPECT_EQ(submit->convertRect(submit->bounds(), nullptr), before);
}

}  // namespace
