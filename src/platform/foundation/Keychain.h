#pragma once
// Secrets by name, kept apart from the user defaults in an owner-only file.

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace plat {

class Keychain {
public:
    static Keychain& shared();
    void load(const std::string& path);
    std::optional<std::string> get(std::string_view name) const;
    bool set(std::string_view name, std::string_view secret);
    bool remove(std::string_view name);
    const std::string& path() const { return path_; }

private:
    bool save();
    std::string path_;
    Value items_ = Value::object();
    bool writable_ = true;  // false: the file could not be read, so it is left alone
};

}  // namespace plat
