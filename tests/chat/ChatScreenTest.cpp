// The conversation screen driven as a person would, with the partner played
// through the automation layer: title and banner, text with emoticons, pages
// of 20 with time rows, delivery, read and failure states, copy and delete,
// pictures, keyword shielding and the daily report.

#include <gtest/gtest.h>

#include "chat/ChatEmoticons.h"
#include "chat/ChatFixture.h"
#include "net/DataInfo.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Dates.h"
#include "platform/media/ImageCodec.h"
#include "rules/ChatRecords.h"

using namespace plat;
using chattest::ChatFixture;

namespace {

class ChatScreen : public ChatFixture {};

TEST_F(ChatScreen, OpensWithThePartnersNameAndLocalTimeBanner) {
    signIn();
    openChat();
    EXPECT_EQ(topScreen(), "ChatViewController");
    EXPECT_EQ(screen->titleLab->text(), "李导游");
    EXPECT_EQ(screen->nav_rightBtn->alpha(), 0) << "the hotline is for the service accounts";
    auto asked = server->requestsTo("/area/getArea");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].queryParam("area_id"), "12");
    EXPECT_TRUE(screen->dataSource().empty());
    ASSERT_TRUE(screen->bannerView);
    advance(0.6);
    EXPECT_EQ(screen->bannerView->Y(), 64);
    auto label = screen->bannerView->descendantsOfType<Label>().front();
    EXPECT_NE(label->text().find("东京当地时间:"), std::string::npos);
    shot("chat-empty-banner");
    advance(9);
    EXPECT_FALSE(screen->bannerView->superview()) << "gone 9 s after it starts";
    shot("chat-empty");
}

// While the banner shows, the list starts below it: the first time row stays in sight.
TEST_F(ChatScreen, TheBannerLeavesTheFirstRowsInSight) {
    signIn();
    launch();
    partnerSays("你好");
    openChat();
    ASSERT_GE(screen->dataSource().size(), 2u) << "a time row and the message";
    ASSERT_TRUE(screen->bannerView);
    advance(0.6);
    auto table = screen->tableView;
    auto shownTop = [&] {
        return table->Y() + table->rectForRowAtIndexPath(IndexPath::forRow(0, 0)).y() - table->contentOffset().y;
    };
    EXPECT_GE(shownTop(), screen->bannerView->endY() - 0.5);
    shot("chat-banner-over-list");
    advance(9.5);
    EXPECT_FALSE(screen->bannerView->superview());
    EXPECT_DOUBLE_EQ(table->contentInset().top, 0);
    EXPECT_DOUBLE_EQ(shownTop(), table->Y()) << "back at the list's top once the banner is gone";
}

TEST_F(ChatScreen, ServiceAccountsAreTitledAsTheServiceWithoutBanner) {
    signIn();
    openChat(serviceAccount(2), Value());
    EXPECT_EQ(screen->titleLab->text(), "云途星球客服");
    EXPECT_EQ(screen->nav_rightBtn->alpha(), 1);
    EXPECT_TRUE(server->requestsTo("/area/getArea").empty());
}

TEST_F(ChatScreen, TextWithEmoticonsTravelsAsCodesAndShowsAsEmojiOnBothSides) {
    signIn();
    openChat();
    // Face panel: a face code appended, then typed text with an emoji.
    ASSERT_TRUE(tap(ViewQuery::id("faceButton")).ok);
    ASSERT_TRUE(screen->chatToolBar->faceButton->isSelected());
    EXPECT_EQ(screen->chatToolBar->H(), 46 + 200);
    shot("chat-face-panel");
    auto grid = std::dynamic_pointer_cast<DXFaceView>(screen->chatToolBar->faceView)->facialView();
    ASSERT_TRUE(driver().scroll(grid->pager, {grid->pager->W() * 2, 0}).ok);
    advance(0);
    EXPECT_EQ(grid->pageControl->currentPage(), 2) << "the third dot lights";
    ASSERT_TRUE(tap(ViewQuery::id("face78")).ok);
    EXPECT_EQ(screen->chatToolBar->inputTextView->text(), "[骷髅]");
    // Only the delete key of the page in sight shows: the third page's.
    ASSERT_EQ(driver().findAll(ViewQuery::id("faceDelete")).size(), 1u);
    EXPECT_GE(driver().find(ViewQuery::id("faceDelete"))->X(), grid->pager->W() * 2);
    ASSERT_TRUE(tap(ViewQuery::id("faceDelete")).ok);
    EXPECT_EQ(screen->chatToolBar->inputTextView->text(), "") << "the delete key takes the whole code";
    ASSERT_TRUE(driver().scroll(grid->pager, {0, 0}).ok);
    advance(0);
    ASSERT_TRUE(tap(ViewQuery::id("face0")).ok);
    std::string face0 = FaceTable::shared().codeForFace(0);
    typeAndSend("好\U0001F60A");
    ASSERT_EQ(chat().sentMessages().size(), 1u);
    auto sent = chat().sentMessages()[0];
    EXPECT_EQ(sent->firstBody()->text, face0 + "好[):]");
    EXPECT_EQ(sent->to, kGuide);
    EXPECT_EQ(sent->ext["user"]["hx_id"].stringValue(), kMe);
    EXPECT_EQ(sent->ext["user"]["realName"].stringValue(), "小明") << "a traveller's nickname";
    EXPECT_EQ(sent->ext["time"].stringValue().substr(sent->ext["time"].stringValue().size() - 3), "000");
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_TRUE(rows()[0].isTime());
    EXPECT_EQ(rows()[1].model->content, face0 + "好\U0001F60A");
    EXPECT_EQ(screen->chatToolBar->inputTextView->text(), "");

    // The partner answers with a common code and a face code.
    partnerSays("[:D][骷髅]", Value::object({{"user", guideRecord()}, {"time", chatrecords::timeTextNow()}}));
    ASSERT_EQ(rows().size(), 3u);
    auto reply = lastModel();
    EXPECT_EQ(reply->content, "\U0001F603[骷髅]");
    EXPECT_FALSE(reply->isSender);
    auto cell = cellOf(lastRow());
    ASSERT_TRUE(cell);
    auto bubble = std::dynamic_pointer_cast<IMChatTextBubbleView>(cell->bubbleView);
    ASSERT_TRUE(bubble);
    auto faces = bubble->textLabel->descendantsOfType<ImageView>();
    ASSERT_EQ(faces.size(), 1u) << "the face code is drawn as its picture";
    EXPECT_EQ(faces[0]->accessibilityLabel, "[骷髅]");
    EXPECT_EQ(reply->message->isReadAcked, true) << "a text shown on a visible screen is acknowledged";
    shot("chat-loaded");
}

// The partner's avatar shows nothing until its picture arrives and nothing
// in place of one that failed; the next row asks the failed address again.
TEST_F(ChatScreen, AnAvatarHasNoStandInAndAFailedAddressIsAskedAgain) {
    signIn();
    launch();
    openChat();
    server->script("/pic/face.png", {404, {}, "no", "text/plain"});
    Value g = guideRecord();
    g.set("icon", server->url("/pic/face.png"));
    const Value ext = Value::object({{"user", g}, {"time", chatrecords::timeTextNow()}});
    partnerSays("你好", ext);
    idle();
    advance(0);
    auto first = cellOf(lastRow());
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->headImageView->image());
    // A redraw of the row may ask again already; the next row must.
    const size_t askedForFirst = server->requestsTo("/pic/face.png").size();
    EXPECT_GE(askedForFirst, 1u);

    auto png = encodePng(*Image::solid(40, 40, 60, 140, 220));
    ASSERT_TRUE(png);
    server->script("/pic/face.png", {200, {}, std::string(png->begin(), png->end()), "image/png"});
    partnerSays("在吗", ext);
    idle();
    advance(0);
    auto second = cellOf(lastRow());
    ASSERT_TRUE(second);
    EXPECT_GT(server->requestsTo("/pic/face.png").size(), askedForFirst);
    ASSERT_TRUE(second->headImageView->image());
    EXPECT_EQ(second->headImageView->image()->pixelWidth(), 40);
    shot("chat-avatar");
}

TEST_F(ChatScreen, PagesOfTwentyWithTimeRowsAndOneTimeRowAtTheSeam) {
    signIn();
    launch();
    // 45 messages: three runs of 15, each run 30 s apart inside, runs an hour apart.
    long long t = kT0 - 10 * kDay;
    for (int run = 0; run < 3; ++run)
        for (int i = 0; i < 15; ++i)
            fileText(kGuide, "m" + std::to_string(run * 15 + i), t + run * 3600000LL + i * 30000LL);
    openChat();
    ASSERT_EQ(screen->messages().size(), 20u);
    EXPECT_EQ(screen->messages().front()->firstBody()->text, "m25");
    // m25..m29 (run 2), m30..m44 (run 3): a time row at the start of each run
    // and one more every time a run passes a minute beyond its last time row.
    EXPECT_TRUE(rows()[0].isTime());
    size_t times = timeRows();
    EXPECT_EQ(rows().size(), 20u + times);
    EXPECT_GE(times, 2u);
    // The newest row shows at the bottom.
    auto offset = screen->tableView->contentOffset().y;
    EXPECT_NEAR(offset + screen->tableView->H(), screen->tableView->contentSize().height, 1);

    // Pulling down loads the page before; time rows never double at the seam.
    screen->refreshViewDidLoading(*screen->slimeView);
    advance(0);
    EXPECT_EQ(screen->messages().size(), 40u);
    EXPECT_EQ(screen->messages().front()->firstBody()->text, "m5");
    for (size_t i = 1; i < rows().size(); ++i)
        EXPECT_FALSE(rows()[i].isTime() && rows()[i - 1].isTime()) << "two time rows in a row at " << i;
    screen->refreshViewDidLoading(*screen->slimeView);
    advance(0);
    EXPECT_EQ(screen->messages().size(), 45u);
    screen->refreshViewDidLoading(*screen->slimeView);
    EXPECT_EQ(screen->messages().size(), 45u);
}

TEST_F(ChatScreen, APullDownKeepsThePersonsPlaceAboveTheRowsTheyWereReading) {
    signIn();
    launch();
    for (int i = 0; i < 40; ++i) fileText(kGuide, "m" + std::to_string(i), kT0 - kDay + i * 5000LL);
    openChat();
    ASSERT_EQ(screen->messages().size(), 20u);
    auto& table = *screen->tableView;
    // At the top of what is loaded, the person pulls on for the earlier page.
    ASSERT_TRUE(table.dragTo({0, 0}));
    ASSERT_TRUE(table.dragTo({0, -80}));
    advance(1);
    idle();
    ASSERT_EQ(screen->messages().size(), 40u);
    // The first message read before ("m20") is still in the upper part of the
    // list, under the earlier page's last message; the list did not go back to
    // the start of the earlier page.
    int firstRead = -1, lastOfPage = -1;
    for (size_t i = 0; i < rows().size(); ++i) {
        if (rows()[i].isTime()) continue;
        const std::string text = rows()[i].model->content;
        if (text == "m19") lastOfPage = int(i);
        if (text == "m20") firstRead = int(i);
    }
    ASSERT_GE(firstRead, 0);
    const Rect read = table.rectForRowAtIndexPath({0, firstRead});
    const double top = table.contentOffset().y;
    EXPECT_GE(read.y(), top);
    EXPECT_LT(read.maxY(), top + table.H() / 2);
    EXPECT_LT(table.rectForRowAtIndexPath({0, lastOfPage}).y(), read.y());
    EXPECT_GT(top, 0);
}

TEST_F(ChatScreen, TimeRowsFollowTheMinuteRule) {
    signIn();
    launch();
    long long t = kT0 - kDay;
    fileText(kGuide, "a", t);
    fileText(kGuide, "b", t + 59000);    // same row
    fileText(kGuide, "c", t + 121000);   // more than a minute after the mark: new row
    fileText(kGuide, "d", t + 181000);   // exactly 60 s after the mark: no row
    auto noExt = fileText(kGuide, "e", t + 300000);
    (void)noExt;
    openChat();
    std::vector<bool> kinds;
    for (auto& r : rows()) kinds.push_back(r.isTime());
    EXPECT_EQ(kinds, (std::vector<bool>{true, false, false, true, false, false, true, false}));
}

TEST_F(ChatScreen, DeliveryReadAndFailureStates) {
    signIn();
    openChat();
    typeAndSend("在吗");
    auto model = lastModel();
    ASSERT_TRUE(model);
    // Delivered at the next turn; read once the partner says so.
    EXPECT_EQ(model->status(), 2);
    auto cell = cellOf(lastRow());
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->activityView->isHidden()) << "delivered, not read: nothing beside the bubble";
    auto a = service("chat", "receipt", Value::object({{"messageId", model->messageId()}}));
    cell = cellOf(lastRow());
    EXPECT_FALSE(cell->hasRead->isHidden());
    EXPECT_FALSE(cell->activityView->isHidden());
    EXPECT_LT(cell->activityView->endX(), cell->bubbleView->X());

    // Sends fail: the row offers the retry button, which resends.
    service("chat", "sendsFail", Value::object({{"on", true}}));
    typeAndSend("还在吗");
    auto failed = lastModel();
    EXPECT_EQ(failed->status(), 3);
    cell = cellOf(lastRow());
    EXPECT_FALSE(cell->retryButton->isHidden());
    shot("chat-failed");
    service("chat", "sendsFail", Value::object({{"on", false}}));
    ASSERT_TRUE(tapOn(cell->retryButton));
    EXPECT_EQ(failed->status(), 1);
    advance(0);
    EXPECT_EQ(failed->status(), 2);
    EXPECT_EQ(chat().sentMessages().size(), 3u);
    // A delivered row's retry does nothing.
    cell = cellOf(lastRow());
    ChatEventInfo info;
    info.cell = cell;
    screen->routerEventWithName(kResendButtonTapEventName, info);
    EXPECT_EQ(chat().sentMessages().size(), 3u);

    // Rejected for forbidden words: failed state and the hint.
    service("chat", "reject", Value::object({{"messageId", failed->messageId()}, {"code", 1014}}));
    EXPECT_EQ(lastModel()->status(), 3);
    EXPECT_TRUE(hintShown("消息含有敏感词，未能发送"));
    advance(2.1);
    EXPECT_FALSE(hintShown("消息含有敏感词，未能发送"));
}

// What the messaging service says of this conversation shows as the string
// table's text, never its key: a message refused for its words (1014), a
// command message from the partner. Another code or account shows nothing.
TEST_F(ChatScreen, TheServicesHintsShowTheirTexts) {
    signIn();
    openChat();
    struct Case {
        const char* name;
        bool reject;  // else a command message
        int code;
        const char* from;
        std::vector<std::string> shown;
    } cases[] = {
        {"refused for its words", true, 1014, kGuide, {"消息含有敏感词，未能发送"}},
        {"refused otherwise", true, 1, kGuide, {}},
        {"a command from the partner", false, 0, kGuide, {"收到一条命令消息"}},
        {"a command from another account", false, 0, "someone_else", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reject) {
            typeAndSend("这句话发不出去");
            auto sent = lastModel();
            ASSERT_TRUE(sent);
            service("chat", "reject", Value::object({{"messageId", sent->messageId()}, {"code", c.code}}));
            EXPECT_EQ(lastModel()->status(), 3) << "the row fails whatever the code";
        } else {
            service("chat", "cmd", Value::object({{"from", c.from}, {"action", "refresh"}}));
        }
        EXPECT_EQ(hintTexts(), c.shown);
        if (!c.shown.empty()) shot(std::string("chat-hint-") + (c.reject ? "forbidden-words" : "command"));
        advance(2.1);
        EXPECT_TRUE(hintTexts().empty());
    }
}

TEST_F(ChatScreen, CopyAndDeleteFromTheLongPressMenu) {
    signIn();
    launch();
    fileText(kGuide, "第一条", kT0 - kDay);
    fileText(kGuide, "第二条", kT0 - kDay + 10000);
    fileText(kGuide, "另一天", kT0);
    openChat();
    ASSERT_EQ(rows().size(), 5u);  // time, 1, 2, time, 3
    auto cell = cellOf(2);
    ASSERT_TRUE(window->longPress(centreInWindow(cell->bubbleView)));
    advance(0);
    ASSERT_TRUE(screen->menuController && screen->menuController->isMenuVisible());
    shot("chat-menu");
    ASSERT_TRUE(tap(ViewQuery::text("复制")).ok);
    EXPECT_EQ(Pasteboard::general().string().value_or(""), "第二条");
    // Deleting the only message under a time row takes the time row too.
    ASSERT_TRUE(screen->showMenuForRow(4));
    ASSERT_TRUE(tap(ViewQuery::text("删除")).ok);
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(chat().conversationForChatter(kGuide)->messageCount(), 2u);
    // Deleting one of two keeps it.
    ASSERT_TRUE(screen->showMenuForRow(1));
    ASSERT_TRUE(tap(ViewQuery::text("删除")).ok);
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_TRUE(rows()[0].isTime());
    // A time row opens no menu; a picture row offers only delete.
    EXPECT_FALSE(screen->showMenuForRow(0));
}

TEST_F(ChatScreen, KeywordsAreMaskedWithTheirNoteExceptForServiceAccounts) {
    signIn();
    Value shield = Value::object({{"keyWord", Value::array({"abc", "x.z"})}, {"markWord", Value::array({"N1", "请勿发送联系方式"})}});
    Value answer = Value::object(
        {{"errCode", "0000"},
         {"respBody", Value::array({Value::object({{"pkey", "static_properties_IM_SHIELDKEYWORD"}, {"pvalue", shield.toJson()}})})}});
    net::AnswerCacheStore::shared()->addCoreData("guanjianzi", answer.toJson());
    openChat();
    typeAndSend("abc,xyz hello");
    EXPECT_EQ(chat().sentMessages().back()->firstBody()->text, "********,******** hello");
    auto warning = driver().find(ViewQuery::id("keyWordView"));
    ASSERT_TRUE(warning);
    advance(0.6);
    shot("chat-keyword-warning");
    advance(9);
    EXPECT_FALSE(driver().find(ViewQuery::id("keyWordView")));

    nav->popViewControllerAnimated(false);
    advance(0);
    openChat(serviceAccount(0), Value());
    typeAndSend("abc");
    EXPECT_EQ(chat().sentMessages().back()->firstBody()->text, "abc");
}

TEST_F(ChatScreen, PicturesGoOutWithTheRecordAndComeInFetched) {
    signIn();
    openChat();
    ASSERT_TRUE(tap(ViewQuery::id("moreButton")).ok);
    EXPECT_EQ(screen->chatToolBar->H(), 46 + 80);
    shot("chat-more-panel");
    ASSERT_TRUE(tap(ViewQuery::id("photoButton")).ok);
    advance(0.5);
    auto picker = std::dynamic_pointer_cast<ImagePickerController>(screen->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_TRUE(UserDefaults::standard().objectForKey("isShowPicker").boolValue());
    EXPECT_TRUE(screen->isInvisible);
    ASSERT_TRUE(picker->pick(Image::solid(640, 480, 200, 80, 40, 255)));
    advance(0.5);
    idle();
    EXPECT_FALSE(UserDefaults::standard().objectForKey("isShowPicker").boolValue());
    ASSERT_EQ(chat().sentMessages().size(), 1u);
    auto sent = chat().sentMessages()[0];
    EXPECT_EQ(sent->kind(), BodyKind::Image);
    EXPECT_DOUBLE_EQ(sent->firstBody()->compressionQuality, 0.6);
    EXPECT_EQ(sent->firstBody()->displayName, "image");
    EXPECT_TRUE(sent->ext["user"].isObject());
    auto cell = cellOf(lastRow());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->bubbleView->W(), 141);
    EXPECT_EQ(cell->bubbleView->H(), 106);

    // The partner sends one: thumbnail fetched, the tap shows it whole.
    std::string file = dataDir->path() + "/from_partner.jpg";
    ASSERT_TRUE(writeJpeg(*Image::solid(480, 640, 30, 120, 200, 255), file, 0.8));
    service("chat", "deliver", Value::object({{"from", kGuide}, {"kind", 2}, {"path", file}}));
    advance(0);
    auto model = lastModel();
    ASSERT_EQ(model->type, 2);
    EXPECT_EQ(model->message->firstBody()->thumbnailDownloadState, DownloadState::Succeeded);
    EXPECT_NE(model->message->firstBody()->thumbnailLocalPath.find("/chat/thumb_"), std::string::npos);
    EXPECT_FALSE(model->message->isReadAcked) << "pictures are acknowledged when opened";
    cell = cellOf(lastRow());
    EXPECT_EQ(cell->bubbleView->W(), 111);
    EXPECT_EQ(cell->bubbleView->H(), 136);
    shot("chat-pictures");
    ASSERT_TRUE(tapOn(cell->bubbleView));
    advance(0);
    idle();
    advance(1);
    auto browser = std::dynamic_pointer_cast<PhotoBrowser>(window->topViewController());
    ASSERT_TRUE(browser) << topScreen();
    EXPECT_EQ(browser->photoCount(), 1u);
    EXPECT_TRUE(lastModel()->message->isReadAcked);
    shot("chat-photo-browser");
    // Escape closes the viewer as a tap on it does.
    auto escaped = driver().key("Escape");
    ASSERT_TRUE(escaped.ok) << escaped.error;
    advance(1);
    EXPECT_FALSE(window->rootViewController()->presentedViewController());
    EXPECT_EQ(topScreen(), "ChatViewController");
}

TEST_F(ChatScreen, APartnerRecordNamingSomeoneElseIsNotTaken) {
    signIn();
    openChat();
    Value impostor = guideRecord();
    impostor.set("realName", "假客服");
    impostor.set("hx_id", serviceAccount(0));
    partnerSays("你好", Value::object({{"user", impostor}, {"time", "1"}}));
    partnerSays("再见");  // no extension at all
    typeAndSend("嗯");
    auto conv = chat().conversationForChatter(kGuide);
    EXPECT_EQ(conv->ext()["user"]["realName"].stringValue(), "李导游");
    // The partner's own record is taken.
    Value renamed = guideRecord();
    renamed.set("realName", "李导");
    partnerSays("改名了", Value::object({{"user", renamed}, {"time", "2000"}}));
    typeAndSend("好");
    EXPECT_EQ(conv->ext()["user"]["realName"].stringValue(), "李导");
}

TEST_F(ChatScreen, OneDailyReportPerGuideAndDayRetriedAfterFailure) {
    signIn();
    server->scriptSequence("/hx/upHxMessage",
                           {{200, {}, R"({"errCode":"0001","msg":"忙"})"}, {200, {}, R"({"errCode":"0000","msg":""})"}});
    openChat();
    typeAndSend("一");
    idle();
    advance(0);
    ASSERT_EQ(server->requestsTo("/hx/upHxMessage").size(), 1u);
    EXPECT_FALSE(UserDefaults::standard().objectForKey("date_uid").has("g7")) << "a failed report leaves no mark";
    typeAndSend("二");
    idle();
    typeAndSend("三");
    idle();
    auto reports = server->requestsTo("/hx/upHxMessage");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[1].formField("plainText").find("\"s_uid\":\"g7\""), std::string::npos);
    EXPECT_EQ(UserDefaults::standard().objectForKey("date_uid")["g7"]["uid"].stringValue(), "g7");
}

TEST_F(ChatScreen, LocationMessagesOpenTheMapOnTheirPlace) {
    signIn();
    openChat();
    service("chat", "deliver",
            Value::object({{"from", kGuide}, {"kind", 4}, {"lat", 35.68}, {"lng", 139.76}, {"address", "东京站"}}));
    auto cell = cellOf(lastRow());
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->bubbleView->H(), 111);
    ASSERT_TRUE(tapOn(cell->bubbleView));
    advance(1);
    auto page = std::dynamic_pointer_cast<LocationViewController>(window->topViewController());
    ASSERT_TRUE(page);
    EXPECT_DOUBLE_EQ(page->mapView()->region().center.latitude, 35.68);
    EXPECT_DOUBLE_EQ(page->mapView()->region().latitudeDelta, 0.01);
    ASSERT_EQ(page->mapView()->annotations().size(), 1u);
    // The show mode neither follows the device nor asks for the permission.
    EXPECT_FALSE(page->mapView()->showsUserLocation());
    EXPECT_FALSE(page->locationManager());
    EXPECT_FALSE(page->sendButton());
    shot("chat-location");
    ASSERT_TRUE(tap(ViewQuery::id("back")).ok);
    advance(1);
    EXPECT_EQ(topScreen(), "ChatViewController");
}

}  // namespace

namespace {

TEST_F(ChatScreen, OfflineMessagesReloadTheListAndVideosPlayOnTheClock) {
    signIn();
    launch();
    fileText(kGuide, "旧", kT0 - kDay);
    openChat();
    ASSERT_EQ(screen->messages().size(), 1u);
    service("chat", "offline", Value::object({{"messages", Value::array({Value::object({{"from", kGuide}, {"body", "一"}}),
                                                                          Value::object({{"from", kGuide}, {"body", "二"}})})}}));
    EXPECT_EQ(screen->messages().size(), 3u);
    EXPECT_EQ(screen->messages().back()->firstBody()->text, "二");
    EXPECT_EQ(chat().conversationForChatter(kGuide)->unreadMessagesCount(), 0) << "read while the screen shows";

    std::string movie = dataDir->path() + "/clip.mp4", thumb = dataDir->path() + "/clip.jpg";
    ASSERT_TRUE(writeFileAtomically(movie, "movie bytes"));
    ASSERT_TRUE(writeJpeg(*Image::solid(320, 240, 90, 90, 90, 255), thumb, 0.8));
    service("chat", "deliver", Value::object({{"from", kGuide}, {"kind", 3}, {"path", movie}, {"thumbnail", thumb},
                                              {"duration", 4}, {"width", 320}, {"height", 240}}));
    advance(0);
    auto cell = cellOf(lastRow());
    auto video = std::dynamic_pointer_cast<IMChatVideoBubbleView>(cell->bubbleView);
    ASSERT_TRUE(video);
    EXPECT_EQ(lastModel()->message->firstBody()->thumbnailDownloadState, DownloadState::Succeeded);
    ASSERT_TRUE(tapOn(video->videoPlayButton));
    advance(0);
    idle();
    advance(0.5);
    EXPECT_EQ(topScreen(), "ChatMoviePlayerViewController");
    ASSERT_FALSE(ChatMoviePlayerViewController::played().empty());
    EXPECT_NE(ChatMoviePlayerViewController::played().back(), movie) << "played from the client's own copy";
    shot("chat-video-player");
    advance(5);
    EXPECT_EQ(topScreen(), "ChatViewController");

    // The player has a way out before the video's end: its close button, a
    // tap anywhere on it, the Escape key.
    for (const std::string way : {"关闭", "tap", "Escape"}) {
        SCOPED_TRACE(way);
        ASSERT_TRUE(tapOn(video->videoPlayButton));
        advance(0.5);
        ASSERT_EQ(topScreen(), "ChatMoviePlayerViewController");
        if (way == "关闭") ASSERT_TRUE(driver().tap(ViewQuery::text("关闭")).ok);
        else if (way == "tap") ASSERT_TRUE(driver().tapAt({160, 400}).ok);
        else ASSERT_TRUE(driver().key("Escape").ok);
        advance(0.5);
        EXPECT_EQ(topScreen(), "ChatViewController");
        advance(5);
        EXPECT_EQ(topScreen(), "ChatViewController");
    }
}

}  // namespace
