#include <gtest/gtest.h>

#include "booking/YTChoiceReserve15ViewController.h"
#include "chat/ChatViewController.h"
#include "discover/GuidePagesFixture.h"
#include "discover/YTChoiceDetailViewController.h"
#include "platform/services/ChatClient.h"
#include "platform/services/ShareClient.h"

using namespace plat;
using guidepagestest::GuidePagesTest;

namespace {

// The line belongs to user 7, so signing in as "7" makes it the user's own line and signing in as
// "1" makes it somebody else's.
Value line() {
    return Value::object({{"id", "21"},
                          {"userID", "7"},
                          {"hxID", "hx7"},
                          {"userName", "小王"},
                          {"areaCity", "33"},
                          {"backOrder", "1"},
                          {"accType", "1"},
                          {"userIcon", "http://img/7.png"},
                          {"coverIMG", "http://img/cover.jpg"},
                          {"content", std::string(47, 'z')},
                          {"name", "巴黎三日"}});
}

class FeaturedLinePage : public GuidePagesTest {
protected:
    void SetUp() override {
        GuidePagesTest::SetUp();
        html("/choice/homePage");
    }
    std::shared_ptr<YTChoiceDetailViewController> open() {
        auto s = std::make_shared<YTChoiceDetailViewController>();
        // The line has to be set before the push, because the page address is built from its id
        // and userID.
        s->dataDic = line();
        push(s);
        idle();
        return s;
    }
};

TEST_F(FeaturedLinePage, PageAndFavouriteStateComparedAsIntegers) {
    signIn("1");
    // The ids here are numbers, while the line's own id is the string "21", so the button ends up
    // selected only if the two are compared by value. The 5 comes first, so looking at the first
    // entry alone is not enough.
    server->scriptJson("/enjoy/getCollection",
                       ok(Value::array({Value::object({{"id", 5}}), Value::object({{"id", 21}})})));
    auto s = open();
    EXPECT_EQ(s->titleLab->text(), "活动详情");
    // accID is the line's owner, 7, and not the signed-in user, 1.
    EXPECT_EQ(s->webView->currentURL(),
              "http://" + Bundle::main().string("baseUrl") + "/choice/homePage?gameID=21&accID=7");
    auto asked = server->requestsTo("/enjoy/getCollection");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(argsOf(asked[0])["userID"].stringValue(), "1");
    EXPECT_TRUE(s->favouriteButton->isSelected());
    // Asked once per screen.
    s->viewWillAppear(false);
    idle();
    EXPECT_EQ(server->requestsTo("/enjoy/getCollection").size(), 1u);
}

TEST_F(FeaturedLinePage, FavouriteDoubleTapSendsOneRequestAndFollowsTheServer) {
    struct Case {
        bool accepts;
        bool selectedAfter;
    };
    for (auto c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.accepts);
        signIn("1");
        server->scriptJson("/enjoy/getCollection", ok(Value::array()));
        server->script("/choice/collectGame",
                       {200, {}, (c.accepts ? ok(Value()) : fail("9999", "出错")).toJson(), "application/json", 0.2});
        auto s = open();
        // The server's record runs on through both passes, so each pass counts from here: the
        // second finds one request already there and expects two afterwards.
        const size_t before = server->requestsTo("/choice/collectGame").size();
        tapOn(s->favouriteButton);
        // This tap comes before the loop has run to the first answer, so it must not send a second
        // request.
        tapOn(s->favouriteButton);
        EXPECT_FALSE(s->favouriteButton->isSelected());  // not before the answer
        idle();
        auto sent = server->requestsTo("/choice/collectGame");
        ASSERT_EQ(sent.size() - before, 1u);
        // "0" is the status sent for a line that is not yet a favourite, which is how the empty
        // collection leaves it.
        EXPECT_EQ(argsOf(sent.back())["status"].stringValue(), "0");
        EXPECT_EQ(argsOf(sent.back())["gameID"].stringValue(), "21");
        EXPECT_EQ(s->favouriteButton->isSelected(), c.selectedAfter);
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

TEST_F(FeaturedLinePage, OwnLineRefusesChatAndBooking) {
    signIn("7");
    auto s = open();
    tapOn(s->chatButton);
    EXPECT_EQ(toasts(), std::vector<std::string>{"不能与自己聊天"});
    // The next check expects the booking message alone, so the chat toast has to be gone by then.
    advance(2);
    s->webView->navigate("objc://goToNext?/?");
    EXPECT_EQ(toasts(), std::vector<std::string>{"不能预订自己"});
    EXPECT_EQ(topClass(), "YTChoiceDetailViewController");
}

TEST_F(FeaturedLinePage, ChatWithTheGuideSetsThePartner) {
    signIn("1");
    auto s = open();
    // The part after the last question mark says who to chat with. A word the screen does not know
    // leaves it on top.
    s->webView->navigate("objc://goToChat?/?other");
    settle();
    EXPECT_EQ(topClass(), "YTChoiceDetailViewController");
    s->webView->navigate("objc://goToChat?/?xiaojiu");
    settle();
    auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->chatter(), "hx7");
    // The partner's details come from the line under other keys: userName becomes realName,
    // backOrder becomes back_order and areaCity becomes area_city.
    const Value ext = ChatClient::shared().conversationForChatter("hx7")->ext();
    EXPECT_EQ(ext["user"]["realName"].stringValue(), "小王");
    EXPECT_EQ(ext["user"]["back_order"].stringValue(), "1");
    EXPECT_EQ(ext["user"]["area_city"].stringValue(), "33");
    EXPECT_FALSE(ext["time"].stringValue().empty());
}

TEST_F(FeaturedLinePage, CustomerServiceChatOpensTheFirstServiceAccount) {
    signIn("1");
    auto s = open();
    s->webView->navigate("objc://goToChat?/?kefu");
    settle();
    auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->chatter(), Bundle::main().infoValue("serviceChatAccounts")[0].stringValue());
    // A service chat gets no partner details, unlike the chat with the guide.
    EXPECT_TRUE(ChatClient::shared().conversationForChatter(chat->chatter())->ext().isNull());
}

TEST_F(FeaturedLinePage, BookingPushesTheFormWithTheLine) {
    signIn("1");
    auto s = open();
    tapOn(s->bookingButton);
    settle();
    auto form = std::dynamic_pointer_cast<YTChoiceReserve15ViewController>(nav->topViewController());
    ASSERT_TRUE(form);
    // Whole values are compared, so a key lost or changed on the way to the form fails here.
    EXPECT_EQ(form->dataDic, line());
}

TEST_F(FeaturedLinePage, ShareUsesTheCoverItself) {
    auto s = open();
    tapOn(s->nav_rightBtn);
    ASSERT_EQ(ShareClient::shared().shares().size(), 1u);
    const auto& share = ShareClient::shared().shares()[0];
    EXPECT_EQ(share.imageUrl, "http://img/cover.jpg");
    // The 47 characters of content arrive whole, and the three dots bring the text to 50.
    EXPECT_EQ(share.text, std::string(47, 'z') + "...");
    EXPECT_EQ(share.title, "巴黎三日");
    EXPECT_EQ(share.url, s->webView->currentURL());
}

TEST_F(FeaturedLinePage, SinaWeiboReceivesTheLinkBeforeTheTextAndTheOtherTargetsTheCommonContent) {
    auto s = open();
    expectEachTargetReceivesItsContent([&] { tapOn(s->nav_rightBtn); },
                                       {std::string(47, 'z') + "...", "http://img/cover.jpg", s->webView->currentURL(),
                                        "巴黎三日"},
                                       "featured-line");
}

TEST_F(FeaturedLinePage, ShowToastAlsoHidesTheOverlay) {
    auto s = open();
    s->showLoadingOverlay();
    s->webView->navigate("objc://showToast?/?稍等");
    // Either no overlay object or one that is off the screen counts as hidden.
    EXPECT_FALSE(s->loadingView && s->loadingView->superview());
    EXPECT_EQ(toasts(), std::vector<std::string>{"稍等"});
}

}  // namespace
