// Message rows as a person sees and touches them: the avatar of each kind of
// sender, a tap on an avatar, and taps on a text bubble with and without
// listed links.

#include <gtest/gtest.h>

#include "chat/ChatFixture.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextMeasure.h"
#include "rules/ChatRecords.h"

using namespace plat;
using chattest::ChatFixture;

namespace {

// The chat screen, noting which bubble and avatar handlers the taps reach.
class TapSpyChat : public ChatViewController {
public:
    using ChatViewController::ChatViewController;
    std::vector<MessageModelPtr> heads;
    std::vector<std::string> urls;
    void chatHeadImagePressed(const MessageModelPtr& model) override {
        heads.push_back(model);
        ChatViewController::chatHeadImagePressed(model);
    }
    void chatTextCellUrlPressed(const std::string& url) override {
        urls.push_back(url);
        ChatViewController::chatTextCellUrlPressed(url);
    }
};

class ChatRowsSeenAndTouched : public ChatFixture {
protected:
    std::shared_ptr<TapSpyChat> openSpy() {
        launch();
        chat().conversationForChatter(kGuide)->setExt(
            Value::object({{"user", guideRecord()}, {"time", "1709640000000"}}));
        auto spy = std::make_shared<TapSpyChat>(std::string(kGuide), false);
        screen = spy;
        nav->pushViewController(spy, false);
        settle();
        advance(0);
        return spy;
    }
    Value partnerExt(const std::string& icon = "") {
        Value g = guideRecord();
        g.set("icon", icon);
        return Value::object({{"user", g}, {"time", chatrecords::timeTextNow()}});
    }
    std::shared_ptr<IMChatTextBubbleView> textBubble(size_t row) {
        return std::dynamic_pointer_cast<IMChatTextBubbleView>(cellOf(row)->bubbleView);
    }
    // The drawn run of the label that shows exactly this text.
    static std::shared_ptr<Label> run(const std::shared_ptr<IMChatTextBubbleView>& bubble, const std::string& text) {
        for (const auto& l : bubble->textLabel->descendantsOfType<Label>())
            if (l->text() == text) return l;
        return nullptr;
    }
    // A drawn run that holds this text.
    static std::shared_ptr<Label> runWith(const std::shared_ptr<IMChatTextBubbleView>& bubble, const std::string& text) {
        for (const auto& l : bubble->textLabel->descendantsOfType<Label>())
            if (l->text().find(text) != std::string::npos) return l;
        return nullptr;
    }
    size_t underlines(const std::shared_ptr<IMChatTextBubbleView>& bubble) {
        size_t n = 0;
        for (const auto& v : bubble->textLabel->subviews())
            if (!std::dynamic_pointer_cast<Label>(v) && !std::dynamic_pointer_cast<ImageView>(v) && v->H() == 1) ++n;
        return n;
    }
};

// The partner's row shows the icon of the partner's newest message, or
// "me_pass_img1" without one; the user's own rows the stored icon; the four
// service accounts their pictures with a light ring.
TEST_F(ChatRowsSeenAndTouched, AvatarsOfThePartnerTheUserAndTheServiceAccounts) {
    auto png = encodePng(*Image::solid(40, 40, 200, 90, 60));
    ASSERT_TRUE(png);
    server->script("/pic/me.png", {200, {}, std::string(png->begin(), png->end()), "image/png"});
    Value me = userRecord();
    me.set("icon", server->url("/pic/me.png"));
    signInWith(me);
    launch();
    openChat();
    partnerSays("你好", partnerExt(""));
    typeAndSend("您好");
    idle();
    advance(0);
    ASSERT_EQ(rows().size(), 3u);  // time, partner, own
    auto partner = cellOf(1);
    ASSERT_TRUE(partner->headImageView->image());
    EXPECT_EQ(partner->headImageView->image()->name(), "me_pass_img1") << "the partner's message carries no icon";
    EXPECT_EQ(partner->headImageView->borderColor(), Color::rgb(30, 130, 222));
    auto own = cellOf(2);
    ASSERT_TRUE(own->messageModel->isSender);
    ASSERT_TRUE(own->headImageView->image()) << "the stored icon, fetched";
    EXPECT_EQ(own->headImageView->image()->pixelWidth(), 40);
    EXPECT_NE(own->headImageView->image()->name(), "me_pass_img1");
    EXPECT_GE(server->requestsTo("/pic/me.png").size(), 1u);
    EXPECT_GT(own->headImageView->X(), partner->headImageView->X()) << "own avatars on the right";
    shot("chat-avatars");

    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("service account " + std::to_string(i));
        nav->popToRootViewControllerAnimated(false);
        settle();
        const std::string account = serviceAccount(i);
        openChat(account, Value());
        EXPECT_EQ(screen->titleLab->text(), "云途星球客服");
        service("chat", "deliver", Value::object({{"from", account}, {"body", "您好，请问有什么可以帮您"}}));
        auto cell = cellOf(lastRow());
        ASSERT_TRUE(cell->headImageView->image());
        EXPECT_EQ(cell->headImageView->image()->name(), "chat_user" + std::to_string(i + 1));
        EXPECT_EQ(cell->headImageView->borderColor(), Color::lightGray());
        if (i == 0) shot("chat-service-avatar");
    }
}

// While a message is on its way its row shows a grey spinner, which stands
// out on the chat's light background; once delivered the spinner goes.
TEST_F(ChatRowsSeenAndTouched, AMessageOnItsWayShowsAGreySpinnerThatCanBeSeen) {
    signIn();
    launch();
    openChat();
    chat().failNextSends(true);
    typeAndSend("慢一点");
    chat().failNextSends(false);
    auto cell = cellOf(lastRow());
    ASSERT_TRUE(cell && cell->messageModel);
    ASSERT_EQ(cell->messageModel->status(), 3);
    // The retry: the row is shown again with the message being delivered,
    // before the client answers.
    ASSERT_TRUE(tapOn(cell->retryButton));
    cell = cellOf(lastRow());
    ASSERT_EQ(cell->messageModel->status(), 1);
    auto spinner = cell->activtiy;
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->activityIndicatorViewStyle(), ActivityIndicatorViewStyle::Gray);
    EXPECT_EQ(spinner->frame(), (Rect{0, 0, 20, 20}));
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_FALSE(cell->activityView->isHidden());
    EXPECT_TRUE(cell->retryButton->isHidden());
    // Drawn over the screen (before the client's answer is let in): clearly
    // darker ink where the spinner stands.
    auto img = renderWindow(*window, 2);
    ASSERT_TRUE(img);
    if (const char* dir = std::getenv("CHAT_SHOTS")) writeWindowPng(*window, std::string(dir) + "/chat-delivering.png", 2);
    const Rect r = spinner->convertRect(spinner->bounds(), static_cast<View*>(nullptr));
    const auto bg = img->pixel(int(r.minX() * 2) - 6, int(r.midY() * 2));
    int ink = 0;
    for (int y = int(r.minY() * 2); y < int(r.maxY() * 2); ++y)
        for (int x = int(r.minX() * 2); x < int(r.maxX() * 2); ++x) {
            const auto p = img->pixel(x, y);
            if (int(bg[0]) + bg[1] + bg[2] - (int(p[0]) + p[1] + p[2]) > 3 * 40) ++ink;
        }
    EXPECT_GT(ink, 20) << "the spinner stands out from the background";
    settle();
    cell = cellOf(lastRow());
    EXPECT_EQ(cell->messageModel->status(), 2);
    EXPECT_TRUE(cell->activtiy->isHidden());
    EXPECT_FALSE(cell->activtiy->isAnimating());
}

// A tap on an avatar reaches the screen, which does nothing with it.
TEST_F(ChatRowsSeenAndTouched, AnAvatarTapReachesTheScreenAndChangesNothing) {
    signIn();
    auto spy = openSpy();
    partnerSays("到了吗", partnerExt());
    typeAndSend("快到了");
    ASSERT_EQ(rows().size(), 3u);
    const size_t requests = server->requests().size();
    const size_t sent = chat().sentMessages().size();
    for (size_t row : {size_t(1), size_t(2)}) {
        auto cell = cellOf(row);
        ASSERT_EQ(tapOn(cell->headImageView), cell->headImageView) << "the avatar takes the tap";
        settle();
        ASSERT_EQ(spy->heads.size(), row);
        EXPECT_EQ(spy->heads.back(), cell->messageModel);
    }
    EXPECT_EQ(topScreen(), "ChatViewController");
    EXPECT_FALSE(spy->presentedViewController());
    EXPECT_FALSE(shownAlert());
    EXPECT_EQ(server->requests().size(), requests);
    EXPECT_EQ(chat().sentMessages().size(), sent);
    EXPECT_TRUE(Application::shared().openedURLs().empty());
}

// With nothing listed a tap on a text changes nothing; a tap on a listed
// link underlines the listed ones (the touched gray, the others blue) and
// opens the touched address; a listed replacement is sent as a message.
TEST_F(ChatRowsSeenAndTouched, TextBubbleTapsFindTheCharacterAndActOnlyOnListedMatches) {
    signIn();
    auto spy = openSpy();
    partnerSays("看 www.a.com 和 http://b.cn/x 吧", partnerExt());
    auto bubble = textBubble(lastRow());
    ASSERT_TRUE(bubble);
    const std::string text = bubble->textLabel->text();

    // Nothing listed: the links are marked in the link colour, and a tap on
    // one does nothing.
    auto first = run(bubble, "www.a.com");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->textColor, bubble->textLabel->linkColor);
    ASSERT_TRUE(tapOn(first));
    settle();
    EXPECT_TRUE(spy->urls.empty());
    EXPECT_TRUE(bubble->textLabel->highlights().empty());
    EXPECT_TRUE(Application::shared().openedURLs().empty());

    // The character under a point: the first at the label's top left, none
    // outside the label, none below its lines.
    const Rect label = bubble->textLabel->frame();
    EXPECT_EQ(bubble->characterIndexAtPoint({label.x() + 1, label.y() + 2}), 0u);
    EXPECT_FALSE(bubble->characterIndexAtPoint({1, 1})) << "in the bubble's margin";
    const double lineHeight = textMeasurer().lineHeight(bubble->textLabel->font);
    ASSERT_GT(label.height(), lineHeight + 0.5);
    EXPECT_FALSE(bubble->characterIndexAtPoint({label.x() + 1, label.y() + lineHeight + 0.5}))
        << "below the first line, in no line";
    EXPECT_FALSE(bubble->characterIndexAtPoint({-5, label.y() + 2})) << "outside the bubble";

    // The links listed as a link detector finds them.
    for (const auto& m : bubble->detector.matchesInString(text)) bubble->links.push_back({m.range, m.url, std::nullopt});
    ASSERT_EQ(bubble->links.size(), 2u);
    EXPECT_EQ(bubble->links[0].url, "http://www.a.com");
    EXPECT_EQ(bubble->links[1].url, "http://b.cn/x");
    ASSERT_TRUE(tapOn(run(bubble, "www.a.com")));
    settle();
    EXPECT_EQ(spy->urls, std::vector<std::string>{"http://www.a.com"});
    ASSERT_FALSE(Application::shared().openedURLs().empty());
    EXPECT_EQ(Application::shared().openedURLs().back(), "http://www.a.com");
    auto touched = run(bubble, "www.a.com"), other = run(bubble, "http://b.cn/x");
    ASSERT_TRUE(touched);
    ASSERT_TRUE(other);
    EXPECT_EQ(touched->textColor, Color::gray());
    EXPECT_EQ(other->textColor, Color::rgb(0, 0, 255));
    EXPECT_EQ(underlines(bubble), 2u);
    shot("chat-link-tapped");
    // A tap beside the links opens nothing more.
    auto beside = runWith(bubble, "和");
    ASSERT_TRUE(beside);
    ASSERT_TRUE(tapOn(beside));
    settle();
    EXPECT_EQ(spy->urls.size(), 1u);

    // A replacement listed over the whole text: a tap sends its text.
    bubble->links = {{{0, toUtf16(text).size()}, "", std::string("好的，一会儿见")}};
    auto end = runWith(bubble, "吧");
    ASSERT_TRUE(end);
    ASSERT_TRUE(tapOn(end));
    settle();
    ASSERT_FALSE(chat().sentMessages().empty());
    EXPECT_EQ(chat().sentMessages().back()->firstBody()->text, "好的，一会儿见");
    EXPECT_EQ(spy->urls.size(), 1u);
    EXPECT_EQ(lastModel()->content, "好的，一会儿见");
}

}  // namespace
