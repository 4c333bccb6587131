#include "NoticeOutbox.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "MessagingRelay.h"
#include "SampleWorld.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"

namespace sample {

using plat::Value;

namespace {

std::string noticeAccount() { return plat::Bundle::main().string("noticeChatAccount"); }

// Outbox ids are numbers counted up: by length, then as text, is the order made.
bool madeBefore(const std::string& a, const std::string& b) { return a.size() != b.size() ? a.size() < b.size() : a < b; }

std::optional<NoticeOutbox::Notice> noticeOf(const SampleWorld& world, const std::string& key) {
    const Value* n = world.noticeOutbox.get(key);
    if (!n) return std::nullopt;
    const WorldAccount* a = world.accountByUid((*n)["owner"].stringValue());
    const std::string to = a ? a->user["hx_id"].stringValue() : std::string();
    if (to.empty()) return std::nullopt;
    return NoticeOutbox::Notice{key, to, (*n)["id"].stringValue(), (*n)["text"].stringValue(),
                                (*n)["ext"].isObject() ? (*n)["ext"] : Value()};
}

}  // namespace

void SampleWorld::notice(const std::string& uid, std::string text, Value ext) {
    NoticeOutbox::keep(*this, uid, std::move(text), std::move(ext));
}

void NoticeOutbox::keep(SampleWorld& world, const std::string& uid, std::string text, Value ext) {
    const WorldAccount* a = std::as_const(world).accountByUid(uid);
    if (noticeAccount().empty() || !a || a->user["hx_id"].stringValue().empty() || text.empty()) return;
    // Its message id is drawn now and kept with it, so every hand-off of it
    // names the same message; unguessable, so no one's own message can hold it first.
    Value record = Value::object({{"id", "notice" + plat::randomDigits(26)}, {"text", std::move(text)}});
    if (ext.isObject()) record.set("ext", std::move(ext));
    world.noticesMade.push_back(world.addOwnedNewest(world.noticeOutbox, "notice", uid, std::move(record), kMostPerReader));
}

std::vector<NoticeOutbox::Notice> NoticeOutbox::madeByCall(SampleWorld& world, bool written) {
    std::vector<Notice> out;
    for (const auto& key : std::exchange(world.noticesMade, {}))
        if (written)
            if (auto n = noticeOf(world, key)) out.push_back(std::move(*n));
    return out;
}

std::vector<NoticeOutbox::Notice> NoticeOutbox::waiting(const SampleWorld& world) {
    std::vector<std::string> keys;
    for (const auto& [key, n] : world.noticeOutbox) keys.push_back(key);
    std::sort(keys.begin(), keys.end(), madeBefore);
    std::vector<Notice> out;
    for (const auto& key : keys)
        if (auto n = noticeOf(world, key)) out.push_back(std::move(*n));
    return out;
}

void NoticeOutbox::send(MessagingRelay& relay, const std::vector<Notice>& notices) {
    const std::string from = noticeAccount();
    for (const auto& n : notices) {
        // The relay removes the record in the write that keeps the message.
        const std::string key = n.key;
        const bool taken = !from.empty() && relay.notify(from, n.to, n.text, n.ext, n.id, [key](SampleWorld& world) {
            world.noticeOutbox.erase(key);
        });
        if (!taken) std::fprintf(stderr, "sample server: a notice to %s waits in the store for the next start\n", n.to.c_str());
    }
}

}  // namespace sample
