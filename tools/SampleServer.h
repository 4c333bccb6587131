#pragma once
// The development server the program talks to when no --base-url is given:
// HTTP on 127.0.0.1 in its own thread, answering the paths the screens call
// with a small, consistent sample (SampleData.h): one world of accounts,
// sessions and orders (SampleWorld.h) that every area reads and writes, kept
// in its data folder when it has one. No database and no security beyond
// listening on loopback only.
//
// It stands in for two outside services as well: the SMS gateway (each code
// it "sends" is printed on standard error with the number it went to) and
// the WeChat open API's code exchange ("/sns/oauth2/access_token",
// "/sns/userinfo"). A guide application is approved at the applicant's next
// log-in, and guide data sent for review likewise.
//
// Answers are the usual envelope {"errCode", "msg", "respBody"}: "0000"
// success, "0001" wrong or missing arguments (a text longer than its screen
// lets it be, or a list longer than it offers (DoorBounds.h), among them,
// said in the message), "0107" a call that needs a
// log-in came without a live session, "0111" the uploads fill their room,
// "0113" a code request for a number that has as many codes waiting as it
// may (SampleWorld::kMaxCodesPerPhone), "0404" an unknown path. "/login" hands out the session as a "SESSIONID"
// cookie. Pictures under "/pic/" are made on the fly, but for uploads; an
// upload's smaller picture is made once, by its first fetch (fetches that
// come meanwhile wait for it), and kept beside it; an
// identity document uploaded is shown to its owner's session alone. The
// server pages are plain HTML whose links are the bridge calls.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "RelayHistory.h"

namespace sample {

class SampleServer {
public:
    // What to do when the port asked for is taken.
    enum class PortPolicy { Exact, ElseAny };
    // What "/fs/upload" keeps of one account's files: past it, the account's
    // oldest uploads no record names any more make way, and when they cannot,
    // the upload is refused ("0111").
    static constexpr uint64_t kUploadRoomPerAccount = uint64_t(100) << 20;
    // And what it keeps of every account's together.
    static constexpr uint64_t kUploadRoomInAll = uint64_t(256) << 20;
    // How long a connection may stay quiet, between requests or in the middle
    // of one, before the server closes it: a client that went away holds none
    // for long.
    static constexpr std::chrono::milliseconds kIdle{10000};

    struct Settings {
        uint64_t uploadRoomPerAccount = kUploadRoomPerAccount;
        uint64_t uploadRoomInAll = kUploadRoomInAll;
        // The unguessable part of each stored upload's name; empty: the
        // system's randomness. A test sets it to know a name beforehand.
        std::function<std::string()> uploadNoise;
        // Whole days the world's clock runs ahead of the program's (behind
        // when negative): every date the server reads, stamps and compares.
        int dayShift = 0;
        // What the messaging relay's history keeps (RelayHistory.h).
        RelayHistory::Bounds relayHistory = RelayHistory::kBounds;
        // Told, outside every lock, when a fetch starts decoding an upload to
        // make its smaller picture ("decode") and when one waits for another
        // fetch making it ("wait"); a test counts them.
        std::function<void(const std::string& what)> onSmallerPicture;
        // Notices are kept with their changes but not handed to the relay
        // this run, as when the program ends between the two; the next start
        // without it relays them (NoticeOutbox.h). For tests.
        bool holdNotices = false;
        // The quiet a connection is allowed (kIdle; whole seconds, at least one).
        std::chrono::milliseconds idle = kIdle;
    };

    // The whole days from the clock's today to a day given as "yyyy-MM-dd"
    // (the sample world's day of GUIDEAPP_SAMPLE_TODAY); nothing when the
    // text is not such a day.
    static std::optional<int> dayShiftTo(const std::string& day);

    // port 0 takes an ephemeral one. Throws std::runtime_error when no port
    // can be had (with Exact: when that port cannot). With a data folder, the
    // accounts, sessions, orders and the rest are kept there across runs;
    // without one they last for this server only.
    explicit SampleServer(int port = 0, PortPolicy policy = PortPolicy::Exact, std::string dataFolder = {},
                          uint64_t uploadRoomPerAccount = kUploadRoomPerAccount);
    SampleServer(int port, PortPolicy policy, std::string dataFolder, Settings settings);
    ~SampleServer();
    SampleServer(const SampleServer&) = delete;
    SampleServer& operator=(const SampleServer&) = delete;

    int port() const;
    // The port asked for was taken and an ephemeral one was used instead.
    bool tookOtherPort() const;
    // The port of a loopback "baseUrl" ("127.0.0.1:8095", "localhost:8095",
    // with or without "http://"); 0 for any other host or no valid port.
    static int loopbackPort(const std::string& baseUrl);
    // "127.0.0.1:PORT", the form of the bundle setting "baseUrl".
    std::string hostPort() const;
    // Stops listening and joins the server thread; safe to call twice.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sample
