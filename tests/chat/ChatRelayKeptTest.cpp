// The chat screen of a traveller signed in to the sample world whose
// messaging service cannot keep a message: the row shows the failed send
// with its retry button, and the retry, once the service can keep it again,
// delivers the message, kept once. A message to a name no account has fails
// the same way.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "chat/SampleChatFixture.h"
#include "net/SignedInState.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/store/Database.h"
#include "support/RelayCalls.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

class ChatRelayKept : public chattest::SampleChatFixture {
protected:
    void SetUp() override {
        SampleChatFixture::SetUp();
        sample = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact, world.path());
        chat().setServiceUrl("http://" + sample->hostPort(), 0, 1);
    }
    void TearDown() override {
        SampleChatFixture::TearDown();
        sample.reset();
    }
    // The messages of the service's history holding the text.
    size_t keptLinesWith(const std::string& text) const {
        size_t n = 0;
        if (auto kept = sample::SampleWorld::readKept(world.path()))
            for (const auto& [key, m] : (*kept)["relayHistory"].members()) n += m.toJson().find(text) != std::string::npos;
        return n;
    }
    std::string storeFile() const { return world.path() + "/" + sample::SampleWorld::kStoreFile; }

    testsupport::TempDir world;
    std::unique_ptr<sample::SampleServer> sample;
};

TEST_F(ChatRelayKept, AMessageTheServiceCannotKeepShowsAsFailedAndTheRetryDeliversItOnce) {
    signInAsTraveller();
    openChat(kSampleGuide, Value::object({{"uid", "1001"}, {"realName", "王小九"}, {"area_city", "101"},
                                          {"hx_id", kSampleGuide}, {"back_order", "1"}, {"accType", "1"}, {"icon", ""}}));
    typeAndSend("第一句话");
    exchange();
    ASSERT_EQ(lastModel()->status(), 2) << "delivered";
    ASSERT_EQ(keptLinesWith("第一句话"), 1u);

    // The service's store cannot be written: another writer holds it.
    auto holder = std::make_unique<Database>();
    ASSERT_TRUE(holder->open(storeFile()));
    ASSERT_TRUE(holder->exec("BEGIN IMMEDIATE"));
    typeAndSend("第二句话");
    exchange();
    auto failed = lastModel();
    EXPECT_EQ(failed->status(), 3) << "failed";
    auto cell = cellOf(lastRow());
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->retryButton->isHidden());
    shot("chat-relay-not-kept");

    holder->rollback();
    holder.reset();
    EXPECT_EQ(keptLinesWith("第二句话"), 0u);
    ASSERT_TRUE(tapOn(cell->retryButton));
    exchange();
    EXPECT_EQ(failed->status(), 2);
    cell = cellOf(lastRow());
    EXPECT_TRUE(cell->retryButton->isHidden());
    shot("chat-relay-retried");
    EXPECT_EQ(keptLinesWith("第二句话"), 1u);
    EXPECT_EQ(keptLinesWith("第一句话"), 1u);
}

// A message shown failed that the relay had after all (a try it took whose
// answer never came back): once the guide reads it, its receipt shows it
// delivered and read, and the red "!" with its retry button goes.
TEST_F(ChatRelayKept, AFailedMessageThePartnerReadShowsDeliveredAndRead) {
    signInAsTraveller();
    openChat(kSampleGuide, Value::object({{"uid", "1001"}, {"realName", "王小九"}, {"area_city", "101"},
                                          {"hx_id", kSampleGuide}, {"back_order", "1"}, {"accType", "1"}, {"icon", ""}}));
    auto holder = std::make_unique<Database>();
    ASSERT_TRUE(holder->open(storeFile()));
    ASSERT_TRUE(holder->exec("BEGIN IMMEDIATE"));
    typeAndSend("到了吗");
    exchange();
    auto failed = lastModel();
    ASSERT_EQ(failed->status(), 3) << "failed";
    holder->rollback();
    holder.reset();

    // The relay takes it as that try would have sent it, and the guide reads it.
    const std::string base = "http://" + sample->hostPort();
    std::string token;
    {
        Database store;
        ASSERT_TRUE(store.open(chat().storePath()));
        auto st = store.prepare("SELECT value FROM settings WHERE key = 'serviceToken'");
        ASSERT_TRUE(st.step());
        token = st.text(0);
    }
    const std::string id = failed->messageId();
    auto wire = Value::object({{"message", Value::object({{"id", id},
                                                          {"to", kSampleGuide},
                                                          {"bodies", Value::array({Value::object({{"kind", 1}, {"text", "到了吗"}})})}})}});
    auto ok = [](const HttpResponse& r) { return Value::parse(r.body).value_or(Value())["ok"].boolValue(); };
    ASSERT_TRUE(ok(testsupport::relayCall(base, "/im/send", token, wire.toJson())));
    const std::string guide =
        Value::parse(testsupport::relayCall(base, "/im/login", {},
                                            Value::object({{"account", kSampleGuide},
                                                           {"password", md5Hex(sample::kGuidePassword)},
                                                           {"device", "guide-phone"}})
                                                .toJson())
                         .body)
            .value_or(Value())["token"]
            .stringValue();
    ASSERT_TRUE(ok(testsupport::relayCall(base, "/im/read", guide, Value::object({{"id", id}}).toJson())));
    exchange();
    EXPECT_EQ(failed->status(), 2) << "delivered";
    auto cell = cellOf(lastRow());
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->retryButton->isHidden());
    EXPECT_FALSE(cell->hasRead->isHidden()) << "read";
    shot("chat-relay-failed-then-read");
}

// A chat with a name no account of the sample world has: the service
// refuses the message, the row shows the failed send with its retry button,
// and nothing of it is kept.
TEST_F(ChatRelayKept, AMessageToNoAccountShowsAsFailedAndIsNotKept) {
    signInAsTraveller();
    openChat("yt424242", Value::object({{"uid", "424242"}, {"realName", "无此人"}, {"hx_id", "yt424242"},
                                       {"accType", "0"}, {"icon", ""}}));
    typeAndSend("有人吗");
    exchange();
    EXPECT_EQ(lastModel()->status(), 3) << "failed";
    auto cell = cellOf(lastRow());
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->retryButton->isHidden());
    shot("chat-relay-no-account");
    EXPECT_EQ(keptLinesWith("有人吗"), 0u);
}

// The service desk's accounts have no sign-in of the sample world, yet the
// chat with "联系客服" reaches them.
TEST_F(ChatRelayKept, AMessageToTheServiceDeskIsDeliveredAndKept) {
    signInAsTraveller();
    openChat("kefu01", Value::object({{"hx_id", "kefu01"}, {"realName", "客服"}, {"accType", "0"}, {"icon", ""}}));
    typeAndSend("请问怎么退款");
    exchange();
    EXPECT_EQ(lastModel()->status(), 2) << "delivered";
    EXPECT_EQ(keptLinesWith("请问怎么退款"), 1u);
}

}  // namespace
