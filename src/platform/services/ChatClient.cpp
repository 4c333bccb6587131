#include "platform/services/ChatClient.h"
#include "platform/services/ChatExportedPlacing.h"
#include "platform/services/ChatRefusal.h"

#include "platform/foundation/Bundle.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/media/Image.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageOps.h"
#include "platform/store/Database.h"
#include "platform/store/PageSalvage.h"

namespace plat {

namespace {

// Milliseconds of wall time; a clock moved out of any sane range (a test
// clock advanced by years) is held at the limit rather than overflowing.
long long nowMs() {
    double ms = RunLoop::main().clock().wallNow() * 1000;
    constexpr double kLimit = 9.0e18;
    if (!(ms > -kLimit)) return -static_cast<long long>(kLimit);
    if (!(ms < kLimit)) return static_cast<long long>(kLimit);
    return static_cast<long long>(ms);
}

std::string jsonOrNull(const Value& v) { return v.isNull() ? std::string() : v.toJson(); }

Value parseOrNull(const std::string& text) {
    if (text.empty()) return Value();
    auto v = Value::parse(text);
    return v ? *v : Value();
}

DownloadState downloadState(int64_t n, DownloadState fallback) {
    return n >= 0 && n <= 3 ? static_cast<DownloadState>(n) : fallback;
}

const char* attachmentExtension(BodyKind kind) {
    switch (kind) {
        case BodyKind::Image: return ".jpg";
        case BodyKind::Voice: return ".amr";
        case BodyKind::Video: return ".mp4";
        default: return ".bin";
    }
}

// Where the messaging service keeps the files of messages.
constexpr const char* kServiceFiles = "/im/file/";

HttpRequest serviceCall(const std::string& base, const std::string& path, const std::string& token, std::string body);
bool sameHost(const std::string& a, const std::string& b);

constexpr const char* kMessageColumns =
    "id, conversation, sender, receiver, chat_type, group_sender, timestamp, is_read, is_read_acked, "
    "is_delivered_acked, encrypted, delivery, bodies, ext";

constexpr const char* kChatSchema =
    "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS conversations(owner TEXT NOT NULL, chatter TEXT NOT NULL, is_group INTEGER,"
    " ext TEXT, PRIMARY KEY(owner, chatter));"
    "CREATE TABLE IF NOT EXISTS messages(seq INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL,"
    " id TEXT NOT NULL, conversation TEXT, sender TEXT, receiver TEXT, chat_type INTEGER, group_sender TEXT,"
    " timestamp INTEGER, is_read INTEGER, is_read_acked INTEGER, is_delivered_acked INTEGER, encrypted INTEGER,"
    " delivery INTEGER, bodies TEXT, ext TEXT, UNIQUE(owner, id));"
    "CREATE INDEX IF NOT EXISTS messages_by_conversation ON messages(owner, conversation, timestamp);"
    "CREATE INDEX IF NOT EXISTS messages_unread ON messages(owner, conversation, is_read);"
    "CREATE INDEX IF NOT EXISTS messages_unsent ON messages(owner, seq) WHERE delivery = 1;"
    // Read receipts the service has not answered yet, in the order they were said.
    "CREATE TABLE IF NOT EXISTS receipts(seq INTEGER PRIMARY KEY AUTOINCREMENT, owner TEXT NOT NULL,"
    " id TEXT NOT NULL, UNIQUE(owner, id));"
    // The service's stamp of each message it took (sent, received or synced): its order.
    "CREATE TABLE IF NOT EXISTS service_stamps(owner TEXT NOT NULL, id TEXT NOT NULL, stamp INTEGER NOT NULL,"
    " PRIMARY KEY(owner, id));"
    // Lines found kept under an owner they are not of (an earlier version's
    // sign-out race, or no owner at all): kept, but no account's.
    "CREATE TABLE IF NOT EXISTS messages_aside(seq INTEGER, owner TEXT, id TEXT, conversation TEXT, sender TEXT,"
    " receiver TEXT, chat_type INTEGER, group_sender TEXT, timestamp INTEGER, is_read INTEGER, is_read_acked INTEGER,"
    " is_delivered_acked INTEGER, encrypted INTEGER, delivery INTEGER, bodies TEXT, ext TEXT);";

// A line is its owner's when the owner sent it or it was sent to the owner
// (a group's line to its conversation, from any member). Any other owner,
// the empty one included, holds it by mistake.
constexpr const char* kNotOwnersLine =
    "(owner = '' OR (sender IS NOT owner AND receiver IS NOT owner"
    " AND NOT (chat_type IN (1, 2) AND receiver = conversation)))";

const std::vector<std::string>& chatProbes() {
    static const std::vector<std::string> probes = {
        "SELECT key, value FROM settings",
        "SELECT owner, chatter, is_group, ext FROM conversations",
        std::string("SELECT seq, owner, ") + kMessageColumns + " FROM messages",
        "SELECT seq, owner, id FROM receipts",
        "SELECT owner, id, stamp FROM service_stamps",
        std::string("SELECT seq, owner, ") + kMessageColumns + " FROM messages_aside",
    };
    return probes;
}

// Bodies as the chat writes them: a list of bodies, each of a kind it shows
// and with what that kind is drawn from. Anything else was garbled on the
// disk after it was written (the store itself may see no damage).
bool readableBodies(const Value& bodies) {
    if (!bodies.isArray() || bodies.count() == 0) return false;
    for (const auto& b : bodies.items()) {
        if (!b.isObject() || b["kind"].type() != Value::Type::Int) return false;
        switch (b["kind"].intValue()) {
            case int(BodyKind::Text):
                if (!b["text"].isString()) return false;
                break;
            case int(BodyKind::Image):
            case int(BodyKind::Video):
            case int(BodyKind::Voice):
                if (!b["localPath"].isString() && !b["remotePath"].isString()) return false;
                break;
            case int(BodyKind::Location): break;
            default: return false;
        }
    }
    return true;
}

// A row read with kMessageColumns; nullptr when its body cannot be read.
MessagePtr messageFromRow(const Statement& st) {
    Value bodies = parseOrNull(st.text(12));
    if (!readableBodies(bodies)) return nullptr;
    auto m = std::make_shared<Message>();
    m->messageId = st.text(0);
    m->conversationChatter = st.text(1);
    m->from = st.text(2);
    m->to = st.text(3);
    int64_t t = st.integer(4);
    m->chatType = t >= 0 && t <= 2 ? static_cast<ChatType>(t) : ChatType::Chat;
    m->groupSenderName = st.text(5);
    m->timestamp = st.integer(6);
    m->isRead = st.integer(7) != 0;
    m->isReadAcked = st.integer(8) != 0;
    m->isDeliveredAcked = st.integer(9) != 0;
    m->isEncrypted = st.integer(10) != 0;
    int64_t d = st.integer(11);
    m->deliveryState = d >= 0 && d <= 3 ? static_cast<DeliveryState>(d) : DeliveryState::Failed;
    for (const auto& b : bodies.items()) m->bodies.push_back(MessageBody::fromValue(b));
    m->ext = parseOrNull(st.text(13));
    return m;
}

}  // namespace

// ---------------------------------------------------------------- bodies

MessageBody MessageBody::makeText(std::string text) {
    MessageBody b;
    b.kind = BodyKind::Text;
    b.text = std::move(text);
    return b;
}

MessageBody MessageBody::makeImageFile(std::string localPath, std::string displayName) {
    MessageBody b;
    b.kind = BodyKind::Image;
    b.localPath = std::move(localPath);
    b.thumbnailLocalPath = b.localPath;
    b.displayName = std::move(displayName);
    std::error_code ec;
    auto size = std::filesystem::file_size(b.localPath, ec);
    if (!ec) b.fileLength = static_cast<long long>(size);
    if (auto img = loadImageFile(b.localPath, 1)) {
        b.width = b.thumbnailWidth = img->size().width;
        b.height = b.thumbnailHeight = img->size().height;
    }
    return b;
}

MessageBody MessageBody::makeVoice(std::string localPath, std::string displayName, int durationSeconds) {
    MessageBody b;
    b.kind = BodyKind::Voice;
    b.localPath = std::move(localPath);
    b.displayName = std::move(displayName);
    b.duration = durationSeconds;
    std::error_code ec;
    auto size = std::filesystem::file_size(b.localPath, ec);
    if (!ec) b.fileLength = static_cast<long long>(size);
    return b;
}

MessageBody MessageBody::makeVideo(std::string localPath, std::string displayName) {
    MessageBody b;
    b.kind = BodyKind::Video;
    b.localPath = std::move(localPath);
    b.displayName = std::move(displayName);
    std::error_code ec;
    auto size = std::filesystem::file_size(b.localPath, ec);
    if (!ec) b.fileLength = static_cast<long long>(size);
    return b;
}

MessageBody MessageBody::makeLocation(double latitude, double longitude, std::string address) {
    MessageBody b;
    b.kind = BodyKind::Location;
    b.latitude = latitude;
    b.longitude = longitude;
    b.address = std::move(address);
    return b;
}

MessageBody MessageBody::fromDictionary(BodyKind kind, const Value& dict) {
    MessageBody b;
    b.kind = kind;
    b.remotePath = dict["url"].stringValue();
    b.secret = dict["secret"].stringValue();
    b.displayName = dict["filename"].stringValue();
    b.fileLength = dict["file_length"].intValue();
    b.width = dict["size"]["width"].doubleValue();
    b.height = dict["size"]["height"].doubleValue();
    b.duration = static_cast<int>(std::clamp<int64_t>(dict["length"].intValue(), 0, INT_MAX));
    if (kind == BodyKind::Image || kind == BodyKind::Video) {
        b.thumbnailRemotePath = b.remotePath;
        b.thumbnailWidth = b.width;
        b.thumbnailHeight = b.height;
    }
    b.attachmentDownloadState = DownloadState::Pending;
    b.thumbnailDownloadState = kind == BodyKind::Voice ? DownloadState::Succeeded : DownloadState::Pending;
    if (kind == BodyKind::Text) b.text = dict["msg"].stringValue();
    return b;
}

Value MessageBody::toValue() const {
    Value v = Value::object();
    v.set("kind", static_cast<int>(kind));
    auto put = [&](const char* k, const std::string& s) {
        if (!s.empty()) v.set(k, s);
    };
    auto num = [&](const char* k, double d) {
        if (d != 0) v.set(k, d);
    };
    put("text", text);
    put("displayName", displayName);
    put("remotePath", remotePath);
    put("localPath", localPath);
    put("secret", secret);
    if (fileLength) v.set("fileLength", static_cast<long long>(fileLength));
    num("width", width);
    num("height", height);
    put("thumbnailRemotePath", thumbnailRemotePath);
    put("thumbnailLocalPath", thumbnailLocalPath);
    num("thumbnailWidth", thumbnailWidth);
    num("thumbnailHeight", thumbnailHeight);
    if (duration) v.set("duration", duration);
    num("latitude", latitude);
    num("longitude", longitude);
    put("address", address);
    if (compressionQuality != 1) v.set("compressionQuality", compressionQuality);
    v.set("attachmentState", static_cast<int>(attachmentDownloadState));
    v.set("thumbnailState", static_cast<int>(thumbnailDownloadState));
    return v;
}

MessageBody MessageBody::fromValue(const Value& v) {
    MessageBody b;
    int64_t k = v["kind"].intValue();
    b.kind = k >= 0 && k <= 5 ? static_cast<BodyKind>(k) : BodyKind::None;
    b.text = v["text"].stringValue();
    b.displayName = v["displayName"].stringValue();
    b.remotePath = v["remotePath"].stringValue();
    b.localPath = v["localPath"].stringValue();
    b.secret = v["secret"].stringValue();
    b.fileLength = v["fileLength"].intValue();
    b.width = v["width"].doubleValue();
    b.height = v["height"].doubleValue();
    b.thumbnailRemotePath = v["thumbnailRemotePath"].stringValue();
    b.thumbnailLocalPath = v["thumbnailLocalPath"].stringValue();
    b.thumbnailWidth = v["thumbnailWidth"].doubleValue();
    b.thumbnailHeight = v["thumbnailHeight"].doubleValue();
    b.duration = static_cast<int>(std::clamp<int64_t>(v["duration"].intValue(), 0, INT_MAX));
    b.latitude = v["latitude"].doubleValue();
    b.longitude = v["longitude"].doubleValue();
    b.address = v["address"].stringValue();
    b.compressionQuality = v.has("compressionQuality") ? v["compressionQuality"].doubleValue() : 1;
    b.attachmentDownloadState = downloadState(v.has("attachmentState") ? v["attachmentState"].intValue() : 1,
                                              DownloadState::Succeeded);
    b.thumbnailDownloadState = downloadState(v.has("thumbnailState") ? v["thumbnailState"].intValue() : 1,
                                             DownloadState::Succeeded);
    return b;
}

// ---------------------------------------------------------------- messages

std::string Message::newMessageId() {
    static std::atomic<unsigned> counter{0};
    static const unsigned salt = [] {
        std::random_device rd;
        return rd() % 100000;
    }();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld%05u%04u", nowMs(), salt, counter.fetch_add(1) % 10000);
    return buf;
}

MessagePtr Message::make(const std::string& to, MessageBody body, ChatType type, Value ext) {
    auto m = std::make_shared<Message>();
    m->messageId = newMessageId();
    m->to = to;
    m->conversationChatter = to;
    m->chatType = type;
    m->bodies.push_back(std::move(body));
    m->ext = std::move(ext);
    m->isRead = true;
    return m;
}

MessagePtr Message::make(std::string messageId, std::string from, std::string to, std::vector<MessageBody> bodies) {
    auto m = std::make_shared<Message>();
    m->messageId = messageId.empty() ? newMessageId() : std::move(messageId);
    m->from = std::move(from);
    m->to = std::move(to);
    m->bodies = std::move(bodies);
    return m;
}

// ---------------------------------------------------------------- conversation

struct ChatClient::Store {
    Database db;
    std::string path;
};


void Conversation::setExt(Value ext) {
    ext_ = std::move(ext);
    if (auto* c = client()) c->storeConversation(*this);
}

bool Conversation::inStore() const {
    auto* c = client();
    return c && c->store_ && c->store_->db.isOpen();
}

MessagePtr Conversation::intern(MessagePtr fresh) const {
    auto& slot = handed_[fresh->messageId];
    if (auto held = slot.lock()) return held;
    slot = fresh;
    return fresh;
}

std::vector<MessagePtr> Conversation::query(const std::string& condition, const std::vector<SqlValue>& params,
                                            const char* order, long long limit) const {
    std::vector<MessagePtr> out;
    if (!inStore()) return out;
    std::string sql =
        std::string("SELECT ") + kMessageColumns + ", seq FROM messages WHERE owner = ? AND conversation = ?";
    if (!condition.empty()) sql += " AND " + condition;
    if (order) sql += std::string(" ORDER BY ") + order;
    if (limit >= 0) sql += " LIMIT " + std::to_string(limit);
    std::vector<SqlValue> all{owner_, chatter_};
    all.insert(all.end(), params.begin(), params.end());
    std::set<long long> skipped;  // rows the store would not move aside: left out of this answer
    for (;;) {
        out.clear();
        std::vector<std::pair<long long, std::string>> unreadable;  // seq, id
        std::vector<MessagePtr> rewrite;
        {
            auto st = client()->store_->db.prepare(sql);
            st.bindAll(all);
            while (st.step()) {
                if (auto m = messageFromRow(st)) {
                    out.push_back(intern(std::move(m)));
                    continue;
                }
                const long long seq = st.integer(14);
                if (skipped.count(seq)) continue;
                // Garbled under a line still held whole: its row is written again from it.
                auto held = handed_.find(st.text(0));
                if (auto m = held == handed_.end() ? nullptr : held->second.lock()) {
                    out.push_back(m);
                    rewrite.push_back(m);
                    continue;
                }
                unreadable.emplace_back(seq, st.text(0));
            }
        }
        for (const auto& m : rewrite) client()->storeMessage(owner_, *m);
        if (unreadable.empty()) return out;
        // Asked again without them, so a page or the latest line is a readable one.
        if (!client()->setAsideUnreadableLines(owner_, chatter_, unreadable))
            for (const auto& u : unreadable) skipped.insert(u.first);
    }
}

const std::vector<MessagePtr>& Conversation::all() const {
    if (loaded_) return messages_;
    loaded_ = true;
    messages_ = query({}, {}, "timestamp, seq", -1);
    handed_.clear();
    latestFrom_.clear();
    return messages_;
}

size_t Conversation::messageCount() const {
    if (loaded_) return messages_.size();
    if (!inStore()) return 0;
    auto st = client()->store_->db.prepare("SELECT COUNT(*) FROM messages WHERE owner = ? AND conversation = ?");
    st.bindAll({owner_, chatter_});
    return st.step() ? static_cast<size_t>(st.integer(0)) : 0;
}

int Conversation::unreadMessagesCount() const {
    if (!loaded_) {
        if (!inStore()) return 0;
        auto st = client()->store_->db.prepare(
            "SELECT COUNT(*) FROM messages WHERE owner = ? AND conversation = ? AND is_read = 0");
        st.bindAll({owner_, chatter_});
        return st.step() ? static_cast<int>(st.integer(0)) : 0;
    }
    return static_cast<int>(std::count_if(messages_.begin(), messages_.end(), [](const MessagePtr& m) { return !m->isRead; }));
}

std::vector<MessagePtr> Conversation::loadAllMessages() const { return all(); }

std::vector<MessagePtr> Conversation::loadNumbersOfMessages(size_t count, long long beforeTimestamp) const {
    if (!loaded_) {
        auto page = query("timestamp < ?", {int64_t(beforeTimestamp)}, "timestamp DESC, seq DESC",
                          static_cast<long long>(std::min<size_t>(count, size_t(1) << 62)));
        std::reverse(page.begin(), page.end());
        return page;
    }
    auto end = std::partition_point(messages_.begin(), messages_.end(),
                                    [&](const MessagePtr& m) { return m->timestamp < beforeTimestamp; });
    auto n = static_cast<size_t>(end - messages_.begin());
    auto begin = end - static_cast<std::ptrdiff_t>(std::min(count, n));
    return std::vector<MessagePtr>(begin, end);
}

std::vector<MessagePtr> Conversation::loadMessagesBefore(size_t count, const MessagePtr& before) const {
    const auto limit = static_cast<long long>(std::min<size_t>(count, size_t(1) << 62));
    if (!loaded_) {
        std::vector<MessagePtr> page;
        if (!before) {
            page = query({}, {}, "timestamp DESC, seq DESC", limit);
        } else {
            // The place of that message in the store: its time, then its row.
            // One gone from the store leaves its time alone to go by.
            std::vector<SqlValue> key{int64_t(before->timestamp), int64_t(LLONG_MAX)};
            if (inStore()) {
                auto st = client()->store_->db.prepare(
                    "SELECT timestamp, seq FROM messages WHERE owner = ? AND conversation = ? AND id = ?");
                st.bindAll({owner_, chatter_, before->messageId});
                if (st.step()) key = {int64_t(st.integer(0)), int64_t(st.integer(1))};
                else key = {int64_t(before->timestamp), int64_t(0)};
            }
            page = query("(timestamp, seq) < (?, ?)", key, "timestamp DESC, seq DESC", limit);
        }
        std::reverse(page.begin(), page.end());
        return page;
    }
    auto end = messages_.end();
    if (before) {
        end = std::find(messages_.begin(), messages_.end(), before);
        if (end == messages_.end())
            end = std::find_if(messages_.begin(), messages_.end(),
                               [&](const MessagePtr& m) { return m->messageId == before->messageId; });
        if (end == messages_.end())
            end = std::partition_point(messages_.begin(), messages_.end(),
                                       [&](const MessagePtr& m) { return m->timestamp < before->timestamp; });
    }
    auto n = static_cast<size_t>(end - messages_.begin());
    auto begin = end - static_cast<std::ptrdiff_t>(std::min(count, n));
    return std::vector<MessagePtr>(begin, end);
}

MessagePtr Conversation::latestMessage() const {
    if (!loaded_) {
        auto last = query({}, {}, "timestamp DESC, seq DESC", 1);
        return last.empty() ? nullptr : last.front();
    }
    return messages_.empty() ? nullptr : messages_.back();
}

MessagePtr Conversation::latestMessageFromOthers() const {
    auto* c = client();
    std::string me = c ? c->currentUsername() : std::string();
    if (!loaded_) {
        auto last = query("sender != ?", {me}, "timestamp DESC, seq DESC", 1);
        return last.empty() ? nullptr : last.front();
    }
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it)
        if ((*it)->from != me) return *it;
    return nullptr;
}

MessagePtr Conversation::latestMessageFrom(const std::string& sender) const {
    if (!loaded_) {
        if (auto it = latestFrom_.find(sender); it != latestFrom_.end()) return it->second;
        auto last = query("sender = ?", {sender}, "timestamp DESC, seq DESC", 1);
        MessagePtr found = last.empty() ? nullptr : last.front();
        latestFrom_[sender] = found;
        return found;
    }
    for (auto it = messages_.rbegin(); it != messages_.rend(); ++it)
        if ((*it)->from == sender) return *it;
    return nullptr;
}

MessagePtr Conversation::messageWithId(const std::string& messageId) const {
    if (!loaded_) {
        auto found = query("id = ?", {messageId}, "seq", 1);
        return found.empty() ? nullptr : found.front();
    }
    for (const auto& m : messages_)
        if (m->messageId == messageId) return m;
    return nullptr;
}

void Conversation::markAllMessagesAsRead() {
    if (!loaded_) {
        // Unread ones only: the store keeps them indexed, the history stays where it is.
        // No order asked: the unread index answers it without walking the history.
        for (const auto& m : query("is_read = 0", {}, nullptr, -1)) {
            m->isRead = true;
            if (auto* c = client()) c->storeMessage(owner_, *m);
        }
        return;
    }
    for (const auto& m : messages_) {
        if (m->isRead) continue;
        m->isRead = true;
        if (auto* c = client()) c->storeMessage(owner_, *m);
    }
}

bool Conversation::markMessageAsRead(const std::string& messageId) {
    auto m = messageWithId(messageId);
    if (!m) return false;
    if (!m->isRead) {
        m->isRead = true;
        if (auto* c = client()) c->storeMessage(owner_, *m);
    }
    return true;
}

void Conversation::sortMessages() {
    std::stable_sort(messages_.begin(), messages_.end(),
                     [](const MessagePtr& a, const MessagePtr& b) { return a->timestamp < b->timestamp; });
}

void Conversation::addMessage(const MessagePtr& message) {
    if (!message) return;
    message->conversationChatter = chatter_;
    if (message->messageId.empty()) message->messageId = Message::newMessageId();
    if (loaded_) {
        auto same = std::find_if(messages_.begin(), messages_.end(),
                                 [&](const MessagePtr& m) { return m->messageId == message->messageId; });
        if (same != messages_.end() && (*same)->timestamp == message->timestamp) {
            // Its place kept, as the store keeps its row.
            *same = message;
        } else {
            if (same != messages_.end()) messages_.erase(same);
            // After every message of the same time: equal times keep their order of arrival.
            auto at = std::upper_bound(messages_.begin(), messages_.end(), message->timestamp,
                                       [](long long t, const MessagePtr& m) { return t < m->timestamp; });
            messages_.insert(at, message);
        }
    } else {
        handed_[message->messageId] = message;  // the store row is written below
        latestFrom_.clear();
    }
    if (auto* c = client()) {
        c->storeConversation(*this);
        c->storeMessage(owner_, *message);
        if (!c->existingConversation(chatter_)) c->conversations_.push_back(shared_from_this());
    }
}

bool Conversation::updateMessage(const MessagePtr& message) {
    if (!message || !messageWithId(message->messageId)) return false;
    latestFrom_.clear();
    if (loaded_) sortMessages();
    auto* c = client();
    return c && c->storeMessage(owner_, *message);
}

bool Conversation::removeMessage(const std::string& messageId) {
    if (!loaded_) {
        if (!messageWithId(messageId)) return false;
        handed_.erase(messageId);
        latestFrom_.clear();
        if (auto* c = client()) c->deleteMessage(owner_, chatter_, messageId);
        return true;
    }
    auto it = std::find_if(messages_.begin(), messages_.end(), [&](const MessagePtr& m) { return m->messageId == messageId; });
    if (it == messages_.end()) return false;
    messages_.erase(it);
    if (auto* c = client()) c->deleteMessage(owner_, chatter_, messageId);
    return true;
}

void Conversation::removeAllMessages() {
    messages_.clear();
    handed_.clear();
    latestFrom_.clear();
    loaded_ = true;
    if (auto* c = client()) c->deleteConversationMessages(owner_, chatter_);
}

// ---------------------------------------------------------------- store

std::string ChatClient::resourceBundlePath() { return Bundle::resourcePath() + "/ChatClient.bundle"; }

ChatClient& ChatClient::shared() {
    static ChatClient* client = new ChatClient;  // never destroyed: see Application::shutdown
    return *client;
}

ChatClient::ChatClient() : alive_(std::make_shared<bool>(true)) {}

ChatClient::ChatClient(std::string storeDirectory)
    : fixedStoreDir_(std::move(storeDirectory)), alive_(std::make_shared<bool>(true)) {}

std::string ChatClient::library() const { return fixedStoreDir_.empty() ? AppDirs::library() : fixedStoreDir_; }

std::string ChatClient::cachesFolder() const {
    return fixedStoreDir_.empty() ? AppDirs::caches() : fixedStoreDir_ + "/Caches";
}

ChatClient::~ChatClient() = default;

std::string ChatClient::storePath() const { return library() + "/chat.sqlite"; }

bool ChatClient::ensureStore() const {
    std::string dir = library();
    if (store_ && storeDir_ == dir) return store_->db.isOpen();
    auto* self = const_cast<ChatClient*>(this);
    // A new data directory is a new device: nothing of the old one carries
    // over, and conversations handed out before are cut loose.
    if (store_) self->alive_ = std::make_shared<bool>(true);
    self->conversations_.clear();
    self->account_.clear();
    self->loggedIn_ = false;
    self->autoLogin_ = false;
    self->pushDisplayStyle_ = 0;
    self->pushNickname_.clear();
    self->token_.clear();
    self->sender_ = {};
    self->cursor_ = 0;
    ++self->generation_;
    self->endSignIn();
    store_ = std::make_unique<Store>();
    storeDir_ = dir;
    makeDirectories(dir);
    store_->path = dir + "/chat.sqlite";
    // A damaged store is kept aside and a fresh one made, so messaging works
    // again instead of staying off run after run. The pages of a store already
    // there are checked off the main thread: a long history must not hold up
    // the launch or the log-in.
    std::weak_ptr<bool> alive = alive_;
    std::string keptAs;
    const bool opened = store_->db.openStoreCheckingLater(
        store_->path, kChatSchema, chatProbes(),
        [self, alive, dir](const std::string& why) {
            if (alive.expired() || !self->store_ || self->storeDir_ != dir) return;
            self->storeFoundDamaged(why);
        },
        &keptAs);
    if (!opened) return false;
    // A file that would not open as a store (its first page lost, say) still
    // holds what its other pages do, the sign-in included.
    if (!keptAs.empty()) self->carryOver(keptAs, true);
    self->setAsideStrayLines();
    self->restoreSession();
    return true;
}

void ChatClient::setAsideStrayLines() {
    auto& db = store_->db;
    // Holding only such lines, the index is empty and the look costs nothing
    // however long the history (made once, at the first start of a store).
    db.run(std::string("CREATE INDEX IF NOT EXISTS messages_not_owners ON messages(seq) WHERE ") + kNotOwnersLine);
    auto found = db.prepare(std::string("SELECT COUNT(*) FROM messages WHERE ") + kNotOwnersLine);
    if (!found.step() || found.integer(0) == 0) return;
    // All at once or not at all: a line is either its owner's or aside, and
    // a read receipt kept for it goes with it (it was never that owner's to tell).
    if (!db.begin()) return;
    const bool done =
        db.run(std::string("INSERT INTO messages_aside(seq, owner, ") + kMessageColumns + ") SELECT seq, owner, " +
               kMessageColumns + " FROM messages WHERE " + kNotOwnersLine) &&
        db.run(std::string("DELETE FROM receipts WHERE EXISTS(SELECT 1 FROM messages WHERE messages.owner = "
                           "receipts.owner AND messages.id = receipts.id AND ") +
               kNotOwnersLine + ")") &&
        db.run(std::string("DELETE FROM messages WHERE ") + kNotOwnersLine);
    if (!done || !db.commit()) db.rollback();
}

bool ChatClient::setAsideUnreadableLines(const std::string& owner, const std::string& chatter,
                                         const std::vector<std::pair<long long, std::string>>& lines) {
    if (!store_ || !store_->db.isOpen()) return false;
    auto& db = store_->db;
    // All at once or not at all; a read receipt kept for one still goes (its id is sound).
    if (!db.begin()) return false;
    bool done = true;
    for (const auto& [seq, id] : lines)
        done = done &&
               db.run(std::string("INSERT INTO messages_aside(seq, owner, ") + kMessageColumns + ") SELECT seq, owner, " +
                          kMessageColumns + " FROM messages WHERE seq = ?",
                      {int64_t(seq)}) &&
               db.run("DELETE FROM messages WHERE seq = ?", {int64_t(seq)});
    if (!done || !db.commit()) {
        db.rollback();
        return false;
    }
    for (const auto& [seq, id] : lines)
        std::fprintf(stderr,
                     "chat: line %s of %s with %s cannot be read (its body is damaged): set aside; "
                     "聊天消息同步 brings it back from the relay\n",
                     id.c_str(), owner.c_str(), chatter.c_str());
    return true;
}

namespace {

// The tables a repair carries over, each under the key its rows are kept
// by (the row id, or the column that is it). The settings are carried only
// when the run has none of its own.
struct CarriedTable {
    const char* table;
    const char* key;
    std::string columns;
    bool counted;  // its keys are handed out in turn, the last one kept (AUTOINCREMENT)
    bool keyIsColumn;  // the key is the first column (its alias), not a column of its own
};

const std::vector<CarriedTable>& carriedTables() {
    static const std::vector<CarriedTable> tables = {
        {"conversations", "rowid", "owner, chatter, is_group, ext", false, false},
        {"messages", "seq", std::string("owner, ") + kMessageColumns, true, true},
        {"receipts", "seq", "owner, id", true, true},
        {"service_stamps", "rowid", "owner, id, stamp", false, false},
        {"messages_aside", "rowid", std::string("seq, owner, ") + kMessageColumns, false, false},
    };
    return tables;
}

// The column of a line's delivery state, in a row of messages or messages_aside.
constexpr size_t kDeliveryColumn = 13;

bool holdsText(const SqlValue& v) { return std::holds_alternative<std::string>(v); }
bool holdsInteger(const SqlValue& v) { return std::holds_alternative<int64_t>(v); }
bool holdsNull(const SqlValue& v) { return std::holds_alternative<std::nullptr_t>(v); }

// The table a row belongs to whose page no readable top page reaches: told
// by its shape (the store's tables differ in column count, and those of one
// count in what their first columns hold). Null: none of ours.
const char* tableOfShape(const SalvagedRow& r) {
    const auto& v = r.values;
    switch (v.size()) {
        case 16:
            if (!holdsText(v[1]) || !holdsText(v[2])) return nullptr;
            return holdsNull(v[0]) ? "messages" : holdsInteger(v[0]) ? "messages_aside" : nullptr;
        case 4: return holdsText(v[0]) && holdsText(v[1]) ? "conversations" : nullptr;
        case 3:
            if (holdsNull(v[0]) && holdsText(v[1]) && holdsText(v[2])) return "receipts";
            return holdsText(v[0]) && holdsText(v[1]) && holdsInteger(v[2]) ? "service_stamps" : nullptr;
        case 2:
            if (!holdsText(v[0])) return nullptr;
            return holdsText(v[1]) ? "settings" : holdsInteger(v[1]) ? "sqlite_sequence" : nullptr;
        default: return nullptr;
    }
}

}  // namespace

void ChatClient::carryOver(const std::string& keptPath, bool withSettings) {
    auto& db = store_->db;
    if (!db.begin()) return;
    size_t lines = 0, waiting = 0;
    // Read page by page from the file itself (and its log), so rows whose
    // table's top or inner pages are lost are still reached.
    const Salvage kept = keptPath.empty() ? Salvage{} : salvageStore(keptPath);
    std::map<std::string, std::vector<const SalvagedRow*>, std::less<>> rowsOf;
    for (const auto& r : kept.rows) {
        if (!r.table.empty()) rowsOf[r.table].push_back(&r);
        else if (const char* t = tableOfShape(r)) rowsOf[t].push_back(&r);
    }
    // The last key each counted table handed out: rows beyond it (or below
    // the first) are none of the table's. A page freed earlier may read too
    // (with the first page lost): the largest is the newest.
    std::map<std::string, int64_t, std::less<>> handedOut;
    for (const auto* r : rowsOf["sqlite_sequence"]) {
        if (r->values.size() != 2 || !holdsText(r->values[0]) || !holdsInteger(r->values[1])) continue;
        int64_t& last = handedOut.try_emplace(std::get<std::string>(r->values[0]), INT64_MIN).first->second;
        last = std::max(last, std::get<int64_t>(r->values[1]));
    }
    for (const auto& t : carriedTables()) {
        const bool messages = std::string_view(t.table) == "messages";
        const bool lineRows = messages || std::string_view(t.table) == "messages_aside";
        size_t columns = 1;
        for (char c : t.columns) columns += c == ',';
        std::string insert = std::string("INSERT OR IGNORE INTO ") + t.table + "(" + t.key + ", " + t.columns +
                             ") VALUES(?";
        for (size_t i = 0; i < columns; ++i) insert += ", ?";
        insert += ")";
        const auto last = handedOut.find(t.table);
        // One row per key. A row of the table's own tree before one placed by
        // its shape; of two copies of a line (one on a page freed earlier),
        // the one whose delivery moved on: a line that went never waits again.
        auto better = [&](const SalvagedRow& a, const SalvagedRow& b) {
            if (a.table.empty() != b.table.empty()) return !a.table.empty();
            if (!lineRows) return false;
            return a.values[kDeliveryColumn] != SqlValue(int64_t(1)) && b.values[kDeliveryColumn] == SqlValue(int64_t(1));
        };
        std::map<int64_t, const SalvagedRow*> byKey;
        for (const auto* r : rowsOf[t.table]) {
            if (r->values.size() != columns + (t.keyIsColumn ? 1 : 0)) continue;
            if (t.counted && last != handedOut.end() && (r->rowid < 1 || r->rowid > last->second)) continue;
            auto [at, added] = byKey.emplace(r->rowid, r);
            if (!added && better(*r, *at->second)) at->second = r;
        }
        for (const auto& [key, r] : byKey) {
            auto st = db.prepare(insert);
            st.bind(1, key);
            for (size_t i = t.keyIsColumn ? 1 : 0, at = 2; i < r->values.size(); ++i, ++at) st.bind(int(at), r->values[i]);
            if (st.run() && messages && db.changes() > 0) {
                ++lines;
                if (r->values[kDeliveryColumn] == SqlValue(int64_t(1))) ++waiting;
            }
        }
    }
    // The sign-in, when the run has none: all of it as kept, or none where
    // two copies of a setting disagree (one from a page freed earlier).
    if (withSettings) {
        std::map<std::string, std::string> settings;
        bool clash = false;
        for (const auto* r : rowsOf["settings"]) {
            if (r->values.size() != 2 || !holdsText(r->values[0]) || !holdsText(r->values[1])) continue;
            auto [at, added] = settings.emplace(std::get<std::string>(r->values[0]), std::get<std::string>(r->values[1]));
            clash = clash || (!added && at->second != std::get<std::string>(r->values[1]));
        }
        if (clash) {
            std::fprintf(stderr, "chat: the settings of the damaged store read twice, differently: none carried\n");
        } else {
            for (const auto& [key, value] : settings)
                db.run("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", {key, value});
        }
    }
    // What this run holds of the store: its conversations (their records) and
    // the messages handed out of them, as they are now.
    for (const auto& c : conversations_) {
        storeConversation(*c);
        if (c->loaded_) {
            for (const auto& m : c->messages_) storeMessage(c->owner_, *m);
        } else {
            for (const auto& [id, handed] : c->handed_)
                if (auto m = handed.lock()) storeMessage(c->owner_, *m);
        }
    }
    // A conversation whose row was lost while its lines were not: listed again (without its record).
    db.run("INSERT OR IGNORE INTO conversations(owner, chatter, is_group) SELECT owner, conversation,"
           " MAX(chat_type IN (1, 2)) FROM messages WHERE conversation IS NOT NULL AND conversation != ''"
           " GROUP BY owner, conversation");
    if (!db.commit()) {
        db.rollback();
        std::fprintf(stderr, "chat: nothing of the damaged store could be carried into the fresh one\n");
        return;
    }
    std::fprintf(stderr, "chat: %zu lines of the damaged store carried into the fresh one (%zu of them waiting to go)\n",
                 lines, waiting);
    if (!kept.opened) {
        std::fprintf(stderr, "chat: the damaged store could not be read at all: its lines are lost from this phone;"
                             " 聊天消息同步 brings back those the relay took\n");
    } else if (!kept.unreadablePages.empty() || kept.rowsLost) {
        std::fprintf(stderr,
                     "chat: %zu of its %u pages could not be read and %zu rows on the others were damaged: the lines"
                     " on them are lost from this phone; 聊天消息同步 brings back those the relay took\n",
                     kept.unreadablePages.size(), kept.pageCount, kept.rowsLost);
    }
}

void ChatClient::storeFoundDamaged(const std::string& why) {
    // As at a damaged start, the file is kept aside and a fresh store made;
    // the client itself goes on: its sign-in, the poll under way, what is
    // being sent and a lapse already on its way to the application stay as
    // they are. What can still be read of the kept file, and what this run
    // holds of it, is carried over; the settings written are the run's own
    // (what the start read of them).
    std::string kept;
    if (!store_->db.replaceBroken(store_->path, kChatSchema, chatProbes(), why, nullptr, &kept)) return;
    carryOver(kept, false);
    setAsideStrayLines();
    if (autoLogin_) saveSetting("autoLogin", "1");
    if (pushDisplayStyle_) saveSetting("pushDisplayStyle", std::to_string(pushDisplayStyle_));
    if (!pushNickname_.empty()) saveSetting("pushNickname", pushNickname_);
    if (loggedIn_) saveSetting("lastAccount", account_);
    // The device and its count go with the session made for that device:
    // both kept, or a new device started and the session given up.
    if (sender_.known) {
        saveSender();
        if (!token_.empty()) {
            saveSetting("serviceToken", token_);
            saveSetting("serviceCursor", std::to_string(cursor_));
        }
    } else if (!token_.empty()) {
        startNewDevice();
        giveUpSession(false);
    }
    // The conversations read from the damaged store read the fresh one from
    // now on; the messages handed out of them stay the same objects.
    for (const auto& c : conversations_) {
        if (c->loaded_)
            for (const auto& m : c->messages_) c->handed_[m->messageId] = m;
        c->messages_.clear();
        c->loaded_ = false;
        c->latestFrom_.clear();
    }
    if (!account_.empty()) loadConversations();
    const auto list = conversations_;
    postToDelegates([list](ChatClientDelegate& d) { d.didUpdateConversationList(list); });
    // What waits to go and the start could not read goes now; what is being
    // sent already is left to its tries.
    if (loggedIn_ && signIn_) resumeUnsent();
}

void ChatClient::restoreSession() {
    std::map<std::string, std::string> settings;
    auto st = store_->db.prepare("SELECT key, value FROM settings");
    while (st.step()) settings[st.text(0)] = st.text(1);
    autoLogin_ = settings["autoLogin"] == "1";
    pushDisplayStyle_ = settings["pushDisplayStyle"] == "1" ? 1 : 0;
    pushNickname_ = settings["pushNickname"];
    const std::string& last = settings["lastAccount"];
    if (usesService()) {
        const bool newDevice = loadSender(&settings);
        // With a service, only a session it handed out logs in again by itself.
        if (!autoLogin_ || last.empty() || settings["serviceToken"].empty()) return noSessionKept();
        token_ = settings["serviceToken"];
        // One made for a device whose count is gone cannot send in order.
        if (newDevice) return giveUpSession(true);
        cursor_ = std::strtoll(settings["serviceCursor"].c_str(), nullptr, 10);
    }
    if (autoLogin_ && !last.empty()) {
        account_ = last;
        loggedIn_ = true;
        beginSignIn();
        loadConversations();
        if (usesService()) startPolling(false);
        resumeUnsent();
    }
}

void ChatClient::saveSetting(const std::string& key, const std::string& value) {
    if (!ensureStore()) return;
    store_->db.run("INSERT INTO settings(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                   {key, value});
}

ConversationPtr ChatClient::makeConversation(const std::string& chatter, bool group, bool persist) {
    auto c = ConversationPtr(new Conversation(this, alive_, chatter, group));
    c->owner_ = account_;
    c->loaded_ = false;  // read from the store as asked
    if (persist) storeConversation(*c);
    return c;
}

void ChatClient::loadConversations() {
    std::vector<ConversationPtr> fresh;
    struct Row {
        std::string chatter;
        bool group;
        Value ext;
    };
    std::vector<Row> rows;
    auto st = store_->db.prepare("SELECT chatter, is_group, ext FROM conversations WHERE owner = ? ORDER BY rowid");
    st.bind(1, account_);
    while (st.step()) rows.push_back({st.text(0), st.integer(1) != 0, parseOrNull(st.text(2))});
    for (auto& r : rows) {
        // The same object for a conversation someone already holds.
        auto known = existingConversation(r.chatter);
        if (known) {
            fresh.push_back(known);
            continue;
        }
        auto c = makeConversation(r.chatter, r.group, false);
        c->ext_ = std::move(r.ext);
        fresh.push_back(c);
    }
    conversations_ = std::move(fresh);
}

bool ChatClient::storeConversation(const Conversation& c) {
    if (!ensureStore()) return false;
    return store_->db.run(
        "INSERT INTO conversations(owner, chatter, is_group, ext) VALUES(?, ?, ?, ?)"
        " ON CONFLICT(owner, chatter) DO UPDATE SET is_group = excluded.is_group, ext = excluded.ext",
        {c.owner_, c.chatter_, int64_t(c.group_ ? 1 : 0),
         c.ext_.isNull() ? SqlValue(nullptr) : SqlValue(c.ext_.toJson())});
}

bool ChatClient::storeMessage(const std::string& owner, const Message& m) {
    if (!ensureStore()) return false;
    Value bodies = Value::array();
    for (const auto& b : m.bodies) bodies.push(b.toValue());
    return store_->db.run(
        std::string("INSERT INTO messages(owner, ") + kMessageColumns +
            ") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT(owner, id) DO UPDATE SET"
            " conversation = excluded.conversation, sender = excluded.sender, receiver = excluded.receiver,"
            " chat_type = excluded.chat_type, group_sender = excluded.group_sender, timestamp = excluded.timestamp,"
            " is_read = excluded.is_read, is_read_acked = excluded.is_read_acked,"
            " is_delivered_acked = excluded.is_delivered_acked, encrypted = excluded.encrypted,"
            " delivery = excluded.delivery, bodies = excluded.bodies, ext = excluded.ext",
        {owner, m.messageId, m.conversationChatter, m.from, m.to, int64_t(static_cast<int>(m.chatType)),
         m.groupSenderName, int64_t(m.timestamp), int64_t(m.isRead), int64_t(m.isReadAcked),
         int64_t(m.isDeliveredAcked), int64_t(m.isEncrypted), int64_t(static_cast<int>(m.deliveryState)),
         bodies.toJson(), m.ext.isNull() ? SqlValue(nullptr) : SqlValue(jsonOrNull(m.ext))});
}

bool ChatClient::deleteMessage(const std::string& owner, const std::string& chatter, const std::string& messageId) {
    if (!ensureStore()) return false;
    return store_->db.run("DELETE FROM messages WHERE owner = ? AND conversation = ? AND id = ?",
                          {owner, chatter, messageId});
}

void ChatClient::deleteConversationMessages(const std::string& owner, const std::string& chatter) {
    if (!ensureStore()) return;
    store_->db.run("DELETE FROM messages WHERE owner = ? AND conversation = ?", {owner, chatter});
}

// ---------------------------------------------------------------- set-up

void ChatClient::registerSDKWithAppKey(const std::string& appKey, const std::string& apnsCertName) {
    ensureStore();
    registrations_.push_back({appKey, apnsCertName});
}

void ChatClient::applicationDidFinishLaunching(const Value& launchOptions) {
    ensureStore();
    launchOptions_ = launchOptions;
    lifecycle_.push_back("didFinishLaunching");
}

void ChatClient::enableUncaughtExceptionHandler() { lifecycle_.push_back("enableUncaughtExceptionHandler"); }
void ChatClient::applicationDidEnterBackground() { lifecycle_.push_back("didEnterBackground"); }
void ChatClient::applicationWillEnterForeground() { lifecycle_.push_back("willEnterForeground"); }
void ChatClient::applicationWillTerminate() {
    lifecycle_.push_back("willTerminate");
    // The run ends: no further poll of the service, and the store is closed
    // whole (its log written into the file) and stays closed for the run.
    ++generation_;
    if (store_) store_->db.close();
}
void ChatClient::applicationDidBecomeActive() { lifecycle_.push_back("didBecomeActive"); }
void ChatClient::applicationWillResignActive() { lifecycle_.push_back("willResignActive"); }

void ChatClient::bindDeviceToken(const std::vector<uint8_t>& deviceToken) {
    deviceToken_ = deviceToken;
    lifecycle_.push_back("bindDeviceToken");
}

void ChatClient::didFailToRegisterForRemoteNotifications(const std::string&) { lifecycle_.push_back("didFailToRegister"); }

// ---------------------------------------------------------------- account

void ChatClient::login(const std::string& account, const std::string& password, LoginCompletion completion) {
    ensureStore();
    ++loginsAsked_;
    std::optional<ChatError> error;
    if (nextLoginError_) {
        error = nextLoginError_;
        nextLoginError_.reset();
    } else if (loginAnswer_) {
        error = loginAnswer_;
    } else if (account.empty()) {
        error = ChatError{chaterror::NotFound, "User does not exist"};
    } else if (password.empty()) {
        error = ChatError{chaterror::AuthenticationFailure, "Invalid password"};
    }
    if (!error && usesService()) return serviceLogin(account, password, std::move(completion));
    logins_.push_back({account, !error, error ? error->code : 0});
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().post([this, alive, account, error, completion = std::move(completion)] {
        if (alive.expired()) return;
        finishLogin(account, error, completion);
    });
}

void ChatClient::finishLogin(const std::string& account, const std::optional<ChatError>& error,
                             const LoginCompletion& completion, const std::function<void()>& signedIn) {
    if (error) {
        loggedIn_ = false;
        endSignIn();
        if (completion) completion(Value(), error);
        return;
    }
    if (account != account_) {
        account_ = account;
        if (ensureStore()) loadConversations();
    }
    loggedIn_ = true;
    beginSignIn();
    saveSetting("lastAccount", account);
    if (signedIn) signedIn();
    resumeUnsent();
    if (completion) completion(loginInfo(), std::nullopt);
}

bool ChatClient::isLoggedIn() const {
    ensureStore();
    return loggedIn_;
}

Value ChatClient::loginInfo() const {
    if (!isLoggedIn()) return Value();
    return Value::object({{"username", account_}});
}

std::string ChatClient::currentUsername() const { return isLoggedIn() ? account_ : std::string(); }

void ChatClient::setIsAutoLoginEnabled(bool on) {
    ensureStore();
    autoLogin_ = on;
    saveSetting("autoLogin", on ? "1" : "0");
}

bool ChatClient::isAutoLoginEnabled() const {
    ensureStore();
    return autoLogin_;
}

void ChatClient::logoff(bool unbindDeviceToken, ErrorCompletion completion) {
    ensureStore();
    logoffs_.push_back(unbindDeviceToken);
    // Ends the sign-in now: nothing of it goes on under whoever signs in next.
    endSignIn();
    if (usesService() && !token_.empty()) {
        HttpRequest r;
        r.url = serviceUrl_ + "/im/logout";
        r.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Authorization", "Bearer " + token_}};
        r.body = "{}";
        r.timeoutSeconds = 10;
        HttpClient::send(std::move(r), [](HttpResponse) {});
    }
    if (usesService()) {
        token_.clear();
        ++generation_;  // the polls of this session stop
        saveSetting("serviceToken", "");
    }
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().post([this, alive, completion = std::move(completion)] {
        if (alive.expired()) return;
        loggedIn_ = false;
        account_.clear();
        conversations_.clear();
        saveSetting("lastAccount", "");
        if (completion) completion(std::nullopt);
    });
}

void ChatClient::setPushDisplayStyle(int style) {
    pushDisplayStyle_ = style == 1 ? 1 : 0;
    saveSetting("pushDisplayStyle", std::to_string(pushDisplayStyle_));
}

int ChatClient::pushDisplayStyle() const {
    ensureStore();
    return pushDisplayStyle_;
}

void ChatClient::setPushNickname(const std::string& nickname) {
    pushNickname_ = nickname;
    saveSetting("pushNickname", nickname);
}

// ---------------------------------------------------------------- conversations

ConversationPtr ChatClient::existingConversation(const std::string& chatter) const {
    ensureStore();
    for (const auto& c : conversations_)
        if (c->chatter() == chatter) return c;
    return nullptr;
}

ConversationPtr ChatClient::conversationForChatter(const std::string& chatter, bool isGroup) {
    if (auto c = existingConversation(chatter)) return c;
    if (!ensureStore()) {
        // No store (unwritable directory): a conversation in memory only.
        auto c = ConversationPtr(new Conversation(this, alive_, chatter, isGroup));
        conversations_.push_back(c);
        return c;
    }
    auto c = makeConversation(chatter, isGroup, true);
    conversations_.push_back(c);
    return c;
}

std::vector<ConversationPtr> ChatClient::loadAllConversationsFromDatabase() {
    if (ensureStore()) loadConversations();
    return conversations_;
}

void ChatClient::loadDataFromDatabase() {
    if (ensureStore()) loadConversations();
}

bool ChatClient::removeConversationByChatter(const std::string& chatter, bool deleteMessages, bool) {
    if (!ensureStore()) return false;
    auto it = std::find_if(conversations_.begin(), conversations_.end(),
                           [&](const ConversationPtr& c) { return c->chatter() == chatter; });
    bool found = it != conversations_.end();
    if (found) {
        if (deleteMessages) {
            (*it)->messages_.clear();
            (*it)->handed_.clear();
            (*it)->latestFrom_.clear();
            (*it)->loaded_ = true;
        }
        conversations_.erase(it);
    }
    store_->db.run("DELETE FROM conversations WHERE owner = ? AND chatter = ?", {account_, chatter});
    if (deleteMessages) deleteConversationMessages(account_, chatter);
    return found;
}

int ChatClient::unreadMessagesCount() const {
    ensureStore();
    int n = 0;
    for (const auto& c : conversations_) n += c->unreadMessagesCount();
    return n;
}

// ---------------------------------------------------------------- messages

std::string ChatClient::partnerOf(const Message& m) const {
    if (!m.conversationChatter.empty()) return m.conversationChatter;
    if (m.isGroup()) return m.to;
    return m.from == account_ ? m.to : m.from;
}

void ChatClient::insertMessage(const MessagePtr& message) {
    if (!message) return;
    std::string partner = partnerOf(*message);
    conversationForChatter(partner, message->isGroup())->addMessage(message);
}

bool ChatClient::saveMessage(const MessagePtr& message) {
    if (!message) return false;
    if (auto c = existingConversation(partnerOf(*message)); c && c->messageWithId(message->messageId))
        return c->updateMessage(message);
    return storeMessage(account_, *message);
}

namespace {
const ChatError kNoAccount{chaterror::NotLoggedIn, "no account is signed in to the chat"};
}  // namespace

void ChatClient::refuseUnowned(const MessagePtr& message, MessageCompletion completion) {
    // A line with no author is neither kept nor sent; the person is asked to sign in.
    message->deliveryState = DeliveryState::Failed;
    // The lapse as signInLapsed reports it, naming the line.
    autoLogin_ = false;
    saveSetting("autoLogin", "0");
    const Value info = Value::object({{kRefusedMessageKey, message->messageId}});
    postToDelegates([info](ChatClientDelegate& d) { d.willAutoLoginWithInfo(info, kNoAccount); });
    postToDelegates([info](ChatClientDelegate& d) { d.didAutoLoginWithInfo(info, kNoAccount); });
    std::weak_ptr<bool> alive = alive_;
    if (completion)
        RunLoop::main().post([alive, message, completion = std::move(completion)] {
            if (!alive.expired()) completion(message, kNoAccount);
        });
}

MessagePtr ChatClient::sendMessage(const MessagePtr& message, MessageCompletion completion) {
    if (!message) return nullptr;
    ensureStore();
    if (account_.empty()) {
        refuseUnowned(message, std::move(completion));
        return message;
    }
    if (message->from.empty()) message->from = account_;
    if (message->conversationChatter.empty()) message->conversationChatter = message->to;
    if (message->timestamp == 0) message->timestamp = nowMs();
    // After what the conversation holds, even when the clock was set back.
    message->timestamp = notBeforeNewest(*message, message->timestamp);
    message->isRead = true;
    message->deliveryState = DeliveryState::Delivering;
    insertMessage(message);
    sent_.push_back(message);
    completeSend(message, std::move(completion));
    return message;
}

MessagePtr ChatClient::resendMessage(const MessagePtr& message, MessageCompletion completion) {
    if (!message) return nullptr;
    ensureStore();
    if (account_.empty()) {
        refuseUnowned(message, std::move(completion));
        return message;
    }
    message->deliveryState = DeliveryState::Delivering;
    saveMessage(message);
    sent_.push_back(message);
    completeSend(message, std::move(completion));
    return message;
}

void ChatClient::beginSignIn() {
    endSignIn();
    signIn_ = ++signIns_;
}

void ChatClient::endSignIn() {
    // Whatever was queued is the ending sign-in's: dropped untold, so no
    // later answer of it writes or tells anything.
    outbox_.clear();
    sending_.clear();
    signIn_ = 0;
}

void ChatClient::saveOwned(const Owner& owner, const MessagePtr& message) {
    if (owner.account.empty()) return;  // no one's: never written
    if (owner.account == account_) saveMessage(message);
    else storeMessage(owner.account, *message);
}

std::optional<ChatError> ChatClient::sendRefusal(const Message& m, const Owner& owner) const {
    auto refused = [](int code, const char* why) { return std::optional<ChatError>(ChatError{code, why}); };
    if (m.from != owner.account) return refused(chaterror::SendFailed, "the message is not this account's");
    // The service relays to accounts only: a group's or a room's message would reach whatever account it names.
    auto c = existingConversation(m.conversationChatter);
    if (m.chatType != ChatType::Chat || (c && c->isGroup()))
        return refused(chaterror::SendFailed, "only one-to-one messages are sent");
    if (m.to != m.conversationChatter) return refused(chaterror::SendFailed, "the message is not this conversation's");
    const MessageBody* b = m.firstBody();
    if (!b || (b->kind != BodyKind::Image && b->kind != BodyKind::Video && b->kind != BodyKind::Voice))
        return std::nullopt;
    // Its file is gone: failed, offered again, as the service's send would say.
    if (b->localPath.empty() || !fileExists(b->localPath))
        return refused(chaterror::AttachmentNotFound, "the attachment cannot be read");
    if (!usesService()) return std::nullopt;
    // Only what the chat itself wrote is uploaded, never a file a row points elsewhere.
    if (!isOwnChatFile(b->localPath) || (b->kind != BodyKind::Voice && !b->thumbnailLocalPath.empty() &&
                                         b->thumbnailLocalPath != b->localPath && !isOwnChatFile(b->thumbnailLocalPath)))
        return refused(chaterror::AttachmentNotFound, "the attachment is not one of the chat's files");
    return std::nullopt;
}

void ChatClient::completeSend(const MessagePtr& message, MessageCompletion completion) {
    const Owner who = owner();
    sending_.insert(message->messageId);
    std::optional<ChatError> error;
    if (sendsFail_) error = ChatError{chaterror::SendFailed, "send failed"};
    else if (!loggedIn_ || !who.signIn) error = ChatError{chaterror::NotLoggedIn, "not logged in"};
    else error = sendRefusal(*message, who);
    // In its turn among the others: their answers come in the order sent.
    if (usesService() && who.signIn) return serviceSend(who, message, std::move(completion), error);
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().post([this, alive, who, message, error, completion = std::move(completion)] {
        if (alive.expired()) return;
        finishSend(who, message, error, completion);
    });
}

void ChatClient::finishSend(const Owner& owner, const MessagePtr& message, const std::optional<ChatError>& failure,
                            MessageCompletion completion) {
    // Its sign-in ended meanwhile: it stops here, its row left for the owner.
    if (owner.signIn && !isCurrent(owner)) return;
    sending_.erase(message->messageId);
    // Its read receipt came meanwhile: the partner has it, whatever the tries said.
    std::optional<ChatError> error = message->isReadAcked ? std::nullopt : failure;
    message->deliveryState = error ? DeliveryState::Failed : DeliveryState::Delivered;
    saveOwned(owner, message);
    // Another account's by now (one decided while none was signed in): written, told to no one.
    if (owner.account != account_) return;
    if (completion) completion(message, error);
    auto snapshot = delegates_;
    for (auto& w : snapshot)
        if (auto d = w.lock()) d->didSendMessage(message, error);
}

std::string ChatClient::ownChatFile(const std::string& path) const {
    if (path.empty()) return {};
    std::error_code ec;
    // Links followed: a link in the folders to a file elsewhere is that file.
    const auto file = std::filesystem::weakly_canonical(path, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec)) return {};
    const auto home = std::filesystem::weakly_canonical(library(), ec);
    if (ec) return {};
    // Pictures made by makeImageBody, voices recorded by the chat.
    for (const char* sub : {"chatfiles", "appdata/chatbuffer"}) {
        const auto folder = std::filesystem::weakly_canonical(library() + "/" + sub, ec);
        // A folder that is itself a link out of the data directory holds none of the chat's.
        if (ec || folder != home / sub) continue;
        const auto rel = file.lexically_relative(folder);
        if (!rel.empty() && *rel.begin() != ".." && rel.native() != ".") return file.string();
    }
    return {};
}

void ChatClient::resumeUnsent() {
    std::weak_ptr<bool> alive = alive_;
    const uint64_t signIn = signIn_;
    // On the run loop: after the log-in has finished and the session's first poll is asked.
    RunLoop::main().post([this, alive, signIn] {
        if (alive.expired() || !loggedIn_ || !signIn || signIn != signIn_ || !store_ || !store_->db.isOpen()) return;
        std::vector<std::pair<std::string, std::string>> rows;  // conversation, id
        auto st = store_->db.prepare(
            "SELECT conversation, id FROM messages WHERE owner = ? AND delivery = 1 AND sender = ? ORDER BY seq");
        st.bindAll({account_, account_});
        while (st.step()) rows.emplace_back(st.text(0), st.text(1));
        for (const auto& [chatter, id] : rows) {
            // The sign-in was given up meanwhile (its device's count ran out): the rest wait.
            if (signIn != signIn_) return;
            if (sending_.count(id)) continue;
            // The conversation's own object, so an open chat sees its state
            // change; a conversation removed meanwhile sends nothing.
            auto c = existingConversation(chatter);
            MessagePtr m = c ? c->messageWithId(id) : nullptr;
            if (!m || m->deliveryState != DeliveryState::Delivering) continue;
            sent_.push_back(m);
            completeSend(m, {});
        }
        // The read receipts the service has not answered, in the order they were said.
        if (!usesService()) return;
        std::vector<std::string> receipts;
        auto kept = store_->db.prepare("SELECT id FROM receipts WHERE owner = ? ORDER BY seq");
        kept.bind(1, account_);
        while (kept.step()) receipts.push_back(kept.text(0));
        for (const auto& id : receipts) queueReceipt(id);
    });
}

void ChatClient::sendReadAck(const MessagePtr& message) {
    if (!message) return;
    message->isReadAcked = true;
    const bool told = usesService() && loggedIn_ && message->from != account_;
    // Kept until the service answers it, and before the message is marked
    // read: a stall or an end of the program between the two loses none.
    if (told) keepReceipt(message->messageId);
    saveMessage(message);
    readAcks_.push_back(message->messageId);
    if (told) queueReceipt(message->messageId);
}

void ChatClient::keepReceipt(const std::string& messageId) {
    if (!ensureStore()) return;
    store_->db.run("INSERT OR IGNORE INTO receipts(owner, id) VALUES(?, ?)", {account_, messageId});
}

void ChatClient::dropReceipt(const std::string& owner, const std::string& messageId) {
    if (!ensureStore()) return;
    store_->db.run("DELETE FROM receipts WHERE owner = ? AND id = ?", {owner, messageId});
}

void ChatClient::queueReceipt(const std::string& messageId) {
    const std::string key = "read:" + messageId;
    if (outbox_.has(key)) return;
    std::weak_ptr<bool> alive = alive_;
    const Owner who = owner();
    outbox_.add(
        key,
        [this, alive, who, messageId](std::function<void(ChatOutbox::Answer)> answered) {
            if (alive.expired()) return;
            // Told only on its reader's own sign-in; else kept for it.
            if (!isCurrent(who) || token_.empty()) {
                ChatOutbox::Answer a;
                a.outcome = ChatOutbox::Outcome::Refused;
                a.code = chaterror::NotLoggedIn;
                return answered(a);
            }
            HttpRequest r = serviceCall(serviceUrl_, "/im/read", token_, Value::object({{"id", messageId}}).toJson());
            r.timeoutSeconds = trySeconds_;
            HttpClient::send(std::move(r), [answered](HttpResponse res) { answered(ChatOutbox::judge(res)); });
        },
        [this, alive, messageId, who](const ChatOutbox::Answer& last) {
            if (alive.expired() || !isCurrent(who)) return;
            // Taken, or refused as naming no message of this reader's: kept no
            // longer. One that met no session, found no room in its sender's
            // queue (the relay asks for it again later), or whose tries ran
            // out, waits in the store for the next start.
            if (last.outcome == ChatOutbox::Outcome::Taken ||
                (last.outcome == ChatOutbox::Outcome::Refused && last.code == chaterror::NotFound))
                dropReceipt(who.account, messageId);
        });
}

std::optional<MessageBody> ChatClient::makeImageBody(const Image& image, double compressionQuality,
                                                     const std::string& displayName) {
    std::string dir = library() + "/chatfiles";
    if (!makeDirectories(dir)) return std::nullopt;
    std::string id = Message::newMessageId();
    std::string path = dir + "/" + id + ".jpg";
    std::string thumbPath = dir + "/" + id + "_thumb.jpg";
    if (!writeJpeg(image, path, compressionQuality)) return std::nullopt;
    MessageBody b;
    b.kind = BodyKind::Image;
    b.displayName = displayName;
    b.localPath = path;
    b.compressionQuality = compressionQuality;
    b.width = image.size().width;
    b.height = image.size().height;
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (!ec) b.fileLength = static_cast<long long>(size);
    // Thumbnails are at most 200 pixels on their longer side.
    int w = image.pixelWidth(), h = image.pixelHeight();
    double f = std::max(w, h) > 200 ? 200.0 / std::max(w, h) : 1.0;
    auto thumb = scaledToPixels(image, std::max(1, int(w * f)), std::max(1, int(h * f)));
    if (thumb && writeJpeg(*thumb, thumbPath, compressionQuality)) {
        b.thumbnailLocalPath = thumbPath;
        b.thumbnailWidth = thumb->size().width;
        b.thumbnailHeight = thumb->size().height;
    } else {
        b.thumbnailLocalPath = path;
        b.thumbnailWidth = b.width;
        b.thumbnailHeight = b.height;
    }
    return b;
}

void ChatClient::fetchMessageThumbnail(const MessagePtr& message, MessageCompletion completion) {
    fetch(message, true, std::move(completion));
}

void ChatClient::fetchMessage(const MessagePtr& message, MessageCompletion completion) {
    fetch(message, false, std::move(completion));
}

void ChatClient::refetchMessageThumbnail(const MessagePtr& message, MessageCompletion completion) {
    fetch(message, true, std::move(completion), true);
}

void ChatClient::refetchMessage(const MessagePtr& message, MessageCompletion completion) {
    fetch(message, false, std::move(completion), true);
}

void ChatClient::fetch(const MessagePtr& message, bool thumbnail, MessageCompletion completion, bool again) {
    ensureStore();
    if (usesService() && message && message->firstBody()) {
        const MessageBody& b = *message->firstBody();
        const std::string& local = thumbnail ? b.thumbnailLocalPath : b.localPath;
        std::string remote = thumbnail && !b.thumbnailRemotePath.empty() ? b.thumbnailRemotePath : b.remotePath;
        const bool address = remote.rfind("http://", 0) == 0 || remote.rfind("https://", 0) == 0;
        if ((again || local.empty() || !fileExists(local)) && (remote.rfind(kServiceFiles, 0) == 0 || address))
            return serviceFetch(message, thumbnail, std::move(completion));
    }
    MessageBody* body = message ? message->firstBody() : nullptr;
    if (body) (thumbnail ? body->thumbnailDownloadState : body->attachmentDownloadState) = DownloadState::Downloading;
    std::weak_ptr<bool> alive = alive_;
    const Owner who = owner();
    RunLoop::main().post([this, alive, who, message, thumbnail, again, completion = std::move(completion)] {
        if (alive.expired()) return;
        MessageBody* body = message ? message->firstBody() : nullptr;
        std::optional<ChatError> error;
        if (!body) {
            error = ChatError{chaterror::AttachmentNotFound, "no attachment"};
        } else {
            std::string& local = thumbnail ? body->thumbnailLocalPath : body->localPath;
            std::string remote = thumbnail && !body->thumbnailRemotePath.empty() ? body->thumbnailRemotePath
                                                                                 : body->remotePath;
            if (again || local.empty() || !fileExists(local)) {
                // Only what the service holds for that address is fetched: a
                // remote path is never read as a local file.
                std::string source;
                for (const auto& [r, f] : attachmentFiles_)
                    if (r == remote) source = f;
                std::string bytes;
                if (!source.empty() && readFile(source, bytes)) {
                    std::string kept = keepAttachment(bytes, thumbnail, body->kind);
                    if (!kept.empty()) local = kept;
                    else error = ChatError{chaterror::AttachmentNotFound, "cannot write the attachment"};
                } else {
                    error = ChatError{chaterror::AttachmentNotFound, "attachment not found"};
                }
            }
            (thumbnail ? body->thumbnailDownloadState : body->attachmentDownloadState) =
                error ? DownloadState::Failed : DownloadState::Succeeded;
            saveOwned(who, message);
        }
        // Another account's by now: kept in its row, told to no one.
        if (who.account != account_) return;
        if (completion) completion(message, error);
        auto snapshot = delegates_;
        for (auto& w : snapshot)
            if (auto d = w.lock()) d->didMessageAttachmentsStatusChanged(message, error);
    });
}

std::string ChatClient::keepAttachment(const std::string& bytes, bool thumbnail, BodyKind kind) const {
    const std::string dir = cachesFolder() + "/chat";
    makeDirectories(dir, 0700);
    const std::string target =
        dir + "/" + (thumbnail ? "thumb_" : "") + Message::newMessageId() + attachmentExtension(kind);
    return writeFileAtomically(target, bytes) ? target : std::string();
}

// ---------------------------------------------------------------- delegates

void ChatClient::addDelegate(const std::shared_ptr<ChatClientDelegate>& delegate) {
    if (!delegate) return;
    std::erase_if(delegates_, [&](const std::weak_ptr<ChatClientDelegate>& w) {
        auto d = w.lock();
        return !d || d == delegate;
    });
    delegates_.push_back(delegate);
}

void ChatClient::removeDelegate(const ChatClientDelegate* delegate) {
    std::erase_if(delegates_, [&](const std::weak_ptr<ChatClientDelegate>& w) {
        auto d = w.lock();
        return !d || d.get() == delegate;
    });
}

size_t ChatClient::delegateCount() const {
    return static_cast<size_t>(std::count_if(delegates_.begin(), delegates_.end(),
                                             [](const std::weak_ptr<ChatClientDelegate>& w) { return !w.expired(); }));
}

void ChatClient::postToDelegates(std::function<void(ChatClientDelegate&)> call) {
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().post([this, alive, call = std::move(call)] {
        if (alive.expired()) return;
        // A delegate removed or added by a callback takes effect at the next event.
        auto snapshot = delegates_;
        for (auto& w : snapshot)
            if (auto d = w.lock()) call(*d);
    });
}

// ---------------------------------------------------------------- the other side

MessagePtr ChatClient::deliverMessage(const std::string& from, MessageBody body, Value ext) {
    auto m = std::make_shared<Message>();
    m->messageId = Message::newMessageId();
    m->from = from;
    m->conversationChatter = from;
    if (body.kind == BodyKind::Image || body.kind == BodyKind::Video || body.kind == BodyKind::Voice) {
        if (body.localPath.empty() || !fileExists(body.localPath)) body.attachmentDownloadState = DownloadState::Pending;
        if (body.kind != BodyKind::Voice &&
            (body.thumbnailLocalPath.empty() || !fileExists(body.thumbnailLocalPath)))
            body.thumbnailDownloadState = DownloadState::Pending;
    }
    m->bodies.push_back(std::move(body));
    m->ext = std::move(ext);
    return deliverMessage(m);
}

MessagePtr ChatClient::deliverMessage(const MessagePtr& message) {
    if (!message) return nullptr;
    ensureStore();
    if (message->messageId.empty()) message->messageId = Message::newMessageId();
    if (message->to.empty()) message->to = account_;
    if (message->conversationChatter.empty())
        message->conversationChatter = message->isGroup() ? message->to : message->from;
    if (message->timestamp == 0) message->timestamp = notBeforeNewest(*message, nowMs());
    message->isRead = false;
    message->deliveryState = DeliveryState::Delivered;
    insertMessage(message);
    postToDelegates([message](ChatClientDelegate& d) { d.didReceiveMessage(message); });
    autoDownload(message);
    return message;
}

void ChatClient::autoDownload(const MessagePtr& message) {
    // As the service's client does on receipt: thumbnails of pictures and
    // videos, and voice files, are fetched at once.
    const MessageBody* b = message ? message->firstBody() : nullptr;
    if (!b) return;
    if ((b->kind == BodyKind::Image || b->kind == BodyKind::Video) && b->thumbnailDownloadState == DownloadState::Pending &&
        !(b->thumbnailRemotePath.empty() && b->remotePath.empty()))
        fetch(message, true, {});
    else if (b->kind == BodyKind::Voice && b->attachmentDownloadState == DownloadState::Pending && !b->remotePath.empty())
        fetch(message, false, {});
}

void ChatClient::deliverCmdMessage(const std::string& from, const std::string& action) {
    auto m = std::make_shared<Message>();
    m->messageId = Message::newMessageId();
    m->from = from;
    m->to = account_;
    m->conversationChatter = from;
    m->timestamp = nowMs();
    m->ext = Value::object({{"action", action}});
    postToDelegates([m](ChatClientDelegate& d) { d.didReceiveCmdMessage(m); });
}

void ChatClient::deliverOfflineMessages(const std::vector<MessagePtr>& messages) {
    ensureStore();
    std::vector<MessagePtr> stored;
    for (const auto& message : messages) {
        if (!message) continue;
        if (message->messageId.empty()) message->messageId = Message::newMessageId();
        if (message->to.empty()) message->to = account_;
        if (message->conversationChatter.empty()) message->conversationChatter = message->from;
        if (message->timestamp == 0) message->timestamp = notBeforeNewest(*message, nowMs());
        message->isRead = false;
        message->deliveryState = DeliveryState::Delivered;
        insertMessage(message);
        stored.push_back(message);
    }
    for (const auto& m : stored) autoDownload(m);
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().post([this, alive, stored] {
        if (alive.expired()) return;
        auto each = [this](const std::function<void(ChatClientDelegate&)>& call) {
            auto snapshot = delegates_;
            for (auto& w : snapshot)
                if (auto d = w.lock()) call(*d);
        };
        each([](ChatClientDelegate& d) { d.willReceiveOfflineMessages(); });
        each([&](ChatClientDelegate& d) { d.didReceiveOfflineMessages(stored); });
        each([](ChatClientDelegate& d) { d.didFinishedReceiveOfflineMessages(); });
    });
}

void ChatClient::deliverReadReceipt(const std::string& messageId) {
    ensureStore();
    for (const auto& c : conversations_) {
        if (auto m = c->messageWithId(messageId)) {
            m->isReadAcked = true;
            // Read is had: a message shown failed or still going out was delivered.
            // One still being tried ends delivered when its try does (finishSend).
            if (m->from == account_ && m->deliveryState == DeliveryState::Failed)
                m->deliveryState = DeliveryState::Delivered;
            storeMessage(c->owner_, *m);
            ReadReceipt r{messageId, c->chatter()};
            postToDelegates([r](ChatClientDelegate& d) { d.didReceiveHasReadResponse(r); });
            return;
        }
    }
}

void ChatClient::rejectMessage(const std::string& messageId, int code, const std::string& description) {
    ensureStore();
    for (const auto& c : conversations_) {
        if (auto m = c->messageWithId(messageId)) {
            m->deliveryState = DeliveryState::Failed;
            storeMessage(c->owner_, *m);
            ChatError e{code, description};
            std::string chatter = c->chatter();
            postToDelegates([messageId, chatter, e](ChatClientDelegate& d) {
                d.didReceiveMessageRejected(messageId, chatter, e);
            });
            return;
        }
    }
}

void ChatClient::failNextLogin(int code, std::string description) {
    nextLoginError_ = ChatError{code, std::move(description)};
}

void ChatClient::setLoginAnswer(std::optional<ChatError> answer) { loginAnswer_ = std::move(answer); }

void ChatClient::autoLogin(std::optional<ChatError> error) {
    ensureStore();
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().post([this, alive, error] {
        if (alive.expired()) return;
        std::optional<ChatError> e = error;
        if (!e && account_.empty()) e = ChatError{chaterror::NotLoggedIn, "no account to log in to"};
        Value info = account_.empty() ? Value() : Value::object({{"username", account_}});
        loggedIn_ = !e;
        if (!loggedIn_) endSignIn();
        else if (!signIn_) beginSignIn();
        auto snapshot = delegates_;
        for (auto& w : snapshot)
            if (auto d = w.lock()) d->willAutoLoginWithInfo(info, e);
        for (auto& w : snapshot)
            if (auto d = w.lock()) d->didAutoLoginWithInfo(info, e);
    });
}

void ChatClient::reconnectFinished(std::optional<ChatError> error) {
    postToDelegates([error](ChatClientDelegate& d) { d.didAutoReconnectFinishedWithError(error); });
}

void ChatClient::loginFromOtherDevice() {
    postToDelegates([](ChatClientDelegate& d) { d.didLoginFromOtherDevice(); });
}

void ChatClient::removedFromServer() {
    postToDelegates([](ChatClientDelegate& d) { d.didRemovedFromServer(); });
}

void ChatClient::failNextSends(bool on) { sendsFail_ = on; }

void ChatClient::asyncLeaveChatroom(const std::string& chatroomId) { leftChatrooms_.push_back(chatroomId); }

void ChatClient::leaveGroup(const Group& group, GroupLeaveReason reason) {
    postToDelegates([group, reason](ChatClientDelegate& d) { d.didLeaveGroup(group, reason, std::nullopt); });
}

void ChatClient::updateGroup(const Group& group) {
    postToDelegates([group](ChatClientDelegate& d) { d.groupDidUpdateInfo(group, std::nullopt); });
}

void ChatClient::chatroomOccupantJoined(const Chatroom& chatroom, const std::string& username) {
    postToDelegates([chatroom, username](ChatClientDelegate& d) { d.chatroomOccupantDidJoin(chatroom, username); });
}

void ChatClient::chatroomOccupantLeft(const Chatroom& chatroom, const std::string& username) {
    postToDelegates([chatroom, username](ChatClientDelegate& d) { d.chatroomOccupantDidLeave(chatroom, username); });
}

void ChatClient::kickOutOfChatroom(const Chatroom& chatroom, int reason) {
    postToDelegates([chatroom, reason](ChatClientDelegate& d) { d.beKickedOutFromChatroom(chatroom, reason); });
}

void ChatClient::changeCallStatus(const CallSession& session, CallStatusChangedReason reason,
                                  std::optional<ChatError> error) {
    postToDelegates([session, reason, error](ChatClientDelegate& d) { d.callSessionStatusChanged(session, reason, error); });
}

void ChatClient::setAttachmentFile(const std::string& remotePath, const std::string& localFile) {
    attachmentFiles_.emplace_back(remotePath, localFile);
}

void ChatClient::resetForTests() {
    alive_ = std::make_shared<bool>(true);  // tasks of the old state do nothing
    store_.reset();
    storeDir_.clear();
    account_.clear();
    loggedIn_ = false;
    autoLogin_ = false;
    pushDisplayStyle_ = 0;
    pushNickname_.clear();
    conversations_.clear();
    delegates_.clear();
    nextLoginError_.reset();
    loginAnswer_.reset();
    sendsFail_ = false;
    attachmentFiles_.clear();
    registrations_.clear();
    lifecycle_.clear();
    launchOptions_ = Value();
    deviceToken_.clear();
    logins_.clear();
    logoffs_.clear();
    sent_.clear();
    readAcks_.clear();
    leftChatrooms_.clear();
    serviceUrl_.clear();
    holdSeconds_ = 20;
    pollSeconds_ = 1;
    token_.clear();
    cursor_ = 0;
    serviceSkewMs_ = 0;
    serviceSkewKnown_ = false;
    ++generation_;
    offlinePending_ = false;
    endSignIn();
    sender_ = {};
    trySeconds_ = 30;
}

// ---------------------------------------------------------------- the messaging service

namespace {

// The host of an "http(s)://HOST[:PORT]/…" address, without the port.
std::string hostOf(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return {};
    const size_t start = scheme + 3;
    const size_t end = url.find_first_of(":/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool sameHost(const std::string& a, const std::string& b) {
    const std::string h = hostOf(a);
    return !h.empty() && h.find('@') == std::string::npos && h == hostOf(b);
}

HttpRequest serviceCall(const std::string& base, const std::string& path, const std::string& token, std::string body) {
    HttpRequest r;
    r.method = "POST";
    r.url = base + path;
    r.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    if (!token.empty()) r.headers.emplace_back("Authorization", "Bearer " + token);
    r.body = std::move(body);
    r.timeoutSeconds = 30;
    return r;
}

// The service's answer as an object, or the error the application tells apart.
std::optional<ChatError> serviceError(const HttpResponse& res, Value& answer) {
    if (res.transportError)
        return res.timedOut ? ChatError{chaterror::ServerTimeout, "the messaging service did not answer in time"}
                            : ChatError{chaterror::ServerNotReachable, "cannot reach the messaging service"};
    auto parsed = Value::parse(res.body);
    if (!parsed || !parsed->isObject())
        return ChatError{chaterror::ServerNotReachable, "the messaging service gave no answer it can read"};
    answer = std::move(*parsed);
    if (answer["ok"].boolValue()) return std::nullopt;
    int code = static_cast<int>(std::clamp<int64_t>(answer["code"].intValue(), INT_MIN, INT_MAX));
    return ChatError{code ? code : chaterror::SendFailed, answer["description"].stringValue()};
}

// A body as it travels: what the other side shows, never a local path.
Value wireBody(const MessageBody& b, const std::string& file, const std::string& thumbFile) {
    Value v = Value::object({{"kind", static_cast<int>(b.kind)}});
    switch (b.kind) {
        case BodyKind::Text: v.set("text", b.text); break;
        case BodyKind::Location:
            v.set("latitude", b.latitude);
            v.set("longitude", b.longitude);
            v.set("address", b.address);
            break;
        case BodyKind::Image:
        case BodyKind::Video:
        case BodyKind::Voice:
            v.set("displayName", b.displayName);
            v.set("fileLength", static_cast<long long>(b.fileLength));
            if (b.kind == BodyKind::Voice) v.set("duration", b.duration);
            else {
                v.set("width", b.width);
                v.set("height", b.height);
                v.set("thumbnailWidth", b.thumbnailWidth);
                v.set("thumbnailHeight", b.thumbnailHeight);
            }
            if (!file.empty()) v.set("file", file);
            if (!thumbFile.empty()) v.set("thumbFile", thumbFile);
            break;
        default: break;
    }
    return v;
}

// A body as it arrived; kind None when it is not one the client shows.
MessageBody bodyFromWire(const Value& v) {
    MessageBody b;
    const int64_t k = v["kind"].intValue();
    if (k < 1 || k > 5 || !v.isObject()) return b;
    b.kind = static_cast<BodyKind>(k);
    auto remote = [&](const char* key) {
        const std::string id = v[key].stringValue();
        // A file id of the service's own form only: it becomes part of an address.
        if (id.empty() || id.size() > 64) return std::string();
        for (char c : id)
            if (!std::isalnum(static_cast<unsigned char>(c))) return std::string();
        return std::string(kServiceFiles) + id;
    };
    switch (b.kind) {
        case BodyKind::Text: b.text = v["text"].stringValue(); break;
        case BodyKind::Location:
            b.latitude = v["latitude"].doubleValue();
            b.longitude = v["longitude"].doubleValue();
            b.address = v["address"].stringValue();
            break;
        default:
            b.displayName = v["displayName"].stringValue();
            b.fileLength = std::max<int64_t>(0, v["fileLength"].intValue());
            b.remotePath = remote("file");
            b.attachmentDownloadState = DownloadState::Pending;
            if (b.kind == BodyKind::Voice) {
                b.duration = static_cast<int>(std::clamp<int64_t>(v["duration"].intValue(), 0, 3600));
            } else {
                auto size = [&](const char* key) { return std::clamp(v[key].doubleValue(), 0.0, 100000.0); };
                b.width = size("width");
                b.height = size("height");
                b.thumbnailWidth = size("thumbnailWidth");
                b.thumbnailHeight = size("thumbnailHeight");
                b.thumbnailRemotePath = remote("thumbFile");
                if (b.thumbnailRemotePath.empty()) b.thumbnailRemotePath = b.remotePath;
                b.thumbnailDownloadState = DownloadState::Pending;
            }
            break;
    }
    return b;
}

}  // namespace

void ChatClient::setServiceUrl(std::string url, double holdSeconds, double pollSeconds, double trySeconds) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    serviceUrl_ = std::move(url);
    holdSeconds_ = std::clamp(holdSeconds, 0.0, 25.0);
    pollSeconds_ = std::max(pollSeconds, 0.05);
    trySeconds_ = std::clamp(trySeconds, 0.5, 120.0);
}

std::string ChatClient::deviceId() {
    if (!ensureStore()) return {};
    // A new device while a session of the old one is held: that session goes.
    if (loadSender() && !token_.empty()) giveUpSession(false);
    return sender_.device;
}

void ChatClient::serviceLogin(const std::string& account, const std::string& password, LoginCompletion completion) {
    Value args = Value::object({{"account", account}, {"password", password}, {"device", deviceId()}});
    std::weak_ptr<bool> alive = alive_;
    HttpClient::send(serviceCall(serviceUrl_, "/im/login", {}, args.toJson()),
                     [this, alive, account, completion = std::move(completion)](HttpResponse res) {
                         if (alive.expired()) return;
                         Value answer;
                         auto error = serviceError(res, answer);
                         const std::string token = answer["token"].stringValue();
                         if (!error && token.empty())
                             error = ChatError{chaterror::ServerNotReachable, "the messaging service gave no session"};
                         logins_.push_back({account, !error, error ? error->code : 0});
                         finishLogin(account, error, completion, [this, &token] {
                             token_ = token;
                             cursor_ = 0;  // what the service still holds for the account comes again
                             saveSetting("serviceToken", token_);
                             saveSetting("serviceCursor", "0");
                             startPolling(true);
                         });
                     });
}

void ChatClient::startPolling(bool afterLogIn) {
    const uint64_t generation = ++generation_;
    offlinePending_ = true;
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().post([this, alive, generation] {
        if (!alive.expired() && generation == generation_) poll(generation);
    });
    // Logged in again by itself from the kept session: the first answer says whether it holds.
    autoLoginPending_ = !afterLogIn;
}

void ChatClient::pollAgain(uint64_t generation, double delay) {
    std::weak_ptr<bool> alive = alive_;
    auto next = [this, alive, generation] {
        if (!alive.expired() && generation == generation_) poll(generation);
    };
    if (delay <= 0) RunLoop::main().post(next);
    else RunLoop::main().after(delay, next);
}

void ChatClient::poll(uint64_t generation) {
    if (generation != generation_ || token_.empty() || !usesService()) return;
    Value args = Value::object({{"since", cursor_}, {"wait", holdSeconds_}});
    HttpRequest r = serviceCall(serviceUrl_, "/im/poll", token_, args.toJson());
    r.timeoutSeconds = holdSeconds_ + 15;
    std::weak_ptr<bool> alive = alive_;
    HttpClient::send(std::move(r), [this, alive, generation](HttpResponse res) {
        if (alive.expired() || generation != generation_) return;
        Value answer;
        auto error = serviceError(res, answer);
        if (error && (error->code == chaterror::ServerNotReachable || error->code == chaterror::ServerTimeout)) {
            // The service is away for now: asked again a little later.
            pollAgain(generation, 3);
            return;
        }
        const bool autoLogin = autoLoginPending_;
        autoLoginPending_ = false;
        if (error) {
            const bool kicked = answer["kicked"].boolValue();
            sessionEnded(kicked);
            if (kicked) return;
            // The service no longer knows the session: at start-up the automatic
            // log-in fails; later the connection is lost for good.
            ChatError e = *error;
            if (autoLogin) {
                signInLapsed(e);
            } else {
                reconnectFinished(e);
            }
            return;
        }
        if (autoLogin) {
            Value info = loginInfo();
            postToDelegates([info](ChatClientDelegate& d) { d.willAutoLoginWithInfo(info, std::nullopt); });
            postToDelegates([info](ChatClientDelegate& d) { d.didAutoLoginWithInfo(info, std::nullopt); });
        }
        const bool offline = offlinePending_;
        offlinePending_ = false;
        // The service answers again: what waits out a pause after a stall goes now.
        outbox_.kick();
        noteServiceClock(answer);
        takeEvents(answer["events"], offline);
        pollAgain(generation, holdSeconds_ > 0 ? 0 : pollSeconds_);
    });
}

void ChatClient::noteServiceClock(const Value& answer) {
    const Value& now = answer["now"];
    if (!now.isNumber() || now.intValue() <= 0) return;
    serviceSkewMs_ = now.intValue() - nowMs();
    serviceSkewKnown_ = true;
}

namespace {
// The newest time the account holds in any of its conversations.
long long newestHeld(const std::vector<ConversationPtr>& conversations) {
    long long newest = 0;
    for (const auto& c : conversations)
        if (auto last = c ? c->latestMessage() : nullptr) newest = std::max(newest, last->timestamp);
    return newest;
}
}  // namespace

long long ChatClient::notBeforeNewest(const Message& m, long long t) const {
    // A clock set back would otherwise put what comes now before what the
    // phone holds from while it ran ahead: in its conversation, and in the
    // list, which orders conversations by their latest time. Strictly after
    // it, so another conversation's newer activity is never tied with it.
    auto c = existingConversation(partnerOf(m));
    if (c && c->messageWithId(m.messageId)) return t;
    const long long newest = newestHeld(conversations_);
    return t > newest ? t : newest + 1;
}

long long ChatClient::placeOnOwnClock(long long serviceStamp, long long notBefore) const {
    // The service's stamp on this client's clock, which may run ahead of or
    // behind the service's: never later than now, and never before what the
    // phone already holds (the service's order is the order of
    // arrival; a clock set back leaves times ahead of now in the store).
    long long t = serviceSkewKnown_ ? serviceStamp - serviceSkewMs_ : serviceStamp;
    t = std::min(t, nowMs());
    return std::max(t, notBefore);
}

long long ChatClient::exportedStampOnOwnClock(long long serviceStamp, const Value& serviceNow) {
    if (!serviceSkewKnown_) noteServiceClock(Value::object({{"now", serviceNow}}));
    // Not a stamp at all: left as it came.
    if (serviceStamp <= 0) return serviceStamp;
    // A history has its own order: what the conversation holds is no floor.
    return placeOnOwnClock(serviceStamp, 0);
}

void ChatClient::keepServiceStamp(const std::string& owner, const std::string& messageId, long long serviceStamp) {
    if (serviceStamp <= 0 || !ensureStore()) return;
    store_->db.run("INSERT INTO service_stamps(owner, id, stamp) VALUES(?, ?, ?)"
                   " ON CONFLICT(owner, id) DO UPDATE SET stamp = excluded.stamp",
                   {owner, messageId, int64_t(serviceStamp)});
}

namespace {

// What a live ExportedPlacing keeps: each conversation's kept messages with
// a stamp, as the store's messages and stamps join them, read at the
// conversation's first placing and followed by each placing after it.
struct Placed {
    long long stamp, time;
    std::string id;
};
struct Placing {
    const ChatClient* client = nullptr;
    std::map<std::string, std::vector<Placed>> byConversation;
    std::map<std::string, std::string> conversationOf;  // by message id
};
std::optional<Placing>& placing() {
    static std::optional<Placing> p;
    return p;
}

}  // namespace

ExportedPlacing::ExportedPlacing(ChatClient& client) {
    placing().emplace();
    placing()->client = &client;
}

ExportedPlacing::~ExportedPlacing() { placing().reset(); }

void ChatClient::placeExported(const MessagePtr& message, long long serviceStamp, const Value& serviceNow) {
    if (!message) return;
    long long t = exportedStampOnOwnClock(serviceStamp, serviceNow);
    if (serviceStamp > 0 && placing() && placing()->client == this && ensureStore()) {
        // The bounds the queries below find, from what the pass keeps.
        Placing& p = *placing();
        const std::string& conversation = message->conversationChatter;
        auto found = p.byConversation.find(conversation);
        if (found == p.byConversation.end()) {
            std::vector<Placed> kept;
            auto st = store_->db.prepare("SELECT s.stamp, m.timestamp, m.id FROM messages m JOIN service_stamps s"
                                         " ON s.owner = m.owner AND s.id = m.id WHERE m.owner = ? AND m.conversation = ?");
            st.bindAll({account_, conversation});
            while (st.step()) kept.push_back({st.integer(0), st.integer(1), st.text(2)});
            for (const auto& k : kept) p.conversationOf[k.id] = conversation;
            found = p.byConversation.emplace(conversation, std::move(kept)).first;
        }
        std::optional<long long> before, after;
        for (const auto& k : found->second) {
            if (k.stamp < serviceStamp) before = std::max(before.value_or(k.time), k.time);
            if (k.stamp > serviceStamp) after = std::min(after.value_or(k.time), k.time);
        }
        if (before && t <= *before) t = *before + 1;
        if (after && t >= *after) t = std::max(before.value_or(LLONG_MIN), *after - 1);
        message->timestamp = t;
        keepServiceStamp(account_, message->messageId, serviceStamp);
        // Its row, wherever the store kept it before, is this conversation's now.
        if (auto was = p.conversationOf.find(message->messageId); was != p.conversationOf.end()) {
            if (auto in = p.byConversation.find(was->second); in != p.byConversation.end())
                std::erase_if(in->second, [&](const Placed& k) { return k.id == message->messageId; });
        }
        found->second.push_back({serviceStamp, t, message->messageId});
        p.conversationOf[message->messageId] = conversation;
        return;
    }
    if (serviceStamp > 0 && ensureStore()) {
        // The phone's times of what the service took before and after it:
        // a clock that ran ahead while some were sent moved them, never their order.
        auto bound = [&](const char* most, const char* side) -> std::optional<long long> {
            auto st = store_->db.prepare(std::string("SELECT ") + most +
                                         "(m.timestamp) FROM messages m JOIN service_stamps s"
                                         " ON s.owner = m.owner AND s.id = m.id"
                                         " WHERE m.owner = ? AND m.conversation = ? AND s.stamp " + side + " ?");
            st.bindAll({account_, message->conversationChatter, int64_t(serviceStamp)});
            if (st.step() && !st.isNull(0)) return st.integer(0);
            return std::nullopt;
        };
        const auto before = bound("MAX", "<"), after = bound("MIN", ">");
        if (before && t <= *before) t = *before + 1;
        // With no time left between the two, equal to the one before: equal
        // times keep the order the store took them in.
        if (after && t >= *after) t = std::max(before.value_or(LLONG_MIN), *after - 1);
    }
    message->timestamp = t;
    keepServiceStamp(account_, message->messageId, serviceStamp);
}

namespace {
// The same message come again: the same sender and what the service carries
// of its bodies (a fetched file adds only what the phone keeps of it).
bool sameAsSent(const Message& a, const Message& b) {
    if (a.from != b.from || a.bodies.size() != b.bodies.size()) return false;
    for (size_t i = 0; i < a.bodies.size(); ++i) {
        const MessageBody &x = a.bodies[i], &y = b.bodies[i];
        if (x.kind != y.kind || x.text != y.text || x.remotePath != y.remotePath ||
            x.thumbnailRemotePath != y.thumbnailRemotePath || x.address != y.address || x.latitude != y.latitude ||
            x.longitude != y.longitude || x.duration != y.duration)
            return false;
    }
    return true;
}
}  // namespace

bool ChatClient::holdsAlready(const Message& arrived) {
    // The store keys an account's messages by id alone, whichever conversation holds them.
    if (!ensureStore()) return false;
    auto st = store_->db.prepare("SELECT conversation FROM messages WHERE owner = ? AND id = ?");
    st.bindAll({account_, arrived.messageId});
    if (!st.step()) return false;
    const std::string chatter = st.text(0);
    auto c = existingConversation(chatter);
    MessagePtr held = c ? c->messageWithId(arrived.messageId) : nullptr;
    if (held && sameAsSent(*held, arrived)) return true;
    // Another message under that id: one an earlier world of the service
    // told (a sample server started afresh), since within one the service
    // lets no two share an id. It keeps its place under an id of its own.
    const std::string aside = Message::newMessageId();
    store_->db.run("UPDATE messages SET id = ? WHERE owner = ? AND id = ?", {aside, account_, arrived.messageId});
    if (held) {
        held->messageId = aside;
        if (c->handed_.erase(arrived.messageId)) c->handed_[aside] = held;
    }
    return false;
}

void ChatClient::takeEvents(const Value& events, bool offline) {
    std::vector<MessagePtr> arrived;
    // The newest time the account holds, this batch's messages included
    // (read when the first message needs it).
    std::optional<long long> newest;
    std::vector<std::string> receipts;
    long long last = cursor_;
    for (const auto& e : events.items()) {
        const long long seq = e["seq"].intValue();
        if (seq <= cursor_) continue;  // seen already
        last = std::max(last, seq);
        const std::string type = e["type"].stringValue();
        if (type == "read") {
            receipts.push_back(e["id"].stringValue());
            continue;
        }
        if (type != "message") continue;
        const Value& w = e["message"];
        const std::string from = w["from"].stringValue();
        if (from.empty() || from == account_) continue;
        auto m = std::make_shared<Message>();
        m->messageId = w["id"].stringValue();
        if (m->messageId.empty()) continue;
        m->from = from;
        m->to = account_;
        m->conversationChatter = from;
        const long long stamp = w["timestamp"].intValue();
        for (const auto& b : w["bodies"].items()) {
            MessageBody body = bodyFromWire(b);
            if (body.kind != BodyKind::None) m->bodies.push_back(std::move(body));
        }
        if (m->bodies.empty()) continue;
        if (w["ext"].isObject()) m->ext = w["ext"];
        // Kept already (an answer that came twice): not received again.
        if (holdsAlready(*m)) continue;
        if (!newest) newest = newestHeld(conversations_);
        m->timestamp = placeOnOwnClock(stamp, *newest + 1);
        newest = m->timestamp;
        keepServiceStamp(account_, m->messageId, stamp);
        arrived.push_back(m);
    }
    if (last != cursor_) {
        cursor_ = last;
        saveSetting("serviceCursor", std::to_string(cursor_));
    }
    if (offline && !arrived.empty()) deliverOfflineMessages(arrived);
    else
        for (const auto& m : arrived) deliverMessage(m);
    for (const auto& id : receipts) deliverReadReceipt(id);
}

void ChatClient::sessionEnded(bool otherDevice) {
    token_.clear();
    ++generation_;
    endSignIn();
    saveSetting("serviceToken", "");
    if (otherDevice) {
        // The application logs off and tells the person.
        loginFromOtherDevice();
    } else {
        loggedIn_ = false;
    }
}

void ChatClient::serviceSend(const Owner& owner, const MessagePtr& message, MessageCompletion completion,
                             std::optional<ChatError> refusal) {
    // What one message's tries share: the files already uploaded are not sent twice.
    struct State {
        std::shared_ptr<Sending> sending = std::make_shared<Sending>();
        MessageCompletion completion;
    };
    auto state = std::make_shared<State>();
    state->completion = std::move(completion);
    // Its turn in the outbox is its place in the device's order.
    if (!refusal) {
        const auto order = nextSendOrder();
        // The count ran out: the sign-in was given up, and this message waits
        // in its row for the account's next one, on a new device.
        if (!order) return;
        state->sending->order = *order;
    }
    std::weak_ptr<bool> alive = alive_;
    outbox_.add(
        message->messageId,
        [this, alive, owner, message, state, refusal](std::function<void(ChatOutbox::Answer)> answered) {
            if (alive.expired()) return;
            auto refuse = [&answered](int code, std::string why) {
                ChatOutbox::Answer a;
                a.outcome = ChatOutbox::Outcome::Refused;
                a.code = code;
                a.description = std::move(why);
                answered(std::move(a));
            };
            if (refusal) return refuse(refusal->code, refusal->description);
            if (!isCurrent(owner) || token_.empty()) return refuse(chaterror::NotLoggedIn, "not logged in");
            // Proven delivered meanwhile (its read receipt came): nothing to ask.
            if (message->isReadAcked) {
                ChatOutbox::Answer a;
                a.outcome = ChatOutbox::Outcome::Taken;
                return answered(std::move(a));
            }
            // Asked again at each try: the row or its files may have changed since.
            if (auto why = sendRefusal(*message, owner)) return refuse(why->code, why->description);
            serviceTry(owner, message, state->sending, std::move(answered));
        },
        [this, alive, owner, message, state](const ChatOutbox::Answer& last) {
            if (alive.expired()) return;
            std::optional<ChatError> error;
            if (last.outcome != ChatOutbox::Outcome::Taken) {
                error = ChatError{last.code, last.description};
            } else if (isCurrent(owner)) {
                noteServiceClock(last.body);
                keepServiceStamp(owner.account, message->messageId, last.body["timestamp"].intValue());
            }
            finishSend(owner, message, error, state->completion);
        });
}

namespace {
// A count kept as its decimal digits only; nothing else reads as one.
std::optional<long long> keptCount(const std::string& text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    long long n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int d = c - '0';
        if (n > (LLONG_MAX - d) / 10) return std::nullopt;
        n = n * 10 + d;
    }
    return n;
}
}  // namespace

bool ChatClient::loadSender(const std::map<std::string, std::string>* settings) {
    if (sender_.known) return false;
    if (!ensureStore()) return false;
    std::map<std::string, std::string> read;
    if (!settings) {
        auto st = store_->db.prepare(
            "SELECT key, value FROM settings WHERE key IN ('serviceSender', 'serviceDevice', 'serviceSendOrder')");
        while (st.step()) read[st.text(0)] = st.text(1);
        settings = &read;
    }
    auto at = [&](const char* key) {
        auto it = settings->find(key);
        return it == settings->end() ? std::string() : it->second;
    };
    std::string device;
    std::optional<long long> sent;
    if (const std::string kept = at("serviceSender"); !kept.empty()) {
        // Only the form it is written in: a text of the id, and the count's digits as a text.
        const Value v = parseOrNull(kept);
        if (v["device"].isString() && v["sent"].isString()) {
            device = v["device"].stringValue();
            sent = keptCount(v["sent"].stringValue());
        }
    } else {
        // An earlier version's two rows, taken in only together.
        device = at("serviceDevice");
        sent = keptCount(at("serviceSendOrder"));
    }
    // A count at its end has no next one: a new device, as for one lost.
    if (device.empty() || device.size() > 64 || !sent || *sent == LLONG_MAX) {
        startNewDevice();
        return true;
    }
    sender_ = {device, *sent, true};
    saveSender();
    return false;
}

void ChatClient::saveSender() {
    if (!sender_.known || !ensureStore()) return;
    const Value v = Value::object({{"device", sender_.device}, {"sent", std::to_string(sender_.sent)}});
    store_->db.run("INSERT INTO settings(key, value) VALUES('serviceSender', ?)"
                   " ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                   {v.toJson()});
    // The earlier rows are taken in once: never read again beside a lost one.
    store_->db.run("DELETE FROM settings WHERE key IN ('serviceDevice', 'serviceSendOrder')");
}

void ChatClient::startNewDevice() {
    sender_ = {Message::newMessageId(), 0, true};
    saveSender();
}

bool ChatClient::movePastRefusedCount(const Value& last) {
    // The count the service last took from this device, when it says one;
    // anything else is no count, and the device starts afresh instead.
    if (last.type() == Value::Type::Int && last.intValue() >= 0) {
        if (sender_.known) {
            sender_.sent = std::max(sender_.sent, static_cast<long long>(last.intValue()));
            saveSender();
        }
        return true;
    }
    startNewDevice();
    giveUpSession(false);
    return false;
}

void ChatClient::giveUpSession(bool atStart) {
    if (usesService() && !token_.empty()) {
        HttpRequest r = serviceCall(serviceUrl_, "/im/logout", token_, "{}");
        r.timeoutSeconds = 10;
        HttpClient::send(std::move(r), [](HttpResponse) {});
    }
    token_.clear();
    ++generation_;
    saveSetting("serviceToken", "");
    loggedIn_ = false;
    endSignIn();
    const ChatError e{chaterror::NotLoggedIn, "the sign-in was made for a device whose count of sends is gone"};
    if (!atStart) return reconnectFinished(e);
    signInLapsed(e);
}

void ChatClient::signInLapsed(const ChatError& error) {
    autoLogin_ = false;
    saveSetting("autoLogin", "0");
    postToDelegates([error](ChatClientDelegate& d) { d.willAutoLoginWithInfo(Value(), error); });
    postToDelegates([error](ChatClientDelegate& d) { d.didAutoLoginWithInfo(Value(), error); });
}

void ChatClient::noSessionKept() {
    // A store opened fresh, or a session given up or never handed out (signed
    // in where no service answered): nothing logs in by itself.
    autoLogin_ = false;
    saveSetting("autoLogin", "0");
    const uint64_t asked = loginsAsked_;
    std::weak_ptr<bool> alive = alive_;
    RunLoop::main().post([this, alive, asked] {
        if (alive.expired() || asked != loginsAsked_ || loggedIn_) return;
        signInLapsed(ChatError{chaterror::NotLoggedIn, "no session is kept for the messaging service"});
    });
}

std::optional<long long> ChatClient::nextSendOrder() {
    if (!ensureStore()) return 0;
    // Not read yet in this run and found lost: the session is the old device's.
    if (loadSender() && !token_.empty()) {
        giveUpSession(false);
        return std::nullopt;
    }
    if (sender_.sent >= LLONG_MAX) {
        startNewDevice();
        giveUpSession(false);
        return std::nullopt;
    }
    ++sender_.sent;
    saveSender();
    return sender_.sent;
}

void ChatClient::serviceTry(const Owner& owner, const MessagePtr& message, const std::shared_ptr<Sending>& sending,
                            std::function<void(ChatOutbox::Answer)> answered) {
    MessageBody* body = message->firstBody();
    struct Upload {
        std::string localPath;
        std::string* id;  // where its file id goes; already set: uploaded by an earlier try
    };
    std::vector<Upload> uploads;
    if (body && (body->kind == BodyKind::Image || body->kind == BodyKind::Video || body->kind == BodyKind::Voice)) {
        uploads.push_back({body->localPath, &sending->file});
        if (body->kind != BodyKind::Voice && !body->thumbnailLocalPath.empty() &&
            body->thumbnailLocalPath != body->localPath)
            uploads.push_back({body->thumbnailLocalPath, &sending->thumbFile});
    }
    std::erase_if(uploads, [](const Upload& u) { return !u.id->empty(); });
    struct Try {
        std::shared_ptr<Sending> sending;  // held while its uploads are named
        std::vector<Upload> uploads;
        size_t next = 0;
        std::function<void(ChatOutbox::Answer)> answered;
        bool movedPast = false;  // the count was moved past a refusal as late once
    };
    auto t = std::make_shared<Try>();
    t->sending = sending;
    t->uploads = std::move(uploads);
    t->answered = std::move(answered);
    std::weak_ptr<bool> alive = alive_;
    auto refuse = [t](int code, std::string why) {
        ChatOutbox::Answer a;
        a.outcome = ChatOutbox::Outcome::Refused;
        a.code = code;
        a.description = std::move(why);
        t->answered(std::move(a));
    };
    // Files first, one after another, then the message naming them.
    auto step = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakStep = step;
    // Each request's completion holds the next step; the step holds itself only weakly.
    *step = [this, alive, owner, message, t, refuse, weakStep] {
        if (alive.expired()) return;
        // Every step on its owner's sign-in only, never on whoever signed in since.
        if (!isCurrent(owner) || token_.empty()) return refuse(chaterror::NotLoggedIn, "not logged in");
        if (t->next < t->uploads.size()) {
            const Upload& u = t->uploads[t->next];
            // Checked as it is read: the chat's own file, links followed, and read where it really is.
            const std::string file = ownChatFile(u.localPath);
            if (file.empty()) return refuse(chaterror::AttachmentNotFound, "the attachment is not one of the chat's files");
            std::string bytes;
            if (!readFile(file, bytes) || bytes.empty())
                return refuse(chaterror::AttachmentNotFound, "the attachment cannot be read");
            HttpRequest r = serviceCall(serviceUrl_, "/im/upload", token_, std::move(bytes));
            r.headers.front().second = "application/octet-stream";
            r.timeoutSeconds = std::max(60.0, trySeconds_);
            HttpClient::send(std::move(r), [alive, t, step = weakStep.lock()](HttpResponse res) {
                if (alive.expired()) return;
                ChatOutbox::Answer a = ChatOutbox::judge(res);
                const std::string id = a.body["file"].stringValue();
                if (a.outcome == ChatOutbox::Outcome::Taken && id.empty()) {
                    a.outcome = ChatOutbox::Outcome::Refused;
                    a.code = chaterror::SendFailed;
                    a.description = "the attachment was not kept";
                }
                if (a.outcome != ChatOutbox::Outcome::Taken) return t->answered(std::move(a));
                *t->uploads[t->next].id = id;
                ++t->next;
                (*step)();
            });
            return;
        }
        MessageBody* b = message->firstBody();
        Value bodies = Value::array();
        const std::string& file = t->sending->file;
        const std::string& thumbFile = t->sending->thumbFile;
        if (b) bodies.push(wireBody(*b, file, thumbFile));
        if (b && !file.empty()) b->remotePath = std::string(kServiceFiles) + file;
        if (b && !thumbFile.empty()) b->thumbnailRemotePath = std::string(kServiceFiles) + thumbFile;
        Value wire = Value::object({{"id", message->messageId},
                                    {"to", message->to},
                                    {"timestamp", message->timestamp},
                                    {"order", t->sending->order},
                                    {"bodies", bodies},
                                    {"ext", message->ext.isObject() ? message->ext : Value()}});
        HttpRequest r = serviceCall(serviceUrl_, "/im/send", token_, Value::object({{"message", wire}}).toJson());
        r.timeoutSeconds = trySeconds_;
        HttpClient::send(std::move(r), [this, alive, owner, t, step = weakStep.lock()](HttpResponse res) {
            if (alive.expired()) return;
            ChatOutbox::Answer a = ChatOutbox::judge(res);
            // Refused as late: this message was never taken (a repeat is
            // answered "taken"), and the outbox sends one at a time, so no
            // later one of this run went first. The count went back (the
            // store put back from an older copy): the phone moves past it and
            // the message goes in this same try, once.
            if (a.outcome == ChatOutbox::Outcome::Refused && a.body["late"].isBool() && a.body["late"].boolValue() &&
                !t->movedPast && isCurrent(owner) && !token_.empty()) {
                t->movedPast = true;
                if (!movePastRefusedCount(a.body["last"])) return;  // a new device: it waits for the next sign-in
                if (auto order = nextSendOrder()) {
                    t->sending->order = *order;
                    return (*step)();
                }
                return;  // the count ran out: the sign-in was given up, the row waits
            }
            t->answered(std::move(a));
        });
    };
    (*step)();
}

void ChatClient::serviceFetch(const MessagePtr& message, bool thumbnail, MessageCompletion completion) {
    MessageBody* body = message->firstBody();
    (thumbnail ? body->thumbnailDownloadState : body->attachmentDownloadState) = DownloadState::Downloading;
    const std::string remote =
        thumbnail && !body->thumbnailRemotePath.empty() ? body->thumbnailRemotePath : body->remotePath;
    // A whole address (the history sync's attachment server) is fetched as it
    // is; the session goes with it only to the service's own host.
    const bool address = remote.rfind("http://", 0) == 0 || remote.rfind("https://", 0) == 0;
    HttpRequest r = address ? serviceCall({}, remote, sameHost(remote, serviceUrl_) ? token_ : std::string(), {})
                            : serviceCall(serviceUrl_, remote, token_, {});
    r.method = "GET";
    r.headers.erase(r.headers.begin());  // no body
    r.timeoutSeconds = 60;
    std::weak_ptr<bool> alive = alive_;
    const Owner who = owner();
    HttpClient::send(std::move(r), [this, alive, who, message, thumbnail, completion = std::move(completion)](HttpResponse res) {
        if (alive.expired()) return;
        MessageBody* body = message->firstBody();
        if (!body) return;
        std::optional<ChatError> error;
        if (!res.ok() || res.body.empty()) {
            error = ChatError{chaterror::AttachmentNotFound, "attachment not found"};
        } else {
            std::string target = keepAttachment(res.body, thumbnail, body->kind);
            if (!target.empty())
                (thumbnail ? body->thumbnailLocalPath : body->localPath) = target;
            else
                error = ChatError{chaterror::AttachmentNotFound, "cannot write the attachment"};
        }
        (thumbnail ? body->thumbnailDownloadState : body->attachmentDownloadState) =
            error ? DownloadState::Failed : DownloadState::Succeeded;
        saveOwned(who, message);
        // Another account's by now: kept in its row, told to no one.
        if (who.account != account_) return;
        if (completion) completion(message, error);
        auto snapshot = delegates_;
        for (auto& w : snapshot)
            if (auto d = w.lock()) d->didMessageAttachmentsStatusChanged(message, error);
    });
}

}  // namespace plat
