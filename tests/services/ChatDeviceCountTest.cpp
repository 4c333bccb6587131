// A phone tells the messaging relay its place in its device's order of
// sending, and the relay refuses one that comes after a later one of that
// device. The device and its count are kept together: a count that is lost,
// unreadable or at its end starts a new device, and the sign-in kept from the
// old one is given up, so no message to an earlier partner is refused as
// late. A store repaired after damage keeps both. A count that went back
// (an older copy put back) is refused as late once and moved past.

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <mutex>
#include <optional>

#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Value.h"
#include "platform/services/ChatClient.h"
#include "platform/store/Database.h"
#include "platform/http/HttpClient.h"
#include "services/ServicesFixture.h"
#include "support/TempDir.h"
#include "support/RelayProxy.h"
#include "support/TestServer.h"
#include "support/Waits.h"

using namespace plat;

namespace {

const std::string kTraveller = std::string("yt") + sample::kTravellerUid;
const std::string kGuide = "xiaojiu1001";

struct Heard : ChatClientDelegate {
    std::vector<std::string> calls;
    void didAutoLoginWithInfo(const Value&, const std::optional<ChatError>& e) override {
        calls.push_back(e ? "autoLoginFailed" : "autoLogin");
    }
    void didAutoReconnectFinishedWithError(const std::optional<ChatError>& e) override {
        calls.push_back(e ? "reconnectFailed" : "reconnected");
    }
};

// In front of the relay: the next message sent is answered with the refusal
// given; every other call reaches the relay as it is.
class RefusingRelay {
public:
    explicit RefusingRelay(std::string relay) : relay_(std::move(relay)) {
        for (const char* path : {"/im/login", "/im/logout", "/im/poll", "/im/send", "/im/upload", "/im/read"})
            server_.scriptHandler(path, [this](const testsupport::RecordedRequest& r) { return pass(r); });
    }
    std::string base() const { return server_.baseUrl(); }
    void refuseNextSendWith(Value answer) {
        std::lock_guard<std::mutex> lock(mu_);
        next_ = std::move(answer);
    }
    std::vector<testsupport::RecordedRequest> sends() const { return server_.requestsTo("/im/send"); }

private:
    testsupport::Scripted pass(const testsupport::RecordedRequest& r) {
        {
            std::lock_guard<std::mutex> lock(mu_);
            if (r.path == "/im/send" && next_) {
                testsupport::Scripted answer;
                answer.body = next_->toJson();
                next_.reset();
                return answer;
            }
        }
        return testsupport::relayAnswer(testsupport::sendOnToRelay(relay_, r));
    }

    std::string relay_;
    std::mutex mu_;
    std::optional<Value> next_;
    testsupport::TestServer server_;  // last: stopped before what its calls use goes
};

class ChatDeviceCount : public servicestest::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        url = "http://" + server.hostPort();
        traveller.setServiceUrl(url, 0, 1);
        ASSERT_FALSE(login(traveller, kTraveller, sample::kTravellerPassword));
    }
    void TearDown() override {
        traveller.resetForTests();
        ServicesFixture::TearDown();
    }
    void exchange(int rounds = 3) {
        for (int i = 0; i < rounds; ++i) {
            ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
            RunLoop::main().advance(1);
        }
        ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
    }
    std::optional<ChatError> login(ChatClient& c, const std::string& account, const char* password) {
        std::optional<ChatError> error{ChatError{-1, "no answer"}};
        c.login(account, md5Hex(password), [&](const Value&, const std::optional<ChatError>& e) { error = e; });
        EXPECT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));
        return error;
    }
    // The guide's phone in that folder signs in and says three things to the traveller.
    void guideSaysThree(const std::string& folder) {
        ChatClient guide{folder};
        guide.setServiceUrl(url, 0, 1);
        ASSERT_FALSE(login(guide, kGuide, sample::kGuidePassword));
        guide.setIsAutoLoginEnabled(true);
        for (const char* text : {"一", "二", "三"}) {
            auto m = guide.sendMessage(Message::make(kTraveller, MessageBody::makeText(text)));
            ASSERT_NO_FATAL_FAILURE(exchange(1));
            ASSERT_EQ(m->deliveryState, DeliveryState::Delivered) << text;
        }
        guide.resetForTests();  // the program ends
    }
    static std::map<std::string, std::string> settingsOf(const std::string& folder) {
        std::map<std::string, std::string> out;
        Database store;
        if (!store.open(folder + "/chat.sqlite")) return out;
        auto st = store.prepare("SELECT key, value FROM settings");
        while (st.step()) out[st.text(0)] = st.text(1);
        return out;
    }
    // The device's id as the store keeps it (an earlier version kept it in a row of its own).
    static std::string deviceOf(const std::string& folder) {
        auto settings = settingsOf(folder);
        const std::string id = Value::parse(settings["serviceSender"]).value_or(Value())["device"].stringValue();
        return id.empty() ? settings["serviceDevice"] : id;
    }
    static void setSettings(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& rows,
                            const std::vector<std::string>& gone) {
        Database store;
        ASSERT_TRUE(store.open(folder + "/chat.sqlite"));
        for (const auto& key : gone) ASSERT_TRUE(store.run("DELETE FROM settings WHERE key = ?", {key}));
        for (const auto& [key, value] : rows)
            ASSERT_TRUE(store.run("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", {key, value}));
    }
    size_t heardFrom(const std::string& sender) {
        auto c = traveller.existingConversation(sender);
        return c ? c->messageCount() : 0;
    }

    sample::SampleServer server;
    std::string url;
    ChatClient& traveller = ChatClient::shared();
};

// The count the guide's phone kept is gone or cannot be read (or has no next
// number) while its sign-in is kept. At the next start that sign-in is given
// up (the automatic log-in fails and is switched off, so the application asks
// for a sign-in), and once signed in again the phone is a new device: its
// message to the earlier partner goes. A device and count of an earlier
// version, both readable, are taken in as they are and the sign-in holds.
TEST_F(ChatDeviceCount, ALostUnreadableOrSpentCountStartsANewDeviceAndNothingIsRefusedAsLate) {
    const std::string max = std::to_string(LLONG_MAX);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> rows;  // written; "DEVICE" stands for the device's id
        bool newDevice;
    };
    const Case cases[] = {
        {"the row gone", {}, true},
        {"an earlier version's device without its count", {{"serviceDevice", "DEVICE"}}, true},
        {"an earlier version's count that is no number", {{"serviceDevice", "DEVICE"}, {"serviceSendOrder", "x3"}}, true},
        {"an earlier version's count at its end", {{"serviceDevice", "DEVICE"}, {"serviceSendOrder", max}}, true},
        {"a count past its end", {{"serviceSender", R"({"device":"DEVICE","sent":"9223372036854775808"})"}}, true},
        {"a negative count", {{"serviceSender", R"({"device":"DEVICE","sent":"-3"})"}}, true},
        {"a count in another form", {{"serviceSender", R"({"device":"DEVICE","sent":3})"}}, true},
        {"no device", {{"serviceSender", R"({"sent":"3"})"}}, true},
        {"an earlier version's device and count", {{"serviceDevice", "DEVICE"}, {"serviceSendOrder", "3"}}, false},
    };
    size_t said = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir phone;
        ASSERT_NO_FATAL_FAILURE(guideSaysThree(phone.path()));
        said += 3;
        const std::string device = deviceOf(phone.path());
        ASSERT_FALSE(device.empty());
        std::vector<std::pair<std::string, std::string>> rows;
        for (auto [key, value] : c.rows) {
            if (auto at = value.find("DEVICE"); at != std::string::npos) value.replace(at, 6, device);
            rows.emplace_back(key, value);
        }
        ASSERT_NO_FATAL_FAILURE(setSettings(phone.path(), rows, {"serviceSender", "serviceDevice", "serviceSendOrder"}));

        ChatClient again{phone.path()};
        again.setServiceUrl(url, 0, 1);
        auto heard = std::make_shared<Heard>();
        again.addDelegate(heard);
        EXPECT_EQ(again.isLoggedIn(), !c.newDevice) << "the kept sign-in";
        ASSERT_NO_FATAL_FAILURE(exchange(1));
        if (c.newDevice) {
            EXPECT_EQ(heard->calls, std::vector<std::string>{"autoLoginFailed"});
            EXPECT_FALSE(again.isAutoLoginEnabled()) << "the application asks for a sign-in";
            EXPECT_TRUE(settingsOf(phone.path())["serviceToken"].empty());
            ASSERT_FALSE(login(again, kGuide, sample::kGuidePassword));
        }
        const std::string now = deviceOf(phone.path());
        EXPECT_EQ(now != device, c.newDevice) << device << " / " << now;
        auto m = again.sendMessage(Message::make(kTraveller, MessageBody::makeText("四")));
        ASSERT_NO_FATAL_FAILURE(exchange());
        EXPECT_EQ(m->deliveryState, DeliveryState::Delivered) << "not refused as late";
        EXPECT_EQ(heardFrom(kGuide), ++said);
        again.resetForTests();
    }
}

// A count one short of its end: its last number goes; the next message finds
// the count at its end, a new device is started and the sign-in, the old
// device's, given up as a lost connection (the application asks for a
// sign-in). The message waits in its row and goes at the next sign-in. No
// arithmetic on the count overflows.
TEST_F(ChatDeviceCount, ACountThatReachesItsEndStartsANewDeviceAndTheMessageWaitsForTheNextSignIn) {
    testsupport::TempDir phone;
    ASSERT_NO_FATAL_FAILURE(guideSaysThree(phone.path()));
    const std::string device = deviceOf(phone.path());
    ASSERT_NO_FATAL_FAILURE(setSettings(
        phone.path(), {{"serviceSender", Value::object({{"device", device}, {"sent", std::to_string(LLONG_MAX - 1)}}).toJson()}},
        {}));

    ChatClient again{phone.path()};
    again.setServiceUrl(url, 0, 1);
    auto heard = std::make_shared<Heard>();
    again.addDelegate(heard);
    ASSERT_TRUE(again.isLoggedIn());
    auto last = again.sendMessage(Message::make(kTraveller, MessageBody::makeText("最后一个号")));
    ASSERT_NO_FATAL_FAILURE(exchange());
    EXPECT_EQ(last->deliveryState, DeliveryState::Delivered);
    EXPECT_EQ(deviceOf(phone.path()), device);

    auto next = again.sendMessage(Message::make(kTraveller, MessageBody::makeText("新设备")));
    ASSERT_NO_FATAL_FAILURE(exchange());
    EXPECT_EQ(heard->calls, (std::vector<std::string>{"autoLogin", "reconnectFailed"}));
    EXPECT_FALSE(again.isLoggedIn());
    EXPECT_NE(deviceOf(phone.path()), device);
    EXPECT_EQ(next->deliveryState, DeliveryState::Delivering) << "waits for the next sign-in";
    EXPECT_EQ(heardFrom(kGuide), 4u);

    ASSERT_FALSE(login(again, kGuide, sample::kGuidePassword));
    ASSERT_NO_FATAL_FAILURE(exchange());
    auto row = again.existingConversation(kTraveller)->messageWithId(next->messageId);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->deliveryState, DeliveryState::Delivered);
    EXPECT_EQ(heardFrom(kGuide), 5u);
    again.resetForTests();
}

// The store is found damaged after the kept sign-in was read and is made
// afresh: the device and its count are kept with the sign-in, so the next
// message to the earlier partner goes.
TEST_F(ChatDeviceCount, ARepairedStoreKeepsTheDeviceAndItsCountWithTheSignIn) {
    testsupport::TempDir phone;
    ASSERT_NO_FATAL_FAILURE(guideSaysThree(phone.path()));
    const std::string device = deviceOf(phone.path());
    const std::string path = phone.path() + "/chat.sqlite";
    {
        // A long history, so the damage lies among its pages.
        ChatClient filler{phone.path()};
        filler.setServiceUrl(url, 0, 1);
        ASSERT_TRUE(filler.isLoggedIn());
        auto conv = filler.conversationForChatter("old_partner");
        for (int i = 0; i < 300; ++i) {
            auto m = Message::make("old" + std::to_string(i), "old_partner", kGuide,
                                   {MessageBody::makeText(std::string(300, 'h'))});
            m->timestamp = 1000 + i;
            conv->addMessage(m);
        }
        filler.resetForTests();
    }
    std::string bytes;
    ASSERT_TRUE(readFile(path, bytes));
    ASSERT_GT(bytes.size(), 4096u * 40);
    for (size_t i = 4096 * 20 + 100; i < 4096 * 30; i += 7) bytes[i] = char(0xA5);
    ASSERT_TRUE(writeFileAtomically(path, bytes));

    ChatClient again{phone.path()};
    again.setServiceUrl(url, 0, 1);
    ASSERT_TRUE(again.isLoggedIn());
    ASSERT_TRUE(RunLoop::main().waitIdle(testsupport::kServerWait));  // the damage is found and the store made afresh
    size_t keptAside = 0;
    for (const auto& e : std::filesystem::directory_iterator(phone.path()))
        keptAside += e.path().filename().string().rfind("chat.sqlite.broken-", 0) == 0;
    ASSERT_GT(keptAside, 0u) << "the store was made afresh";
    EXPECT_EQ(deviceOf(phone.path()), device);
    EXPECT_FALSE(settingsOf(phone.path())["serviceToken"].empty());
    auto m = again.sendMessage(Message::make(kTraveller, MessageBody::makeText("修好了")));
    ASSERT_NO_FATAL_FAILURE(exchange());
    EXPECT_EQ(m->deliveryState, DeliveryState::Delivered) << "not refused as late";
    EXPECT_EQ(heardFrom(kGuide), 4u);
    again.resetForTests();
}

// A phone put back from an older copy sends with a count the relay has passed:
// refused as late, it moves past the count the relay says it last took and the
// message goes in the same try, its device and sign-in kept. The refusal is
// the relay's word, read strictly: a count that is missing or no whole number
// of range, or one at the count's end, starts a new device instead (as a lost
// count does), the sign-in is given up and the message waits for the next
// one, where it goes once; a refusal not marked late fails the message as any
// refusal does. Nothing wraps.
TEST_F(ChatDeviceCount, ARefusalAsLateMovesTheCountPastTheRelaysOrStartsANewDevice) {
    RefusingRelay relay{url};
    const Value late = Value::object({{"ok", false}, {"code", 1200}, {"description", "late"}, {"late", true}});
    auto with = [&](const char* key, Value v) {
        Value a = late;
        if (key) a.set(key, std::move(v));
        return a;
    };
    enum class Then { MovesPast, NewDevice, Fails };
    struct Case {
        const char* what;
        Value answer;
        Then then;
    };
    const Case cases[] = {
        {"the count the relay last took", with("last", 40), Then::MovesPast},
        {"no count told", with(nullptr, Value()), Then::NewDevice},
        {"a count as text", with("last", "40"), Then::NewDevice},
        {"a negative count", with("last", -5), Then::NewDevice},
        {"a count with a fraction", with("last", 40.5), Then::NewDevice},
        {"a count past any", with("last", 1e300), Then::NewDevice},
        {"the count at its end", with("last", static_cast<long long>(LLONG_MAX)), Then::NewDevice},
        {"a refusal not marked late",
         Value::object({{"ok", false}, {"code", 1200}, {"description", "no"}, {"late", "yes"}, {"last", 40}}), Then::Fails},
    };
    size_t said = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir phone;
        ASSERT_NO_FATAL_FAILURE(guideSaysThree(phone.path()));
        said += 3;
        const std::string device = deviceOf(phone.path());
        ChatClient again{phone.path()};
        again.setServiceUrl(relay.base(), 0, 1);
        auto heard = std::make_shared<Heard>();
        again.addDelegate(heard);
        ASSERT_TRUE(again.isLoggedIn());
        ASSERT_NO_FATAL_FAILURE(exchange(1));
        const size_t sendsBefore = relay.sends().size();
        relay.refuseNextSendWith(c.answer);
        auto m = again.sendMessage(Message::make(kTraveller, MessageBody::makeText("四")));
        ASSERT_NO_FATAL_FAILURE(exchange());
        std::vector<long long> orders;
        const auto sends = relay.sends();
        for (size_t i = sendsBefore; i < sends.size(); ++i)
            orders.push_back(Value::parse(sends[i].body).value_or(Value())["message"]["order"].intValue());
        switch (c.then) {
            case Then::MovesPast:
                EXPECT_EQ(m->deliveryState, DeliveryState::Delivered) << "at the first try";
                EXPECT_EQ(orders, (std::vector<long long>{4, 41}));
                EXPECT_EQ(heard->calls, std::vector<std::string>{"autoLogin"});
                EXPECT_EQ(deviceOf(phone.path()), device);
                break;
            case Then::NewDevice:
                EXPECT_EQ(m->deliveryState, DeliveryState::Delivering) << "waits for the next sign-in";
                EXPECT_EQ(orders, std::vector<long long>{4});
                EXPECT_EQ(heard->calls, (std::vector<std::string>{"autoLogin", "reconnectFailed"}));
                EXPECT_FALSE(again.isLoggedIn());
                EXPECT_NE(deviceOf(phone.path()), device);
                ASSERT_FALSE(login(again, kGuide, sample::kGuidePassword));
                ASSERT_NO_FATAL_FAILURE(exchange());
                if (auto row = again.existingConversation(kTraveller)->messageWithId(m->messageId))
                    EXPECT_EQ(row->deliveryState, DeliveryState::Delivered);
                else
                    ADD_FAILURE() << "the row is gone";
                break;
            case Then::Fails:
                EXPECT_EQ(m->deliveryState, DeliveryState::Failed);
                EXPECT_EQ(orders, std::vector<long long>{4});
                EXPECT_EQ(deviceOf(phone.path()), device);
                --said;
                break;
        }
        EXPECT_EQ(heardFrom(kGuide), ++said) << "once";
        again.resetForTests();
    }
}

}  // namespace
