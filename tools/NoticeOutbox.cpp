#include "NoticeOutbox.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <utility>

#include "DoorBounds.h"
#include "MessagingRelay.h"
#include "SampleWorld.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"

namespace sample {

using plat::Value;

namespace {

std::string noticeAccount() { return plat::Bundle::main().string("noticeChatAccount"); }

// A notice's own message id: unguessable, in the form only notices take.
std::string newNoticeId() { return std::string(MessagingRelay::kNoticeIds) + plat::randomDigits(26); }

bool isNoticeId(const std::string& id) {
    const std::string_view prefix = MessagingRelay::kNoticeIds;
    if (id.size() != prefix.size() + 26 || id.compare(0, prefix.size(), prefix) != 0) return false;
    return std::all_of(id.begin() + prefix.size(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Outbox keys are numbers counted up: by length, then as text, is the order made.
bool madeBefore(const std::string& a, const std::string& b) { return a.size() != b.size() ? a.size() < b.size() : a < b; }

std::optional<NoticeOutbox::Notice> noticeOf(const SampleWorld& world, const std::string& key) {
    const Value* n = world.noticeOutbox.get(key);
    if (!n) return std::nullopt;
    const WorldAccount* a = world.accountByUid((*n)["owner"].stringValue());
    const std::string to = a ? a->user["hx_id"].stringValue() : std::string();
    if (to.empty()) return std::nullopt;
    return NoticeOutbox::Notice{key, to, (*n)["message"].stringValue(), (*n)["text"].stringValue(),
                                (*n)["ext"].isObject() ? (*n)["ext"] : Value()};
}

}  // namespace

void SampleWorld::notice(const std::string& uid, std::string text, Value ext) {
    NoticeOutbox::keep(*this, uid, std::move(text), std::move(ext));
}

void NoticeOutbox::keep(SampleWorld& world, const std::string& uid, std::string text, Value ext) {
    const WorldAccount* a = std::as_const(world).accountByUid(uid);
    if (noticeAccount().empty() || !a || a->user["hx_id"].stringValue().empty() || text.empty()) return;
    // Its message id is drawn now and kept with it, apart from its key, so
    // every hand-off of it names the same message and no counter ever does.
    const std::string key = world.newOwnedId(world.noticeOutbox, "notice", 0);
    Value record = Value::object({{"id", key}, {"owner", uid}, {"message", newNoticeId()}, {"text", std::move(text)}});
    if (ext.isObject()) record.set("ext", std::move(ext));
    // Never one making way: a path past the bound was refused before its change (pastBound).
    world.noticeOutbox[key] = std::move(record);
    world.noticesMade.push_back(key);
}

std::optional<std::string> NoticeOutbox::pastBound(const SampleWorld& world, const std::string& uid) {
    return pastOwnerBound(Owned::WaitingNotices, world.ownedBy(world.noticeOutbox, uid).size());
}

std::vector<NoticeOutbox::Notice> NoticeOutbox::madeByCall(SampleWorld& world, bool written) {
    std::set<std::string> readers;
    for (const auto& key : std::exchange(world.noticesMade, {}))
        if (written)
            if (auto n = noticeOf(world, key)) readers.insert(n->to);
    std::vector<Notice> out;
    // An older one still waiting goes first: none overtakes another.
    for (const auto& to : readers)
        for (auto& n : waiting(world, to)) out.push_back(std::move(n));
    return out;
}

std::vector<NoticeOutbox::Notice> NoticeOutbox::waiting(SampleWorld& world, const std::string& to) {
    std::vector<std::string> keys;
    for (const auto& [key, n] : world.noticeOutbox) keys.push_back(key);
    std::sort(keys.begin(), keys.end(), madeBefore);
    std::vector<Notice> out;
    for (const auto& key : keys) {
        auto n = noticeOf(world, key);
        if (!n || (!to.empty() && n->to != to)) continue;
        if (!isNoticeId(n->id)) {
            // Kept by an earlier version under the store's counter, which any
            // sender could hold (or damaged): an id of its own now. It waits,
            // so the relay never had it.
            n->id = newNoticeId();
            world.noticeOutbox[key].set("message", n->id);
        }
        out.push_back(std::move(*n));
    }
    return out;
}

void NoticeOutbox::send(MessagingRelay& relay, const std::vector<Notice>& notices) {
    const std::string from = noticeAccount();
    std::set<std::string> held;  // readers whose older notice waits
    for (const auto& n : notices) {
        if (held.count(n.to)) continue;
        // The relay removes the record in the write that keeps the message.
        const std::string key = n.key;
        const bool taken = !from.empty() && relay.notify(from, n.to, n.text, n.ext, n.id, [key](SampleWorld& world) {
            world.noticeOutbox.erase(key);
        });
        if (taken) continue;
        held.insert(n.to);
        std::fprintf(stderr, "sample server: notices to %s wait in the store until its queue has room\n", n.to.c_str());
    }
}

}  // namespace sample
