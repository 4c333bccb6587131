// The sample server as one world: what one area writes, every other area
// reads; what it holds outlives a restart when it has a folder; and the
// stand-ins for the SMS gateway, the review of guide applications and the
// WeChat open API.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/Waits.h"
#include "SampleData.h"
#include "SampleServer.h"
#include "SampleWorld.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "support/SampleKeptWorld.h"
#include "support/SampleOrderNumbers.h"
#include "support/TempDir.h"
#include "support/SamplePayment.h"

using plat::Value;

namespace {

// Drives a sample server over HTTP and checks that a change made through one request shows in the
// answers of other areas, in the stored world and after a restart. The fixture holds the server,
// the folder it keeps its world in, and the cookie of the latest log-in or registration code
// request. SetUp starts a server that keeps its world, and calling start() again is how a test
// restarts it on the same folder. Tests that act as more than one account copy lastCookie after
// each signIn, because the next one replaces it. What must be on disk is read from the folder
// itself, past the server.
class SampleWorld : public ::testing::Test {
protected:
    void SetUp() override { start(); }

    // With keep false the server gets an empty folder path and so starts without the earlier
    // world. Cookies a test has copied stay as they are, which lets it try an old session on the
    // new server.
    void start(bool keep = true) {
        if (server) server->stop();
        // The old server is destroyed before the new one is built. Assigning straight from
        // make_unique would construct the new one first, with both alive on the same folder.
        server.reset();
        // The port can differ from one start to the next, so the helpers ask hostPort() again for
        // each request instead of keeping an address.
        server = std::make_unique<sample::SampleServer>(0, sample::SampleServer::PortPolicy::Exact,
                                                        keep ? folder.path() + "/world" : std::string());
    }

    // Sends the arguments as JSON text inside the form field plainText. A body that does not parse
    // becomes a default Value, so a broken answer shows up as a failed errCode check in the test
    // and not as an exception.
    Value post(const std::string& path, const Value& args, const std::string& session = {}) {
        plat::HttpRequest req;
        req.method = "POST";
        req.url = "http://" + server->hostPort() + path;
        req.timeoutSeconds = testsupport::kServerWait;
        const std::string cookie = "device_id=202406011200001234;clinetid=I;phone=;";
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                       {"Cookie", session.empty() ? cookie : session + ";" + cookie}};
        req.body = plat::formUrlEncode({{"id", "I"}, {"plainText", args.toJson()}});
        auto http = plat::HttpClient::sendSync(req);
        // Paths starting with /login or /regist/getCode replace lastCookie; other posts leave it
        // alone. A test can therefore go on using lastCookie through a run of ordinary requests.
        if (path.rfind("/login", 0) == 0 || path.rfind("/regist/getCode", 0) == 0)
            lastCookie = cookieOf(http.header("Set-Cookie"));
        return Value::parse(http.body).value_or(Value());
    }
    // A page; with a session, as the program's web view asks for it signed in.
    std::string get(const std::string& pathAndQuery, int* status = nullptr, const std::string& session = {}) {
        plat::HttpRequest req;
        req.url = "http://" + server->hostPort() + pathAndQuery;
        req.timeoutSeconds = testsupport::kServerWait;
        if (!session.empty()) req.headers = {{"Cookie", session}};
        auto r = plat::HttpClient::sendSync(req);
        if (status) *status = r.status;
        return r.body;
    }
    // Keeps the name=value pair and drops the attributes: "sid=abc; Path=/" gives "sid=abc".
    // Without a semicolon find returns npos and the whole text is kept.
    static std::string cookieOf(const std::string& setCookie) { return setCookie.substr(0, setCookie.find(';')); }
    // Signs in; the answer's user record, the session in lastCookie.
    Value signIn(const std::string& phone, const std::string& password = "123456") {
        // A refused log-in is recorded as a failure but does not end the test, and lastCookie has
        // been replaced by then as well.
        Value a = post("/login?agent=ABC", Value::object({{"phoneType", "86"},
                                                          {"phone", phone},
                                                          {"pwd", password},
                                                          {"type", "plain"},
                                                          {"jiguangCode", ""}}));
        EXPECT_EQ(a["errCode"].stringValue(), "0000") << a.toJson();
        return a["respBody"]["user"];
    }
    static std::string day(int offset) {
        return plat::formatDate(plat::addDays(plat::currentDate(), offset), "yyyyMMdd");
    }
    // Turns the day form that bookings use into the form of the busy-day list by position, so
    // "20260501" becomes "2026-05-01". The input has to have its eight digits.
    static std::string busyKey(const std::string& dayKey) {
        return dayKey.substr(0, 4) + "-" + dayKey.substr(4, 2) + "-" + dayKey.substr(6, 2);
    }
    // A guide order of guide 1001 for the traveller, on these days; its id.
    std::string bookGuide(const std::string& session, std::initializer_list<std::string> days) {
        // Asks for the guide's current offer first and books its first service for two people, so
        // the area and the service id are ones the server itself gave out. A refusal is recorded
        // here, and some callers also check that the id is not empty.
        Value dates = Value::array();
        for (const auto& d : days) dates.push(d);
        const Value offer = post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"];
        Value made = post("/order15/add",
                          Value::object({{"area_id", offer["guide"]["area_id"]},
                                         {"serve_uid", "1001"},
                                         {"game_num", "2"},
                                         {"phone", sample::kTravellerPhone},
                                         {"service_ids", Value::array({offer["services"][0]["ID"]})},
                                         {"insurance_ids", Value::array()},
                                         {"fligt", Value::array()},
                                         {"dates", dates}}),
                          session);
        EXPECT_EQ(made["errCode"].stringValue(), "0000") << made.toJson();
        return made["respBody"]["order"]["id"].stringValue();
    }
    // The busy-day list of guide 1001 as {"yyyy-MM-dd": type}.
    std::map<std::string, std::string> busyDays() {
        // Asked without a session, as a stranger would. Indexing the returned map with a day that
        // is not busy yields an empty string, so comparing it with "0" fails as it should; to show
        // that a day is free, tests use count().
        std::map<std::string, std::string> out;
        const Value answer = post("/personal/disbookdate", Value::object({{"serve_uid", "1001"}}));
        for (const auto& d : answer["respBody"].items())
            out[d["user_date"].stringValue()] = d["type"].stringValue();
        return out;
    }
    // Uploads the bytes as part "file1" with this suffix; the answer.
    Value upload(const std::string& session, const std::string& bytes, const std::string& suffix) {
        // The multipart body is put together by hand, so the bytes must not contain the boundary
        // "--XYZ". The file name "a" has no extension, which leaves the suffix1 part as the one
        // place the suffix is given.
        plat::HttpRequest up;
        up.method = "POST";
        up.url = "http://" + server->hostPort() + "/fs/upload";
        up.timeoutSeconds = testsupport::kServerWait;
        up.headers = {{"Content-Type", "multipart/form-data; boundary=XYZ"}, {"Cookie", session}};
        up.body = "--XYZ\r\nContent-Disposition: form-data; name=\"file1\"; filename=\"a\"\r\n\r\n" + bytes +
                  "\r\n--XYZ\r\nContent-Disposition: form-data; name=\"suffix1\"\r\n\r\n" + suffix + "\r\n--XYZ--\r\n";
        return Value::parse(plat::HttpClient::sendSync(up).body).value_or(Value());
    }
    // The stored file of an upload answered by its address on this server; empty for any other answer.
    std::string storedName(const std::string& address) const {
        // The prefix holds the port of the server running now. An address has to be cut down to
        // its name before start() is called again, or it may no longer match and come back empty.
        const std::string prefix = "http://" + server->hostPort() + "/pic/upload/";
        return address.rfind(prefix, 0) == 0 ? address.substr(prefix.size()) : std::string();
    }
    static std::set<std::string> filesIn(const std::string& dir) {
        std::set<std::string> out;
        // The error_code overloads keep a missing folder, or a path that is no folder, from
        // throwing; the result is then an empty set. Tests rely on this when they look into
        // folders that may not exist yet.
        std::error_code ec;
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            out.insert(it->path().filename().string());
        return out;
    }
    static unsigned modeOf(const std::string& path) {
        // Returns the nine permission bits, or 0 when the path cannot be read. As 0 is none of the
        // modes the tests expect, a missing file fails the comparison.
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0;
    }

    // Declared before server so that it is destroyed after it: members go in reverse order, and
    // the folder object has to outlive the server that works in it.
    testsupport::TempDir folder;
    std::unique_ptr<sample::SampleServer> server;
    // Empty until the first log-in or registration code request of the test.
    std::string lastCookie;
};

// Follows one order through both accounts: booked and paid by the traveller, then looked up by the
// guide, whose calendar must show its days. The traveller's session is used again after the guide
// has signed in, so the two have to live side by side.
TEST_F(SampleWorld, AnOrderBookedIsTheOrderEveryAreaSees) {
    signIn(sample::kTravellerPhone);
    const std::string traveller = lastCookie;
    const std::string id = bookGuide(traveller, {day(20), day(21)});
    ASSERT_FALSE(id.empty());

    // The order screens know it, unpaid, with its guide and amount.
    Value detail = post("/personal/queryOrderdetail", Value::object({{"order_id", id}}), traveller);
    ASSERT_EQ(detail["errCode"].stringValue(), "0000") << detail.toJson();
    EXPECT_EQ(detail["respBody"]["ls"]["status"], "0");
    EXPECT_EQ(detail["respBody"]["ls"]["uid"], "1001");
    EXPECT_EQ(detail["respBody"]["ls"]["start_date"], day(20));
    // This page is fetched before anything is paid and kept, because the loop further down checks
    // the listed orders against it.
    std::string unpaid =
        get("/personal/queryOrderList?uid=" + std::string(sample::kTravellerUid) + "&tabIndex=0", nullptr, traveller);
    EXPECT_NE(unpaid.find("订单 " + id), std::string::npos);

    // Paying it: the result is its own record, and it moves to the paid tab.
    EXPECT_EQ(post("/order15/getPayResult", Value::object({{"order_id", id}}), traveller)["errCode"], "0303");
    // The prepay answer carries a handoff to the payment service's page. Until that page has been
    // answered there is no result to fetch, so the order of these steps matters.
    const Value wx = post("/pay/prepaywx", Value::object({{"orderid", id}}), traveller);
    ASSERT_EQ(wx["errCode"], "0000");
    ASSERT_TRUE(testsupport::answerOnServicePage(server->hostPort(), testsupport::handoffOf(wx)));
    Value result = post("/order15/getPayResult", Value::object({{"order_id", id}}), traveller);
    ASSERT_EQ(result["errCode"], "0000");
    EXPECT_EQ(result["respBody"]["PAY_RESULT"]["id"], id);
    EXPECT_EQ(post("/personal/queryOrderdetail", Value::object({{"order_id", id}}), traveller)["respBody"]["ls"]["status"],
              "1");
    EXPECT_NE(get("/personal/queryOrderList?uid=" + std::string(sample::kTravellerUid) + "&tabIndex=1", nullptr, traveller)
                  .find("订单 " + id),
              std::string::npos);

    // Any unpaid order the list offers can be paid.
    const Value kept = testsupport::keptWorld(folder.path() + "/world");
    // The two order numbers are looked up in the stored world rather than written here, then
    // checked against the unpaid page, so each is an order the traveller was really shown before
    // it is paid.
    for (const std::string& listed :
         {testsupport::sampleOrderNumber(kept, "770001"), testsupport::sampleOrderNumber(kept, "780001")}) {
        ASSERT_NE(unpaid.find("订单 " + listed), std::string::npos) << listed;
        const Value ali = post("/pay/prepayali", Value::object({{"orderid", listed}}), traveller);
        EXPECT_EQ(ali["errCode"], "0000") << listed;
        EXPECT_TRUE(testsupport::answerOnServicePage(server->hostPort(), testsupport::handoffOf(ali)));
        EXPECT_EQ(post("/order15/getPayResult", Value::object({{"order_id", listed}}), traveller)["respBody"]["PAY_RESULT"]["id"],
                  listed);
    }

    // The guide sees it, and its days are busy as booked.
    signIn(sample::kGuidePhone);
    const std::string guide = lastCookie;
    EXPECT_EQ(post("/Guide15/queryServerOrderDetail", Value::object({{"order_id", id}}), guide)["errCode"], "0000");
    EXPECT_NE(get("/Guide15/queryServerOrder?uid=1001&tabIndex=1", nullptr, guide).find("订单 " + id), std::string::npos);
    // Both booked days have type "0". The guide's own days, set next, have type "1", and that is
    // how the list tells the two kinds apart.
    auto busy = busyDays();
    EXPECT_EQ(busy[busyKey(day(20))], "0");
    EXPECT_EQ(busy[busyKey(day(21))], "0");

    // The guide's own busy days are what the schedule saved, beside the booked ones.
    ASSERT_EQ(post("/personal/setbookdate", Value::object({{"dates", day(30) + "," + day(31)}}), guide)["errCode"], "0000");
    // The own days are collected as a set and compared for equality, so an extra day of type "1"
    // fails as surely as a missing one. The two days were sent as one string joined by a comma.
    std::set<std::string> own;
    for (const auto& [d, type] : busyDays())
        if (type == "1") own.insert(d);
    EXPECT_EQ(own, (std::set<std::string>{busyKey(day(30)), busyKey(day(31))}));
    EXPECT_EQ(busyDays()[busyKey(day(21))], "0");
    // A refund gives the days back... a cancelled unpaid order as well (on
    // a day no sample order holds).
    const std::string second = bookGuide(traveller, {day(52)});
    // The day is checked as busy first; otherwise its absence after the cancellation would prove
    // nothing.
    EXPECT_EQ(busyDays()[busyKey(day(52))], "0");
    EXPECT_EQ(post("/personal/cancelOrder", Value::object({{"order_id", second}}), traveller)["errCode"], "0000");
    EXPECT_FALSE(busyDays().count(busyKey(day(52))));
}

// The session, order, picture and busy day are all made before the restart and asked for after it
// with values copied beforehand. A last start without the folder shows that it was the folder that
// carried them over.
TEST_F(SampleWorld, SessionsOrdersAndUploadsOutliveARestart) {
    signIn(sample::kTravellerPhone);
    const std::string session = lastCookie;
    const std::string id = bookGuide(session, {day(20)});

    plat::HttpRequest up;
    up.method = "POST";
    up.url = "http://" + server->hostPort() + "/fs/upload";
    up.timeoutSeconds = testsupport::kServerWait;
    // The eight bytes of the PNG signature followed by plain text. The length is given so that the
    // string takes exactly those eight bytes.
    const std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + "picture";
    up.headers = {{"Content-Type", "multipart/form-data; boundary=XYZ"}, {"Cookie", session}};
    up.body = "--XYZ\r\nContent-Disposition: form-data; name=\"file1\"; filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\n" +
              bytes + "\r\n--XYZ\r\nContent-Disposition: form-data; name=\"suffix1\"\r\n\r\npng\r\n--XYZ--\r\n";
    const Value uploaded = Value::parse(plat::HttpClient::sendSync(up).body).value_or(Value());
    // Cut to the stored name now, while the address still matches the running server's port.
    const std::string stored = storedName(uploaded["respBody"]["file1"].stringValue());
    ASSERT_FALSE(stored.empty()) << uploaded.toJson();

    start();
    // The same cookie still signs the account in: no "0107" after a restart.
    Value detail = post("/personal/queryOrderdetail", Value::object({{"order_id", id}}), session);
    EXPECT_EQ(detail["errCode"], "0000") << detail.toJson();
    // Its pictures are on this run's port.
    EXPECT_EQ(detail["respBody"]["ls"]["icon"].stringValue().rfind("http://" + server->hostPort() + "/pic/", 0), 0u)
        << detail["respBody"]["ls"]["icon"].stringValue();
    // Another area has to accept the old cookie as well, so the session is known to the whole
    // server and not just to the order screens.
    EXPECT_EQ(post("/personal/updateIntegral", Value::object({{"uid", sample::kTravellerUid}, {"integralType", "1"}}),
                   session)["errCode"],
              "0000");
    EXPECT_EQ(get("/pic/upload/" + stored), bytes);
    EXPECT_EQ(busyDays()[busyKey(day(20))], "0");
    // A new order does not take an id given before (on a day still free: the
    // sample's orders the detail made hold 20 to 22, 24 and 25).
    EXPECT_NE(bookGuide(session, {day(27)}), id);

    // Owner-only.
    const std::string dir = folder.path() + "/world";
    EXPECT_EQ(modeOf(dir), 0700u);
    EXPECT_EQ(modeOf(dir + "/" + sample::SampleWorld::kStoreFile), 0600u);
    EXPECT_EQ(modeOf(dir + "/uploads/" + stored), 0600u);
    // Read while the server is still running: the order has to be in the file without a stop to
    // flush it.
    const Value kept = testsupport::keptWorld(dir);
    ASSERT_TRUE(kept.isObject());
    EXPECT_EQ(kept["orders"][id]["buyer"], sample::kTravellerUid);
    // Passwords are not kept in the clear.
    EXPECT_EQ(kept.toJson().find("\"" + std::string(sample::kTravellerPassword) + "\""), std::string::npos);

    // Without a folder nothing is kept.
    start(false);
    // The same cookie that worked after the first restart is refused now, since this server began
    // without the stored sessions.
    EXPECT_EQ(post("/personal/queryOrderdetail", Value::object({{"order_id", id}}), session)["errCode"], "0107");
}

// What is answered as stored is on disk and nowhere else: a name the store
// cannot keep is refused, and a kept upload is read from its file.
TEST_F(SampleWorld, AnUploadIsAnsweredStoredOnlyWhenItIsKeptOnDisk) {
    signIn(sample::kTravellerPhone);
    const std::string session = lastCookie;
    const std::string uploads = folder.path() + "/world/uploads";
    const std::string bytes = std::string("\xFF\xD8\xFF", 3) + "jpeg bytes";
    // Each case gives a suffix and whether the upload must be kept. The two long suffixes, 120 and
    // 95 characters, make names the store refuses.
    struct Case {
        std::string suffix;
        bool kept;
    } cases[] = {{"png", true}, {"jpg", true}, {std::string(120, 'a'), false}, {std::string(95, 'b'), false}};
    for (const auto& c : cases) {
        // Traces the length, not the suffix itself, so a failure shows 120 or 95 in place of a
        // long run of letters; png and jpg both show as 3.
        SCOPED_TRACE(c.suffix.size());
        // Taken afresh for each case, because the kept uploads are deleted again at the end of
        // their round.
        const auto before = filesIn(uploads);
        const Value answer = upload(session, bytes, c.suffix);
        // A refusal must leave no trace: an error code, no file1 address in the answer, and a
        // folder with exactly the files it had before.
        if (!c.kept) {
            EXPECT_EQ(answer["errCode"].stringValue(), "0001") << answer.toJson();
            EXPECT_FALSE(answer["respBody"].has("file1")) << answer.toJson();
            EXPECT_EQ(filesIn(uploads), before) << "nothing is kept of a refused upload";
            continue;
        }
        ASSERT_EQ(answer["errCode"], "0000") << answer.toJson();
        const std::string stored = storedName(answer["respBody"]["file1"].stringValue());
        EXPECT_TRUE(filesIn(uploads).count(stored)) << stored;
        EXPECT_EQ(get("/pic/upload/" + stored), bytes);
        // Served from its file: once the file is gone, so is the picture.
        ASSERT_TRUE(plat::removeFile(uploads + "/" + stored));
        // Starts at 0 so that the 404 can only come from the answer to this request.
        int status = 0;
        get("/pic/upload/" + stored, &status);
        EXPECT_EQ(status, 404);
    }

    // Without a folder an upload still goes to disk, a private folder of the
    // run's own that goes with the server.
    start(false);
    // Taken after the server has started and before the upload. The private folder is recognised
    // as an entry that was not there at this moment, so it has to be created later than this for
    // the search below to find it.
    const auto tmpBefore = filesIn(std::filesystem::temp_directory_path().string());
    // The new server has no stored sessions, so the cookie from the start of the test would not
    // do.
    signIn(sample::kTravellerPhone);
    const Value answer = upload(lastCookie, bytes, "jpg");
    ASSERT_EQ(answer["errCode"], "0000") << answer.toJson();
    const std::string stored = storedName(answer["respBody"]["file1"].stringValue());
    EXPECT_EQ(get("/pic/upload/" + stored), bytes);
    std::string privateFolder;
    // Other programs may add entries to the temporary folder meanwhile. Ours is the new one that
    // also contains the stored name; new entries that are plain files simply give an empty set.
    for (const auto& name : filesIn(std::filesystem::temp_directory_path().string()))
        if (!tmpBefore.count(name) && filesIn(std::filesystem::temp_directory_path() / name).count(stored))
            privateFolder = (std::filesystem::temp_directory_path() / name).string();
    ASSERT_FALSE(privateFolder.empty()) << "the upload is a file";
    EXPECT_EQ(modeOf(privateFolder), 0700u);
    EXPECT_EQ(modeOf(privateFolder + "/" + stored), 0600u);
    // The folder is checked after the server has been both stopped and destroyed, so the test does
    // not say which of the two steps removes it.
    server->stop();
    server.reset();
    EXPECT_FALSE(std::filesystem::exists(privateFolder));
}

// A server killed while writing leaves its copy: the next start removes it
// once that process is gone, and nothing else in the folder.
TEST_F(SampleWorld, CopiesAKilledServerLeftAreRemovedAtStart) {
    // The server is stopped while the leftovers are laid out, so that the start under test is the
    // one that meets them.
    server->stop();
    // A child that ends at once and is then waited for yields a process number that no longer
    // belongs to a running process. Without the wait it would remain as a zombie and its number
    // would still be taken.
    const pid_t child = ::fork();
    // _exit leaves without running destructors or exit handlers, which in a forked copy would act
    // on the fixture's folder and the test framework's output.
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dir = folder.path() + "/world";
    // The parent of the test process stands for a writer that is still running: its number is in
    // use and is not the test's own.
    const std::string gone = ".tmp." + std::to_string(child), alive = ".tmp." + std::to_string(::getppid());
    // A copy goes when it belongs to world.json or to an upload's name and its process has ended.
    // Kept are copies of a live process, files with other names such as notes.json or .hidden, a
    // finished upload, and a name that ends after ".tmp." with no number.
    struct Case {
        std::string file;
        bool removed;
    } cases[] = {
        {dir + "/world.json" + gone, true},          {dir + "/uploads/u5001_3.jpg" + gone, true},
        {dir + "/world.json" + alive, false},        {dir + "/uploads/u5001_4.png" + alive, false},
        {dir + "/notes.json" + gone, false},         {dir + "/uploads/u5001_5.jpg", false},
        {dir + "/uploads/.hidden" + gone, false},    {dir + "/world.json.tmp.", false},
    };
    // Nothing has been uploaded in this test, so the uploads folder is made here for the files
    // that go into it.
    ASSERT_TRUE(plat::makeDirectories(dir + "/uploads"));
    for (const auto& c : cases) ASSERT_TRUE(plat::writeFileAtomically(c.file, "{\"half"));
    start();
    signIn(sample::kTravellerPhone);  // answered once the world is set up
    for (const auto& c : cases) EXPECT_EQ(!plat::fileExists(c.file), c.removed) << c.file;
}

// Each log-in hands out a session; an account keeps its own newest, so the
// sessions kept are as many as the accounts allow. Once their lifetime is
// over, the new sessions of the run remove the ended ones from the store on
// their way, before any restart.
TEST_F(SampleWorld, SessionsAreBoundedPerAccountAndTheEndedOnesGoWhileTheServerRuns) {
    // The clock starts at the real time and then stands still, so sessions end when the test moves
    // it and not because the run is slow.
    auto clock = std::make_shared<plat::ManualClock>(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
    plat::RunLoop::main().setClock(clock);
    // Puts the run loop's own clock back however the test ends, including an ASSERT that returns
    // early. The loop is shared by the whole process, so later tests would otherwise run on a
    // stopped clock.
    struct Reset {
        ~Reset() { plat::RunLoop::main().setClock(nullptr); }
    } reset;
    // Counts the stored sessions by account, straight from the file. Sessions that only wait for a
    // code have no uid and are counted under the empty key.
    auto signedIn = [&] {
        std::map<std::string, size_t> byAccount;
        const Value kept = testsupport::keptWorld(folder.path() + "/world");
        for (const auto& [id, s] : kept["sessions"].members())
            ++byAccount[s["uid"].stringValue()];
        return byAccount;
    };
    const size_t own = sample::SampleWorld::kMaxSessionsPerAccount;
    signIn(sample::kTravellerPhone);
    const std::string first = lastCookie;
    // Registers ten accounts, with phones 13720010000 to 13720010009, and signs each in five times
    // more than an account may hold, so that the limit has to act.
    for (size_t a = 0; a < 10; ++a) {
        const std::string phone = "137200" + std::to_string(10000 + a);
        post("/regist/getCode", Value::object({{"phone", phone}, {"phoneType", "86"}}));
        // Checking the code and setting the password must use the session that asked for the code,
        // so its cookie is copied before signIn replaces lastCookie.
        const std::string code = lastCookie;
        ASSERT_EQ(post("/regist/15/validCode", Value::object({{"phone", phone}, {"phoneType", "86"}, {"code", sample::kSmsCode}}),
                       code)["errCode"],
                  "0000");
        ASSERT_EQ(post("/regist/registpwd", Value::object({{"pwd", "123456"}}), code)["errCode"], "0000");
        for (size_t i = 0; i < own + 5; ++i) signIn(phone);
    }
    auto kept = signedIn();
    // Leaves out sessions without an account, so that the size below counts accounts alone: the
    // ten registered here and the traveller make 11.
    kept.erase("");
    EXPECT_EQ(kept.size(), 11u);
    // The traveller signed in once and keeps that one session, although the others made many after
    // it: a limit across accounts would have pushed it out.
    for (const auto& [uid, n] : kept) EXPECT_EQ(n, uid == sample::kTravellerUid ? 1u : own) << uid;

    // Moves the clock by exactly one lifetime. The first session is then precisely as old as the
    // limit and must already count as ended.
    clock->set(clock->now() + sample::SampleWorld::kSessionLifetime);
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), first)["errCode"], "0107");
    // The removal is tied to new sessions, so many log-ins of a single account give it the chance
    // to run with no restart in between.
    for (size_t i = 0; i < 10 * own; ++i) signIn(sample::kGuidePhone);
    EXPECT_EQ(post("/hx/hisMessage", Value::object(), lastCookie)["errCode"], "0000");
    kept = signedIn();
    // The empty key is not taken out this time, so a size of 1 also shows that the ended sessions
    // without an account are gone.
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept["1001"], own) << "the guide's own newest, nothing that ended";
}

// A code request of a caller who is not signed in makes a session: however
// many come, none ends another session, signed in or waiting for its code.
TEST_F(SampleWorld, CodeRequestsEndNoOtherSession) {
    signIn(sample::kGuidePhone);
    const std::string guide = lastCookie;
    std::string first, newest;
    // The requests up to the per-phone limit ask for the traveller's phone at /retrieve; the rest
    // register a new number each, the last one, i = 299, being 13700001299. That way no request is
    // refused for its phone and each can be expected to succeed.
    const size_t calls = 300;
    for (size_t i = 0; i < calls; ++i) {
        const bool regist = i >= sample::SampleWorld::kMaxCodesPerPhone;
        const std::string phone = regist ? "1370000" + std::to_string(1000 + i) : sample::kTravellerPhone;
        // Built here instead of with post(), because the caller must send no Cookie header at all
        // and because post() does not note the cookie of /retrieve/getCode.
        plat::HttpRequest req;
        req.method = "POST";
        req.url = "http://" + server->hostPort() + (regist ? "/regist/getCode" : "/retrieve/getCode");
        req.timeoutSeconds = testsupport::kServerWait;
        req.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
        req.body = plat::formUrlEncode(
            {{"id", "I"}, {"plainText", Value::object({{"phone", phone}, {"phoneType", "86"}}).toJson()}});
        const auto http = plat::HttpClient::sendSync(req);
        ASSERT_EQ(Value::parse(http.body).value_or(Value())["errCode"], "0000") << http.body;
        const std::string cookie = cookieOf(http.header("Set-Cookie"));
        ASSERT_FALSE(cookie.empty());
        // The oldest session comes from /retrieve and the newest from /regist, so each is checked
        // below at the path that made it.
        if (i == 0) first = cookie;
        if (regist) newest = cookie;
    }
    EXPECT_EQ(post("/Guide15/Guide15Completed", Value::object(), guide)["errCode"], "0000") << "the guide is still signed in";
    const Value code = Value::object({{"code", sample::kSmsCode}});
    EXPECT_EQ(post("/retrieve/validCode", code, first)["errCode"], "0000") << "the first check stays";
    EXPECT_EQ(post("/regist/validCode", code, newest)["errCode"], "0000") << "the newest too";
    // Each stored session adds to one of the two counters, by whether it has a uid. The
    // conditional yields the counter itself, which is why it can be incremented.
    size_t signedIn = 0, checks = 0;
    const Value kept = testsupport::keptWorld(folder.path() + "/world");
    for (const auto& [id, s] : kept["sessions"].members())
        ++(s["uid"].stringValue().empty() ? checks : signedIn);
    EXPECT_EQ(signedIn, 1u);
    // One session for each request: none was dropped to make room, and the two whose code was
    // checked still have no account.
    EXPECT_EQ(checks, calls);
}

// A damaged store must not stop the server, and must not be lost either. The file is planted while
// the server is stopped, since a running one could write over it.
TEST_F(SampleWorld, AStoreThatCannotBeReadIsSetAsideNotWrittenOver) {
    server->stop();
    const std::string dir = folder.path() + "/world";
    testsupport::removeStore(dir);
    ASSERT_TRUE(plat::writeFileAtomically(dir + "/world.json", "{not json", 0600));
    start();
    // The sample starts afresh and keeps working.
    signIn(sample::kTravellerPhone);
    EXPECT_FALSE(bookGuide(lastCookie, {day(20)}).empty());
    // The unreadable file lies beside the new store, its bytes intact.
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // Only the start of the name is fixed; whatever follows the dash is left open here.
        if (name.rfind("world.json.broken-", 0) != 0) continue;
        ++aside;
        std::string kept;
        ASSERT_TRUE(plat::readFile(entry.path().string(), kept));
        EXPECT_EQ(kept, "{not json");
    }
    // Exactly one: the damaged file is moved once, and the new store that replaced it is not set
    // aside in turn.
    EXPECT_EQ(aside, 1);
    EXPECT_GT(testsupport::keptWorld(dir)["accounts"].count(), 0u) << "a new store beside it";
}

// An earlier run's world that is no file, or no JSON (a file of zeros far
// larger than a world), is set aside as it is and the sample starts afresh.
TEST_F(SampleWorld, AStoreThatIsNoFileIsSetAsideAndTheServerStarts) {
    // Each kind would trouble a plain read in its own way: opening a FIFO waits for a writer,
    // /dev/zero never ends, a folder cannot be read as a file, and the last is too large. The type
    // is what the entry must still be once it has been set aside.
    struct Kind {
        const char* what;
        std::function<bool(const std::string&)> make;
        mode_t type;
    } kinds[] = {
        {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, S_IFIFO},
        {"link to /dev/zero", [](const std::string& p) { return ::symlink("/dev/zero", p.c_str()) == 0; }, S_IFLNK},
        {"folder", [](const std::string& p) { return plat::makeDirectories(p); }, S_IFDIR},
        {"oversized file",
         [](const std::string& p) {
             // O_EXCL makes sure the file is a new one. ftruncate then sets its length to 300 <<
             // 20, that is 314,572,800 bytes, without writing any of them; the cast makes the
             // shift happen in off_t.
             const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
             const bool ok = fd >= 0 && ::ftruncate(fd, off_t(300) << 20) == 0;  // sparse
             if (fd >= 0) ::close(fd);
             return ok;
         },
         S_IFREG},
    };
    const std::string dir = folder.path() + "/world";
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        // The server of the previous round is stopped and destroyed before its folder is removed,
        // so that it cannot write into the folder being prepared.
        server->stop();
        server.reset();
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(plat::makeDirectories(dir));
        ASSERT_TRUE(kind.make(dir + "/world.json"));
        start();
        signIn(sample::kTravellerPhone);
        EXPECT_FALSE(bookGuide(lastCookie, {day(20)}).empty());
        int aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().filename().string().rfind("world.json.broken-", 0) != 0) continue;
            struct stat st{};
            // lstat looks at the entry itself. With stat the link would be followed and reported
            // as the device behind it, not as a link.
            ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, kind.type);
            ++aside;
        }
        EXPECT_EQ(aside, 1);
        server->stop();
        EXPECT_GT(testsupport::keptWorld(dir)["accounts"].count(), 0u) << "a new store beside it";
    }
}

// A store of the wrong shapes (edited by hand, from another version) starts
// the sample with what it can read, never with no accounts.
TEST_F(SampleWorld, AStoreOfTheWrongShapesStillStarts) {
    // start() stops the server once more, so stop() has to bear being called on a server that is
    // already stopped.
    server->stop();
    const std::string dir = folder.path() + "/world";
    // All four texts are valid JSON, so parsing succeeds and the shapes are what is tested: lists
    // where objects belong, numbers and strings where records belong, a top level that is no
    // object, and an object with nothing in it.
    for (const char* text : {R"({"accounts":[1,"x",{"user":5}],"sessions":[],"orders":{"1":5,"2":{"record":[]}},)"
                             R"("counters":{"uid":"x"},"busyDays":{"1001":"nope"},"usedCodes":{}})",
                             R"({"accounts":{},"orders":[],"sessions":{"s":1},"itineraries":7})", "[]", "{}"}) {
        SCOPED_TRACE(text);
        testsupport::removeStore(dir);
        ASSERT_TRUE(plat::writeFileAtomically(dir + "/world.json", text, 0600));
        start();
        signIn(sample::kTravellerPhone);
        EXPECT_FALSE(bookGuide(lastCookie, {day(20)}).empty());
        // The booking has to reach the calendar even with the first text, where the busy days of
        // guide 1001 are a string.
        EXPECT_EQ(busyDays()[busyKey(day(20))], "0");
        server->stop();
    }
}

// Guide_status is "10" before the application, "11" once it is approved and "21" once changed
// guide data are accepted. Each step is taken by a log-in, not by the saving request or by a
// restart.
TEST_F(SampleWorld, AGuideApplicationIsApprovedAtTheNextLogIn) {
    Value user = signIn(sample::kTravellerPhone);
    const std::string session = lastCookie;
    EXPECT_EQ(user["guide_status"], "10");
    // The two photos, uploaded by the applicant, by their stored names.
    const std::string photo = storedName(upload(session, "own photo", "jpg")["respBody"]["file1"].stringValue());
    const std::string card = storedName(upload(session, "document photo", "jpg")["respBody"]["file1"].stringValue());
    // The photos are named by their stored names, not by the full addresses the upload answered
    // with.
    const Value form = Value::object({{"realPic", photo},
                                      {"idcard", card},
                                      {"area_city", "330"},
                                      {"realName", "云小旅"},
                                      {"card_num", "E12345678"},
                                      {"major", "摄影师"},
                                      {"weixin", "yun_wx"}});
    ASSERT_EQ(post("/personal/savewapuser", form, session)["errCode"], "0000");
    // Saving the application does not make the account a guide by itself, so the guide area still
    // refuses the session.
    EXPECT_EQ(post("/Guide15/Guide15Completed", Value::object(), session)["errCode"], "0001");

    // Until the account signs in again, it stays under review; then it is a guide.
    start();
    // The restart keeps the session and the pending application, but it does not count as a
    // log-in.
    EXPECT_EQ(post("/Guide15/Guide15Completed", Value::object(), session)["errCode"], "0001");
    user = signIn(sample::kTravellerPhone);
    EXPECT_EQ(user["guide_status"], "11");
    EXPECT_EQ(user["accType"], "1");
    EXPECT_EQ(user["realName"], "云小旅");
    EXPECT_EQ(post("/Guide15/Guide15Completed", Value::object(), lastCookie)["errCode"], "0000");

    // Guide data sent for review are accepted the same way.
    ASSERT_EQ(post("/Guide15/Guide15UpdateSave", Value::object({{"present_content", "新的介绍"}}), lastCookie)["errCode"],
              "0000");
    EXPECT_EQ(signIn(sample::kTravellerPhone)["guide_status"], "21");
    // An account that never applied stays a traveller.
    EXPECT_EQ(signIn(sample::kGuidePhone)["guide_status"], "11");
}

TEST_F(SampleWorld, TheSmsCodeGoesToStandardErrorAndRegistrationLasts) {
    const std::string phone = "13712345678";
    ::testing::internal::CaptureStderr();
    // The error output is captured only around this request and read as soon as it is answered.
    // This works because the server runs in the test's own process, and it needs the server to
    // write the code before it answers.
    Value sent = post("/regist/getCode", Value::object({{"phone", phone}, {"phoneType", "86"}}));
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(sent["errCode"], "0000");
    EXPECT_NE(said.find(sample::kSmsCode), std::string::npos) << said;
    EXPECT_NE(said.find(phone), std::string::npos) << said;
    const std::string session = lastCookie;
    ASSERT_EQ(post("/regist/15/validCode", Value::object({{"phone", phone}, {"phoneType", "86"}, {"code", sample::kSmsCode}}),
                   session)["errCode"],
              "0000");
    // The password is sent without a phone number, so the account it belongs to comes from the
    // session whose code was checked just before.
    ASSERT_EQ(post("/regist/registpwd", Value::object({{"pwd", "abc123"}}), session)["errCode"], "0000");
    start();
    const Value user = signIn(phone, "abc123");
    // The account, its password and its starting status have to come back from the store, since
    // the server was restarted after the registration.
    EXPECT_EQ(user["user_id"], phone);
    EXPECT_EQ(user["guide_status"], "10");
}

// Goes through the two steps of the exchange, code to token and token to user, and then repeats
// them with one thing wrong at a time.
TEST_F(SampleWorld, TheWeChatCodeExchangeAnswersAsTheOpenApi) {
    const auto& bundle = plat::Bundle::main();
    // The id and the secret come from the bundle, the program's own settings, and are encoded
    // because they go into a query string.
    const std::string appid = plat::percentEncode(bundle.string("wechatAppId"));
    const std::string secret = plat::percentEncode(bundle.string("wechatAppSecret"));
    auto exchange = [&](const std::string& a, const std::string& s, const std::string& code) {
        return Value::parse(get("/sns/oauth2/access_token?appid=" + a + "&secret=" + s + "&code=" + code +
                                "&grant_type=authorization_code"))
            .value_or(Value());
    };
    const Value token = exchange(appid, secret, "CODE1");
    ASSERT_FALSE(token.has("errcode")) << token.toJson();
    const std::string access = token["access_token"].stringValue(), openid = token["openid"].stringValue();
    ASSERT_FALSE(access.empty());
    ASSERT_FALSE(openid.empty());
    const Value info = Value::parse(get("/sns/userinfo?access_token=" + access + "&openid=" + openid)).value_or(Value());
    EXPECT_EQ(info["openid"], openid);
    EXPECT_FALSE(info["nickname"].stringValue().empty());
    EXPECT_FALSE(info.has("errcode"));
    // The same code names the same WeChat user.
    EXPECT_EQ(exchange(appid, secret, "CODE1")["openid"], openid);

    // Refusals in the open API's own form.
    struct {
        // The requests run while the array is being built, before the loop starts. Each differs
        // from a good one in a single value, so its code names that value: 40125 the secret, 40013
        // the appid, 40029 the code, 40001 the access token and 40003 the openid.
        Value answer;
        int64_t code;
    } refused[] = {
        {exchange(appid, "wrong", "CODE1"), 40125},
        {exchange("wxother", secret, "CODE1"), 40013},
        {exchange(appid, secret, ""), 40029},
        {Value::parse(get("/sns/userinfo?access_token=nope&openid=" + openid)).value_or(Value()), 40001},
        {Value::parse(get("/sns/userinfo?access_token=" + access + "&openid=other")).value_or(Value()), 40003},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(r.answer["errcode"].intValue(), r.code) << r.answer.toJson();
        // A refusal must not carry parts of a successful answer beside its error code.
        EXPECT_FALSE(r.answer.has("access_token"));
        EXPECT_FALSE(r.answer.has("nickname"));
    }
}

}  // namespace

// One guide, one set of offerings: a service or a line the guide changes,
// adds or removes on the management pages is what travellers see and book,
// and it stays so across a restart.
TEST_F(SampleWorld, TheGuidesOfferingsAreWhatTravellersSeeAndBookAndOutliveARestart) {
    signIn(sample::kGuidePhone);
    const std::string guide = lastCookie;
    auto ok = [](const Value& a) { return a["errCode"].stringValue() == "0000"; };
    // The web session the program hands the guide's pages.
    auto webSession = [](const std::string& uid) {
        // The digest covers uid, time and salt joined without separators, so for guide 1001 the
        // hashed text begins "100120260501120000". The random value is not part of it.
        const std::string time = "20260501120000";
        return Value::object({{"md5", plat::md5Hex(uid + time + plat::Bundle::main().string("webSessionSalt"))},
                              {"random", "1234"}, {"time", time}, {"uid", uid}, {"isJFLogin", "true"}})
            .toJson();
    };
    // The page asked by a web view signed in with `cookie`.
    auto removeOnPage = [&](const std::string& page, const std::string& id, const std::string& session,
                            const std::string& cookie) {
        // The page must already have a query, as the parameters are added with "&". The id and the
        // JSON session are encoded, and an empty cookie sends the request without a Cookie header.
        return get(page + "&remove=" + plat::percentEncode(id) + "&session=" + plat::percentEncode(session), nullptr,
                   cookie);
    };

    // The walking service repriced, a new service added and priced, the dinner removed.
    ASSERT_TRUE(ok(post("/service15/updateService",
                        Value::object({{"serviceId", "10011"}, {"serviceType", "51"}, {"serviceTitle", "徒步陪游"},
                                       {"serviceContent", "一天 8 小时的徒步陪同与讲解。"}, {"serviceImg", ""},
                                       {"price", R"({"price":["388","588","788"]})"}, {"status", "1"}}),
                        guide)));
    ASSERT_TRUE(ok(post("/service15/addService",
                        Value::object({{"serviceType", "1"}, {"serviceTitle", "寿司体验"},
                                       {"serviceContent", "跟师傅学做寿司。"}, {"serviceImg", ""}}),
                        guide)));
    // Unpriced, it is not offered to travellers yet.
    auto offered = [&] {
        // Fetched anew at each call and keyed by title, so it shows what a traveller without a
        // session would be offered at that moment.
        std::map<std::string, Value> out;
        const Value a = post("/city/guide/lijiyuding?guide_id=1001", Value::object());
        for (const auto& s : a["respBody"]["services"].items()) out[s["SERVICE_TITLE"].stringValue()] = s;
        return out;
    };
    ASSERT_EQ(offered().count("寿司体验"), 0u);
    const std::string list = "/service15/jsp/guide/list?guide_id=1001";
    const std::string page = get(list);
    // The management page carries each service as JSON with its quotes escaped. The title is found
    // first, then the nearest id before it. The marker, &quot;id&quot;:&quot;, is 21 characters
    // long, so the id starts at idAt + 21 and runs to the next &quot;.
    const auto at = page.find("寿司体验");
    ASSERT_NE(at, std::string::npos);
    const auto idAt = page.rfind("&quot;id&quot;:&quot;", at);
    ASSERT_NE(idAt, std::string::npos);
    const std::string sushi = page.substr(idAt + 21, page.find("&quot;", idAt + 21) - idAt - 21);
    ASSERT_TRUE(ok(post("/service15/updateService",
                        Value::object({{"serviceId", sushi}, {"serviceType", "1"}, {"serviceTitle", "寿司体验"},
                                       {"serviceContent", "跟师傅学做寿司。"}, {"serviceImg", ""},
                                       {"price", R"({"price":["150","300"]})"}}),
                        guide)));
    // A price that is no table is refused and changes nothing.
    EXPECT_EQ(post("/service15/updateService",
                   Value::object({{"serviceId", "10011"}, {"serviceType", "51"}, {"serviceTitle", "徒步陪游"},
                                  {"serviceContent", "x"}, {"serviceImg", ""}, {"price", "free"}}),
                   guide)["errCode"],
              "0001");
    // Removal needs the guide's own web session: a forged one or another's removes nothing.
    Value forged = Value::parse(webSession("1001")).value_or(Value());
    // Only the digest is replaced, so the other fields are those of a good web session and the
    // refusal can rest on nothing else.
    forged.set("md5", std::string(32, '0'));
    removeOnPage(list, "10015", forged.toJson(), guide);
    removeOnPage(list, "10015", webSession(sample::kTravellerUid), guide);
    // The right web session from a page without the guide's own session removes nothing either.
    removeOnPage(list, "10015", webSession("1001"), "");
    // signIn for the traveller replaces lastCookie, and check() later reads the guide's line info
    // with it, so the guide's cookie is saved here and put back afterwards.
    const std::string guideCookie = lastCookie;
    signIn(sample::kTravellerPhone);
    removeOnPage(list, "10015", webSession("1001"), lastCookie);
    lastCookie = guideCookie;
    // After four attempts, each with a wrong web session or without the guide's cookie, the dinner
    // is still offered. Without this check, the removal that follows could not be told from one
    // that had happened too early.
    ASSERT_EQ(offered().count("本地美食晚餐"), 1u);
    removeOnPage(list, "10015", webSession("1001"), guide);

    // A line renamed and repriced, with pictures the guide uploaded, a new line added, one removed.
    std::vector<std::string> pictures;
    for (const char* what : {"cover", "picture 1", "picture 2", "picture 3"})
        pictures.push_back(storedName(upload(guide, what, "jpg")["respBody"]["file1"].stringValue()));
    const std::string p1 = pictures[1];
    // Pictures are given by stored name: one as the cover, three joined by commas as the others.
    // The tag is sent by its number "2" and comes back to travellers as text.
    const Value edited = Value::object({{"game_id", "2001"}, {"status", "1"}, {"user_id", "1001"},
                                        {"game_title", "东京下町一日"}, {"game_content", "老街漫步"},
                                        {"cover_img", pictures[0]},
                                        {"game_img", pictures[1] + "," + pictures[2] + "," + pictures[3]},
                                        {"game_day", "1"}, {"game_prices", R"({"price":["666","999"]})"},
                                        {"game_tigs", Value::array({"2"})}, {"game_scenics", Value::array({"s1"})},
                                        {"contain_pro", Value::array({"天妇罗"})}, {"notice", Value::array({"舒适的鞋"})}});
    ASSERT_TRUE(ok(post("/choiceManage/updateGame", edited, guide)));
    // Starts from the edited line and changes title, days and price. It still carries game_id
    // 2001, yet addGame must make a separate line: check() expects both names in the list.
    Value added = edited;
    added.set("game_title", "镰仓海边");
    added.set("game_day", "2");
    added.set("game_prices", R"({"price":["1200"]})");
    ASSERT_TRUE(ok(post("/choiceManage/addGame", added, guide)));
    removeOnPage("/pages/wap/page/app/guide-manage-line.jsp?accid=1001", "2006", webSession("1001"), guide);

    // Run once before and once after the restart with the same expectations. It uses lastCookie
    // for the guide's line info, so the guide has to be the last one signed in whenever it is
    // called.
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        // The services travellers see and book, each price in its one written form.
        auto services = offered();
        ASSERT_EQ(services.count("徒步陪游"), 1u);
        EXPECT_EQ(services["徒步陪游"]["PRICE"].stringValue(), R"({"price":["388.00","588.00","788.00"]})");
        EXPECT_EQ(services["寿司体验"]["PRICE"].stringValue(), R"({"price":["150.00","300.00"]})");
        EXPECT_EQ(services.count("本地美食晚餐"), 0u);
        const Value offer = post("/city/guide/lijiyuding?guide_id=1001", Value::object())["respBody"];
        // The guide's price is the first price of the walking service, 388.00, although the sushi
        // service starts lower at 150.00.
        EXPECT_EQ(offer["guide"]["price"].stringValue(), "388.00");
        const std::string profile = get("/city/jsp/guide/detail?guide_id=1001");
        EXPECT_NE(profile.find("388.00"), std::string::npos);
        EXPECT_NE(profile.find("寿司体验"), std::string::npos);
        EXPECT_EQ(profile.find("本地美食晚餐"), std::string::npos);
        // The first-generation city list and profile describe the same guide.
        const Value city = post("/guide/getAll?area_city=" + offer["guide"]["area_id"].stringValue(), Value::object());
        bool listed = false;
        for (const auto& g : city["respBody"]["guides"].items())
            if (g["uid"].stringValue() == "1001") listed = g["price"].stringValue() == "388.00";
        EXPECT_TRUE(listed) << city.toJson();
        EXPECT_EQ(post("/guide/detail?guide_id=1001", Value::object())["respBody"]["guide"]["price"].stringValue(),
                  "388.00");

        // The lines travellers see: renamed, added, removed, everywhere they are listed.
        std::map<std::string, Value> seen;
        // Collects three pages of 20 by name, so the lines looked for below have to be among the
        // first 60.
        for (int p = 1; p <= 3; ++p) {
            const Value a = post("/choice/getGameList", Value::object({{"pageSize", "20"}, {"pageNO", std::to_string(p)}}));
            for (const auto& l : a["respBody"]["gameInfo"].items()) seen[l["name"].stringValue()] = l;
        }
        ASSERT_EQ(seen.count("东京下町一日"), 1u);
        EXPECT_EQ(seen["东京下町一日"]["id"].stringValue(), "2001");
        EXPECT_EQ(seen["东京下町一日"]["price"].stringValue(), R"({"price":["666.00","999.00"]})");
        EXPECT_EQ(seen["东京下町一日"]["tigs"].stringValue(), "拍照");
        ASSERT_EQ(seen.count("镰仓海边"), 1u);
        EXPECT_EQ(seen["镰仓海边"]["userID"].stringValue(), "1001");
        EXPECT_EQ(seen["镰仓海边"]["day"].stringValue(), "2天");
        // The removed line is looked for by its id, so it would be found even under another name.
        for (const auto& [name, l] : seen) EXPECT_NE(l["id"].stringValue(), "2006") << name;
        // The city is taken from the added line as it was listed, which also checks that the line
        // was given a city it can be found by.
        const Value inCity = post("/choice/getScreenList", Value::object({{"areaCity", seen["镰仓海边"]["areaCity"]}}));
        bool found = false;
        for (const auto& l : inCity["respBody"]["gameList"].items()) found = found || l["name"].stringValue() == "镰仓海边";
        EXPECT_TRUE(found);
        EXPECT_EQ(post("/enjoy/getGameDetail?gameID=2006", Value::object())["errCode"], "0501");
        EXPECT_NE(get("/choice/homePage?gameID=2001").find("东京下町一日"), std::string::npos);
        // The guide's own pages list the same.
        const std::string lines = get("/pages/wap/page/app/guide-manage-line.jsp?accid=1001");
        EXPECT_NE(lines.find("镰仓海边"), std::string::npos);
        // The ">" in front limits the search to text that opens an element; the name inside other
        // text on the page does not count.
        EXPECT_EQ(lines.find(">" + std::string("东京美食之旅")), std::string::npos);
        const Value info = post("/choiceManage/getLineInfo", Value::object({{"gameID", "2001"}}), lastCookie);
        // The first place the picture's name occurs must be right behind "/pic/upload/", which is
        // 12 characters long. If the name were missing, the left side would be npos and the right
        // side npos + 12, which wraps to 11, so the check fails then too.
        EXPECT_EQ(info["respBody"]["gameInfo"][0]["showIMG"].stringValue().find(p1),
                  info["respBody"]["gameInfo"][0]["showIMG"].stringValue().find("/pic/upload/" + p1) + 12);
        EXPECT_EQ(info["respBody"]["tigList"][0]["tigContent"].stringValue(), "拍照");
    };
    check("as changed");

    // Booked by the traveller: priced as the guide set it, on days still free.
    signIn(sample::kTravellerPhone);
    const std::string traveller = lastCookie;
    // Two people take the second price of 388, 588 and 788, and two days double it: 588.00 × 2 =
    // 1176.00.
    const Value booked = post("/order15/add",
                              Value::object({{"area_id", "101"}, {"serve_uid", "1001"}, {"game_num", "2"},
                                             {"phone", sample::kTravellerPhone},
                                             {"service_ids", Value::array({"10011"})},
                                             {"insurance_ids", Value::array()}, {"fligt", Value::array()},
                                             {"dates", Value::array({day(50), day(51)})}}),
                              traveller);
    ASSERT_EQ(booked["errCode"], "0000") << booked.toJson();
    EXPECT_EQ(booked["respBody"]["order"]["cny_money"].stringValue(), "1176.00");
    // The removed dinner cannot be booked by its old id either, so removal does more than hide it
    // from the lists.
    EXPECT_EQ(post("/order15/add",
                   Value::object({{"area_id", "101"}, {"serve_uid", "1001"}, {"game_num", "1"},
                                  {"phone", sample::kTravellerPhone}, {"service_ids", Value::array({"10015"})},
                                  {"insurance_ids", Value::array()}, {"fligt", Value::array()},
                                  {"dates", Value::array({day(22)})}}),
                   traveller)["errCode"],
              "0203");
    const Value lineOrder = post("/choice/addOrder",
                                 Value::object({{"areaLine_id", "2001"}, {"game_num", "2"}, {"start_date", day(60)},
                                                {"service_ids", Value::array()}, {"phone", sample::kTravellerPhone}}),
                                 traveller);
    ASSERT_EQ(lineOrder["errCode"], "0000") << lineOrder.toJson();
    // Two people take the second price of the line's table, 666 and 999. It is the amount for the
    // order as it stands and is not multiplied by the number of people.
    EXPECT_EQ(lineOrder["respBody"]["orderInfo"]["cny_money"].stringValue(), "999.00");

    // The guide signs in before the restart, not after it: check() then reads the line info with a
    // session that has itself come back from the store.
    signIn(sample::kGuidePhone);
    start();
    check("after a restart");
}
