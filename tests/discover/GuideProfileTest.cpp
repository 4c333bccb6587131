#include <gtest/gtest.h>

#include <set>

#include "booking/YTTravelReserveViewController.h"
#include "chat/ChatViewController.h"
#include "discover/GuidePageSupport.h"
#include "discover/GuidePagesFixture.h"
#include "discover/TYTravelInformationViewController.h"
#include "discover/YTPhotoScrollViewController.h"
#include "discover/YTTravelCommentViewController.h"
#include "discover/YTTravelGuideDetailViewController.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/services/ChatClient.h"
#include "platform/services/ShareClient.h"

using namespace plat;
using guidepagestest::GuidePagesTest;

namespace {

// The answer used throughout. Its uid matches the default id in open(). The content is 48
// characters, one more than the shared text keeps, so the share tests see it cut.
Value offer() {
    return Value::object(
        {{"guide", Value::object({{"uid", "7"},
                                  {"hx_id", "hx7"},
                                  {"realName", "小王"},
                                  {"icon", "http://img/7.png"},
                                  {"present_photo", "http://img/cover.jpg"},
                                  {"present_title", "带你游巴黎"},
                                  {"present_content", std::string(48, 'a')},
                                  {"area_id", "33"},
                                  {"back_order", "2"},
                                  {"accType", "1"}})},
         {"services", Value::array()}});
}

class GuideProfile : public GuidePagesTest {
protected:
    void SetUp() override {
        GuidePagesTest::SetUp();
        html("/city/jsp/guide/detail");
    }
    // guideDic must be filled before the push, which starts the loading. On return the answers are
    // in, so a test that needs the time before them has to build the screen itself.
    std::shared_ptr<YTTravelGuideDetailViewController> open(const std::string& id = "7") {
        auto s = std::make_shared<YTTravelGuideDetailViewController>();
        s->guideDic = Value::object({{"id", id}});
        push(s);
        idle();
        return s;
    }
};

// The offer carries no favourite flag: the button is on because 7 stands in the stored list, here
// between two other ids.
TEST_F(GuideProfile, OfferGivesTitleAndFavouriteStateFromTheStoredList) {
    signIn("1", "12,7,3");
    server->scriptJson("/city/guide/lijiyuding", ok(offer()));
    auto s = open();
    auto offers = server->requestsTo("/city/guide/lijiyuding");
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].queryParam("guide_id"), "7");
    EXPECT_EQ(s->dataDic, offer());
    EXPECT_EQ(s->titleLab->text(), "小王");
    EXPECT_TRUE(s->favouriteButton->isSelected());
    EXPECT_EQ(s->webView->currentURL(), YTTravelGuideDetailViewController::pageAddress("7"));
}

TEST_F(GuideProfile, GuideIdIsEscapedInTheAddresses) {
    server->scriptJson("/city/guide/lijiyuding", ok(offer()));
    auto s = open("7&x=1 2");
    auto offers = server->requestsTo("/city/guide/lijiyuding");
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].queryParam("guide_id"), "7&x=1 2");
    // Unescaped, the & would end guide_id at "7" and make x a parameter of its own.
    EXPECT_EQ(offers[0].queryParam("x"), "");
    EXPECT_NE(s->webView->currentURL().find("guide_id=7%26x%3D1%202"), std::string::npos);
}

// The stored list does hold 7, yet the button stays off: the favourite state is taken up only when
// an offer arrives.
TEST_F(GuideProfile, FailedOfferLeavesTheTitleEmptyAndTheButtonOff) {
    signIn("1", "7");
    server->scriptJson("/city/guide/lijiyuding", fail("9999", "没有这位导游"));
    auto s = open();
    EXPECT_EQ(s->titleLab->text(), "");
    EXPECT_FALSE(s->favouriteButton->isSelected());
    EXPECT_EQ(toasts(), std::vector<std::string>{"没有这位导游"});
}

// The button and the stored list end as the server's answer says.
TEST_F(GuideProfile, FavouriteToggleEndsInTheServersState) {
    struct Case {
        std::string stored;
        bool serverAccepts;
        std::string sentAdd;
        bool selectedAfter;
        std::string storedAfter;
    };
    // The tap sends the state it leads to, "1" for on and "-1" for off. From "7,12,7" the button
    // starts on, so "-1" goes out, and acceptance removes both 7s and leaves "12". A refusal puts
    // the button back and leaves the list alone, so a refused "12" ends off with "12".
    const Case cases[] = {
        {"12", true, "1", true, "12,7"},
        {"", true, "1", true, "7"},
        {"7,12,7", true, "-1", false, "12"},
        {"7", true, "-1", false, ""},
        {"12", false, "1", false, "12"},
        {"7,3", false, "-1", true, "7,3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored + (c.serverAccepts ? " accepted" : " refused"));
        // The cases share one server: clearing it keeps the count of one request per case true,
        // and the page and the answers are scripted again.
        server->clear();
        html("/city/jsp/guide/detail");
        server->scriptJson("/city/guide/lijiyuding", ok(offer()));
        // The delay of 0.2 holds the answer back long enough for the test to see the request under
        // way right after the tap.
        server->script("/collect/add",
                       {200, {}, (c.serverAccepts ? ok(Value()) : fail("9999", "收藏出错")).toJson(),
                        "application/json", 0.2});
        signIn("1", c.stored);
        auto s = open();
        tapOn(s->favouriteButton);
        EXPECT_TRUE(s->favouriteUnderWay());
        idle();
        auto sent = server->requestsTo("/collect/add");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(argsOf(sent[0])["add"].stringValue(), c.sentAdd);
        EXPECT_EQ(argsOf(sent[0])["guide_id"].stringValue(), "7");
        EXPECT_FALSE(s->favouriteUnderWay());
        EXPECT_EQ(s->favouriteButton->isSelected(), c.selectedAfter);
        EXPECT_EQ(net::SignedInState::userField("user_collect"), c.storedAfter);
        // Back to the root, so the next case opens a new screen that reads its own stored list.
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// A second tap before the first answer sends the flipped state too; each
// answer stores the list by the button's state when it arrives.
TEST_F(GuideProfile, ASecondTapBeforeTheAnswerSendsTheFlippedState) {
    struct Case {
        bool secondAccepted;
        bool selectedAfter;
    };
    // Both cases start off with the list "12". The taps turn the button on and then off. An
    // accepted second answer leaves it off, while a refused one undoes the second tap and leaves
    // it on.
    for (const Case c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.secondAccepted ? "second accepted" : "second refused");
        server->clear();
        html("/city/jsp/guide/detail");
        server->scriptJson("/city/guide/lijiyuding", ok(offer()));
        // The first tap's answer comes back first, whichever request arrives first.
        const bool secondAccepted = c.secondAccepted;
        // The answer is chosen by what the request carries, not by its turn: "1" is answered after
        // 0.2 and "-1" after 0.6.
        server->scriptHandler("/collect/add", [secondAccepted](const testsupport::RecordedRequest& r) {
            if (argsOf(r)["add"].stringValue() == "1")
                return testsupport::Scripted{200, {}, ok(Value()).toJson(), "application/json", 0.2};
            return testsupport::Scripted{200, {}, (secondAccepted ? ok(Value()) : fail("9999", "收藏出错")).toJson(),
                                         "application/json", 0.6};
        });
        signIn("1", "12");
        auto s = open();
        tapOn(s->favouriteButton);
        EXPECT_TRUE(s->favouriteButton->isSelected());
        // The kit's overlay may cover the button; the second tap goes in directly.
        s->collectCilck(s->favouriteButton);
        EXPECT_FALSE(s->favouriteButton->isSelected());
        idle();
        // A multiset ignores the order of arrival but would still show a state sent twice.
        std::multiset<std::string> adds;
        for (const auto& r : server->requestsTo("/collect/add")) adds.insert(argsOf(r)["add"].stringValue());
        EXPECT_EQ(adds, (std::multiset<std::string>{"1", "-1"}));
        EXPECT_FALSE(s->favouriteUnderWay());
        EXPECT_EQ(s->favouriteButton->isSelected(), c.selectedAfter);
        // The first answer found the button off, so the list never took the guide.
        EXPECT_EQ(net::SignedInState::userField("user_collect"), "12");
        nav->popToRootViewControllerAnimated(false);
        settle();
    }
}

// The toast is the screen's own text, not the message the server sent with code 0107. The count of
// one shows that the favourite request is not repeated, and the button returns to off.
TEST_F(GuideProfile, LapsedSessionOnFavouriteLogsInAgainAndSaysSo) {
    signIn("1", "");
    server->scriptJson("/city/guide/lijiyuding", ok(offer()));
    server->scriptJson("/collect/add", fail("0107", "登录失效"));
    auto s = open();
    tapOn(s->favouriteButton);
    idle();
    EXPECT_FALSE(s->favouriteButton->isSelected());
    EXPECT_EQ(toasts(), std::vector<std::string>{"收藏失败，请重试!"});
    EXPECT_EQ(server->requestsTo("/collect/add").size(), 1u);
}

TEST_F(GuideProfile, SignedOutActionsAskForLogInAndSendNothing) {
    server->scriptJson("/city/guide/lijiyuding", ok(offer()));
    auto s = open();
    Driver driver;
    // No user is stored in this test. The three buttons take the same path: an alert, then a
    // navigation controller presented over the page.
    for (auto& b : {s->favouriteButton, s->chatButton, s->bookingButton}) {
        tapOn(b);
        EXPECT_EQ(driver.screen()["alert"]["message"].stringValue(), "你未登录账号,请先登录！！");
        ASSERT_TRUE(driver.pressAlertButton(0));
        settle();
        EXPECT_EQ(nav->presentedViewController() ? nav->presentedViewController()->className() : "", "NavigationController");
        // The presented controller has to go before the next button can be tapped on the page.
        nav->dismissViewControllerAnimated(false);
        settle();
    }
    EXPECT_TRUE(server->requestsTo("/collect/add").empty());
    EXPECT_EQ(topClass(), "YTTravelGuideDetailViewController");
}

TEST_F(GuideProfile, ChatSetsTheConversationPartnerThenOpensTheChat) {
    signIn("1");
    server->scriptJson("/city/guide/lijiyuding", ok(offer()));
    auto s = open();
    // The three quarters of a second are there to be dropped: the time goes out in milliseconds
    // but counts whole seconds, so 1700000000.75 gives "1700000000000" and not a value ending in
    // 750.
    clock->setWall(1700000000.75);
    tapOn(s->chatButton);
    settle();
    auto chat = std::dynamic_pointer_cast<ChatViewController>(nav->topViewController());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->chatter(), "hx7");
    EXPECT_FALSE(chat->isGroup());
    const Value ext = ChatClient::shared().conversationForChatter("hx7")->ext();
    EXPECT_EQ(ext["time"].stringValue(), "1700000000000");
    // Compared as a whole, so an extra key would fail as well. The names follow the offer except
    // for area_city, which takes the offer's area_id, "33".
    EXPECT_EQ(ext["user"], Value::object({{"uid", "7"},
                                          {"realName", "小王"},
                                          {"area_city", "33"},
                                          {"hx_id", "hx7"},
                                          {"back_order", "2"},
                                          {"accType", "1"},
                                          {"icon", "http://img/7.png"}}));
}

TEST_F(GuideProfile, OwnProfileRefusesChatButNotBooking) {
    // The stored uid equals the guide's, which is what stops the chat; the booking button works
    // for the same user.
    signIn("7");
    server->scriptJson("/city/guide/lijiyuding", ok(offer()));
    auto s = open();
    tapOn(s->chatButton);
    EXPECT_EQ(toasts(), std::vector<std::string>{"不能与自己聊天"});
    tapOn(s->bookingButton);
    settle();
    EXPECT_EQ(topClass(), "YTTravelReserveViewController");
}

TEST_F(GuideProfile, BookingWaitsForTheOfferStillOnItsWay) {
    signIn("1");
    server->script("/city/guide/lijiyuding", {200, {}, ok(offer()).toJson(), "application/json", 0.3});
    // Built by hand because open() would wait until the offer had arrived.
    auto s = std::make_shared<YTTravelGuideDetailViewController>();
    s->guideDic = Value::object({{"id", "7"}});
    nav->pushViewController(s, false);
    advance(0.5);
    ASSERT_TRUE(s->offerLoading());
    // The kit's overlay covers the screen meanwhile; the page's own booking
    // command can still come in.
    s->reserveCilck(nullptr);
    // Nothing is pushed yet. The command is remembered and carried out once the offer is in,
    // without a second call.
    EXPECT_EQ(topClass(), "YTTravelGuideDetailViewController");
    idle();
    settle();
    auto form = std::dynamic_pointer_cast<YTTravelReserveViewController>(nav->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->dataDic, offer());
    // The profile's one request, then the booking form's own reload.
    EXPECT_EQ(server->requestsTo("/city/guide/lijiyuding").size(), 2u);
}

TEST_F(GuideProfile, BookingAfterAFailedOfferLoadAsksAgainAndThenOpensTheForm) {
    signIn("1");
    // The first load fails and leaves dataDic null. The booking tap then starts a second load,
    // whose answer both opens the form and fills the title that the failure had left empty.
    server->scriptSequence("/city/guide/lijiyuding", {{200, {}, fail("9999", "网络不好").toJson()},
                                                      {200, {}, ok(offer()).toJson()}});
    auto s = open();
    EXPECT_TRUE(s->dataDic.isNull());
    EXPECT_EQ(topClass(), "YTTravelGuideDetailViewController");
    tapOn(s->bookingButton);
    idle();
    settle();
    auto form = std::dynamic_pointer_cast<YTTravelReserveViewController>(nav->topViewController());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->dataDic, offer());
    EXPECT_EQ(s->titleLab->text(), "小王");
    // The profile's two requests, then the booking form's own reload.
    EXPECT_EQ(server->requestsTo("/city/guide/lijiyuding").size(), 3u);
}

TEST_F(GuideProfile, PageCommands) {
    server->scriptJson("/city/guide/lijiyuding", ok(offer()));
    auto s = open();
    // Forgets the scripts run while the page loaded, so the list below holds only what these
    // commands cause.
    s->webView->clearLogs();
    EXPECT_FALSE(s->webView->navigate("objc://loadCompleted?/?"));
    EXPECT_FALSE(s->webView->navigate("objc://noSeparator"));
    EXPECT_FALSE(s->webView->navigate("objc://unknown?/?x"));
    EXPECT_EQ(s->webView->evaluatedScripts(), std::vector<std::string>{"WAP.showXLInfo();"});

    // The overlay is put up first to show that a toast command leaves it standing; closeLoading is
    // the command meant for it.
    s->showLoadingOverlay();
    s->webView->navigate("objc://showToast?/?你好");
    EXPECT_TRUE(s->loadingView && s->loadingView->superview());
    EXPECT_EQ(toasts(), std::vector<std::string>{"你好"});
    s->webView->navigate("objc://closeLoading?/?");

    // The command has an empty argument, so the 7 comes from the screen and not from the page.
    s->webView->navigate("objc://goToComments?/?");
    settle();
    auto comments = std::dynamic_pointer_cast<YTTravelCommentViewController>(nav->topViewController());
    ASSERT_TRUE(comments);
    EXPECT_EQ(comments->uidStr, "7");
    // Takes the comments off the stack so that the next command starts from the profile again.
    nav->popViewControllerAnimated(false);
    settle();
    s->webView->navigate("objc://goToXiao9Detail?/?");
    settle();
    auto info = std::dynamic_pointer_cast<TYTravelInformationViewController>(nav->topViewController());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->guideId, "7");
}

TEST_F(GuideProfile, PhotoViewOpensOverThePageOnTheGivenPicture) {
    server->scriptJson("/city/guide/lijiyuding", ok(offer()));
    struct Case {
        std::string arg;
        int64_t index;  // -1: no viewer
    };
    // The index is brought into the range of the pictures: 7 of two pictures gives 1, the last,
    // and -3 gives 0. An empty list or text that is not JSON opens no viewer at all.
    const Case cases[] = {{R"({"photo":["a.jpg","b.jpg","c.jpg"],"index":1})", 1},
                          {R"({"photo":["a.jpg","b.jpg"],"index":7})", 1},
                          {R"({"photo":["a.jpg"],"index":-3})", 0},
                          {R"({"photo":[],"index":0})", -1},
                          {R"(not json)", -1}};
    auto s = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        s->webView->navigate("objc://goToPhotoView?/?" + c.arg);
        settle();
        auto viewer = std::dynamic_pointer_cast<YTPhotoScrollViewController>(nav->presentedViewController());
        if (c.index < 0) {
            EXPECT_FALSE(viewer);
            continue;
        }
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->imgIndex, c.index);
        // This style keeps the page beneath in place, so it can show through the viewer.
        EXPECT_EQ(viewer->modalPresentationStyle, ModalPresentationStyle::OverCurrentContext);
        // Needed for the later cases too: a viewer left up would be found again where none is
        // expected.
        nav->dismissViewControllerAnimated(false);
        settle();
    }
}

TEST_F(GuideProfile, ShareSendsTheVariantPictureAndCutText) {
    server->scriptJson("/city/guide/lijiyuding", ok(offer()));
    auto s = open();
    // No user is stored, so sharing needs no log-in. With no sheet asked for, the share is
    // recorded as soon as the button is tapped.
    tapOn(s->nav_rightBtn);
    ASSERT_EQ(ShareClient::shared().shares().size(), 1u);
    const auto& share = ShareClient::shared().shares()[0];
    // The size goes in before the extension, and the 48 characters of content become 47 and three
    // dots.
    EXPECT_EQ(share.imageUrl, "http://img/cover_300x300.jpg");
    EXPECT_EQ(share.text, std::string(47, 'a') + "...");
    EXPECT_EQ(share.title, "带你游巴黎");
    EXPECT_EQ(share.url, YTTravelGuideDetailViewController::pageAddress("7"));
    // Ends the pending share with an error. The toast is a fixed text, and the reason given here
    // does not appear in it.
    ShareClient::shared().failShare("no network");
    idle();
    EXPECT_EQ(toasts(), std::vector<std::string>{"分享失败"});
}

TEST_F(GuideProfile, SinaWeiboReceivesTheLinkBeforeTheTextAndTheOtherTargetsTheCommonContent) {
    server->scriptJson("/city/guide/lijiyuding", ok(offer()));
    auto s = open();
    // The lambda is run once for each target on the same screen, so repeated shares must give the
    // same content. Its reference to s is good because the helper calls it before returning.
    expectEachTargetReceivesItsContent([&] { tapOn(s->nav_rightBtn); },
                                       {std::string(47, 'a') + "...", "http://img/cover_300x300.jpg",
                                        YTTravelGuideDetailViewController::pageAddress("7"), "带你游巴黎"},
                                       "guide-profile");
}

// ---- shared helpers ----

TEST(GuidePageSupport, SharedPictureChangesOnlyTheExtensionAtTheEnd) {
    struct Case {
        std::string in, out;
    };
    // Only an extension at the very end counts: "a.jpg/b.jpg" changes at b alone, and the .png
    // inside a host name stays. A bare ".jpg" still gets the size, while text without an
    // extension, or none, comes back as it was.
    const Case cases[] = {
        {"http://img/a.jpg", "http://img/a_300x300.jpg"},
        {"http://img/a.jpg/b.jpg", "http://img/a.jpg/b_300x300.jpg"},
        {"http://img.png.cdn/x.png", "http://img.png.cdn/x_300x300.png"},
        {"http://img/风景.jpg", "http://img/风景_300x300.jpg"},
        {".jpg", "_300x300.jpg"},
        {"abc", "abc"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(discover::sharedPictureAddress(c.in), c.out) << c.in;
}

TEST(GuidePageSupport, FavouriteListKeepsOtherIdsInOrder) {
    struct Case {
        std::string list, id;
        bool add;
        std::string out;
    };
    // A new id goes to the end. Removal leaves no stray comma, so "1,12" without 1 is "12" and "1"
    // without 1 is empty; removing an id that is not there changes nothing.
    const Case cases[] = {
        {"", "1", true, "1"},         {"12", "1", true, "12,1"},  {"1,12", "1", false, "12"},
        {"12,1,3", "1", false, "12,3"}, {"1", "1", false, ""},    {"", "1", false, ""},
        {"12", "1", false, "12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(discover::favouriteListAfter(c.list, c.id, c.add), c.out) << c.list << " " << c.id;
    EXPECT_TRUE(discover::favouriteListHas("12,1", "1"));
    // Ids are compared whole: 12 and 13 both begin with 1, but neither is 1.
    EXPECT_FALSE(discover::favouriteListHas("12,13", "1"));
}

TEST(GuidePageSupport, BridgeCallsAndScriptText) {
    // The flag decides what happens to an argument that itself contains "://". With true it is
    // kept entire; with false, as below, it ends before the "://" and only "http" remains.
    auto joined = WebBridge::readBridgeRequest("objc://goToPhotoView?/?http://a/b.jpg", true);
    ASSERT_TRUE(joined.call);
    EXPECT_EQ(joined.call->argument, "http://a/b.jpg");
    auto cut = WebBridge::readBridgeRequest("objc://showToast?/?http://a/b.jpg", false);
    ASSERT_TRUE(cut.call);
    EXPECT_EQ(cut.call->argument, "http");
    // Two separate answers: the scheme alone makes it a bridge address, but without the ?/?
    // separator there is no call to carry out.
    EXPECT_TRUE(WebBridge::readBridgeRequest("objc://nothing", true).isBridge);
    EXPECT_FALSE(WebBridge::readBridgeRequest("objc://nothing", true).call);
    EXPECT_FALSE(WebBridge::readBridgeRequest("http://host/page", true).isBridge);
    // The argument is percent-decoded as UTF-8, three bytes here making one character.
    EXPECT_EQ(WebBridge::readBridgeRequest("objc://showToast?/?%E4%BD%A0", true).call->argument, "你");
    // The dots are added even when nothing is cut, both at exactly 47 characters and for a text of
    // one.
    EXPECT_EQ(discover::shareText(std::string(47, 'x')), std::string(47, 'x') + "...");
    EXPECT_EQ(discover::shareText("短"), "短...");
}

}  // namespace
