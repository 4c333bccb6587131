#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/foundation/AppDirs.h"
#include "platform/media/Location.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/PushClient.h"
#include "platform/services/ShareClient.h"
#include "platform/services/Telephony.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Application.h"
#include "services/ServicesFixture.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

// The application's side of URL hand-back, as an application delegate does it.
struct UrlDelegate : ApplicationDelegate, WeChatDelegate {
    std::vector<Value> wechat;
    std::vector<Value> alipay;
    std::vector<std::string> sources;
    // Returns what the chosen client returns, so an address neither client recognises is reported
    // as not handled. The source is recorded before routing, even for an address that is then
    // refused.
    bool openURL(Application&, const std::string& url, const std::string& source, const Value&) override {
        sources.push_back(source);
        // rfind with position 0 can match only at the start, so this is a prefix test. Addresses
        // without the program's own scheme go to WeChat, which checks for its registered app id
        // itself.
        if (url.rfind("yuntuxingqiu://", 0) == 0)
            return AlipayClient::shared().processOrderWithPaymentResult(url, [this](const Value& r) { alipay.push_back(r); });
        return WeChatClient::shared().handleOpenURL(url, this);
    }
    // Reached from handleOpenURL, which openURL gives this object as the WeChat delegate.
    void onResp(const Value& resp) override { wechat.push_back(resp); }
};

class ServiceClientsTest : public servicestest::ServicesFixture {
protected:
    // The base SetUp has to come first. The test keeps its own pointer to the delegate to read
    // what it recorded.
    void SetUp() override {
        ServicesFixture::SetUp();
        app = std::make_shared<UrlDelegate>();
        Application::shared().setDelegate(app);
    }
    std::shared_ptr<UrlDelegate> app;
};

TEST_F(ServiceClientsTest, PushRegistrationIdIsStablePerInstallation) {
    auto& push = PushClient::shared();
    // Before setup there is no id, and that is reported as an empty string rather than an error.
    EXPECT_EQ(push.registrationID(), "");
    push.registerForRemoteNotificationTypes(NotificationBadge | NotificationSound | NotificationAlert);
    push.setup(Value::object({{"launch", 1}}), "3e4f5a6b7c8d9e0f1a2b3c4d", "app store", false);
    std::string id = push.registrationID();
    EXPECT_EQ(id.size(), 19u);
    ASSERT_TRUE(push.setupRecord());
    EXPECT_EQ(push.setupRecord()->channel, "app store");
    EXPECT_FALSE(push.setupRecord()->isProduction);
    // The three flags are combined into one mask, 7, and one call leaves one entry. The vector
    // would show a second registration as a second entry.
    EXPECT_EQ(push.registeredTypes(), (std::vector<unsigned>{7u}));

    // Drops what the client holds in memory, so an equal id after the next setup must have been
    // read back or derived from the installation's data directory.
    push.resetForTests();
    push.setup(Value(), "3e4f5a6b7c8d9e0f1a2b3c4d", "app store", false);
    EXPECT_EQ(push.registrationID(), id) << "same installation, same id";
    testsupport::TempDir other;
    // Another data directory stands for another installation. Setup runs again without a reset, so
    // the client must not cling to the id it already holds.
    AppDirs::setDataDirectory(other.path());
    push.setup(Value(), "3e4f5a6b7c8d9e0f1a2b3c4d", "app store", false);
    EXPECT_NE(push.registrationID(), id);
    // Puts the fixture's directory back, because the temporary one belongs to this test alone.
    AppDirs::setDataDirectory(dataDir->path());

    push.registerDeviceToken({9, 8});
    push.handleRemoteNotification(Value::object({{"_j_msgid", 5}}));
    EXPECT_EQ(push.deviceToken(), (std::vector<uint8_t>{9, 8}));
    ASSERT_EQ(push.notifications().size(), 1u);
    EXPECT_EQ(push.notifications()[0]["_j_msgid"].intValue(), 5);
}

TEST_F(ServiceClientsTest, WeChatAnswersComeBackThroughTheApplication) {
    auto& wx = WeChatClient::shared();
    // With no app registered there is no scheme to build an answer address from, so the answer is
    // refused instead of dropped silently.
    EXPECT_FALSE(wx.answerPay(0)) << "nothing registered";
    ASSERT_TRUE(wx.registerApp("wx1a2b3c4d5e6f7a8b", "demo 2.0"));
    EXPECT_TRUE(wx.sendPayRequest(Value::object({{"prepayId", "p1"}})));
    EXPECT_TRUE(wx.sendAuthRequest("snsapi_userinfo", "st42"));
    ASSERT_EQ(wx.payRequests().size(), 1u);
    EXPECT_EQ(wx.payRequests()[0]["prepayId"].stringValue(), "p1");
    EXPECT_EQ(wx.authRequests()[0]["scope"].stringValue(), "snsapi_userinfo");

    // One pay request gets two answers, 0 and then -2, and both are accepted: answering does not
    // use the request up. The answers arrive inside the call, so no drain() is needed before
    // counting them.
    EXPECT_TRUE(wx.answerPay(0));
    EXPECT_TRUE(wx.answerPay(-2));
    EXPECT_TRUE(wx.answerAuth("CODE 1"));
    // An empty code plays a refused log-in and arrives as errCode -4, while a code that is not
    // empty arrives with errCode 0.
    EXPECT_TRUE(wx.answerAuth(""));
    ASSERT_EQ(app->wechat.size(), 4u);
    EXPECT_EQ(app->wechat[0]["kind"].stringValue(), "pay");
    EXPECT_EQ(app->wechat[0]["errCode"].intValue(), 0);
    EXPECT_EQ(app->wechat[1]["errCode"].intValue(), -2);
    EXPECT_EQ(app->wechat[2]["kind"].stringValue(), "auth");
    // The space in "CODE 1" must survive the trip through an address, which covers both the
    // escaping and the unescaping.
    EXPECT_EQ(app->wechat[2]["code"].stringValue(), "CODE 1");
    // The state comes from sendAuthRequest, not from answerAuth. A caller relies on it to match an
    // answer to its own request.
    EXPECT_EQ(app->wechat[2]["state"].stringValue(), "st42");
    EXPECT_EQ(app->wechat[2]["errCode"].intValue(), 0);
    EXPECT_EQ(app->wechat[3]["errCode"].intValue(), -4);
    EXPECT_EQ(app->sources[0], "com.tencent.xin");

    // Addresses that are not WeChat answers are left alone.
    for (const char* url : {"yuntuxingqiu://x", "wx1a2b3c4d5e6f7a8b://other?x=1", "wx1a2b3c4d5e6f7a8b", "", "wx9://pay/?ret=0"})
        EXPECT_FALSE(wx.handleOpenURL(url, app.get())) << url;
    EXPECT_EQ(app->wechat.size(), 4u);
}

TEST_F(ServiceClientsTest, AlipayAnswersTheLatestPaymentsCallbackOnTheRunLoop) {
    auto& ali = AlipayClient::shared();
    EXPECT_FALSE(ali.answerPayment("9000"));
    std::vector<std::pair<int, Value>> results;
    // Tags each callback with a number, so the results show which payment was answered and not
    // just that one was.
    auto pay = [&](const std::string& order, int which) {
        ali.payOrder(order, "yuntuxingqiu", [&results, which](const Value& r) { results.emplace_back(which, r); });
    };
    pay("partner=\"2088\"&sign=\"abc\"", 1);
    pay("second", 2);
    ASSERT_EQ(ali.orders().size(), 2u);
    EXPECT_EQ(ali.orders()[0].orderString, "partner=\"2088\"&sign=\"abc\"");
    // The answer is the latest payment's; the older one ends unanswered.
    EXPECT_TRUE(ali.answerPayment("9000", "ok"));
    // answerPayment only queues the callback. A caller may therefore still be in the middle of its
    // own work when the answer is given.
    EXPECT_TRUE(results.empty()) << "answered inline";
    drain();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].first, 2);
    EXPECT_EQ(results[0].second["resultStatus"].stringValue(), "9000");
    EXPECT_EQ(results[0].second["memo"].stringValue(), "ok");
    // The older order is marked answered although its callback never ran. Otherwise the next
    // answer could pick it up after the newer one is done.
    EXPECT_TRUE(ali.orders()[0].answered);
    EXPECT_FALSE(ali.answerPayment("9000"));
    EXPECT_FALSE(ali.answerPaymentThroughApp("9000"));

    // The Alipay application's road: the result comes back as an address and
    // completes the latest payment waiting; the stand-by hears nothing.
    pay("third", 3);
    pay("fourth", 4);
    // This way differs from answerPayment: the result goes out as an address, through the
    // delegate's openURL, into processOrderWithPaymentResult. The callback runs within the call,
    // so the results are checked before drain().
    EXPECT_TRUE(ali.answerPaymentThroughApp("6001"));
    EXPECT_TRUE(app->alipay.empty());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].first, 4);
    EXPECT_EQ(results[1].second["resultStatus"].stringValue(), "6001");
    EXPECT_TRUE(ali.orders()[2].answered && ali.orders()[3].answered);
    EXPECT_FALSE(ali.answerPayment("9000"));
    drain();
    // Draining adds nothing, which shows that the callback was not queued a second time after
    // running inline.
    EXPECT_EQ(results.size(), 2u);
    // With no payment waiting, the stand-by completion gets the result.
    EXPECT_TRUE(ali.processOrderWithPaymentResult(AlipayClient::resultURL("yuntuxingqiu", Value::object({{"resultStatus", "9000"}})),
                                                  [&](const Value& r) { app->alipay.push_back(r); }));
    ASSERT_EQ(app->alipay.size(), 1u);
    EXPECT_EQ(results.size(), 2u);
}

TEST_F(ServiceClientsTest, AlipayIgnoresAddressesThatAreNoResult) {
    auto& ali = AlipayClient::shared();
    int calls = 0;
    // These fail at different stages: no scheme separator, an empty query, text that is not JSON
    // ("{broken"), a host other than safepay, and valid JSON that is an array ("[1]") where an
    // object is needed.
    for (const char* url : {"", "yuntuxingqiu", "yuntuxingqiu://safepay/", "yuntuxingqiu://safepay/?%7Bbroken",
                            "yuntuxingqiu://other/?%7B%7D", "yuntuxingqiu://safepay/?%5B1%5D"})
        EXPECT_FALSE(ali.processOrderWithPaymentResult(url, [&](const Value&) { ++calls; })) << url;
    EXPECT_EQ(calls, 0);
    Value got;
    // Decodes to {"memo":{"ResultStatus":"9000","memo":""}}. The result sits one level down and
    // its key starts with a capital, yet the callback must see it as a plain resultStatus at the
    // top.
    std::string url = "yuntuxingqiu://safepay/?" + std::string("%7B%22memo%22%3A%7B%22ResultStatus%22%3A%229000%22%2C%22memo%22%3A%22%22%7D%7D");
    EXPECT_TRUE(ali.processOrderWithPaymentResult(url, [&](const Value& r) { got = r; }));
    EXPECT_EQ(got["resultStatus"].stringValue(), "9000");
}

TEST_F(ServiceClientsTest, ShareRegistersPlatformsInOrderAndWaitsForTheOtherSide) {
    auto& share = ShareClient::shared();
    std::vector<std::string> asked;
    // Both callbacks run before registerApp returns, import and then config for one platform
    // before the next one starts. They capture locals by reference, which depends on that.
    share.registerApp("1a2b3c4d5e6f", {SharePlatform::SinaWeibo, SharePlatform::WechatSession, SharePlatform::WechatTimeline},
                      [&](SharePlatform p) { asked.push_back("import:" + sharePlatformName(p)); },
                      [&](SharePlatform p) {
                          asked.push_back("config:" + sharePlatformName(p));
                          return Value::object({{"appKey", sharePlatformName(p) + "-key"}});
                      });
    EXPECT_EQ(asked, (std::vector<std::string>{"import:sinaweibo", "config:sinaweibo", "import:wechatsession",
                                               "config:wechatsession", "import:wechattimeline", "config:wechattimeline"}));
    EXPECT_EQ(share.configuration(SharePlatform::WechatSession)["appKey"].stringValue(), "wechatsession-key");
    // A platform that was not registered has a null configuration, so asking for one needs no
    // check beforehand.
    EXPECT_TRUE(share.configuration(SharePlatform::Sheet).isNull());

    std::vector<std::pair<ShareState, SharePlatform>> ends;
    auto done = [&](ShareState s, SharePlatform p, const Value&) { ends.emplace_back(s, p); };
    share.share(SharePlatform::Sheet, "text", "http://img/1.jpg", "http://page", "title", done);
    share.share(SharePlatform::WechatTimeline, "t2", "", "http://p2", "", done);
    ASSERT_EQ(share.shares().size(), 2u);
    EXPECT_EQ(share.shares()[0].imageUrl, "http://img/1.jpg");
    // Completions go to the oldest share still waiting: true ends the sheet's share with Success,
    // false ends the timeline's with Cancel, and a third finds none left and returns false.
    EXPECT_TRUE(share.completeShare(true));
    EXPECT_TRUE(share.completeShare(false));
    EXPECT_FALSE(share.completeShare(true));
    EXPECT_TRUE(ends.empty());
    drain();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].first, ShareState::Success);
    // Sheet is a way of choosing, not a destination. When the other side completes it without a
    // choice, the first registered platform, SinaWeibo, is reported.
    EXPECT_EQ(ends[0].second, SharePlatform::SinaWeibo);
    EXPECT_EQ(ends[1].first, ShareState::Cancel);
    EXPECT_EQ(ends[1].second, SharePlatform::WechatTimeline);
}

// A platform with its own content receives it; the others, and a share that
// does not succeed, get none of it.
TEST_F(ServiceClientsTest, ShareDeliversThePlatformsOwnContentOnlyToThatPlatform) {
    auto& share = ShareClient::shared();
    share.registerApp("1a2b3c4d5e6f", {SharePlatform::SinaWeibo, SharePlatform::WechatSession});
    ShareParams params;
    params.all = {"text", "http://img/1.jpg", "http://page", "title"};
    params.setContent(SharePlatform::SinaWeibo, {"weibo", "http://img/w.jpg", "http://w", "wt"});
    params.setContent(SharePlatform::SinaWeibo, {"weibo2", "http://img/w.jpg", "http://w", "wt"});
    ASSERT_EQ(params.own.size(), 1u) << "a platform's content is set once, the last one kept";
    // WechatTimeline has no content of its own, so contentFor falls back to the content meant for
    // all.
    EXPECT_EQ(params.contentFor(SharePlatform::WechatTimeline), params.all);

    struct Case {
        std::function<bool()> end;
        SharePlatform target;
        std::optional<ShareContent> received;
    };
    // Each row holds the action that ends a share, the platform it should be recorded under, and
    // the content that platform should receive. nullopt means nothing was delivered, as for a
    // failure or a cancel.
    const Case cases[] = {
        // The other side ends a sheet's share on the first registered platform.
        {[&] { return share.completeShare(true); }, SharePlatform::SinaWeibo, params.own[0].second},
        {[&] { return share.choose("微信好友"); }, SharePlatform::WechatSession, params.all},
        {[&] { return share.failShare("x"); }, SharePlatform::SinaWeibo, std::nullopt},
        {[&] { return share.choose("取消"); }, SharePlatform::SinaWeibo, std::nullopt},
    };
    // Each share is ended in the round that starts it. The oldest one waiting is therefore also
    // the newest, and shares().back() is the one just ended.
    for (const auto& c : cases) {
        share.share(SharePlatform::Sheet, params);
        ASSERT_TRUE(c.end());
        const auto& s = share.shares().back();
        EXPECT_EQ(s.target, c.target);
        EXPECT_EQ(s.received, c.received);
        // The share still holds the platform's own content even when it was delivered elsewhere or
        // not at all. Only received tells what went out.
        EXPECT_EQ(s.contentFor(SharePlatform::SinaWeibo).text, "weibo2");
    }
    drain();
}

TEST_F(ServiceClientsTest, TelephonyCountryIsLowerCaseAndEmptyWithoutSim) {
    auto& t = Telephony::shared();
    EXPECT_FALSE(t.hasSim());
    // The code is stored in lower case whatever the caller passes, so CN reads back as cn. An
    // empty code is how a missing SIM is expressed; no separate flag is set here.
    t.setIsoCountryCode("CN");
    EXPECT_EQ(t.isoCountryCode(), "cn");
    EXPECT_TRUE(t.hasSim());
    t.setIsoCountryCode("");
    EXPECT_FALSE(t.hasSim());
}

struct LocationRecorder : LocationManagerDelegate {
    std::vector<Location> places;
    std::vector<int> failures;
    std::vector<AuthorizationStatus> statuses;
    void didUpdateLocations(LocationManager&, const std::vector<Location>& l) override {
        // Appends instead of replacing, so a count covers the whole test and a late or doubled
        // delivery shows up.
        places.insert(places.end(), l.begin(), l.end());
    }
    void didFailWithError(LocationManager&, const LocationError& e) override { failures.push_back(e.code); }
    void didChangeAuthorizationStatus(LocationManager&, AuthorizationStatus s) override { statuses.push_back(s); }
};

TEST_F(ServiceClientsTest, LocationUpdatesReachUpdatingManagersOnTheRunLoop) {
    auto rec = std::make_shared<LocationRecorder>();
    auto m = LocationManager::create();
    m->setDelegate(rec);
    // A manager that has a delegate but never starts updating. It is the control that shows a
    // report does not go to every manager in existence.
    auto idle = LocationManager::create();
    auto idleRec = std::make_shared<LocationRecorder>();
    idle->setDelegate(idleRec);

    EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::NotDetermined);
    m->requestAlwaysAuthorization();
    // The status changes at once, while the delegate hears of it through the run loop.
    EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::AuthorizedAlways);
    EXPECT_EQ(LocationManager::authorizationRequests(), (std::vector<std::string>{"always"}));
    m->startUpdatingLocation();
    LocationManager::reportLocation(39.9, 116.4);
    EXPECT_TRUE(rec->places.empty());
    drain();
    ASSERT_EQ(rec->places.size(), 1u);
    EXPECT_DOUBLE_EQ(rec->places[0].latitude, 39.9);
    EXPECT_EQ(rec->statuses, (std::vector<AuthorizationStatus>{AuthorizationStatus::AuthorizedAlways}));
    EXPECT_TRUE(idleRec->places.empty());
    ASSERT_TRUE(m->location());

    // Stopped before the update lands: nothing arrives.
    LocationManager::reportLocation(1, 2);
    // The report is already queued when the manager stops, so the updating state has to be checked
    // again at delivery, not only when the place is reported.
    m->stopUpdatingLocation();
    drain();
    EXPECT_EQ(rec->places.size(), 1u);

    m->startUpdatingLocation();
    LocationManager::failLocation(0, "unknown");
    drain();
    // Code 0 is "location unknown" and reaches the delegate as a failure, not as an empty list of
    // places.
    EXPECT_EQ(rec->failures, (std::vector<int>{0}));
}

// A device nothing can find: starting updates fails at once with "location
// unknown" instead of waiting for ever, and a place reported later arrives.
TEST_F(ServiceClientsTest, WithNoLocationSourceUpdatesFailAndAReportedPlaceStillArrives) {
    LocationManager::setNoLocationSource(true);
    auto rec = std::make_shared<LocationRecorder>();
    auto m = LocationManager::create();
    m->setDelegate(rec);
    m->requestAlwaysAuthorization();
    m->startUpdatingLocation();
    drain();
    EXPECT_EQ(rec->failures, (std::vector<int>{0}));
    // The failure does not stop the manager. That is why the place reported next is still
    // delivered without another start.
    EXPECT_TRUE(m->isUpdatingLocation());
    LocationManager::reportLocation(35.68, 139.76);
    drain();
    ASSERT_EQ(rec->places.size(), 1u);
    EXPECT_DOUBLE_EQ(rec->places[0].latitude, 35.68);
    // Stopped before the failure lands: nothing arrives.
    m->stopUpdatingLocation();
    m->startUpdatingLocation();
    m->stopUpdatingLocation();
    drain();
    // The one failure is from the first start. The second start queued another, which stopping
    // took back.
    EXPECT_EQ(rec->failures.size(), 1u);
}

TEST_F(ServiceClientsTest, RefusedLocationFailsWithDenied) {
    // Set before the request, because the request takes its outcome from this setting.
    LocationManager::setGrantOnRequest(AuthorizationStatus::Denied);
    auto rec = std::make_shared<LocationRecorder>();
    auto m = LocationManager::create();
    m->setDelegate(rec);
    m->requestAlwaysAuthorization();
    m->startUpdatingLocation();
    LocationManager::reportLocation(1, 2);
    drain();
    EXPECT_TRUE(rec->places.empty());
    // Code 1 is "denied". Starting and then reporting give one failure between them, and the place
    // itself is withheld.
    EXPECT_EQ(rec->failures, (std::vector<int>{1}));
    // A manager whose owner is gone is skipped without harm.
    m->startUpdatingLocation();
    // The start has queued work for a manager that is now destroyed. That work must not keep using
    // the manager when the queue runs.
    m.reset();
    drain();
}

TEST_F(ServiceClientsTest, GeocoderWaitsForItsAnswerOrUsesTheOneSet) {
    std::vector<std::vector<Placemark>> answers;
    std::vector<int> errors;
    auto done = [&](const std::vector<Placemark>& p, const std::optional<LocationError>& e) {
        if (e) errors.push_back(e->code);
        else answers.push_back(p);
    };
    {
        Geocoder g;  // let go at once: the request goes on
        g.reverseGeocode(39.9, 116.4, done);
    }
    Geocoder cancelled;
    cancelled.reverseGeocode(1, 1, done);
    EXPECT_TRUE(cancelled.isGeocoding());
    cancelled.cancelGeocode();
    EXPECT_FALSE(cancelled.isGeocoding());
    drain();
    EXPECT_TRUE(answers.empty());
    // Two requests were made and one was cancelled, so one waits. It belongs to the geocoder
    // already destroyed, which shows that requests do not live inside their Geocoder.
    EXPECT_EQ(Geocoder::pendingCount(), 1u);

    // Completes the request already waiting and stays in force for later ones, which is why the
    // request from "later" is answered without another call.
    Geocoder::setGeocodeAnswer({Placemark{"中国", "北京", "天安门", "CN"}});
    drain();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0][0].locality, "北京");
    // The answer was set without a location. The placemark takes the coordinates of the request it
    // answers.
    EXPECT_DOUBLE_EQ(answers[0][0].location.latitude, 39.9);

    Geocoder later;
    later.reverseGeocode(2, 2, done);
    drain();
    EXPECT_EQ(answers.size(), 2u);
    // Nothing is waiting here, so the failure is kept for the next request, which ends with code 8
    // in place of the answer set before.
    Geocoder::failGeocode();
    later.reverseGeocode(3, 3, done);
    drain();
    EXPECT_EQ(errors, (std::vector<int>{8}));
    // Requests are recorded when they are made, so the cancelled one counts: one from g, one
    // cancelled, two from later.
    EXPECT_EQ(Geocoder::requests().size(), 4u);
}

}  // namespace
