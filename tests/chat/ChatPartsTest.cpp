// The chat's parts on their own: row heights and bubble sizes, the input
// bar's growth, limit and delete key, the read manager's play state and the
// alert with a completion.

#include <gtest/gtest.h>

#include "chat/ChatEmoticons.h"
#include "chat/ChatFixture.h"
#include "chat/ChatHelpers.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"
#include "ui/UiFixture.h"

using namespace plat;
using chattest::ChatFixture;

namespace {

// Sets only the three fields the tests choose by and leaves the rest at their defaults. The type
// numbers used below are 1 for text, 2 for a picture, 4 for a location and 5 for a voice; 0 and 9
// stand for types without a bubble or a kind of their own.
MessageModel model(int type, bool sender, int messageType = 0) {
    MessageModel m;
    m.type = type;
    m.isSender = sender;
    m.messageType = messageType;
    return m;
}

TEST(ChatRows, HeightsFollowTheBubbleAndTheAvatar) {
    struct Case {
        const char* name;
        MessageModel m;
        double height;
    };
    // The row height of a picture comes from its size, so the size goes into the model before the
    // height is asked for.
    auto picture = [](double w, double h, bool sender, int group = 0) {
        auto m = model(2, sender, group);
        m.size = {w, h};
        return m;
    };
    // A portrait picture of 480x640 is 120 high once scaled; 16 for the bubble, 25 and 8 more make
    // 169. The landscape one scales to 480 * 120 / 640 = 90, then 90 + 16 + 25 = 131, which beats
    // the minimum of 50, and with 8 the row is 139.
    const Case cases[] = {
        {"voice", model(5, true), 74},
        {"portrait picture", picture(480, 640, false), 169},
        {"portrait picture in a group", picture(480, 640, false, 1), 169},
        {"landscape picture", picture(640, 480, true), 8 + std::max(50.0, std::floor(480 * 120.0 / 640 + 16) + 25)},
        {"location", model(4, false), 144},
        {"no bubble", model(0, true), 73},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(IMChatViewCell::tableViewHeightForRowWithObject(c.m), c.height) << c.name;
        // The base row answers its own height, whatever the message.
        EXPECT_DOUBLE_EQ(IMChatViewBaseCell::tableViewHeightForRowWithObject(c.m), 48) << c.name;
    }
}

// The more panel offers the album and the camera, whatever its type; its
// location and call buttons are never made.
TEST(ChatMorePanel, TwoButtonsWhateverTheTypeAndNoOthers) {
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        auto host = std::make_shared<View>(Rect{0, 0, 320, 200});
        auto more = std::make_shared<DXChatBarMoreView>(Rect{0, 46, 320, 80}, type);
        host->addSubview(more);
        ASSERT_TRUE(more->photoButton);
        ASSERT_TRUE(more->takePicButton);
        EXPECT_EQ(more->photoButton->frame(), (Rect{90, 15, 50, 50}));
        EXPECT_EQ(more->takePicButton->frame(), (Rect{180, 15, 50, 50}));
        EXPECT_EQ(more->photoButton->currentImage()->name(), "chat_icon11");
        EXPECT_EQ(more->takePicButton->currentImage()->name(), "chat_icon22");
        EXPECT_EQ(more->subviews().size(), 2u);
        // The pointers are joined with "or", so this holds only while all four are null.
        EXPECT_FALSE(more->locationButton || more->videoButton || more->audioCallButton || more->videoCallButton);
        more->setupSubviewsForType(type);
        EXPECT_EQ(more->subviews().size(), 2u) << "built once";
        // No delegate: a tap does nothing.
        more->photoButton->sendActionsForControlEvents(TouchUpInside);
    }
}

// A type without a kind of its own, such as 9, gives an identifier that stops after the side.
TEST(ChatRows, IdentifiersNameSideAndKind) {
    EXPECT_EQ(IMChatViewCell::cellIdentifierForMessageModel(model(1, true)), "MessageCellSenderText");
    EXPECT_EQ(IMChatViewCell::cellIdentifierForMessageModel(model(5, false)), "MessageCellReceiverAudio");
    EXPECT_EQ(IMChatViewCell::cellIdentifierForMessageModel(model(9, false)), "MessageCellReceiver");
}

TEST(ChatBubbles, ClosingPunctuationNeverStartsALine) {
    const Font font = IMChatTextBubbleView::textLabelFont();
    // The width of one Chinese character is the unit here, so the expected lines follow from the
    // font instead of from fixed point values.
    const double one = EmoticonLabel::measure("字", font, 0, 0).width;
    // A line holds exactly ten characters; the eleventh is the full stop.
    const double width = one * 10 + 1;
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // In the first case ten characters fill the line and the full stop would start the next one,
    // so the break moves back by one and "十" goes down with it. In the last case the character
    // before the break is itself a mark, so the break stays and the second full stop stands alone.
    const std::vector<Case> cases = {
        {"一二三四五六七八九十。", {"一二三四五六七八九", "十。"}},
        {"一二三四五六七八九十，好", {"一二三四五六七八九", "十，好"}},
        {"一二三四五六七八九十好", {"一二三四五六七八九十", "好"}},
        {"一二三四五六七八九。。", {"一二三四五六七八九。", "。"}},  // a mark is never carried down
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto label = std::make_shared<EmoticonLabel>();
        label->font = font;
        label->lineSpacing = 0;
        label->setFrame({0, 0, width, 200});
        // Font, spacing and width are set before the text, and no layout pass is asked for before
        // the lines are read. The test therefore relies on this call building the lines at once
        // from those settings.
        label->setEmojiText(c.text);
        std::vector<std::string> lines;
        // Each line of text is a Label among the subviews, and their order is taken as the order
        // of the lines. Subviews of another type are skipped.
        for (const auto& v : label->subviews())
            if (auto l = std::dynamic_pointer_cast<Label>(v)) lines.push_back(l->text());
        EXPECT_EQ(lines, c.lines);
        const double lh = EmoticonLabel::measure("字", font, 0, 0).height;
        // Measuring has to agree with the lines actually built. It gets the same width and the
        // same zero spacing, so the height is the number of lines times one line's height, rounded
        // up once for the product.
        EXPECT_EQ(EmoticonLabel::measure(c.text, font, width, 0).height, std::ceil(c.lines.size() * lh));
    }
    // That is the text bubble's mode; a label breaking by character breaks inside words too.
    EXPECT_EQ(IMChatTextBubbleView::textLabelLineBreakModel(), LineBreakMode::WordWrap);
    EXPECT_EQ(IMChatTextBubbleView().textLabel->lineBreakMode, LineBreakMode::WordWrap);
    auto label = std::make_shared<EmoticonLabel>();
    label->font = font;
    label->lineSpacing = 0;
    // A line holds twenty Latin characters, and breaking by character fills it completely:
    // "hello", a blank, "wonderful", a blank and "worl" make 5 + 1 + 9 + 1 + 4 = 20, which leaves
    // the "d".
    label->lineBreakMode = LineBreakMode::CharWrap;
    label->setFrame({0, 0, width, 200});
    label->setEmojiText("hello wonderful world");
    std::vector<std::string> lines;
    for (const auto& v : label->subviews())
        if (auto l = std::dynamic_pointer_cast<Label>(v)) lines.push_back(l->text());
    EXPECT_EQ(lines, (std::vector<std::string>{"hello wonderful worl", "d"}));
}

TEST(ChatBubbles, LinesBreakBetweenWordsAndInsideOnlyAWordWiderThanALine) {
    const Font font = IMChatTextBubbleView::textLabelFont();
    const double one = EmoticonLabel::measure("字", font, 0, 0).width;
    // Ten Chinese characters or twenty Latin ones to a line.
    const double width = one * 10 + 1;
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // Counted in Latin widths, a line has 20. Seven Chinese characters take 14 and "newcomer2"
    // needs 9, so the word goes down whole. The alphabet needs 26 and fits no line, so it is cut
    // where the line is full: after "t" alone, or after "p" when "see " has already used 4.
    const std::vector<Case> cases = {
        {"欢迎你来到这里newcomer2朋友", {"欢迎你来到这里", "newcomer2朋友"}},
        {"hello wonderful world", {"hello wonderful", "world"}},  // the blank at the break goes
        {"一二三四五六七八九 longword", {"一二三四五六七八九", "longword"}},
        {"abcdefghijklmnopqrstuvwxyz", {"abcdefghijklmnopqrst", "uvwxyz"}},
        {"see abcdefghijklmnopqrstuvwxyz", {"see abcdefghijklmnop", "qrstuvwxyz"}},
        {"一二三四五六七八九十一二", {"一二三四五六七八九十", "一二"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto label = std::make_shared<EmoticonLabel>();
        label->font = font;
        label->lineSpacing = 0;
        label->setFrame({0, 0, width, 200});
        label->setEmojiText(c.text);
        std::vector<std::string> lines;
        for (const auto& v : label->subviews())
            if (auto l = std::dynamic_pointer_cast<Label>(v)) lines.push_back(l->text());
        EXPECT_EQ(lines, c.lines);
        const double lh = EmoticonLabel::measure("字", font, 0, 0).height;
        EXPECT_EQ(EmoticonLabel::measure(c.text, font, width, 0).height, std::ceil(c.lines.size() * lh));
    }
    // That is the text bubble's mode; a label breaking by character breaks inside words too.
    EXPECT_EQ(IMChatTextBubbleView::textLabelLineBreakModel(), LineBreakMode::WordWrap);
    EXPECT_EQ(IMChatTextBubbleView().textLabel->lineBreakMode, LineBreakMode::WordWrap);
    auto label = std::make_shared<EmoticonLabel>();
    label->font = font;
    label->lineSpacing = 0;
    // Text and width are those of the second case above, so the different lines come from the
    // break mode alone.
    label->lineBreakMode = LineBreakMode::CharWrap;
    label->setFrame({0, 0, width, 200});
    label->setEmojiText("hello wonderful world");
    std::vector<std::string> lines;
    for (const auto& v : label->subviews())
        if (auto l = std::dynamic_pointer_cast<Label>(v)) lines.push_back(l->text());
    EXPECT_EQ(lines, (std::vector<std::string>{"hello wonderful worl", "d"}));
}

TEST(ChatBubbles, PictureSizesKeepTheLongerSideAt120) {
    // The longer side is scaled to 120, then the bubble adds 21 to the width and 16 to the height:
    // 640x480 becomes 120x90 and then 141x106. A picture with a zero side has no usable ratio and
    // gets the bubble of a square one, 141x136.
    struct Case {
        Size picture, bubble;
    } cases[] = {{{640, 480}, {141, 106}}, {{480, 640}, {111, 136}}, {{300, 300}, {141, 136}}, {{0, 50}, {141, 136}}};
    for (const auto& c : cases) {
        auto bubble = std::make_shared<IMChatImageBubbleView>();
        auto m = std::make_shared<MessageModel>(model(2, true));
        m->size = c.picture;
        bubble->setModel(m);
        Size s = bubble->sizeThatFits({});
        EXPECT_DOUBLE_EQ(s.width, c.bubble.width) << c.picture.width << "x" << c.picture.height;
        EXPECT_DOUBLE_EQ(s.height, c.bubble.height) << c.picture.width << "x" << c.picture.height;
    }
    auto loc = std::make_shared<IMChatLocationBubbleView>();
    auto m = std::make_shared<MessageModel>(model(4, false));
    m->address = "站";
    loc->setModel(m);
    EXPECT_DOUBLE_EQ(loc->sizeThatFits({}).width, 116);
    m->address = std::string(200, 'x');
    // The same model object goes in again with a new address, so setModel must take up a change
    // inside an object it already holds. Two hundred characters widen the bubble by only 35 points
    // over a single one.
    loc->setModel(m);
    EXPECT_DOUBLE_EQ(loc->sizeThatFits({}).width, 151);
}

TEST(ChatBubbles, ALongAddressWrapsOntoASecondLineInsideTheMap) {
    auto loc = std::make_shared<IMChatLocationBubbleView>();
    auto m = std::make_shared<MessageModel>(model(4, false));
    m->address = "日本东京都涩谷区道玄坂二丁目二十四番地一号涩谷站前";
    loc->setModel(m);
    const Size size = loc->sizeThatFits({});
    // The bubble gets exactly the size it asked for, and the layout pass then places the label and
    // the map. The frames read below mean nothing before that.
    loc->setFrame({0, 0, size.width, size.height});
    loc->layoutIfNeeded();
    const Rect label = loc->addressLabel->frame();
    const Rect map = loc->locationImageView->bounds();
    const double line = textMeasurer().lineHeight(loc->addressLabel->font);
    // Wider than one line, so two lines are wanted, and the label has room for both.
    EXPECT_GT(textMeasurer().measure(m->address, loc->addressLabel->font, 0, 1, 0, false).width, label.width());
    EXPECT_GE(label.height(), 2 * line);
    EXPECT_DOUBLE_EQ(label.maxY(), map.height() - 5) << "the bottom stays where it was";
    // With its bottom fixed, the label grows upward when it takes a second line, so its top is the
    // edge that could leave the map.
    EXPECT_GE(label.y(), 0);
}

// bar() goes through the chat screen, so each test signs in and opens the chat before calling it.
class ChatInputBar : public ChatFixture {
protected:
    std::shared_ptr<DXMessageToolBar> bar() { return screen->chatToolBar; }
};

TEST_F(ChatInputBar, GrowsWithItsTextUpToItsLimitAndKeepsItsBottom) {
    signIn();
    openChat();
    auto field = bar()->inputTextView;
    ASSERT_TRUE(tapOn(field));
    advance(0.3);
    // Both values are taken with the keyboard up. H() then includes the keyboard's room as well as
    // the input row, so later differences come from the text alone.
    double bottom = bar()->endY();
    double oneLine = bar()->H();
    ASSERT_TRUE(driver().paste("一行\n二行\n三行", field).ok);
    advance(0);
    EXPECT_GT(bar()->H(), oneLine);
    EXPECT_DOUBLE_EQ(bar()->endY(), bottom);
    // Newlines inside a paste stay in the text as line breaks, while the single one typed below
    // sends the message.
    ASSERT_TRUE(driver().paste("\n四\n五\n六\n七\n八\n九", field).ok);
    advance(0);
    // The row grows by as much as the field does. From 36 up to the limit of 100 that is 64, so a
    // row of 46 ends at 110 at most.
    EXPECT_LE(bar()->toolbarView->H(), 46 + (100 - 36));
    // The table gives up what the bar takes, and the bar's whole height counts, keyboard room
    // included.
    EXPECT_DOUBLE_EQ(screen->tableView->H(), screen->view()->H() - bar()->H() - 64);
    // Sending empties the field and the bar shrinks back.
    ASSERT_TRUE(driver().type("\n", field).ok);
    advance(0);
    EXPECT_EQ(field->text(), "");
    EXPECT_DOUBLE_EQ(bar()->toolbarView->H(), 46);
}

TEST_F(ChatInputBar, TheFieldsHeightLimitIsNeverAbove100) {
    signIn();
    openChat();
    auto field = bar()->inputTextView;
    EXPECT_GT(bar()->version, 0) << "the system's version, read when the bar is made";
    struct Case {
        double set, kept;
    };
    // Nine lines need more than 100 points: the row stops at the limit.
    std::vector<double> rowHeights;
    // The limit of 100 comes first because its row height is the measure for the other two passes.
    for (const Case& c : {Case{100, 100}, Case{150, 100}, Case{60, 60}}) {
        bar()->setMaxTextInputViewHeight(c.set);
        EXPECT_EQ(bar()->maxTextInputViewHeight(), c.kept) << c.set;
        field->setText("");
        // The bar is told of the emptied field by hand, so each pass starts from an empty row and
        // not from the height the previous one left.
        bar()->textViewDidChange(*field);
        ASSERT_TRUE(driver().paste("一\n二\n三\n四\n五\n六\n七\n八\n九", field).ok);
        advance(0);
        rowHeights.push_back(bar()->toolbarView->H());
    }
    EXPECT_EQ(rowHeights[1], rowHeights[0]) << "150 is kept as 100";
    // A limit lower by 100 - 60 = 40 must reach the row undiminished, as the space around the
    // field does not change.
    EXPECT_EQ(rowHeights[2], rowHeights[0] - 40) << "60 stops the row 40 points lower";
}

TEST_F(ChatInputBar, TheKeyboardsRoomFollowsItsOwnAnimation) {
    signIn();
    openChat();
    ASSERT_TRUE(tapOn(bar()->inputTextView));
    bool found = false;
    // Looked at right after the tap, before any time passes, while the animation is still running.
    for (const auto& a : bar()->runningAnimations())
        if (a.key == "frame") {
            found = true;
            EXPECT_DOUBLE_EQ(a.duration, Keyboard::kAnimationDuration);
        }
    EXPECT_TRUE(found) << "the bar moves up with the keyboard";
    advance(0.3);
    EXPECT_DOUBLE_EQ(bar()->H(), 46 + Keyboard::height());
    // The same step asked for directly: a keyboard going away takes the room back.
    const Size screen = Screen::size();
    // The end frame starts at the screen's full height, so it lies wholly below the visible area;
    // that is what marks the keyboard as leaving. The local "screen" hides the fixture's member
    // here, but bar() still uses the member.
    bar()->willShowKeyboardFromFrame({0, screen.height - Keyboard::height(), screen.width, Keyboard::height()},
                                     {0, screen.height, screen.width, Keyboard::height()});
    EXPECT_DOUBLE_EQ(bar()->H(), 46);
    // Editing that ends leaves the field without the keyboard.
    bar()->inputTextView->becomeFirstResponder();
    // The handler is called directly while the field has the focus, so giving it up must be the
    // handler's own doing.
    bar()->textViewDidEndEditing(*bar()->inputTextView);
    EXPECT_FALSE(bar()->inputTextView->isFirstResponder());
}

TEST_F(ChatInputBar, FiveHundredUnitsAtMostWithoutSplittingAnEmoji) {
    signIn();
    openChat();
    auto field = bar()->inputTextView;
    ASSERT_TRUE(tapOn(field));
    ASSERT_TRUE(driver().paste(std::string(600, 'a'), field).ok);
    EXPECT_EQ(utf16Length(field->text()), 500u);
    field->setText(std::string(499, 'a'));
    // The emoji takes two UTF-16 units, so 499 + 2 = 501 passes the limit by one. Cutting at 500
    // would keep half of the pair.
    ASSERT_TRUE(driver().paste("\U0001F60A", field).ok);
    EXPECT_EQ(field->text(), std::string(499, 'a')) << "a pair that would cross the limit goes whole";
    // Half a pair would not survive the way to UTF-16 and back unchanged, so equality shows the
    // text is still well formed.
    EXPECT_EQ(fromUtf16(toUtf16(field->text())), field->text());
}

TEST_F(ChatInputBar, TheDeleteKeyTakesWholeFaceCodesOrOneCharacter) {
    signIn();
    openChat();
    auto field = bar()->inputTextView;
    struct Case {
        std::string before, after;
    } cases[] = {
        {"你好[骷髅]", "你好"},
        {"ab" + FaceTable::shared().codeForFace(0), "ab"},
        {"a\U0001F60A", "a"},
        {"ab]", "ab]"},  // a "]" that closes no known code stays
        {"", ""},
    };
    for (const auto& c : cases) {
        field->setText(c.before);
        // With true as the second argument the call deletes and the face string is left empty;
        // with false, as below, it adds the given face.
        bar()->selectedFacialView({}, true);
        EXPECT_EQ(field->text(), c.after) << c.before;
    }
    // A face goes to the end, whatever the cursor.
    field->setText("xy");
    field->setSelectedRange({0, 0});
    bar()->selectedFacialView("[骷髅]", false);
    EXPECT_EQ(field->text(), "xy[骷髅]");
}

TEST_F(ChatInputBar, VoiceModeDropsTheTextAndTheEmptySendSendsNothing) {
    signIn();
    openChat();
    auto field = bar()->inputTextView;
    field->setText("草稿");
    ASSERT_TRUE(tap(ViewQuery::id("styleChangeButton")).ok);
    advance(0.3);
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(field->isHidden());
    // The same button switches back. The field returns empty, which is the state the send below
    // needs.
    ASSERT_TRUE(tap(ViewQuery::id("styleChangeButton")).ok);
    advance(0.3);
    EXPECT_FALSE(field->isHidden());
    bar()->sendFace();
    EXPECT_TRUE(chat().sentMessages().empty());
}

TEST(ReadManager, OneVoicePlaysAtATimeAndThePlayedMarkIsKept) {
    auto& rm = MessageReadManager::defaultManager();
    // The manager is shared by the whole process, so its state is cleared before the test and
    // again at the end, or a voice still marked as playing would reach other tests.
    rm.resetForTests();
    auto a = std::make_shared<MessageModel>(model(5, false));
    auto b = std::make_shared<MessageModel>(model(5, false));
    std::vector<std::pair<MessageModelPtr, MessageModelPtr>> calls;
    // The callback gets the voice that was stopped first and the one that starts second; either
    // can be null.
    auto record = [&](MessageModelPtr p, MessageModelPtr c) { calls.emplace_back(p, c); };
    EXPECT_TRUE(rm.prepareMessageAudioModel(a, record));
    EXPECT_TRUE(a->isPlaying);
    EXPECT_TRUE(a->isPlayed);
    EXPECT_TRUE(rm.prepareMessageAudioModel(b, record));
    EXPECT_FALSE(a->isPlaying);
    EXPECT_TRUE(b->isPlaying);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].first, a);
    EXPECT_EQ(calls[1].second, b);
    // Asking for the voice that is already playing stops it. The result is false, and the callback
    // gets that voice with no successor.
    EXPECT_FALSE(rm.prepareMessageAudioModel(b, record));
    EXPECT_FALSE(b->isPlaying);
    EXPECT_EQ(calls[2].first, b);
    EXPECT_EQ(calls[2].second, nullptr);
    EXPECT_EQ(rm.stopMessageAudioModel(), nullptr);
    auto text = std::make_shared<MessageModel>(model(1, false));
    // A message that is not a voice is refused before the callback is reached, so the count stays
    // at three.
    EXPECT_FALSE(rm.prepareMessageAudioModel(text, record));
    EXPECT_EQ(calls.size(), 3u);
    rm.resetForTests();
}

class CompletionAlert : public uitest::UiFixture {};

// Built and shown by hand or by the class operation, the alert reports the
// pressed button's index (cancel 0, the others from 1) and itself.
TEST_F(CompletionAlert, EveryButtonReachesTheCompletionWhoeverShowsIt) {
    // The index counts the buttons as shown, starting with cancel if there is one. Without it the
    // others begin at 0, so "再看看", the second of two, gives 1 in the last case.
    struct Case {
        std::optional<std::string> cancel;
        std::vector<std::string> others;
        std::string press;
        int index;
    };
    const Case cases[] = {
        {"取消", {"确定"}, "取消", 0},
        {"取消", {"确定"}, "确定", 1},
        {"取消", {"确定", "稍后"}, "稍后", 2},
        {std::nullopt, {"好的", "再看看"}, "再看看", 1},
    };
    for (bool byHand : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((byHand ? "built, then shown: " : "class operation: ") + c.press);
            std::vector<std::pair<int, IMAlertView*>> calls;
            // The completion writes into "calls" by reference. The vector is declared before the
            // alert in the same pass, so it outlives it.
            auto completion = [&](int index, IMAlertView& alert) { calls.emplace_back(index, &alert); };
            std::shared_ptr<IMAlertView> alert;
            if (byHand) {
                alert = std::make_shared<IMAlertView>("提示", "请确定删除", completion, c.cancel, c.others);
                EXPECT_FALSE(alert->isVisible()) << "not shown before show()";
                alert->show();
            } else {
                alert = IMAlertView::showAlertWithTitle("提示", "请确定删除", completion, c.cancel, c.others);
            }
            ASSERT_TRUE(alert);
            // The alert is both an AlertBase and an AlertViewDelegate, and the two parts may lie
            // at different addresses. Each comparison therefore casts to the type the other side
            // returns. This one is an ASSERT because the window's top alert is used below.
            ASSERT_EQ(window->topAlert().get(), static_cast<AlertBase*>(alert.get()));
            // Being its own delegate is how the alert hears of the press and can pass it on to the
            // completion.
            EXPECT_EQ(alert->delegate().get(), static_cast<AlertViewDelegate*>(alert.get()));
            EXPECT_TRUE(window->topAlert()->pressButton(c.press));
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].first, c.index);
            EXPECT_EQ(calls[0].second, alert.get());
            // The press also takes the alert down, so the next pass starts without one left on the
            // window.
            EXPECT_FALSE(alert->isVisible());
        }
    }
}

}  // namespace
