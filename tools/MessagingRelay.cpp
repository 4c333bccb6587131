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
#include <random>
#include <set>
#include <thread>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Value.h"

namespace sample {

using plat::Value;

namespace {

constexpr int kNotFound = 404;
constexpr int kNotLoggedIn = 1100;
constexpr int kSendFailed = 1200;
constexpr int kAttachmentNotFound = 1300;

constexpr double kLongestWait = 25;
constexpr size_t kMaxQueue = 5000;         // events waiting for one account
constexpr size_t kMaxFile = 10u << 20;     // one upload
constexpr size_t kMaxMessageJson = 64u << 10;
constexpr size_t kMaxRemembered = 20000;   // messages a read receipt can still name
constexpr size_t kMaxKicked = 1000;
constexpr size_t kEventsPerPoll = 200;
constexpr size_t kMaxHistory = 10000;      // messages the history keeps, all accounts together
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

bool writeAll(int fd, const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        off += size_t(n);
    }
    return true;
}

// A name made or renamed in the folder is on disk once the folder is synced.
bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // a file system that cannot sync folders
    ::close(fd);
    return ok;
}

// Written whole through a rename, and on disk (synced, the folder too) before
// it returns true: what the relay answers ok for survives a power cut.
bool keepDurably(const std::string& folder, const std::string& path, const std::string& bytes) {
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return syncFolder(folder);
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
    };
    // A poll with nothing to take yet: answered when an event comes for its
    // account, its session ends, its time is up or the relay stops.
    struct Waiter {
        std::string hash, account;
        int64_t since = 0;
        std::chrono::steady_clock::time_point until;
        HttpServer::Responder respond;
    };

    std::string folder;  // empty: nothing kept beyond this run
    CheckLogin check;

    std::mutex mu;  // everything below
    bool stopped = false;
    std::list<Waiter> waiters;  // oldest first
    std::condition_variable sweepWanted;
    std::thread sweeper;
    std::map<std::string, Session> sessions;      // hash of the token -> session
    std::map<std::string, std::string> current;   // account -> hash of its live token
    std::deque<std::string> kicked;               // hashes of tokens ended by a log-in elsewhere
    std::map<std::string, std::deque<Value>> queues;  // account -> events not yet passed
    std::map<std::string, int64_t> seqs;              // account -> last sequence number given
    std::map<std::string, File> files;
    std::map<std::string, std::string> memoryFiles;   // without a folder: the bytes, by id
    std::map<std::string, Sent> sent;  // message id -> who sent it to whom
    std::deque<std::string> sentOrder;
    std::deque<Value> history;         // the messages relayed, oldest first
    size_t historyLines = 0;           // lines in the history file, kept ones and dropped
    std::mt19937_64 rng{std::random_device{}()};
    bool loadFailed = false;
    uint64_t keptPerAccount = 0;

    // A save that may wait a moment, so a burst of changes is written once.
    std::condition_variable saveWanted;
    bool dirty = false, quitting = false;
    std::thread saver;
    // Read receipts are answered once they are saved: those waiting for the
    // next write, and how far the writes have come.
    std::vector<HttpServer::Responder> receipts;
    uint64_t changes = 0, savedChanges = 0;

    bool keepsFiles() const { return !folder.empty() && !loadFailed; }

    std::string stateFile() const { return folder + "/relay.json"; }
    std::string fileFolder() const { return folder + "/files"; }
    std::string historyFile() const { return folder + "/history.jsonl"; }

    std::string randomHex() {
        static const char* hex = "0123456789abcdef";
        std::string id;
        for (int i = 0; i < 2; ++i) {
            uint64_t n = rng();
            for (int k = 0; k < 16; ++k, n >>= 4) id += hex[n & 15];
        }
        return id;
    }

    // The session of the request's bearer token; nullptr when none (kicked
    // says whether a log-in elsewhere ended it).
    Session* sessionOf(const HttpServer::Request& req, std::string* hashOut, bool* kickedOut) {
        std::string auth = req.header("Authorization");
        const std::string prefix = "Bearer ";
        if (auth.rfind(prefix, 0) != 0) return nullptr;
        std::string hash = plat::md5Hex(auth.substr(prefix.size()));
        if (hashOut) *hashOut = hash;
        auto it = sessions.find(hash);
        if (it != sessions.end()) return &it->second;
        if (kickedOut) *kickedOut = std::find(kicked.begin(), kicked.end(), hash) != kicked.end();
        return nullptr;
    }

    void remember(const std::string& id, const std::string& from, const std::string& to, bool read = false) {
        sent[id] = {from, to, read, 0};
        sentOrder.push_back(id);
        while (sentOrder.size() > kMaxRemembered) {
            sent.erase(sentOrder.front());
            sentOrder.pop_front();
        }
    }

    // Every event counts against the account's queue: false when it is full.
    // Waiting polls are told at once unless the event waits to be kept first (wakeNow).
    bool push(const std::string& account, Value event, bool wakeNow = true) {
        auto& q = queues[account];
        if (q.size() >= kMaxQueue) return false;
        event.set("seq", static_cast<long long>(++seqs[account]));
        q.push_back(std::move(event));
        if (wakeNow) wake(account);
        return true;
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
        return Value::object({{"ok", true}, {"events", events}});
    }

    // The account's waiting polls that now have something to take.
    void wake(const std::string& account) {
        for (auto w = waiters.begin(); w != waiters.end();) {
            Value v = w->account == account ? pollAnswer(account, w->since) : Value();
            if (v["events"].count() == 0) {  // another account's, or nothing past what it has seen
                ++w;
                continue;
            }
            reply(w->respond, v);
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
            reply(w->respond, refusal(kNotLoggedIn, k ? "logged in on another device" : "not logged in", k));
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
                reply(w->respond, pollAnswer(w->account, w->since));
                w = waiters.erase(w);
            }
        }
    }

    Value toValue() const {
        Value v = Value::object();
        Value s = Value::object();
        for (const auto& [hash, session] : sessions)
            s.set(hash, Value::object({{"account", session.account}, {"device", session.device}}));
        v.set("sessions", s);
        Value cur = Value::object();
        for (const auto& [account, hash] : current) cur.set(account, hash);
        v.set("current", cur);
        Value k = Value::array();
        for (const auto& hash : kicked) k.push(hash);
        v.set("kicked", k);
        Value q = Value::object();
        for (const auto& [account, events] : queues) {
            Value list = Value::array();
            for (const auto& e : events) list.push(e);
            q.set(account, Value::object({{"seq", static_cast<long long>(seqs.count(account) ? seqs.at(account) : 0)},
                                          {"events", list}}));
        }
        for (const auto& [account, seq] : seqs)
            if (!queues.count(account)) q.set(account, Value::object({{"seq", static_cast<long long>(seq)}, {"events", Value::array()}}));
        v.set("queues", q);
        Value f = Value::object();
        for (const auto& [id, file] : files) {
            Value readers = Value::array();
            for (const auto& r : file.readers) readers.push(r);
            f.set(id, Value::object({{"owner", file.owner},
                                     {"readers", readers},
                                     {"size", static_cast<long long>(file.size)},
                                     {"at", static_cast<long long>(file.at)}}));
        }
        v.set("files", f);
        Value m = Value::array();
        for (const auto& id : sentOrder)
            if (auto it = sent.find(id); it != sent.end())
                m.push(Value::array({id, it->second.from, it->second.to, it->second.read}));
        v.set("sent", m);
        return v;
    }

    void load() {
        if (folder.empty()) return;
        // Copies a run killed while writing left behind: no run will finish them.
        plat::removeStaleTemporaries(stateFile());
        plat::removeStaleTemporaries(historyFile());
        plat::removeStaleTemporaries(fileFolder(), [](std::string_view name) { return fileId(std::string(name)); });
        std::string text, why;
        auto r = plat::readFileChecked(stateFile(), text, &why);
        if (r == plat::ReadResult::Missing) {
            removeUnrecordedFiles();
            loadHistory();
            return;
        }
        std::optional<Value> v;
        if (r == plat::ReadResult::Ok) v = Value::parse(text);
        if (r != plat::ReadResult::Ok) {
            // Never written over: the relay runs from memory this time.
            std::fprintf(stderr, "sample server: cannot read %s (%s); messaging keeps nothing this run\n",
                         stateFile().c_str(), why.c_str());
            loadFailed = true;
            return;
        }
        if (!v || !v->isObject()) {
            const std::string aside = plat::moveAside(stateFile());
            std::fprintf(stderr, "sample server: %s is damaged; kept aside as %s\n", stateFile().c_str(), aside.c_str());
            if (aside.empty()) loadFailed = true;
            loadHistory();  // the files stay: without the records nobody is known to be done with them
            return;
        }
        for (const auto& [hash, s] : (*v)["sessions"].members())
            if (plainName(s["account"].stringValue(), 64))
                sessions[hash] = {s["account"].stringValue(), s["device"].stringValue()};
        for (const auto& [account, hash] : (*v)["current"].members())
            if (sessions.count(hash.stringValue())) current[account] = hash.stringValue();
        for (const auto& hash : (*v)["kicked"].items()) kicked.push_back(hash.stringValue());
        for (const auto& [account, q] : (*v)["queues"].members()) {
            if (!plainName(account, 64)) continue;
            seqs[account] = q["seq"].intValue();
            for (const auto& e : q["events"].items())
                if (e.isObject()) queues[account].push_back(e);
        }
        for (const auto& [id, f] : (*v)["files"].members()) {
            if (!fileId(id)) continue;
            File file{f["owner"].stringValue(), {}, uint64_t(std::max<int64_t>(0, f["size"].intValue())), f["at"].intValue()};
            for (const auto& r : f["readers"].items()) file.readers.insert(r.stringValue());
            if (!f.has("size")) {  // kept before sizes were
                struct stat st{};
                if (::lstat((fileFolder() + "/" + id).c_str(), &st) == 0) file.size = uint64_t(st.st_size);
            }
            files[id] = std::move(file);
        }
        for (const auto& m : (*v)["sent"].items())
            remember(m[0].stringValue(), m[1].stringValue(), m[2].stringValue(), m[3].boolValue());
        removeUnrecordedFiles();
        loadHistory();
    }

    // An upload killed between keeping its bytes and recording them leaves a
    // file nobody can name: gone at the next start. Links are never followed.
    void removeUnrecordedFiles() {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (fs::is_symlink(fileFolder(), ec)) return;
        for (const auto& e : fs::directory_iterator(fileFolder(), ec)) {
            const std::string name = e.path().filename().string();
            if (fileId(name) && !files.count(name) && !e.is_symlink(ec) && e.is_regular_file(ec)) fs::remove(e.path(), ec);
        }
    }

    // The history is a file of one message a line, added to as messages go;
    // a line cut short by a kill is dropped and the file written whole again.
    void loadHistory() {
        std::string text;
        if (loadFailed || !plat::readFile(historyFile(), text, size_t(512) << 20)) return;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) break;
            ++historyLines;
            if (auto m = Value::parse(std::string_view(text).substr(start, end - start)); m && m->isObject()) {
                history.push_back(std::move(*m));
                if (history.size() > kMaxHistory) history.pop_front();
            }
            start = end + 1;
        }
        if (start < text.size() || historyLines > 2 * kMaxHistory) rewriteHistory();
    }

    // The history file whole again, from what is held (and `extra` after it).
    bool rewriteHistory(const Value* extra = nullptr) {
        std::string text;
        for (const auto& m : history) text += m.toJson() + "\n";
        if (extra) text += extra->toJson() + "\n";
        if (!keepDurably(folder, historyFile(), text)) return false;
        historyLines = history.size() + (extra ? 1 : 0);
        return true;
    }

    // The message added to the history file, on disk before it returns true;
    // `undo` takes it out of the file again. Held in memory by keepInHistory,
    // once the message is answered ok.
    bool addToHistory(const Value& message, std::function<void()>& undo) {
        undo = [] {};
        if (!keepsFiles()) return true;
        if (!plat::makeDirectories(folder, 0700)) return false;
        if (historyLines + 1 > 2 * kMaxHistory) {
            if (!rewriteHistory(&message)) return false;
            undo = [this] { rewriteHistory(); };
            return true;
        }
        const std::string line = message.toJson() + "\n";
        const int fd = ::open(historyFile().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        const off_t was = st.st_size;
        ok = ok && writeAll(fd, line) && ::fsync(fd) == 0 && (was > 0 || syncFolder(folder));
        if (!ok && S_ISREG(st.st_mode) && ::ftruncate(fd, was) == 0) ::fsync(fd);
        ::close(fd);
        if (!ok) return false;
        ++historyLines;
        undo = [this, was] {
            if (::truncate(historyFile().c_str(), was) == 0) --historyLines;
        };
        return true;
    }

    void keepInHistory(Value message) {
        history.push_back(std::move(message));
        if (history.size() > kMaxHistory) history.pop_front();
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
        }
        return used + more <= keptPerAccount;
    }

    // Writes everything, on disk before it returns true, and answers the
    // receipts that waited for it.
    bool save() {
        dirty = false;
        if (!keepsFiles()) return true;
        const uint64_t upTo = changes;
        const bool saved = plat::makeDirectories(folder, 0700) && keepDurably(folder, stateFile(), toValue().toJson());
        if (saved)
            savedChanges = upTo;
        else
            std::fprintf(stderr, "sample server: cannot write %s (%s)\n", stateFile().c_str(), std::strerror(errno));
        const Value v = saved ? Value::object({{"ok", true}}) : refusal(kSendFailed, "the receipt could not be kept; try again");
        for (auto& respond : std::exchange(receipts, {})) reply(respond, v);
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
        }
    }

    bool putFile(const std::string& id, const std::string& bytes) {
        if (folder.empty() || loadFailed) {
            memoryFiles[id] = bytes;
            return true;
        }
        return plat::makeDirectories(fileFolder(), 0700) &&
               plat::writeFileAtomically(fileFolder() + "/" + id, bytes, 0600);
    }

    std::optional<std::string> getFile(const std::string& id) const {
        if (auto it = memoryFiles.find(id); it != memoryFiles.end()) return it->second;
        if (folder.empty()) return std::nullopt;
        std::string bytes;
        if (!plat::readFile(fileFolder() + "/" + id, bytes)) return std::nullopt;
        return bytes;
    }

    void login(const HttpServer::Request& req, HttpServer::Response& res);
    void logout(const HttpServer::Request& req, HttpServer::Response& res);
    void send(const HttpServer::Request& req, HttpServer::Response& res);
    void upload(const HttpServer::Request& req, HttpServer::Response& res);
    void download(const HttpServer::Request& req, HttpServer::Response& res, const std::string& id);
    void read(const HttpServer::Request& req, HttpServer::Responder respond);
    void poll(const HttpServer::Request& req, HttpServer::Responder respond);
};

MessagingRelay::MessagingRelay(std::string folder, CheckLogin check, uint64_t keptPerAccount)
    : impl_(std::make_unique<Impl>()) {
    impl_->folder = std::move(folder);
    impl_->check = std::move(check);
    impl_->keptPerAccount = keptPerAccount;
    impl_->load();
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
    std::lock_guard<std::mutex> lock(impl_->mu);
    if (impl_->dirty) impl_->save();
}

std::vector<Value> MessagingRelay::historyOf(const std::string& account) const {
    std::lock_guard<std::mutex> lock(impl_->mu);
    std::vector<Value> out;
    for (const auto& m : impl_->history)
        if (m["from"].stringValue() == account || m["to"].stringValue() == account) out.push_back(m);
    return out;
}

void MessagingRelay::stop() {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stopped = true;
    for (auto& w : std::exchange(impl_->waiters, {})) reply(w.respond, impl_->pollAnswer(w.account, w.since));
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
    if (p.rfind("/im/file/", 0) == 0 && (req.method == "GET" || req.method == "POST"))
        return impl_->download(req, res, p.substr(9));
    if (req.method != "POST") return refuse(res, kNotFound, "unknown call");
    if (p == "/im/login") return impl_->login(req, res);
    if (p == "/im/logout") return impl_->logout(req, res);
    if (p == "/im/send") return impl_->send(req, res);
    if (p == "/im/upload") return impl_->upload(req, res);
    refuse(res, kNotFound, "unknown call");
}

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
    std::lock_guard<std::mutex> lock(mu);
    const std::string token = randomHex();
    const std::string hash = plat::md5Hex(token);
    if (auto it = current.find(account); it != current.end()) {
        auto old = sessions.find(it->second);
        // The same device logging in again takes over quietly; another one ends it.
        if (old != sessions.end() && old->second.device != device) {
            kicked.push_back(it->second);
            while (kicked.size() > kMaxKicked) kicked.pop_front();
        }
        sessions.erase(it->second);
        endWaits(it->second);
    }
    sessions[hash] = {account, device};
    current[account] = hash;
    save();
    answer(res, Value::object({{"ok", true}, {"token", token}, {"account", account}}));
}

void MessagingRelay::Impl::logout(const HttpServer::Request& req, HttpServer::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    std::string hash;
    Session* s = sessionOf(req, &hash, nullptr);
    if (!s) return refuse(res, kNotLoggedIn, "not logged in");
    if (auto it = current.find(s->account); it != current.end() && it->second == hash) current.erase(it);
    sessions.erase(hash);
    endWaits(hash);
    save();
    answer(res, Value::object({{"ok", true}}));
}

void MessagingRelay::Impl::send(const HttpServer::Request& req, HttpServer::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    bool wasKicked = false;
    Session* s = sessionOf(req, nullptr, &wasKicked);
    if (!s) return refuse(res, kNotLoggedIn, "not logged in", wasKicked);
    if (req.body.size() > kMaxMessageJson) return refuse(res, kSendFailed, "message too long");
    const Value m = Value::parse(req.body).value_or(Value())["message"];
    const std::string id = m["id"].stringValue(), to = m["to"].stringValue();
    const std::string& from = s->account;
    if (!plainName(id, 64)) return refuse(res, kSendFailed, "bad message id");
    if (!plainName(to, 64)) return refuse(res, kNotFound, "User does not exist");
    if (!m["bodies"].isArray() || m["bodies"].count() == 0) return refuse(res, kSendFailed, "no body");
    if (auto known = sent.find(id); known != sent.end()) {
        // Sent again after an answer that got lost: delivered once.
        if (known->second.from != from) return refuse(res, kSendFailed, "bad message id");
        return answer(res, Value::object({{"ok", true}}));
    }
    // Files named must be this sender's own uploads.
    std::vector<std::string> named;
    for (const auto& b : m["bodies"].items())
        for (const char* key : {"file", "thumbFile"})
            if (b.has(key)) {
                const std::string f = b[key].stringValue();
                auto it = files.find(f);
                if (!fileId(f) || it == files.end() || it->second.owner != from)
                    return refuse(res, kAttachmentNotFound, "attachment not found");
                named.push_back(f);
            }
    Value relayed = Value::object({{"id", id},
                                   {"from", from},
                                   {"to", to},
                                   {"timestamp", m["timestamp"].intValue()},
                                   {"bodies", m["bodies"]},
                                   {"ext", m["ext"].isObject() ? m["ext"] : Value()}});
    if (!push(to, Value::object({{"type", "message"}, {"message", relayed}}), false))
        return refuse(res, kSendFailed, "the recipient has too many waiting messages");
    std::map<std::string, bool> readerWas;
    for (const auto& f : named) readerWas.emplace(f, files[f].readers.count(to) > 0);
    for (const auto& f : named) files[f].readers.insert(to);
    remember(id, from, to);
    // Answered ok only once it is kept (history and queue) on disk; else as it was before.
    std::function<void()> undoHistory;
    const bool inHistory = addToHistory(relayed, undoHistory);
    if (!inHistory || !save()) {
        if (inHistory) undoHistory();
        if (!inHistory) std::fprintf(stderr, "sample server: cannot add to %s (%s)\n", historyFile().c_str(), std::strerror(errno));
        queues[to].pop_back();
        --seqs[to];
        for (const auto& [f, was] : readerWas)
            if (!was) files[f].readers.erase(to);
        sent.erase(id);
        sentOrder.pop_back();
        return refuse(res, kSendFailed, "the message could not be kept; try again");
    }
    keepInHistory(std::move(relayed));
    wake(to);
    answer(res, Value::object({{"ok", true}}));
}

void MessagingRelay::Impl::upload(const HttpServer::Request& req, HttpServer::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    bool wasKicked = false;
    Session* s = sessionOf(req, nullptr, &wasKicked);
    if (!s) return refuse(res, kNotLoggedIn, "not logged in", wasKicked);
    if (req.body.empty() || req.body.size() > kMaxFile) return refuse(res, kSendFailed, "no file, or one too large");
    const std::string account = s->account;
    if (!makeRoom(account, req.body.size())) {
        save();
        return refuse(res, kSendFailed, "the account's files waiting for delivery fill its room; try again once they are delivered");
    }
    const std::string id = randomHex();
    if (!putFile(id, req.body)) return refuse(res, kSendFailed, "cannot keep the file");
    files[id] = {account, {}, uint64_t(req.body.size()), int64_t(std::time(nullptr))};
    save();
    answer(res, Value::object({{"ok", true}, {"file", id}, {"url", "/im/file/" + id}}));
}

void MessagingRelay::Impl::download(const HttpServer::Request& req, HttpServer::Response& res, const std::string& id) {
    std::lock_guard<std::mutex> lock(mu);
    bool wasKicked = false;
    Session* s = sessionOf(req, nullptr, &wasKicked);
    if (!s) return refuse(res, kNotLoggedIn, "not logged in", wasKicked);
    auto it = fileId(id) ? files.find(id) : files.end();
    // Only the uploader and those it was sent to: anyone else learns nothing of it.
    if (it == files.end() || (it->second.owner != s->account && !it->second.readers.count(s->account))) {
        res.status = 404;
        res.contentType = "application/json; charset=utf-8";
        res.body = Value::object({{"ok", false}, {"code", kAttachmentNotFound}, {"description", "attachment not found"}}).toJson();
        return;
    }
    auto bytes = getFile(id);
    if (!bytes) {
        res.status = 404;
        res.contentType = "application/json; charset=utf-8";
        res.body = Value::object({{"ok", false}, {"code", kAttachmentNotFound}, {"description", "attachment not found"}}).toJson();
        return;
    }
    res.status = 200;
    res.contentType = "application/octet-stream";
    res.body = std::move(*bytes);
}

void MessagingRelay::Impl::read(const HttpServer::Request& req, HttpServer::Responder respond) {
    std::lock_guard<std::mutex> lock(mu);
    bool wasKicked = false;
    Session* s = sessionOf(req, nullptr, &wasKicked);
    if (!s) return reply(respond, refusal(kNotLoggedIn, "not logged in", wasKicked));
    const std::string id = Value::parse(req.body).value_or(Value())["id"].stringValue();
    auto it = sent.find(id);
    // Only the one a message went to can say it was read.
    if (it == sent.end() || it->second.to != s->account) return reply(respond, refusal(kNotFound, "no such message"));
    if (!it->second.read) {
        if (!push(it->second.from, Value::object({{"type", "read"}, {"id", id}, {"by", s->account}})))
            return reply(respond, refusal(kSendFailed, "the sender has too many waiting events"));
        it->second.read = true;
        it->second.readAt = ++changes;
        dirty = true;
    }
    // Read once: saying so again changes nothing, and is answered as the
    // first was, once the receipt is kept.
    if (!keepsFiles() || it->second.readAt <= savedChanges) return reply(respond, Value::object({{"ok", true}}));
    dirty = true;
    receipts.push_back(std::move(respond));
    saveWanted.notify_all();
}

void MessagingRelay::Impl::poll(const HttpServer::Request& req, HttpServer::Responder respond) {
    const Value args = Value::parse(req.body).value_or(Value());
    const int64_t since = args["since"].intValue();
    double wait = args["wait"].doubleValue();
    if (!(wait > 0)) wait = 0;
    if (wait > kLongestWait) wait = kLongestWait;
    std::lock_guard<std::mutex> lock(mu);
    std::string hash;
    bool wasKicked = false;
    Session* s = sessionOf(req, &hash, &wasKicked);
    if (!s) return reply(respond, refusal(kNotLoggedIn, "not logged in", wasKicked));
    const std::string account = s->account;
    // What the client has seen is passed: it is not sent again.
    auto& q = queues[account];
    bool dropped = false;
    while (!q.empty() && q.front()["seq"].intValue() <= since) {
        q.pop_front();
        dropped = true;
    }
    if (dropped) saveSoon();
    Value now = pollAnswer(account, since);
    if (stopped || wait == 0 || now["events"].count() > 0) return reply(respond, now);
    // A session holds a few waiting polls at most: a later one ends the oldest,
    // so one account cannot fill the server with them.
    size_t held = 0;
    for (const auto& w : waiters) held += w.hash == hash;
    for (auto w = waiters.begin(); held >= kWaitsPerSession && w != waiters.end();) {
        if (w->hash != hash) {
            ++w;
            continue;
        }
        reply(w->respond, pollAnswer(w->account, w->since));
        w = waiters.erase(w);
        --held;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(wait * 1000));
    waiters.push_back({hash, account, since, until, std::move(respond)});
    sweepWanted.notify_all();
}

}  // namespace sample
