#include "platform/foundation/UserDefaults.h"

#include <cstdio>

#include "platform/foundation/AppDirs.h"

namespace plat {

UserDefaults& UserDefaults::standard() {
    static UserDefaults d;
    return d;
}

void UserDefaults::load(const std::string& path) {
    path_ = path;
    values_ = Value::object();
    std::string text;
    if (!readFile(path, text)) return;
    auto v = Value::parse(text);
    if (v && v->isObject()) {
        values_ = *v;
    } else {
        std::fprintf(stderr, "user defaults unreadable, starting empty: %s\n", path.c_str());
    }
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
    if (path_.empty()) return false;
    return writeFileAtomically(path_, values_.toJson(true), 0600);
}

}  // namespace plat
