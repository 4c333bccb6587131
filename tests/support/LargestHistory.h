#pragma once
// The largest chat history the sample world keeps of one person (the sample
// traveller), written into a world's folder before its server starts, and
// the traveller's "/hx/hisMessage" answer of it as the server sends it.
//
// The relay keeps each sender's newest 5,000 sends and each conversation's
// newest 1,000 lines: the traveller's own 5,000 fill five conversations (the
// four service desk accounts and the sample guide), five more partners' talk
// fills five more, and the notice account keeps the newest 1,000 of its
// reader. Every line is the longest the chat writes: 500 UTF-16 units, each
// taking the most bytes a unit takes in the export (a control character,
// escaped in the line's JSON and again in the answer's), with the sender's
// record in its extension. Fewer of each make a smaller history of the same
// lines.

#include <cstddef>
#include <string>
#include <vector>

#include "SampleData.h"
#include "SampleWorld.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "support/Waits.h"

namespace testsupport {

struct HistoryShape {
    size_t sends = 5000;      // the traveller's own, across its five conversations
    size_t received = 5000;   // five partners' lines to it
    size_t notices = 1000;    // the notice account's
};

inline std::string travellerChatAccount() { return std::string("yt") + sample::kTravellerUid; }

// A person record at the length its editors allow, quotes in its name.
inline plat::Value longestRecord(const std::string& hx, const std::string& uid) {
    return plat::Value::object({{"uid", uid},
                                {"realName", std::string(20, '"')},
                                {"area_city", "101"},
                                {"hx_id", hx},
                                {"back_order", "1"},
                                {"accType", "0"},
                                {"icon", "http://127.0.0.1:8095/pic/" + std::string(120, 'a') + ".jpg"}});
}

// The line with the most bytes in the export the chat can write: 500 units.
inline std::string longestWords(size_t n) {
    std::string words = std::to_string(n) + ":";
    words.append(500 - words.size(), '\x01');
    return words;
}

// Keeps the history in the world of `worldFolder` (the folder a server is
// started on); false when the world would not keep it.
inline bool keepLargestHistory(const std::string& worldFolder, HistoryShape shape = {}) {
    sample::SampleData data = sample::makeSampleData("127.0.0.1:1");
    sample::SampleWorld world(data, worldFolder);
    const std::string me = travellerChatAccount();
    std::vector<std::string> mine;
    for (const auto& d : plat::Bundle::main().infoValue("serviceChatAccounts").items()) mine.push_back(d.stringValue());
    mine.push_back("xiaojiu1001");
    const std::string notices = plat::Bundle::main().string("noticeChatAccount");
    int64_t n = 0;
    long long stamp = 1717200000000LL;
    auto keep = [&](const std::string& from, const std::string& to, const std::string& fromUid) {
        ++n;
        const plat::Value line = plat::Value::object(
            {{"id", "h" + std::to_string(n)},
             {"from", from},
             {"to", to},
             {"timestamp", ++stamp},
             {"bodies", plat::Value::array({plat::Value::object({{"kind", 1}, {"text", longestWords(size_t(n))}})})},
             {"ext", plat::Value::object({{"user", longestRecord(from, fromUid)}, {"time", std::to_string(stamp)}})}});
        world.relayHistory[sample::SampleWorld::relayKey(n)] = line;
    };
    for (size_t i = 0; i < shape.sends; ++i) keep(me, mine[i % mine.size()], sample::kTravellerUid);
    for (size_t i = 0; i < shape.received; ++i) keep("partner" + std::to_string(i % 5), me, "60" + std::to_string(i % 5));
    for (size_t i = 0; i < shape.notices; ++i) keep(notices, me, "0");
    return world.save();
}

// The traveller's "/hx/hisMessage" answer, whole, from the server at hostPort.
inline std::string travellerHistoryAnswer(const std::string& hostPort) {
    auto post = [&](const std::string& path, const plat::Value& args, const std::string& session) {
        plat::HttpRequest req;
        req.method = "POST";
        req.url = "http://" + hostPort + path;
        req.timeoutSeconds = kServerWait;
        req.maxBodyBytes = 0;
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                       {"Cookie", session + (session.empty() ? "" : ";") + "device_id=1;clinetid=I;phone=;"}};
        req.body = plat::formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
        return plat::HttpClient::sendSync(req);
    };
    const auto login = post("/login?agent=ABC",
                            plat::Value::object({{"phoneType", "86"},
                                                 {"phone", sample::kTravellerPhone},
                                                 {"pwd", sample::kTravellerPassword},
                                                 {"type", "plain"},
                                                 {"jiguangCode", ""}}),
                            {});
    const std::string set = login.header("Set-Cookie");
    return post("/hx/hisMessage", plat::Value::object(), set.substr(0, set.find(';'))).body;
}

}  // namespace testsupport
