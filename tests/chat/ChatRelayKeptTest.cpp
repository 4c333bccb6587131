// The chat screen of a traveller signed in to the sample world whose
// messaging service cannot keep a message: the row shows the failed send
// with its retry button, and the retry, once the service can keep it again,
// delivers the message, kept once.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "SampleData.h"
#include "SampleServer.h"
#include "chat/SampleChatFixture.h"
#include "net/SignedInState.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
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
    // The lines of the service's history holding the text.
    size_t keptLinesWith(const std::string& text) const {
        std::string history;
        readFile(historyFile(), history);
        size_t n = 0;
        for (size_t at = history.find(text); at != std::string::npos; at = history.find(text, at + 1)) ++n;
        return n;
    }
    std::string historyFile() const { return world.path() + "/messaging/history.jsonl"; }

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

    // The service's history cannot be written: a folder where its file goes.
    ASSERT_EQ(std::rename(historyFile().c_str(), (historyFile() + ".kept").c_str()), 0);
    ASSERT_EQ(::mkdir(historyFile().c_str(), 0700), 0);
    typeAndSend("第二句话");
    exchange();
    auto failed = lastModel();
    EXPECT_EQ(failed->status(), 3) << "failed";
    auto cell = cellOf(lastRow());
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->retryButton->isHidden());
    shot("chat-relay-not-kept");

    ASSERT_EQ(::rmdir(historyFile().c_str()), 0);
    ASSERT_EQ(std::rename((historyFile() + ".kept").c_str(), historyFile().c_str()), 0);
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

}  // namespace
