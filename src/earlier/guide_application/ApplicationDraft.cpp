/*
 * Keeps one account's answers as a JSON object on disk and turns that object into request
 * arguments. Both start and merge go through setKeys, which reads the stored object, overlays the
 * given keys and hands the result to save; submission then maps a draft to the names the server
 * takes. Nothing is cached between calls, so the steps share their state only through the file.
 */
#include "earlier/guide_application/ApplicationDraft.h"

#include <algorithm>
#include <cctype>

#include "net/SignedInState.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Regex.h"

using plat::Value;

namespace earlier {

namespace {

// The uid comes from the server: only a plain one becomes part of a file name.
std::string fileSafe(const std::string& uid) {
    // The cast to unsigned char matters: isalnum is undefined for negative values, which bytes
    // outside ASCII can give as plain char.
    const bool plain = !uid.empty() && uid.size() <= 64 &&
                       std::all_of(uid.begin(), uid.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    // A plain uid cannot contain a dash, so a hashed name never meets the file of an account whose
    // uid is itself 32 hex digits. "a_12" stays as it is, while "../x" becomes a dash and its
    // digest.
    return plain ? uid : "-" + plat::md5Hex(uid);
}

std::string text(const Value& draft, const char* key) { return draft[key].stringValue(); }

}  // namespace

std::string ApplicationDraft::currentUid() { return net::SignedInState::userField("uid"); }

std::string ApplicationDraft::path(const std::string& uid) {
    return net::SignedInState::accountFilePath("guideDraft" + fileSafe(uid) + ".json");
}

Value ApplicationDraft::load(const std::string& uid) {
    if (uid.empty()) return Value();
    std::string body;
    // A missing file and an unreadable one both give null here, so a caller must not take null as
    // leave to overwrite; setKeys does its own loading for that reason.
    if (!plat::readFile(path(uid), body)) return Value();
    auto parsed = Value::parse(body);
    return parsed && parsed->isObject() ? *parsed : Value();
}

bool ApplicationDraft::save(const std::string& uid, const Value& draft) {
    if (uid.empty() || !draft.isObject()) return false;
    return plat::writeFileAtomically(path(uid), draft.toJson(), 0600);
}

void ApplicationDraft::remove(const std::string& uid) {
    if (!uid.empty()) plat::removeFile(path(uid));
}

namespace {

bool setKeys(const Value& fields, bool begins) {
    const std::string uid = ApplicationDraft::currentUid();
    if (uid.empty()) return false;
    const std::string file = ApplicationDraft::path(uid);
    // A draft that cannot be read is never written over; one that is no JSON
    // object is moved aside and counts as none.
    auto loaded = plat::loadJsonObjectFile(file, "guide application draft");
    if (!loaded.writable) return false;
    // Tested after the load, since a file just moved aside no longer exists: merge then stores
    // nothing, while start goes on to write a new draft.
    if (!begins && !plat::fileExists(file)) return true;
    Value draft = loaded.object;
    // The overlay is one level deep: a nested value such as area_zou is replaced whole, not merged
    // with the stored one.
    for (const auto& key : fields.keys()) draft.set(key, fields[key]);
    return ApplicationDraft::save(uid, draft);
}

}  // namespace

bool ApplicationDraft::start(const Value& fields) { return setKeys(fields, true); }

bool ApplicationDraft::merge(const Value& fields) { return setKeys(fields, false); }

Value ApplicationDraft::submission(const Value& draft) {
    const Value area = draft["area_zou"];
    Value args = Value::object();
    args.set("email", text(draft, "email"));
    args.set("qq", text(draft, "qq"));
    args.set("weixin", text(draft, "weixin"));
    args.set("sex", text(draft, "sex"));
    args.set("birthDate", text(draft, "birthDate"));
    args.set("birthAddress", text(draft, "birthAddress"));
    args.set("area_country", area["area_fid"].stringValue());
    args.set("area_city", area["area_id"].stringValue());
    args.set("area_year", text(draft, "area_year"));
    args.set("area_identity", text(draft, "area_identity"));
    args.set("degress", text(draft, "degress"));
    // One draft key feeds two arguments: with area_identity "1" the text of major goes out as
    // school, otherwise as major, and the other name is left out.
    args.set(text(draft, "area_identity") == "1" ? "school" : "major", text(draft, "major"));
    // Without a car these two arguments are absent altogether, not sent empty like the others.
    if (text(draft, "carIndex") == "1") {
        args.set("carType", text(draft, "carType"));
        args.set("carzNum", text(draft, "carzNum"));
    }
    args.set("present_title", text(draft, "present_title"));
    args.set("present_content", text(draft, "present_content"));
    args.set("area_content", text(draft, "area_content"));
    args.set("feat_content", text(draft, "feat_content"));
    args.set("present_photo", text(draft, "present_photo"));
    // The commas are kept for absent photos, so position still tells which photo it is: only the
    // second one present gives ",b,".
    args.set("type1imgs", text(draft, "photo_1_1") + "," + text(draft, "photo_1_2") + "," + text(draft, "photo_1_3"));
    args.set("type2imgs", text(draft, "photo_2_1") + "," + text(draft, "photo_2_2") + "," + text(draft, "photo_2_3"));
    return args;
}

bool ApplicationDraft::validEmail(const std::string& text) {
    // Top-level domains are not limited to four letters ("museum", "travel").
    return plat::matchesWhole("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,63}", text);
}

}  // namespace earlier
