#include "SampleServer.h"
#include "StrictNumbers.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "DoorBounds.h"
#include "HttpServer.h"
#include "MessagingRelay.h"
#include "NoticeOutbox.h"
#include "SampleData.h"
#include "SampleModule.h"
#include "SampleWorld.h"
#include "StoredFiles.h"
#include "pages/PageKit.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"
#include "platform/http/HttpClient.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"

namespace sample {

using plat::Value;

namespace {

// ---- text helpers -------------------------------------------------------

using Fields = std::map<std::string, std::string>;

// Later repeats of a name win, as a form reader keeps one value per key.
Fields parseForm(std::string_view text) {
    Fields out;
    while (!text.empty()) {
        auto amp = text.find('&');
        std::string_view field = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
        if (field.empty()) continue;
        auto eq = field.find('=');
        if (eq == std::string_view::npos)
            out[plat::percentDecode(field, true)] = "";
        else
            out[plat::percentDecode(field.substr(0, eq), true)] = plat::percentDecode(field.substr(eq + 1), true);
    }
    return out;
}

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// "a=1; b=2;c=3": the first value of each name.
Fields parseCookies(std::string_view header) {
    Fields out;
    while (!header.empty()) {
        auto semi = header.find(';');
        std::string_view entry = header.substr(0, semi);
        header = semi == std::string_view::npos ? std::string_view() : header.substr(semi + 1);
        auto eq = entry.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name = trim(entry.substr(0, eq));
        if (!name.empty() && !out.count(name)) out[name] = trim(entry.substr(eq + 1));
    }
    return out;
}



// A day counted from the world's today (SampleWorld::now), "yyyy-MM-dd".
std::string localDate(double now, int daysFromToday = 0) {
    return plat::formatDate(plat::addDays(plat::startOfDay(now) + 12 * 3600, daysFromToday), "yyyy-MM-dd");
}

// ---- requests and answers ---------------------------------------------

using Session = WorldSession;
using Account = WorldAccount;

struct Part {
    std::string name, fileName, contentType, body;
    std::string stored;  // the upload it was kept as, when it was kept before the call was answered
};

struct Call {
    std::string method, path;
    Fields query;    // decoded
    Fields form;     // decoded form fields, or the multipart fields without a file name
    Fields cookies;
    std::vector<Part> files;  // multipart parts that carry a file name
    Value args = Value::object();  // "plainText", parsed
    bool hasPlainText = false;
    bool badPlainText = false;
    Session* session = nullptr;  // live session of the cookie, if any
    Account* account = nullptr;  // its signed-in account, if any
    std::string newSessionId;    // set when this answer hands out a session
    // Files written for the call (Part::stored) whose records are made with
    // the call's own changes: their owner and the room set aside for them.
    std::string partsOwner;
    uint64_t partsRoom = 0;

    // An argument as text (numbers as their decimal text); empty when absent.
    std::string arg(std::string_view key) const { return args[key].stringValue(); }
    bool hasArg(std::string_view key) const { return args[key].isString() || args[key].isNumber(); }
};

struct Reply {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::string body;
    // A stored file sent as the body, and its place among the downloads (HttpServer::Response).
    std::shared_ptr<HttpServer::FileBody> file;
    std::shared_ptr<void> hold;
};

Reply envelope(const char* code, const char* msg, const Value* body) {
    Value v = Value::object({{"errCode", code}, {"msg", msg}});
    if (body) v.set("respBody", *body);
    return {200, "application/json; charset=utf-8", v.toJson()};
}

Reply ok(const Value& body = Value("")) { return envelope("0000", "成功", &body); }
Reply fail(const char* code, const char* msg) { return envelope(code, msg, nullptr); }
Reply failWithBody(const char* code, const char* msg, const Value& body) { return envelope(code, msg, &body); }
Reply badArgs() { return fail("0001", "参数错误"); }
Reply noSession() { return fail("0107", "登录已失效，请重新登录"); }
// A number whose account is kept but cannot be read now: registered, and never a new account's.
constexpr const char* kNumberHeldUnread = "该手机号已注册，账户暂时无法读取";
Reply unknownPath() { return fail("0404", "接口不存在"); }
// The first bytes of a stored file, enough to tell a picture's format.
std::string headOf(const HttpServer::FileBody& file) {
    std::string head(16, '\0');
    ssize_t n;
    while ((n = ::pread(file.fd, head.data(), head.size(), 0)) < 0 && errno == EINTR) {
    }
    head.resize(n > 0 ? size_t(n) : 0);
    return head;
}
// A change the store could not write: nothing of it stays, and the person is told.
constexpr const char* kNotKeptCode = "1200";
constexpr const char* kNotKeptMessage = "保存失败，请稍后再试";
// An upload whose file could not be written.
constexpr const char* kPictureNotWritten = "图片保存失败，请稍后再试";

// ---- pages --------------------------------------------------------------

Reply page(const std::string& title, const std::string& body, const std::string& header = {}) {
    return {200, "text/html; charset=utf-8", pages::document(title, body, header)};
}

// A page whose screen's bar reads its title already.
Reply pageUnderTitledBar(const std::string& title, const std::string& body, const std::string& header = {}) {
    return {200, "text/html; charset=utf-8", pages::document(title, body, header, false)};
}

// A tap that makes the page call the application from its script.
std::string bridge(std::string_view command, std::string_view argument, std::string_view label) {
    return pages::action(command, argument, htmlEscape(label));
}

std::string para(std::string_view text) { return "<p>" + htmlEscape(text) + "</p>\n"; }
std::string item(const std::string& html) { return "<li>" + html + "</li>\n"; }

// The texts of a JSON text of a list, as the line editor keeps its highlights and notices.
std::vector<std::string> textsOf(const Value& jsonText) {
    std::vector<std::string> out;
    const Value list = jsonText.isArray() ? jsonText : Value::parse(jsonText.stringValue()).value_or(Value());
    for (const auto& t : list.items())
        if (!t.stringValue().empty()) out.push_back(t.stringValue());
    return out;
}

// ---- pictures -------------------------------------------------------------

uint32_t fnv1a(std::string_view s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

// A striped picture whose colour follows its name, so every address shows the
// same picture each time; the "_300x300" and "_300x200" variants are smaller.
std::optional<std::pair<std::string, std::string>> makePicture(const std::string& name) {
    auto dot = name.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool png = ext == "png";
    if (!png && ext != "jpg" && ext != "jpeg") return std::nullopt;

    std::string folder = name.substr(0, name.find('/'));
    int w = 300, h = 300;
    if (folder == "avatar") w = h = 120;
    else if (folder == "city" || folder == "banner") w = 640, h = 320;
    else if (folder == "line") w = 600, h = 400;
    else if (folder == "guide") w = h = 600;
    else if (folder == "spot") w = 480, h = 640;
    else if (folder == "comment" || folder == "service") w = 400, h = 300;
    else if (folder == "goods") w = h = 200;
    std::string base = name;
    for (const char* variant : {"_300x300", "_300x200"}) {
        auto at = base.find(variant);
        if (at == std::string::npos) continue;
        w = 300;
        h = std::string(variant) == "_300x300" ? 300 : 200;
        base.erase(at, std::string(variant).size());
    }

    uint32_t seed = fnv1a(base);
    uint8_t r = 60 + seed % 150, g = 60 + (seed >> 8) % 150, b = 60 + (seed >> 16) % 150;
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool light = ((x + y) / 24) % 2 == 1;
            uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            p[0] = light ? uint8_t(std::min(255, r + 40)) : r;
            p[1] = light ? uint8_t(std::min(255, g + 40)) : g;
            p[2] = light ? uint8_t(std::min(255, b + 40)) : b;
            p[3] = 255;
        }
    plat::Image image(w, h, std::move(rgba));
    auto bytes = png ? plat::encodePng(image) : plat::encodeJpeg(image, 0.8);
    if (!bytes) return std::nullopt;
    return std::make_pair(std::string(bytes->begin(), bytes->end()), std::string(png ? "image/png" : "image/jpeg"));
}

const Value* findBy(const Value& list, std::string_view key, const std::string& value) {
    for (const auto& v : list.items())
        if (v[key].stringValue() == value) return &v;
    return nullptr;
}

bool passwordAllowed(const std::string& pwd) {
    static const std::regex rule("[A-Za-z0-9_.]{6,18}");
    return std::regex_match(pwd, rule);
}

std::vector<std::string> splitComma(const std::string& s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        auto comma = s.find(',', start);
        std::string entry = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!entry.empty()) out.push_back(entry);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// A relayed message as the messaging service exports it: {"TYPE", "MESSAGES":
// JSON text of {"msg_id", "from", "to", "timestamp", "payload": {"bodies",
// "ext"}}}; nullopt for a message with no body of a kind the export has.
std::optional<Value> exportedMessage(const Value& m, const std::string& host) {
    const Value& b = m["bodies"][0];
    auto file = [&](const char* key) {
        const std::string id = b[key].stringValue();
        return id.empty() ? std::string() : host + "/im/file/" + id;
    };
    const char* type = nullptr;
    Value body;
    switch (b["kind"].intValue()) {
    case 1:
        type = "txt";
        body = Value::object({{"msg", b["text"].stringValue()}});
        break;
    case 2:
        type = "img";
        body = Value::object({{"url", file("file")},
                              {"secret", ""},
                              {"size", Value::object({{"width", b["width"].doubleValue()}, {"height", b["height"].doubleValue()}})},
                              {"filename", b["displayName"].stringValue()},
                              {"file_length", b["fileLength"].intValue()}});
        break;
    case 3:
        type = "video";
        body = Value::object({{"url", file("file")}, {"filename", b["displayName"].stringValue()}, {"file_length", b["fileLength"].intValue()}});
        break;
    case 4:
        type = "loc";
        body = Value::object({{"addr", b["address"].stringValue()}, {"lat", b["latitude"].doubleValue()}, {"lng", b["longitude"].doubleValue()}});
        break;
    case 5:
        type = "audio";
        body = Value::object({{"url", file("file")},
                              {"secret", ""},
                              {"filename", b["displayName"].stringValue()},
                              {"length", b["duration"].intValue()},
                              {"file_length", b["fileLength"].intValue()}});
        break;
    default: return std::nullopt;
    }
    Value exported = Value::object({{"msg_id", m["id"].stringValue()},
                                    {"from", m["from"].stringValue()},
                                    {"to", m["to"].stringValue()},
                                    {"timestamp", m["timestamp"].intValue()},
                                    {"payload", Value::object({{"bodies", Value::array({body})},
                                                               {"ext", m["ext"].isObject() ? m["ext"] : Value::object()}})}});
    return Value::object({{"TYPE", type}, {"MESSAGES", exported.toJson()}});
}

// The rows [from, to) of page pageNo (from 1) of pageSize rows (from 1) out
// of count: a page past the end is empty, however large its number.
std::pair<size_t, size_t> pageRows(size_t count, int64_t pageNo, int64_t pageSize) {
    const uint64_t before = uint64_t(pageNo) - 1, size = uint64_t(pageSize);
    if (pageNo < 1 || pageSize < 1 || before >= (uint64_t(count) + size - 1) / size) return {count, count};
    const size_t from = size_t(before * size);
    return {from, std::min(count, from + size_t(size))};
}

std::string joinComma(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& s : items) out += (out.empty() ? "" : ",") + s;
    return out;
}

// A body is bounded by its path while it comes: a form's by what the screens
// send, an upload's by what they upload (DoorBounds.h). A connection is let
// go after the quiet its settings allow.
HttpServer::Limits doorLimits(std::chrono::milliseconds idle) {
    HttpServer::Limits limits;
    limits.maxBody = kMaxUploadBody;
    limits.maxBodyOf = maxBodyOf;
    limits.idle = idle;
    return limits;
}

}  // namespace

struct SampleServer::Impl {
    using Handler = Reply (Impl::*)(Call&);
    struct Route {
        Handler handler;
        bool needsSession;
    };

    explicit Impl(std::chrono::milliseconds idle)
        : server{[this](const HttpServer::Request& req, HttpServer::Response& res) { serve(req, res); }, doorLimits(idle)} {}

    // Served by a pool of threads: the screens fetch many pictures at once.
    HttpServer server;
    std::thread thread;
    int port = 0;
    bool tookOtherPort = false;
    std::string hostPort;
    std::string appVersion;
    SampleData data;
    std::map<std::string, Route> routes;
    std::vector<std::unique_ptr<SampleModule>> modules;  // feature areas, asked in turn

    SampleServer::Settings settings;  // the upload rooms and names

    std::mutex mu;  // everything below
    std::string dataFolder;              // where the world is kept; empty: for this run only
    std::unique_ptr<SampleWorld> world;  // accounts, sessions, orders… shared with the modules

    std::mutex picMu;
    std::map<std::string, std::pair<std::string, std::string>> pictures;  // made once, by name
    // A smaller picture of an upload on its way: the one fetch making it
    // tells those that wait for it (picMade) what it made.
    struct Making {
        bool done = false;
        std::optional<std::string> smaller;  // none: the original is served
    };
    std::map<std::string, std::shared_ptr<Making>> making;  // by the kept variant's path (under picMu)
    std::condition_variable picMade;

    // The messaging service of the sample world ("/im/"): its polls wait, so
    // it keeps its own lock, and takes the world's (after its own) to keep
    // its changes in the world's store, and without its own to check
    // accounts; nothing here calls it with the world's lock held.
    std::unique_ptr<MessagingRelay> relay;

    void setUp();
    void serve(const HttpServer::Request& req, HttpServer::Response& res);
    Reply dispatch(Call& call);
    // What a call whose changes could not be written is answered instead.
    static Reply notKept(const Reply& answer);
    std::optional<Reply> askModules(Call& call);
    // A picture by its address; an upload's, to the sessions that may see it.
    std::optional<Reply> picture(Call& call);
    std::optional<std::string> smallerPicture(const std::string& path, const std::string& original,
                                              const std::string& variant);
    std::optional<Reply> servePage(Call& call);

    std::string host() const { return "http://" + hostPort; }
    std::string newSessionId();
    // The live session of the call's cookie and its account, if any; under mu.
    void attachSession(Call& call);
    // The caller's session, or a new one for a caller who has none (SampleWorld::addSession).
    Session& ensureSession(Call& call);
    Account* accountByPhone(const std::string& phone);
    Account* accountByUid(const std::string& uid);
    // The session's account when the address or form names it; null for any
    // other account, or without a session: an account's own answers go to it alone.
    static Account* ownAccount(const Call& c, const std::string& named) {
        return c.account && !named.empty() && c.account->user["uid"].stringValue() == named ? c.account : nullptr;
    }
    Value userRecord(const Account& a) const;
    // The messaging log-in: the account's "hx_id" with the "user_pw" the log-in handed out.
    int checkMessagingLogin(const std::string& account, const std::string& password);
    bool hasMessagingAccount(const std::string& account);
    // Every guide, those approved at run time among them.
    const Value* guide(const std::string& uid) const { return world->guide(uid); }
    const Value* city(const std::string& id) const { return findBy(data.cities, "area_id", id); }
    const Value* line(const std::string& id) const;

    // Shell and account.
    Reply staticProperties(Call&);
    Reply checkVersion(Call&);
    Reply login(Call&);
    Reply logout(Call&);
    void approvePending(Account& a);
    std::optional<Reply> wechatOpenApi(Call&);
    Reply registGetCode(Call& c) { return sendCode(c, "regist"); }
    Reply registValidCode(Call& c) { return checkCode(c, "regist"); }
    Reply registPassword(Call&);
    Reply retrieveGetCode(Call& c) { return sendCode(c, "retrieve"); }
    Reply retrieveValidCode(Call& c) { return checkCode(c, "retrieve"); }
    // The first screens send the code alone: the number is the one the session asked a code for.
    Reply registValidCodeOnly(Call& c) { return checkSessionCode(c, "regist"); }
    Reply retrieveValidCodeOnly(Call& c) { return checkSessionCode(c, "retrieve"); }
    Reply checkSessionCode(Call&, const std::string& purpose);
    Reply retrievePassword(Call&);
    Reply newPassword(Call&);
    Reply sendCode(Call&, const std::string& purpose);
    Reply checkCode(Call&, const std::string& purpose);
    Reply complain(Call&);
    Reply updateIntegral(Call&);
    Reply upIcon(Call&);
    Reply userDataUpdate(Call&);
    Reply upload(Call&);
    // Each file part kept as an upload of the signed-in account (Part::stored);
    // the refusal when they cannot be. `withTheCall`: the files are written,
    // and their records wait to be made with the call's own (Call::partsOwner).
    std::optional<Reply> keepFileParts(Call&, bool withTheCall = false);
    // The new pictures of a guide's wonderful moments are written as uploads
    // before the call reaches the guide's module, which names them; nothing
    // is written for a caller who is no guide. A refusal when they cannot be.
    std::optional<Reply> keepMomentPictures(Call&);
    // The records of the files written for the call, made beside its own
    // changes (under the lock, before it is answered).
    void recordKeptParts(const Call&);
    // The files written for a call that was refused, or whose changes could
    // not be written, whatever refused it: no one was told their addresses
    // and no kept record names them, so they go at once. Under the lock,
    // before the call's changes are written (`written` false: after a failed write).
    void dropKeptParts(const Call&, bool written);
    Reply chatHistory(Call&);
    Reply redeemCoupon(Call&);
    Reply mallEvaluation(Call&);
    // Finding guides.
    Reply gameList(Call&);
    Reply screenList(Call&);
    Reply cityAll(Call&);
    Reply citySearch(Call&);
    Reply areaGet(Call&);
    Reply guideOffer(Call&);
    Reply guideDetail(Call&);
    Reply guidesOfCity(Call&);
    Reply commentQuery(Call&);
    // The sample traveller's trips, made before a guide's comments or their
    // count are answered: the rated ones are among them from the first look.
    void seedSampleTraveller();
    std::string linePage(const Value& line);
    Reply collectGuide(Call&);
    Reply lineCollection(Call&);
    Reply collectLine(Call&);
    Reply weather(Call&);
};

// ---- the WeChat open API ------------------------------------------------------

// The code exchange of the WeChat open API, in its own answer form (no
// envelope): a code from the WeChat client, with this program's app id and
// secret, buys a token; the token reads the user's open id and nickname
// until its "expires_in" runs out, across a restart (SampleWorld::weChatTokens).
constexpr double kWeChatTokenLifetime = 7200;
std::optional<Reply> SampleServer::Impl::wechatOpenApi(Call& c) {
    auto answer = [](const Value& v) { return Reply{200, "application/json; charset=utf-8", v.toJson()}; };
    auto error = [&](int code, const char* msg) { return answer(Value::object({{"errcode", code}, {"errmsg", msg}})); };
    auto q = [&](const char* key) { return c.query.count(key) ? c.query[key] : std::string(); };
    if (c.path == "/sns/oauth2/access_token") {
        const auto& bundle = plat::Bundle::main();
        if (q("appid").empty() || q("appid") != bundle.string("wechatAppId")) return error(40013, "invalid appid");
        if (q("secret") != bundle.string("wechatAppSecret")) return error(40125, "invalid appsecret");
        if (q("grant_type") != "authorization_code") return error(40002, "invalid grant_type");
        const std::string code = q("code");
        if (code.empty() || code.size() > 128) return error(40029, "invalid code");
        const std::string openid = "o" + plat::md5Hex("sample-openid:" + code).substr(0, 27);
        const std::string token = newSessionId();
        world->addWeChatToken(token, openid, kWeChatTokenLifetime);
        return answer(Value::object({{"access_token", token},
                                     {"expires_in", static_cast<long long>(kWeChatTokenLifetime)},
                                     {"refresh_token", newSessionId()},
                                     {"openid", openid},
                                     {"scope", "snsapi_userinfo"}}));
    }
    if (c.path == "/sns/userinfo") {
        const std::string openid = world->weChatUserOf(q("access_token"));
        if (openid.empty()) return error(40001, "invalid credential, access_token is invalid");
        if (q("openid") != openid) return error(40003, "invalid openid");
        return answer(Value::object({{"openid", openid},
                                     {"nickname", "微信用户" + openid.substr(1, 4)},
                                     {"sex", 0},
                                     {"province", ""},
                                     {"city", ""},
                                     {"country", "CN"},
                                     {"headimgurl", ""},
                                     {"privilege", Value::array()}}));
    }
    return std::nullopt;
}

// ---- set-up ---------------------------------------------------------------

void SampleServer::Impl::setUp() {
    data = makeSampleData(hostPort);
    world = std::make_unique<SampleWorld>(data, dataFolder, host(), settings.dayShift);
    world->uploadNoise = settings.uploadNoise;
    world->setDayShift(settings.dayShift);
    routes = {
        {"/properties/static", {&Impl::staticProperties, false}},
        {"/check/version", {&Impl::checkVersion, false}},
        {"/login", {&Impl::login, false}},
        {"/logout", {&Impl::logout, false}},
        {"/regist/getCode", {&Impl::registGetCode, false}},
        {"/regist/15/validCode", {&Impl::registValidCode, false}},
        {"/regist/validCode", {&Impl::registValidCodeOnly, false}},
        {"/regist/registpwd", {&Impl::registPassword, false}},
        {"/retrieve/getCode", {&Impl::retrieveGetCode, false}},
        {"/retrieve/15/validCode", {&Impl::retrieveValidCode, false}},
        {"/retrieve/validCode", {&Impl::retrieveValidCodeOnly, false}},
        {"/retrieve/retrievepwd", {&Impl::retrievePassword, false}},
        {"/retrieve/newpwd", {&Impl::newPassword, true}},
        {"/complain/add", {&Impl::complain, true}},
        {"/personal/updateIntegral", {&Impl::updateIntegral, true}},
        {"/personal/upicon", {&Impl::upIcon, true}},
        {"/personal/userDataUpdate", {&Impl::userDataUpdate, true}},
        {"/hx/hisMessage", {&Impl::chatHistory, true}},
        {"/ticket/activte", {&Impl::redeemCoupon, true}},
        {"/integral/insertEvaluation", {&Impl::mallEvaluation, true}},
        {"/choice/getGameList", {&Impl::gameList, false}},
        {"/choice/getScreenList", {&Impl::screenList, false}},
        {"/city/getAll", {&Impl::cityAll, false}},
        {"/city/search/Result", {&Impl::citySearch, false}},
        {"/area/getArea", {&Impl::areaGet, false}},
        {"/city/guide/lijiyuding", {&Impl::guideOffer, false}},
        {"/guide/detail", {&Impl::guideDetail, false}},
        {"/guide/getAll", {&Impl::guidesOfCity, false}},
        {"/comment/query", {&Impl::commentQuery, false}},
        {"/collect/add", {&Impl::collectGuide, true}},
        {"/enjoy/getCollection", {&Impl::lineCollection, true}},
        {"/choice/collectGame", {&Impl::collectLine, true}},
        {"/area/getWeather", {&Impl::weather, false}},
    };
    ModuleContext ctx{host(), &data, world.get()};
    modules.push_back(makeBookingModule(ctx));
    modules.push_back(makeOrdersModule(ctx));
    modules.push_back(makeChatModule(ctx));
    modules.push_back(makeGuideModule(ctx));
    modules.push_back(makeOfferingsModule(ctx));
    modules.push_back(makeEarlierBookingModule(ctx));
    modules.push_back(makeEarlierOrdersModule(ctx));
    modules.push_back(makeEarlierGuideModule(ctx));
    modules.push_back(makeEarlierAccountModule(ctx));
    modules.push_back(makeEarlierProfileModule(ctx));
    modules.push_back(makeEarlierChatEntryModule(ctx));
    // The relay keeps its state in the world's store, under the world's lock.
    relay->keepIn(*world, mu);
    // Notices a full queue refused go once their reader's polls make room.
    if (!settings.holdNotices)
        relay->onRoom([this](const std::string& to) {
            std::vector<NoticeOutbox::Notice> waiting;
            {
                std::lock_guard<std::mutex> lock(mu);
                waiting = NoticeOutbox::waiting(*world, to);
            }
            NoticeOutbox::send(*relay, waiting);
        });
    // What an earlier run kept and did not relay (it ended between a change and its notice).
    std::vector<NoticeOutbox::Notice> waiting;
    {
        std::lock_guard<std::mutex> lock(mu);
        waiting = NoticeOutbox::waiting(*world);
    }
    if (!settings.holdNotices) NoticeOutbox::send(*relay, waiting);
}

// ---- plumbing -------------------------------------------------------------

void SampleServer::Impl::serve(const HttpServer::Request& req, HttpServer::Response& res) {
    if (relay && MessagingRelay::handles(req.path)) return relay->serve(req, res);
    Call call;
    call.method = req.method;
    call.path = req.path;
    // The kit's GET form appends "/" before its query; a trailing "/" names the same path.
    while (call.path.size() > 1 && call.path.back() == '/') call.path.pop_back();
    if (!req.query.empty()) call.query = parseForm(req.query);
    call.cookies = parseCookies(req.header("Cookie"));

    if (req.method == "POST") {
        if (req.isMultipart()) {
            auto parts = HttpServer::parseMultipart(req.header("Content-Type"), req.body);
            if (!parts) {
                res.status = 400;
                res.contentType = "text/plain; charset=utf-8";
                res.body = "broken multipart body\n";
                return;
            }
            for (auto& p : *parts) {
                if (p.fileName.empty())
                    call.form[p.name] = std::move(p.body);
                else
                    call.files.push_back({std::move(p.name), std::move(p.fileName), std::move(p.contentType), std::move(p.body)});
            }
        } else {
            call.form = parseForm(req.body);
        }
    }
    if (auto it = call.form.find("plainText"); it != call.form.end()) {
        call.hasPlainText = true;
        auto parsed = Value::parse(it->second);
        if (parsed && parsed->isObject())
            call.args = *parsed;
        else
            call.badPlainText = true;
    }

    Reply reply;
    std::vector<NoticeOutbox::Notice> notices;  // kept with the call's change, handed on once it is written
    // A list past what its screens offer, or a text past what its characters
    // may be, is refused here, before any handler and without the world's
    // lock: nothing of it is kept, no one waits on it.
    auto past = pastListBound(call.path, call.args, call.form, call.files.size());
    if (!past) past = pastTextAsReadBound(call.path, call.args);
    if (past) {
        reply = fail("0001", past->c_str());
    } else if (call.path.rfind("/pic/", 0) == 0) {
        auto pic = picture(call);
        reply = pic ? *pic : Reply{404, "text/plain; charset=utf-8", "no such picture\n"};
    } else if (call.path == "/fs/upload") {
        reply = upload(call);
    } else if (auto refused = keepMomentPictures(call)) {
        reply = *refused;
    } else {
        std::lock_guard<std::mutex> lock(mu);
        attachSession(call);
        // Its last use decides whether it may make way for a new log-in: noted
        // at most once an hour, so most calls write nothing for it.
        if (call.account) world->noteUse(call.cookies["SESSIONID"]);
        // The states the world's day brought orders to, recorded before any path reads them.
        world->settleReached();
        recordKeptParts(call);
        reply = dispatch(call);
        // Pictures written for it are kept with an answer of ok alone.
        const bool partsRefused = !call.partsOwner.empty() &&
                                  Value::parse(reply.body).value_or(Value())["errCode"].stringValue() != "0000";
        if (partsRefused) dropKeptParts(call, true);
        const bool written = world->save();
        if (!written) {
            reply = notKept(reply);
            call.newSessionId.clear();  // the session was not kept either
            if (!partsRefused) dropKeptParts(call, false);
        }
        notices = NoticeOutbox::madeByCall(*world, written);
    }
    // Told through the messaging relay with the world's lock let go (the
    // relay writes to the world's store under it), before the answer.
    if (relay && !settings.holdNotices) NoticeOutbox::send(*relay, notices);

    res.status = reply.status;
    // No page script reads the session: kept from them.
    if (!call.newSessionId.empty()) res.setHeader("Set-Cookie", "SESSIONID=" + call.newSessionId + "; Path=/; HttpOnly");
    res.contentType = std::move(reply.contentType);
    res.body = std::move(reply.body);
    res.file = std::move(reply.file);
    res.hold = std::move(reply.hold);
}

Reply SampleServer::Impl::notKept(const Reply& answer) {
    if (answer.contentType.rfind("text/html", 0) == 0) return page(kNotKeptMessage, para(kNotKeptMessage));
    return fail(kNotKeptCode, kNotKeptMessage);
}

// The paths the guide centre's screens of both generations call, and whether
// each answers a page. A signed-in account that is no approved guide is told
// so on every one of them, whatever it sends; the application's own paths
// stay open to applicants, and the busy days ("/personal/disbookdate") are
// the travellers' calendars' too.
struct GuideCentrePath {
    const char* path;
    bool page;
};
constexpr GuideCentrePath kGuideCentrePaths[] = {
    {"/Guide15/Guide15Completed", false},
    {"/Guide15/Guide15UpdateList", false},
    {"/Guide15/Guide15UpdateSave", false},
    {"/guidetig/list", false},
    {"/guidetig/add", false},
    {"/Guide15/queryBack", true},
    {"/backorder/add", false},
    {"/personal/setbookdate", false},
    // The guide's change of an order's amount.
    {"/order15/setPrice", false},
    {"/service15/jsp/guide/list", true},
    {"/service15/detail", false},
    {"/service15/addService", false},
    {"/service15/updateService", false},
    {"/pages/wap/page/app/guide-rule-price.jsp", true},
    {"/pages/wap/page/app/guide-manage-line.jsp", true},
    {"/choiceManage/getLineInfo", false},
    {"/choiceManage/addGame", false},
    {"/choiceManage/updateGame", false},
    {"/choiceManage/getTigs", false},
    {"/choiceManage/addTig", false},
    {"/choiceManage/getScenics", false},
    {"/choiceManage/addScenic", false},
    // The first generation's guide centre.
    {"/personal/setservices", false},
    {"/personal/setbackorder", false},
    {"/personal/upWxOpenid", false},
    {"/personal/upAliAcc", false},
    {"/arealine/guide/all/list", true},
    {"/arealine/detail", false},
    {"/arealine/add", false},
    {"/arealine/update", false},
    {"/userphoto/query/type1", false},
    {"/userphoto/set/type1", false},
};

Reply SampleServer::Impl::dispatch(Call& call) {
    auto it = routes.find(call.path);
    if (it == routes.end()) {
        if (call.account && !world->guide(call.account->user["uid"].stringValue()))
            for (const auto& g : kGuideCentrePaths) {
                if (call.path != g.path) continue;
                // Each of these pages opens under its screen's own titled bar.
                if (g.page) return pageUnderTitledBar("你还不是向导", para("你还不是向导"));
                const ModuleReply r = moduleNotGuide();
                return Reply{r.status, r.contentType, r.body};
            }
        if (auto w = wechatOpenApi(call)) return *w;
        if (auto m = askModules(call)) return *m;
        if (auto p = servePage(call)) return *p;
        return unknownPath();
    }
    if (call.badPlainText) return badArgs();
    if (it->second.needsSession && !call.account) return noSession();
    return (this->*(it->second.handler))(call);
}

std::optional<Reply> SampleServer::Impl::askModules(Call& call) {
    ModuleCall mc;
    mc.method = call.method;
    mc.path = call.path;
    mc.query = call.query;
    mc.form = call.form;
    for (const auto& f : call.files) mc.files.push_back({f.name, f.fileName, f.contentType, f.body, f.stored});
    mc.args = call.args;
    mc.badPlainText = call.badPlainText;
    if (call.account) {
        mc.uid = call.account->user["uid"].stringValue();
        mc.user = &call.account->user;
        mc.coupons = &call.account->coupons;
        mc.account = call.account;
    }
    for (auto& m : modules)
        if (auto r = m->handle(mc)) return Reply{r->status, r->contentType, r->body};
    return std::nullopt;
}

// A session id is a sign-in: from the system's generator, not one a guess could follow.
std::string SampleServer::Impl::newSessionId() { return plat::randomHex(16); }

void SampleServer::Impl::attachSession(Call& call) {
    if (auto sid = call.cookies.find("SESSIONID"); sid != call.cookies.end()) {
        // One that ended unused is none.
        if (Session* s = world->liveSession(sid->second)) {
            call.session = s;
            if (!s->uid.empty()) call.account = accountByUid(s->uid);
        }
    }
}

Session& SampleServer::Impl::ensureSession(Call& call) {
    if (call.session) return *call.session;
    std::string id = newSessionId();
    call.newSessionId = id;
    call.session = world->addSession(id);
    return *call.session;
}

Account* SampleServer::Impl::accountByPhone(const std::string& phone) { return world->accountByPhone(phone); }

Account* SampleServer::Impl::accountByUid(const std::string& uid) { return world->accountByUid(uid); }

Value SampleServer::Impl::userRecord(const Account& a) const {
    Value u = a.user;
    // The stored form of the password, which the silent re-login sends back with "type" "MD5".
    u.set("user_pw", a.passwordMd5);
    return u;
}

int SampleServer::Impl::checkMessagingLogin(const std::string& account, const std::string& password) {
    std::lock_guard<std::mutex> lock(mu);
    if (!world) return 404;
    const Account* a = std::as_const(*world).accountByMessagingId(account);
    if (!a) return 404;
    std::string given = password;
    for (auto& ch : given) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return !a->passwordMd5.empty() && given == a->passwordMd5 ? 0 : 1005;
}

bool SampleServer::Impl::hasMessagingAccount(const std::string& account) {
    // The service desk's accounts the program chats with ("联系客服") are the
    // world's too, though no one signs in as them.
    for (const auto& desk : plat::Bundle::main().infoValue("serviceChatAccounts").items())
        if (desk.stringValue() == account) return true;
    std::lock_guard<std::mutex> lock(mu);
    return world && std::as_const(*world).accountByMessagingId(account);
}

const Value* SampleServer::Impl::line(const std::string& id) const {
    return world->line(id);
}

std::optional<Reply> SampleServer::Impl::picture(Call& c) {
    std::string name = c.path.substr(5);
    if (name.rfind("upload/", 0) == 0) {
        const std::string stored = name.substr(7);
        // Only who may see it and where it is are asked under the world's
        // lock; its bytes are read, and a smaller picture made, outside it.
        std::string path, original, variant, reader;
        {
            std::lock_guard<std::mutex> lock(mu);
            attachSession(c);
            const std::string uid = c.account ? c.account->user["uid"].stringValue() : std::string();
            // Counted among the downloads as the relay counts the account's
            // attachments; everyone not signed in as one reader.
            if (c.account) reader = c.account->user["hx_id"].str("uid " + uid);
            // An identity document is no picture at all to anyone but its owner.
            auto shown = [&](const std::string& n) {
                return world->mayShowUpload(n, uid) ? world->uploadPath(n) : std::string();
            };
            path = shown(stored);
            // The smaller picture the lists ask for beside an uploaded one, as beside every picture here.
            for (const char* size : SampleWorld::kVariantSizes) {
                const std::string marker = std::string("_") + size + ".";
                if (auto at = stored.rfind(marker); path.empty() && at != std::string::npos) {
                    original = stored;
                    original.erase(at, marker.size() - 1);
                    path = shown(original);
                    if (!path.empty())
                        variant = path.substr(0, path.size() - original.size()) + SampleWorld::variantName(original, size);
                }
            }
        }
        if (path.empty()) return std::nullopt;
        auto typeOf = [](const std::string& bytes) {
            const auto format = plat::sniffImageFormat(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
            return format == plat::ImageFormat::Png    ? "image/png"
                   : format == plat::ImageFormat::Jpeg ? "image/jpeg"
                                                       : "application/octet-stream";
        };
        // The smaller picture asked for, when it can be made; else the original.
        if (!variant.empty())
            if (auto smaller = smallerPicture(path, original, variant)) return Reply{200, typeOf(*smaller), *smaller};
        // Sent from its file a block at a time as the reader takes it, as
        // the relay sends attachments, never read into memory whole.
        Reply sent{200, "", ""};
        sent.file = openStored(path);
        if (!sent.file) return std::nullopt;
        sent.contentType = typeOf(headOf(*sent.file));
        // An answer to HEAD sends no body and takes no place.
        if (c.method != "HEAD") sent.hold = relay->downloads()->take(reader, sent.file);
        return sent;
    }
    {
        std::lock_guard<std::mutex> lock(picMu);
        if (auto it = pictures.find(name); it != pictures.end()) return Reply{200, it->second.second, it->second.first};
    }
    auto made = makePicture(name);
    if (!made) return std::nullopt;
    std::lock_guard<std::mutex> lock(picMu);
    // Any name under /pic/ makes a picture, so keep the cache from growing without end.
    if (pictures.size() > 500) pictures.clear();
    pictures[name] = *made;
    return Reply{200, made->second, made->first};
}

// The smaller picture of the upload at `path`, kept beside it as `variant`
// (kept empty: it cannot be made smaller); none: the original is served. It
// is made once however many fetches ask for it together: the first decodes
// the upload, the others wait for what it makes, holding none of the
// world's locks.
std::optional<std::string> SampleServer::Impl::smallerPicture(const std::string& path, const std::string& original,
                                                              const std::string& variant) {
    auto kept = [&]() -> std::optional<std::optional<std::string>> {
        auto bytes = SampleWorld::readStored(variant);
        if (!bytes) return std::nullopt;
        return bytes->empty() ? std::optional<std::string>() : std::move(bytes);
    };
    if (auto was = kept()) return *was;
    std::shared_ptr<Making> m;
    bool maker = false;
    {
        std::lock_guard<std::mutex> lock(picMu);
        auto& slot = making[variant];
        if (!slot) {
            slot = std::make_shared<Making>();
            maker = true;
        }
        m = slot;
    }
    if (!maker) {
        if (settings.onSmallerPicture) settings.onSmallerPicture("wait");
        std::unique_lock<std::mutex> lock(picMu);
        picMade.wait(lock, [&] { return m->done; });
        return m->smaller;
    }
    auto make = [&]() -> std::optional<std::string> {
        // Kept by another fetch that ended just before this one began making it.
        if (auto was = kept()) return *was;
        // No picture is read whole: the original is served from its file.
        const auto file = openStored(path);
        const std::string head = file ? headOf(*file) : std::string();
        const auto format = plat::sniffImageFormat(reinterpret_cast<const uint8_t*>(head.data()), head.size());
        if (format == plat::ImageFormat::Unknown) return std::nullopt;
        auto bytes = SampleWorld::readStored(path);
        if (!bytes) return std::nullopt;
        if (settings.onSmallerPicture) settings.onSmallerPicture("decode");
        std::optional<std::string> smaller;
        if (auto small = plat::decodeImage(*bytes, 1, 300)) {
            auto encoded = format == plat::ImageFormat::Png ? plat::encodePng(*small) : plat::encodeJpeg(*small, 0.8);
            if (encoded) smaller = std::string(encoded->begin(), encoded->end());
        }
        // Kept while its upload is.
        plat::writeFileAtomically(variant, smaller.value_or(std::string()), 0600);
        {
            std::lock_guard<std::mutex> lock(mu);
            if (!world->hasUpload(original)) ::unlink(variant.c_str());
        }
        return smaller;
    };
    // Those waiting are told what it made, however it ends.
    auto tell = [&](const std::optional<std::string>& smaller) {
        std::lock_guard<std::mutex> lock(picMu);
        m->smaller = smaller;
        m->done = true;
        making.erase(variant);
        picMade.notify_all();
    };
    std::optional<std::string> smaller;
    try {
        smaller = make();
    } catch (...) {
        tell(std::nullopt);
        throw;
    }
    tell(smaller);
    return smaller;
}

// ---- shell and account ----------------------------------------------------

Reply SampleServer::Impl::staticProperties(Call&) { return ok(data.staticProperties); }

Reply SampleServer::Impl::checkVersion(Call&) {
    return ok(Value::object({{"version", appVersion}, {"isMust", "CLOSE"}}));
}

Reply SampleServer::Impl::login(Call& c) {
    std::string phone = c.arg("phone"), phoneType = c.arg("phoneType"), pwd = c.arg("pwd"), type = c.arg("type");
    if (phone.empty() || phoneType.empty() || pwd.empty() || (type != "plain" && type != "MD5")) return badArgs();
    Account* a = accountByPhone(phone);
    if (!a && world->numberHeldUnread(phone)) return fail("0114", SampleWorld::kAccountUnread);
    if (!a || a->phoneType != phoneType) return fail("0102", "该手机号未注册");
    if (type == "plain") pwd = plat::md5Hex(pwd);
    const std::string& expected = a->passwordMd5;
    if (type == "MD5")
        for (auto& ch : pwd) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (pwd != expected) return fail("0103", "密码错误");
    std::string id = newSessionId();
    world->addSession(id, a->user["uid"].stringValue());
    approvePending(*a);
    c.newSessionId = id;
    return ok(Value::object({{"user", userRecord(*a)}, {"services", a->services}}));
}

// A notice's extension as the root screen reads it: the code of the
// review's outcome (a guide's outcome has the program sign in again, once,
// for the new record) and no guide status of its own.
static Value guideNoticeExt(const char* code) {
    return Value::object({{"extInfo", Value::object({{"EXT_CODE", code}, {"GUIDE_STATUS", ""}}).toJson()}});
}

// The sample's review: what an account sent for review is accepted at its
// next log-in (the silent re-login included), so a person can see it through
// by signing out and in again.
void SampleServer::Impl::approvePending(Account& a) {
    const std::string uid = a.user["uid"].stringValue();
    std::string status = a.user["guide_status"].stringValue();
    // Only the approval of an application makes a guide: an account that is
    // none, whatever its record says, is under review when it applied and
    // no guide otherwise.
    if ((status == "11" || status == "21" || status == "22") && !world->guide(uid)) {
        status = world->applications.count(uid) ? "12" : "10";
        a.user.set("guide_status", status);
    }
    // An approval tells of itself, and no notice is dropped: with as many
    // waiting as the account may have, it comes at a later log-in.
    if (NoticeOutbox::pastBound(*world, uid)) return;
    if (status == "12") {
        auto it = world->applications.find(uid);
        if (it == world->applications.end()) return;
        const Value& form = it->second;
        for (const char* k : {"realName", "card_num", "major", "area_city"})
            if (!form[k].stringValue().empty()) a.user.set(k, form[k].stringValue());
        a.user.set("guide_status", "11");
        a.user.set("accType", "1");
        it->second.set("status", "11");
        world->makeGuide(a);
        world->notice(uid, "恭喜你，你的向导申请已审核通过，快去向导中心完善你的资料吧！", guideNoticeExt("GUIDE_SUCCESS"));
        std::fprintf(stderr, "sample server: the guide application of account %s is approved\n", uid.c_str());
    } else if (status == "22") {
        // What the guide sent becomes what travellers see of the guide.
        world->approveGuideData(uid);
        const Value now = world->guideProfile(uid);
        for (const char* k : {"back_order", "back_name", "present_content", "icon"})
            if (!now[k].stringValue().empty()) a.user.set(k, now[k].stringValue());
        a.user.set("guide_status", "21");
        world->refreshGuide(uid);
        world->notice(uid, "你提交的向导资料已审核通过，游客现在看到的就是新的资料。");
        std::fprintf(stderr, "sample server: the guide data of account %s are approved\n", uid.c_str());
    }
}

Reply SampleServer::Impl::logout(Call& c) {
    if (auto sid = c.cookies.find("SESSIONID"); sid != c.cookies.end()) world->sessions.erase(sid->second);
    return ok();
}

Reply SampleServer::Impl::sendCode(Call& c, const std::string& purpose) {
    std::string phone = c.arg("phone"), phoneType = c.arg("phoneType");
    if (phone.empty() || phoneType.empty()) return badArgs();
    // Kept with the session and, registered, with the account: no longer than a number is.
    if (phone.size() > 20 || phoneType.size() > 8) return fail("0001", "手机号码格式不正确");
    Account* a = accountByPhone(phone);
    if (purpose == "regist" && a) return fail("0104", "该手机号已注册");
    if (!a && world->numberHeldUnread(phone))
        return fail(purpose == "regist" ? "0104" : "0114", purpose == "regist" ? kNumberHeldUnread : SampleWorld::kAccountUnread);
    if (purpose == "retrieve" && (!a || a->phoneType != phoneType)) return fail("0102", "该手机号未注册");
    // Others' requests for the number never end the codes waiting for it: past the bound, this one waits.
    if (!world->roomForCode(phone, c.session)) return fail("0113", "验证码已发送多次，请稍后再试");
    Session& s = ensureSession(c);
    s.purpose = purpose;
    s.phone = phone;
    s.phoneType = phoneType;
    s.verified = false;
    s.codeSent = plat::currentDate();
    // Standing in for the SMS gateway: the code goes to standard error, never to the screen.
    std::fprintf(stderr, "sample server: SMS code %s sent to +%s %s\n", kSmsCode, phoneType.c_str(), phone.c_str());
    return ok(Value::object({{"code", kSmsCode}}));
}

Reply SampleServer::Impl::checkCode(Call& c, const std::string& purpose) {
    std::string code = c.arg("code"), phone = c.arg("phone"), phoneType = c.arg("phoneType");
    if (code.empty() || phone.empty() || phoneType.empty()) return badArgs();
    Session* s = c.session;
    if (!s || s->purpose != purpose || s->phone != phone || s->phoneType != phoneType ||
        !SampleWorld::codeWaiting(*s, plat::currentDate()))
        return fail("0106", "请先获取验证码");
    if (code != kSmsCode) return fail("0105", "验证码错误");
    s->verified = true;
    return ok();
}

Reply SampleServer::Impl::checkSessionCode(Call& c, const std::string& purpose) {
    std::string code = c.arg("code");
    if (code.empty()) return badArgs();
    Session* s = c.session;
    if (!s || s->purpose != purpose || s->phone.empty() || !SampleWorld::codeWaiting(*s, plat::currentDate()))
        return fail("0106", "请先获取验证码");
    if (code != kSmsCode) return fail("0105", "验证码错误");
    s->verified = true;
    return ok();
}

Reply SampleServer::Impl::registPassword(Call& c) {
    std::string pwd = c.arg("pwd");
    if (pwd.empty()) return badArgs();
    Session* s = c.session;
    if (!s || s->purpose != "regist" || !s->verified || !SampleWorld::codeWaiting(*s, plat::currentDate()))
        return fail("0106", "请先验证手机号");
    if (!passwordAllowed(pwd)) return fail("0110", "密码格式不正确");
    if (accountByPhone(s->phone)) return fail("0104", "该手机号已注册");
    if (world->numberHeldUnread(s->phone)) return fail("0104", kNumberHeldUnread);
    // The first registration screen names the account, as long as its field lets it.
    if (auto refused = refuseOverLong(c.args, {{"realName", 10, "昵称"}}))
        return Reply{refused->status, refused->contentType, refused->body};
    Account a;
    a.phone = s->phone;
    a.phoneType = s->phoneType;
    a.passwordMd5 = plat::md5Hex(pwd);
    // Only what its owner gave: the number, and the name the first registration screen gives, if any.
    std::string name = c.arg("realName");
    if (name.empty()) name = "用户" + a.phone.substr(a.phone.size() > 4 ? a.phone.size() - 4 : 0);
    a.user = newAccountUser(world->newUid(), a.phone, a.phoneType, name);
    a.services = newAccountServices();
    world->accounts.push_back(std::move(a));
    *s = Session{};
    return ok();
}

Reply SampleServer::Impl::retrievePassword(Call& c) {
    std::string pwd = c.arg("pwd");
    if (pwd.empty()) return badArgs();
    Session* s = c.session;
    if (!s || s->purpose != "retrieve" || !s->verified || !SampleWorld::codeWaiting(*s, plat::currentDate()))
        return fail("0106", "请先验证手机号");
    if (!passwordAllowed(pwd)) return fail("0110", "密码格式不正确");
    Account* a = accountByPhone(s->phone);
    if (!a && world->numberHeldUnread(s->phone)) return fail("0114", SampleWorld::kAccountUnread);
    if (!a) return fail("0102", "该手机号未注册");
    a->passwordMd5 = plat::md5Hex(pwd);
    s->purpose.clear();
    s->verified = false;
    return ok();
}

Reply SampleServer::Impl::newPassword(Call& c) {
    std::string oldPwd = c.arg("oldpwd"), newPwd = c.arg("newpwd");
    if (oldPwd.empty() || newPwd.empty()) return badArgs();
    if (plat::md5Hex(oldPwd) != c.account->passwordMd5) return fail("0109", "原密码错误");
    if (!passwordAllowed(newPwd)) return fail("0110", "密码格式不正确");
    c.account->passwordMd5 = plat::md5Hex(newPwd);
    return ok();
}

Reply SampleServer::Impl::complain(Call& c) {
    if (c.arg("type").empty() || c.arg("comtent").empty()) return badArgs();
    return ok();
}

Reply SampleServer::Impl::updateIntegral(Call& c) {
    std::string uid = c.arg("uid");
    if (uid.empty() || c.arg("integralType").empty()) return badArgs();
    if (uid != c.account->user["uid"].stringValue()) return badArgs();
    std::string today = localDate(world->now());
    if (c.account->signedInDay == today) return failWithBody("0108", "今日已签到", Value("今天已经签过到了，明天再来吧"));
    c.account->signedInDay = today;
    c.account->points += 10;
    return ok(Value::object({{"integralNum", "10"}, {"integral", std::to_string(c.account->points)}}));
}

Reply SampleServer::Impl::upIcon(Call& c) {
    // The upload's answer: its address, or the bare stored name, of an
    // upload of this account's that is kept.
    const std::string uid = c.account->user["uid"].stringValue();
    const auto name = world->ownUpload(c.arg("icon_url"), uid);
    if (!name) return badArgs();
    const std::string icon = world->pictureAddress(*name);
    c.account->user.set("icon", icon);
    // A guide has one avatar: the approved data show the new one too.
    if (auto it = world->guideProfiles.find(uid); it != world->guideProfiles.end()) it->second.set("icon", icon);
    world->refreshGuide(uid);
    return ok(Value::object({{"icon", icon}}));
}

Reply SampleServer::Impl::userDataUpdate(Call& c) {
    bool any = false;
    for (const char* key : {"nickName", "realName", "card_num", "birthDate", "sex", "major", "address"}) {
        if (!c.hasArg(key)) continue;
        std::string v = c.arg(key);
        if (std::string_view(key) == "sex" && v != "0" && v != "1") return badArgs();
        if (std::string_view(key) == "birthDate" && !sample::DayKey::readKept(v)) return badArgs();
        any = true;
    }
    if (!any) return badArgs();
    // As long as the profile's editors let each be.
    if (auto refused = refuseOverLong(c.args, {{"nickName", 10, "昵称"},
                                               {"realName", 10, "真实姓名"},
                                               {"card_num", 30, "身份证号码"},
                                               {"major", 50, "身份/职业"},
                                               {"address", 100, "家庭住址"}}))
        return Reply{refused->status, refused->contentType, refused->body};
    for (const char* key : {"nickName", "realName", "card_num", "birthDate", "sex", "major", "address"})
        if (c.hasArg(key)) c.account->user.set(key, c.arg(key));
    world->refreshGuide(c.account->user["uid"].stringValue());
    return ok();
}

// Takes the world's lock itself: the files are written outside it, in the
// room set aside for the account beforehand.
std::optional<Reply> SampleServer::Impl::keepFileParts(Call& c, bool withTheCall) {
    std::string uid, folder;
    std::vector<std::string> stored;
    uint64_t bytes = 0;
    {
        std::lock_guard<std::mutex> lock(mu);
        attachSession(c);
        if (c.badPlainText) return badArgs();
        if (!c.account) return noSession();
        if (c.files.empty()) return badArgs();
        uid = c.account->user["uid"].stringValue();
        for (const auto& f : c.files) {
            // The form names each part's suffix: "suffixN" beside part "fileN".
            std::string suffix = "jpg";
            if (f.name.rfind("file", 0) == 0) {
                auto it = c.form.find("suffix" + f.name.substr(4));
                if (it != c.form.end() && !it->second.empty() &&
                    std::all_of(it->second.begin(), it->second.end(), [](unsigned char ch) { return std::isalnum(ch); }))
                    suffix = it->second;
            }
            // Names nobody can guess: an upload is seen only by those told its address.
            stored.push_back(world->newUploadName(uid, suffix));
            bytes += f.body.size();
            // A name the store cannot keep is refused, never answered as stored.
            if (!SampleWorld::canKeepUploadNamed(stored.back())) {
                if (!world->save()) return notKept(badArgs());
                return badArgs();
            }
        }
        const auto room = world->reserveUploads(uid, bytes, settings.uploadRoomPerAccount, settings.uploadRoomInAll);
        if (!world->save()) {
            if (room == SampleWorld::UploadRoom::Given) world->endUploads(uid, bytes, {});
            return notKept(badArgs());
        }
        if (room == SampleWorld::UploadRoom::AccountFull) return fail("0111", "上传空间已满，请删除不用的图片后再试");
        if (room == SampleWorld::UploadRoom::AllFull) return fail("0111", "服务器存储空间已满，请稍后再试");
        folder = world->uploadFolder();
    }
    std::vector<std::pair<std::string, uint64_t>> written;
    for (size_t i = 0; i < c.files.size(); ++i) {
        if (!SampleWorld::writeUpload(folder, stored[i], c.files[i].body)) break;
        written.emplace_back(stored[i], c.files[i].body.size());
    }
    const bool whole = written.size() == c.files.size();
    if (!whole)
        for (const auto& w : written) ::unlink((folder + "/" + w.first).c_str());
    if (whole && withTheCall) {
        // The room stays set aside until the call records them or drops them.
        for (size_t i = 0; i < c.files.size(); ++i) c.files[i].stored = stored[i];
        c.partsOwner = uid;
        c.partsRoom = bytes;
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(mu);
    world->endUploads(uid, bytes, whole ? written : decltype(written){});
    if (!world->save()) {
        // Files no record names: gone with the records that were not kept.
        for (const auto& w : written) ::unlink((folder + "/" + w.first).c_str());
        return notKept(badArgs());
    }
    if (!whole) return fail(kNotKeptCode, kPictureNotWritten);
    for (size_t i = 0; i < c.files.size(); ++i) c.files[i].stored = stored[i];
    return std::nullopt;
}

Reply SampleServer::Impl::upload(Call& c) {
    if (auto refused = keepFileParts(c)) return *refused;
    // Each part's stored picture is answered by its address: the screens
    // show it from there and send it on.
    Value names = Value::object();
    std::lock_guard<std::mutex> lock(mu);
    for (const auto& f : c.files) names.set(f.name, world->pictureAddress(f.stored));
    return ok(names);
}

void SampleServer::Impl::recordKeptParts(const Call& c) {
    if (c.partsOwner.empty()) return;
    std::vector<std::pair<std::string, uint64_t>> written;
    for (const auto& f : c.files) written.emplace_back(f.stored, f.body.size());
    world->endUploads(c.partsOwner, c.partsRoom, written);
}

void SampleServer::Impl::dropKeptParts(const Call& c, bool written) {
    if (c.partsOwner.empty()) return;
    const std::string folder = world->uploadFolder();
    for (const auto& f : c.files) {
        if (f.stored.empty()) continue;
        // Made in this call: its record goes with it, and a failed write left none.
        if (written) world->uploads.erase(f.stored);
        ::unlink((folder + "/" + f.stored).c_str());
    }
}

std::optional<Reply> SampleServer::Impl::keepMomentPictures(Call& c) {
    if (c.path != "/userphoto/set/type1" || c.files.empty()) return std::nullopt;
    {
        std::lock_guard<std::mutex> lock(mu);
        attachSession(c);
        const bool guide = c.account && world->guide(c.account->user["uid"].stringValue());
        c.session = nullptr;
        c.account = nullptr;
        // The path itself answers anyone else, as it answers every caller.
        if (c.badPlainText || !guide) return std::nullopt;
    }
    auto refused = keepFileParts(c, true);
    // Found again under the lock the call is answered under.
    c.session = nullptr;
    c.account = nullptr;
    return refused;
}

// The signed-in account's own messages as the messaging service relayed them,
// in the service's export form: those it received and those it sent.
Reply SampleServer::Impl::chatHistory(Call& c) {
    const std::string me = c.account->user["hx_id"].stringValue();
    // The person record of an account of the messaging service, as the chat screens write it.
    auto person = [&](const std::string& hxId) {
        Value p = Value::object({{"hx_id", hxId}});
        const Value* g = findBy(world->guides, "hx_id", hxId);  // every guide, those approved at run time among them
        if (const Account* a = std::as_const(*world).accountByMessagingId(hxId)) {
            const Value& u = a->user;
            const std::string name = u["realName"].stringValue();
            p = Value::object({{"uid", u["uid"]},
                               {"realName", name.empty() ? u["nickName"].stringValue() : name},
                               {"area_city", u["area_city"].str(g ? (*g)["area_id"].stringValue() : "")},
                               {"hx_id", hxId},
                               {"back_order", u["back_order"].str(g ? (*g)["back_order"].stringValue() : "")},
                               {"accType", u["accType"].str(g ? "1" : "0")},
                               {"icon", u["icon"]}});
        }
        return p;
    };
    Value accept = Value::array(), sent = Value::array();
    if (!me.empty())
        for (const Value& m : world->relayHistoryOf(me)) {
            auto item = exportedMessage(m, host());
            if (!item) continue;
            const bool mine = m["from"].stringValue() == me;
            if (mine) item->set("EXTTO", person(m["to"].stringValue()).toJson());
            (mine ? sent : accept).push(std::move(*item));
        }
    // "now" is the relay's clock, which stamped these: a device whose clock
    // runs elsewhere places them on its own.
    return ok(Value::object({{"accept_msg", accept}, {"send_msg", sent}, {"now", MessagingRelay::clockMs()}}));
}

Reply SampleServer::Impl::redeemCoupon(Call& c) {
    if (!c.hasArg("ticket_pwd")) return badArgs();
    std::string code = c.arg("ticket_pwd");
    if (!data.redeemCodes.has(code) || code.empty()) return fail("0301", "兑换码无效");
    if (!world->mark(world->usedCodes, code)) return fail("0302", "兑换码已使用");
    c.account->coupons.push(data.redeemCodes[code]);
    return ok();
}

Reply SampleServer::Impl::mallEvaluation(Call& c) {
    const std::string orderId = c.arg("order_id"), scoreText = c.arg("evaluation_score");
    if (orderId.empty() || scoreText.empty()) return badArgs();
    // The form sends the stars with one decimal, 0.0 to 5.0.
    const bool scoreRead = scoreText.size() == 3 && std::isdigit(static_cast<unsigned char>(scoreText[0])) &&
                           scoreText[1] == '.' && std::isdigit(static_cast<unsigned char>(scoreText[2])) &&
                           scoreText <= "5.0";
    if (!scoreRead) return badArgs();
    const std::string uid = c.account->user["uid"].stringValue();
    bool own = false;
    for (const auto& order : data.mallOrders[uid].items()) own = own || order["orderId"].stringValue() == orderId;
    if (!own) return fail("0001", "订单不存在");
    const std::string key = SampleWorld::mallReviewKey(uid, orderId);
    if (world->mallReviews.get(key)) return fail("0001", "该订单已评价");
    // Its text was counted at the door (DoorBounds.h): an emoji is one character, whatever its UTF-16 length.
    std::vector<std::string> pictures;
    std::set<std::string> sentNames;
    if (const std::string imgs = c.arg("evaluation_img_url"); !imgs.empty())
        for (const auto& sent : plat::componentsSeparatedBy(imgs, ",")) {
            // What "/fs/upload" answered this account: its own upload, by its name or its address.
            const auto name = world->ownUpload(sent, uid);
            if (!name) return badArgs();
            // One upload is one photo, by its name or its address alike.
            if (!sentNames.insert(*name).second) return fail("0001", "照片不能重复");
            pictures.push_back(world->pictureAddress(*name));
        }
    world->mallReviews[key] = Value::object({{"owner", uid},
                                                  {"order_id", orderId},
                                                  {"evaluation_score", scoreText},
                                                  {"evaluation_msg", c.arg("evaluation_msg")},
                                                  {"evaluation_img_url", plat::join(pictures, ",")},
                                                  {"made", std::to_string(int64_t(world->now()))}});
    return ok();
}

// ---- finding guides ---------------------------------------------------------

Reply SampleServer::Impl::gameList(Call& c) {
    const auto pageNO = sample::countWithin(c.args["pageNO"], 1, std::numeric_limits<int64_t>::max());
    const auto pageSize = sample::countOr(c.args["pageSize"], 20);
    if (!pageNO || !pageSize || *pageSize < 1 || *pageSize > 100) return badArgs();
    Value rows = Value::array();
    const Value& lines = world->lines;
    const auto [from, to] = pageRows(lines.count(), *pageNO, *pageSize);
    for (size_t i = from; i < to; ++i) rows.push(lines[i]);
    return ok(Value::object({{"gameInfo", rows}}));
}

Reply SampleServer::Impl::screenList(Call& c) {
    if (!c.hasPlainText) return badArgs();
    std::string area = c.arg("areaCity"), country = c.arg("countryID"), keyword = c.arg("keyword");
    const auto dayCount = sample::countOr(c.args["day"], 0);
    if (!dayCount) return badArgs();
    const int64_t days = *dayCount;
    Value rows = Value::array();
    for (const auto& l : world->lines.items()) {
        if (!area.empty() && l["areaCity"].stringValue() != area) continue;
        if (!country.empty() && l["countryID"].stringValue() != country) continue;
        if (days > 0 && l["day"].intValue() != days) continue;
        if (!keyword.empty() && l["name"].stringValue().find(keyword) == std::string::npos) continue;
        rows.push(l);
    }
    return ok(Value::object({{"gameList", rows}}));
}

Reply SampleServer::Impl::cityAll(Call&) { return ok(data.cities); }

Reply SampleServer::Impl::citySearch(Call& c) {
    std::string country = c.query["country_id"], zou = c.query["zou_id"];
    if (country.empty() && zou.empty()) return badArgs();
    Value rows = Value::array();
    for (const auto& city : data.cities.items()) {
        if (!country.empty() && city["country_id"].stringValue() != country) continue;
        if (!zou.empty() && city["zou_id"].stringValue() != zou) continue;
        rows.push(city);
    }
    return ok(Value::object({{"countrys", rows}}));
}

Reply SampleServer::Impl::areaGet(Call& c) {
    std::string id = c.query.count("area_id") ? c.query["area_id"] : c.arg("area_id");
    if (id.empty()) return badArgs();
    const Value* found = city(id);
    return found ? ok(*found) : fail("0202", "城市不存在");
}

Reply SampleServer::Impl::guideOffer(Call& c) {
    std::string id = c.query.count("guide_id") ? c.query["guide_id"] : c.arg("guide_id");
    if (id.empty()) return badArgs();
    const Value* g = guide(id);
    if (!g) return fail("0201", "向导不存在");
    return ok(Value::object({{"guide", world->guideRecord(*g)}, {"services", world->bookableOffers(id)}}));
}

// The guide's whole profile: the record (its "area_city" the city's name, as
// the detailed data shows it), the first page of comments with their count,
// the photos and the service switches.
Reply SampleServer::Impl::guideDetail(Call& c) {
    std::string id = c.query.count("guide_id") ? c.query["guide_id"] : c.arg("guide_id");
    if (id.empty()) return badArgs();
    const Value* g = guide(id);
    if (!g) return fail("0201", "向导不存在");
    const std::string uid = (*g)["uid"].stringValue();
    seedSampleTraveller();
    const Value all = world->commentsAbout(uid);
    Value comments = Value::array();
    for (size_t i = 0; i < all.count() && i < 10; ++i) comments.push(all[i]);
    Value photos = Value::array();
    const Value album = world->guideProfile(uid)["album"];
    for (const auto& url : album.items()) photos.push(Value::object({{"img", url.stringValue()}}));
    // The sample's guides have moments of the sample; a new guide only its own album.
    for (int i = 1; i <= 4 && album.count() == 0 && world->isSampleGuide(uid); ++i)
        photos.push(Value::object({{"img", host() + "/pic/moment/" + uid + "_" + std::to_string(i) + ".jpg"}}));
    const Value now = world->guideRecord(*g);
    return ok(Value::object({{"guide", now},
                             {"comNum", std::to_string(all.count())},
                             {"comments", comments},
                             {"photos", photos},
                             {"service", now["service"]}}));
}

// A city's guides and recommended places. These guide rows carry the city's
// area id as "area_city": the profile they open asks for the city by it.
Reply SampleServer::Impl::guidesOfCity(Call& c) {
    std::string area = c.query.count("area_city") ? c.query["area_city"] : c.arg("area_city");
    if (area.empty()) return badArgs();
    seedSampleTraveller();  // the rows count the guides' comments
    Value rows = Value::array();
    for (const auto& g : world->guides.items()) {
        if (g["areaCity"].stringValue() != area) continue;
        Value row = world->guideRecord(g);
        row.set("area_city", g["areaCity"].stringValue());
        rows.push(std::move(row));
    }
    const Value& places = data.spots[area];
    return ok(Value::object({{"grooms", places.isArray() ? places : Value::array()}, {"guides", rows}}));
}

void SampleServer::Impl::seedSampleTraveller() {
    seedOrders(ModuleContext{host(), &data, world.get()}, kTravellerUid);
    seedEarlierOrders(*world, kTravellerUid);
}

Reply SampleServer::Impl::commentQuery(Call& c) {
    std::string uid = c.arg("uid");
    if (uid.empty()) return badArgs();
    const auto asked = sample::countOr(c.args["pageNo"], 1), sized = sample::countOr(c.args["pageSize"], 10);
    if (!asked || !sized) return badArgs();
    const int64_t pageNo = *asked, pageSize = *sized;
    if (pageNo < 1 || pageSize < 1 || pageSize > 100) return badArgs();
    seedSampleTraveller();
    const Value all = world->commentsAbout(uid);
    Value rows = Value::array();
    const auto [from, to] = pageRows(all.count(), pageNo, pageSize);
    for (size_t i = from; i < to; ++i) rows.push(all[i]);
    return ok(rows);
}

Reply SampleServer::Impl::collectGuide(Call& c) {
    std::string add = c.arg("add"), id = c.arg("guide_id");
    if (id.empty() || (add != "1" && add != "-1")) return badArgs();
    if (!guide(id)) return fail("0201", "向导不存在");
    auto list = splitComma(c.account->user["user_collect"].stringValue());
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
    if (add == "1") list.push_back(id);
    c.account->user.set("user_collect", joinComma(list));
    return ok();
}

Reply SampleServer::Impl::lineCollection(Call& c) {
    if (c.arg("userID").empty()) return badArgs();
    if (!ownAccount(c, c.arg("userID"))) return noSession();
    Value rows = Value::array();
    for (const auto& id : c.account->favouriteLines)
        if (const Value* l = line(id)) rows.push(*l);
    return ok(rows);
}

Reply SampleServer::Impl::collectLine(Call& c) {
    std::string gameID = c.arg("gameID"), status = c.arg("status");
    if (gameID.empty() || c.arg("userID").empty() || (status != "0" && status != "1")) return badArgs();
    if (!ownAccount(c, c.arg("userID"))) return noSession();
    const Value* l = line(gameID);
    if (!l) return fail("0203", "线路不存在");
    std::string id = (*l)["id"].stringValue();
    auto& favs = c.account->favouriteLines;
    favs.erase(std::remove(favs.begin(), favs.end(), id), favs.end());
    if (status == "0") favs.push_back(id);
    return ok();
}

// Not an envelope: the weather page reads the weather service's own answer.
Reply SampleServer::Impl::weather(Call& c) {
    std::vector<std::string> dates;
    const double now = world->now();
    for (int i = 0; i < 7; ++i) dates.push_back(localDate(now, i));
    return {200, "application/json; charset=utf-8", sampleWeather(data, c.query["area_en"], dates).toJson()};
}

// ---- server pages -------------------------------------------------------------

std::optional<Reply> SampleServer::Impl::servePage(Call& c) {
    const std::string& p = c.path;
    auto q = [&](const char* key) { return c.query.count(key) ? c.query[key] : std::string(); };

    if (p == "/pages/wap/page/app/filtrate.jsp") {
        // The application answers "getLocation" with WAP.setLocation(country, city):
        // "-1" when locating failed, "(null)" while no place is known.
        std::string body =
            "<div class=\"bar\">" + pages::action("getLocation", "", "定位当前城市", "btn ghost") +
            "</div>\n<p class=\"muted\" id=\"located\"></p>\n"
            "<script>WAP.setLocation=function(country,city){"
            "var known=function(t){return t&&t!=='(null)'&&t!=='-1';};"
            "document.getElementById('located').textContent=country==='-1'?'定位失败：无法获取您的位置':"
            "known(country)||known(city)?'当前位置：'+[country,city].filter(known).join(' '):'正在定位，请稍后再试';"
            "};</script>\n<ul class=\"list\">\n";
        if (q("jx") == "1") {
            for (const auto& city : data.cities.items()) {
                std::string arg = Value::object({{"areaCity", city["area_id"]}}).toJson();
                body += item(pages::picture(city["area_img"].stringValue(), "thumb") + "<span class=\"grow name\">" +
                             htmlEscape(city["area_name"].stringValue()) + "</span>" +
                             pages::action("search", arg, "查看", "btn ghost") +
                             pages::action("submitSearch", arg, "确定", "btn"));
            }
            body += item(bridge("submitSearch", Value::object({{"day", "1"}}).toJson(), "一日游"));
        } else {
            std::set<std::string> seen;
            for (const auto& city : data.cities.items()) {
                std::string country = city["country_id"].stringValue();
                if (!seen.insert(country).second) continue;
                std::string arg =
                    Value::object({{"countryID", country}, {"areaID", city["zou_id"]}}).toJson();
                body += item(pages::action("travelSearch", arg, htmlEscape(city["country"].stringValue()), "row"));
            }
            body += item(pages::action("travelSearch", Value::object({{"areaID", "1"}}).toJson(), "亚洲", "row"));
            body += item(pages::action("travelSearch", Value::object({{"areaID", "2"}}).toJson(), "欧洲", "row"));
        }
        return page("筛选", body + "</ul>\n");
    }
    if (p == "/city/jsp/detail") {
        const Value* city = this->city(q("area_id"));
        if (!city) return page("城市详情", para("没有这个城市"));
        const Value& spots = data.spots[(*city)["area_id"].stringValue()];
        std::string body = pages::picture((*city)["area_img"].stringValue(), "hero") +
                           para((*city)["area_content"].stringValue()) + "<div class=\"bar\">" +
                           pages::action("showWeather", "", "☀ 查看天气", "btn") + "</div>\n<h2>推荐景点</h2>\n<ul class=\"list\">\n";
        for (size_t i = 0; i < spots.count(); ++i)
            body += item(pages::action("goToTuiJian", Value::object({{"spot", spots}, {"index", int(i)}}).toJson(),
                                       pages::picture(spots[i]["gr_img"].stringValue(), "thumb") +
                                           "<span class=\"grow name\">" + htmlEscape(spots[i]["gr_name"].stringValue()) +
                                           "</span>",
                                       "row"));
        body += "</ul>\n<h2>当地小9</h2>\n<ul class=\"list\">\n";
        for (const auto& seed : world->guides.items()) {
            if (seed["area_id"] != (*city)["area_id"]) continue;
            const Value g = world->guideRecord(seed);
            body += item(pages::action(
                    "goToNext",
                    Value::object({{"id", g["uid"]}, {"realName", g["realName"]}, {"icon", g["icon"]}}).toJson(),
                    pages::picture(g["icon"].stringValue(), "avatar") + "<span class=\"grow\"><span class=\"name\">" +
                        htmlEscape(g["realName"].stringValue()) + "</span><br><span class=\"muted\">" +
                        htmlEscape(g["present_title"].stringValue()) + "</span></span>",
                    "row"));
        }
        return page((*city)["area_name"].stringValue(), body + "</ul>\n");
    }
    if (p == "/city/jsp/guide/detail" || p == "/city/jsp/guide/tadeziliao") {
        const Value* seed = guide(q("guide_id"));
        if (!seed) return page("小9", para("没有这位向导"));
        // What the guide's approved data say, as every traveller's screen shows it.
        const Value now = world->guideRecord(*seed);
        const Value* g = &now;
        std::string tags;
        const Value profile = world->guideProfile(now["uid"].stringValue());
        for (const auto& t : profile["tags"].items())
            tags += "<span class=\"tag\">" + htmlEscape(t["content"].stringValue()) + "</span> ";
        if (!tags.empty()) tags = "<p>" + tags + "</p>";
        // A new guide has no cover until the approved data give one.
        const std::string cover = (*g)["present_photo"].stringValue();
        // The screen's clear bar lies over the cover, or over the band when there is none.
        if (p == "/city/jsp/guide/tadeziliao")
            return pageUnderTitledBar("TA的资料",
                        para((*g)["present_content"].stringValue()) + tags +
                            para("所在城市：" + (*g)["area_country"].stringValue() + " " +
                                 (*g)["area_city"].stringValue()) +
                            para("退订政策：" + (*g)["back_name"].stringValue()),
                        cover.empty() ? std::string("<div class=\"band\"></div>") : pages::picture(cover, "hero tall"));
        Value photos = Value::array();
        if (!cover.empty()) photos.push(cover);
        const Value album = world->guideProfile(now["uid"].stringValue())["album"];
        for (const auto& url : album.items()) photos.push(url);
        if (album.count() == 0 && !(*g)["icon"].stringValue().empty()) photos.push((*g)["icon"]);
        // The services as the guide last priced them, each from one traveller.
        std::string offered;
        const Value services = world->bookableOffers(now["uid"].stringValue());
        for (const auto& o : services.items()) {
            const Value table = Value::parse(o["PRICE"].stringValue()).value_or(Value());
            const auto cents = sample::strictPrice(table["price"][size_t(0)]);  // as booking reads it
            if (!cents) continue;
            offered += item("<span class=\"grow name\">" + htmlEscape(o["SERVICE_TITLE"].stringValue()) +
                            "</span><span class=\"price\">￥" + plat::formatCents(*cents) + "</span>&nbsp;起");
        }
        if (!offered.empty()) offered = "<h2>服务</h2>\n<ul class=\"list\">\n" + offered + "</ul>\n";
        // Walking with the guide has a price once the guide set one.
        const std::string walk = now["price"].stringValue().empty()
                                     ? std::string()
                                     : "<p>徒步陪游每天 <span class=\"price\">￥" + htmlEscape(now["price"].stringValue()) +
                                           "</span> 起</p>\n";
        std::string body = (cover.empty() ? std::string() : pages::picture(cover, "hero")) +
                           para((*g)["present_title"].stringValue()) + para((*g)["present_content"].stringValue()) +
                           tags + walk + offered + "<ul class=\"list\">\n" +
                           item(bridge("goToPhotoView", Value::object({{"photo", photos}, {"index", 0}}).toJson(),
                                       "照片")) +
                           item(bridge("goToComments", "", "评论")) + item(bridge("goToXiao9Detail", "", "TA的资料")) +
                           "</ul>\n";
        return page((*g)["realName"].stringValue(), body);
    }
    if (p == "/choice/homePage") {
        const Value* l = line(q("gameID"));
        if (!l) return page("活动详情", para("没有这条线路"));
        return page((*l)["name"].stringValue(), linePage(*l));
    }
    if (p == "/ticket/jsp/all" || p == "/ticket/jsp/enable") {
        bool choosing = p == "/ticket/jsp/enable";
        std::string uid = q("uid");
        if (choosing) uid = Value::parse(q("plainText")).value_or(Value())["payUid"].stringValue();
        Account* a = ownAccount(c, uid);
        if (!a) return noSession();
        std::string body;
        size_t shown = 0;
        for (const auto& coupon : a->coupons.items()) {
            // The chooser offers only what a booking can spend; the list shows
            // every coupon held, one whose amount cannot be read as "--", never
            // as an amount made of it.
            if (choosing && !usableCoupon(coupon)) continue;
            ++shown;
            const rules::Amount cents = keptCouponAmount(coupon["qmoney"]);
            const std::string amount = cents ? "￥" + amountText(*cents) : "--";
            std::string card = "<span class=\"amount\">" + amount + "</span><span class=\"body\"><span class=\"name\">" +
                               htmlEscape(coupon["name"].stringValue()) + "</span><br><span class=\"muted\">有效期至 " +
                               htmlEscape(coupon["endDate"].stringValue()) + "</span></span>";
            const std::string id = htmlEscape(coupon["qid"].stringValue());
            body += choosing ? "<div class=\"coupon\" data-coupon=\"" + id + "\">" +
                                   pages::action("sendDataFromClient", coupon.toJson(), card, "row") + "</div>\n"
                             : "<div class=\"coupon\" data-coupon=\"" + id + "\">" + card + "</div>\n";
        }
        if (shown == 0) body += choosing && a->coupons.count() > 0 ? "<p class=\"empty\">暂无可用优惠券</p>\n"
                                                                     : "<p class=\"empty\">暂无优惠券</p>\n";
        return pageUnderTitledBar(choosing ? "选择优惠券" : "我的优惠券", body);
    }
    if (p == "/ticket/jsp/rule") {
        return pageUnderTitledBar("使用规则", "<ul class=\"list\">\n" + item("每个订单限用一张优惠券") + item("优惠券不可兑换现金，不设找零") +
                                     item("请在有效期内使用，过期作废") + "</ul>\n");
    }
    if (p == "/Collect15/serverList") {
        Account* a = ownAccount(c, q("uid"));
        if (!a) return noSession();
        // Both kinds under their tabs; the screen asks for the tab it came back from.
        const bool guides = q("tabIndex") == "1";
        std::string body = "<p class=\"bar\">";
        for (int i = 0; i < 2; ++i)
            body += "<a class=\"btn" + std::string(guides == (i == 1) ? "" : " ghost") +
                    "\" href=\"/Collect15/serverList?uid=" + plat::percentEncode(q("uid")) + "&tabIndex=" +
                    std::to_string(i) + "\">" + (i == 0 ? "精选线路" : "小9") + "</a> ";
        body += "</p><ul class=\"list\">\n";
        int shown = 0;
        if (guides) {
            for (const auto& id : splitComma(a->user["user_collect"].stringValue()))
                if (const Value* g = guide(id)) {
                    ++shown;
                    const Value now = world->guideRecord(*g);
                    body += item(pages::action("toXiao9", id,
                                               pages::picture(now["icon"].stringValue(), "avatar") +
                                                   "<span class=\"grow name\">" + htmlEscape(now["realName"].stringValue()) +
                                                   "</span><span class=\"muted\">" +
                                                   htmlEscape(now["area_country"].stringValue() + " " +
                                                              now["area_city"].stringValue()) +
                                                   "</span>",
                                               "row"));
                }
        } else {
            for (const auto& id : a->favouriteLines)
                if (const Value* l = line(id)) {
                    ++shown;
                    body += item(pages::action("toGame", l->toJson(),
                                               pages::picture((*l)["coverIMG"].stringValue(), "thumb") +
                                                   "<span class=\"grow name\">" + htmlEscape((*l)["name"].stringValue()) +
                                                   "</span>",
                                               "row"));
                }
        }
        if (shown == 0) body += "<li class=\"empty\">暂无收藏</li>\n";
        return pageUnderTitledBar("我的收藏", body + "</ul>\n");
    }
    if (p == "/integral/integralQueryCom") {
        Account* a = ownAccount(c, q("userId"));
        if (!a) return noSession();
        std::string body = para("我的积分：" + std::to_string(a->points)) + "<h2>商品</h2>\n<ul class=\"list\">\n";
        for (const auto& goods : data.mallGoods.items())
            body += item(pages::picture(goods["icon"].stringValue(), "thumb") + "<span class=\"grow name\">" +
                         htmlEscape(goods["name"].stringValue()) + "</span><span class=\"price\">" +
                         htmlEscape(goods["integral"].stringValue()) + " 积分</span>");
        body += "</ul>\n<h2>我的兑换</h2>\n<ul class=\"list\">\n";
        const std::string uid = a->user["uid"].stringValue();
        for (const auto& order : data.mallOrders[uid].items()) {
            // A rated order says so, with its stars, and offers no second review.
            const Value* review = world->mallReviews.get(SampleWorld::mallReviewKey(uid, order["orderId"].stringValue()));
            const std::string rate =
                review ? "<span class=\"muted\">已评价 " + htmlEscape((*review)["evaluation_score"].stringValue()) + "分</span>"
                       : pages::action("addComment", order.toJson(), "评价", "btn ghost");
            body += item("<span class=\"grow name\">" + htmlEscape(order["name"].stringValue()) + "</span>" + rate +
                         pages::action("appCopy", order["orderId"].stringValue(), "复制订单号", "btn ghost"));
        }
        body += "</ul>\n<p>" + bridge("chatWithKeFu", "", "联系客服") + "</p>\n";
        return page("积分商城", body, "<div class=\"band\"></div>");
    }
    if (p.rfind("/h5/activity/", 0) == 0) {
        static const char* titles[] = {"夏日东京特惠", "曼谷美食节", "巴黎艺术季"};
        const auto n = sample::strictCount(std::string_view(p).substr(13));
        // The screen's clear bar lies over the band, not over the first line.
        const std::string band = "<div class=\"band\"></div>";
        if (!n || *n < 1 || *n > 3) return page("活动", para("活动已结束"), band);
        return page(titles[*n - 1], para("活动期间预订指定线路立减 100 元，详情请咨询客服。"), band);
    }
    if (p == "/h5/advert") {
        return page("开屏广告", "<p><a href=\"objc://out\">跳过</a> <a href=\"objctwo://" + hostPort +
                                    "/h5/activity/1\">查看详情</a></p>\n");
    }
    if (p == "/h5/couponRules") {
        return pageUnderTitledBar("使用规则", para("每笔订单限用一张优惠券；优惠券不可兑换现金；过期自动失效。"));
    }
    return std::nullopt;
}

// The featured-line page: what its guide wrote on the line editor (pictures,
// highlights, spots with their pictures, days, prices by party size and the
// travel notices) under the line's record.
std::string SampleServer::Impl::linePage(const Value& l) {
    const Value kept = world->lineContent(l["id"].stringValue());
    Value photos = Value::array();
    for (const auto& url : splitComma(kept["showIMG"].stringValue())) photos.push(url);
    if (photos.count() == 0) photos.push(l["coverIMG"]);
    std::string body = pages::picture(l["coverIMG"].stringValue(), "hero") + para(l["content"].stringValue()) +
                       para(l["day"].stringValue() + " · " + l["conntry"].stringValue() + " " + l["city"].stringValue() +
                            " · 向导 " + l["userName"].stringValue());
    std::string tags;
    for (const auto& t : splitComma(l["tigs"].stringValue())) tags += "<span class=\"btn ghost\">" + htmlEscape(t) + "</span>";
    if (!tags.empty()) body += "<div class=\"chips\">" + tags + "</div>\n";
    auto section = [&](const char* title, const std::vector<std::string>& rows) {
        if (rows.empty()) return;
        body += "<h2>" + htmlEscape(title) + "</h2>\n<ul class=\"list\">\n";
        for (const auto& r : rows) body += item("<span class=\"grow\">" + htmlEscape(r) + "</span>");
        body += "</ul>\n";
    };
    section("线路亮点", textsOf(kept["notice"]));
    if (kept["scenics"].count() > 0) {
        body += "<h2>景点</h2>\n<ul class=\"list\">\n";
        for (const auto& sp : kept["scenics"].items())
            body += item(pages::picture(sp["scenicPics"].stringValue(), "thumb") + "<span class=\"grow name\">" +
                         htmlEscape(sp["scenicName"].stringValue()) + "</span>");
        body += "</ul>\n";
    }
    // The price of the whole line by the number of travellers, as booking charges it.
    std::vector<std::string> prices;
    const Value table = Value::parse(l["price"].stringValue()).value_or(Value());
    for (size_t i = 0; i < table["price"].count(); ++i)
        if (auto cents = sample::strictPrice(table["price"][i]))
            prices.push_back(std::to_string(i + 1) + "人出行 ￥" + plat::formatCents(*cents));
    section("价格", prices);
    section("出行须知", textsOf(kept["contain"]));
    body += "<ul class=\"list\">\n" +
            item(bridge("goToPhotoView", Value::object({{"photo", photos}, {"index", 0}}).toJson(), "照片")) +
            item(bridge("goToChat", "xiaojiu", "联系小9")) + item(bridge("goToChat", "kefu", "联系客服")) + "</ul>\n";
    return body;
}

// ---- the server object --------------------------------------------------------

SampleServer::SampleServer(int port, PortPolicy policy, std::string dataFolder, uint64_t uploadRoomPerAccount)
    : SampleServer(port, policy, std::move(dataFolder), Settings{uploadRoomPerAccount, kUploadRoomInAll, {}}) {}

SampleServer::SampleServer(int port, PortPolicy policy, std::string dataFolder, Settings settings)
    : impl_(std::make_unique<Impl>(settings.idle)) {
    impl_->dataFolder = std::move(dataFolder);
    impl_->settings = std::move(settings);
    // A client that hangs up mid-answer must not end the program; a handler
    // someone else installed is left alone.
    struct sigaction old {};
    if (::sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
    Impl* impl = impl_.get();
    auto& s = impl->server;
    // Bound with SO_REUSEADDR and without SO_REUSEPORT: a second server on a
    // fixed port must fail rather than split the requests with the first.
    impl->port = s.bind("127.0.0.1", port);
    if (port != 0 && impl->port <= 0 && policy == PortPolicy::ElseAny) {
        impl->port = s.bind("127.0.0.1", 0);
        impl->tookOtherPort = impl->port > 0;
    }
    if (impl->port <= 0)
        throw std::runtime_error("sample server: cannot listen on 127.0.0.1:" + std::to_string(port));
    impl->hostPort = "127.0.0.1:" + std::to_string(impl->port);
    impl->appVersion = plat::Bundle::main().string("CFBundleShortVersionString");
    impl->relay = std::make_unique<MessagingRelay>(
        impl->dataFolder.empty() ? std::string() : impl->dataFolder + "/messaging",
        [impl](const std::string& account, const std::string& password) { return impl->checkMessagingLogin(account, password); },
        [impl](const std::string& account) { return impl->hasMessagingAccount(account); },
        MessagingRelay::kKeptPerAccount, impl->settings.relayHistory);
    // A poll that waits holds no thread, never one the screens' calls need.
    s.serveLater([](const HttpServer::Request& req) { return MessagingRelay::answersLater(req); },
                 [impl](const HttpServer::Request& req, HttpServer::Responder respond) {
                     impl->relay->serveLater(req, std::move(respond));
                 });
    // The port is known and listening: the world is set up on the server's own
    // thread while the program starts; requests that come meanwhile wait in the
    // listen queue.
    impl->thread = std::thread([impl] {
        try {
            impl->setUp();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "sample server: cannot set up (%s); it answers nothing this run\n", e.what());
            // Waiting clients are refused, not left hanging.
            impl->server.closeListener();
            return;
        }
        impl->server.run();
    });
}

SampleServer::~SampleServer() { stop(); }

int SampleServer::port() const { return impl_->port; }

std::string SampleServer::hostPort() const { return impl_->hostPort; }

bool SampleServer::tookOtherPort() const { return impl_->tookOtherPort; }

std::optional<int> SampleServer::dayShiftTo(const std::string& day) {
    // Exactly "yyyy-MM-dd", a real day of years the calendar keeps.
    if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(day[i]))) return std::nullopt;
    if (day < "1970-01-01" || day > "9999-12-31") return std::nullopt;
    const auto given = plat::parseDate(day, "yyyy-MM-dd");
    if (!given) return std::nullopt;
    // Both at noon, so a daylight-saving day still counts as one.
    return plat::daysBetween(plat::startOfDay(plat::currentDate()) + 12 * 3600, plat::startOfDay(*given) + 12 * 3600);
}

int SampleServer::loopbackPort(const std::string& baseUrl) {
    std::string_view s = baseUrl;
    if (s.rfind("http://", 0) == 0) s.remove_prefix(7);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    auto colon = s.rfind(':');
    if (colon == std::string_view::npos) return 0;
    std::string_view host = s.substr(0, colon), digits = s.substr(colon + 1);
    if (host != "127.0.0.1" && host != "localhost") return 0;
    if (digits.empty() || digits.size() > 5) return 0;
    int port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        port = port * 10 + (c - '0');
    }
    return port >= 1 && port <= 65535 ? port : 0;
}

void SampleServer::stop() {
    // The program's client keeps connections open for reuse; closed on its
    // side now, its next request does not try one this server has dropped.
    plat::HttpClient::closeIdleConnections();
    // Polls that wait are answered first (as a poll whose time is up), not cut off.
    if (impl_->relay) impl_->relay->stop();
    // A stop that comes before the server runs makes it return at once.
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace sample
