#include "MessagingRelay.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <tuple>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Value.h"

#include "SampleWorld.h"
#include "StoredFiles.h"

namespace sample {

using plat::Value;

namespace {

constexpr int kNotFound = 404;
constexpr int kNotLoggedIn = 1100;
constexpr int kSendFailed = 1200;
constexpr int kAttachmentNotFound = 1300;

constexpr double kLongestWait = 25;
constexpr size_t kMaxQueue = 5000;         // events waiting for one account
// What one account may hold of another's waiting events: however much one
// sends to an account that is away, nine others' still reach it.
constexpr size_t kMaxShare = kMaxQueue / 10;
constexpr size_t kMaxFile = 10u << 20;     // one upload
// A message's JSON as the chat sends it. Its longest is a text of 500 UTF-16
// units (the tool bar's bound), at most 3,000 bytes once written (a control
// character escapes to six, any other unit takes three or fewer), beside its
// id, recipient, time and the sender's record (seven short fields of the
// account's own) in "ext": under 4 KB. A location (its address) or a file's
// message (names, sizes, two file ids) is smaller. 16 KB leaves room for a
// long record and refuses what no chat makes.
constexpr size_t kMaxMessageJson = 16u << 10;
constexpr size_t kMaxKicked = 1000;
// Past any order of sending a store has kept: one written beyond it by hand
// is numbered afresh, so later sends never run out of numbers.
constexpr int64_t kFarthestSent = int64_t(1) << 53;
// Past any sequence number a client keeps exactly (a JSON number): a cursor
// told beyond it is taken as it.
constexpr int64_t kFarthestSeq = int64_t(1) << 53;
constexpr size_t kEventsPerPoll = 200;
constexpr size_t kMaxEarlierState = size_t(512) << 20;  // an earlier run's state file taken in
constexpr auto kSaveDelay = std::chrono::milliseconds(300);  // passed events saved together
constexpr size_t kWaitsPerSession = 2;     // polls one session may hold open
constexpr int64_t kUnsentFileAge = 600;    // seconds an upload may wait for its message

// Account names and message ids as the messaging service allows them: they
// also end up in file names and queues, so nothing else gets through.
bool plainName(const std::string& s, size_t longest) {
    if (s.empty() || s.size() > longest) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
    return s != "." && s != "..";
}

bool fileId(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

void answer(HttpServer::Response& res, const Value& v, int status = 200) {
    res.status = status;
    res.contentType = "application/json; charset=utf-8";
    res.body = v.toJson();
}

Value refusal(int code, const std::string& description, bool kicked = false) {
    Value v = Value::object({{"ok", false}, {"code", code}, {"description", description}});
    if (kicked) v.set("kicked", true);
    return v;
}

void refuse(HttpServer::Response& res, int code, const std::string& description, bool kicked = false) {
    answer(res, refusal(code, description, kicked));
}

// A name made or renamed in the folder is on disk once the folder is synced.
bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // a file system that cannot sync folders
    ::close(fd);
    return ok;
}

// A call answered later gets its JSON through the server's responder.
void reply(const HttpServer::Responder& respond, const Value& v) {
    HttpServer::Response res;
    answer(res, v);
    respond(std::move(res));
}

}  // namespace

struct MessagingRelay::Impl {
    struct Session {
        std::string account, device;
    };
    struct File {
        std::string owner;
        std::set<std::string> readers;
        uint64_t size = 0;
        int64_t at = 0;  // when it came, in seconds since the epoch
    };
    struct Sent {
        std::string from, to;
        bool read = false;  // its receipt went out already
        uint64_t readAt = 0;  // the change that marked it read (0: saved before this run)
        int64_t n = 0;        // order of sending
        std::string device;   // the sender's device and its own order of sending, when it told one
        int64_t order = 0;
        // Where its events wait: the message in its receiver's queue, its
        // receipt in its sender's (0: none known). An event that cannot be
        // read is made again from these and the history.
        int64_t seq = 0, readSeq = 0;
    };
    // A poll with nothing to take yet: answered when an event comes for its
    // account, its session ends, its time is up or the relay stops.
    struct Waiter {
        std::string hash, account;
        int64_t since = 0;
        std::chrono::steady_clock::time_point until;
        HttpServer::Responder respond;
    };

    std::string folder;  // the files' bytes; empty: in memory
    CheckLogin check;
    Known known;
    // Where everything is kept (keepIn): null, nothing outlives the run.
    SampleWorld* world = nullptr;
    std::mutex* worldLock = nullptr;

    // The service desk's accounts (the configuration's "serviceChatAccounts"):
    // nobody signs in as them, so what is sent to them is kept in the history
    // only and never queued, and no one's messages can close the desk.
    std::set<std::string> desk;
    // The notice account (the configuration's "noticeChatAccount"): nobody
    // signs in as it either, so the receipts of its messages wait for no one.
    std::string notices;
    bool queuesNothingFor(const std::string& account) const { return desk.count(account) || account == notices; }
    // Told when a queue that refused a notice has room again (onRoom).
    MessagingRelay::RoomFor roomCame;

    std::mutex mu;  // everything below
    // Answers made under the lock: written and sent once it is released, so
    // no caller waits on another's answer being written.
    std::vector<std::pair<HttpServer::Responder, Value>> outbox;
    bool stopped = false;
    std::list<Waiter> waiters;  // oldest first
    std::condition_variable sweepWanted;
    std::thread sweeper;
    std::map<std::string, Session> sessions;      // hash of the token -> session
    std::map<std::string, std::string> current;   // account -> hash of its live token
    std::deque<std::string> kicked;               // hashes of tokens ended by a log-in elsewhere, oldest first
    std::map<std::string, int64_t> kickedAt;      // their order
    int64_t kickedCount = 0;
    std::map<std::string, std::deque<Value>> queues;  // account -> events not yet passed
    // (account, whose events) -> how many of them wait in the account's queue.
    std::map<std::pair<std::string, std::string>, size_t> waitingFrom;
    std::map<std::string, int64_t> seqs;              // account -> last sequence number given
    // The accounts whose polls follow this run's numbering: their first poll
    // of the run told where their client stands (followCursor).
    std::set<std::string> numbered;
    // Events kept that cannot be read (by the world, or as an event): left as
    // they are, never written over; their numbers are never given again.
    std::set<std::string> eventsAside;
    // Files whose records cannot be read: never written over.
    std::set<std::string> filesAside;
    // Whole files in the folder that no record names: an upload is put in
    // place only once its record is kept, so such a file's record was lost
    // (a crash that cut the store's log). Its bytes stay, and any signed-in
    // account that names it gets them: its id went only to those a message
    // named it to. Never given to an upload again.
    std::set<std::string> unrecorded;
    bool namelessKept(const std::string& id) const { return unrecorded.count(id) || filesAside.count(id); }
    // Readers whose queue refused a notice -> its sender: told once it has room.
    std::map<std::string, std::string> noticesRefused;
    std::map<std::string, File> files;
    std::map<std::string, std::shared_ptr<const std::string>> memoryFiles;  // without a folder: the bytes, by id
    std::map<std::string, Sent> sent;  // message id -> who sent it to whom
    // (sender, its device, receiver) -> the highest order of sending that
    // device told with a message taken: one telling a lower one came late
    // (a request the device gave up on, taken only now) and is refused, so
    // nothing is placed after what its sender said later.
    std::map<std::tuple<std::string, std::string, std::string>, int64_t> lastOrder;
    void noteOrder(const Sent& m) {
        if (m.order <= 0) return;
        auto& last = lastOrder[{m.from, m.device, m.to}];
        last = std::max(last, m.order);
    }
    // The messages a read receipt can still name, bounded as the history is
    // (each conversation's newest, each sender's newest in all), so one
    // account's sends never make another pair's unread messages unreadable.
    RelayHistory remembered;
    std::map<int64_t, std::string> sentIds;   // order of sending -> message id
    std::vector<RelayHistory::Line> forgetting;  // made way, dropped by forget()
    int64_t sentCount = 0;
    int64_t historyCount = 0;          // the key of the newest history record
    // The relay's own time stamp of the message taken last (ms): each one is
    // later than the one before, so the stamps keep the order of taking.
    int64_t lastStamp = 0;
    static int64_t clockMs() { return MessagingRelay::clockMs(); }
    int64_t stampNow() {
        lastStamp = std::max(clockMs(), lastStamp + 1);
        return lastStamp;
    }
    // What the history keeps of each conversation and each sender, and the
    // keys of kept lines that made way and are not yet removed from the store.
    RelayHistory history;
    std::set<std::string> unsavedHistoryGone;
    uint64_t keptPerAccount = 0;
    // Records changed in memory and not yet written, by key: each is written
    // as it is held when the write comes (gone: removed).
    std::set<std::string> unsavedSessions, unsavedEvents, unsavedSeqs, unsavedFiles, unsavedSent;

    // A save that may wait a moment, so a burst of changes is written once.
    std::condition_variable saveWanted;
    bool dirty = false, quitting = false;
    std::thread saver;
    // Read receipts are answered once they are saved: those waiting for the
    // next write, and how far the writes have come.
    std::vector<HttpServer::Responder> receipts;
    uint64_t changes = 0, savedChanges = 0;

    bool keepsFiles() const { return !folder.empty() && world; }
    // Shared with the answers that hold a place, which may outlive the relay,
    // and with the server's other door to stored files (downloads()).
    std::shared_ptr<Downloads> downloads = std::make_shared<Downloads>();

    // Holds the relay's lock; the answers made meanwhile go out once it is released.
    struct Locked {
        explicit Locked(Impl& i) : impl(i), lock(i.mu) {}
        ~Locked() { impl.sendOutbox(lock, false); }
        Impl& impl;
        std::unique_lock<std::mutex> lock;
    };
    void later(HttpServer::Responder respond, Value v) { outbox.emplace_back(std::move(respond), std::move(v)); }
    // With the lock held: sends what waits in the outbox outside it.
    void sendOutbox(std::unique_lock<std::mutex>& lock, bool relock) {
        auto out = std::exchange(outbox, {});
        if (out.empty()) return;
        lock.unlock();
        for (auto& [respond, v] : out) reply(respond, v);
        if (relock) lock.lock();
    }

    std::string fileFolder() const { return folder + "/files"; }

    // A sign-in's token and a file's id both stand for a right: from the system's generator.
    std::string randomHex() { return plat::randomHex(16); }

    // The hash of the request's bearer token, worked out before any lock is
    // taken; empty when it carries none.
    static std::string bearerHash(const HttpServer::Request& req) {
        const std::string auth = req.header("Authorization");
        const std::string prefix = "Bearer ";
        return auth.rfind(prefix, 0) == 0 ? plat::md5Hex(auth.substr(prefix.size())) : std::string();
    }
    // The session of a token's hash; nullptr when none (kicked says whether a
    // log-in elsewhere ended it).
    Session* sessionOf(const std::string& hash, bool* kickedOut) {
        if (hash.empty()) return nullptr;
        auto it = sessions.find(hash);
        if (it != sessions.end()) return &it->second;
        if (kickedOut) *kickedOut = std::find(kicked.begin(), kicked.end(), hash) != kicked.end();
        return nullptr;
    }

    // A message sent, after every one remembered before it; forget() drops
    // those that made way for it once it is kept.
    void remember(const std::string& id, const std::string& from, const std::string& to, bool read = false) {
        const int64_t n = ++sentCount;
        sent[id] = {from, to, read, 0, n};
        sentIds[n] = id;
        unsavedSent.insert(id);
        for (auto& line : remembered.add(n, from, to)) forgetting.push_back(std::move(line));
    }
    // The message remembered last, as if it had never come: its write was refused.
    void unremember(const std::string& id) {
        const int64_t n = sentCount--;
        remembered.undo(n, std::exchange(forgetting, {}));
        sentIds.erase(n);
        sent.erase(id);
    }
    // The store follows a moment later.
    void forget() {
        if (forgetting.empty()) return;
        for (const auto& line : std::exchange(forgetting, {})) {
            auto it = sentIds.find(line.n);
            if (it == sentIds.end()) continue;
            sent.erase(it->second);
            unsavedSent.insert(it->second);
            sentIds.erase(it);
        }
        saveSoon();
    }

    static std::string eventKey(const std::string& account, int64_t seq) {
        return account + "/" + SampleWorld::relayKey(seq);
    }
    // The event an eventKey names, while it waits; null once passed.
    const Value* eventAt(const std::string& key) const {
        const size_t slash = key.rfind('/');
        auto q = queues.find(key.substr(0, slash));
        if (slash == std::string::npos || q == queues.end()) return nullptr;
        const int64_t seq = std::strtoll(key.c_str() + slash + 1, nullptr, 10);
        auto it = std::lower_bound(q->second.begin(), q->second.end(), seq,
                                   [](const Value& e, int64_t s) { return e["seq"].intValue() < s; });
        return it != q->second.end() && (*it)["seq"].intValue() == seq ? &*it : nullptr;
    }

    // Whose an event is: a message's sender's, a receipt's reader's.
    static std::string originOf(const Value& event) {
        return event["type"].stringValue() == "read" ? event["by"].stringValue() : event["message"]["from"].stringValue();
    }
    // The event no longer waits for the account (passed, or undone).
    void unwait(const std::string& account, const Value& event) {
        auto it = waitingFrom.find({account, originOf(event)});
        if (it != waitingFrom.end() && --it->second == 0) waitingFrom.erase(it);
    }
    // The counts from the queues as they are (after they are taken in).
    void recount() {
        waitingFrom.clear();
        for (const auto& [account, q] : queues)
            for (const auto& e : q) ++waitingFrom[{account, originOf(e)}];
    }

    enum class Room { Taken, Full, ShareFull };
    // Whether the account's queue has room for one more event of `origin`'s.
    Room roomFor(const std::string& account, const std::string& origin) const {
        if (auto q = queues.find(account); q != queues.end() && q->second.size() >= kMaxQueue) return Room::Full;
        if (auto w = waitingFrom.find({account, origin}); w != waitingFrom.end() && w->second >= kMaxShare)
            return Room::ShareFull;
        return Room::Taken;
    }
    // Every event counts against the account's queue and against its
    // sender's share of it. Waiting polls are told at once unless the event
    // waits to be kept first (wakeNow).
    Room push(const std::string& account, Value event, bool wakeNow = true) {
        const std::pair<std::string, std::string> whose{account, originOf(event)};
        if (const Room room = roomFor(account, whose.second); room != Room::Taken) return room;
        auto& q = queues[account];
        ++waitingFrom[whose];
        const int64_t seq = ++seqs[account];
        event.set("seq", static_cast<long long>(seq));
        q.push_back(std::move(event));
        unsavedEvents.insert(eventKey(account, seq));
        unsavedSeqs.insert(account);
        if (wakeNow) wake(account);
        return Room::Taken;
    }

    // What a poll of the account after `since` takes now.
    Value pollAnswer(const std::string& account, int64_t since) {
        Value events = Value::array();
        if (auto q = queues.find(account); q != queues.end())
            for (const auto& e : q->second) {
                if (e["seq"].intValue() <= since) continue;
                events.push(e);
                if (events.count() >= kEventsPerPoll) break;
            }
        return Value::object({{"ok", true}, {"events", events}, {"now", clockMs()}});
    }

    // The account's queue numbered afresh after `base`, in its order, each
    // event under its new number and the records naming it told so.
    void renumber(const std::string& account, int64_t base) {
        auto& q = queues[account];
        for (auto& e : q) {
            // The old key goes, unless another event now takes its number.
            unsavedEvents.insert(eventKey(account, e["seq"].intValue()));
            const int64_t seq = ++base;
            e.set("seq", static_cast<long long>(seq));
            unsavedEvents.insert(eventKey(account, seq));
            const bool receipt = e["type"].stringValue() == "read";
            const std::string id = receipt ? e["id"].stringValue() : e["message"]["id"].stringValue();
            auto m = sent.find(id);
            if (m == sent.end() || (receipt ? m->second.from : m->second.to) != account) continue;
            (receipt ? m->second.readSeq : m->second.seq) = seq;
            unsavedSent.insert(id);
        }
        seqs[account] = base;
        unsavedSeqs.insert(account);
        saveSoon();
    }

    // The first poll of the account in this run. The store may be an older
    // copy than the one its client last polled (put back from a copy, or a
    // crash that cut its log), its numbers behind what the client holds: a
    // number the client took may since have been given to another event. So
    // what waits at or below the client's cursor is numbered afresh past it
    // and sent (the client keeps a message it holds once, by its id), and the
    // next number given is past the cursor. Nothing is passed by, whatever
    // copy the relay started from.
    void followCursor(const std::string& account, int64_t since) {
        const int64_t cursor = std::clamp<int64_t>(since, 0, kFarthestSeq);
        auto& q = queues[account];
        int64_t& last = seqs[account];
        if (!q.empty() && q.front()["seq"].intValue() <= cursor) {
            renumber(account, std::max(last, cursor));
        } else if (cursor > last) {
            last = cursor;
            unsavedSeqs.insert(account);
            saveSoon();
        }
    }

    // The account's waiting polls that now have something to take.
    void wake(const std::string& account) {
        for (auto w = waiters.begin(); w != waiters.end();) {
            Value v = w->account == account ? pollAnswer(account, w->since) : Value();
            if (v["events"].count() == 0) {  // another account's, or nothing past what it has seen
                ++w;
                continue;
            }
            later(std::move(w->respond), std::move(v));
            w = waiters.erase(w);
        }
    }

    // The polls of a session that ended: told why.
    void endWaits(const std::string& hash) {
        const bool k = std::find(kicked.begin(), kicked.end(), hash) != kicked.end();
        for (auto w = waiters.begin(); w != waiters.end();) {
            if (w->hash != hash) {
                ++w;
                continue;
            }
            later(std::move(w->respond), refusal(kNotLoggedIn, k ? "logged in on another device" : "not logged in", k));
            w = waiters.erase(w);
        }
    }

    // The sweeper's thread: polls whose time is up are answered with what there is (nothing).
    void sweepLoop() {
        std::unique_lock<std::mutex> lock(mu);
        while (!quitting) {
            if (waiters.empty()) {
                sweepWanted.wait(lock, [this] { return quitting || !waiters.empty(); });
            } else {
                auto first = waiters.front().until;
                for (const auto& w : waiters) first = std::min(first, w.until);
                sweepWanted.wait_until(lock, first);
            }
            const auto now = std::chrono::steady_clock::now();
            for (auto w = waiters.begin(); w != waiters.end();) {
                if (w->until > now) {
                    ++w;
                    continue;
                }
                later(std::move(w->respond), pollAnswer(w->account, w->since));
                w = waiters.erase(w);
            }
            sendOutbox(lock, true);
        }
    }

    static Value fileRecord(const File& file) {
        Value readers = Value::array();
        for (const auto& r : file.readers) readers.push(r);
        return Value::object({{"owner", file.owner},
                              {"readers", readers},
                              {"size", static_cast<long long>(file.size)},
                              {"at", static_cast<long long>(file.at)}});
    }
    File fileOf(const std::string& id, const Value& f) const {
        File file{f["owner"].stringValue(), {}, uint64_t(std::max<int64_t>(0, f["size"].intValue())), f["at"].intValue()};
        for (const auto& r : f["readers"].items()) file.readers.insert(r.stringValue());
        if (!f.has("size") && !folder.empty()) {  // kept before sizes were
            struct stat st {};
            if (::lstat((fileFolder() + "/" + id).c_str(), &st) == 0) file.size = uint64_t(st.st_size);
        }
        return file;
    }

    // What the world's store holds of the relay's; under the world's lock.
    void loadFrom(const SampleWorld& w) {
        std::vector<std::pair<int64_t, std::string>> kickedOrder;
        for (const auto& [hash, s] : w.relaySessions) {
            if (s.has("kicked")) {
                kickedOrder.emplace_back(s["kicked"].intValue(), hash);
            } else if (plainName(s["account"].stringValue(), 64)) {
                sessions[hash] = {s["account"].stringValue(), s["device"].stringValue()};
                current[s["account"].stringValue()] = hash;
            }
        }
        std::sort(kickedOrder.begin(), kickedOrder.end());
        for (const auto& [n, hash] : kickedOrder) {
            kicked.push_back(hash);
            kickedAt[hash] = n;
            kickedCount = std::max(kickedCount, n);
        }
        for (const auto& [account, seq] : w.relaySeqs) seqs[account] = seq;
        // Keys hold the account, then its sequence numbers in order.
        std::vector<std::string> deskEvents;
        // Events that cannot be read, by account: made again from what else
        // is kept of them (recoverEvents).
        std::map<std::string, std::vector<int64_t>> unreadEvents;
        auto unreadEvent = [&](const std::string& key) {
            const size_t slash = key.rfind('/');
            const std::string account = key.substr(0, slash == std::string::npos ? 0 : slash);
            const int64_t seq = slash == std::string::npos ? 0 : std::strtoll(key.c_str() + slash + 1, nullptr, 10);
            if (!plainName(account, 64) || seq <= 0 || eventKey(account, seq) != key) return;
            eventsAside.insert(key);
            // Its number is never given again.
            seqs[account] = std::max(seqs[account], seq);
            if (!queuesNothingFor(account)) unreadEvents[account].push_back(seq);
        };
        for (const auto& key : w.unreadableKeys("relayEvents")) unreadEvent(key);
        for (const auto& [key, e] : w.relayEvents) {
            const std::string account = key.substr(0, key.rfind('/'));
            if (!plainName(account, 64) || key.size() == account.size()) continue;
            // Queued for the desk (or the notice account's receipts) by an
            // earlier run: the history has them, nobody takes them.
            if (queuesNothingFor(account)) {
                deskEvents.push_back(key);
                continue;
            }
            if (!readsAsEvent(e, std::strtoll(key.c_str() + account.size() + 1, nullptr, 10))) {
                std::fprintf(stderr, "sample server: the kept record relayEvents/%s cannot be read as an event; it is left as it is\n",
                             key.c_str());
                unreadEvent(key);
                continue;
            }
            queues[account].push_back(e);
            seqs[account] = std::max(seqs[account], e["seq"].intValue());
        }
        recount();
        for (const auto& [id, f] : w.relayFiles)
            if (fileId(id)) files[id] = fileOf(id, f);
        for (const auto& id : w.unreadableKeys("relayFiles")) filesAside.insert(id);
        // In the order they were sent, numbered afresh from the same start,
        // so later sends still follow them. What was kept before the record
        // was bounded by conversation (one ring for every account) is brought
        // within the bounds, each conversation's and sender's oldest first.
        std::vector<std::pair<int64_t, std::string>> sentOrdered;
        for (const auto& [id, m] : w.relaySent) sentOrdered.emplace_back(m["n"].intValue(), id);
        std::sort(sentOrdered.begin(), sentOrdered.end());
        remembered.clear(), sentIds.clear(), forgetting.clear();
        std::set<std::string> renumbered;
        for (const auto& [n, id] : sentOrdered) {
            const Value& m = *w.relaySent.get(id);
            if (n > sentCount && n < kFarthestSent) sentCount = n - 1;
            remember(id, m["from"].stringValue(), m["to"].stringValue(), m["read"].boolValue());
            if (sentCount != n) renumbered.insert(id);
            Sent& kept = sent[id];
            kept.device = m["device"].stringValue();
            kept.order = std::max<int64_t>(0, m["order"].intValue());
            kept.seq = std::max<int64_t>(0, m["seq"].intValue());
            kept.readSeq = std::max<int64_t>(0, m["readSeq"].intValue());
            noteOrder(kept);
        }
        // A history kept before it was bounded by conversation (one ring for
        // every account) is brought within the bounds, oldest lines first.
        history.clear();
        for (const auto& [key, m] : w.relayHistory) {
            const int64_t n = std::strtoll(key.c_str(), nullptr, 10);
            if (SampleWorld::relayKey(n) != key) continue;
            for (const auto& gone : history.add(n, m["from"].stringValue(), m["to"].stringValue()))
                unsavedHistoryGone.insert(SampleWorld::relayKey(gone.n));
            historyCount = std::max(historyCount, n);
            lastStamp = std::max<int64_t>(lastStamp, m["timestamp"].intValue());
        }
        // Nor is a line that cannot be read ever written over.
        for (const auto& key : w.unreadableKeys("relayHistory")) {
            const int64_t n = std::strtoll(key.c_str(), nullptr, 10);
            if (SampleWorld::relayKey(n) == key) historyCount = std::max(historyCount, n);
        }
        unsavedSessions.clear(), unsavedEvents.clear(), unsavedSeqs.clear(), unsavedFiles.clear();
        unsavedSent = std::move(renumbered);
        forget();
        if (!deskEvents.empty()) unsavedEvents.insert(deskEvents.begin(), deskEvents.end());
        if (!deskEvents.empty() || !unsavedHistoryGone.empty() || !unsavedSent.empty()) saveSoon();
        recoverEvents(w, unreadEvents);
    }

    // An event as the relay writes one, numbered as its key: a message with
    // its id, sender and bodies, or a receipt naming its message and reader.
    // What a damaged disk made of one reads otherwise.
    static bool readsAsEvent(const Value& e, int64_t seq) {
        if (!e.isObject() || !e["seq"].isNumber() || e["seq"].intValue() != seq || seq <= 0) return false;
        const std::string type = e["type"].stringValue();
        if (type == "read") return !e["id"].stringValue().empty() && !e["by"].stringValue().empty();
        return type == "message" && readsAsMessage(e["message"]);
    }
    static bool readsAsMessage(const Value& m) {
        return m.isObject() && !m["id"].stringValue().empty() && !m["from"].stringValue().empty() && m["bodies"].isArray() &&
               m["bodies"].count() > 0;
    }

    // Waiting events that cannot be read, made again from what the relay
    // keeps of them elsewhere: a message from its line in the history (the
    // same message, under its id, so its receiver keeps it once), a receipt
    // from the record of the message it names. Each goes in its place in the
    // queue, which is numbered afresh past the unreadable records, so every
    // event is kept under a key of its own again. One of which nothing can be
    // read is named, and the rest goes on. Under the world's lock, at the load.
    void recoverEvents(const SampleWorld& w, const std::map<std::string, std::vector<int64_t>>& unread) {
        if (unread.empty()) return;
        // Where each remembered message's events wait.
        std::map<std::pair<std::string, int64_t>, std::string> messageAt, receiptAt;
        for (const auto& [id, m] : w.relaySent) {
            if (m["seq"].intValue() > 0) messageAt[{m["to"].stringValue(), m["seq"].intValue()}] = id;
            if (m["readSeq"].intValue() > 0 && m["read"].boolValue())
                receiptAt[{m["from"].stringValue(), m["readSeq"].intValue()}] = id;
        }
        for (const auto& [account, seqsUnread] : unread) {
            auto& q = queues[account];
            bool recovered = false;
            for (const int64_t seq : seqsUnread) {
                const std::string key = eventKey(account, seq);
                std::optional<Value> event;
                if (auto m = messageAt.find({account, seq}); m != messageAt.end()) {
                    const Value* line = nullptr;
                    for (const auto* h : w.relayHistory.where(1, account))
                        if (h->second["id"].stringValue() == m->second) line = &h->second;
                    if (line && readsAsMessage(*line)) event = Value::object({{"type", "message"}, {"message", *line}});
                } else if (auto r = receiptAt.find({account, seq}); r != receiptAt.end()) {
                    const Value& m = *w.relaySent.get(r->second);
                    if (!m["to"].stringValue().empty())
                        event = Value::object({{"type", "read"}, {"id", r->second}, {"by", m["to"].stringValue()}});
                }
                if (!event) {
                    std::fprintf(stderr, "sample server: the relay's waiting event %s cannot be read and nothing else "
                                         "kept names it; the rest goes on\n", key.c_str());
                    continue;
                }
                // Made again already (a queue numbered afresh at an earlier start): once.
                const std::string id = (*event)["type"].stringValue() == "read" ? (*event)["id"].stringValue()
                                                                                 : (*event)["message"]["id"].stringValue();
                const bool held = std::any_of(q.begin(), q.end(), [&](const Value& e) {
                    return e["type"] == (*event)["type"] &&
                           (e["type"].stringValue() == "read" ? e["id"].stringValue() : e["message"]["id"].stringValue()) == id;
                });
                if (held) continue;
                event->set("seq", static_cast<long long>(seq));
                auto at = std::lower_bound(q.begin(), q.end(), seq,
                                           [](const Value& e, int64_t s) { return e["seq"].intValue() < s; });
                q.insert(at, std::move(*event));
                recovered = true;
                std::fprintf(stderr, "sample server: the relay's waiting event %s cannot be read; it is sent from what "
                                     "the relay keeps of it\n", key.c_str());
            }
            if (recovered) renumber(account, seqs[account]);
        }
        recount();
    }

    std::string earlierStateFile() const { return folder + "/relay.json"; }
    std::string earlierHistoryFile() const { return folder + "/history.jsonl"; }

    // An earlier run's relay kept its state in files of its own: taken into
    // the store once and set aside, so nothing a person had is lost and
    // nothing is taken in twice. Left where they are when the store cannot
    // take them, for the next start. False when the files' records are not
    // known (not taken in, or damaged): no file is then taken for unrecorded.
    bool takeInEarlier() {
        if (folder.empty()) return true;
        struct stat st {};
        const bool hasState = ::lstat(earlierStateFile().c_str(), &st) == 0;
        const bool hasHistory = ::lstat(earlierHistoryFile().c_str(), &st) == 0;
        if (!hasState && !hasHistory) return true;
        bool known = true;
        if (hasState) {
            std::string text, why;
            auto r = plat::readFileChecked(earlierStateFile(), text, &why, kMaxEarlierState);
            std::optional<Value> v;
            if (r == plat::ReadResult::Ok) v = Value::parse(text);
            if (r == plat::ReadResult::Failed) {
                std::fprintf(stderr, "sample server: cannot read %s (%s); it is taken in at a later start\n",
                             earlierStateFile().c_str(), why.c_str());
                return false;
            }
            if (v && v->isObject()) {
                takeInState(*v);
            } else {
                known = false;
                const std::string aside = plat::moveAside(earlierStateFile());
                std::fprintf(stderr, "sample server: %s is damaged; kept aside as %s\n", earlierStateFile().c_str(),
                             aside.c_str());
            }
        }
        std::vector<Value> earlier;
        std::string text;
        if (hasHistory && plat::readFile(earlierHistoryFile(), text, kMaxEarlierState)) {
            // A line cut short by a kill is passed over.
            for (size_t start = 0, end; start < text.size() && (end = text.find('\n', start)) != std::string::npos;
                 start = end + 1)
                if (auto m = Value::parse(std::string_view(text).substr(start, end - start)); m && m->isObject())
                    earlier.push_back(std::move(*m));
        }
        for (const auto& [hash, s] : sessions) unsavedSessions.insert(hash);
        for (const auto& hash : kicked) unsavedSessions.insert(hash);
        for (const auto& [account, seq] : seqs) unsavedSeqs.insert(account);
        for (const auto& [account, q] : queues)
            for (const auto& e : q) unsavedEvents.insert(eventKey(account, e["seq"].intValue()));
        for (const auto& [id, f] : files) unsavedFiles.insert(id);
        forget();
        if (!writeUnsaved(earlier)) {
            std::fprintf(stderr, "sample server: the messaging state in %s cannot be taken in now; it is at the next start\n",
                         folder.c_str());
            return false;
        }
        for (const std::string& file : {earlierStateFile(), earlierHistoryFile()})
            if (::lstat(file.c_str(), &st) == 0) ::rename(file.c_str(), (file + ".taken-in").c_str());
        syncFolder(folder);
        std::fprintf(stderr, "sample server: the messaging state in %s is taken in; its files are set aside as *.taken-in\n",
                     folder.c_str());
        return known;
    }

    // The sessions, queues, files and messages sent of an earlier run's "relay.json".
    void takeInState(const Value& v) {
        for (const auto& [hash, s] : v["sessions"].members())
            if (plainName(s["account"].stringValue(), 64)) sessions[hash] = {s["account"].stringValue(), s["device"].stringValue()};
        for (const auto& [account, hash] : v["current"].members())
            if (sessions.count(hash.stringValue())) current[account] = hash.stringValue();
        for (const auto& hash : v["kicked"].items())
            if (!hash.stringValue().empty() && !sessions.count(hash.stringValue()) && !kickedAt.count(hash.stringValue())) {
                kicked.push_back(hash.stringValue());
                kickedAt[hash.stringValue()] = ++kickedCount;
            }
        for (const auto& [account, q] : v["queues"].members()) {
            if (!plainName(account, 64) || queuesNothingFor(account)) continue;
            int64_t seq = q["seq"].intValue();
            for (const auto& e : q["events"].items())
                if (e.isObject() && e["seq"].intValue() > 0) {
                    queues[account].push_back(e);
                    seq = std::max(seq, e["seq"].intValue());
                }
            seqs[account] = seq;
        }
        for (const auto& [id, f] : v["files"].members())
            if (fileId(id)) files[id] = fileOf(id, f);
        for (const auto& m : v["sent"].items())
            if (!m[0].stringValue().empty() && !sent.count(m[0].stringValue()))
                remember(m[0].stringValue(), m[1].stringValue(), m[2].stringValue(), m[3].boolValue());
        recount();
    }

    // The stored files no record names (unrecorded). Nothing is removed
    // here: what an unfinished upload leaves is a temporary copy, cleared
    // with the others at start. Links are never followed.
    void noteUnrecordedFiles() {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (fs::is_symlink(fileFolder(), ec)) return;
        for (const auto& e : fs::directory_iterator(fileFolder(), ec)) {
            const std::string name = e.path().filename().string();
            if (fileId(name) && !files.count(name) && !e.is_symlink(ec) && e.is_regular_file(ec)) unrecorded.insert(name);
        }
    }

    // Removes the account's oldest files that are done with (every event naming
    // them passed, or never sent and long unsent) until `more` bytes fit; false
    // when they cannot be made to.
    bool makeRoom(const std::string& account, uint64_t more) {
        uint64_t used = 0;
        std::vector<std::pair<int64_t, std::string>> own;
        for (const auto& [id, f] : files)
            if (f.owner == account) {
                used += f.size;
                own.emplace_back(f.at, id);
            }
        if (used + more <= keptPerAccount) return true;
        std::set<std::string> waiting;  // files a queued message still names
        for (const auto& [to, q] : queues)
            for (const auto& e : q)
                for (const auto& b : e["message"]["bodies"].items())
                    for (const char* key : {"file", "thumbFile"})
                        if (b.has(key)) waiting.insert(b[key].stringValue());
        std::sort(own.begin(), own.end());
        const int64_t now = std::time(nullptr);
        for (const auto& [at, id] : own) {
            if (used + more <= keptPerAccount) break;
            const File& f = files[id];
            if (waiting.count(id) || (f.readers.empty() && now - at < kUnsentFileAge)) continue;
            used -= std::min(used, f.size);
            memoryFiles.erase(id);
            if (!folder.empty()) ::unlink((fileFolder() + "/" + id).c_str());
            files.erase(id);
            unsavedFiles.insert(id);
        }
        return used + more <= keptPerAccount;
    }

    // Each record changed, as it is held now, and the messages relayed
    // (added to the history) into the world's store, under its lock: on disk
    // before it returns true. When they cannot be, the store is as it was
    // and the records wait for the next write. Without a world, nothing is kept.
    bool writeUnsaved(const std::vector<Value>& relayed = {}, const std::function<void(SampleWorld&)>& keptWith = {}) {
        if (!world) {
            unsavedSessions.clear(), unsavedEvents.clear(), unsavedSeqs.clear(), unsavedFiles.clear(), unsavedSent.clear();
            unsavedHistoryGone.clear();
            return true;
        }
        std::lock_guard<std::mutex> lock(*worldLock);
        SampleWorld& w = *world;
        // A record kept that cannot be read is left as it is: writing it
        // would refuse the whole change.
        auto aside = [&w](const char* kind, const std::string& key) { return w.keptUnreadable(kind, key); };
        for (const auto& hash : unsavedSessions) {
            if (aside("relaySessions", hash)) continue;
            if (auto s = sessions.find(hash); s != sessions.end())
                w.relaySessions[hash] = Value::object({{"account", s->second.account}, {"device", s->second.device}});
            else if (auto k = kickedAt.find(hash); k != kickedAt.end())
                w.relaySessions[hash] = Value::object({{"kicked", static_cast<long long>(k->second)}});
            else
                w.relaySessions.erase(hash);
        }
        for (const auto& key : unsavedEvents) {
            if (eventsAside.count(key) || aside("relayEvents", key)) continue;
            if (const Value* e = eventAt(key))
                w.relayEvents[key] = *e;
            else
                w.relayEvents.erase(key);
        }
        for (const auto& account : unsavedSeqs) {
            if (aside("relaySeqs", account)) continue;
            if (auto it = seqs.find(account); it != seqs.end())
                w.relaySeqs[account] = it->second;
            else
                w.relaySeqs.erase(account);
        }
        for (const auto& id : unsavedFiles) {
            if (aside("relayFiles", id)) continue;
            if (auto it = files.find(id); it != files.end())
                w.relayFiles[id] = fileRecord(it->second);
            else
                w.relayFiles.erase(id);
        }
        for (const auto& id : unsavedSent) {
            if (aside("relaySent", id)) continue;
            if (auto it = sent.find(id); it != sent.end()) {
                Value record = Value::object({{"from", it->second.from},
                                              {"to", it->second.to},
                                              {"read", it->second.read},
                                              {"n", static_cast<long long>(it->second.n)}});
                if (it->second.order > 0) {
                    record.set("device", it->second.device);
                    record.set("order", static_cast<long long>(it->second.order));
                }
                if (it->second.seq > 0) record.set("seq", static_cast<long long>(it->second.seq));
                if (it->second.readSeq > 0) record.set("readSeq", static_cast<long long>(it->second.readSeq));
                w.relaySent[id] = std::move(record);
            } else
                w.relaySent.erase(id);
        }
        // Each message relayed joins its conversation; the lines that make way
        // go (one of this write's own when a batch overflows its bounds).
        int64_t n = historyCount;
        std::vector<std::pair<int64_t, std::vector<RelayHistory::Line>>> added;
        std::map<int64_t, const Value*> adding;
        std::set<std::string> gone = unsavedHistoryGone;
        for (const auto& m : relayed) {
            ++n;
            added.emplace_back(n, history.add(n, m["from"].stringValue(), m["to"].stringValue()));
            adding[n] = &m;
            for (const auto& line : added.back().second)
                if (!adding.erase(line.n)) gone.insert(SampleWorld::relayKey(line.n));
        }
        for (const auto& key : gone)
            if (!aside("relayHistory", key)) w.relayHistory.erase(key);
        for (const auto& [k, m] : adding) w.relayHistory[SampleWorld::relayKey(k)] = *m;
        if (keptWith) keptWith(w);
        if (!w.save()) {
            for (auto a = added.rbegin(); a != added.rend(); ++a) history.undo(a->first, a->second);
            return false;
        }
        historyCount = n;
        unsavedSessions.clear(), unsavedEvents.clear(), unsavedSeqs.clear(), unsavedFiles.clear(), unsavedSent.clear();
        unsavedHistoryGone.clear();
        return true;
    }

    // Writes what changed (and the messages relayed) and answers the
    // receipts that waited for it.
    bool save(const std::vector<Value>& relayed = {}, const std::function<void(SampleWorld&)>& keptWith = {}) {
        dirty = false;
        const uint64_t upTo = changes;
        const bool saved = writeUnsaved(relayed, keptWith);
        if (saved) savedChanges = upTo;
        const Value v = saved ? Value::object({{"ok", true}}) : refusal(kSendFailed, "the receipt could not be kept; try again");
        for (auto& respond : std::exchange(receipts, {})) later(std::move(respond), v);
        return saved;
    }

    void saveSoon() {
        ++changes;
        dirty = true;
        saveWanted.notify_all();
    }

    // The saver's thread: what saveSoon() marks is written a moment later, so
    // a burst goes in one write; at once when a receipt waits for its answer
    // (receipts that come meanwhile go in the next write, together).
    void saveLoop() {
        std::unique_lock<std::mutex> lock(mu);
        while (!quitting) {
            saveWanted.wait(lock, [this] { return quitting || dirty; });
            saveWanted.wait_for(lock, kSaveDelay, [this] { return quitting || !dirty || !receipts.empty(); });
            if (dirty) save();
            sendOutbox(lock, true);
        }
    }

    // A file's bytes into the folder (when keepsFiles(); else they stay in
    // memory), written with none of the relay's locks held: first whole on
    // disk under a temporary name (the form the start clears), then put in
    // place once its record is kept (placeFile). A file in place was
    // recorded, so one no record names is never taken for a leftover.
    std::string pendingPath(const std::string& id) const {
        return fileFolder() + "/" + id + ".tmp." + std::to_string(::getpid());
    }
    bool putFile(const std::string& id, const std::string& bytes) const {
        if (!plat::makeDirectories(fileFolder(), 0700)) return false;
        const std::string pending = pendingPath(id);
        const int fd = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        bool ok = true;
        for (size_t off = 0; ok && off < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            if (ok) off += size_t(n);
        }
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (!ok) ::unlink(pending.c_str());
        return ok;
    }
    bool placeFile(const std::string& id) const {
        return ::rename(pendingPath(id).c_str(), (fileFolder() + "/" + id).c_str()) == 0 && syncFolder(fileFolder());
    }
    // A fresh file id: none a record, a kept file or an upload under way holds.
    std::string freshFileId() {
        for (;;) {
            std::string id = randomHex();
            struct stat st {};
            if (files.count(id) || namelessKept(id)) continue;
            if (!folder.empty() && (::lstat((fileFolder() + "/" + id).c_str(), &st) == 0 ||
                                    ::lstat(pendingPath(id).c_str(), &st) == 0))
                continue;
            return id;
        }
    }

    void login(const HttpServer::Request& req, HttpServer::Response& res);
    void logout(const HttpServer::Request& req, HttpServer::Response& res);
    void send(const HttpServer::Request& req, HttpServer::Response& res);
    void upload(const HttpServer::Request& req, HttpServer::Response& res);
    void download(const HttpServer::Request& req, HttpServer::Response& res, const std::string& id);
    void read(const HttpServer::Request& req, HttpServer::Responder respond);
    void poll(const HttpServer::Request& req, HttpServer::Responder respond);
};

MessagingRelay::MessagingRelay(std::string folder, CheckLogin check, Known known, uint64_t keptPerAccount,
                               RelayHistory::Bounds historyBounds)
    : impl_(std::make_unique<Impl>()) {
    impl_->history = RelayHistory(historyBounds);
    impl_->remembered = RelayHistory(historyBounds);
    impl_->folder = std::move(folder);
    impl_->check = std::move(check);
    impl_->known = std::move(known);
    impl_->keptPerAccount = keptPerAccount;
    for (const auto& d : plat::Bundle::main().infoValue("serviceChatAccounts").items())
        if (plainName(d.stringValue(), 64)) impl_->desk.insert(d.stringValue());
    // The notice account writes to every account: its lines are bounded by reader.
    if (const std::string notices = plat::Bundle::main().string("noticeChatAccount"); plainName(notices, 64)) {
        impl_->history.boundPerReader(notices);
        impl_->remembered.boundPerReader(notices);
        impl_->notices = notices;
    }
    if (!impl_->folder.empty()) {
        // Copies a run killed while writing left behind: no run will finish them.
        plat::removeStaleTemporaries(impl_->earlierStateFile());
        plat::removeStaleTemporaries(impl_->earlierHistoryFile());
        plat::removeStaleTemporaries(impl_->fileFolder(), [](std::string_view name) { return fileId(std::string(name)); });
    }
    impl_->saver = std::thread([impl = impl_.get()] { impl->saveLoop(); });
    impl_->sweeper = std::thread([impl = impl_.get()] { impl->sweepLoop(); });
}

MessagingRelay::~MessagingRelay() {
    stop();
    {
        std::lock_guard<std::mutex> lock(impl_->mu);
        impl_->quitting = true;
        impl_->saveWanted.notify_all();
        impl_->sweepWanted.notify_all();
    }
    impl_->saver.join();
    impl_->sweeper.join();
    Impl::Locked lock(*impl_);
    if (impl_->dirty) impl_->save();
}

void MessagingRelay::keepIn(SampleWorld& world, std::mutex& worldLock) {
    Impl::Locked lock(*impl_);
    impl_->world = &world;
    impl_->worldLock = &worldLock;
    bool keeps = false;
    {
        std::lock_guard<std::mutex> worldLocked(worldLock);
        keeps = world.keepsRelay();
        if (keeps) impl_->loadFrom(world);
    }
    // What a history or a record of messages kept before their bounds holds
    // past them goes before anyone reads it.
    if (!impl_->unsavedHistoryGone.empty() || !impl_->unsavedSent.empty()) impl_->writeUnsaved();
    if (!keeps) impl_->takeInEarlier();
    if (!impl_->folder.empty()) impl_->noteUnrecordedFiles();
}

std::vector<Value> MessagingRelay::historyOf(const std::string& account) const {
    SampleWorld* world;
    std::mutex* worldLock;
    {
        std::lock_guard<std::mutex> lock(impl_->mu);
        world = impl_->world;
        worldLock = impl_->worldLock;
    }
    if (!world) return {};
    std::lock_guard<std::mutex> lock(*worldLock);
    return world->relayHistoryOf(account);
}

void MessagingRelay::onRoom(RoomFor room) { impl_->roomCame = std::move(room); }
std::shared_ptr<Downloads> MessagingRelay::downloads() const { return impl_->downloads; }

void MessagingRelay::stop() {
    Impl::Locked lock(*impl_);
    impl_->stopped = true;
    for (auto& w : std::exchange(impl_->waiters, {})) impl_->later(std::move(w.respond), impl_->pollAnswer(w.account, w.since));
    // Receipts that wait are saved now, so they are answered before the server goes.
    if (!impl_->receipts.empty()) impl_->save();
}

void MessagingRelay::serveLater(const HttpServer::Request& req, HttpServer::Responder respond) {
    if (req.method == "POST" && req.path == "/im/read") return impl_->read(req, std::move(respond));
    if (req.method == "POST" && req.path == "/im/poll") return impl_->poll(req, std::move(respond));
    HttpServer::Response res;
    serve(req, res);
    respond(std::move(res));
}

int64_t MessagingRelay::clockMs() { return static_cast<int64_t>(plat::currentDate() * 1000); }

void MessagingRelay::serve(const HttpServer::Request& req, HttpServer::Response& res) {
    const std::string& p = req.path;
    if (req.method == "POST" && answersLater(req)) {
        // Called directly: waits here for the answer.
        auto answered = std::make_shared<std::promise<HttpServer::Response>>();
        auto future = answered->get_future();
        serveLater(req, [answered](HttpServer::Response r) { answered->set_value(std::move(r)); });
        res = future.get();
        return;
    }
    // HEAD is answered as GET would be, without the body.
    if (p.rfind("/im/file/", 0) == 0 && (req.method == "GET" || req.method == "HEAD" || req.method == "POST"))
        return impl_->download(req, res, p.substr(9));
    if (p.rfind(kAttachmentPath, 0) == 0 && (req.method == "GET" || req.method == "HEAD"))
        return impl_->download(req, res, p.substr(std::strlen(kAttachmentPath)));
    if (req.method != "POST") return refuse(res, kNotFound, "unknown call");
    if (p == "/im/login") return impl_->login(req, res);
    if (p == "/im/logout") return impl_->logout(req, res);
    if (p == "/im/send") return impl_->send(req, res);
    if (p == "/im/upload") return impl_->upload(req, res);
    refuse(res, kNotFound, "unknown call");
}

// Every call below reads its body (parses, copies, writes a file's bytes)
// before it takes the relay's lock, and holds it only for the change.

void MessagingRelay::Impl::login(const HttpServer::Request& req, HttpServer::Response& res) {
    Value args = Value::parse(req.body).value_or(Value());
    const std::string account = args["account"].stringValue(), password = args["password"].stringValue();
    std::string device = args["device"].stringValue();
    if (!plainName(account, 64)) return refuse(res, kNotFound, "User does not exist");
    if (device.size() > 64) device.resize(64);
    // The sample server's own accounts and passwords decide; asked with no lock of ours held.
    const int verdict = check ? check(account, password) : kNotFound;
    if (verdict == kNotFound) return refuse(res, kNotFound, "User does not exist");
    if (verdict != 0) return refuse(res, verdict, "Invalid password");
    Locked lock(*this);
    const std::string token = randomHex();
    const std::string hash = plat::md5Hex(token);
    if (auto it = current.find(account); it != current.end()) {
        auto old = sessions.find(it->second);
        // The same device logging in again takes over quietly; another one ends it.
        if (old != sessions.end() && old->second.device != device) {
            kicked.push_back(it->second);
            kickedAt[it->second] = ++kickedCount;
            while (kicked.size() > kMaxKicked) {
                kickedAt.erase(kicked.front());
                unsavedSessions.insert(kicked.front());
                kicked.pop_front();
            }
        }
        sessions.erase(it->second);
        unsavedSessions.insert(it->second);
        endWaits(it->second);
    }
    sessions[hash] = {account, device};
    current[account] = hash;
    unsavedSessions.insert(hash);
    save();
    answer(res, Value::object({{"ok", true}, {"token", token}, {"account", account}}));
}

void MessagingRelay::Impl::logout(const HttpServer::Request& req, HttpServer::Response& res) {
    const std::string hash = bearerHash(req);
    Locked lock(*this);
    Session* s = sessionOf(hash, nullptr);
    if (!s) return refuse(res, kNotLoggedIn, "not logged in");
    if (auto it = current.find(s->account); it != current.end() && it->second == hash) current.erase(it);
    sessions.erase(hash);
    unsavedSessions.insert(hash);
    endWaits(hash);
    save();
    answer(res, Value::object({{"ok", true}}));
}

void MessagingRelay::Impl::send(const HttpServer::Request& req, HttpServer::Response& res) {
    const std::string hash = bearerHash(req);
    // Longer than any the chat makes: refused before it is read at all.
    if (req.body.size() > kMaxMessageJson) return refuse(res, kSendFailed, "message too long");
    const Value m = Value::parse(req.body).value_or(Value())["message"];
    const std::string id = m["id"].stringValue(), to = m["to"].stringValue();
    // The sender's own order of sending, when its device tells one.
    const int64_t order = m["order"].isNumber() ? std::max<int64_t>(0, m["order"].intValue()) : 0;
    // What is wrong with the message itself, told once the sender is known.
    std::optional<std::pair<int, std::string>> wrong;
    if (!plainName(id, 64) || id.rfind(kNoticeIds, 0) == 0)  // a notice's form is the notice account's alone
        wrong = {kSendFailed, "bad message id"};
    else if (!plainName(to, 64))
        wrong = {kNotFound, "User does not exist"};
    else if (!m["bodies"].isArray() || m["bodies"].count() == 0)
        wrong = {kSendFailed, "no body"};
    std::vector<std::string> named;  // the files it names
    bool namesBadFile = false;
    for (const auto& b : m["bodies"].items())
        for (const char* key : {"file", "thumbFile"})
            if (b.has(key)) {
                named.push_back(b[key].stringValue());
                namesBadFile = namesBadFile || !fileId(named.back());
            }
    // Nobody would ever take it: refused, as the messaging service does. Asked with no lock of ours held.
    const bool toKnown = wrong || !known || known(to);
    Value relayed = Value::object({{"id", id},
                                   {"from", ""},
                                   {"to", to},
                                   {"timestamp", 0},
                                   {"bodies", m["bodies"]},
                                   {"ext", m["ext"].isObject() ? m["ext"] : Value()}});
    const bool toDesk = desk.count(to) > 0;

    Locked lock(*this);
    bool wasKicked = false;
    Session* s = sessionOf(hash, &wasKicked);
    if (!s) return refuse(res, kNotLoggedIn, "not logged in", wasKicked);
    if (wrong) return refuse(res, wrong->first, wrong->second);
    const std::string from = s->account;
    if (auto was = sent.find(id); was != sent.end()) {
        // Sent again after an answer that got lost (or the sender's end
        // mid-send): taken once, and the answer says it was taken before.
        if (was->second.from != from) return refuse(res, kSendFailed, "bad message id");
        return answer(res, Value::object({{"ok", true}, {"taken", true}, {"now", clockMs()}}));
    }
    if (!toKnown) return refuse(res, kNotFound, "User does not exist");
    const std::string device = s->device;
    if (auto last = lastOrder.find({from, device, to}); order > 0 && last != lastOrder.end() && order < last->second) {
        // The count it last took goes with the refusal: a device whose count
        // went back (put back from an older copy) can move past it.
        Value v = refusal(kSendFailed, "a message its sender said later was taken first; send it again");
        v.set("late", true);
        v.set("last", static_cast<long long>(last->second));
        return answer(res, v);
    }
    // Files named must be this sender's own uploads.
    for (const auto& f : named)
        if (auto it = files.find(f); namesBadFile || it == files.end() || it->second.owner != from)
            return refuse(res, kAttachmentNotFound, "attachment not found");
    relayed.set("from", from);
    // Stamped by the relay as it takes it, never by the sender's clock: a
    // sender's clock ahead or behind neither hides the message nor moves it
    // out of the order of taking.
    const int64_t stampBefore = lastStamp;
    const int64_t stamp = stampNow();
    relayed.set("timestamp", static_cast<long long>(stamp));
    // The desk's messages are kept in the history only: nothing waits for it.
    if (!toDesk) {
        const Room room = push(to, Value::object({{"type", "message"}, {"message", relayed}}), false);
        if (room != Room::Taken) lastStamp = stampBefore;
        if (room == Room::Full) return refuse(res, kSendFailed, "the recipient has too many waiting messages");
        if (room == Room::ShareFull)
            return refuse(res, kSendFailed, "too many of your messages wait for the recipient; send again once they are taken");
    }
    std::map<std::string, bool> readerWas;
    for (const auto& f : named) readerWas.emplace(f, files[f].readers.count(to) > 0);
    for (const auto& [f, was] : readerWas)
        if (!was) {
            files[f].readers.insert(to);
            unsavedFiles.insert(f);
        }
    remember(id, from, to);
    sent[id].device = device;
    sent[id].order = order;
    if (!toDesk) sent[id].seq = seqs[to];
    const auto orderKey = std::make_tuple(from, device, to);
    const auto orderWas = lastOrder.find(orderKey);
    const std::optional<int64_t> lastWas =
        orderWas == lastOrder.end() ? std::nullopt : std::optional<int64_t>(orderWas->second);
    noteOrder(sent[id]);
    // Answered ok only once it is kept (history and queue) on disk; else as it was before.
    if (!save({relayed})) {
        if (lastWas) lastOrder[orderKey] = *lastWas;
        else lastOrder.erase(orderKey);
        if (!toDesk) {
            unwait(to, queues[to].back());
            queues[to].pop_back();
            --seqs[to];
        }
        for (const auto& [f, was] : readerWas)
            if (!was) files[f].readers.erase(to);
        unremember(id);
        lastStamp = stampBefore;
        return refuse(res, kSendFailed, "the message could not be kept; try again");
    }
    forget();
    if (!toDesk) wake(to);
    answer(res, Value::object({{"ok", true}, {"timestamp", static_cast<long long>(stamp)}, {"now", clockMs()}}));
}

bool MessagingRelay::notify(const std::string& from, const std::string& to, const std::string& text, const Value& ext,
                            const std::string& id, const std::function<void(SampleWorld&)>& keptWith) {
    if (!plainName(from, 64) || !plainName(to, 64) || !plainName(id, 64) || text.empty()) return false;
    Impl& i = *impl_;
    Impl::Locked lock(i);
    if (i.desk.count(to)) return false;
    if (auto was = i.sent.find(id); was != i.sent.end()) {
        // Taken before its sender heard (the program ended between): once.
        if (was->second.from != from || was->second.to != to) return false;
        return i.save({}, keptWith);
    }
    const int64_t stampBefore = i.lastStamp;
    Value relayed = Value::object({{"id", id},
                                   {"from", from},
                                   {"to", to},
                                   {"timestamp", static_cast<long long>(i.stampNow())},
                                   {"bodies", Value::array({Value::object({{"kind", 1}, {"text", text}})})},
                                   {"ext", ext.isObject() ? ext : Value()}});
    if (i.push(to, Value::object({{"type", "message"}, {"message", relayed}}), false) != Impl::Room::Taken) {
        i.lastStamp = stampBefore;
        // It waits with its sender: told when the reader's polls make room.
        i.noticesRefused[to] = from;
        return false;
    }
    i.remember(id, from, to);
    i.sent[id].seq = i.seqs[to];
    if (!i.save({relayed}, keptWith)) {
        i.unwait(to, i.queues[to].back());
        i.queues[to].pop_back();
        --i.seqs[to];
        i.unremember(id);
        i.lastStamp = stampBefore;
        return false;
    }
    i.forget();
    i.wake(to);
    return true;
}

void MessagingRelay::Impl::upload(const HttpServer::Request& req, HttpServer::Response& res) {
    const std::string hash = bearerHash(req);
    const uint64_t size = req.body.size();
    std::string account, id;
    {
        Locked lock(*this);
        bool wasKicked = false;
        Session* s = sessionOf(hash, &wasKicked);
        if (!s) return refuse(res, kNotLoggedIn, "not logged in", wasKicked);
        if (req.body.empty() || size > kMaxFile) return refuse(res, kSendFailed, "no file, or one too large");
        account = s->account;
        if (!makeRoom(account, size)) {
            save();
            return refuse(res, kSendFailed, "the account's files waiting for delivery fill its room; try again once they are delivered");
        }
        id = freshFileId();
    }
    // The bytes are kept with no lock held, under a temporary name: an upload
    // killed before it is in place leaves a copy the next start clears.
    const bool onDisk = keepsFiles();
    std::shared_ptr<const std::string> inMemory;
    if (!onDisk)
        inMemory = std::make_shared<const std::string>(req.body);
    else if (!putFile(id, req.body))
        return refuse(res, kSendFailed, "cannot keep the file");
    auto drop = [&] {
        if (onDisk) ::unlink(pendingPath(id).c_str());
    };
    std::optional<Locked> lock(std::in_place, *this);
    // Another upload of the account's may have taken the room meanwhile.
    if (!makeRoom(account, size)) {
        drop();
        save();
        return refuse(res, kSendFailed, "the account's files waiting for delivery fill its room; try again once they are delivered");
    }
    files[id] = {account, {}, size, int64_t(std::time(nullptr))};
    if (inMemory) memoryFiles[id] = inMemory;
    unsavedFiles.insert(id);
    auto unrecord = [&] {
        files.erase(id);
        memoryFiles.erase(id);
        unsavedFiles.insert(id);
    };
    if (!save()) {
        // Not recorded: nobody could ever name it.
        unrecord();
        drop();
        return refuse(res, kSendFailed, "cannot keep the file");
    }
    lock.reset();
    // Recorded: now in place, answered once it is there for good.
    if (onDisk && !placeFile(id)) {
        lock.emplace(*this);
        unrecord();
        save();
        drop();
        ::unlink((fileFolder() + "/" + id).c_str());
        return refuse(res, kSendFailed, "cannot keep the file");
    }
    answer(res, Value::object({{"ok", true}, {"file", id}, {"url", "/im/file/" + id}}));
}

void MessagingRelay::Impl::download(const HttpServer::Request& req, HttpServer::Response& res, const std::string& id) {
    const std::string hash = bearerHash(req);
    auto notFound = [&] {
        res.status = 404;
        res.contentType = "application/json; charset=utf-8";
        res.body = Value::object({{"ok", false}, {"code", kAttachmentNotFound}, {"description", "attachment not found"}}).toJson();
    };
    std::shared_ptr<const std::string> inMemory;
    std::string account;
    {
        Locked lock(*this);
        bool wasKicked = false;
        Session* s = sessionOf(hash, &wasKicked);
        // A refusal is never a file: its status says so to any downloader.
        if (!s) return answer(res, refusal(kNotLoggedIn, "not logged in", wasKicked), 403);
        auto it = fileId(id) ? files.find(id) : files.end();
        // Only the uploader and those it was sent to: anyone else learns nothing
        // of it. One whose record was lost (or cannot be read) says nothing of
        // them: its id, which only they were given, is what lets them in.
        if (it == files.end() ? !(fileId(id) && namelessKept(id))
                              : it->second.owner != s->account && !it->second.readers.count(s->account))
            return notFound();
        if (auto m = memoryFiles.find(id); m != memoryFiles.end()) inMemory = m->second;
        account = s->account;
    }
    res.status = 200;
    res.contentType = "application/octet-stream";
    if (inMemory) {
        // Without a folder (a run that keeps nothing) the bytes are in memory.
        res.body = *inMemory;
    } else {
        // Sent from the file as the reader takes it: no copy of it is held, however many read it.
        res.file = folder.empty() ? nullptr : openStored(fileFolder() + "/" + id);
        if (!res.file) return notFound();
    }
    // Its place among the downloads being sent, held until the server is done
    // sending it; an answer to HEAD sends no body and takes none.
    if (req.method != "HEAD") res.hold = downloads->take(account, res.file);
}

void MessagingRelay::Impl::read(const HttpServer::Request& req, HttpServer::Responder respond) {
    const std::string hash = bearerHash(req);
    const std::string id = Value::parse(req.body).value_or(Value())["id"].stringValue();
    Locked lock(*this);
    bool wasKicked = false;
    Session* s = sessionOf(hash, &wasKicked);
    if (!s) return later(std::move(respond), refusal(kNotLoggedIn, "not logged in", wasKicked));
    auto it = sent.find(id);
    // Only the one a message went to can say it was read.
    if (it == sent.end() || it->second.to != s->account) return later(std::move(respond), refusal(kNotFound, "no such message"));
    if (!it->second.read) {
        // The notice account polls nothing: its messages' receipts are marked, never queued.
        const Room room = queuesNothingFor(it->second.from)
                              ? Room::Taken
                              : push(it->second.from, Value::object({{"type", "read"}, {"id", id}, {"by", s->account}}));
        if (room == Room::Full) return later(std::move(respond), refusal(kSendFailed, "the sender has too many waiting events"));
        if (room == Room::ShareFull)
            return later(std::move(respond),
                         refusal(kSendFailed, "too many of your receipts wait for the sender; say it again once they are taken"));
        it->second.read = true;
        it->second.readAt = ++changes;
        if (!queuesNothingFor(it->second.from)) it->second.readSeq = seqs[it->second.from];
        unsavedSent.insert(id);
        dirty = true;
    }
    // Read once: saying so again changes nothing, and is answered as the
    // first was, once the receipt is kept.
    if (!world || it->second.readAt <= savedChanges) return later(std::move(respond), Value::object({{"ok", true}}));
    dirty = true;
    receipts.push_back(std::move(respond));
    saveWanted.notify_all();
}

void MessagingRelay::Impl::poll(const HttpServer::Request& req, HttpServer::Responder respond) {
    const std::string hash = bearerHash(req);
    const Value args = Value::parse(req.body).value_or(Value());
    const int64_t since = args["since"].intValue();
    double wait = args["wait"].doubleValue();
    if (!(wait > 0)) wait = 0;
    if (wait > kLongestWait) wait = kLongestWait;
    // A notice that waits for room is told of it once the lock is let go
    // (destroyed after it), the poll's answer sent first.
    std::string roomMade;
    struct TellRoom {
        const MessagingRelay::RoomFor& room;
        const std::string& to;
        ~TellRoom() {
            if (!to.empty() && room) room(to);
        }
    } tellRoom{roomCame, roomMade};
    Locked lock(*this);
    bool wasKicked = false;
    Session* s = sessionOf(hash, &wasKicked);
    if (!s) return later(std::move(respond), refusal(kNotLoggedIn, "not logged in", wasKicked));
    const std::string account = s->account;
    if (numbered.insert(account).second) followCursor(account, since);
    // What the client has seen is passed: it is not sent again.
    auto& q = queues[account];
    bool dropped = false;
    while (!q.empty() && q.front()["seq"].intValue() <= since) {
        unsavedEvents.insert(eventKey(account, q.front()["seq"].intValue()));
        unwait(account, q.front());
        q.pop_front();
        dropped = true;
    }
    if (dropped) saveSoon();
    if (auto r = noticesRefused.find(account);
        dropped && r != noticesRefused.end() && roomFor(account, r->second) == Room::Taken) {
        noticesRefused.erase(r);
        roomMade = account;
    }
    Value now = pollAnswer(account, since);
    if (stopped || wait == 0 || now["events"].count() > 0) return later(std::move(respond), std::move(now));
    // A session holds a few waiting polls at most: a later one ends the oldest,
    // so one account cannot fill the server with them.
    size_t held = 0;
    for (const auto& w : waiters) held += w.hash == hash;
    for (auto w = waiters.begin(); held >= kWaitsPerSession && w != waiters.end();) {
        if (w->hash != hash) {
            ++w;
            continue;
        }
        later(std::move(w->respond), pollAnswer(w->account, w->since));
        w = waiters.erase(w);
        --held;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(wait * 1000));
    waiters.push_back({hash, account, since, until, std::move(respond)});
    sweepWanted.notify_all();
}

}  // namespace sample
