// The settings screen: rows, cache size and clearing, log-out, the store
// review link and the chat-history sync into the messaging store.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "RootScreenAccountFixture.h"

#include "account/YTSetUpViewController.h"
#include "net/AnswerBounds.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/http/ImageLoader.h"
#include "platform/ui/WebView.h"

using namespace plat;
using shelltest::RootScreenFixture;

namespace {

class Settings : public accounttest::RootScreenAccountFixture {
protected:
    // The user and the services are stored before launch(), so the program starts with someone
    // already signed in. The caches are emptied first because they are shared by the whole
    // process.
    void SetUp() override {
        RootScreenFixture::SetUp();
        ImageLoader::shared().reset();
        // Pictures left on disk by another test would add to the size that the settings screen
        // shows.
        ImageLoader::shared().clearDisk();
        WebView::sharedURLCache().removeAllCachedResponses();
        net::SignedInState::storeServices(Value::object({{"tp_run", "1"}}));
        signIn();
        launch();
    }
    // Makes a new screen on each call, which matters because the cache size is measured on entry.
    // The second on the clock lets the push finish.
    std::shared_ptr<YTSetUpViewController> open() {
        auto s = std::make_shared<YTSetUpViewController>();
        nav->pushViewController(s, false);
        advance(1);
        return s;
    }
    // The lower rows and the log-out button lie below the fold: scroll as a person would.
    void scrollToEnd() {
        auto s = std::dynamic_pointer_cast<YTSetUpViewController>(nav->topViewController());
        ASSERT_TRUE(s);
        auto tv = s->setUpTableView;
        // Scrolls by the part that does not fit: content of 900 in a view of 600 gives 300.
        // Content shorter than the view would give a negative offset, so 0 is the floor.
        double y = std::max(0.0, tv->contentSize().height - tv->bounds().height());
        ASSERT_TRUE(driver().scroll(tv, {0, y}).ok);
        advance(1);
    }
    void tap(const std::string& text) {
        // Only these two lie low enough to need scrolling. The driver finds just what is in view,
        // so a tap without it would miss them.
        if (text == "清除缓存" || text == "注销登录") scrollToEnd();
        auto r = driver().tap(ViewQuery::text(text));
        // A fatal assertion here ends the helper, not the test that called it, so the text is put
        // in the message to tell which tap failed.
        ASSERT_TRUE(r.ok) << text << ": " << r.error;
        advance(0);
    }
    void press(const std::string& button) {
        ASSERT_TRUE(driver().pressAlertButton(button).ok) << button;
        advance(0);
    }
    // Looks for toasts in the given screen's view, not in the whole window, after 0.6 s for the
    // fade-in.
    std::vector<std::string> toastsOn(const ViewControllerPtr& vc) {
        advance(0.6);
        return toast::visibleTexts(vc->view());
    }
    // Puts bytes into the picture cache's disk store, as a loaded picture would.
    void fillImageCache(size_t bytes) {
        auto path = ImageLoader::shared().diskPathFor("http://pics/a.jpg");
        // An output stream creates the file but not its folders.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The path is the same on each call and opening truncates the file, so a second call
        // replaces the bytes and does not add to them. The temporary stream closes at the end of
        // the statement, so the file is complete before anything measures it.
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
    }
};

TEST_F(Settings, RowsInTheirSectionsAndTheCacheSizeAtEntry) {
    // 3 * 1024 * 1024 / 2 is 1572864 bytes, or 1.5 times 1048576, which the row shows as "1.50MB".
    // It has to be on disk before open().
    fillImageCache(3 * 1024 * 1024 / 2);
    auto s = open();
    const Value& secs = s->sections();
    ASSERT_EQ(secs.count(), 4u);
    EXPECT_EQ(secs[1]["nameKey"].toJson(), R"(["关于我们","用户协议","使用指南","投诉建议"])");
    EXPECT_EQ(secs[2]["nameKey"][2].stringValue(), "聊天消息同步");
    ASSERT_TRUE(s->MBLab);
    EXPECT_EQ(s->MBLab->text(), "1.50MB");
    // The log-out button lies below the fold: found once scrolled into view.
    EXPECT_FALSE(driver().find(ViewQuery::text("注销登录")));
    scrollToEnd();
    EXPECT_TRUE(driver().find(ViewQuery::text("注销登录")));
}

TEST_F(Settings, RowsOpenTheirScreens) {
    const std::pair<const char*, const char*> cases[] = {
        {"修改密码", "YTChangePasswordViewController"}, {"关于我们", "YTAboutUsViewController"},
        {"用户协议", "YTServiceTermsViewController"},   {"使用指南", "YTUseGuideViewController"},
        {"投诉建议", "YTComplaintsViewController"},
    };
    for (auto [row, screen] : cases) {
        SCOPED_TRACE(row);
        open();
        tap(row);
        advance(1);
        EXPECT_EQ(nav->topViewController()->className(), screen);
        // Back to the root, so the next row starts from one new settings screen and not from a
        // growing stack.
        nav->popToRootViewControllerAnimated(false);
        advance(1);
    }
}

TEST_F(Settings, ClearingEmptiesBothCachesOnlyAfterConfirming) {
    fillImageCache(2 * 1024 * 1024);
    // Gives the page cache an entry, so that the count of 0 below shows a real clearing.
    WebView::sharedURLCache().storePage("http://x/page", "<p>hi</p>");
    auto s = open();
    EXPECT_EQ(s->MBLab->text(), "2.00MB");

    tap("清除缓存");
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message, "确认清除缓存吗？");
    // Cancelling must leave both the label and the files alone.
    press("取消");
    EXPECT_EQ(s->MBLab->text(), "2.00MB");
    EXPECT_GT(ImageLoader::shared().diskCacheSize(), 0);

    tap("清除缓存");
    press("确定");
    // The label changes on the screen that is already open, with no need to enter it again.
    EXPECT_EQ(s->MBLab->text(), "0.00MB");
    EXPECT_EQ(ImageLoader::shared().diskCacheSize(), 0);
    EXPECT_EQ(WebView::sharedURLCache().count(), 0u);

    // Re-entering measures again.
    nav->popViewControllerAnimated(false);
    fillImageCache(1024 * 1024);
    EXPECT_EQ(open()->MBLab->text(), "1.00MB");
}

TEST_F(Settings, LogOutOutcomesByAnswer) {
    struct Case {
        const char* code;
        bool signedOut;
    };
    // "0107" signs the person out just as success does; the sync test below uses the same code for
    // a lapsed login. Any such case must not trap the person in a session the server no longer
    // accepts. "0002" stands for an ordinary refusal, which keeps the user signed in.
    for (const Case& c : {Case{"0000", true}, Case{"0107", true}, Case{"0002", false}}) {
        SCOPED_TRACE(c.code);
        // The rows before may have signed the user out, left the log-in screen presented and left
        // settings on the stack, so each row puts all of that back first.
        if (!net::SignedInState::isSignedIn()) signIn();
        chat().resetForTests();
        nav->popToRootViewControllerAnimated(false);
        if (root->presentedViewController()) root->dismissViewControllerAnimated(false);
        advance(1);
        // Drops the requests of the row before, so that exactly one log-out is expected in each
        // row.
        server->clear();
        server->scriptJson("/logout", std::string(c.code) == "0000" ? ok() : fail(c.code, "退出失败"));
        auto s = open();

        tap("注销登录");
        auto alert = shownAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message, "确认要退出登录吗？");
        // Clearing the cache and logging out both ask through an alert with the same buttons; the
        // tag tells them apart.
        EXPECT_EQ(alert->tag(), YTSetUpViewController::kLogoutAlertTag);
        press("确定");
        idle();
        advance(1);

        auto reqs = server->requestsTo("/logout");
        ASSERT_EQ(reqs.size(), 1u);
        // The log-out request carries only the device identifier in its query and sends no form.
        EXPECT_FALSE(reqs[0].queryParam("agent").empty());
        EXPECT_TRUE(reqs[0].form.empty());
        EXPECT_EQ(net::SignedInState::isSignedIn(), !c.signedOut);
        // "services" outlives a sign-out.
        EXPECT_FALSE(UserDefaults::standard().objectForKey("services").isNull());
        if (c.signedOut) {
            // The messaging service is logged off exactly once, and only when the program signs
            // out too.
            EXPECT_EQ(chat().logoffs(), std::vector<bool>{true});
            EXPECT_EQ(topScreen(), "YTNewLogonViewController");
            EXPECT_EQ(nav->topViewController(), s);  // settings stay under the log-in screen
        } else {
            EXPECT_TRUE(chat().logoffs().empty());
            EXPECT_EQ(toastsOn(s), std::vector<std::string>{"退出失败"});
        }
        // Lets the refusal toast run out before the next row looks for toasts.
        advance(3);
    }
}

TEST_F(Settings, CancellingTheLogOutSendsNothing) {
    open();
    tap("注销登录");
    press("取消");
    // Gives a request sent by mistake the time to be recorded before the check for none.
    idle();
    EXPECT_TRUE(server->requestsTo("/logout").empty());
    EXPECT_TRUE(net::SignedInState::isSignedIn());
}

TEST_F(Settings, ReviewRowHandsTheStorePageToTheSystem) {
    // The review page is built from this address: the host is kept and the digits after "id" in
    // its last segment become the id parameter, here 1000000000. The rest of the path is replaced.
    Bundle::main().set("appStoreUrl", "https://apps.example.com/app/id1000000000");
    open();
    tap("给个好评哦，亲");
    ASSERT_EQ(Application::shared().openedURLs().size(), 1u);
    EXPECT_EQ(Application::shared().openedURLs()[0],
              "https://apps.example.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=1000000000"
              "&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8");
}

TEST_F(Settings, ReviewRowOpensTheBrowserOrSaysThereIsNoStore) {
    std::vector<std::string> opened;
    bool browser = true;
    // Stands in for the system's opener, and its result says whether a page could be opened.
    // Capturing by reference lets the test flip browser to false between two taps.
    Application::shared().urlOpener = [&](const std::string& url) {
        opened.push_back(url);
        return browser;
    };
    auto s = open();
    tap("给个好评哦，亲");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].rfind("https://", 0), 0u);
    EXPECT_TRUE(toastsOn(s).empty()) << "the browser shows the page; the screen says nothing";
    browser = false;
    tap("给个好评哦，亲");
    // A failed opening is the one case in which the screen itself speaks.
    EXPECT_EQ(toastsOn(s), std::vector<std::string>{"这里没有应用商店，无法打开评分页面"});
}

TEST_F(Settings, WelcomeRowPresentsTheWelcomePagesCrossDissolving) {
    auto s = open();
    tap("欢迎页");
    advance(1);
    // The pages are presented over settings, not pushed, so they are looked up on the settings
    // screen and not at the top of the stack.
    auto shown = s->presentedViewController();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->className(), "YTWelcomeTwoViewController");
    EXPECT_EQ(shown->modalTransitionStyle, ModalTransitionStyle::CrossDissolve);
}

// ---- chat-history sync ----

Value item(const char* type, const Value& message, const Value& extto = {}) {
    // "MESSAGES" and "EXTTO" hold JSON as text inside the outer JSON, as the export does, so the
    // sync has to parse them a second time. A null extto leaves the key out altogether.
    Value v = Value::object({{"TYPE", type}, {"MESSAGES", message.toJson()}});
    if (!extto.isNull()) v.set("EXTTO", extto.toJson());
    return v;
}
Value message(const char* id, const char* from, const char* to, long long ts, const Value& body,
              const Value& ext = Value::object({{"nickName", "老王"}})) {
    // The content sits in payload.bodies, an array that here has one entry. The ext may also be a
    // plain text, as in message m5 below.
    return Value::object({{"msg_id", id},
                          {"from", from},
                          {"to", to},
                          {"timestamp", ts},
                          {"payload", Value::object({{"bodies", Value::array({body})}, {"ext", ext}})}});
}

TEST_F(Settings, HistorySyncRebuildsOnlyTheAccountsOwnMessages) {
    // Both the address and the file name contain steps up to a parent folder, so the checks below
    // can show that neither shapes the local name.
    const std::string picUrl = "http://chat.example/a/b/../../../etc/passwd";
    Value picture = Value::object({{"url", picUrl},
                                   {"secret", "s1"},
                                   {"size", Value::object({{"width", 120}, {"height", 80}})},
                                   {"filename", "../evil.jpg"},
                                   {"file_length", 2048}});
    Value voice = Value::object({{"url", "http://chat.example/v/voice.amr"},
                                 {"secret", "s2"},
                                 {"filename", "voice.amr"},
                                 {"length", 7},
                                 {"file_length", 900}});
    Value partner = Value::object({{"nickName", "老王"}, {"uid", "u9"}});
    // The conversation is named after the other side: the sender in "accept_msg", the receiver in
    // "send_msg". So m1 and m2 go to p1, m4 to p2 and m5 to p3, while m3 is addressed to "other"
    // and is dropped.
    Value answer = ok(Value::object(
        {{"accept_msg", Value::array({item("txt", message("m1", "p1", kMe, kT0, Value::object({{"msg", "你好"}}))),
                                      item("img", message("m2", "p1", kMe, kT0 + 1000, picture)),
                                      // Someone else's message: never filed under this account.
                                      item("txt", message("m3", "stranger", "other", kT0 + 2000,
                                                          Value::object({{"msg", "不是你的"}})))})},
         {"send_msg", Value::array({item("audio", message("m4", kMe, "p2", kT0 + 3000, voice), partner),
                                    item("txt", message("m5", kMe, "p3", kT0 + 4000, Value::object({{"msg", "嗨"}}),
                                                        Value("text ext")))})}}));
    server->scriptJson("/hx/hisMessage", answer);
    auto s = open();
    tap("聊天消息同步");
    idle();
    advance(0);

    auto reqs = server->requestsTo("/hx/hisMessage");
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_TRUE(reqs[0].query.empty());  // the bare path
    EXPECT_EQ(toastsOn(s), std::vector<std::string>{"消息同步成功"});
    // The progress panel must be gone once the sync has ended.
    EXPECT_FALSE(s->view()->viewWithTag(YTSetUpViewController::kSyncPanelTag));

    // Neither end of the foreign message may get a conversation, not even an empty one.
    EXPECT_FALSE(chat().existingConversation("stranger"));
    EXPECT_FALSE(chat().existingConversation("other"));

    auto p1 = chat().existingConversation("p1");
    ASSERT_TRUE(p1);
    auto got = p1->loadAllMessages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]->messageId, "m1");
    EXPECT_EQ(got[0]->firstBody()->text, "你好");
    EXPECT_EQ(got[0]->timestamp, kT0);
    // Rebuilt messages count as read and delivered, so old history does not turn up as unread.
    EXPECT_TRUE(got[0]->isRead);
    EXPECT_EQ(got[0]->deliveryState, DeliveryState::Delivered);
    EXPECT_EQ(got[0]->ext["nickName"].stringValue(), "老王");
    const MessageBody* pic = got[1]->firstBody();
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->kind, BodyKind::Image);
    // Fetched from the attachment server under the exported file's name; the
    // local file is named by us, nothing of the address itself.
    const std::string server = "http://" + Bundle::main().string("chatAttachmentHost") + ":8052/chatAttachment/";
    EXPECT_EQ(pic->remotePath, server + "passwd");
    // The hash is taken over the whole exported address, so the name depends on it without
    // containing any part of it.
    const std::string name = md5Hex(picUrl) + ".jpg";
    EXPECT_EQ(pic->displayName, name);
    EXPECT_EQ(pic->secret, "s1");
    EXPECT_EQ(pic->width, 120);
    EXPECT_EQ(pic->fileLength, 2048);
    EXPECT_TRUE(got[1]->isReadAcked);

    auto p2 = chat().existingConversation("p2");
    ASSERT_TRUE(p2);
    ASSERT_EQ(p2->messageCount(), 1u);
    auto sentVoice = p2->loadAllMessages()[0];
    EXPECT_EQ(sentVoice->from, kMe);
    EXPECT_EQ(sentVoice->firstBody()->kind, BodyKind::Voice);
    EXPECT_EQ(sentVoice->firstBody()->duration, 7);
    EXPECT_EQ(sentVoice->firstBody()->displayName, md5Hex("http://chat.example/v/voice.amr") + ".amr");
    EXPECT_EQ(sentVoice->firstBody()->remotePath, server + "voice.amr");
    // The partner's record from "EXTTO" is kept under "user", and "time" takes the stamp of the
    // sent message, kT0 + 3000.
    EXPECT_EQ(p2->ext()["user"]["uid"].stringValue(), "u9");
    EXPECT_EQ(p2->ext()["time"].intValue(), kT0 + 3000);

    // A sent item without "EXTTO" leaves the partner's extension alone; a text ext is dropped.
    auto p3 = chat().existingConversation("p3");
    ASSERT_TRUE(p3);
    EXPECT_TRUE(p3->ext().isNull());
    EXPECT_TRUE(p3->loadAllMessages()[0]->ext.isNull());
}

TEST_F(Settings, AttachmentAddressKeepsTheExportedNameAsOneSegment) {
    const std::string server = "http://" + Bundle::main().string("chatAttachmentHost") + ":8052/chatAttachment/";
    // The segment is what follows the last slash, or the whole text if there is none, and is empty
    // after a closing slash. Characters that would end or split the segment are escaped, while
    // escapes already there are not escaped twice. ".." becomes "%2E%2E" so that it is not taken
    // for the parent folder. The last row gives its length, 25, because a plain literal would stop
    // at the zero byte after 23 characters.
    const std::pair<std::string, std::string> cases[] = {
        {"https://files.chat.example/org/app/chatfiles/5e0f-11e6_ab", "5e0f-11e6_ab"},
        {"http://chat.example/x/voice.amr", "voice.amr"},
        {"no-slash", "no-slash"},
        {"http://chat.example/x/", ""},
        {"http://chat.example/x/..", "%2E%2E"},
        {"http://chat.example/x/a b?c#d", "a%20b%3Fc%23d"},
        {"http://chat.example/x/%E4%BD%A0.jpg", "%E4%BD%A0.jpg"},
        {"http://chat.example/x/你", "%E4%BD%A0"},
        {std::string("http://chat.example/x/a\0b", 25), "a%00b"},
    };
    for (const auto& [exported, segment] : cases) {
        SCOPED_TRACE(exported);
        EXPECT_EQ(YTSetUpViewController::attachmentAddress(exported), server + segment);
    }
}

TEST_F(Settings, HistorySyncLeavesMessagesTheDeviceHoldsAsTheyAre) {
    // A picture that came in while the program ran, fetched, not yet looked at.
    MessageBody fetched = MessageBody::makeImageFile("/data/pic.jpg");
    fetched.remotePath = "/im/file/abc";
    fetched.attachmentDownloadState = DownloadState::Succeeded;
    auto held = file("p1", fetched, kT0);
    Value picture = Value::object({{"url", "http://chat.example/im/file/abc"},
                                   {"secret", ""},
                                   {"size", Value::object({{"width", 640}, {"height", 480}})},
                                   {"filename", "image"},
                                   {"file_length", 2048}});
    // The held message comes together with a new one, m9: the first must be skipped without ending
    // the sync for the second.
    server->scriptJson("/hx/hisMessage",
                       ok(Value::object({{"accept_msg", Value::array({item("img", message(held->messageId.c_str(), "p1", kMe, kT0, picture)),
                                                                      item("txt", message("m9", "p1", kMe, kT0 + 1000,
                                                                                          Value::object({{"msg", "在吗"}})))})}})));
    auto s = open();
    tap("聊天消息同步");
    idle();
    advance(0);
    EXPECT_EQ(toastsOn(s), std::vector<std::string>{"消息同步成功"});

    auto got = chat().existingConversation("p1")->loadAllMessages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]->messageId, held->messageId);
    EXPECT_EQ(got[0]->firstBody()->localPath, "/data/pic.jpg");
    EXPECT_EQ(got[0]->firstBody()->remotePath, "/im/file/abc");
    // A rebuilt message would be marked read, so an unread one here shows that the held copy was
    // not replaced.
    EXPECT_FALSE(got[0]->isRead);
    EXPECT_EQ(got[1]->messageId, "m9");
    EXPECT_EQ(got[1]->firstBody()->text, "在吗");
}

TEST_F(Settings, HistorySyncOnADeviceWhoseClockIsBehindTheServicesShowsEveryMessageInOrder) {
    // The service's clock runs five minutes ahead of this device's; its stamps
    // and its "now" are of that clock.
    const long long own = static_cast<long long>(RunLoop::main().clock().wallNow() * 1000);
    const long long skew = 5 * 60 * 1000, serviceNow = own + skew;
    // Read on this device's clock, these lie between 296 and 299 seconds in the future. Taken as
    // they are, they would fall past the end of a page that stops at the device's now.
    const long long stamps[] = {serviceNow - 4000, serviceNow - 3000, serviceNow - 2000, serviceNow - 1000};
    // Received and sent messages come in separate lists and take turns in time, so filing one list
    // after the other would give 一, 三, 二, 四. The order has to come from the stamps, and "now"
    // tells how far the service's clock is ahead.
    Value answer = ok(Value::object(
        {{"accept_msg", Value::array({item("txt", message("r1", "p1", kMe, stamps[0], Value::object({{"msg", "一"}}))),
                                      item("txt", message("r3", "p1", kMe, stamps[2], Value::object({{"msg", "三"}})))})},
         {"send_msg", Value::array({item("txt", message("s2", kMe, "p1", stamps[1], Value::object({{"msg", "二"}})),
                                         Value::object({{"uid", "u1"}})),
                                    item("txt", message("s4", kMe, "p1", stamps[3], Value::object({{"msg", "四"}})),
                                         Value::object({{"uid", "u1"}}))})},
         {"now", serviceNow}}));
    server->scriptJson("/hx/hisMessage", answer);
    auto s = open();
    tap("聊天消息同步");
    idle();
    advance(0);
    EXPECT_EQ(toastsOn(s), std::vector<std::string>{"消息同步成功"});

    auto p1 = chat().existingConversation("p1");
    ASSERT_TRUE(p1);
    // The chat's first page, the one that ends at this device's now.
    const long long now = static_cast<long long>(RunLoop::main().clock().wallNow() * 1000);
    std::vector<std::string> page;
    // The extra millisecond leaves room for a message stamped at now itself.
    for (const auto& m : p1->loadNumbersOfMessages(20, now + 1)) page.push_back(m->firstBody()->text);
    EXPECT_EQ(page, (std::vector<std::string>{"一", "二", "三", "四"}));
    for (const auto& m : p1->loadAllMessages()) EXPECT_LE(m->timestamp, now) << m->messageId;
    // The conversation's record keeps the stamp as the export holds it.
    EXPECT_EQ(p1->ext()["time"].intValue(), stamps[3]);
}

TEST_F(Settings, HistorySyncWithNothingToRebuild) {
    // Three shapes of nothing: no body at all, two empty lists, and a list of the wrong type with
    // the other one absent. All three end in the same toast and not in an error.
    for (const Value& a : {ok(), ok(Value::object({{"accept_msg", Value::array()}, {"send_msg", Value::array()}})),
                           ok(Value::object({{"accept_msg", "x"}}))}) {
        server->scriptJson("/hx/hisMessage", a);
        auto s = open();
        tap("聊天消息同步");
        idle();
        advance(0);
        EXPECT_FALSE(s->view()->viewWithTag(YTSetUpViewController::kSyncPanelTag));
        EXPECT_EQ(toastsOn(s), std::vector<std::string>{"你没有可同步的消息！"});
        advance(3);
        nav->popToRootViewControllerAnimated(false);
    }
}

// A history past the bound the kit keeps for the export (a runaway server):
// the person is told the answer is too large, not that the network failed,
// and nothing of it is rebuilt.
TEST_F(Settings, AHistoryAnswerPastItsBoundIsToldTooLargeAndNothingOfItIsKept) {
    // The padding alone is as long as the bound, so the rest of the JSON takes the answer past it.
    // The message m1 is well formed, so its absence at the end shows that the answer was refused
    // as a whole.
    Value answer = ok(Value::object(
        {{"accept_msg", Value::array({item("txt", message("m1", "p1", kMe, kT0, Value::object({{"msg", "你好"}})))})},
         {"send_msg", Value::array()},
         {"pad", std::string(net::kMaxHistoryAnswerBytes, 'x')}}));
    server->scriptJson("/hx/hisMessage", answer);
    auto s = open();
    tap("聊天消息同步");
    idle();
    advance(0);
    // An answer that is too large is not asked for again.
    EXPECT_EQ(server->requestsTo("/hx/hisMessage").size(), 1u);
    EXPECT_EQ(toastsOn(s), std::vector<std::string>{net::kMsgAnswerTooLarge});
    EXPECT_FALSE(s->view()->viewWithTag(YTSetUpViewController::kSyncPanelTag));
    EXPECT_FALSE(chat().existingConversation("p1"));
}

TEST_F(Settings, HistorySyncFailureShowsMessageAndALapsedSessionSyncsAgainAfterRelogin) {
    server->scriptJson("/hx/hisMessage", fail("0003", "服务器忙"));
    auto s = open();
    tap("聊天消息同步");
    idle();
    EXPECT_EQ(toastsOn(s), std::vector<std::string>{"服务器忙"});
    // The first toast has to run out, or it would be read again with the next one.
    advance(3);

    server->clear();
    // The first sync is told that the login has lapsed and the second gets a plain success. The
    // scripted log-in between them lets the program renew the session without the person doing
    // anything.
    server->scriptSequence("/hx/hisMessage", {{200, {}, fail("0107", "登录失效").toJson()}, {200, {}, ok().toJson()}});
    server->scriptJson("/login", ok(Value::object({{"user", userRecord()}, {"services", Value::object()}})));
    tap("聊天消息同步");
    idle();
    // A second round is needed because the log-in and the repeated sync start only once an earlier
    // answer has come in.
    advance(0);
    idle();
    advance(0);
    EXPECT_EQ(server->requestsTo("/login").size(), 1u);
    EXPECT_EQ(server->requestsTo("/hx/hisMessage").size(), 2u);
    // The toast belongs to the second, empty answer, so the lapsed session itself is not reported
    // to the person.
    EXPECT_EQ(toastsOn(s), std::vector<std::string>{"你没有可同步的消息！"});
}

}  // namespace
