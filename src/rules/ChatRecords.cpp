/*
 * Reads the configured chat accounts, builds the user record and time text that go into a
 * message's extension, and reads both back from a message. newMessageExt joins senderUserRecord
 * and timeTextNow; partnerRecord relies on senderRecordOf to check a message's record before using
 * it.
 */
#include "rules/ChatRecords.h"

#include <cmath>
#include <cstdio>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/UserDefaults.h"

using namespace plat;

namespace chatrecords {

std::vector<std::string> ServiceChatAccountList() {
    std::vector<std::string> out;
    // Entries that are empty or not text are dropped, and later ones move up an index.
    for (const auto& v : Bundle::main().infoValue("serviceChatAccounts").items())
        if (v.isString() && !v.stringValue().empty()) out.push_back(v.stringValue());
    return out;
}

std::string NoticeChatAccount() {
    const auto& v = Bundle::main().infoValue("noticeChatAccount");
    return v.isString() ? v.stringValue() : std::string();
}

int serviceAccountIndex(const std::string& account) {
    auto list = ServiceChatAccountList();
    // Only the first four count; a fifth configured account gives -1.
    for (size_t i = 0; i < list.size() && i < 4; ++i)
        if (list[i] == account) return static_cast<int>(i);
    return -1;
}

std::string timeText(double secondsSince1970) {
    // The fraction is cut before scaling, so 12.9 gives "12000"; a negative time or NaN gives "0".
    unsigned long long s = secondsSince1970 > 0 ? static_cast<unsigned long long>(secondsSince1970) : 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llu", s * 1000ULL);
    return buf;
}

std::string timeTextNow() { return timeText(currentDate()); }

Value senderUserRecord(const Value& user) {
    Value r = Value::object();
    r.set("uid", user["uid"]);
    r.set("realName", user["accType"].stringValue() == "1" ? user["realName"] : user["nickName"]);
    for (const char* k : {"area_city", "hx_id", "back_order", "accType", "icon"}) r.set(k, user[k]);
    // Records hold text: a missing key reads as "".
    for (const auto& k : r.keys())
        if (r[k].isNull()) r.set(k, std::string());
    return r;
}

Value newMessageExt() {
    return Value::object({{"user", senderUserRecord(UserDefaults::standard().objectForKey("user"))},
                          {"time", timeTextNow()}});
}

Value senderRecordOf(const Message& m) {
    const Value& user = m.ext["user"];
    if (!user.isObject()) return Value();
    // An empty sender is refused first, since it would match a record whose hx_id is empty too.
    if (m.from.empty() || user["hx_id"].stringValue() != m.from) return Value();
    return user;
}

Value partnerRecord(const ConversationPtr& conversation) {
    if (!conversation) return Value();
    auto latest = conversation->latestMessage();
    // A message the signed-in person sent carries that person's own record, so only one from the
    // partner is asked.
    if (latest && latest->from == conversation->chatter()) {
        Value r = senderRecordOf(*latest);
        if (r.isObject()) return r;
    }
    return conversation->ext()["user"];
}

long long messageTimeMs(const Message& m) {
    if (m.ext.has("time")) {
        const Value& t = m.ext["time"];
        // timeText writes the time as text, hence the parse. Text that starts with no number gives
        // 0; the stamp is used only when the key is absent.
        long long v = t.isString() ? std::atoll(t.stringValue().c_str()) : t.intValue();
        return v;
    }
    return m.timestamp;
}

}  // namespace chatrecords
