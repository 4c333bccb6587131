#include "MessagingRelay.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>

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

void refuse(HttpServer::Response& res, int code, const std::string& description, bool kicked = false) {
    Value v = Value::object({{"ok", false}, {"code", code}, {"description", description}});
    if (kicked) v.set("kicked", true);
    answer(res, v);
}

}  // namespace

struct MessagingRelay::Impl {
    struct Session {
        std::string account, device;
    };
    struct File {
        std::string owner;
        std::set<std::string> readers;
    };

    std::string folder;  // empty: nothing kept beyond this run
    CheckLogin check;

    std::mutex mu;  // everything below
    std::condition_variable changed;
    bool stopped = false;
    std::map<std::string, Session> sessions;      // hash of the token -> session
    std::map<std::string, std::string> current;   // account -> hash of its live token
    std::deque<std::string> kicked;               // hashes of tokens ended by a log-in elsewhere
    std::map<std::string, std::deque<Value>> queues;  // account -> events not yet passed
    std::map<std::string, int64_t> seqs;              // account -> last sequence number given
    std::map<std::string, File> files;
    std::map<std::string, std::string> memoryFiles;   // without a folder: the bytes, by id
    std::map<std::string, std::pair<std::string, std::string>> sent;  // message id -> (from, to)
    std::deque<std::string> sentOrder;
    std::mt19937_64 rng{std::random_device{}()};
    bool loadFailed = false;

    std::string stateFile() const { return folder + "/relay.json"; }
    std::string fileFolder() const { return folder + "/files"; }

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

    void remember(const std::string& id, const std::string& from, const std::string& to) {
        sent[id] = {from, to};
        sentOrder.push_back(id);
        while (sentOrder.size() > kMaxRemembered) {
            sent.erase(sentOrder.front());
            sentOrder.pop_front();
        }
    }

    void push(const std::string& account, Value event) {
        event.set("seq", static_cast<long long>(++seqs[account]));
        queues[account].push_back(std::move(event));
        changed.notify_all();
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
            f.set(id, Value::object({{"owner", file.owner}, {"readers", readers}}));
        }
        v.set("files", f);
        Value m = Value::array();
        for (const auto& id : sentOrder)
            if (auto it = sent.find(id); it != sent.end())
                m.push(Value::array({id, it->second.first, it->second.second}));
        v.set("sent", m);
        return v;
    }

    void load() {
        if (folder.empty()) return;
        std::string text, why;
        auto r = plat::readFileChecked(stateFile(), text, &why);
        if (r == plat::ReadResult::Missing) return;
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
            File file{f["owner"].stringValue(), {}};
            for (const auto& r : f["readers"].items()) file.readers.insert(r.stringValue());
            files[id] = std::move(file);
        }
        for (const auto& m : (*v)["sent"].items())
            remember(m[0].stringValue(), m[1].stringValue(), m[2].stringValue());
    }

    void save() {
        if (folder.empty() || loadFailed) return;
        if (!plat::makeDirectories(folder, 0700)) return;
        if (!plat::writeFileAtomically(stateFile(), toValue().toJson(), 0600))
            std::fprintf(stderr, "sample server: cannot write %s\n", stateFile().c_str());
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
    void read(const HttpServer::Request& req, HttpServer::Response& res);
    void poll(const HttpServer::Request& req, HttpServer::Response& res);
};

MessagingRelay::MessagingRelay(std::string folder, CheckLogin check) : impl_(std::make_unique<Impl>()) {
    impl_->folder = std::move(folder);
    impl_->check = std::move(check);
    impl_->load();
}

MessagingRelay::~MessagingRelay() { stop(); }

void MessagingRelay::stop() {
    std::lock_guard<std::mutex> lock(impl_->mu);
    impl_->stopped = true;
    impl_->changed.notify_all();
}

void MessagingRelay::serve(const HttpServer::Request& req, HttpServer::Response& res) {
    const std::string& p = req.path;
    if (p.rfind("/im/file/", 0) == 0 && (req.method == "GET" || req.method == "POST"))
        return impl_->download(req, res, p.substr(9));
    if (req.method != "POST") return refuse(res, kNotFound, "unknown call");
    if (p == "/im/login") return impl_->login(req, res);
    if (p == "/im/logout") return impl_->logout(req, res);
    if (p == "/im/send") return impl_->send(req, res);
    if (p == "/im/upload") return impl_->upload(req, res);
    if (p == "/im/read") return impl_->read(req, res);
    if (p == "/im/poll") return impl_->poll(req, res);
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
    }
    sessions[hash] = {account, device};
    current[account] = hash;
    changed.notify_all();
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
    changed.notify_all();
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
        if (known->second.first != from) return refuse(res, kSendFailed, "bad message id");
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
    if (queues[to].size() >= kMaxQueue) return refuse(res, kSendFailed, "the recipient has too many waiting messages");
    for (const auto& f : named) files[f].readers.insert(to);
    Value relayed = Value::object({{"id", id},
                                   {"from", from},
                                   {"to", to},
                                   {"timestamp", m["timestamp"].intValue()},
                                   {"bodies", m["bodies"]},
                                   {"ext", m["ext"].isObject() ? m["ext"] : Value()}});
    remember(id, from, to);
    push(to, Value::object({{"type", "message"}, {"message", relayed}}));
    save();
    answer(res, Value::object({{"ok", true}}));
}

void MessagingRelay::Impl::upload(const HttpServer::Request& req, HttpServer::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    bool wasKicked = false;
    Session* s = sessionOf(req, nullptr, &wasKicked);
    if (!s) return refuse(res, kNotLoggedIn, "not logged in", wasKicked);
    if (req.body.empty() || req.body.size() > kMaxFile) return refuse(res, kSendFailed, "no file, or one too large");
    const std::string id = randomHex();
    if (!putFile(id, req.body)) return refuse(res, kSendFailed, "cannot keep the file");
    files[id] = {s->account, {}};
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

void MessagingRelay::Impl::read(const HttpServer::Request& req, HttpServer::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    bool wasKicked = false;
    Session* s = sessionOf(req, nullptr, &wasKicked);
    if (!s) return refuse(res, kNotLoggedIn, "not logged in", wasKicked);
    const std::string id = Value::parse(req.body).value_or(Value())["id"].stringValue();
    auto it = sent.find(id);
    // Only the one a message went to can say it was read.
    if (it == sent.end() || it->second.second != s->account) return refuse(res, kNotFound, "no such message");
    push(it->second.first, Value::object({{"type", "read"}, {"id", id}, {"by", s->account}}));
    save();
    answer(res, Value::object({{"ok", true}}));
}

void MessagingRelay::Impl::poll(const HttpServer::Request& req, HttpServer::Response& res) {
    const Value args = Value::parse(req.body).value_or(Value());
    const int64_t since = args["since"].intValue();
    double wait = args["wait"].doubleValue();
    if (!(wait > 0)) wait = 0;
    if (wait > kLongestWait) wait = kLongestWait;
    std::unique_lock<std::mutex> lock(mu);
    std::string hash;
    bool wasKicked = false;
    Session* s = sessionOf(req, &hash, &wasKicked);
    if (!s) return refuse(res, kNotLoggedIn, "not logged in", wasKicked);
    const std::string account = s->account;
    // What the client has seen is passed: it is not sent again.
    auto& q = queues[account];
    bool dropped = false;
    while (!q.empty() && q.front()["seq"].intValue() <= since) {
        q.pop_front();
        dropped = true;
    }
    if (dropped) save();
    auto gone = [&] { return !sessions.count(hash); };
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(wait * 1000));
    changed.wait_until(lock, until, [&] { return stopped || gone() || !queues[account].empty(); });
    if (gone()) {
        const bool k = std::find(kicked.begin(), kicked.end(), hash) != kicked.end();
        return refuse(res, kNotLoggedIn, k ? "logged in on another device" : "not logged in", k);
    }
    Value events = Value::array();
    for (const auto& e : queues[account]) {
        if (e["seq"].intValue() <= since) continue;
        events.push(e);
        if (events.count() >= kEventsPerPoll) break;
    }
    answer(res, Value::object({{"ok", true}, {"events", events}}));
}

}  // namespace sample
