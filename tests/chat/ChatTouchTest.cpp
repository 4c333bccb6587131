// The chat screen worked with a finger and keys as a person does: a press held
// on the voice button, a long press on a bubble, a tap on the input and typing.

#include <gtest/gtest.h>

#include "chat/ChatFixture.h"
#include "platform/media/Wav.h"
#include "platform/ui/Pasteboard.h"
#include "VoiceTestSupport.h"

using namespace plat;
using chattest::ChatFixture;

namespace {

class ChatTouch : public ChatFixture {
protected:
    // Where a finger would press the view.
    Point middleOf(const ViewPtr& v) {
        std::string error;
        auto p = driver().aimAt(v, error);
        EXPECT_TRUE(p) << error;
        return p.value_or(Point{});
    }
    void toVoiceMode(const std::string& wavPath) {
        ASSERT_TRUE(writeWavFile(wavPath, makeTone(440, 6.0, 8000, 0.6)));
        service("audio", "source", Value::object({{"path", wavPath}}));
        ASSERT_TRUE(tap(ViewQuery::id("styleChangeButton")).ok);
        advance(0.3);
        ASSERT_FALSE(screen->chatToolBar->recordButton->isHidden());
    }
};

TEST_F(ChatTouch, HoldingTheVoiceButtonRecordsAndLettingGoSendsIt) {
    signIn();
    openChat();
    toVoiceMode(dataDir->path() + "/speech.wav");
    auto r = driver().hold(middleOf(screen->chatToolBar->recordButton), 3.2);
    ASSERT_TRUE(r.ok) << r.error;
    idle();
    advance(0);
    ASSERT_EQ(chat().sentMessages().size(), 1u);
    EXPECT_EQ(chat().sentMessages()[0]->kind(), BodyKind::Voice);
    EXPECT_EQ(chat().sentMessages()[0]->firstBody()->duration, 3);
}

TEST_F(ChatTouch, SlidingUpWhileHoldingCancelsTheVoice) {
    signIn();
    openChat();
    toVoiceMode(dataDir->path() + "/speech.wav");
    Point button = middleOf(screen->chatToolBar->recordButton);
    auto indicator = std::dynamic_pointer_cast<DXRecordView>(screen->chatToolBar->recordView);
    ASSERT_TRUE(indicator);
    // Held, then slid up off the button: the hint says letting go cancels.
    window->touchBegin(button);
    advance(2);
    EXPECT_TRUE(indicator->superview());
    for (int i = 1; i <= 10; ++i) window->touchMove({button.x, button.y - 10.0 * i});
    EXPECT_EQ(indicator->textLabel->text(), "松开手指,取消发送");
    window->touchEnd({button.x, button.y - 100});
    advance(1);
    idle();
    advance(0);
    EXPECT_FALSE(indicator->superview());
    EXPECT_TRUE(chat().sentMessages().empty());
    // The same through the driver's hold with a slide.
    ASSERT_TRUE(driver().hold(button, 2, Point{button.x, button.y - 100}).ok);
    idle();
    advance(0);
    EXPECT_TRUE(chat().sentMessages().empty());
}

// A finger slides a little while it talks: kept on the button within the
// reach around it, the voice is sent.
TEST_F(ChatTouch, AShortSlideWhileHoldingStillSendsTheVoice) {
    signIn();
    openChat();
    toVoiceMode(dataDir->path() + "/speech.wav");
    auto record = screen->chatToolBar->recordButton;
    Point button = middleOf(record);
    const double above = button.y - record->convertPoint(Point{0, 0}, nullptr).y + 14;
    ASSERT_TRUE(driver().hold(button, 2.2, Point{button.x, button.y - above}).ok);
    idle();
    advance(0);
    ASSERT_EQ(chat().sentMessages().size(), 1u) << "ended 14 points above the button";
    EXPECT_EQ(chat().sentMessages()[0]->kind(), BodyKind::Voice);
}

// A finger that drifts while it talks, sideways as much as up or down: the
// press stays the button's until it lifts (no swipe back begins from it and
// the chat stays), lifted on the button the voice is sent, lifted off it the
// recording is cancelled. While the finger is on the button it reads "松开发送".
TEST_F(ChatTouch, AHoldThatDriftsAnyWaySendsOnTheButtonAndCancelsOffIt) {
    signIn();
    openChat();
    toVoiceMode(dataDir->path() + "/speech.wav");
    auto record = screen->chatToolBar->recordButton;
    const Point button = middleOf(record);
    struct Case {
        const char* what;
        Point by;
        bool sent;
    };
    const Case cases[] = {
        {"right 30", {30, 0}, true},   {"left 30", {-30, 0}, true},    {"down 20", {0, 20}, true},
        {"right 250", {250, 0}, false}, {"left 250", {-250, 0}, false}, {"down 100", {0, 100}, false},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        window->touchBegin(button);
        advance(2);
        for (int i = 1; i <= 10; ++i) {
            advance(0.03);
            window->touchMove({button.x + c.by.x * i / 10, button.y + c.by.y * i / 10});
            if (i == 3) EXPECT_EQ(record->currentTitle(), "松开发送") << "the finger is still on it";
        }
        EXPECT_EQ(record->currentTitle(), c.sent ? "松开发送" : "按住说话");
        EXPECT_EQ(nav->topViewController(), screen) << "no swipe back began";
        EXPECT_EQ(screen->view()->frame().x(), 0);
        window->touchEnd({button.x + c.by.x, button.y + c.by.y});
        advance(1);
        idle();
        advance(0);
        EXPECT_EQ(nav->topViewController(), screen);
        EXPECT_EQ(record->currentTitle(), "按住说话");
        if (c.sent) ++sent;
        ASSERT_EQ(chat().sentMessages().size(), sent);
        if (c.sent) EXPECT_EQ(chat().sentMessages().back()->kind(), BodyKind::Voice);
    }
    // The same through the driver's hold with a slide to the right.
    ASSERT_TRUE(driver().hold(button, 2.2, Point{button.x + 30, button.y}).ok);
    idle();
    advance(0);
    EXPECT_EQ(chat().sentMessages().size(), sent + 1);
    EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(ChatTouch, ALongPressOnABubbleOffersCopyAndCopyFillsThePasteboard) {
    signIn();
    openChat();
    partnerSays("明天九点在酒店门口见");
    auto cell = cellOf(lastRow());
    ASSERT_TRUE(cell);
    auto r = driver().hold(middleOf(cell->bubbleView), 0.8);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_TRUE(driver().find(ViewQuery::id("editMenu"))) << "the menu shows after the press";
    ASSERT_TRUE(tap(ViewQuery::text("复制")).ok);
    EXPECT_EQ(Pasteboard::general().string(), "明天九点在酒店门口见");
    EXPECT_FALSE(driver().find(ViewQuery::id("editMenu")));
    // A short press is no long press: no menu.
    ASSERT_TRUE(driver().hold(middleOf(cellOf(lastRow())->bubbleView), 0.2).ok);
    EXPECT_FALSE(driver().find(ViewQuery::id("editMenu")));
}

// The menu stays put on screen while the list moves, so it goes when the
// finger acts elsewhere or the list scrolls: never left beside another bubble,
// where "删除" would delete the first one off screen.
TEST_F(ChatTouch, TheMenuGoesOnATapElsewhereAndWhenTheListScrolls) {
    signIn();
    openChat();
    for (int i = 0; i < 15; ++i) partnerSays("第" + std::to_string(i) + "条");
    const size_t rows = screen->dataSource().size();
    auto press = [&] {
        auto r = driver().hold(middleOf(cellOf(lastRow())->bubbleView), 0.8);
        ASSERT_TRUE(r.ok) << r.error;
        settle();
        ASSERT_TRUE(driver().find(ViewQuery::text("删除")));
    };
    struct Case {
        std::string what;
        std::function<void()> act;
    };
    const std::vector<Case> cases = {
        {"a tap elsewhere", [&] { ASSERT_TRUE(driver().tapAt({160, 150}).ok); }},
        {"the wheel", [&] { ASSERT_TRUE(driver().wheel({160, 250}, 0, -120).ok); }},
        {"a drag of the list", [&] { ASSERT_TRUE(driver().drag({160, 200}, {160, 350}, 0.5).ok); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen->tableView->setContentOffset(screen->tableView->maxContentOffset());
        settle();
        press();
        c.act();
        settle();
        EXPECT_FALSE(driver().find(ViewQuery::id("editMenu")));
        EXPECT_FALSE(driver().find(ViewQuery::text("删除")));
    }
    EXPECT_EQ(screen->dataSource().size(), rows) << "nothing deleted";
    // Shown again, "删除" deletes the bubble it was opened on.
    screen->tableView->setContentOffset(screen->tableView->maxContentOffset());
    settle();
    press();
    ASSERT_TRUE(tap(ViewQuery::text("删除")).ok);
    EXPECT_EQ(screen->dataSource().size(), rows - 1);
    EXPECT_EQ(screen->dataSource().back().model->content, "第13条");
    // A press while typing: the keyboard goes and the menu stays over its bubble.
    ASSERT_TRUE(driver().tap(screen->chatToolBar->inputTextView).ok);
    advance(0.3);
    ASSERT_TRUE(screen->chatToolBar->inputTextView->isFirstResponder());
    press();
    advance(1);
    settle();
    ASSERT_TRUE(driver().find(ViewQuery::id("editMenu")));
    const Rect bar = driver().find(ViewQuery::id("editMenu"))->convertRect({0, 0, 1, 1}, nullptr);
    const Rect bubble = cellOf(lastRow())->bubbleView->convertRect(cellOf(lastRow())->bubbleView->bounds(), nullptr);
    EXPECT_NEAR(bar.y() + MenuController::kHeight + 4, bubble.y(), 12) << "just above the bubble";
}

TEST_F(ChatTouch, ATapOnTheInputGivesItTheKeyboardAndTypingNeedsNoTarget) {
    signIn();
    openChat();
    auto input = screen->chatToolBar->inputTextView;
    auto r = driver().tap(input);
    ASSERT_TRUE(r.ok) << r.error;
    advance(0.3);
    ASSERT_TRUE(input->isFirstResponder()) << "the screen's tap-outside handler leaves the input alone";
    ASSERT_TRUE(driver().type("我们几点出发？").ok);
    EXPECT_EQ(input->text(), "我们几点出发？");
    ASSERT_TRUE(driver().key("Return").ok);
    advance(0);
    ASSERT_EQ(chat().sentMessages().size(), 1u);
    EXPECT_EQ(chat().sentMessages()[0]->firstBody()->text, "我们几点出发？");
    // A tap on the messages outside the input puts the keyboard away.
    ASSERT_TRUE(driver().tapAt({160, 200}).ok);
    advance(0.3);
    EXPECT_FALSE(input->isFirstResponder());
}

}  // namespace
