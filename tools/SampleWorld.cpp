#include "SampleWorld.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <climits>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "StoredFiles.h"
#include "StrictNumbers.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Cents.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/store/Database.h"
#include "platform/store/PageSalvage.h"

namespace sample {

using plat::Value;
using namespace std::string_view_literals;

namespace {

// A stored upload name is one plain file name: nothing that walks paths.
bool plainName(const std::string& name) {
    if (name.empty() || name.size() > 100 || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c == '-'; });
}

Value strings(const std::vector<std::string>& list) {
    Value v = Value::array();
    for (const auto& s : list) v.push(s);
    return v;
}

// Keys of a map are distinct: appended, not looked up one by one.
template <class M>
Value mapValue(const M& m) {
    Value v = Value::object();
    auto& members = v.mutableMembers();
    for (const auto& [k, x] : m) members.emplace_back(k, x);
    return v;
}

// A record of what a person made on the first guide screens or the chat
// (SampleWorld::freeTravelLines…): an object under its own id, its owner
// named and every field its answers give a text. A number is no text: 7 is
// never taken for "7", though the screens would show it so.
bool ownedWorkReadable(std::string_view kind, const std::string& key, const Value& v) {
    auto texts = [&](std::initializer_list<const char*> keys) {
        return std::all_of(keys.begin(), keys.end(), [&](const char* k) { return v[k].isString(); });
    };
    auto named = [&](const char* k) { return v[k].isString() && !v[k].stringValue().empty(); };
    if (!v.isObject() || !named("owner")) return false;
    if (kind == "freeTravelLines")
        return v["line_id"].isString() && v["line_id"].stringValue() == key &&
               texts({"line_title", "line_content", "day", "line_detail", "setprice"});
    if (!v["id"].isString() || v["id"].stringValue() != key) return false;
    if (kind == "moments") return named("img");
    if (kind == "guestMessages") return texts({"m_uid", "msg"});
    if (kind == "talkedWith") return named("guide");
    if (kind == "guideLikes") return named("guide");
    if (kind == "travelDemands") return texts({"area_id", "starTime", "endTime", "perNo", "childNo", "remark"});
    return false;
}

// A points-mall review: kept under its owner and order, every field a text.
bool mallReviewReadable(const std::string& key, const Value& v) {
    if (!v.isObject()) return false;
    for (const char* k : {"owner", "order_id", "evaluation_score", "evaluation_msg", "evaluation_img_url", "made"})
        if (!v[k].isString()) return false;
    return !v["owner"].stringValue().empty() && key == SampleWorld::mallReviewKey(v["owner"].stringValue(), v["order_id"].stringValue());
}

// A WeChat token's record: its user, its end and its place in the order of making.
bool weChatTokenReadable(const Value& v) {
    return v.isObject() && v["openid"].isString() && !v["openid"].stringValue().empty() && v["until"].isNumber() &&
           v["made"].isNumber();
}

// A notice waiting in the outbox: its reader and its text (its message id
// is drawn afresh when an earlier version kept none of its own).
bool noticeReadable(const Value& v) {
    return v.isObject() && !v["owner"].stringValue().empty() && !v["text"].stringValue().empty();
}

}  // namespace

SampleWorld::SampleWorld(const SampleData& data, std::string folder, std::string host, int dayShift)
    : folder_(std::move(folder)), host_(std::move(host)), dayShift_(dayShift) {
    for (const auto& a : data.accounts.items()) {
        WorldAccount acc;
        acc.phone = a["phone"].stringValue();
        acc.phoneType = a["phoneType"].stringValue();
        acc.passwordMd5 = plat::md5Hex(a["password"].stringValue());
        acc.user = a["user"];
        acc.services = a["services"];
        const std::string uid = acc.user["uid"].stringValue();
        if (data.coupons.has(uid)) acc.coupons = data.coupons[uid];
        if (uid == kTravellerUid) acc.favouriteLines = {"2001", "2007"};
        accounts.push_back(std::move(acc));
    }
    counters["uid"] = 5001;
    if (data.guides.isArray()) {
        sampleGuides_ = data.guides;
        guides = data.guides;
    }
    // The sample's own guides come from the sample each run: only those approved here are kept.
    guides.setKeep([](const void* world, const Value& g) {
        return !static_cast<const SampleWorld*>(world)->isSampleGuide(g["uid"].stringValue());
    }, this);
    if (data.cities.isArray()) cities_ = data.cities;
    if (data.spots.isObject()) spots_ = data.spots;
    for (const auto& [uid, list] : data.offers.members()) offers[uid] = list;
    if (data.lines.isArray()) lines = data.lines;
    if (data.comments.isObject()) sampleComments_ = data.comments;
    settleAll();
    if (!folder_.empty()) load();
    bookAll();
}

double SampleWorld::now() const {
    const double clock = plat::currentDate();
    return dayShift_ ? plat::addDays(clock, dayShift_) : clock;
}

WorldSession* SampleWorld::addSession(const std::string& id, const std::string& uid) {
    const double now = plat::currentDate();
    // Only the account's own oldest make way: the bound is the account's, never all of them.
    if (!uid.empty()) {
        auto own = sessions.where(0, uid);
        std::sort(own.begin(), own.end(), [](const auto* a, const auto* b) { return a->second.made < b->second.made; });
        std::vector<std::string> going;
        for (size_t i = 0; i + kMaxSessionsPerAccount <= own.size(); ++i) going.push_back(own[i]->first);
        for (const auto& key : going) sessions.erase(key);
    }
    // A few a time, so a log-in costs the same in a world of many.
    endSessions(4);
    WorldSession& s = sessions[id];
    s = WorldSession{};
    s.uid = uid;
    s.made = next("session");
    s.lastUsed = now;
    return &s;
}

bool SampleWorld::ended(const WorldSession& s, double now) {
    if (!s.uid.empty()) return now - s.lastUsed >= kSessionLifetime;
    return now - std::max(s.lastUsed, s.codeSent) >= kCodeLifetime;
}

bool SampleWorld::codeWaiting(const WorldSession& s, double now) {
    return !s.purpose.empty() && now - s.codeSent < kCodeLifetime;
}

WorldSession* SampleWorld::liveSession(const std::string& id) {
    const WorldSession* kept = sessions.get(id);
    if (!kept || ended(*kept, plat::currentDate())) return nullptr;
    return sessions.edit(id);
}

bool SampleWorld::roomForCode(const std::string& phone, const WorldSession* own) const {
    const double now = plat::currentDate();
    size_t waiting = 0;
    for (const auto* s : sessions.where(1, phone))
        if (&s->second != own && codeWaiting(s->second, now)) ++waiting;
    return waiting < kMaxCodesPerPhone;
}

void SampleWorld::endSessions(size_t n) {
    const double now = plat::currentDate();
    n = std::min(n, sessions.size());
    auto it = sessions.upperBound(sessionsSweptTo_);
    for (size_t i = 0; i < n; ++i) {
        if (it == sessions.end()) it = sessions.begin();
        const std::string id = it->first;
        const bool gone = ended(it->second, now);
        ++it;
        if (gone) sessions.erase(id);
        sessionsSweptTo_ = id;
    }
}

std::string SampleWorld::weChatTokenKey(const std::string& token) { return plat::sha1Hex(token); }

void SampleWorld::addWeChatToken(const std::string& token, const std::string& openid, double lifetime) {
    const double now = plat::currentDate();
    auto own = weChatTokens.where(0, openid);
    std::sort(own.begin(), own.end(),
              [](const auto* a, const auto* b) { return a->second["made"].intValue() < b->second["made"].intValue(); });
    std::vector<std::string> going;
    for (size_t i = 0; i + kMaxWeChatTokensPerUser <= own.size(); ++i) going.push_back(own[i]->first);
    for (const auto& key : going) weChatTokens.erase(key);
    endWeChatTokens(4);
    // Full: the oldest makes way. Every token lasts as long, so that is also
    // the first to expire: none that expired outlives it, and no walk is needed.
    while (weChatTokens.size() >= kMaxWeChatTokens) {
        const auto* oldest = weChatTokens.firstBy(1);
        if (!oldest) break;
        weChatTokens.erase(std::string(oldest->first));
    }
    weChatTokens[weChatTokenKey(token)] = Value::object(
        {{"openid", openid}, {"until", now + lifetime}, {"made", static_cast<long long>(next("weChatToken"))}});
}

std::string SampleWorld::weChatUserOf(const std::string& token) const {
    if (token.empty()) return {};
    const Value* t = weChatTokens.get(weChatTokenKey(token));
    if (!t || !weChatTokenReadable(*t) || plat::currentDate() >= (*t)["until"].doubleValue()) return {};
    return (*t)["openid"].stringValue();
}

void SampleWorld::endWeChatTokens(size_t n) {
    const double now = plat::currentDate();
    n = std::min(n, weChatTokens.size());
    auto it = weChatTokens.upperBound(tokensSweptTo_);
    for (size_t i = 0; i < n; ++i) {
        if (it == weChatTokens.end()) it = weChatTokens.begin();
        const std::string key = it->first;
        const bool gone = now >= it->second["until"].doubleValue();
        ++it;
        if (gone) weChatTokens.erase(key);
        tokensSweptTo_ = key;
    }
}

void SampleWorld::noteUse(const std::string& id) {
    const WorldSession* kept = sessions.get(id);
    if (!kept) return;
    const double now = plat::currentDate();
    // Coarse on purpose: a session read all day is written once an hour at most.
    if (now - kept->lastUsed < kSessionUseStep && now >= kept->lastUsed) return;
    sessions.edit(id)->lastUsed = now;
}

int64_t SampleWorld::next(const std::string& counter) {
    int64_t& n = counters[counter];
    n = n < 0 || n >= kMaxSequence ? 1 : n + 1;
    return n;
}

namespace {
// The seconds the clock's numbers are read in (2001 to 2286): fifteen digits.
constexpr int64_t kFirstSecond = 1000000000, kLastSecond = 9999999998;
double machineSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
bool clockInRange(double seconds) { return seconds > double(kFirstSecond) && seconds < double(kLastSecond); }
// The last number each sequence gave in this process, whichever world gave it.
std::mutex clockedMutex;
std::map<std::string, int64_t> clockedLast;
// A process forked from this one starts as any new process does, from the
// clock alone (what this one gave, the clock has passed), its lock free.
void keepForksApart() {
    static const int registered = ::pthread_atfork([] { clockedMutex.lock(); }, [] { clockedMutex.unlock(); },
                                                   [] {
                                                       clockedMutex.unlock();
                                                       clockedLast.clear();
                                                   });
    (void)registered;
}
}  // namespace

int64_t SampleWorld::clockNumber(double seconds) {
    if (!(seconds > double(kFirstSecond))) return kFreshUids;  // NaN too
    if (seconds >= double(kLastSecond)) return kLastSecond * kNumbersPerSecond;
    const int64_t whole = int64_t(seconds);
    const int64_t part = int64_t((seconds - double(whole)) * double(kNumbersPerSecond));
    return whole * kNumbersPerSecond + std::clamp<int64_t>(part, 0, kNumbersPerSecond - 1);
}

int64_t SampleWorld::nextClocked(const std::string& counter) {
    keepForksApart();
    std::lock_guard<std::mutex> lock(clockedMutex);
    int64_t n = clockNumber(machineSeconds());
    const int64_t* kept = counters.get(counter);
    if (kept && *kept >= n && *kept < kMaxSequence - 1) n = *kept + 1;
    int64_t& last = clockedLast[counter];
    if (last >= n && last < kMaxSequence - 1) n = last + 1;
    // Given only once the clock has passed it, so every later start, from
    // whatever copy of the store, numbers above it. A number more than a
    // second ahead means the clock was set back: it goes on from there.
    for (double at = machineSeconds(); clockInRange(at); at = machineSeconds()) {
        const int64_t now = clockNumber(at);
        if (now > n || n - now > kNumbersPerSecond) break;
        // A few hundred-thousandths at most, as a rule: a sleep would take longer.
        if (n - now < 10)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(10 * (n - now + 1)));
    }
    last = n;
    counters[counter] = n;
    return n;
}

std::string SampleWorld::newUid() {
    for (;;) {
        std::string uid = std::to_string(nextClocked("uid"));
        if (std::as_const(*this).accountByUid(uid) || guide(uid)) continue;
        // Nor one a record that cannot be read is kept under: the account would be refused its every change.
        bool held = false;
        eachCollection([&](const auto& c) { held = held || unreadable(c.kind(), uid); });
        if (!held) return uid;
    }
}

std::vector<const Value*> SampleWorld::ownedBy(const RecordMap<Value>& kept, const std::string& uid) const {
    std::vector<const std::pair<const std::string, Value>*> found = kept.where(0, uid);
    // Numbered ids, in the order they were made.
    std::sort(found.begin(), found.end(), [](const auto* a, const auto* b) {
        return a->first.size() != b->first.size() ? a->first.size() < b->first.size() : a->first < b->first;
    });
    std::vector<const Value*> out;
    for (const auto* f : found) out.push_back(&f->second);
    return out;
}

std::string SampleWorld::newOwnedId(const RecordMap<Value>& kept, const std::string& counter, int block) {
    for (;;) {
        std::string id = std::to_string(int64_t(block) + next(counter));
        if (!kept.count(id) && !unreadable(kept.kind(), id)) return id;
    }
}

std::string SampleWorld::addOwnedNewest(RecordMap<Value>& kept, const std::string& counter, const std::string& owner,
                                       Value record, size_t most) {
    const auto mine = ownedBy(kept, owner);
    std::vector<std::string> going;
    for (size_t i = 0; i + most <= mine.size(); ++i) going.push_back((*mine[i])["id"].stringValue());
    for (const auto& id : going) kept.erase(id);
    const std::string id = newOwnedId(kept, counter, 0);
    record.set("id", id);
    record.set("owner", owner);
    kept[id] = std::move(record);
    return id;
}

std::string SampleWorld::newOrderId() {
    for (;;) {
        std::string id = std::to_string(nextClocked("order"));
        if (!orders.count(id) && !unreadable("orders", id) && !unreadable("itineraries", id)) return id;
    }
}

WorldAccount* SampleWorld::accountByUid(const std::string& uid) { return accounts.edit(uid); }

WorldAccount* SampleWorld::accountByPhone(const std::string& phone) {
    const auto found = accounts.where(0, phone);
    return found.empty() ? nullptr : accounts.edit(found.front()->first);
}

const WorldAccount* SampleWorld::accountByUid(const std::string& uid) const { return accounts.get(uid); }

const WorldAccount* SampleWorld::accountByPhone(const std::string& phone) const {
    const auto found = accounts.where(0, phone);
    return found.empty() ? nullptr : &found.front()->second;
}

const WorldAccount* SampleWorld::accountByMessagingId(const std::string& hxId) const {
    const auto found = accounts.where(1, hxId);
    return found.empty() ? nullptr : &found.front()->second;
}

std::string SampleWorld::dueDayOf(const WorldOrder& o) {
    // A state recorded, or one kept that cannot be read, is never settled
    // over: the state is the one reading's (a number 1 is no paid order),
    // and one whose flags or refund day cannot be read is never settled.
    if (!o.flagsRead() || stateTextOf(o.record.member("status")) != "1" || !o.settled.empty()) return {};
    if (o.refundApplied()) return o.refundDay.empty() ? "0" : o.refundDay;
    return o.lastDay();
}

std::string SampleWorld::lapseKey(int64_t seconds) { return plat::format("%014lld", static_cast<long long>(std::max<int64_t>(0, seconds))); }

std::string SampleWorld::lapseOf(const WorldOrder& o) {
    // One whose state cannot be read (its hand-offs among what decides it) never lapses.
    const auto made = o.madeAt();
    if (!o.unpaid() || o.lapsed || !made || !o.stateKnown()) return {};
    return lapseKey(*made + WorldOrder::kPaymentWindow);
}

void SampleWorld::settleReached() {
    const std::string today = plat::formatDate(now(), "yyyyMMdd");
    std::vector<std::string> due;
    for (const auto* o : orders.whereBelow(kDueIndex, today)) due.push_back(o->first);
    for (const auto& id : due) {
        WorldOrder* o = orders.edit(id);
        o->settled = o->refundApplied() ? "4" : "2";
    }
    std::vector<std::string> lapsing;
    for (const auto* o : orders.whereBelow(kLapseIndex, lapseKey(int64_t(now()) + 1))) lapsing.push_back(o->first);
    for (const auto& id : lapsing) orders.edit(id)->lapsed = true;
}

Value SampleWorld::bookableOffers(const std::string& guideUid) const {
    Value list = Value::array();
    auto it = offers.find(guideUid);
    if (it == offers.end()) return list;
    for (const auto& s : it->second.items())
        if (!s["PRICE"].stringValue().empty()) list.push(s);
    return list;
}

const Value* SampleWorld::line(const std::string& id) const { return lines.find(id); }

Value* SampleWorld::mutableLine(const std::string& id) {
    const Value* l = lines.find(id);
    if (!l) return nullptr;
    return lines.mutableAt(size_t(l - lines.items().data()));
}

// ---- names and ratings -------------------------------------------------------------

std::string SampleWorld::displayName(const Value& user) {
    const std::string nick = user["nickName"].stringValue(), real = user["realName"].stringValue();
    if (user["accType"].stringValue() == "1" && !real.empty()) return real;
    if (!nick.empty()) return nick;
    return real.empty() ? "游客" : real;
}

Value SampleWorld::ratingShown(const WorldOrder& order, const Value& rating) const {
    Value shown = rating;
    shown.remove("public");  // the world's own record
    if (const WorldAccount* a = accountByUid(order.buyer)) {
        shown.set("com_creatorName", displayName(a->user));
        shown.set("com_creatorIcon", a->user["icon"].stringValue());
        return shown;
    }
    // An account the world no longer holds: as it was given.
    if (shown["com_creatorName"].stringValue().empty()) shown.set("com_creatorName", "游客");
    return shown;
}

namespace {

Value newestFirst(std::vector<Value> comments) {
    std::stable_sort(comments.begin(), comments.end(), [](const Value& a, const Value& b) {
        return a["com_createDate"].intValue() > b["com_createDate"].intValue();
    });
    Value out = Value::array();
    for (auto& c : comments) out.push(std::move(c));
    return out;
}

}  // namespace

Value SampleWorld::sampleRating(const std::string& buyerUid, Value rating) {
    if (buyerUid != kTravellerUid) rating.set("public", false);
    return rating;
}

Value SampleWorld::personsRating(Value rating) {
    rating.set("public", true);
    return rating;
}

bool SampleWorld::ratingPublic(const Value& rating) {
    const Value& mark = rating["public"];
    return rating.isObject() && (mark.isNull() || (mark.isBool() && mark.boolValue()));
}

size_t SampleWorld::publicRatingCount(const WorldOrder& o) {
    const size_t all = o.comments.isArray() ? o.comments.count() : 0;
    // Only the sample's orders are given ratings (kept as text, not read for a person's order).
    if (!all || (!o.sample && !(o.unread & WorldOrder::kSampleUnread))) return all;
    size_t n = 0;
    for (const auto& r : o.comments.held() ? o.comments.itemsRead() : o.comments.items()) n += ratingPublic(r);
    return n;
}

Value SampleWorld::commentsAbout(const std::string& guideUid) const {
    std::vector<Value> all;
    if (guideUid.empty()) return Value::array();
    for (const auto* rated : orders.where(2, guideUid))
        if (const WorldOrder& o = rated->second; o.buyer != guideUid)
            for (const auto& c : o.comments.items())
                if (ratingPublic(c)) all.push_back(ratingShown(o, c));
    for (const auto& c : sampleComments_[guideUid].items()) all.push_back(c);
    return newestFirst(std::move(all));
}

size_t SampleWorld::commentCount(const std::string& guideUid) const {
    if (guideUid.empty()) return 0;
    size_t n = sampleComments_[guideUid].count();
    for (const auto* rated : orders.where(2, guideUid))
        if (const WorldOrder& o = rated->second; o.buyer != guideUid) n += publicRatingCount(o);
    return n;
}

Value SampleWorld::ratingsBy(const std::string& uid) const {
    std::vector<Value> all;
    if (uid.empty()) return Value::array();
    for (const auto* rated : orders.where(3, uid))
        if (const WorldOrder& o = rated->second; o.guideUid != uid)
            for (const auto& c : o.comments.items()) all.push_back(ratingShown(o, c));
    return newestFirst(std::move(all));
}

// ---- what the line editor keeps ------------------------------------------------------

Value SampleWorld::spotPool(const std::string& guideUid) const {
    if (auto it = lineSpots.find(guideUid); it != lineSpots.end() && it->second.isArray()) return it->second;
    const Value* g = guide(guideUid);
    return citySpots(g ? (*g)["area_id"].stringValue() : std::string());
}

Value SampleWorld::lineContent(const std::string& id) const {
    const Value* l = line(id);
    if (!l) return Value();
    const std::string key = (*l)["id"].stringValue();
    auto e = lineEdits.find(key);
    const Value edits = e != lineEdits.end() && e->second.isObject() ? e->second : Value::object();
    auto edit = [&](const char* k, const Value& otherwise) { return edits.has(k) ? edits[k] : otherwise; };
    // A line never edited opens whole, so it can be saved as it is: three
    // pictures, a highlight, a notice and two of the guide's spots.
    const std::string cover = (*l)["coverIMG"].stringValue();
    std::string pictures = cover;
    if (!host_.empty()) {
        const std::string more = host_ + "/pic/line/" + key;
        pictures += "," + more + "_2.jpg," + more + "_3.jpg";
    }
    Value spots = Value::array();
    std::string spotNames;
    const Value pool = spotPool((*l)["userID"].stringValue());
    for (const auto& sp : pool.items())
        if (spots.count() < 2) {
            spots.push(sp);
            spotNames += (spotNames.empty() ? "" : "、") + sp["scenicName"].stringValue();
        }
    Value highlights = Value::array({"本地向导全程陪同讲解"});
    if (!spotNames.empty()) highlights.push("一次走遍" + spotNames);
    return Value::object({{"showIMG", edit("showIMG", pictures)},
                          {"notice", edit("notice", highlights.toJson())},
                          {"contain", edit("contain", Value::array({"请穿舒适的鞋"}).toJson())},
                          {"scenics", edit("scenics", spots)}});
}

// ---- the guides ------------------------------------------------------------------

const Value* SampleWorld::guide(const std::string& uid) const { return guides.find(uid); }

bool SampleWorld::isSampleGuide(const std::string& uid) const {
    if (uid.empty()) return false;
    for (const auto& g : sampleGuides_.items())
        if (g["uid"].stringValue() == uid) return true;
    return false;
}

const Value* SampleWorld::city(const std::string& areaId) const {
    if (areaId.empty()) return nullptr;
    for (const auto& c : cities_.items())
        if (c["area_id"].stringValue() == areaId) return &c;
    return nullptr;
}

Value SampleWorld::citySpots(const std::string& areaId) const {
    Value list = Value::array();
    int n = 0;
    for (const auto& sp : spots_[areaId].items())
        list.push(Value::object({{"scenicID", "s" + std::to_string(++n)},
                                 {"scenicName", sp["gr_name"].stringValue()},
                                 {"scenicPics", sp["gr_img"].stringValue()}}));
    return list;
}

namespace {

// The services the server makes for every guide; the guide gives them a price.
struct ServerService {
    const char *type, *title, *content;
};
const ServerService kServerServices[] = {
    {"41", "徒步接机", "在到达大厅等候，陪同乘坐公共交通到酒店。"},
    {"42", "徒步送机", "从酒店出发，陪同乘坐公共交通到机场。"},
    {"43", "带车接机", "在到达大厅举牌等候，送到酒店。"},
    {"44", "带车送机", "从酒店出发，送到机场航站楼。"},
    {"51", "徒步陪游", "一天 8 小时的徒步陪同与讲解。"},
    {"52", "带车陪游", "一天 10 小时包车陪同，含油费停车费。"},
};

}  // namespace

void SampleWorld::makeGuide(WorldAccount& a) {
    const std::string uid = a.user["uid"].stringValue();
    if (uid.empty() || isSampleGuide(uid)) return;
    const auto app = applications.find(uid);
    const Value form = app != applications.end() ? app->second : Value::object();
    auto either = [&](const char* key) {
        const std::string sent = form[key].stringValue();
        return sent.empty() ? a.user[key].stringValue() : sent;
    };
    const std::string areaId = either("area_city");
    const Value* c = city(areaId);
    Value g = Value::object({{"uid", uid},
                             {"id", uid},
                             {"hx_id", a.user["hx_id"].stringValue()},
                             {"realName", either("realName")},
                             {"icon", a.user["icon"].stringValue()},
                             {"area_id", areaId},
                             {"areaCity", areaId},
                             {"area_city", c ? (*c)["area_name"].stringValue() : ""},
                             {"area_country", c ? (*c)["country"].stringValue() : ""},
                             {"back_order", kDefaultPolicy},
                             {"accType", "1"},
                             {"present_photo", ""},
                             {"present_title", ""},
                             {"present_content", ""},
                             {"price", ""},
                             {"service", a.services},
                             {"user_id", a.phone},
                             {"realPic", keptPicture(form["realPic"].stringValue(), uid).value_or("")},
                             {"pasp_time", ""},
                             {"comNum", "0"},
                             {"major", either("major")},
                             {"sex", a.user["sex"].stringValue()},
                             {"area_year", ""},
                             {"birthAddress", ""},
                             {"school", ""},
                             {"degress", ""},
                             {"carType", ""},
                             {"carzNum", ""}});
    if (guide(uid)) {
        for (auto& kept : guides.mutableItems())
            if (kept["uid"].stringValue() == uid) kept = g;
    } else {
        guides.push(g);
    }

    Value& list = offers[uid];
    if (!list.isArray()) list = Value::array();
    for (const auto& s : kServerServices) {
        bool has = false;
        for (const auto& o : list.items()) has = has || o["SERVICE_TYPE"].stringValue() == s.type;
        if (has) continue;
        list.push(Value::object({{"ID", std::to_string(400 + next("offering"))},
                                 {"SERVICE_TYPE", s.type},
                                 {"SERVICE_TITLE", s.title},
                                 {"SERVICE_CONTENT", s.content},
                                 {"SERVICE_IMG", ""},
                                 {"PRICE", ""}}));
    }
    refreshGuide(uid);
}

void SampleWorld::refreshGuide(const std::string& uid) {
    // Only what differs is reached for a change: a refresh that changes
    // nothing writes nothing.
    const Value* kept = guide(uid);
    if (!kept) return;
    Value g = *kept;
    if (const WorldAccount* a = isSampleGuide(uid) ? nullptr : std::as_const(*this).accountByUid(uid)) {
        if (!a->user["realName"].stringValue().empty()) g.set("realName", a->user["realName"].stringValue());
        g.set("icon", a->user["icon"].stringValue());
        g.set("hx_id", a->user["hx_id"].stringValue());
    }
    if (!(g == *kept)) {
        *guides.mutableAt(size_t(kept - guides.items().data())) = g;
    }
    const Value now = guideRecord(g);
    const Value* c = city(now["area_id"].stringValue());
    for (size_t i : lines.positionsOf(uid)) {
        Value l = lines.items()[i];
        l.set("userName", now["realName"].stringValue());
        l.set("userIcon", now["icon"].stringValue());
        l.set("hxID", now["hx_id"].stringValue());
        l.set("areaCity", now["area_id"].stringValue());
        l.set("backOrder", now["back_order"].stringValue());
        l.set("countryID", c ? (*c)["country_id"].stringValue() : "");
        l.set("conntry", now["area_country"].stringValue());
        l.set("city", now["area_city"].stringValue());
        if (!(l == lines.items()[i])) *lines.mutableAt(i) = l;
    }
}

std::string SampleWorld::pictureAddress(const std::string& nameOrAddress) const {
    if (nameOrAddress.empty() || nameOrAddress.rfind("http://", 0) == 0 || nameOrAddress.rfind("https://", 0) == 0)
        return nameOrAddress;
    return plainName(nameOrAddress) ? host_ + "/pic/upload/" + nameOrAddress : std::string();
}

std::optional<std::string> SampleWorld::uploadName(const std::string& nameOrAddress) const {
    if (plainName(nameOrAddress)) return nameOrAddress;
    const std::string prefix = host_ + "/pic/upload/";
    if (host_.empty() || nameOrAddress.rfind(prefix, 0) != 0) return std::nullopt;
    const std::string name = nameOrAddress.substr(prefix.size());
    if (!plainName(name)) return std::nullopt;
    return name;
}

std::optional<std::string> SampleWorld::ownUpload(const std::string& nameOrAddress, const std::string& uid) const {
    const auto name = uploadName(nameOrAddress);
    if (!name || uid.empty()) return std::nullopt;
    const auto it = uploads.find(*name);
    if (it == uploads.end() || it->second.owner != uid || !hasUpload(*name)) return std::nullopt;
    return name;
}

std::optional<std::string> SampleWorld::keptPicture(const std::string& nameOrAddress, const std::string& uid) const {
    if (nameOrAddress.empty()) return std::string();
    if (nameOrAddress.size() > kMaxPictureAddress) return std::nullopt;
    if (const auto name = ownUpload(nameOrAddress, uid)) return pictureAddress(*name);
    // A picture this server makes: "/pic/" and plain names, ending as a picture does.
    const std::string prefix = host_ + "/pic/";
    if (host_.empty() || nameOrAddress.rfind(prefix, 0) != 0) return std::nullopt;
    const std::string path = nameOrAddress.substr(prefix.size());
    if (path.rfind("upload/", 0) == 0) return std::nullopt;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        if (!plainName(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start)))
            return std::nullopt;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::string ext = path.substr(path.rfind('.') + 1);
    for (auto& ch : ext) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ext != "jpg" && ext != "jpeg" && ext != "png") return std::nullopt;
    return nameOrAddress;
}

// ---- guides' own data and cancellation policies -------------------------------

namespace {

Value tiers(std::initializer_list<std::pair<int, int>> list) {
    Value out = Value::array();
    for (const auto& [days, percent] : list) out.push(Value::array({Value(int64_t(days)), Value(int64_t(percent))}));
    return out;
}

const Value& standardPolicies() {
    static const Value list = Value::array(
        {Value::object({{"id", "1"}, {"name", "宽松"}, {"tiers", tiers({{30, 100}, {14, 50}, {7, 20}})}}),
         Value::object({{"id", "2"}, {"name", "中等"}, {"tiers", tiers({{14, 100}, {7, 50}, {3, 20}})}}),
         Value::object({{"id", "3"}, {"name", "严格"}, {"tiers", tiers({{7, 50}, {3, 20}, {1, 10}})}})});
    return list;
}

}  // namespace

Value SampleWorld::policy(const std::string& guideUid, const std::string& id) const {
    for (const auto& p : standardPolicies().items())
        if (p["id"].stringValue() == id) return p;
    if (auto it = customPolicies.find(guideUid); it != customPolicies.end())
        for (const auto& p : it->second.items())
            if (p["id"].stringValue() == id) return p;
    return Value();
}

Value SampleWorld::currentPolicy(const std::string& guideUid) const {
    Value p = policy(guideUid, guideProfile(guideUid)["back_order"].stringValue());
    return p.isObject() ? p : standardPolicies()[size_t(0)];
}

Value SampleWorld::policyLines(const Value& policy) {
    Value lines = Value::array();
    const Value& t = policy["tiers"];
    for (size_t i = 0; i < t.count(); ++i) {
        const int64_t percent = t[i][size_t(1)].intValue();
        lines.push(std::to_string(i + 1) + "、出行前" + std::to_string(t[i][size_t(0)].intValue()) + "天以上取消，" +
                   (percent >= 100 ? std::string("全额退款") : "退款" + std::to_string(percent) + "%"));
    }
    if (t.count() > 0)
        lines.push(std::to_string(t.count() + 1) + "、出行前" + std::to_string(t[t.count() - 1][size_t(0)].intValue()) +
                   "天及以内不可申请取消订单");
    return lines;
}

Value SampleWorld::guideProfile(const std::string& uid) const {
    if (auto it = guideProfiles.find(uid); it != guideProfiles.end()) return it->second;
    // Never edited: the sample's guide as it starts, or the account's own record.
    const Value* seed = nullptr;
    for (const auto& g : sampleGuides_.items())
        if (g["uid"].stringValue() == uid) seed = &g;
    Value user;
    if (const WorldAccount* a = accountByUid(uid)) user = a->user;
    const Value& from = seed ? *seed : user;
    std::string backOrder = from["back_order"].stringValue();
    if (backOrder.empty()) backOrder = kDefaultPolicy;
    const Value named = policy(uid, backOrder);
    Value tags = Value::array();
    if (seed)
        tags = Value::array({Value::object({{"ID", "1"}, {"content", "美食"}}), Value::object({{"ID", "2"}, {"content", "摄影"}}),
                             Value::object({{"ID", "5"}, {"content", "日语"}})});
    return Value::object({{"present_content", from["present_content"].stringValue()},
                          {"back_order", backOrder},
                          {"back_name", named["name"].stringValue()},
                          {"icon", user.isObject() && !user["icon"].stringValue().empty() ? user["icon"].stringValue()
                                                                                         : from["icon"].stringValue()},
                          {"present_photo", from["present_photo"].stringValue()},
                          {"fis_phote", from["fis_phote"].stringValue()},
                          {"album", Value::array()},
                          {"tags", tags}});
}

Value SampleWorld::guideDataOf(const std::string& uid) const {
    if (auto it = guideSubmissions.find(uid); it != guideSubmissions.end()) return it->second;
    return guideProfile(uid);
}

bool SampleWorld::approveGuideData(const std::string& uid) {
    auto it = guideSubmissions.find(uid);
    if (it == guideSubmissions.end()) return false;
    Value sent = it->second;
    // The name follows the chosen policy, whatever name came with it.
    const Value chosen = policy(uid, sent["back_order"].stringValue());
    if (chosen.isObject()) sent.set("back_name", chosen["name"].stringValue());
    guideProfiles[uid] = sent;
    guideSubmissions.erase(it);
    return true;
}

Value SampleWorld::guideRecord(const Value& guide) const {
    Value g = guide;
    const std::string uid = g["uid"].stringValue();
    // What the guide's approved data say.
    const Value profile = guideProfile(uid);
    for (const char* k : {"present_content", "back_order", "back_name", "present_photo", "icon"})
        if (!profile[k].stringValue().empty()) g.set(k, profile[k].stringValue());

    if (auto it = offers.find(uid); it != offers.end())
        for (const auto& s : it->second.items()) {
            if (s["SERVICE_TYPE"].stringValue() != "51") continue;
            const Value table = Value::parse(s["PRICE"].stringValue()).value_or(Value());
            if (auto cents = strictPrice(table["price"][size_t(0)])) g.set("price", plat::formatCents(*cents));
            break;
        }
    if (const WorldAccount* a = accountByUid(uid)) {
        if (a->services.isObject()) g.set("service", a->services);
        // The occupation is the one the guide's own account gives.
        if (!a->user["major"].stringValue().empty()) g.set("major", a->user["major"].stringValue());
    }
    g.set("comNum", std::to_string(commentCount(uid)));
    return g;
}

bool SampleWorld::canKeepUploadNamed(const std::string& name) { return plainName(name); }

std::string SampleWorld::keptUploads() const {
    if (!uploadFolder_.empty()) return uploadFolder_;
    return folder_.empty() || loadFailed_ ? std::string() : folder_ + "/uploads";
}

std::optional<std::string> SampleWorld::upload(const std::string& name) const {
    const std::string dir = keptUploads();
    if (!plainName(name) || dir.empty()) return std::nullopt;
    return readStored(dir + "/" + name);
}

std::string SampleWorld::uploadPath(const std::string& name) const {
    return hasUpload(name) ? keptUploads() + "/" + name : std::string();
}

std::optional<std::string> SampleWorld::readStored(const std::string& path) {
    // A link put in the folder is never followed, nor anything but a file
    // read (openStored): it is not an upload.
    const auto file = openStored(path);
    if (!file || file->size > plat::kMaxReadBytes) return std::nullopt;
    std::string bytes(size_t(file->size), '\0');
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::pread(file->fd, bytes.data() + at, bytes.size() - at, off_t(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        at += size_t(n);
    }
    return bytes;
}

bool SampleWorld::hasUpload(const std::string& name) const {
    const std::string dir = keptUploads();
    struct stat st {};
    return plainName(name) && !dir.empty() && ::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SampleWorld::uploadFolder() {
    if (keptUploads().empty()) {
        // Nowhere kept: a private folder of this run's, gone with the world.
        std::error_code ec;
        const std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
        std::string pattern = (ec ? std::filesystem::path("/tmp") : tmp).string() + "/sample-uploads-XXXXXX";
        if (::mkdtemp(pattern.data())) uploadFolder_ = pattern;
    }
    return keptUploads();
}

bool SampleWorld::writeUpload(const std::string& folder, const std::string& name, const std::string& bytes) {
    if (!plainName(name) || folder.empty() || !plat::makeDirectories(folder, 0700) ||
        !plat::writeFileAtomically(folder + "/" + name, bytes, 0600)) {
        std::fprintf(stderr, "sample server: cannot keep upload %s\n", name.c_str());
        return false;
    }
    return true;
}

SampleWorld::UploadRoom SampleWorld::reserveUploads(const std::string& uid, uint64_t bytes, uint64_t room,
                                                    uint64_t roomInAll) {
    if (bytes > room) return UploadRoom::AccountFull;
    if (bytes > roomInAll) return UploadRoom::AllFull;
    uint64_t used = 0, usedInAll = keptInAll_;
    if (auto k = keptBy_.find(uid); k != keptBy_.end()) used = k->second;
    for (const auto& [who, n] : reserved_) {
        usedInAll += n;
        if (who == uid) used += n;
    }
    auto take = [&](uint64_t& from, uint64_t n) { from -= std::min(from, n); };
    // The books are as last settled: what this request changed of the uploads so far counts as it is now.
    const std::vector<std::string> changed = uploads.notedKeys();
    for (const auto& name : changed) {
        if (const WorldUpload* was = uploads.was(name)) {
            take(usedInAll, was->size);
            if (was->owner == uid) take(used, was->size);
        }
        if (const WorldUpload* u = uploads.get(name)) {
            usedInAll += u->size;
            if (u->owner == uid) used += u->size;
        }
    }
    auto fits = [&] { return used + bytes <= room && usedInAll + bytes <= roomInAll; };
    if (!fits()) {
        // As the messaging relay does with its files: the oldest uploads that
        // nothing names any more (a picture replaced, or never used) make way,
        // once they are old enough not to be on their way into a record: the
        // account's own first, then, for the room of all, any account's. What
        // names them is read as last written (the upload path changes no
        // record before it asks).
        const double now = plat::currentDate();
        auto oldEnough = [&](double at) { return now - at >= kUnnamedUploadAge; };
        std::vector<std::string> going;
        // Oldest first: those of `index` old enough, merged with those this
        // request changed (as they are now) that `mine` takes, while `short_`.
        auto makeWay = [&](const std::set<std::pair<double, std::string>>* index, bool mine, auto short_) {
            std::vector<std::pair<double, std::string>> extra;
            for (const auto& name : changed)
                if (const WorldUpload* u = uploads.get(name);
                    u && (u->owner == uid) == mine && oldEnough(u->at) && !named(name))
                    extra.emplace_back(u->at, name);
            std::sort(extra.begin(), extra.end());
            auto it = index ? index->begin() : decltype(index->begin())();
            size_t e = 0;
            // Those this request changed are taken as they are now, from `extra`.
            auto skip = [&](const std::string& name) {
                return std::binary_search(changed.begin(), changed.end(), name) ||
                       (uploads.get(name)->owner == uid) != mine;
            };
            while (short_()) {
                while (index && it != index->end() && skip(it->second)) ++it;
                const bool fromIndex = index && it != index->end() && oldEnough(it->first) &&
                                       (e == extra.size() || *it < extra[e]);
                if (!fromIndex && e == extra.size()) return;
                const std::string& name = fromIndex ? (it++)->second : extra[e++].second;
                const uint64_t size = uploads.get(name)->size;
                if (mine) take(used, size);
                take(usedInAll, size);
                going.push_back(name);
            }
        };
        const auto own = unnamedOf_.find(uid);
        makeWay(own == unnamedOf_.end() ? nullptr : &own->second, true, [&] { return !fits(); });
        // Only the room of all is short: any account's, oldest first.
        if (used + bytes <= room) makeWay(&unnamedByAge_, false, [&] { return !fits(); });
        // A refused upload changes nothing.
        if (!fits()) return used + bytes > room ? UploadRoom::AccountFull : UploadRoom::AllFull;
        // Their files go once the records that drop them are written.
        const std::string dir = keptUploads();
        for (const auto& name : going) {
            uploads.erase(name);
            if (dir.empty()) continue;
            unlinkOnSave_.push_back(dir + "/" + name);
            for (const char* size : kVariantSizes) unlinkOnSave_.push_back(dir + "/" + variantName(name, size));
        }
    }
    reserved_[uid] += bytes;
    return UploadRoom::Given;
}

namespace {

bool plainChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '.' || c == '-'; }

// The length of the "u<digits>_" at `at`, or 0 when none starts there.
size_t uploadStemAt(std::string_view s, size_t at) {
    if (at + 2 >= s.size() || s[at] != 'u' || !std::isdigit(static_cast<unsigned char>(s[at + 1]))) return 0;
    size_t i = at + 1;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    return i < s.size() && s[i] == '_' ? i + 1 - at : 0;
}

constexpr size_t kLongestUploadName = 100;

// A text that may name an upload, when one starts at `at`: from its
// "u<digits>_" on, as far as plain characters go (at most the longest name).
void nameAt(std::string_view s, size_t at, std::vector<std::string>& out) {
    if (!uploadStemAt(s, at)) return;
    size_t end = at;
    while (end < s.size() && end - at < kLongestUploadName && plainChar(static_cast<unsigned char>(s[end]))) ++end;
    out.emplace_back(s.substr(at, end - at));
}

// Every text in s that may name an upload.
void namesInText(std::string_view s, std::vector<std::string>& out) {
    for (size_t at = s.find('u'); at != std::string_view::npos; at = s.find('u', at + 1)) nameAt(s, at, out);
}

// Whether JSON text may hold a text with a "u<digit>": it has a "u" and a
// digit together, or an escape (each "\\u00…" is "u0"), so only such text is
// read for the names in it.
bool mayHoldNames(std::string_view json) {
    for (size_t at = json.find('u'); at != std::string_view::npos && at + 1 < json.size(); at = json.find('u', at + 1))
        if (std::isdigit(static_cast<unsigned char>(json[at + 1]))) return true;
    return false;
}

// Of every text and member name in JSON text Value::outline took, in one
// look through it: read as it stands while no escape ("\\u…") can make a
// letter or digit, else text by text.
void namesInJson(std::string_view json, std::vector<std::string>& out) {
    const size_t had = out.size();
    for (size_t at = json.find('u'); at != std::string_view::npos; at = json.find('u', at + 1)) {
        if (at > 0 && json[at - 1] == '\\') {
            out.resize(had);
            if (mayHoldNames(json)) Value::outline(json, nullptr, [&](const std::string& t) { namesInText(t, out); });
            return;
        }
        nameAt(json, at, out);
    }
}

// Of every text and member name in v, without recursion: a record may nest deep.
void namesIn(const Value& v, std::vector<std::string>& out) {
    std::vector<const Value*> left{&v};
    while (!left.empty()) {
        const Value* x = left.back();
        left.pop_back();
        if (x->isString()) {
            namesInText(x->stringValue(), out);
        } else if (x->isArray()) {
            for (const auto& e : x->items()) left.push_back(&e);
        } else if (x->isObject()) {
            for (const auto& [k, e] : x->members()) {
                namesInText(k, out);
                left.push_back(&e);
            }
        }
    }
}

}  // namespace

bool SampleWorld::named(const std::string& name) const {
    if (!uploadStemAt(name, 0) || name.size() > kLongestUploadName) return true;
    auto it = nameRefs_.lower_bound(name);
    return it != nameRefs_.end() && it->first.compare(0, name.size(), name) == 0;
}

void SampleWorld::bookUpload(const std::string& name, const WorldUpload* was, const WorldUpload* now) {
    if (was) {
        auto k = keptBy_.find(was->owner);
        if (k != keptBy_.end()) {
            k->second -= std::min(k->second, was->size);
            if (k->second == 0) keptBy_.erase(k);
        }
        keptInAll_ -= std::min(keptInAll_, was->size);
        bookNaming(name, *was, true);
    }
    if (now) {
        if (now->size) keptBy_[now->owner] += now->size;
        keptInAll_ += now->size;
        bookNaming(name, *now, named(name));
    }
}

void SampleWorld::bookNaming(const std::string& name, const WorldUpload& u, bool isNamed) {
    const std::pair<double, std::string> entry{u.at, name};
    if (!isNamed) {
        unnamedByAge_.insert(entry);
        unnamedOf_[u.owner].insert(entry);
        return;
    }
    unnamedByAge_.erase(entry);
    if (auto own = unnamedOf_.find(u.owner); own != unnamedOf_.end()) {
        own->second.erase(entry);
        if (own->second.empty()) unnamedOf_.erase(own);
    }
}

void SampleWorld::bookChanges(const RecordChanges& list) {
    // The texts whose naming came or went: the uploads they may name are looked at again.
    std::set<std::string> turned;
    for (const auto& c : list) {
        if (c.kind == "uploads" || c.kind == "listOrder") continue;
        const std::string id = c.kind + "\n" + c.key;
        std::vector<std::string> now;
        if (c.value) {
            namesInText(c.key, now);
            namesIn(*c.value, now);
        }
        auto held = namesInRecord_.find(id);
        if (held == namesInRecord_.end() ? now.empty() : held->second == now) continue;  // names the same
        if (held != namesInRecord_.end()) {
            for (const auto& t : held->second) {
                auto r = nameRefs_.find(t);
                if (r == nameRefs_.end()) continue;
                if (--r->second == 0) {
                    nameRefs_.erase(r);
                    turned.insert(t);
                }
            }
        }
        for (const auto& t : now)
            if (++nameRefs_[t] == 1) turned.insert(t);
        if (now.empty()) {
            if (held != namesInRecord_.end()) namesInRecord_.erase(held);
        } else {
            namesInRecord_[id] = std::move(now);
        }
    }
    for (const auto& name : uploads.notedKeys()) bookUpload(name, uploads.was(name), uploads.get(name));
    // An upload a turned text may name is one of its beginnings.
    for (const auto& t : turned)
        for (size_t n = uploadStemAt(t, 0) + 1; n <= t.size(); ++n) {
            const std::string name = t.substr(0, n);
            if (const WorldUpload* u = uploads.get(name)) bookNaming(name, *u, named(name));
        }
}

void SampleWorld::bookAll() {
    keptBy_.clear();
    keptInAll_ = 0;
    nameRefs_.clear();
    namesInRecord_.clear();
    unnamedByAge_.clear();
    unnamedOf_.clear();
    auto book = [&](const std::string& kind, const std::string& key, std::vector<std::string> texts) {
        if (texts.empty()) return;
        for (const auto& t : texts) ++nameRefs_[t];
        namesInRecord_[kind + "\n" + key] = std::move(texts);
    };
    RecordChanges all;
    // The orders are looked through where they are, kept as text or read:
    // the start reads no more of them than it needs. The ledger's rows too,
    // each field as it stands: none is made a value.
    eachCollection([&](const auto& c) {
        const void* at = &c;
        if (at != static_cast<const void*>(&orders) && at != static_cast<const void*>(&guideDays)) c.collectAll(all);
    });
    for (const auto& c : all) {
        if (c.kind == "uploads" || c.kind == "listOrder" || !c.value) continue;
        std::vector<std::string> texts;
        namesInText(c.key, texts);
        namesIn(*c.value, texts);
        book(c.kind, c.key, std::move(texts));
    }
    for (const auto& [id, o] : orders) {
        std::vector<std::string> texts;
        namesInText(id, texts);
        for (const std::string* t : {&o.buyer, &o.guideUid, &o.refundDay}) namesInText(*t, texts);
        if (o.settledUnread) namesInJson(o.settled, texts);
        else namesInText(o.settled, texts);
        for (const KeptValue* k : {&o.record, &o.insured, &o.coupons, &o.comments, &o.dates, &o.payments, &o.policy, &o.refundQuote})
            if (!k->held())
                namesIn(k->value(), texts);
            else
                namesInJson(k->text(), texts);
        book("orders", id, std::move(texts));
    }
    for (const auto& [key, row] : guideDays) {
        std::vector<std::string> texts;
        namesInText(key, texts);
        for (const std::string* t : {&row.order, &row.day, &row.guide}) namesInText(*t, texts);  // as a reading of its value lists them
        book("guideDays", key, std::move(texts));
    }
    for (const auto& [name, u] : uploads) bookUpload(name, nullptr, &u);
}

std::string SampleWorld::newUploadName(const std::string& uid, const std::string& suffix) {
    for (int tries = 0;; ++tries) {
        // A noise given that keeps repeating itself gives way to the system's.
        const std::string noise = uploadNoise && tries < 3 ? uploadNoise() : plat::randomDigits(20);
        const std::string name = "u" + uid + "_" + noise + "." + suffix;
        if (!uploads.count(name) && !hasUpload(name) && !unreadable("uploads", name)) return name;
    }
}

void SampleWorld::keepAsDocument(const std::string& name) {
    if (auto it = uploads.find(name); it != uploads.end()) it->second.document = true;
}

bool SampleWorld::mayShowUpload(const std::string& name, const std::string& uid) const {
    const auto it = uploads.find(name);
    return it == uploads.end() || !it->second.document || (!uid.empty() && it->second.owner == uid);
}

void SampleWorld::endUploads(const std::string& uid, uint64_t reserved,
                             const std::vector<std::pair<std::string, uint64_t>>& written) {
    auto it = reserved_.find(uid);
    if (it != reserved_.end()) {
        it->second -= std::min(it->second, reserved);
        if (it->second == 0) reserved_.erase(it);
    }
    for (const auto& [name, size] : written) uploads[name] = {uid, size, plat::currentDate()};
}

void SampleWorld::recordKeptUploads() {
    const std::string dir = keptUploads();
    if (dir.empty()) return;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statError;
        if (uploads.count(name) || !plainName(name) || plat::looksLikeTemporary(name) ||
            !it->is_regular_file(statError) || it->is_symlink(statError))
            continue;
        // "/fs/upload" names each file "u<uid>_<noise>.<suffix>".
        const size_t underscore = name.find('_');
        if (name[0] != 'u' || underscore == std::string::npos || underscore < 2) continue;
        const std::string uid = name.substr(1, underscore - 1);
        if (!std::all_of(uid.begin(), uid.end(), [](unsigned char c) { return std::isdigit(c); })) continue;
        const auto size = it->file_size(statError);
        uploads[name] = {uid, statError ? 0 : uint64_t(size), plat::currentDate()};
    }
}

SampleWorld::~SampleWorld() {
    checkStoreAtEnd();
    if (uploadFolder_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(uploadFolder_, ec);
}

// ---- the messaging relay's ----------------------------------------------------

std::vector<Value> SampleWorld::relayHistoryOf(const std::string& account) const {
    std::vector<const std::pair<const std::string, Value>*> found = relayHistory.where(0, account);
    for (auto* m : relayHistory.where(1, account))
        if ((*m).second["from"].stringValue() != account) found.push_back(m);  // to oneself: once
    std::sort(found.begin(), found.end(), [](auto* x, auto* y) { return x->first < y->first; });
    std::vector<Value> out;
    out.reserve(found.size());
    for (auto* m : found) out.push_back(m->second);
    return out;
}

std::string SampleWorld::relayKey(int64_t n) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016lld", static_cast<long long>(std::max<int64_t>(0, n)));
    return buf;
}

std::vector<std::string> SampleWorld::unreadableKeys(const char* kind) const {
    std::vector<std::string> keys;
    for (auto it = unreadable_.lower_bound({kind, std::string()}); it != unreadable_.end() && it->first == kind; ++it)
        keys.push_back(it->second);
    return keys;
}

bool SampleWorld::keepsRelay() const {
    return !relaySessions.empty() || !relayEvents.empty() || !relaySeqs.empty() || !relayFiles.empty() ||
           !relaySent.empty() || !relayHistory.empty();
}

// ---- keeping it -------------------------------------------------------------

Value SampleWorld::accountValue(const WorldAccount& a) {
    return Value::object({{"phone", a.phone},
                          {"phoneType", a.phoneType},
                          {"passwordMd5", a.passwordMd5},
                          {"user", a.user},
                          {"services", a.services},
                          {"favouriteLines", strings(a.favouriteLines)},
                          {"coupons", a.coupons},
                          {"signedInDay", a.signedInDay},
                          {"points", a.points}});
}

Value SampleWorld::sessionValue(const WorldSession& s) {
    return Value::object({{"uid", s.uid},
                          {"purpose", s.purpose},
                          {"phone", s.phone},
                          {"phoneType", s.phoneType},
                          {"verified", s.verified},
                          {"made", static_cast<long long>(s.made)},
                          {"lastUsed", s.lastUsed},
                          {"codeSent", s.codeSent}});
}

Value SampleWorld::orderValue(const WorldOrder& o) {
    // Its members are distinct: appended, not looked up one by one (every start walks every order).
    Value::Object m;
    m.reserve(14);
    m.emplace_back("buyer", o.buyer);
    m.emplace_back("guideUid", o.guideUid);
    // What is still kept as text is read for this alone, not kept read.
    m.emplace_back("record", o.record.copy());
    m.emplace_back("insured", o.insured.copy());
    m.emplace_back("coupons", o.coupons.copy());
    m.emplace_back("comments", o.comments.copy());
    m.emplace_back("dates", o.dates.copy());
    m.emplace_back("payments", o.payments.copy());
    m.emplace_back("policy", o.policy.copy());
    m.emplace_back("refundQuote", o.refundQuote.copy());
    // One that cannot be read goes back as it was kept.
    const bool dayUnread = o.unread & WorldOrder::kRefundDayUnread;
    m.emplace_back("refundDay", !dayUnread ? Value(o.refundDay) : Value::parse(o.refundDay).value_or(Value()));
    m.emplace_back("settled", !o.settledUnread ? Value(o.settled) : Value::parse(o.settled).value_or(Value()));
    for (const char* key : {"sample", "lapsed"}) m.emplace_back(key, keptFlagToStore(o, key));
    return Value(std::move(m));
}

Value SampleWorld::uploadValue(const WorldUpload& u) {
    return Value::object(
        {{"owner", u.owner}, {"size", static_cast<long long>(u.size)}, {"at", u.at}, {"document", u.document}});
}

template <class F>
void SampleWorld::eachCollection(F&& f) {
    f(accounts), f(sessions), f(orders), f(itineraries), f(busyDays), f(applications), f(usedCodes), f(seeded);
    f(counters), f(uploads), f(offers), f(lines), f(lineEdits), f(lineTags), f(lineSpots), f(guideProfiles);
    f(guideSubmissions), f(customPolicies), f(guides);
    f(relaySessions), f(relayEvents), f(relaySeqs), f(relayFiles), f(relaySent), f(relayHistory);
    f(insuredPersons), f(guideTags), f(guideDays);
    f(freeTravelLines), f(moments), f(guestMessages), f(talkedWith), f(guideLikes), f(travelDemands);
    f(mallReviews);
    f(weChatTokens);
    f(noticeOutbox);
}

template <class F>
void SampleWorld::eachCollection(F&& f) const {
    const_cast<SampleWorld*>(this)->eachCollection([&](const auto& c) { f(c); });
}

Value SampleWorld::toValue() const {
    Value acc = Value::array();
    for (const auto& [uid, a] : accounts) acc.push(accountValue(a));
    // Each section's keys are distinct: appended, not looked up one by one.
    auto section = [](const auto& records, auto toValue) {
        Value v = Value::object();
        auto& members = v.mutableMembers();
        for (const auto& [k, x] : records) members.emplace_back(k, toValue(x));
        return v;
    };
    Value count = Value::object();
    for (const auto& [k, n] : counters) count.mutableMembers().emplace_back(k, static_cast<long long>(n));
    Value relaySeqsValue = Value::object();
    for (const auto& [k, n] : relaySeqs) relaySeqsValue.mutableMembers().emplace_back(k, static_cast<long long>(n));
    // The sample's guides come from the sample each run; the guides approved here are kept.
    Value madeGuides = Value::array();
    for (const auto& g : guides.items())
        if (!isSampleGuide(g["uid"].stringValue())) madeGuides.push(g);
    return Value::object({{"version", 1},
                          {"host", host_},
                          {"accounts", acc},
                          {"sessions", section(sessions, &sessionValue)},
                          {"orders", section(orders, &orderValue)},
                          {"itineraries", mapValue(itineraries)},
                          {"busyDays", mapValue(busyDays)},
                          {"applications", mapValue(applications)},
                          {"usedCodes", strings({usedCodes.begin(), usedCodes.end()})},
                          {"seeded", strings({seeded.begin(), seeded.end()})},
                          {"counters", count},
                          {"uploads", section(uploads, &uploadValue)},
                          {"offers", mapValue(offers)},
                          {"lines", lines.value()},
                          {"lineEdits", mapValue(lineEdits)},
                          {"lineTags", mapValue(lineTags)},
                          {"lineSpots", mapValue(lineSpots)},
                          {"guideProfiles", mapValue(guideProfiles)},
                          {"guideSubmissions", mapValue(guideSubmissions)},
                          {"customPolicies", mapValue(customPolicies)},
                          {"guides", madeGuides},
                          {"relaySessions", mapValue(relaySessions)},
                          {"relayEvents", mapValue(relayEvents)},
                          {"relaySeqs", relaySeqsValue},
                          {"relayFiles", mapValue(relayFiles)},
                          {"relaySent", mapValue(relaySent)},
                          {"relayHistory", mapValue(relayHistory)},
                          {"insuredPersons", mapValue(insuredPersons)},
                          {"guideTags", mapValue(guideTags)},
                          {"guideDays", section(guideDays, &ledgerValue)},
                          {"freeTravelLines", mapValue(freeTravelLines)},
                          {"moments", mapValue(moments)},
                          {"guestMessages", mapValue(guestMessages)},
                          {"talkedWith", mapValue(talkedWith)},
                          {"guideLikes", mapValue(guideLikes)},
                          {"travelDemands", mapValue(travelDemands)},
                          {"mallReviews", mapValue(mallReviews)},
                          {"weChatTokens", mapValue(weChatTokens)},
                          {"noticeOutbox", mapValue(noticeOutbox)}});
}

void SampleWorld::fromValue(const Value& v) {
    std::vector<WorldAccount> kept;
    std::set<std::string> uids;
    for (const auto& a : v["accounts"].items()) {
        const std::string uid = a["user"]["uid"].stringValue();
        if (!a.isObject() || !a["user"].isObject()) continue;
        // Each account is kept under its uid: one without, or a second of the same, cannot be.
        if (uid.empty() || !uids.insert(uid).second) {
            std::fprintf(stderr, "sample server: an earlier account with %s uid is left out\n",
                         uid.empty() ? "no" : ("the repeated " + uid).c_str());
            continue;
        }
        WorldAccount acc;
        acc.phone = a["phone"].stringValue();
        acc.phoneType = a["phoneType"].stringValue();
        acc.passwordMd5 = a["passwordMd5"].stringValue();
        acc.user = a["user"];
        acc.services = a["services"];
        for (const auto& f : a["favouriteLines"].items()) acc.favouriteLines.push_back(f.stringValue());
        if (a["coupons"].isArray()) acc.coupons = a["coupons"];
        acc.signedInDay = a["signedInDay"].stringValue();
        acc.points = static_cast<int>(std::clamp<int64_t>(a["points"].intValue(), INT_MIN, INT_MAX));
        kept.push_back(std::move(acc));
    }
    // A store without one readable account keeps the sample's own.
    if (!kept.empty()) {
        accounts.clear();
        for (auto& acc : kept) accounts.push_back(std::move(acc));
    }
    for (const auto& [id, s] : v["sessions"].members()) {
        if (!s.isObject()) continue;
        WorldSession& w = sessions[id];
        w.uid = s["uid"].stringValue();
        w.purpose = s["purpose"].stringValue();
        w.phone = s["phone"].stringValue();
        w.phoneType = s["phoneType"].stringValue();
        w.verified = s["verified"].boolValue();
        w.made = s["made"].intValue();
        w.lastUsed = s["lastUsed"].doubleValue();
        w.codeSent = s["codeSent"].doubleValue();
    }
    for (const auto& [id, o] : v["orders"].members()) {
        if (!o.isObject() || !o["record"].isObject()) continue;
        WorldOrder& w = orders.take(id);
        w.buyer = o["buyer"].stringValue();
        w.guideUid = o["guideUid"].stringValue();
        w.record = o["record"];
        for (auto [key, field] : {std::pair{"insured", &w.insured}, {"comments", &w.comments}})
            if (o[key].isArray()) *field = o[key];
        // As orderOfText: what a path reads stays as kept, read or not (KeptOrder).
        for (auto [key, field] : {std::pair{"dates", &w.dates}, {"coupons", &w.coupons}, {"payments", &w.payments},
                                  {"policy", &w.policy}, {"refundQuote", &w.refundQuote}})
            if (!o[key].isNull()) *field = o[key];
        for (const char* key : {"settled", "sample", "lapsed", "refundDay"}) readKeptTopMember(w, key, o[key]);
    }
    for (const auto& [k, x] : v["itineraries"].members()) itineraries[k] = x;
    for (const auto& [k, x] : v["busyDays"].members())
        if (x.isArray()) busyDays[k] = x;
    for (const auto& [k, x] : v["applications"].members()) applications[k] = x;
    for (const auto& c : v["usedCodes"].items()) usedCodes.insert(c.stringValue());
    for (const auto& c : v["seeded"].items()) seeded.insert(c.stringValue());
    for (const auto& [k, n] : v["counters"].members()) counters[k] = n.intValue();
    for (const auto& [name, u] : v["uploads"].members())
        if (u.isObject() && !u["owner"].stringValue().empty() && plainName(name))
            uploads[name] = {u["owner"].stringValue(), uint64_t(std::max<int64_t>(0, u["size"].intValue())),
                             u["at"].doubleValue(), u["document"].boolValue()};
    // A store from before the offerings were kept starts from the sample's.
    if (v["offers"].isObject()) {
        offers.clear();
        for (const auto& [k, x] : v["offers"].members())
            if (x.isArray()) offers[k] = x;
    }
    if (v["lines"].isArray()) {
        Value kept = Value::array();
        for (const auto& l : v["lines"].items())
            if (l.isObject() && !l["id"].stringValue().empty()) kept.push(l);
        lines = kept;
    }
    for (auto [key, field] : {std::pair{"lineEdits", &lineEdits}, {"lineTags", &lineTags}, {"lineSpots", &lineSpots}})
        for (const auto& [k, x] : v[key].members())
            if (x.isObject() || x.isArray()) (*field)[k] = x;
    for (auto [key, field] : {std::pair{"guideProfiles", &guideProfiles}, {"guideSubmissions", &guideSubmissions}})
        for (const auto& [k, x] : v[key].members())
            if (x.isObject()) (*field)[k] = x;
    for (const auto& [k, x] : v["customPolicies"].members())
        if (x.isArray()) customPolicies[k] = x;
    for (const auto& g : v["guides"].items()) {
        const std::string uid = g["uid"].stringValue();
        if (g.isObject() && !uid.empty() && !isSampleGuide(uid) && !guide(uid)) guides.push(g);
    }
    // The messaging relay's.
    for (auto [key, field] : {std::pair{"relaySessions", &relaySessions}, {"relayEvents", &relayEvents},
                              {"relayFiles", &relayFiles}, {"relaySent", &relaySent}, {"relayHistory", &relayHistory}})
        for (const auto& [k, x] : v[key].members())
            if (x.isObject()) (*field)[k] = x;
    for (const auto& [k, n] : v["relaySeqs"].members())
        if (n.isNumber()) relaySeqs[k] = n.intValue();
    for (auto [key, field] : {std::pair{"insuredPersons", &insuredPersons}, {"guideTags", &guideTags}})
        for (const auto& [k, x] : v[key].members())
            if (x.isObject() && !x["owner"].stringValue().empty()) (*field)[k] = x;
    // A row of another shape is none: the start's check holds again what a live order holds.
    for (const auto& [k, x] : v["guideDays"].members())
        if (auto row = LedgerRow::read(x)) guideDays.take(k) = std::move(*row);
    for (auto [key, field] : {std::pair{"freeTravelLines", &freeTravelLines}, {"moments", &moments},
                              {"guestMessages", &guestMessages}, {"talkedWith", &talkedWith},
                              {"guideLikes", &guideLikes}, {"travelDemands", &travelDemands}})
        for (const auto& [k, x] : v[key].members())
            if (ownedWorkReadable(key, k, x)) field->take(k) = x;
    for (const auto& [k, x] : v["mallReviews"].members())
        if (mallReviewReadable(k, x)) mallReviews.take(k) = x;
    for (const auto& [k, x] : v["weChatTokens"].members())
        if (weChatTokenReadable(x)) weChatTokens.take(k) = x;
    for (const auto& [k, x] : v["noticeOutbox"].members())
        if (noticeReadable(x)) noticeOutbox.take(k) = x;
}

void SampleWorld::repairLoaded() {
    recordKeptUploads();
    // Each record is reached for a change only when its repair changes it.
    auto address = [&](Value& record, const char* key) {
        if (record[key].isString()) record.set(key, pictureAddress(record[key].stringValue()));
    };
    for (auto* kept : {&guideProfiles, &guideSubmissions})
        for (const auto& [uid, d] : *kept) {
            Value repaired = d;
            for (const char* k : {"icon", "present_photo", "fis_phote"}) address(repaired, k);
            if (repaired["album"].isArray()) {
                Value album = Value::array();
                for (const auto& p : repaired["album"].items()) album.push(pictureAddress(p.stringValue()));
                repaired.set("album", album);
            }
            if (!(repaired == d)) kept->find(uid)->second = repaired;
        }
    for (const auto& [uid, form] : applications) {
        if (!form.isObject()) continue;
        Value repaired = form;
        for (const char* k : {"realPic", "idcard"}) address(repaired, k);
        if (!(repaired == form)) applications.find(uid)->second = repaired;
    }
    std::vector<std::string> uids;
    for (const auto& [uid, a] : accounts) uids.push_back(uid);
    for (const auto& uid : uids) {
        const WorldAccount& a = *accounts.get(uid);
        Value user = a.user;
        address(user, "icon");
        if (!(user == a.user)) accounts.edit(uid)->user = user;
        const std::string status = a.user["guide_status"].stringValue();
        // Only an application approved makes a guide; a status that says
        // guide without one is no guide's.
        const Value* app = applications.get(uid);
        const bool approved = app && (*app)["status"].stringValue() == "11";
        if ((status == "11" || status == "21" || status == "22") && approved && !guide(uid)) makeGuide(*accounts.edit(uid));
    }
    const Value all = guides.value();
    for (const auto& g : all.items())
        if (!isSampleGuide(g["uid"].stringValue())) refreshGuide(g["uid"].stringValue());
    recordGivenRatings();
}

SampleWorld::RatingWriter SampleWorld::writerOf(const WorldOrder& o, const Value& r) {
    if (!r.isObject() || !r["com_createDate"].isString()) return RatingWriter::Person;
    const std::string words = r["com_content"].stringValue(), stars = r["com_level"].stringValue();
    const std::string pictures = r["com_imgs"].stringValue(), date = r["com_createDate"].stringValue();
    auto by = [](bool sample) { return sample ? RatingWriter::Sample : RatingWriter::Person; };
    // The current lists' rated trip (modules/OrdersSample.cpp): its two
    // pictures are the sample's own of that order, which no person can attach.
    if (!pictures.empty()) {
        const auto shown = plat::componentsSeparatedBy(pictures, ",");
        const std::string own = "/pic/comment/order" + o.record["id"].stringValue();
        return by(shown.size() == 2 && plat::hasSuffix(shown[0], own + "_1.jpg") &&
                  plat::hasSuffix(shown[1], own + "_2.jpg") && words == "导游很热情，接机准时，行程安排得很周到。" &&
                  stars == "4.5");
    }
    // The first screens' rated trips (modules/EarlierWorldSample.cpp), dated by the sample.
    const Value content = Value::parse(o.record["content"].stringValue()).value_or(Value());
    if (content["gameInfo"].count()) {
        // A line: thirty days after its booking, to the millisecond.
        const auto made = keptMadeAtMsOf(o);
        if (!made) return RatingWriter::Unknown;
        return by(date == std::to_string(*made + 30 * 86400000LL) && stars == "5" &&
                  words == "线路安排紧凑又不累，" + content["gameInfo"][size_t(0)]["name"].stringValue() + "值得推荐。");
    }
    // A guide's service: the midnight that starts the day after its last
    // day, in the zone of the run that made the order, which no record
    // names. Every zone's midnight of that day lies within -12:00 … +14:00
    // of the day's start in UTC, on a quarter hour; the run reading it may
    // be in any other zone.
    const auto days = keptHeldDaysOf(o);
    const auto travellers = keptTravellersOf(o);
    if (!days || days->empty() || !travellers) return RatingWriter::Unknown;
    static const DayKey kEpoch = *DayKey::read("19700101");
    const int64_t dayAfter = kEpoch.daysTo(days->back().plus(1)) * 86400;
    const auto ms = strictCount(std::string_view(date));
    const bool midnight = ms && date == std::to_string(*ms) && *ms % 1000 == 0 && [&] {
        const int64_t east = dayAfter - *ms / 1000;  // the offset whose midnight it is
        return east >= -12 * 3600 && east <= 14 * 3600 && east % 900 == 0;
    }();
    return by(midnight && stars == (*travellers > 1 ? "5" : "4.5") &&
              words == "向导" + o.record["realName"].stringValue() + "很热情，行程安排得很合理，带我们吃到了地道的本地菜。");
}

void SampleWorld::recordGivenRatings() {
    if (givenRatingsRecorded_) return;
    givenRatingsRecorded_ = true;
    std::vector<std::string> rated;
    for (const auto& [id, o] : orders)
        if (o.sample && o.buyer != kTravellerUid && o.comments.isArray() && o.comments.count()) rated.push_back(id);
    size_t given = 0, written = 0;
    for (const auto& id : rated) {
        const WorldOrder& o = *orders.get(id);
        Value comments = o.comments.copy();
        bool changed = false;
        for (size_t i = 0; i < comments.count(); ++i) {
            Value& r = comments.at(i);
            if (!r.isObject()) continue;
            const RatingWriter writer = writerOf(o, r);
            // Where the order cannot be read to tell, the mark stands (one
            // missing is public, as an earlier version showed it).
            const bool shown = writer == RatingWriter::Person || (writer == RatingWriter::Unknown && ratingPublic(r));
            if (const Value& mark = r["public"]; mark.isBool() && mark.boolValue() == shown) continue;
            r.set("public", shown);
            ++(shown ? written : given);
            changed = true;
        }
        if (changed) orders.edit(id)->comments = std::move(comments);
    }
    if (given || written)
        std::fprintf(stderr,
                     "sample server: %zu ratings the sample gave accounts' sample orders in an earlier run are "
                     "recorded as given (none is shown among a guide's reviews), and %zu ratings people wrote on "
                     "them as public\n",
                     given, written);
}

// The number index (kPhones) as read, and the texts of the accounts that
// cannot be read, by uid.
struct UnreadAccounts {
    std::map<std::string, Value> phones;  // number -> {"uid", "phoneType", "passwordMd5"}
    std::map<std::string, std::pair<std::string, std::string>> texts;  // as kept, and with the address read
};

namespace {

// Each account's number, kept apart from its record (number -> its uid,
// the number's country and its password's hash), so an account whose
// record is damaged is still known by its number. Written with every
// change of an account; derived, so one that cannot be read is written over.
constexpr const char* kPhones = "phones";
// Records set aside byte for byte once what they held was rebuilt
// ("accounts/<uid>" -> the text as it was): never read, never written over.
constexpr const char* kAside = "aside";

// The number index of an account written: its record is `account`.
bool putPhoneIndex(plat::Database& db, const std::string& uid, const Value& account);

// The form of the records: a kind ("orders", "accounts"…, "meta" for the
// store's own), a key within it (its own: an account's uid, an order's id…),
// and the record as JSON.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS records (kind TEXT NOT NULL, key TEXT NOT NULL, json TEXT NOT NULL, "
    "PRIMARY KEY (kind, key))";
const char* const kPut = "INSERT OR REPLACE INTO records (kind, key, json) VALUES (?, ?, ?)";
const char* const kDrop = "DELETE FROM records WHERE kind = ? AND key = ?";
const char* const kReadAll = "SELECT kind, key, json FROM records ORDER BY kind, key";
const char* const kScanAll = "SELECT kind, key, json FROM records";

// A store kept before its records had rowids: they move to a table that
// has them, once, as a page reader reads rows of such a table only, so a
// damaged page later costs no more than its own records. False when the
// move failed (the store is then used as it is).
bool giveRowids(plat::Database& db) {
    std::string sql;
    {
        auto st = db.prepare("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'records'");
        if (st.step()) sql = st.text(0);
    }
    std::transform(sql.begin(), sql.end(), sql.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (sql.find("WITHOUT ROWID") == std::string::npos) return true;
    const bool moved = db.exec("BEGIN IMMEDIATE") &&
                       db.exec("CREATE TABLE records_kept (kind TEXT NOT NULL, key TEXT NOT NULL, json TEXT NOT NULL, "
                               "PRIMARY KEY (kind, key))") &&
                       db.exec("INSERT INTO records_kept (kind, key, json) SELECT kind, key, json FROM records ORDER BY kind, key") &&
                       db.exec("DROP TABLE records") && db.exec("ALTER TABLE records_kept RENAME TO records") && db.commit();
    if (!moved && db.inTransaction()) db.rollback();
    return moved;
}

bool putPhoneIndex(plat::Database& db, const std::string& uid, const Value& account) {
    const std::string phone = account["phone"].stringValue();
    if (phone.empty()) return true;
    const Value index = Value::object({{"uid", uid},
                                       {"phoneType", account["phoneType"].stringValue()},
                                       {"passwordMd5", account["passwordMd5"].stringValue()}});
    return db.run(kPut, {std::string(kPhones), phone, index.toJson()});
}

// The server's own address in a record stands for whatever port it runs on:
// kept as the escape of "$" before "{host}", which the JSON writer never
// writes for a text (it writes "$" as it is), and made the address of the run
// that reads it. Other readers see "${host}". A store moves with the port and
// is never rewritten.
constexpr std::string_view kHostMark = "\\u0024{host}";
// The mark of stores before records were JSON throughout: a raw byte.
constexpr char kEarlierHostMark = '\x01';

// In one pass: a whole world's text can hold many addresses.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    size_t at = from.empty() ? std::string::npos : text.find(from);
    if (at == std::string::npos) return;
    std::string out;
    out.reserve(text.size());
    size_t done = 0;
    for (; at != std::string::npos; at = text.find(from, done)) {
        out.append(text, done, at - done).append(to);
        done = at + from.size();
    }
    out.append(text, done, std::string::npos);
    text = std::move(out);
}

// Where the mark is from `from` on: the system's search, as the texts of
// orders hold a backslash at each quote of the JSON within them.
size_t findHostMark(std::string_view text, size_t from) {
    if (from >= text.size()) return std::string::npos;
    const void* at = ::memmem(text.data() + from, text.size() - from, kHostMark.data(), kHostMark.size());
    return at ? size_t(static_cast<const char*>(at) - text.data()) : std::string::npos;
}

// The marks back to the address. A mark counts only where its backslash
// starts an escape: after an even run of backslashes (escaped ones), so a
// text that reads like the mark stays as it was.

// Given text with no mark, none is made: the text is used as it is.
std::string restoreHost(std::string_view text, const std::string& host) {
    size_t at = findHostMark(text, 0);
    std::string out;
    out.reserve(text.size());
    size_t done = 0;
    for (; at != std::string::npos; at = findHostMark(text, at + 1)) {
        size_t run = 0;
        while (at - run > 0 && text[at - run - 1] == '\\') ++run;
        if (run % 2) continue;
        out.append(text, done, at - done).append(host);
        done = at + kHostMark.size();
    }
    out.append(text.substr(done));
    return out;
}

constexpr std::string_view kGivenRatingsNote = "givenRatings";
// The round of that repair a note tells of. The first noted `true` and
// judged only unmarked ratings; a store it noted is judged again.
constexpr int64_t kGivenRatingsRound = 2;

// The store's own notes ("meta"): a world was made in it, the address
// its records were kept for, and the ratings earlier versions kept were
// judged by this round (SampleWorld::recordGivenRatings).
struct StoreNotes {
    bool read = false;  // false: the store could not be read
    bool made = false;
    bool givenRatings = false;
    // Its note is kept, in neither form a round wrote (`true`, a number): the
    // ratings were judged, by a round that cannot be told.
    bool givenRatingsUnread = false;
    std::string host;
};
void takeNote(StoreNotes& out, std::string_view key, std::string_view json) {
    if (key == "made") out.made = true;
    if (key == kGivenRatingsNote) {
        const Value round = Value::parse(json).value_or(Value());
        out.givenRatings = round.isNumber() && round.doubleValue() >= double(kGivenRatingsRound);
        out.givenRatingsUnread = !round.isNumber() && !(round.isBool() && round.boolValue());
    }
    if (key == "host") out.host = Value::parse(json).value_or(Value()).stringValue();
}

StoreNotes notesOf(plat::Database& db) {
    StoreNotes out;
    auto st = db.prepare("SELECT key, json FROM records WHERE kind = 'meta'");
    while (st.step()) takeNote(out, st.textView(0), st.textView(1));
    out.read = st.valid() && !st.failed();
    return out;
}

// The records a damaged store's readable pages still hold, its log's
// included, each (kind, key) once: its newest. `lost` says what could not
// be read.
struct SalvagedRecords {
    bool read = false;  // the file could be read at all
    std::map<std::pair<std::string, std::string>, std::string> rows;
    std::string lost;
};
SalvagedRecords salvageRecords(const std::string& path) {
    SalvagedRecords out;
    const plat::Salvage got = plat::salvageStore(path);
    if (!got.opened) {
        out.lost = "the file cannot be read";
        return out;
    }
    out.read = true;
    // The table's own rows win over rows of pages no readable root reaches
    // (which may be pages freed earlier), and of those the newest: a record
    // written again takes a new rowid.
    std::map<std::pair<std::string, std::string>, std::pair<bool, int64_t>> from;
    size_t shapeless = 0;
    for (const auto& row : got.rows) {
        const bool own = row.table == "records";
        if (!own && !row.table.empty()) continue;
        const auto* kind = row.values.size() == 3 ? std::get_if<std::string>(&row.values[0]) : nullptr;
        const auto* key = kind ? std::get_if<std::string>(&row.values[1]) : nullptr;
        const auto* json = key ? std::get_if<std::string>(&row.values[2]) : nullptr;
        if (!json) {
            shapeless += own;
            continue;
        }
        auto [at, fresh] = from.try_emplace({*kind, *key}, own, row.rowid);
        if (!fresh && (at->second.first > own || (at->second.first == own && at->second.second > row.rowid))) continue;
        at->second = {own, row.rowid};
        out.rows[{*kind, *key}] = *json;
    }
    // A store kept before its records had rowids holds them where a page reader reads none:
    // what SQLite itself still reads of it, up to its first damaged page.
    const bool anyOwn = std::any_of(from.begin(), from.end(), [](const auto& f) { return f.second.first; });
    plat::Database db;
    db.setQuiet(true);
    if (!anyOwn && db.openReadOnly(path)) {
        auto st = db.prepare(kReadAll);
        while (st.step()) out.rows[{std::string(st.textView(0)), std::string(st.textView(1))}] = std::string(st.textView(2));
    }
    std::string lost;
    if (!got.unreadablePages.empty()) {
        lost = "pages";
        for (size_t i = 0; i < got.unreadablePages.size(); ++i) lost += (i ? ", " : " ") + std::to_string(got.unreadablePages[i]);
        lost += " of " + std::to_string(got.pageCount) + " could not be read whole";
    }
    if (got.rowsLost + shapeless)
        lost += (lost.empty() ? "" : "; ") + std::to_string(got.rowsLost + shapeless) + " records on them could not be read";
    out.lost = lost;
    return out;
}

// A failure SQLite gives for a file whose pages are damaged (its words: the
// store's connection tells no code).
bool damagedCause(const std::string& cause) {
    return cause.find("malformed") != std::string::npos || cause.find("not a database") != std::string::npos;
}

// The name the store's file `was` is kept under once set aside as damaged ("" when none is).
std::string setAsideFileOf(const std::string& folder, const struct stat& was) {
    const std::string prefix = std::string(SampleWorld::kStoreFile) + ".broken-";
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        struct stat st {};
        if (name.rfind(prefix, 0) == 0 && ::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_dev == was.st_dev && st.st_ino == was.st_ino)
            return it->path().string();
    }
    return {};
}

// Each record of the store, in the order it is kept (by rowid: a walk of
// the table's pages, where the order of kind and key would look each row up
// through the key's index, several times slower), to `take` as SQLite
// holds it (of use until the next): a record is never held twice.
// False when the reading failed part way.
template <class Take>
bool eachRecord(plat::Database& db, Take&& take) {
    auto st = db.prepare(kScanAll);
    while (st.step()) take(st.textView(0), st.textView(1), st.textView(2));
    return st.valid() && !st.failed();
}

// Whether a record read has the shape its kind keeps: one of another shape
// is never taken for it, nor written over. A kind added names its shape here.
bool readableAs(const std::string& kind, const std::string& key, const Value& v) {
    auto objects = [](const Value& list) {
        return std::all_of(list.items().begin(), list.items().end(), [](const Value& x) { return x.isObject(); });
    };
    if (kind == "accounts") return v.isObject() && v["user"].isObject() && !v["user"]["uid"].stringValue().empty();
    if (kind == "orders") return v.isObject() && v["record"].isObject();
    if (kind == "lines") return v.isObject() && !v["id"].stringValue().empty();
    if (kind == "guides") return v.isObject() && !v["uid"].stringValue().empty();
    if (kind == "uploads") return v.isObject() && !v["owner"].stringValue().empty() && plainName(key);
    // An order's written days: one at least, each a day's record.
    if (kind == "itineraries") return v.isArray() && v.count() > 0 && objects(v);
    if (kind == "sessions" || kind == "applications" || kind == "guideProfiles" || kind == "guideSubmissions" ||
        kind == "lineEdits")
        return v.isObject();
    if (kind == "busyDays" || kind == "offers" || kind == "customPolicies" || kind == "listOrder" || kind == "lineTags" ||
        kind == "lineSpots")
        return v.isArray();
    if (kind == "usedCodes" || kind == "seeded") return v.isBool() && v.boolValue();
    if (kind == "counters") return v.isNumber();
    if (kind == "relaySeqs") return v.isNumber();
    if (kind.rfind("relay", 0) == 0) return v.isObject();
    if (kind == "insuredPersons" || kind == "guideTags") return v.isObject() && !v["owner"].stringValue().empty();
    if (kind == "guideDays") return LedgerRow::read(v).has_value();
    if (kind == "freeTravelLines" || kind == "moments" || kind == "guestMessages" || kind == "talkedWith" ||
        kind == "guideLikes" || kind == "travelDemands")
        return ownedWorkReadable(kind, key, v);
    if (kind == "weChatTokens") return weChatTokenReadable(v);
    if (kind == "noticeOutbox") return noticeReadable(v);
    if (kind == "mallReviews") return mallReviewReadable(key, v);
    return true;
}

// The world's own books: its sequences and the order of its lists. One
// whose record cannot be read goes on under a key of its own, "<name>#2" (or
// the first after it that is not such a record), and a start reads it from
// the first of those it can read (KeptRecords): what it numbers or orders is
// never refused for it, and the record is never written over.
bool isBook(std::string_view kind) { return kind == "counters" || kind == "listOrder"; }
std::string bookKey(const std::string& name, int n) { return n < 2 ? name : name + "#" + std::to_string(n); }
// The name a book's key keeps it under: the key without its "#<n>".
std::string bookName(const std::string& key) {
    const size_t hash = key.rfind('#');
    if (hash == std::string::npos || key.size() - hash < 2 || key.size() - hash > 9) return key;
    for (size_t i = hash + 1; i < key.size(); ++i)
        if (key[i] < '0' || key[i] > '9') return key;
    const std::string name = key.substr(0, hash);
    return bookKey(name, std::stoi(key.substr(hash + 1))) == key ? name : key;
}

// What reading the records found besides the world.
struct RowsRead {
    std::set<std::pair<std::string, std::string>> unreadable;
    UnreadAccounts accounts;
    std::vector<std::string> positionKeys;  // accounts kept by position, as before uids keyed them
    bool earlierForm = false;               // rows of that form, or with the raw address mark
};

// An order kept as its text (KeptValue.h), from the outline of a text
// readableAs takes for an order: each member as fromValue reads it, the
// texts copied out of the record's.
WorldOrder orderOfText(const Value::Outline& shape) {
    WorldOrder w;
    auto scalar = [](const Value::Outline::Member& m) { return KeptValue::readChecked(m.text); };
    auto kept = [](const Value::Outline::Member& m) { return KeptValue::fromText(m.text, m.type, m.count); };
    for (const auto& m : shape.members) {
        const std::string_view k = m.key;
        if (k == "buyer"sv) w.buyer = scalar(m).stringValue();
        else if (k == "guideUid"sv) w.guideUid = scalar(m).stringValue();
        else if (k == "record"sv) w.record = KeptValue::fromText(m.text, m.type, m.count, &WorldOrder::kRecordStartKeys, &shape.inner);
        else if (k == "insured"sv && m.type == Value::Type::Array) w.insured = kept(m);
        else if (k == "comments"sv && m.type == Value::Type::Array) w.comments = kept(m);
        // Days, coupons, hand-offs, a policy or a quote kept as anything but
        // their kind stay as they are: ones that cannot be read (KeptOrder), never none.
        else if (k == "coupons"sv && m.type != Value::Type::Null) w.coupons = kept(m);
        else if (k == "dates"sv && m.type != Value::Type::Null) w.dates = kept(m);
        else if (k == "payments"sv && m.type != Value::Type::Null) w.payments = kept(m);
        else if (k == "policy"sv && m.type != Value::Type::Null) w.policy = kept(m);
        else if (k == "refundQuote"sv && m.type != Value::Type::Null) w.refundQuote = kept(m);
        else if (k == "settled"sv) {
            readKeptSettled(w, m.type, [&] { return scalar(m); }, [&] { return std::string(m.text); });
        } else if (k == "sample"sv || k == "lapsed"sv || k == "refundDay"sv) {
            // The usual forms are read at no parse.
            if (k != "refundDay"sv && m.text == "false") continue;
            if (k != "refundDay"sv && m.text == "true") (k == "sample"sv ? w.sample : w.lapsed) = true;
            else readKeptTopMember(w, k, scalar(m));
        }
    }
    return w;
}

// The records as one world in the shape of an earlier run's "world.json",
// taken one at a time as the store gives them (take), then made one (world).
// Given `orders`, the order records go there, kept as their text, and not
// into the world; given `ledger`, the ledger's rows go there, as their fields.
class KeptRecords {
public:
    KeptRecords(std::string host, RowsRead* found = nullptr, std::map<std::string, WorldOrder>* orders = nullptr,
                std::map<std::string, LedgerRow>* ledger = nullptr)
        : host_(std::move(host)), found_(found), orders_(orders), ledger_(ledger) {}

    void take(std::string_view kindText, std::string_view keyText, std::string_view stored) {
        if (kindText == "meta") return;
        const std::string kind(kindText), key(keyText);
        // The text as kept, unless a mark in it stands for the address.
        std::string restored;
        std::string_view json = stored;
        const bool earlier = json.find(kEarlierHostMark) != std::string_view::npos;
        if (earlier) {
            restored = std::string(json);
            replaceAll(restored, std::string(1, kEarlierHostMark), host_);
            json = restored;
        }
        if (findHostMark(json, 0) != std::string_view::npos) {
            restored = restoreHost(json, host_);
            json = restored;
        }
        if (orders_ && kind == "orders") {
            // Read as readableAs reads an order, without building it.
            const bool readable = Value::outline(json, &shape_, {}, "record") && shape_.type == Value::Type::Object &&
                                  std::any_of(shape_.members.begin(), shape_.members.end(), [](const auto& m) {
                                      return m.key == "record" && m.type == Value::Type::Object;
                                  });
            if (!readable) {
                unreadable(kind, key);
            } else {
                if (found_ && earlier) found_->earlierForm = true;
                orders_->emplace_hint(orders_->end(), key, orderOfText(shape_));
            }
            return;
        }
        if (ledger_ && kind == "guideDays") {
            auto row = LedgerRow::read(json, &shape_);
            if (!row) {
                unreadable(kind, key);
            } else {
                if (found_ && earlier) found_->earlierForm = true;
                ledger_->emplace_hint(ledger_->end(), key, std::move(*row));
            }
            return;
        }
        if (kind == kPhones) {
            auto index = Value::parse(json);
            if (found_ && index && index->isObject() && (*index)["uid"].isString() &&
                !(*index)["uid"].stringValue().empty())
                found_->accounts.phones.emplace(key, std::move(*index));
            return;
        }
        if (kind == kAside) {
            if (found_) found_->unreadable.insert({kind, key});
            return;
        }
        auto parsed = Value::parse(json);
        if (!parsed || !readableAs(kind, key, *parsed)) {
            if (found_ && kind == "accounts") found_->accounts.texts[key] = {std::string(stored), std::string(json)};
            unreadable(kind, key);
            if (isBook(kind)) unreadBooks_.insert({kind, key});
            return;
        }
        if (kind == "accounts") {
            std::string uid = (*parsed)["user"]["uid"].stringValue();
            accountRows_.push_back({key, std::move(uid), std::move(*parsed), earlier});
            return;
        }
        if (found_ && earlier) found_->earlierForm = true;
        if (kind == "lines" || kind == "guides") {
            listed_[kind].emplace(key, std::move(*parsed));
        } else if (isBook(kind)) {
            books_[kind].emplace(key, std::move(*parsed));
        } else if (kind == "usedCodes" || kind == "seeded") {
            auto [it, fresh] = sections_.try_emplace(kind, Value::array());
            it->second.push(key);
        } else {
            auto [it, fresh] = sections_.try_emplace(kind, Value::object());
            it->second.mutableMembers().emplace_back(key, std::move(*parsed));
        }
    }

    Value world() {
        // Each book from the first of its keys that can be read, past those that cannot.
        for (auto& [kind, rows] : books_) {
            std::set<std::string> names;
            for (const auto& [key, book] : rows) names.insert(bookName(key));
            for (const auto& name : names)
                for (int n = 1;; ++n) {
                    const std::string key = bookKey(name, n);
                    if (auto row = rows.find(key); row != rows.end()) {
                        if (kind == "listOrder") {
                            orderOf_[name] = std::move(row->second);
                        } else {
                            auto [it, fresh] = sections_.try_emplace(kind, Value::object());
                            it->second.mutableMembers().emplace_back(name, std::move(row->second));
                        }
                        break;
                    }
                    if (!unreadBooks_.count({kind, key})) break;
                }
        }
        books_.clear();
        Value v = Value::object();
        v.set("host", host_);
        // A uid is one account's alone: a row under another key is taken (the
        // earlier form kept accounts by position) only while no row holds it
        // under its own, and a second such row is not taken either.
        std::set<std::string> uids;
        for (const auto& a : accountRows_)
            if (a.key == a.uid) uids.insert(a.uid);
        for (auto& a : accountRows_) {
            if (a.key != a.uid && !uids.insert(a.uid).second) {
                unreadable("accounts", a.key);
                continue;
            }
            if (found_ && (a.earlier || a.key != a.uid)) found_->earlierForm = true;
            if (found_ && a.key != a.uid) found_->positionKeys.push_back(a.key);
            auto [it, fresh] = sections_.try_emplace("accounts", Value::array());
            it->second.push(std::move(a.account));
        }
        for (const char* kind : {"lines", "guides"})
            if (listed_.count(kind) || orderOf_.count(kind)) sections_[kind] = RecordList::assemble(listed_[kind], orderOf_[kind]);
        auto& members = v.mutableMembers();
        for (auto& [kind, section] : sections_) members.emplace_back(kind, std::move(section));
        sections_.clear();
        return v;
    }

private:
    void unreadable(const std::string& kind, const std::string& key) {
        std::fprintf(stderr, "sample server: the kept record %s/%s cannot be read; it is left as it is\n", kind.c_str(),
                     key.c_str());
        if (found_) found_->unreadable.insert({kind, key});
    }

    std::string host_;
    RowsRead* found_;
    std::map<std::string, WorldOrder>* orders_;
    std::map<std::string, LedgerRow>* ledger_;
    std::map<std::string, Value> sections_;
    std::map<std::string, std::map<std::string, Value>> listed_;
    std::map<std::string, Value> orderOf_;
    std::map<std::string, std::map<std::string, Value>> books_;  // kind -> key -> as read
    std::set<std::pair<std::string, std::string>> unreadBooks_;
    // Accounts are taken once every row is read: the one kept under its own
    // uid is the account, whatever copy another key holds.
    struct AccountRow {
        std::string key;
        std::string uid;
        Value account;
        bool earlier;
    };
    std::vector<AccountRow> accountRows_;
    Value::Outline shape_;  // one for every record outlined: its room is reused
};

// The value of the first member named `key` in a damaged record's text
// whose own text still reads (a text or a number), from `from` on; none when
// none does.
std::optional<Value> memberStillRead(std::string_view text, std::string_view key, size_t from = 0) {
    const std::string name = "\"" + std::string(key) + "\":";
    for (size_t at = text.find(name, from); at != std::string_view::npos; at = text.find(name, at + 1)) {
        size_t v = at + name.size();
        while (v < text.size() && text[v] == ' ') ++v;
        if (v >= text.size()) return std::nullopt;
        size_t end = v;
        if (text[v] == '"') {
            for (end = v + 1; end < text.size() && text[end] != '"'; ++end)
                if (text[end] == '\\') ++end;
            if (end >= text.size()) continue;
            ++end;
        } else {
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
        }
        if (end == v) continue;
        if (auto read = Value::parse(text.substr(v, end - v)); read && (read->isString() || read->isNumber())) return read;
    }
    return std::nullopt;
}

// The first member named `key` whose whole value (an object or an array,
// `open` to `close`) still reads in a damaged record's text.
std::optional<Value> partStillRead(std::string_view text, std::string_view key, char open, char close) {
    const std::string name = "\"" + std::string(key) + "\":";
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const size_t v = at + name.size();
        if (v >= text.size() || text[v] != open) continue;
        for (size_t end = text.find(close, v); end != std::string_view::npos; end = text.find(close, end + 1))
            if (auto read = Value::parse(text.substr(v, end - v + 1)); read && (read->isObject() || read->isArray()))
                return read;
    }
    return std::nullopt;
}

bool md5Shaped(const std::string& s) {
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

void SampleWorld::rebuildUnreadAccounts(const UnreadAccounts& found, std::vector<std::array<std::string, 3>>& aside) {
    std::vector<std::string> uids;
    for (auto it = unreadable_.lower_bound({"accounts", std::string()}); it != unreadable_.end() && it->first == "accounts"; ++it)
        uids.push_back(it->second);
    for (const auto& uid : uids) {
        auto textOf = found.texts.find(uid);
        const std::string kept = textOf == found.texts.end() ? std::string() : textOf->second.first;
        const std::string text = textOf == found.texts.end() ? std::string() : textOf->second.second;
        auto textMember = [&](std::string_view key) {
            auto v = memberStillRead(text, key);
            return v && v->isString() ? v->stringValue() : std::string();
        };
        auto phoneTaken = [this](const std::string& p) { return std::as_const(*this).accountByPhone(p) != nullptr; };
        // What its number index holds, else what of its text still reads.
        std::string phone, phoneType, password;
        for (const auto& [number, index] : found.phones)
            if (index["uid"].stringValue() == uid && !phoneTaken(number)) {
                phone = number;
                phoneType = index["phoneType"].stringValue();
                password = index["passwordMd5"].stringValue();
            }
        // A second copy of a readable account (under another key) is no account lost.
        if (phone.empty() && textOf == found.texts.end()) continue;
        if (phone.empty()) {
            // Taken from the text only where both its copies (its own, its profile's) still agree.
            phone = textMember("phone");
            if (phone != textMember("user_id") || phoneTaken(phone)) phone.clear();
        }
        if (phone.empty()) {
            std::fprintf(stderr, "sample server: the account %s cannot be read, nor its number told\n", uid.c_str());
            continue;
        }
        if (phoneType.empty()) phoneType = textMember("phoneType");
        if (password.empty()) password = textMember("passwordMd5");
        if (accounts.contains(uid) || phoneType.empty() || !md5Shaped(password)) {
            // No password is made up for it: it cannot be signed into, and its number stays its own.
            heldUnread_[phone] = Value::object({{"uid", uid}, {"phoneType", phoneType}});
            std::fprintf(stderr,
                         "sample server: the account %s of number %s cannot be read nor rebuilt (its password is not "
                         "known); it cannot be signed into and its number is given to no other\n",
                         uid.c_str(), phone.c_str());
            continue;
        }
        WorldAccount a;
        a.phone = phone;
        a.phoneType = phoneType;
        a.passwordMd5 = password;
        a.user = newAccountUser(uid, phone, phoneType, "用户" + phone.substr(phone.size() > 4 ? phone.size() - 4 : 0));
        // What of its profile still reads; its number, uid and messaging id are known.
        size_t restored = 0;
        const size_t userAt = text.find("\"user\":");
        if (auto user = partStillRead(text, "user", '{', '}'); user && (*user)["uid"].stringValue() == uid) {
            for (const auto& [key, v] : user->members())
                if (key != "uid" && key != "user_id" && key != "phoneType" && key != "hx_id") {
                    a.user.set(key, v);
                    ++restored;
                }
        } else if (userAt != std::string::npos) {
            for (const char* key : {"nickName", "icon", "realName", "card_num", "birthDate", "sex", "major", "address",
                                    "guide_status", "accType", "area_city", "pasp_stat", "pasp_time", "alipay_account"})
                if (auto v = memberStillRead(text, key, userAt); v && v->isString()) {
                    a.user.set(key, v->stringValue());
                    ++restored;
                }
        }
        auto services = partStillRead(text, "services", '{', '}');
        a.services = services ? *services : newAccountServices();
        if (auto coupons = partStillRead(text, "coupons", '[', ']')) a.coupons = *coupons;
        if (auto lines = partStillRead(text, "favouriteLines", '[', ']'))
            for (const auto& l : lines->items())
                if (l.isString()) a.favouriteLines.push_back(l.stringValue());
        if (auto v = memberStillRead(text, "points"); v && v->isNumber() && v->intValue() >= 0 && v->intValue() <= INT_MAX)
            a.points = int(v->intValue());
        a.signedInDay = textMember("signedInDay");
        aside.push_back({kAside, "accounts/" + uid, Value(kept).toJson()});
        unreadable_.erase({"accounts", uid});
        unreadable_.insert({kAside, "accounts/" + uid});
        accounts.push_back(std::move(a));
        std::fprintf(stderr,
                     "sample server: the account %s of number %s cannot be read; it is rebuilt from its number and "
                     "password kept apart and %zu fields of its profile that still read (its record as it was is "
                     "kept aside)\n",
                     uid.c_str(), phone.c_str(), restored);
    }
}

std::optional<Value> SampleWorld::readKept(const std::string& folder) {
    const std::string path = folder + "/" + kStoreFile;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    plat::Database db;
    if (!db.open(path)) return std::nullopt;
    const StoreNotes notes = notesOf(db);
    if (!notes.read) return std::nullopt;
    KeptRecords kept(notes.host);
    if (!eachRecord(db, [&](auto kind, auto key, auto json) { kept.take(kind, key, json); })) return std::nullopt;
    return kept.world();
}

RecordChanges SampleWorld::changes() const {
    RecordChanges out;
    eachCollection([&](const auto& c) { c.collect(out); });
    return out;
}

RecordChanges SampleWorld::everything() const {
    RecordChanges out;
    eachCollection([&](const auto& c) { c.collectAll(out); });
    return out;
}

void SampleWorld::settle() {
    eachCollection([](auto& c) { c.settle(); });
}

void SampleWorld::settleAll() {
    eachCollection([](auto& c) { c.settleAll(); });
}

bool SampleWorld::write(const RecordChanges& changes, bool whole, const std::vector<std::array<std::string, 3>>& carried,
                        bool onlyThese) {
    lastCause_.clear();
    if (!db_) {
        lastCause_ = "no store open";
        return false;
    }
    auto fail = [&](std::string cause) {
        lastCause_ = std::move(cause);
        // SQLite ends the transaction itself on some failures (a full disk).
        if (db_->inTransaction()) db_->rollback();
        return false;
    };
    // Taken at once: a store another process holds fails here, before anything is written.
    if (!db_->exec("BEGIN IMMEDIATE")) return fail(db_->lastError());
    if (onlyThese && !db_->exec("DELETE FROM records")) return fail(db_->lastError());
    const std::string mark(kHostMark);
    for (const auto& c : changes) {
        // A book goes on past its records that cannot be read.
        std::string key = c.key;
        if (isBook(c.kind))
            for (int n = 2; unreadable_.count({c.kind, key}); ++n) key = bookKey(c.key, n);
        // A record kept that cannot be read is never written over.
        if (unreadable_.count({c.kind, key})) {
            if (whole) continue;
            return fail("the kept record " + c.kind + "/" + c.key + " cannot be read and is not written over");
        }
        bool ok;
        if (c.value) {
            std::string text = c.value->toJson();
            if (!host_.empty()) replaceAll(text, host_ + "/", mark + "/");
            ok = db_->run(kPut, {c.kind, key, std::move(text)});
            if (ok && c.kind == "accounts") ok = putPhoneIndex(*db_, key, *c.value);
        } else {
            ok = db_->run(kDrop, {c.kind, key});
        }
        if (!ok) return fail(db_->lastError());
    }
    for (const auto& [kind, key, json] : carried)
        if (!db_->run(kPut, {kind, key, json})) return fail(db_->lastError());
    // The numbers of the accounts that cannot be read stay theirs in a store written anew.
    if (whole)
        for (const auto& [phone, index] : heldUnread_)
            if (!db_->run(kPut, {std::string(kPhones), phone, index.toJson()})) return fail(db_->lastError());
    // The store is whole, and the address its records were last read with (readKept).
    if (whole && !db_->run(kPut, {std::string("meta"), std::string("made"), std::string("true")}))
        return fail(db_->lastError());
    if (whole && !host_.empty() && !db_->run(kPut, {std::string("meta"), std::string("host"), Value(host_).toJson()}))
        return fail(db_->lastError());
    // The world written whole has had its ratings recorded (at this run's
    // start); a note that cannot be read stays as it is.
    if (whole && givenRatingsRecorded_ && !unreadable_.count({"meta", std::string(kGivenRatingsNote)}) &&
        !db_->run(kPut, {std::string("meta"), std::string(kGivenRatingsNote), std::to_string(kGivenRatingsRound)}))
        return fail(db_->lastError());
    if (!db_->commit()) return fail(db_->lastError());
    return true;
}

bool SampleWorld::openStore() {
    auto db = std::make_unique<plat::Database>();
    // An order's record is one to two kilobytes: on pages of 16 KiB it sits
    // whole in its row, where on SQLite's 4 KiB it would take an overflow
    // page of its own, and a start would read over twice the records.
    db->setNewStorePageSize(16384);
    // A store that is no store of ours is kept aside by openStore, never
    // written over; one that cannot be reached is left as it is.
    if (!db->openStore(storeFile(), kSchema, {kPut, kDrop, kReadAll})) return false;
    // A change answered ok outlives a power cut, not only a crash of the server.
    db->exec("PRAGMA synchronous=FULL");
    if (!giveRowids(*db))
        std::fprintf(stderr, "sample server: its store in %s keeps its records without rowids (%s)\n", folder_.c_str(),
                     db->lastError().c_str());
    // Each failure is said once, with its cause, where it is met.
    db->setQuiet(true);
    struct stat st {};
    if (::stat(storeFile().c_str(), &st) != 0) return false;
    storeDevice_ = uint64_t(st.st_dev);
    storeInode_ = uint64_t(st.st_ino);
    db_ = std::move(db);
    return true;
}

bool SampleWorld::storeInPlace() const {
    struct stat st {};
    return db_ && ::stat(storeFile().c_str(), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_dev) == storeDevice_ &&
           uint64_t(st.st_ino) == storeInode_;
}

bool SampleWorld::rewriteStore() {
    // The rows that cannot be read go along as they are, from the file still open.
    std::vector<std::array<std::string, 3>> carried;
    if (db_ && !unreadable_.empty())
        eachRecord(*db_, [&](std::string_view kind, std::string_view key, std::string_view json) {
            if (unreadable_.count({std::string(kind), std::string(key)})) carried.push_back({std::string(kind), std::string(key), std::string(json)});
        });
    db_.reset();
    if (!plat::makeDirectories(folder_, 0700) || !openStore()) {
        lastCause_ = "a new store cannot be made there";
        return false;
    }
    partial_ = !write(everything(), true, carried, true);
    if (!partial_) std::fprintf(stderr, "sample server: the world is written whole to a new store in %s\n", folder_.c_str());
    return !partial_;
}

void SampleWorld::checkStoreAtEnd() {
    if (!db_ || loadFailed_ || partial_ || !storeInPlace()) return;
    // A connection of its own reads the file afresh: this run's reads were
    // served from its cache, so damage done under it shows only here.
    db_->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    std::string verdict;
    {
        plat::Database check;
        check.setQuiet(true);
        if (!check.openReadOnly(storeFile())) return;
        auto st = check.prepare("PRAGMA quick_check(1)");
        verdict = st.step() ? st.text(0) : check.lastError();
    }
    if (verdict == "ok") return;
    lastCause_ = "damaged: " + verdict;
    replaceDamagedStore();
}

bool SampleWorld::replaceDamagedStore() {
    const std::string cause = lastCause_;
    // What cannot be read goes along as it is, from the damaged file's readable pages.
    std::vector<std::array<std::string, 3>> carried;
    std::string lost;
    if (!unreadable_.empty()) {
        SalvagedRecords got = salvageRecords(storeFile());
        lost = got.lost;
        for (const auto& [at, json] : got.rows)
            if (unreadable_.count(at)) carried.push_back({at.first, at.second, json});
    }
    db_.reset();
    const std::string kept = plat::moveAside(storeFile());
    if (kept.empty()) {
        lastCause_ = cause + "; it cannot be set aside";
        loadFailed_ = true;  // never written over: nothing more is kept this run
        return false;
    }
    for (const char* companion : {"-wal", "-shm"})
        if (plat::fileExists(storeFile() + companion)) std::rename((storeFile() + companion).c_str(), (kept + companion).c_str());
    if (!openStore()) {
        lastCause_ = cause + "; a fresh store cannot be made";
        loadFailed_ = true;
        return false;
    }
    partial_ = !write(everything(), true, carried, true);
    std::fprintf(stderr,
                 "sample server: its store in %s was found damaged while running (%s); kept as %s, the world "
                 "written whole to a fresh one%s%s\n",
                 folder_.c_str(), cause.c_str(), kept.c_str(), lost.empty() ? "" : "; of the records that could not be read: ",
                 lost.c_str());
    return !partial_;
}

void SampleWorld::repairCounters() {
    auto atLeast = [&](const char* name, int64_t held) {
        if (held <= 0 || held > kMaxSequence) return;
        const int64_t* now = counters.get(name);
        if (!now || *now < held) counters[name] = held;
    };
    // The number a text is, when it is all digits (past a prefix) and not too long.
    auto numberIn = [](const std::string& text, size_t from = 0, int64_t less = 0) -> int64_t {
        if (from >= text.size() || text.size() - from > 15) return 0;
        int64_t n = 0;
        for (size_t i = from; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return 0;
            n = n * 10 + (text[i] - '0');
        }
        return n - less;
    };
    int64_t uid = 0, session = 0, upload = 0, policy = 0, offering = 0;
    for (const auto& [key, a] : accounts) uid = std::max(uid, numberIn(key));
    for (const auto& [id, s] : sessions) session = std::max(session, s.made);
    // The order tokens make way in.
    int64_t token = 0;
    for (const auto& [key, t] : weChatTokens) token = std::max(token, t["made"].intValue());
    atLeast("weChatToken", token);
    // "u<uid>_<n>.<suffix>"
    for (const auto& [name, u] : uploads) {
        const size_t underscore = name.find('_'), dot = name.rfind('.');
        if (underscore != std::string::npos && dot != std::string::npos && dot > underscore)
            upload = std::max(upload, numberIn(name.substr(underscore + 1, dot - underscore - 1)));
    }
    for (const auto& [guideUid, list] : customPolicies)
        for (const auto& p : list.items()) policy = std::max(policy, numberIn(p["id"].stringValue(), 0, 100));
    // Services "400 + n", lines "900 + n", tags "100 + n" and spots "s" + (100 + n)
    // of the guides approved here (the sample's own are numbered apart).
    for (const auto& [guideUid, list] : offers)
        if (!isSampleGuide(guideUid))
            for (const auto& o : list.items()) offering = std::max(offering, numberIn(o["ID"].stringValue(), 0, 400));
    for (const auto& l : lines.items())
        if (!isSampleGuide(l["userID"].stringValue()))
            offering = std::max(offering, numberIn(l["id"].stringValue(), 0, 900));
    for (const auto& [guideUid, pool] : lineTags)
        for (const auto& t : pool.items()) offering = std::max(offering, numberIn(t["tigID"].stringValue(), 0, 100));
    for (const auto& [guideUid, pool] : lineSpots)
        for (const auto& sp : pool.items()) offering = std::max(offering, numberIn(sp["scenicID"].stringValue(), 1, 100));
    // Nor a line whose record cannot be read.
    for (const auto& [kind, key] : unreadable_)
        if (kind == "lines" || kind == "lineEdits") offering = std::max(offering, numberIn(key, 0, 900));
    atLeast("uid", uid);
    atLeast("session", session);
    atLeast("upload", upload);
    atLeast("policy", policy);
    atLeast("offering", offering);
    // Guides' own tags "100 + n", also as chosen on a profile before they were kept;
    // insured persons "700000 + n".
    int64_t tag = 0, insured = 0;
    for (const auto& [id, t] : guideTags) tag = std::max(tag, numberIn(id, 0, 100));
    for (const auto* kept : {&guideProfiles, &guideSubmissions})
        for (const auto& [uid, d] : *kept)
            for (const auto& t : d["tags"].items()) tag = std::max(tag, numberIn(t["ID"].stringValue(), 0, 100));
    for (const auto& [id, p] : insuredPersons) insured = std::max(insured, numberIn(id, 0, 700000));
    atLeast("guideTag", tag);
    atLeast("insured", insured);
    // The first guide screens' and the chat's: the newest made is the highest,
    // unreadable ones included.
    for (auto [kept, counter, block] : {std::tuple{&freeTravelLines, "freeTravelLine", 5000}, {&moments, "moment", 8000},
                                        {&guestMessages, "guestMessage", 0}, {&talkedWith, "talkedWith", 0},
                                        {&guideLikes, "guideLike", 0}, {&travelDemands, "travelDemand", 0},
                                        {&noticeOutbox, "notice", 0}}) {
        int64_t most = 0;
        for (const auto& [id, x] : *kept) most = std::max(most, numberIn(id, 0, block));
        for (const auto& [kind, key] : unreadable_)
            if (kind == kept->kind()) most = std::max(most, numberIn(key, 0, block));
        atLeast(counter, most);
    }
}

void SampleWorld::load() {
    if (!plat::makeDirectories(folder_, 0700)) {
        std::fprintf(stderr, "sample server: cannot make its folder %s; nothing is kept this run and changes are refused\n",
                     folder_.c_str());
        loadFailed_ = true;
        return;
    }
    plat::restrictPermissions(folder_, 0700);
    // Copies a server killed while writing left behind: no run will finish them.
    plat::removeStaleTemporaries(file());
    plat::removeStaleTemporaries(folder_ + "/uploads", [](std::string_view name) { return plainName(std::string(name)); });
    struct stat before {};
    const bool hadStore = ::stat(storeFile().c_str(), &before) == 0 || ::lstat(storeFile().c_str(), &before) == 0;
    // A store set aside as damaged at an earlier start.
    bool setAsideBefore = false;
    std::error_code ec;
    const std::string setAside = std::string(kStoreFile) + ".broken-";
    for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end && !setAsideBefore; it.increment(ec))
        setAsideBefore = it->path().filename().string().rfind(setAside, 0) == 0;
    if (!openStore()) {
        std::fprintf(stderr, "sample server: its store in %s cannot be opened; changes are refused this run\n",
                     folder_.c_str());
        loadFailed_ = true;
    }
    // Set aside as damaged just now: what its readable pages hold is carried into the fresh one.
    const bool replaced = hadStore && db_ && (uint64_t(before.st_dev) != storeDevice_ || uint64_t(before.st_ino) != storeInode_);
    const std::string damaged = replaced ? setAsideFileOf(folder_, before) : std::string();
    Value stored;
    bool made = false;
    RowsRead found;
    // Read straight into the nodes the world keeps them in: never held twice.
    std::map<std::string, WorldOrder> keptOrders;
    std::map<std::string, LedgerRow> keptLedger;
    // The rows of a damaged store that cannot be read, carried into the fresh one as they are.
    std::map<std::pair<std::string, std::string>, std::string> salvagedRows;
    bool salvaged = false;
    if (db_ && !damaged.empty()) {
        SalvagedRecords got = salvageRecords(damaged);
        StoreNotes notes;
        for (const auto& [at, json] : got.rows)
            if (at.first == "meta") takeNote(notes, at.second, json);
        // Its note of being made may be on a lost page: any record read tells as much.
        made = got.read && (notes.made || !got.rows.empty());
        givenRatingsRecorded_ = made && (notes.givenRatings || notes.givenRatingsUnread);
        if (made) {
            KeptRecords kept(host_.empty() ? notes.host : host_, &found, &keptOrders, &keptLedger);
            for (const auto& [at, json] : got.rows) kept.take(at.first, at.second, json);
            stored = kept.world();
            unreadable_ = found.unreadable;
            salvagedRows = std::move(got.rows);
            salvaged = true;
        }
        std::fprintf(stderr,
                     "sample server: its damaged store %s gave back %zu records from the pages it could still read "
                     "(%s); they are carried into a fresh store\n",
                     damaged.c_str(), salvagedRows.size(), got.lost.empty() ? "nothing lost" : got.lost.c_str());
    } else if (db_) {
        const StoreNotes notes = notesOf(*db_);
        made = notes.read && notes.made;
        // A note that cannot be read was written once they were judged: they are not judged again.
        givenRatingsRecorded_ = made && (notes.givenRatings || notes.givenRatingsUnread);
        bool ok = notes.read;
        if (made) {
            KeptRecords kept(host_.empty() ? notes.host : host_, &found, &keptOrders, &keptLedger);
            ok = eachRecord(*db_, [&](auto kind, auto key, auto json) { kept.take(kind, key, json); });
            if (ok) stored = kept.world();
        }
        if (!ok) {
            std::fprintf(stderr, "sample server: its store in %s cannot be read (%s); changes are refused this run\n",
                         folder_.c_str(), db_->lastError().c_str());
            db_.reset();
            loadFailed_ = true;
            // Nothing of a reading that failed part way is taken.
            made = false;
            found = RowsRead();
            keptOrders.clear();
            keptLedger.clear();
        } else {
            unreadable_ = found.unreadable;
            if (notes.givenRatingsUnread) {
                std::fprintf(stderr, "sample server: the kept record meta/%s cannot be read; it is left as it is\n",
                             std::string(kGivenRatingsNote).c_str());
                unreadable_.insert({"meta", std::string(kGivenRatingsNote)});
            }
        }
    }
    // An earlier run's world, taken in whole at the first start of a folder
    // that never had a store only (a store the first start made but could not
    // write held no world); once kept in the store it is set aside, so a
    // store removed later never brings it back.
    bool takenIn = false;
    struct stat earlierFile {};
    const bool earlierWorld = ::lstat(file().c_str(), &earlierFile) == 0;  // whatever it is: a file of no use is set aside
    if (!made && earlierWorld && (replaced || setAsideBefore)) {
        std::fprintf(stderr, "sample server: %s had a store; its world.json is not taken in again and the world starts "
                             "from the sample\n",
                     folder_.c_str());
    } else if (!made && earlierWorld && (db_ || !hadStore)) {
        plat::JsonFileLoad loaded = plat::loadJsonObjectFile(file(), "the sample server's earlier store", SIZE_MAX);
        if (!loaded.writable) {
            // Neither read nor set aside: a store made now would hide it for good.
            db_.reset();
            loadFailed_ = true;
        } else if (::lstat(file().c_str(), &earlierFile) == 0) {  // else it was set aside, and said so
            std::fprintf(stderr, "sample server: the world of %s is taken in\n", file().c_str());
            takenIn = true;
        }
        stored = loaded.object;
        // Pictures and pages kept from a run on another port point at this one.
        const std::string was = stored["host"].stringValue();
        if (!was.empty() && !host_.empty() && was != host_) {
            std::string text = stored.toJson();
            replaceAll(text, was + "/", host_ + "/");
            stored = Value::parse(text).value_or(Value::object());
        }
    }
    fromValue(stored);
    orders.takeAll(std::move(keptOrders));
    guideDays.takeAll(std::move(keptLedger));
    settleAll();
    std::vector<std::array<std::string, 3>> aside;
    rebuildUnreadAccounts(found.accounts, aside);
    // Repairs of what was read are written with it (or when the store is
    // made); they are made afresh at a start whose writing fails.
    repairLoaded();
    repairEarlierOrders(*this);
    quoteSampleRefunds();
    repairCounters();
    checkLedger();
    nameUnreadOrders();
    // Sessions kept before their use was noted count from this start; those that ended go.
    std::vector<std::string> unnoted;
    for (const auto& [id, s] : sessions)
        if (!s.uid.empty() && s.lastUsed == 0) unnoted.push_back(id);
    for (const auto& id : unnoted) sessions.edit(id)->lastUsed = plat::currentDate();
    endSessions(sessions.size());
    endWeChatTokens(weChatTokens.size());
    if (db_) {
        // A store of the earlier form is written again whole, each account under its uid.
        RecordChanges list;
        if (made && found.earlierForm)
            for (const auto& key : found.positionKeys) list.push_back({"accounts", key, std::nullopt});
        for (auto& c : made && !found.earlierForm && !salvaged ? changes() : everything()) list.push_back(std::move(c));
        // Accounts kept before their numbers were indexed apart get theirs now.
        if (made && !found.earlierForm && !salvaged)
            for (const auto& [uid, a] : accounts) {
                const auto index = found.accounts.phones.find(a.phone);
                if (a.phone.empty() || accounts.was(uid) != &a) continue;
                if (index == found.accounts.phones.end() || index->second["uid"].stringValue() != uid ||
                    index->second["passwordMd5"].stringValue() != a.passwordMd5 ||
                    index->second["phoneType"].stringValue() != a.phoneType)
                    list.push_back({"accounts", uid, accountValue(a)});
            }
        std::vector<std::array<std::string, 3>> carried = std::move(aside);
        for (const auto& [at, json] : salvagedRows)
            if (at.first != "meta" && unreadable_.count(at)) carried.push_back({at.first, at.second, json});
        if (!write(list, true, carried)) {
            std::fprintf(stderr, "sample server: cannot write its store in %s (%s)\n", folder_.c_str(),
                         lastCause_.c_str());
            if (!made) {
                // Half a store would be taken for the whole: none is used this run.
                db_.reset();
                loadFailed_ = true;
            }
        } else if (takenIn) {
            setEarlierWorldAside();
        }
    }
    settle();
}

void SampleWorld::setEarlierWorldAside() {
    // Byte for byte, under a name no start reads; an earlier one set aside stays too.
    const std::string base = file() + kTakenInSuffix;
    for (int i = 0; i < 1000; ++i) {
        const std::string target = i == 0 ? base : base + "-" + std::to_string(i);
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0) continue;
        if (::rename(file().c_str(), target.c_str()) == 0) {
            std::fprintf(stderr, "sample server: %s is kept in the store now and set aside as %s\n", file().c_str(),
                         target.c_str());
            return;
        }
        break;
    }
    std::fprintf(stderr, "sample server: %s cannot be set aside; it is not taken in while the store is there\n",
                 file().c_str());
}

bool SampleWorld::save() {
    // Every change of an order, whatever path made it, brings its days in the ledger with it.
    holdNotedOrders();
    bool noted = false;
    eachCollection([&](const auto& c) { noted = noted || c.noted(); });
    bool ok = true;
    const RecordChanges list = noted ? changes() : RecordChanges();
    if (noted && !folder_.empty()) {
        if (!list.empty()) {
            if (loadFailed_) {
                ok = false;
                lastCause_ = "its store could not be used at the start";
            } else if (!storeInPlace() || partial_) {
                // Removed, or something else put in its place, since it was opened:
                // what is written into the file still open would be lost.
                if (db_ && !partial_)
                    std::fprintf(stderr, "sample server: its store in %s is no longer the file it opened\n",
                                 folder_.c_str());
                ok = rewriteStore();
            } else {
                ok = write(list, false);
                // Damage met while running: the world in memory is whole, so a fresh store gets it now.
                if (!ok && damagedCause(lastCause_)) ok = replaceDamagedStore();
            }
            if (ok)
                ++writes_;
            else
                std::fprintf(stderr, "sample server: cannot write its store in %s (%s); the change is refused\n",
                             folder_.c_str(), lastCause_.c_str());
        }
    }
    if (!ok) {
        eachCollection([](auto& c) { c.restore(); });
        unlinkOnSave_.clear();
        return false;
    }
    if (noted) {
        bookChanges(list);
        settle();
    }
    for (const auto& path : unlinkOnSave_) ::unlink(path.c_str());
    unlinkOnSave_.clear();
    return true;
}

}  // namespace sample
