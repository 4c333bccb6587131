/*
 * Sends service events as JSON command lines through JsonProtocol::handleLine, the way an outside
 * driver does, and checks both the JSON answer and the effect on the shared clients. An event is
 * accepted or refused in its answer at once, while many of its effects reach delegates and
 * callbacks only after drain(). AppSide stands for the application and records push payloads and
 * WeChat answers; ChatSide records chat callbacks in order. The fixture logs chat in before each
 * test, because a message cannot be delivered to a client that is logged off.
 */
#include "platform/services/ServiceCommands.h"

#include <gtest/gtest.h>

#include "platform/automation/JsonProtocol.h"
#include "platform/media/Location.h"
#include "platform/services/AlipayClient.h"
#include "platform/services/ChatClient.h"
#include "platform/services/ShareClient.h"
#include "platform/services/Telephony.h"
#include "platform/services/WeChatClient.h"
#include "platform/ui/Application.h"
#include "services/ServicesFixture.h"

using namespace plat;

namespace {

struct AppSide : ApplicationDelegate, WeChatDelegate {
    std::vector<Value> pushes, wechat;
    void didReceiveRemoteNotification(Application&, const Value& payload,
                                      std::function<void(BackgroundFetchResult)> completion) override {
        // The payload is kept before the completion is called, and the completion may be empty, so
        // it is tested first.
        pushes.push_back(payload);
        if (completion) completion(BackgroundFetchResult::NewData);
    }
    bool openURL(Application&, const std::string& url, const std::string&, const Value&) override {
        return WeChatClient::shared().handleOpenURL(url, this);
    }
    void onResp(const Value& r) override { wechat.push_back(r); }
};

// Flattens every callback into a short string, so one vector comparison checks which callbacks
// ran, in what order and with which error code. A missing error is written as 0, which makes
// "reconnect:0" a success.
struct ChatSide : ChatClientDelegate {
    std::vector<std::string> calls;
    void didReceiveMessage(const MessagePtr& m) override { calls.push_back("message:" + m->from); }
    void didAutoLoginWithInfo(const Value&, const std::optional<ChatError>& e) override {
        calls.push_back("autoLogin:" + std::to_string(e ? e->code : 0));
    }
    void didAutoReconnectFinishedWithError(const std::optional<ChatError>& e) override {
        calls.push_back("reconnect:" + std::to_string(e ? e->code : 0));
    }
    void didLoginFromOtherDevice() override { calls.push_back("otherDevice"); }
    void didRemovedFromServer() override { calls.push_back("removed"); }
    void didFinishedReceiveOfflineMessages() override { calls.push_back("offline"); }
};

class ServiceCommandsTest : public servicestest::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        // The protocol is a member and so new for each test; the service command has to be
        // registered on it again each time.
        registerServiceCommands(protocol);
        app = std::make_shared<AppSide>();
        Application::shared().setDelegate(app);
        chatSide = std::make_shared<ChatSide>();
        ChatClient::shared().addDelegate(chatSide);
        // Logs in with no completion and drains, so that the log-in has finished before a test
        // sends its first event.
        ChatClient::shared().login("me", "pw", {});
        drain();
    }
    Value ask(const std::string& line) {
        // handleLine returns text. An answer that does not parse becomes a default Value here, so
        // the optional is never read while empty and the test's own checks do the failing.
        auto a = Value::parse(protocol.handleLine(line));
        return a ? *a : Value();
    }
    JsonProtocol protocol;
    std::shared_ptr<AppSide> app;
    std::shared_ptr<ChatSide> chatSide;
};

// The lines are refused for two kinds of reason. Some are malformed: an unknown event, a kind of
// 9, a latitude of "north", an array as the event name. Others are well formed but have nothing to
// act on, such as an Alipay answer with no payment waiting or a share completion with no share.
TEST_F(ServiceCommandsTest, MalformedOrUnknownEventsAnswerWithAnError) {
    for (const char* line : {
             R"({"cmd":"service","name":"chat","event":"nope"})",
             R"({"cmd":"service","name":"chat","event":"deliver","body":"x"})",
             R"({"cmd":"service","name":"chat","event":"deliver","from":"g","kind":9})",
             R"({"cmd":"service","name":"chat","event":"deliver","from":"g"})",
             R"({"cmd":"service","name":"chat","event":"deliver","from":"g","kind":1})",
             R"({"cmd":"service","name":"chat","event":"reject","code":1014})",
             R"({"cmd":"service","name":"chat","event":"loginFails"})",
             R"({"cmd":"service","name":"chat","event":"receipt"})",
             R"({"cmd":"service","name":"chat","event":"offline","messages":[{"text":"x"}]})",
             R"({"cmd":"service","name":"push","event":"notification"})",
             R"({"cmd":"service","name":"push","event":"notification","payload":"not json"})",
             R"({"cmd":"service","name":"wechat","event":"pay","errCode":0})",
             R"({"cmd":"service","name":"wechat","event":"refund"})",
             R"({"cmd":"service","name":"alipay","event":"pay","resultStatus":"9000"})",
             R"({"cmd":"service","name":"alipay","event":"pay"})",
             R"({"cmd":"service","name":"location","event":"report","lat":"north"})",
             R"({"cmd":"service","name":"location","event":"authorization","status":"maybe"})",
             R"({"cmd":"service","name":"sim","event":"carrier"})",
             R"({"cmd":"service","name":"share","event":"complete","ok":true})",
             R"({"cmd":"service","name":"share","event":[1]})",
         }) {
        Value a = ask(line);
        EXPECT_FALSE(a["ok"].boolValue()) << line;
        // Being refused is not enough; the answer must also say why, since the driver sees nothing
        // else.
        EXPECT_FALSE(a["error"].stringValue().empty()) << line;
    }
    // Runs whatever a refused event might have queued before checking that neither delegate heard
    // anything.
    drain();
    EXPECT_TRUE(chatSide->calls.empty());
    EXPECT_TRUE(app->pushes.empty());
}

TEST_F(ServiceCommandsTest, AMessageDeliveredWithTextAsTheHelpWritesItArrives) {
    // "text" is the message here, not a view to find.
    Value a = ask(R"({"cmd":"service","name":"chat","event":"deliver","from":"guide1","text":"明天见"})");
    ASSERT_TRUE(a["ok"].boolValue()) << a.toJson();
    auto m = ChatClient::shared().conversationForChatter("guide1")->latestMessage();
    ASSERT_TRUE(m);
    // The id in the answer is the id of the stored message, so a driver can refer to that message
    // later, for example in a receipt.
    EXPECT_EQ(m->messageId, a["messageId"].stringValue());
    EXPECT_EQ(m->firstBody()->text, "明天见");
    // Ties the help text to the behaviour above: if the help stops offering text for a delivery,
    // this fails.
    EXPECT_NE(serviceEventHelp().find("chat deliver from, kind, text|"), std::string::npos);
}

TEST_F(ServiceCommandsTest, ChatEventsPlayTheMessagingService) {
    // The message text is given as "body" here and as "text" in the test above; both spellings
    // work. ext is passed on as a nested object, not as a string.
    Value a = ask(R"({"cmd":"service","name":"chat","event":"deliver","from":"guide1","body":"你好","ext":{"user":{"realName":"李"}}})");
    ASSERT_TRUE(a["ok"].boolValue()) << a.toJson();
    auto conv = ChatClient::shared().conversationForChatter("guide1");
    ASSERT_TRUE(conv->latestMessage());
    EXPECT_EQ(conv->latestMessage()->messageId, a["messageId"].stringValue());
    EXPECT_EQ(conv->latestMessage()->firstBody()->text, "你好");
    EXPECT_EQ(conv->latestMessage()->ext["user"]["realName"].stringValue(), "李");

    // kind is the number of the body kind, and 5 makes a voice message. The fields needed depend
    // on it: voice takes a url and a duration, kind 4 takes a latitude, a longitude and an
    // address.
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"chat","event":"deliver","from":"guide2","kind":5,"url":"http://h/a.amr","duration":4})")["ok"].boolValue());
    auto voice = ChatClient::shared().conversationForChatter("guide2")->latestMessage();
    EXPECT_EQ(voice->kind(), BodyKind::Voice);
    EXPECT_EQ(voice->firstBody()->duration, 4);
    EXPECT_TRUE(ask(R"({"cmd":"service","name":"chat","event":"deliver","from":"g3","kind":4,"lat":1.5,"lng":2,"address":"here"})")["ok"].boolValue());
    // Messages in an offline batch must each name their sender; the malformed list above includes
    // one without it.
    EXPECT_TRUE(ask(R"({"cmd":"service","name":"chat","event":"offline","messages":[{"from":"g4","text":"a"},{"from":"g4","text":"b"}]})")["ok"].boolValue());
    EXPECT_TRUE(ask(R"({"cmd":"service","name":"chat","event":"autoLogin","code":1005})")["ok"].boolValue());
    // The error code is read from "error" here and from "code" in the autoLogin line above. With
    // neither, as in the next line, the reconnect succeeds.
    EXPECT_TRUE(ask(R"({"cmd":"service","name":"chat","event":"reconnect","error":1036})")["ok"].boolValue());
    EXPECT_TRUE(ask(R"({"cmd":"service","name":"chat","event":"reconnect"})")["ok"].boolValue());
    EXPECT_TRUE(ask(R"({"cmd":"service","name":"chat","event":"otherDevice"})")["ok"].boolValue());
    EXPECT_TRUE(ask(R"({"cmd":"service","name":"chat","event":"removed"})")["ok"].boolValue());
    drain();
    // The offline batch shows up as the single entry "offline", with no "message:g4" for its two
    // messages. They are still stored, as the unread count below confirms.
    EXPECT_EQ(chatSide->calls, (std::vector<std::string>{"message:guide1", "message:guide2", "message:g3", "offline",
                                                        "autoLogin:1005", "reconnect:1036", "reconnect:0",
                                                        "otherDevice", "removed"}));
    EXPECT_EQ(ChatClient::shared().conversationForChatter("g4")->unreadMessagesCount(), 2);

    // Prepares the next log-in to fail with this code. The answer only confirms the setting; the
    // error itself arrives through the log-in's completion.
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"chat","event":"loginFails","code":1003})")["ok"].boolValue());
    std::optional<ChatError> error;
    ChatClient::shared().login("me", "pw", [&](const Value&, const std::optional<ChatError>& e) { error = e; });
    drain();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 1003);

    // Logs in again without clearing anything. The failure was meant for one log-in, and the
    // sending below needs a session.
    ChatClient::shared().login("me", "pw", {});
    drain();
    // This one is a switch, turned on with "on", unlike the failing log-in, which is spent after
    // one use.
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"chat","event":"sendsFail","on":true})")["ok"].boolValue());
    auto m = ChatClient::shared().sendMessage(Message::make("guide1", MessageBody::makeText("x")));
    drain();
    EXPECT_EQ(m->deliveryState, DeliveryState::Failed);
    // The message id is known only at run time, so it is spliced between two pieces of the JSON
    // line.
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"chat","event":"receipt","messageId":")" + m->messageId + "\"}")["ok"].boolValue());
    EXPECT_TRUE(m->isReadAcked);
    Value status = ask(R"({"cmd":"service","name":"chat","event":"status"})");
    EXPECT_TRUE(status["loggedIn"].boolValue());
    // The send had failed, yet the later receipt changes the recorded state to 2: a message that
    // was read must have been delivered.
    EXPECT_EQ(status["sent"][0]["state"].intValue(), 2) << "its read receipt proves it delivered";
    EXPECT_EQ(status["sent"][0]["text"].stringValue(), "x");

    ChatClient::shared().logoff(false);
    drain();
    // Without a session the delivery is refused in the answer, with a reason that can be
    // recognised by its text, instead of being kept for the next log-in.
    Value refused = ask(R"({"cmd":"service","name":"chat","event":"deliver","from":"guide1","body":"late"})");
    EXPECT_FALSE(refused["ok"].boolValue());
    EXPECT_NE(refused["error"].stringValue().find("not logged in"), std::string::npos);
}

TEST_F(ServiceCommandsTest, OtherServicesReachTheirStandIns) {
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"push","event":"notification","payload":{"aps":{"alert":"hi"},"_j_msgid":1}})")["ok"].boolValue());
    // No drain() comes before this check: the push reaches the delegate while the command is still
    // running.
    ASSERT_EQ(app->pushes.size(), 1u);
    EXPECT_EQ(app->pushes[0]["aps"]["alert"].stringValue(), "hi");

    // Registration is needed first. The same pay event is among the refused lines of the first
    // test, where no app was registered.
    WeChatClient::shared().registerApp("wx1a2b3c4d5e6f7a8b", "demo 2.0");
    Value pay = ask(R"({"cmd":"service","name":"wechat","event":"pay","errCode":-2})");
    EXPECT_TRUE(pay["ok"].boolValue());
    // ok says the command was carried out, handled says the application took the address it was
    // given. They are separate, because an application may decline an address.
    EXPECT_TRUE(pay["handled"].boolValue());
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"wechat","event":"auth","code":"C9"})")["ok"].boolValue());
    ASSERT_EQ(app->wechat.size(), 2u);
    EXPECT_EQ(app->wechat[0]["errCode"].intValue(), -2);
    EXPECT_EQ(app->wechat[1]["code"].stringValue(), "C9");

    Value paid;
    AlipayClient::shared().payOrder("order", "yuntuxingqiu", [&](const Value& r) { paid = r; });
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"alipay","event":"pay","resultStatus":"9000"})")["ok"].boolValue());
    // Alipay's answer is queued, unlike WeChat's above, so the callback has not run until the
    // queue is drained.
    drain();
    EXPECT_EQ(paid["resultStatus"].stringValue(), "9000");

    ASSERT_TRUE(ask(R"({"cmd":"service","name":"sim","event":"country","iso":"JP"})")["ok"].boolValue());
    EXPECT_EQ(Telephony::shared().isoCountryCode(), "jp");

    std::optional<ShareState> shared;
    ShareClient::shared().share(SharePlatform::WechatSession, "t", "", "u", "", [&](ShareState s, SharePlatform, const Value&) { shared = s; });
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"share","event":"complete","ok":false})")["ok"].boolValue());
    drain();
    // ok:false plays the person backing out, so the share ends as Cancel and not as a failure.
    EXPECT_EQ(shared, ShareState::Cancel);
}

TEST_F(ServiceCommandsTest, LocationEventsDriveManagersAndTheGeocoder) {
    struct Rec : LocationManagerDelegate {
        std::vector<double> lats;
        int fails = 0;
        // Takes the first place of each batch, which is enough here because the test reports a
        // single place.
        void didUpdateLocations(LocationManager&, const std::vector<Location>& l) override { lats.push_back(l[0].latitude); }
        void didFailWithError(LocationManager&, const LocationError&) override { ++fails; }
    };
    auto rec = std::make_shared<Rec>();
    auto m = LocationManager::create();
    m->setDelegate(rec);
    m->requestAlwaysAuthorization();
    m->startUpdatingLocation();
    Value r = ask(R"({"cmd":"service","name":"location","event":"report","lat":31.2,"lng":121.5})");
    ASSERT_TRUE(r["ok"].boolValue());
    // The answer counts the managers the report was meant for, so a driver can tell a report that
    // no one was waiting for.
    EXPECT_EQ(r["managers"].intValue(), 1);
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"location","event":"fail"})")["ok"].boolValue());
    drain();
    // The place and the failure were both queued and both arrive in one drain; the failure does
    // not replace the place sent before it.
    EXPECT_EQ(rec->lats, (std::vector<double>{31.2}));
    EXPECT_EQ(rec->fails, 1);

    std::vector<Placemark> places;
    Geocoder g;
    g.reverseGeocode(31.2, 121.5, [&](const std::vector<Placemark>& p, const std::optional<LocationError>&) { places = p; });
    // Answers the geocoding request already waiting. The flat fields of the command become the
    // fields of one placemark, with iso kept in upper case, unlike the SIM's country code.
    ASSERT_TRUE(ask(R"({"cmd":"service","name":"location","event":"geocode","country":"中国","locality":"上海","place":"外滩","iso":"CN"})")["ok"].boolValue());
    drain();
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places[0].country, "中国");
    EXPECT_EQ(places[0].locality, "上海");
    EXPECT_EQ(places[0].isoCountryCode, "CN");

    ASSERT_TRUE(ask(R"({"cmd":"service","name":"location","event":"authorization","status":"denied"})")["ok"].boolValue());
    // The event changes the status directly, with no request from the application, as when a
    // person changes it in the system's settings.
    EXPECT_EQ(LocationManager::authorizationStatus(), AuthorizationStatus::Denied);
}

}  // namespace
