/*
 * Holds the secrets in a JSON object in memory, filled from a file by load, read by get and
 * written back whole when set or remove changes it.
 */
#include "platform/foundation/Keychain.h"

#include "platform/foundation/AppDirs.h"

namespace plat {

Keychain& Keychain::shared() {
    static Keychain* k = new Keychain;  // never destroyed: see Application::shutdown
    return *k;
}

void Keychain::load(const std::string& path) {
    path_ = path;
    // A handful of secrets: far below this.
    auto loaded = loadJsonObjectFile(path, "credentials", size_t(1) << 20);
    items_ = std::move(loaded.object);
    writable_ = loaded.writable;
}

std::optional<std::string> Keychain::get(std::string_view name) const {
    const Value& v = items_[name];
    if (!v.isString()) return std::nullopt;
    return v.stringValue();
}

bool Keychain::set(std::string_view name, std::string_view secret) {
    // The new value stays in memory even when save returns false.
    items_.set(name, Value(std::string(secret)));
    return save();
}

bool Keychain::remove(std::string_view name) {
    // Removing an absent name succeeds without touching the file.
    if (!items_.remove(name)) return true;
    return save();
}

bool Keychain::save() {
    if (path_.empty() || !writable_) return false;
    return writeFileAtomically(path_, items_.toJson(), 0600);
}

}  // namespace plat
