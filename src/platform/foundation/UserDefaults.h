#pragma once
// Key -> Value settings kept in one JSON file, written whole through a
// temporary file and a rename when synchronised.

#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace plat {

class UserDefaults {
public:
    static UserDefaults& standard();

    // Reads the file (a missing or unreadable file gives empty defaults).
    void load(const std::string& path);
    const Value& objectForKey(std::string_view key) const { return values_[key]; }
    std::string stringForKey(std::string_view key) const;  // empty when absent or not text
    bool has(std::string_view key) const { return values_.has(key); }
    void setObject(std::string_view key, Value v);
    void removeObject(std::string_view key);
    bool synchronize();
    // Everything, as one object (the driver's "defaults" command).
    const Value& dictionaryRepresentation() const { return values_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    Value values_ = Value::object();
};

}  // namespace plat
