// Two phones, a traveller's and the sample guide's, chat through a sample
// server whose store a failing disk or an operator set back. Its folder put
// back from an older copy, or its log cut by a crash, the relay numbers its
// events behind what the guide's phone already took: every line said after
// it still arrives once, in order. A waiting event that cannot be read (one
// bit of it flipped) is sent from what the relay keeps of it elsewhere, once;
// one of which nothing can be read is named, and the rest arrives.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/media/Image.h"
#include "platform/services/ChatClient.h"
#include "platform/store/Database.h"
#include "services/ServicesFixture.h"
#include "support/SampleServerProcess.h"
#include "support/TempDir.h"
#include "support/Waits.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

const std::string kTraveller = std::string("yt") + sample::kTravellerUid;
const std::string kGuide = "xiaojiu1001";

struct Heard : ChatClientDelegate {
    std::vector<MessagePtr> received;   // as they came, offline ones included
    std::vector<std::string> receipts;  // ids the other side read
    bool loggedInAgain = false;         // the kept session's first poll was answered
    void didReceiveMessage(const MessagePtr& m) override { received.push_back(m); }
    void didReceiveOfflineMessages(const std::vector<MessagePtr>& list) override {
        received.insert(received.end(), list.begin(), list.end());
    }
    void didReceiveHasReadResponse(const ReadReceipt& r) override { receipts.push_back(r.messageId); }
    void didAutoLoginWithInfo(const Value&, const std::optional<ChatError>& e) override { loggedInAgain = !e; }
};

// What a row of a conversation shows: its text, or the kind of its body.
std::string shown(const MessagePtr& m) {
    if (!m || !m->firstBody()) return "?";
    if (m->kind() == BodyKind::Image) return "[picture]";
    return m->firstBody()->text;
}

std::vector<std::string> shownAll(const std::vector<MessagePtr>& list) {
    std::vector<std::string> out;
    for (const auto& m : list) out.push_back(shown(m));
    return out;
}

std::string bytesOf(const std::string& path) {
    std::string b;
    readFile(path, b);
    return b;
}

// A phone: a messaging client on a device folder of its own, whose program
// ends and starts again on that folder (its kept session logs in by itself).
struct Phone {
    explicit Phone(std::string url) : url(std::move(url)) {}
    ~Phone() { end(); }
    void start() {
        end();
        client = std::make_unique<ChatClient>(device.path());
        client->setServiceUrl(url, 0, 1);
        heard = std::make_shared<Heard>();
        client->addDelegate(heard);
        // As the program's start asks it: the kept session logs in again.
        client->isLoggedIn();
    }
    void end() {
        if (client) client->resetForTests();
        client.reset();
    }
    std::vector<MessagePtr> from(const std::string& partner) const {
        auto conv = client ? client->existingConversation(partner) : nullptr;
        return conv ? conv->loadAllMessages() : std::vector<MessagePtr>{};
    }

    std::string url;
    testsupport::TempDir device;
    std::unique_ptr<ChatClient> client;
    std::shared_ptr<Heard> heard;
};

class ChatRelayRestored : public servicestest::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        server = std::make_unique<testsupport::ServerProcess>(folder.path());
        traveller = std::make_unique<Phone>(server->base());
        guide = std::make_unique<Phone>(server->base());
    }
    void TearDown() override {
        traveller.reset();
        guide.reset();
        server.reset();
        ServicesFixture::TearDown();
    }

    // Signed in as the log-in screen does, kept for the next start.
    void signIn(Phone& phone, const std::string& account, const char* password) {
        phone.start();
        std::optional<ChatError> error{ChatError{-1, "no answer"}};
        phone.client->login(account, md5Hex(password), [&](const Value&, const std::optional<ChatError>& e) { error = e; });
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !error || error->code != -1; }, testsupport::kServerWait));
        ASSERT_FALSE(error) << error->description;
        phone.client->setIsAutoLoginEnabled(true);
    }
    void signInBoth() {
        ASSERT_NO_FATAL_FAILURE(signIn(*traveller, kTraveller, sample::kTravellerPassword));
        ASSERT_NO_FATAL_FAILURE(signIn(*guide, kGuide, sample::kGuidePassword));
    }
    // Turns of the run loop and seconds of its clock (polls, tries again)
    // until the condition holds; false when a loaded machine's bound passed.
    static bool settle(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(testsupport::kServerWait);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            RunLoop::main().runUntil(done, 0.2);
            if (!done()) RunLoop::main().advance(1);
        }
        return true;
    }
    // A few seconds of polls, for what should not come.
    static void polls(int rounds = 4) {
        for (int i = 0; i < rounds; ++i) {
            RunLoop::main().runUntil([] { return false; }, 0.2);
            RunLoop::main().advance(1);
        }
    }
    MessagePtr says(Phone& phone, const std::string& to, MessageBody body) {
        auto m = phone.client->sendMessage(Message::make(to, std::move(body)));
        clock->set(clock->now() + 1);
        return m;
    }
    static bool delivered(const std::vector<MessagePtr>& list) {
        for (const auto& m : list)
            if (!m || m->deliveryState != DeliveryState::Delivered) return false;
        return true;
    }
    // Killed as a crash kills it; `meanwhile` happens to its folder; it
    // starts again where the phones know it.
    void crash(const std::function<void()>& meanwhile = {}) {
        const int port = server->port();
        server->kill();
        if (meanwhile) meanwhile();
        server = std::make_unique<testsupport::ServerProcess>(folder.path(), port);
    }
    std::string storeFile() const { return folder.path() + "/" + sample::SampleWorld::kStoreFile; }
    // The server stopped while `f` looks at its folder, as a copy or a
    // crash would find it.
    void whileStopped(const std::function<void()>& f) {
        server->pause();
        f();
        server->resume();
    }
    // What the log holds goes into the store file, the log emptied: what is
    // said later is all in the log's tail. False while the server was
    // stopped in the middle of a write.
    bool checkpoint() {
        Database db;
        if (!db.open(storeFile())) return false;
        auto st = db.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
        return st.step() && st.integer(0) == 0;
    }
    // Until the log is emptied into the store file (a loaded machine's bound).
    bool logEmptied() {
        for (int i = 0; i < 50; ++i) {
            bool emptied = false;
            whileStopped([&] { emptied = checkpoint(); });
            if (emptied) return true;
            RunLoop::main().runUntil([] { return false; }, 0.1);
        }
        return false;
    }

    testsupport::TempDir folder;
    std::unique_ptr<testsupport::ServerProcess> server;
    std::unique_ptr<Phone> traveller, guide;
};

// ---- a store set back ----------------------------------------------------------

enum class SetBack { CopyPutBack, LogCut };
struct Road {
    SetBack how;
    bool phoneFirst;  // the guide's phone polls before the next line is said
    const char* name;
};

class ChatRelaySetBack : public ChatRelayRestored, public ::testing::WithParamInterface<Road> {};

// 王小九 takes "m1" and "m2"; the store is then set back to before "m2" (its
// folder put back from a copy, or the tail of its log cut by a crash), and
// the traveller says "m3" and "m4", before or after his phone starts again.
TEST_P(ChatRelaySetBack, EveryLineSaidAfterItArrivesOnceInOrder) {
    const Road road = GetParam();
    ASSERT_NO_FATAL_FAILURE(signInBoth());
    std::vector<MessagePtr> said{says(*traveller, kGuide, MessageBody::makeText("m1"))};
    ASSERT_TRUE(settle([&] { return delivered(said) && shownAll(guide->from(kTraveller)).size() == 1; }));

    testsupport::TempDir aside;
    const std::string log = storeFile() + "-wal";
    if (road.how == SetBack::CopyPutBack) {
        whileStopped([&] { fs::copy(folder.path(), aside.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing); });
    } else {
        ASSERT_TRUE(logEmptied());
    }
    said.push_back(says(*traveller, kGuide, MessageBody::makeText("m2")));
    ASSERT_TRUE(settle([&] { return delivered(said) && shownAll(guide->from(kTraveller)).size() == 2; }));
    ASSERT_EQ(shownAll(guide->from(kTraveller)), (std::vector<std::string>{"m1", "m2"}));

    // Both programs end; the store is set back; both start.
    guide->end();
    traveller->end();
    crash([&] {
        if (road.how == SetBack::CopyPutBack) {
            for (const auto& e : fs::directory_iterator(folder.path())) fs::remove_all(e.path());
            fs::copy(aside.path(), folder.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        } else {
            // Cut within its first write since the checkpoint: "m2" and all after it are gone.
            std::error_code ec;
            const auto size = fs::file_size(log, ec);
            ASSERT_FALSE(ec);
            ASSERT_GT(size, 32u + 24u + 1000u) << "the log holds what followed";
            fs::resize_file(log, 32 + 24 + 1000);
        }
    });
    traveller->start();
    auto guideStarts = [&] {
        guide->start();
        ASSERT_TRUE(guide->client->isLoggedIn());
        // Its first poll is answered.
        ASSERT_TRUE(settle([&] { return guide->heard->loggedInAgain; }));
        polls(2);
    };
    std::vector<MessagePtr> later;
    if (road.phoneFirst) ASSERT_NO_FATAL_FAILURE(guideStarts());
    later.push_back(says(*traveller, kGuide, MessageBody::makeText("m3")));
    ASSERT_TRUE(settle([&] { return delivered(later); })) << "the relay took it";
    if (!road.phoneFirst) ASSERT_NO_FATAL_FAILURE(guideStarts());
    later.push_back(says(*traveller, kGuide, MessageBody::makeText("m4")));
    ASSERT_TRUE(settle([&] { return delivered(later); }));
    EXPECT_TRUE(settle([&] { return guide->from(kTraveller).size() >= 4; }));
    polls();

    // The traveller's side shows both sent, none failed; 王小九 has every
    // line once, in order, and received each of the later ones once.
    for (const auto& m : later) EXPECT_EQ(m->deliveryState, DeliveryState::Delivered) << shown(m);
    EXPECT_EQ(shownAll(guide->from(kTraveller)), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
    EXPECT_EQ(shownAll(guide->heard->received), (std::vector<std::string>{"m3", "m4"}));
}

INSTANTIATE_TEST_SUITE_P(Roads, ChatRelaySetBack,
                         ::testing::Values(Road{SetBack::CopyPutBack, false, "CopyPutBackLineFirst"},
                                           Road{SetBack::CopyPutBack, true, "CopyPutBackPhoneFirst"},
                                           Road{SetBack::LogCut, false, "LogCutLineFirst"},
                                           Road{SetBack::LogCut, true, "LogCutPhoneFirst"}),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

// ---- a waiting event that cannot be read -----------------------------------------

enum class Waiting { Text, Picture, Receipt };
enum class Flip { FirstByte, Kind, Number };
struct Damage {
    Waiting what;
    Flip where;
    const char* name;
};

// One bit of the kept record flipped: its opening brace (no JSON at all), the
// first letter of its kind ("message", "read"), or its sequence number.
std::string flipped(std::string json, Flip where) {
    size_t at = 0;
    if (where == Flip::Kind) at = json.find("\"type\":\"") + 8;
    if (where == Flip::Number) at = json.find("\"seq\":") + 6;
    json[at] = char(json[at] ^ (where == Flip::Number ? 0x02 : 0x01));
    return json;
}

// The key and text of the kept records of that kind whose text holds `needle`.
std::vector<std::pair<std::string, std::string>> recordsWith(const std::string& store, const char* kind,
                                                             const std::string& needle) {
    Database db;
    std::vector<std::pair<std::string, std::string>> out;
    if (!db.open(store)) return out;
    auto st = db.prepare("SELECT key, json FROM records WHERE kind = ? AND instr(json, ?) > 0");
    st.bindAll({std::string(kind), needle});
    while (st.step()) out.emplace_back(st.text(0), st.text(1));
    return out;
}

bool rewrite(const std::string& store, const char* kind, const std::string& key, const std::string& json) {
    Database db;
    return db.open(store) && db.run("UPDATE records SET json = ? WHERE kind = ? AND key = ?", {json, std::string(kind), key});
}

class ChatRelayUnreadable : public ChatRelayRestored, public ::testing::WithParamInterface<Damage> {
protected:
    // A picture the traveller's chat makes.
    MessageBody picture() {
        std::vector<uint8_t> px(64 * 48 * 4, 150);
        auto body = traveller->client->makeImageBody(Image(64, 48, px), 0.7);
        EXPECT_TRUE(body);
        return body ? *body : MessageBody::makeText("no picture");
    }
};

// While 王小九's phone is away the traveller says three things; the waiting
// event of the middle one is damaged with the server stopped. His phone gets
// all three once, in order, the picture with its thumbnail; nothing comes
// again at later starts. A read receipt damaged so reaches the traveller once.
TEST_P(ChatRelayUnreadable, TheReceiverGetsItOnce) {
    const Damage damage = GetParam();
    ASSERT_NO_FATAL_FAILURE(signInBoth());
    std::string needle;
    const char* kind = "message";
    if (damage.what == Waiting::Receipt) {
        auto m = says(*traveller, kGuide, MessageBody::makeText("请读"));
        ASSERT_TRUE(settle([&] { return guide->from(kTraveller).size() == 1; }));
        traveller->end();
        guide->client->sendReadAck(guide->from(kTraveller)[0]);
        needle = m->messageId;
        kind = "read";
        // Taken by the relay: waiting in the traveller's queue.
        ASSERT_TRUE(settle([&] {
            for (const auto& [key, json] : recordsWith(storeFile(), "relayEvents", needle))
                if (json.find("\"read\"") != std::string::npos) return true;
            return false;
        }));
    } else {
        guide->end();
        std::vector<MessagePtr> said{says(*traveller, kGuide, MessageBody::makeText("前"))};
        said.push_back(says(*traveller, kGuide, damage.what == Waiting::Picture ? picture() : MessageBody::makeText("中")));
        said.push_back(says(*traveller, kGuide, MessageBody::makeText("后")));
        ASSERT_TRUE(settle([&] { return delivered(said); }));
        needle = said[1]->messageId;
    }

    crash([&] {
        std::vector<std::pair<std::string, std::string>> damaged;
        for (auto& [key, json] : recordsWith(storeFile(), "relayEvents", needle))
            if (json.find(std::string("\"type\":\"") + kind + "\"") != std::string::npos) damaged.emplace_back(key, json);
        ASSERT_EQ(damaged.size(), 1u);
        ASSERT_TRUE(rewrite(storeFile(), "relayEvents", damaged[0].first, flipped(damaged[0].second, damage.where)));
    });

    if (damage.what == Waiting::Receipt) {
        traveller->start();
        ASSERT_TRUE(settle([&] { return !traveller->heard->receipts.empty(); }));
        polls();
        EXPECT_EQ(traveller->heard->receipts, std::vector<std::string>{needle});
        auto held = traveller->from(kGuide);
        ASSERT_EQ(held.size(), 1u);
        EXPECT_TRUE(held[0]->isReadAcked);
    } else {
        guide->start();
        ASSERT_TRUE(settle([&] { return guide->from(kTraveller).size() >= 3; }));
        polls();
        const std::vector<std::string> all{"前", damage.what == Waiting::Picture ? "[picture]" : "中", "后"};
        EXPECT_EQ(shownAll(guide->from(kTraveller)), all);
        EXPECT_EQ(shownAll(guide->heard->received), all);
        EXPECT_EQ(guide->from(kTraveller)[1]->messageId, needle) << "the same message, under its own id";
        if (damage.what == Waiting::Picture) {
            auto got = guide->from(kTraveller)[1];
            auto sent = traveller->client->sentMessages()[1];
            EXPECT_TRUE(settle([&] { return got->firstBody()->thumbnailDownloadState == DownloadState::Succeeded; }));
            EXPECT_EQ(bytesOf(got->firstBody()->thumbnailLocalPath), bytesOf(sent->firstBody()->thumbnailLocalPath));
        }
    }

    // Later starts bring nothing again: once what came is passed, the record
    // damaged stays as it is, and is not sent again.
    Phone& receiver = damage.what == Waiting::Receipt ? *traveller : *guide;
    ASSERT_TRUE(settle([&] { return recordsWith(storeFile(), "relayEvents", needle).size() == 1; }));
    receiver.end();
    crash();
    receiver.start();
    ASSERT_TRUE(receiver.client->isLoggedIn());
    polls(6);
    EXPECT_TRUE(receiver.heard->received.empty()) << shownAll(receiver.heard->received).size();
    EXPECT_TRUE(receiver.heard->receipts.empty());
}

INSTANTIATE_TEST_SUITE_P(Damages, ChatRelayUnreadable,
                         ::testing::Values(Damage{Waiting::Text, Flip::FirstByte, "TextNoJson"},
                                           Damage{Waiting::Text, Flip::Kind, "TextKind"},
                                           Damage{Waiting::Text, Flip::Number, "TextNumber"},
                                           Damage{Waiting::Picture, Flip::FirstByte, "PictureNoJson"},
                                           Damage{Waiting::Picture, Flip::Kind, "PictureKind"},
                                           Damage{Waiting::Picture, Flip::Number, "PictureNumber"},
                                           Damage{Waiting::Receipt, Flip::FirstByte, "ReceiptNoJson"},
                                           Damage{Waiting::Receipt, Flip::Kind, "ReceiptKind"}),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// The waiting event and the history's line of a message both damaged: the
// relay names the event, and what was said before and after it arrives.
TEST_F(ChatRelayRestored, AWaitingEventOfWhichNothingCanBeReadIsNamedAndTheRestArrives) {
    ASSERT_NO_FATAL_FAILURE(signInBoth());
    guide->end();
    std::vector<MessagePtr> said;
    for (const char* text : {"前", "中", "后"}) said.push_back(says(*traveller, kGuide, MessageBody::makeText(text)));
    ASSERT_TRUE(settle([&] { return delivered(said); }));
    const std::string lost = said[1]->messageId;

    std::string eventKey;
    testing::internal::CaptureStderr();
    crash([&] {
        for (const char* kind : {"relayEvents", "relayHistory"}) {
            auto kept = recordsWith(storeFile(), kind, lost);
            ASSERT_EQ(kept.size(), 1u) << kind;
            if (std::string(kind) == "relayEvents") eventKey = kept[0].first;
            ASSERT_TRUE(rewrite(storeFile(), kind, kept[0].first, flipped(kept[0].second, Flip::FirstByte)));
        }
    });
    guide->start();
    const bool came = settle([&] { return guide->from(kTraveller).size() >= 2; });
    polls();
    server->kill();
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(came);
    EXPECT_EQ(shownAll(guide->from(kTraveller)), (std::vector<std::string>{"前", "后"}));
    EXPECT_NE(told.find("the relay's waiting event " + eventKey + " cannot be read"), std::string::npos) << told;
}

}  // namespace

// ---- a picture's record lost to a cut log ------------------------------------------

// The traveller says "pw2-看图" and sends a picture; 王小九's phone gets both.
// Both programs end, the server is killed and its log cut to nothing, which
// takes the picture's record with it. Its bytes survived: at the next start
// they are still kept, and 王小九's tap on the picture opens it.
TEST_F(ChatRelayRestored, APictureWhoseRecordACutLogLostStillOpensForItsReceiver) {
    ASSERT_NO_FATAL_FAILURE(signInBoth());
    ASSERT_TRUE(logEmptied());
    std::vector<uint8_t> px(64 * 48 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 37 % 251);
    auto body = traveller->client->makeImageBody(Image(64, 48, px), 0.7);
    ASSERT_TRUE(body);
    std::vector<MessagePtr> said{says(*traveller, kGuide, MessageBody::makeText("pw2-看图")),
                                 says(*traveller, kGuide, *body)};
    ASSERT_TRUE(settle([&] { return delivered(said) && guide->from(kTraveller).size() == 2; }));
    const MessagePtr got = guide->from(kTraveller)[1];
    ASSERT_TRUE(settle([&] { return got->firstBody()->thumbnailDownloadState == DownloadState::Succeeded; }));
    ASSERT_NE(got->firstBody()->attachmentDownloadState, DownloadState::Succeeded) << "the picture is fetched on a tap";
    const std::string remote = said[1]->firstBody()->remotePath;
    const std::string id = remote.substr(remote.rfind('/') + 1);
    const std::string kept = folder.path() + "/messaging/files/" + id;
    ASSERT_EQ(id.size(), 32u) << remote;
    ASSERT_TRUE(fs::exists(kept));

    guide->end();
    traveller->end();
    crash([&] {
        const std::string log = storeFile() + "-wal";
        std::error_code ec;
        ASSERT_GT(fs::file_size(log, ec), 0u) << "the log holds the picture's record";
        fs::resize_file(log, 0);
    });
    guide->start();
    ASSERT_TRUE(guide->client->isLoggedIn());
    ASSERT_TRUE(settle([&] { return guide->heard->loggedInAgain; }));
    {
        Database db;
        ASSERT_TRUE(db.open(storeFile()));
        auto st = db.prepare("SELECT count(*) FROM records WHERE kind = 'relayFiles' AND key = ?");
        st.bindAll({id});
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.integer(0), 0) << "the cut took the picture's record";
    }
    EXPECT_TRUE(fs::exists(kept)) << "its bytes are kept";

    // The tap: the picture is fetched and opens with the bytes sent.
    const MessagePtr held = guide->from(kTraveller)[1];
    std::optional<std::optional<ChatError>> answer;
    guide->client->fetchMessage(held, [&](const MessagePtr&, const std::optional<ChatError>& e) { answer = e; });
    ASSERT_TRUE(settle([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer) << (*answer)->description;
    EXPECT_EQ(held->firstBody()->attachmentDownloadState, DownloadState::Succeeded);
    EXPECT_EQ(bytesOf(held->firstBody()->localPath), bytesOf(said[1]->firstBody()->localPath));
    EXPECT_FALSE(bytesOf(held->firstBody()->localPath).empty());
}
