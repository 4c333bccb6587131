// Pane 2: the conversation list, its rows, the system-notice row, opening a
// chat, deleting a conversation and pull-to-refresh.

#include <gtest/gtest.h>

#include <functional>

#include "account/YTNoticeViewController.h"
#include "chat/ChatViewController.h"
#include "chat/YTChatWithTableViewCell.h"
#include "platform/foundation/Dates.h"
#include "platform/ui/PullRefresh.h"
#include "shell/RootScreenFixture.h"

using namespace plat;
using shelltest::RootScreenFixture;

namespace {

// Drives the conversation pane through taps, long presses, pulls and swipes, and compares the
// client's stored conversations, the root screen's chatarray and the cells drawn from it. A test
// usually signs in, files messages, launches and opens the pane, in that order, so the list is
// built from what is already stored. deliver() stands for a message that arrives with the screen
// up and tells it so; file() and fileText() change the store without telling the screen. Tests
// that loop over cases empty the store and launch again each turn, so row 0 belongs to the case at
// hand.
class RootScreenChatList : public RootScreenFixture {
protected:
    // Goes through the tab button, so the pane is opened by the same handler a person's tap
    // reaches. An ASSERT here returns from this helper only; the calling test runs on with the
    // failure recorded.
    void openChatPane() {
        auto r = driver().tap(ViewQuery::tagged(YTTabBarViewController::kChatTabTag));
        ASSERT_TRUE(r.ok) << r.error;
        advance(0);
    }
    std::vector<std::string> rowChatters() {
        std::vector<std::string> out;
        for (auto& c : root->chatarray) out.push_back(c->chatter());
        return out;
    }
    // Lays the table out first, so that the cell belongs to the current data and not to the rows
    // before a change. The result is null when there is no cell at that row or it is of another
    // class, so callers check it before relying on it.
    std::shared_ptr<YTChatWithTableViewCell> row(int i) {
        root->chatTableView->layoutIfNeeded();
        return std::dynamic_pointer_cast<YTChatWithTableViewCell>(
            root->chatTableView->cellForRowAtIndexPath(IndexPath::forRow(i, 0)));
    }
    // Finds the name by its tag in the content view. The cell must not be null, as it is
    // dereferenced unchecked.
    LabelPtr nameOf(const std::shared_ptr<YTChatWithTableViewCell>& cell) {
        return std::dynamic_pointer_cast<Label>(cell->contentView()->viewWithTag(7003));
    }
    // The image view is there with or without a badge, so tests ask whether its image is null, not
    // whether the view exists.
    ImageViewPtr badgeOf(const std::shared_ptr<YTChatWithTableViewCell>& cell) {
        return std::dynamic_pointer_cast<ImageView>(cell->contentView()->viewWithTag(7004));
    }
    // A partner's record; hx names the messaging account it speaks for.
    static Value partner(const std::string& name, Value accType = Value(), const std::string& icon = "",
                         const std::string& hx = "") {
        // Optional keys are left out altogether when not given, so a case with no accType tests a
        // missing key and not an empty value. The same goes for hx_id, which ties the record to a
        // chatter.
        Value user = Value::object({{"uid", "g1"}, {"realName", name}, {"icon", icon}});
        if (!hx.empty()) user.set("hx_id", hx);
        if (!accType.isNull()) user.set("accType", accType);
        // The one shape serves both as a message's extension and as a conversation's own.
        return Value::object({{"user", user}, {"time", "1709640000000"}});
    }
    bool emptyTextShown() { return driver().find(ViewQuery::text("你还未有聊天记录哦")) != nullptr; }
    // Presses at the cell's centre in window coordinates, so the touch has to find its row by hit
    // testing. The row must therefore be on screen.
    void longPressRow(int i) {
        auto cell = row(i);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(window->longPress(centreInWindow(cell)));
    }
};

// Filed as old, new, mid, so that neither the order of filing nor its reverse, nor the names in
// alphabetical order, gives the expected result by chance.
TEST_F(RootScreenChatList, RowsAreSortedNewestFirst) {
    signIn();
    fileText("guide_old", "早", kT0);
    fileText("guide_new", "晚", kT0 + 2 * kDay);
    fileText("guide_mid", "中", kT0 + kDay);
    launch();
    openChatPane();
    EXPECT_EQ(rowChatters(), (std::vector<std::string>{"guide_new", "guide_mid", "guide_old"}));
    auto first = row(0);
    ASSERT_TRUE(first);
    // Message times are in milliseconds and formatDate takes seconds, hence the division by 1000.
    EXPECT_EQ(first->dateLab.lock()->text(), formatDate(double((kT0 + 2 * kDay) / 1000), "MM-dd"));
    EXPECT_EQ(first->xiaoxiLab.lock()->text(), "晚");
    EXPECT_FALSE(emptyTextShown());
}

TEST_F(RootScreenChatList, EmptyListSaysSoAndConversationsWithoutMessagesGo) {
    signIn();
    // Asking for the conversation creates it with no message in it, which is the state the list
    // has to clear out.
    chat().conversationForChatter("ghost");
    launch();
    openChatPane();
    EXPECT_TRUE(root->chatarray.empty());
    EXPECT_TRUE(emptyTextShown());
    EXPECT_FALSE(chat().existingConversation("ghost")) << "removed from the client";
    // The stored copies are checked as well: a conversation dropped from memory alone would come
    // back at the next load.
    auto stored = chat().loadAllConversationsFromDatabase();
    EXPECT_TRUE(std::none_of(stored.begin(), stored.end(), [](auto& c) { return c->chatter() == "ghost"; }));

    // A message arrives: the empty text goes.
    deliver("guide_a", "你好", kT0);
    // No rebuild is asked for here; the screen has to react to the client's callback by itself.
    EXPECT_FALSE(emptyTextShown());
    EXPECT_EQ(root->chatarray.size(), 1u);
}

TEST_F(RootScreenChatList, PreviewByKindOfTheLatestMessage) {
    struct Case {
        MessageBody body;
        const char* preview;
    };
    // Text is shown as written, voice and pictures as a word in brackets. Locations and videos
    // give an empty preview, while the row itself must still be there.
    const Case cases[] = {
        {MessageBody::makeText("在吗"), "在吗"},
        {MessageBody::makeVoice("/v.amr", "audio", 2), "[语音]"},
        {MessageBody::makeImageFile("/i.jpg"), "[图片]"},
        {MessageBody::makeLocation(1, 2, "某地"), ""},
        {MessageBody::makeVideo("/v.mp4"), ""},
    };
    signIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preview);
        clearConversations();
        file("guide_a", c.body, kT0);
        launch();
        openChatPane();
        auto cell = row(0);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->xiaoxiLab.lock()->text(), c.preview);
    }
}

TEST_F(RootScreenChatList, PartnerComesFromTheirMessageOrFromTheConversation) {
    signIn();
    // Latest from the partner: its extension names them.
    file("guide_a", MessageBody::makeText("你好"), kT0 + 2, true, partner("李导", {}, "", "guide_a"));
    // Latest is the user's own: the conversation's extension names them.
    fileText("guide_b", "在吗", kT0);
    // The user's own message carries a record too, under another name. A row that read the latest
    // message whoever sent it would show 我自己 instead of 张导.
    file("guide_b", MessageBody::makeText("好的"), kT0 + 1, false, partner("我自己"));
    chat().existingConversation("guide_b")->setExt(partner("张导"));
    // Own message and no extension: no name, the placeholder picture.
    file("guide_c", MessageBody::makeText("嗨"), kT0, false);
    launch();
    openChatPane();
    // The latest times are kT0 + 2, kT0 + 1 and kT0, which fixes the rows that the checks below
    // address by index.
    ASSERT_EQ(rowChatters(), (std::vector<std::string>{"guide_a", "guide_b", "guide_c"}));
    EXPECT_EQ(nameOf(row(0))->text(), "李导");
    EXPECT_EQ(nameOf(row(1))->text(), "张导");
    // With nobody to name, the label stays empty and does not fall back to the chatter's id.
    EXPECT_EQ(nameOf(row(2))->text(), "");
    auto avatar = row(2)->photoImgView.lock()->image();
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->name(), "me_pass_img1");
    EXPECT_EQ(nameOf(row(0))->textColor, Color::black());
    // A partner's name is set in the plain 15-point font (it is only measured in bold).
    EXPECT_EQ(nameOf(row(0))->font, Font::system(15));
}

// The list and the chat title take the partner by one rule: a message that
// carries someone else's record (or none) leaves the conversation's partner.
TEST_F(RootScreenChatList, TheRowAndTheChatTitleNameTheSamePartner) {
    signIn();
    // In the first case hx_id equals the chatter, so the message's record wins and 李导 is shown. In
    // the second it names someone_else, and in the third there is no record, so both keep 张导 from
    // the conversation.
    struct Case {
        const char* chatter;
        Value ext;
        const char* name;
    } cases[] = {
        {"guide_a", partner("李导", {}, "", "guide_a"), "李导"},
        {"guide_b", partner("冒名", {}, "", "someone_else"), "张导"},
        {"guide_c", Value(), "张导"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chatter);
        clearConversations();
        fileText(c.chatter, "早", kT0);
        // Order matters: the first message brings the conversation into being, so there is
        // something to set the partner on. The next message, one millisecond newer, is then the
        // latest one, whose record is judged.
        chat().existingConversation(c.chatter)->setExt(partner("张导", {}, "", c.chatter));
        file(c.chatter, MessageBody::makeText("你好"), kT0 + 1, true, c.ext);
        launch();
        openChatPane();
        ASSERT_EQ(rowChatters(), std::vector<std::string>{c.chatter});
        EXPECT_EQ(nameOf(row(0))->text(), c.name);
        ASSERT_TRUE(driver().tap(row(0)).ok);
        advance(0.5);
        auto chatScreen = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
        ASSERT_TRUE(chatScreen);
        EXPECT_EQ(chatScreen->titleLab->text(), c.name);
    }
}

TEST_F(RootScreenChatList, GuideBadgeOnlyForAccountTypeOne) {
    struct Case {
        Value accType;
        bool badge;
    };
    // The type may come as a string or as a number, and both forms of 1 count. 0, 2 and a missing
    // type give no badge.
    const Case cases[] = {{Value("1"), true}, {Value(1), true}, {Value("0"), false}, {Value(), false}, {Value("2"), false}};
    signIn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accType.description());
        clearConversations();
        file("guide_a", MessageBody::makeText("你好"), kT0, true, partner("李导", c.accType, "", "guide_a"));
        launch();
        openChatPane();
        auto cell = row(0);
        ASSERT_TRUE(cell);
        auto badge = badgeOf(cell);
        ASSERT_TRUE(badge);
        if (c.badge) {
            ASSERT_TRUE(badge->image());
            EXPECT_EQ(badge->image()->name(), "chat_99");
            // The badge follows the measured end of the name with a gap of 3 points: a name ending
            // at 100 puts it at 103.
            EXPECT_EQ(badge->frame().x(), nameOf(cell)->endX() + 3);
        } else {
            EXPECT_FALSE(badge->image());
        }
    }
}

TEST_F(RootScreenChatList, LongNameIsCutTo140Points) {
    signIn();
    file("guide_a", MessageBody::makeText("你好"), kT0, true, partner(std::string(60, 'W'), {}, "", "guide_a"));
    // One millisecond older, so the short name lands in row 1.
    file("guide_b", MessageBody::makeText("你好"), kT0 - 1, true, partner("李", {}, "", "guide_b"));
    launch();
    openChatPane();
    const double cut = nameOf(row(0))->frame().width();
    EXPECT_LE(cut, 140);
    // The lower bound shows that the name is cut near the limit and has not collapsed to a few
    // letters.
    EXPECT_GT(cut, 120);
    EXPECT_LT(nameOf(row(1))->frame().width(), 140);
    EXPECT_EQ(nameOf(row(1))->frame().x(), row(1)->nickNameLab.lock()->frame().x()) << "position kept";
}

TEST_F(RootScreenChatList, ServiceAccountsShowTheirFixedPictures) {
    signIn();
    // No partner record is filed: name, colour and pictures must all follow from the account
    // itself.
    fileText(serviceAccount(1), "您好，有什么可以帮您", kT0);
    launch();
    openChatPane();
    auto cell = row(0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->photoImgView.lock()->image()->name(), "chat_user2");
    EXPECT_EQ(nameOf(cell)->text(), "云途星球客服");
    EXPECT_EQ(nameOf(cell)->font, Font::system(15));
    EXPECT_EQ(nameOf(cell)->textColor, Color::rgb(245, 109, 90));
    ASSERT_TRUE(badgeOf(cell)->image());
    EXPECT_EQ(badgeOf(cell)->image()->name(), "kf");
    // Unlike the guide's badge, this one touches the end of the name, with no gap of 3 points.
    EXPECT_EQ(badgeOf(cell)->frame().x(), nameOf(cell)->endX());
}

TEST_F(RootScreenChatList, UnreadMarkShowsTheRowsCount) {
    signIn();
    fileText("guide_a", "一", kT0);
    fileText("guide_a", "二", kT0 + 1);
    // The last argument files the message as already read, so this conversation has nothing to
    // count.
    file("guide_b", MessageBody::makeText("已读"), kT0 - 5, true, {}, true);
    launch();
    openChatPane();
    auto mark = row(0)->contentView()->viewWithTag(7002);
    ASSERT_TRUE(mark);
    EXPECT_FALSE(mark->isHidden());
    EXPECT_TRUE(driver().find(ViewQuery::text("2")));
    auto readMark = row(1)->contentView()->viewWithTag(7002);
    // A read row may either lack the mark or hide it; both are accepted.
    EXPECT_TRUE(!readMark || readMark->isHidden());
}

TEST_F(RootScreenChatList, TappingARowOpensOneChatAndMarksItRead) {
    signIn();
    fileText("guide_a", "你好", kT0);
    fileText("guide_a", "在吗", kT0 + 1);
    launch();
    openChatPane();
    ASSERT_EQ(root->noitLab->text(), "2");
    auto cell = row(0);
    ASSERT_TRUE(driver().tap(cell).ok);
    // The clock has not moved since the first tap, so the push is still under way. The result is
    // not checked, because the tap may rightly be refused; what counts is the stack of two below,
    // the root and one chat.
    driver().tap(cell);  // a second, fast tap
    advance(0.5);
    auto stack = nav->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    auto chatScreen = std::dynamic_pointer_cast<ChatViewController>(stack.back());
    ASSERT_TRUE(chatScreen);
    EXPECT_EQ(chatScreen->chatter(), "guide_a");
    EXPECT_EQ(chat().existingConversation("guide_a")->unreadMessagesCount(), 0);

    nav->popViewControllerAnimated(false);
    advance(0.5);
    // A table left deaf to touches after the first chat could open no second one.
    EXPECT_TRUE(root->chatTableView->isUserInteractionEnabled());
    EXPECT_EQ(root->noitLab->text(), "") << "the badge follows at the rebuild";
}

// A swipe back from a chat shows the list under it up to date while the
// finger is still down; let go short, the list is told it disappears again.
TEST_F(RootScreenChatList, TheListUnderASwipeBackFromAChatIsUpToDateWhileTheFingerIsDown) {
    signIn();
    launch();
    openChatPane();
    ASSERT_TRUE(emptyTextShown());
    ASSERT_TRUE(driver().tap(ViewQuery::text("咨询客服")).ok);
    advance(0.5);
    auto chatScreen = std::dynamic_pointer_cast<ChatViewController>(window->topViewController());
    ASSERT_TRUE(chatScreen);
    // Said in the chat while the list was out of sight.
    file(serviceAccount(0), MessageBody::makeText("你好"), kT0, false);

    // Starts near the left edge and moves in two steps, 20 to 40 to 120, leaving the finger down
    // so that the state in mid-swipe can be examined.
    window->touchBegin({20, 300});
    window->touchMove({40, 300});
    window->touchMove({120, 300});
    ASSERT_EQ(root->view()->superview(), nav->view()) << "the list shows beside the chat";
    EXPECT_EQ(rowChatters(), std::vector<std::string>{serviceAccount(0)});
    EXPECT_FALSE(emptyTextShown());
    // Appearing and not yet Appeared: the swipe may still be abandoned, and then the list has to
    // go back to Disappeared.
    EXPECT_EQ(root->appearance(), ViewController::Appearance::Appearing);

    // The finger rests before it lifts, so the release is a short drag and not a flick.
    advance(0.3);
    window->touchEnd({120, 300});
    EXPECT_EQ(window->topViewController(), chatScreen) << "let go short";
    EXPECT_EQ(root->appearance(), ViewController::Appearance::Disappeared);
    EXPECT_EQ(chatScreen->appearance(), ViewController::Appearance::Appeared);
    EXPECT_FALSE(root->view()->superview());

    // All the way: the chat goes and the list stays as it showed.
    ASSERT_TRUE(driver().drag({20, 300}, {300, 300}, 0.3).ok);
    advance(0.5);
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_EQ(root->appearance(), ViewController::Appearance::Appeared);
    EXPECT_EQ(rowChatters(), std::vector<std::string>{serviceAccount(0)});
    EXPECT_FALSE(emptyTextShown());
}

TEST_F(RootScreenChatList, DeleteActsOnTheChosenConversationAfterRowsMoved) {
    signIn();
    fileText("guide_a", "新", kT0 + 10);
    fileText("guide_b", "旧", kT0);
    launch();
    openChatPane();
    ASSERT_EQ(rowChatters(), (std::vector<std::string>{"guide_a", "guide_b"}));
    longPressRow(1);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, "提示");
    EXPECT_EQ(alert->message, "确定删除该会话吗？");
    EXPECT_EQ(alert->buttonTitles(), (std::vector<std::string>{"取消", "确定"}));
    EXPECT_EQ(alert->tag(), 555);

    // While the question is up a new conversation arrives and moves the rows.
    deliver("guide_c", "最新", kT0 + 20);
    ASSERT_EQ(rowChatters(), (std::vector<std::string>{"guide_c", "guide_a", "guide_b"}));
    // Row 1 was guide_b when the question was asked and is guide_a now. A handler that had kept
    // the row number would delete the wrong conversation.
    ASSERT_TRUE(driver().pressAlertButton("确定").ok);
    EXPECT_EQ(rowChatters(), (std::vector<std::string>{"guide_c", "guide_a"}));
    // The table's own count has to follow the array, or it would ask for a row that is gone.
    EXPECT_EQ(root->chatTableView->numberOfRowsInSection(0), 2);
    EXPECT_FALSE(chat().existingConversation("guide_b"));
    EXPECT_TRUE(chat().existingConversation("guide_a"));
    // Its messages are gone with it: it does not come back at the next rebuild.
    root->ChatManager();
    EXPECT_EQ(rowChatters(), (std::vector<std::string>{"guide_c", "guide_a"}));
}

TEST_F(RootScreenChatList, CancelKeepsTheConversation) {
    signIn();
    fileText("guide_a", "你好", kT0);
    launch();
    openChatPane();
    longPressRow(0);
    ASSERT_TRUE(driver().pressAlertButton("取消").ok);
    EXPECT_EQ(rowChatters(), std::vector<std::string>{"guide_a"});
    EXPECT_TRUE(chat().existingConversation("guide_a"));
}

TEST_F(RootScreenChatList, DeletingTheLastConversationShowsTheEmptyTextAndKeepsTheNoticeRow) {
    signIn();
    fileText("guide_a", "你好", kT0);
    fileText(noticeAccount(), "护照审核通过", kT0);
    launch();
    openChatPane();
    // Row 0 is guide_a although a notice is stored as well: notices live in the table's header and
    // are not part of chatarray.
    longPressRow(0);
    ASSERT_TRUE(driver().pressAlertButton("确定").ok);
    EXPECT_TRUE(root->chatarray.empty());
    EXPECT_TRUE(emptyTextShown());
    EXPECT_TRUE(driver().find(ViewQuery::text("系统消息")));
}

TEST_F(RootScreenChatList, NoticeRowShowsTheLatestNoticeAndOpensTheList) {
    signIn();
    fileText(noticeAccount(), "第一条通知", kT0);
    fileText(noticeAccount(), "护照审核通过", kT0 + kDay);
    fileText("guide_a", "你好", kT0);
    launch();
    openChatPane();
    ASSERT_TRUE(root->chatTableView->tableHeaderView());
    EXPECT_EQ(root->chatTableView->tableHeaderView()->H(), 80);
    EXPECT_TRUE(driver().find(ViewQuery::text("系统消息")));
    EXPECT_TRUE(driver().find(ViewQuery::text("护照审核通过")));
    EXPECT_TRUE(driver().find(ViewQuery::text("  " + formatDate(double((kT0 + kDay) / 1000), "MM-dd"))));
    ASSERT_TRUE(root->noitImgView1);
    // The badge adds up both kinds: two notices and one partner message. Opening the notices reads
    // two of them, which leaves the 1 checked at the end.
    EXPECT_EQ(root->noitLab->text(), "3");

    ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kNoticeRowButtonTag)).ok);
    advance(0.5);
    auto list = std::dynamic_pointer_cast<YTNoticeViewController>(window->topViewController());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->noticeArray.size(), 2u);
    EXPECT_EQ(list->noticeArray[0].text, "护照审核通过");
    EXPECT_EQ(list->noticeArray[1].text, "第一条通知");
    EXPECT_EQ(chat().existingConversation(noticeAccount())->unreadMessagesCount(), 0);

    nav->popViewControllerAnimated(false);
    advance(0.5);
    EXPECT_EQ(root->noitLab->text(), "1") << "only the partner's message is left unread";
    EXPECT_FALSE(root->noitImgView1);
}

TEST_F(RootScreenChatList, PullingDownRebuildsTheList) {
    signIn();
    launch();
    openChatPane();
    ASSERT_TRUE(root->chatarray.empty());
    fileText("guide_a", "悄悄到了", kT0);  // no callback told the screen
    ASSERT_TRUE(driver().scroll(root->chatTableView, {0, -80}).ok);
    // The rebuild has happened before the test moves the clock, while the header still shows
    // loading; the header closes a moment later.
    EXPECT_EQ(root->chatarray.size(), 1u);
    EXPECT_TRUE(root->refreshHeaderView->isLoading());
    advance(0.02);
    EXPECT_FALSE(root->refreshHeaderView->isLoading());
}

// "你还未有聊天记录哦" sits in the middle of the list a person sees, once the
// list has come to rest, whatever brought it: a pull let go, a rebuild made
// while a finger held the list pulled down, the last conversation deleted.
TEST_F(RootScreenChatList, EmptyTextIsCentredInTheListAfterEveryRoad) {
    // Worked out anew at each call, in window coordinates, so it can serve both as the place to
    // touch and as the centre to compare with.
    auto listCentre = [&] {
        auto list = root->chatTableView;
        return list->convertPoint(Point{list->bounds().midX(), list->bounds().midY()}, static_cast<View*>(nullptr));
    };
    // A finger on the list, 200 points down; `held` runs while it is down.
    auto pull = [&](const std::function<void()>& held) {
        const Point from = listCentre();
        window->touchBegin(from);
        // Ten moves of 20 points, 0.03 seconds apart, make a pull of 200 points in 0.3 seconds.
        for (int i = 1; i <= 10; ++i) {
            advance(0.03);
            window->touchMove({from.x, from.y + 20 * i});
        }
        // Pulled down, the offset is negative. It has to pass the trigger distance, or letting go
        // would start no refresh and the road would prove nothing.
        ASSERT_LT(root->chatTableView->contentOffset().y, -RefreshHeaderView::kTriggerDistance) << "held down";
        // Runs before the finger lifts, so a rebuild made here lays out the empty text while the
        // offset is still away from 0.
        if (held) held();
        window->touchEnd({from.x, from.y + 200});
        advance(2);
        ASSERT_EQ(root->chatTableView->contentOffset().y, 0) << "at rest";
    };
    struct Road {
        const char* name;
        bool conversation;
        std::function<void()> act;
    };
    const Road roads[] = {
        {"a pull let go", false, [&] { pull({}); }},
        {"a rebuild while the pull holds the list", false,
         [&] {
             pull([&] {
                 chat().reconnectFinished(std::nullopt);  // the connection back: the list rebuilt
                 advance(0);
             });
         }},
        {"the last conversation deleted after a pull", true,
         [&] {
             pull({});
             ASSERT_FALSE(emptyTextShown());
             longPressRow(0);
             ASSERT_TRUE(driver().pressAlertButton("确定").ok);
             advance(1);
         }},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.name);
        // Drops the conversations and session of the road before; signing in, filing and launching
        // then follow in that order.
        chat().resetForTests();
        signIn();
        if (r.conversation) fileText("guide_a", "你好", kT0);
        launch();
        openChatPane();
        // An ASSERT inside the nested lambdas leaves only its own lambda, so the failure is caught
        // here, before the centre of a list not at rest is measured.
        ASSERT_NO_FATAL_FAILURE(r.act());
        ASSERT_TRUE(emptyTextShown());
        ASSERT_TRUE(root->liaoTianView);
        const Point shown = centreInWindow(root->liaoTianView), wanted = listCentre();
        EXPECT_NEAR(shown.x, wanted.x, 0.5);
        EXPECT_NEAR(shown.y, wanted.y, 0.5);
    }
}

}  // namespace
