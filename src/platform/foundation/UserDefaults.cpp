#include "platform/foundation/UserDefaults.h"

#include <cstdio>

#include "platform/foundation/AppDirs.h"

namespace plat {

UserDefaults& UserDefaults::standard() {
    static UserDefaults* d = new UserDefaults;  // never destroyed: see Application::shutdown
    return *d;
}

void UserDefaults::load(const std::string& path) {
    path_ = path;
    // Settings and small records: far below this.
    auto loaded = loadJsonObjectFile(path, "user defaults", size_t(32) << 20);
    values_ = std::move(loaded.object);
    writable_ = loaded.writable;
    saved_.clear();
}

std::string UserDefaults::stringForKey(std::string_view key) const {
    const Value& v = values_[key];
    return v.isString() || v.isNumber() ? v.stringValue() : std::string();
}

void UserDefaults::setObject(std::string_view key, Value v) {
    if (v.isNull()) {
        values_.remove(key);
        return;
    }
    values_.set(key, std::move(v));
}

void UserDefaults::removeObject(std::string_view key) { values_.remove(key); }

bool UserDefaults::synchronize() {
    // A file we could not read may hold the account: it is never written over.
    if (path_.empty() || !writable_) return false;
    // Compact: indentation grows with nesting, and a nested record would
    // make the file many times larger than its data.
    std::string json = values_.toJson();
    // Nothing changed since the last write: no need to wait for the disk again.
    if (!saved_.empty() && json == saved_) return true;
    if (!writeFileAtomically(path_, json, 0600)) return false;
    saved_ = std::move(json);
    return true;
}

}  // namespace plat
