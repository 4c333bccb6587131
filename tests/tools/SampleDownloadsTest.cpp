// Every stored file the sample server serves, an upload under "/pic/upload/"
// as an attachment of the messaging relay: sent from its file a block at a
// time, within the downloads' bounds the two doors share; what is no regular
// file is not found, and never holds a thread; HEAD answers what GET would,
// without the body.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MessagingRelay.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Value.h"
#include "support/RawHttpClient.h"
#include "support/RelayCalls.h"
#include "support/SampleWorldCalls.h"

using plat::Value;
using testsupport::RawClient;
using testsupport::SlowReader;

namespace {

// The process's resident memory, in KB.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131) >> 7);
    return bytes;
}

class SampleDownloads : public testsupport::SampleWorldCalls {
protected:
    // Its readers are held open while the other calls go on.
    void SetUp() override { start(patient()); }
    int port() const { return server->port(); }
    std::string signIn(const std::string& phone) {
        logIn(phone);
        return lastCookie;
    }
    static std::string nameOf(const std::string& address) { return address.substr(address.rfind('/') + 1); }
    // A session of the messaging relay, as the chat logs in with what the sample's log-in handed out.
    std::string relayLogIn(const std::string& account, const char* password) {
        return Value::parse(testsupport::relayCall(host, "/im/login", {},
                                                   Value::object({{"account", account},
                                                                  {"password", plat::md5Hex(password)},
                                                                  {"device", "d" + account}})
                                                       .toJson())
                                .body)
            .value_or(Value())["token"]
            .stringValue();
    }
    // The traveller's attachment of these bytes, sent to the guide: its id.
    std::string attachment(const std::string& bytes) {
        traveller = relayLogIn(std::string("yt") + sample::kTravellerUid, sample::kTravellerPassword);
        guide = relayLogIn("xiaojiu1001", sample::kGuidePassword);
        const std::string id =
            Value::parse(testsupport::relayCall(host, "/im/upload", traveller, bytes).body).value_or(Value())["file"].stringValue();
        EXPECT_FALSE(id.empty());
        const std::string message =
            Value::object({{"message", Value::object({{"id", "m-" + id},
                                                      {"to", "xiaojiu1001"},
                                                      {"bodies", Value::array({Value::object({{"kind", 2}, {"file", id}})})}})}})
                .toJson();
        EXPECT_TRUE(Value::parse(testsupport::relayCall(host, "/im/send", traveller, message).body)
                        .value_or(Value())["ok"]
                        .boolValue());
        return id;
    }
    static std::string request(const std::string& method, const std::string& path, const std::string& headers = {}) {
        return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
    }
    std::string uploads() const { return folder.path() + "/world/uploads"; }
    std::string attachments() const { return folder.path() + "/world/messaging/files"; }

    std::string traveller, guide;  // relay sessions
};

// Sixty readers of a 30 MB upload with no sign-in, each taking almost
// nothing: the server holds a block for each, never a copy (it held 1.8 GB).
// Everyone not signed in is one reader, so their 33rd download cuts their
// oldest short; a signed-in account's own download is counted apart and
// sent whole, and every other call is answered meanwhile.
TEST_F(SampleDownloads, SlowReadersOfAnUploadHoldABlockEachAndKeepNoOneOut) {
    const std::string session = signIn(sample::kTravellerPhone);
    const std::string bytes = pattern(size_t(30) << 20);
    const std::string path = "/pic/upload/" + nameOf(upload(session, bytes));
    auto whole = [&](SlowReader& r) { return r.status() == 200 && r.drain(bytes) == bytes.size(); };

    const long before = residentKb();
    constexpr size_t kReaders = 60;
    std::vector<std::unique_ptr<SlowReader>> readers;
    for (size_t i = 0; i < kReaders; ++i) {
        readers.push_back(std::make_unique<SlowReader>(port(), request("GET", path)));
        ASSERT_EQ(readers.back()->status(), 200) << i;
    }
    const double grownMb = double(residentKb() - before) / 1024;
    std::printf("%zu slow readers of a 30 MB upload: the process grew %.1f MB\n", kReaders, grownMb);
    EXPECT_LT(grownMb, 300) << "a copy for each would be 1,800 MB";

    EXPECT_EQ(post("/properties/static", Value::object())["errCode"], "0000");
    SlowReader own(port(), request("GET", path, "Cookie: " + session + "\r\n"));
    // The signed-in reader, the oldest that made way and the newest.
    constexpr size_t kCut = kReaders - sample::Downloads::kPerReader;
    std::vector<SlowReader*> read{&own};
    for (size_t i = 0; i < kCut; ++i) read.push_back(readers[i].get());
    read.push_back(readers.back().get());
    const std::vector<bool> got = testsupport::readTogether(read, whole);
    EXPECT_TRUE(got.front()) << "a signed-in reader is not cut for those without a sign-in";
    const size_t cut = size_t(std::count(got.begin() + 1, got.end() - 1, false));
    EXPECT_EQ(cut, kCut) << "the oldest made way";
    EXPECT_TRUE(got.back());
}

// A FIFO in place of a stored file (a relay's attachment, an upload) is no
// file: each fetch of it, by either door and more of them than the server
// has threads, is answered 404 at once, every other call is answered, and
// the server stops when told (the program's end at its input's close).
TEST_F(SampleDownloads, AFifoInPlaceOfAStoredFileIsNotFoundAndHoldsNoThread) {
    const std::string session = signIn(sample::kTravellerPhone);
    const std::string upload = nameOf(this->upload(session, "a picture"));
    const std::string id = attachment("an attachment");
    for (const std::string& file : {uploads() + "/" + upload, attachments() + "/" + id}) {
        ASSERT_EQ(::unlink(file.c_str()), 0) << file;
        ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0) << file;
    }
    for (int i = 0; i < 12; ++i)
        for (const char* method : {"GET", "HEAD"})
            for (const std::string& path : {"/im/file/" + id, "/chatAttachment/" + id, "/pic/upload/" + upload}) {
                SCOPED_TRACE(std::string(method) + " " + path);
                RawClient c(port());
                ASSERT_TRUE(c.send(request(method, path, "Authorization: Bearer " + guide + "\r\n")));
                const auto answer = c.read(std::string(method) == "HEAD");
                ASSERT_TRUE(answer);
                EXPECT_EQ(answer->status, 404);
            }
    EXPECT_EQ(post("/properties/static", Value::object())["errCode"], "0000");
    server->stop();
}

// HEAD on a download answers GET's status and headers, its length among
// them, with no body: the answer after it on the connection is read whole
// where it stands. A refusal keeps its status. Nor does it take a download's
// place: HEADs while an account's downloads fill its places cut none short.
TEST_F(SampleDownloads, HeadAnswersWhatGetWouldWithoutTheBodyAndTakesNoPlace) {
    const std::string session = signIn(sample::kTravellerPhone);
    const std::string picture = "/pic/upload/" + nameOf(upload(session, std::string("\x89PNG\r\n\x1a\n", 8) + "rest"));
    const std::string bytes = pattern(size_t(10) << 20);
    const std::string id = attachment(bytes);
    const std::string bearer = "Authorization: Bearer " + guide + "\r\n";
    struct Case {
        std::string path, headers;
        int status;
    } cases[] = {
        {picture, "", 200},
        {"/pic/upload/u5001_0.jpg", "", 404},
        {"/im/file/" + id, bearer, 200},
        {"/chatAttachment/" + id, bearer, 200},
        {"/chatAttachment/" + id, "", 403},
        {"/chatAttachment/" + std::string(32, 'a'), bearer, 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.headers);
        RawClient client(port());
        ASSERT_TRUE(client.send(request("GET", c.path, c.headers)));
        auto get = client.read();
        ASSERT_TRUE(get);
        ASSERT_TRUE(client.send(request("HEAD", c.path, c.headers) + request("GET", "/pic/avatar/1001.jpg")));
        auto head = client.read(true);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, c.status);
        EXPECT_EQ(get->status, c.status);
        EXPECT_EQ(head->headers["content-type"], get->headers["content-type"]);
        EXPECT_EQ(head->headers["content-length"], std::to_string(get->body.size()));
        auto after = client.read();
        ASSERT_TRUE(after) << "a body sent after the HEAD stands where this answer is read";
        EXPECT_EQ(after->status, 200);
        EXPECT_EQ(after->headers["content-type"], "image/jpeg");
    }

    std::vector<std::unique_ptr<SlowReader>> readers;
    for (size_t i = 0; i < sample::Downloads::kPerReader; ++i) {
        readers.push_back(std::make_unique<SlowReader>(port(), request("GET", "/im/file/" + id, bearer)));
        ASSERT_EQ(readers.back()->status(), 200) << i;
    }
    for (int i = 0; i < 40; ++i) {
        RawClient client(port());
        ASSERT_TRUE(client.send(request("HEAD", "/chatAttachment/" + id, bearer)));
        const auto head = client.read(true);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->status, 200);
    }
    std::vector<SlowReader*> all;
    for (auto& r : readers) all.push_back(r.get());
    const std::vector<bool> got =
        testsupport::readTogether(all, [&](SlowReader& r) { return r.drain(bytes) == bytes.size(); });
    const size_t whole = size_t(std::count(got.begin(), got.end(), true));
    EXPECT_EQ(whole, readers.size());
}

}  // namespace
