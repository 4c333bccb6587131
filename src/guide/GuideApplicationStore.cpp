/*
 * Stores and reads back one JSON file per account, with the photos as base64 inside it because
 * JSON text cannot carry raw bytes. Callers see only the decoded bytes. Loading and saving both
 * take their path from applicationCopyPath, so they meet at the same file.
 */
#include "guide/GuideApplicationStore.h"

#include <algorithm>
#include <cctype>

#include "net/SignedInState.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"

using plat::Value;

namespace guide {

namespace {

constexpr const char* kPrefix = "applicationDic";
const char* const kPhotoKeys[] = {"realPic", "idcard"};

// The uid comes from the server: only a plain one becomes part of a file name.
std::string fileSafe(const std::string& uid) {
    const bool plain = !uid.empty() && uid.size() <= 64 &&
                       std::all_of(uid.begin(), uid.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    // A dash is outside the plain alphabet, so a hashed name cannot equal that of a plain uid.
    return plain ? uid : "-" + plat::md5Hex(uid);
}

}  // namespace

std::string applicationCopyPath(const std::string& uid) {
    return net::SignedInState::accountFilePath(kPrefix + fileSafe(uid) + ".json");
}

Value loadApplicationCopy(const std::string& uid) {
    if (uid.empty()) return Value();
    std::string text;
    if (!plat::readFile(applicationCopyPath(uid), text)) return Value();
    auto parsed = Value::parse(text);
    if (!parsed || !parsed->isObject()) return Value();
    Value record = *parsed;
    for (const char* key : kPhotoKeys) {
        auto bytes = plat::base64Decode(record[key].stringValue());
        // A photo that is missing, undecodable or empty is left out on its own; the texts still
        // load.
        if (bytes && !bytes->empty())
            record.set(key, *bytes);
        else
            record.remove(key);
    }
    return record;
}

bool saveApplicationCopy(const std::string& uid, const Value& record) {
    if (uid.empty()) return false;
    Value stored = record;
    for (const char* key : kPhotoKeys)
        if (record[key].isString()) stored.set(key, plat::base64Encode(record[key].stringValue()));
    return plat::writeFileAtomically(applicationCopyPath(uid), stored.toJson(), 0600);
}

}  // namespace guide
