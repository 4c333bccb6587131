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

    // Reads the file: a missing one gives empty defaults; a damaged one is
    // moved aside; one that cannot be read gives empty defaults kept in
    // memory only, and the file is never written over.
    void load(const std::string& path);
    const Value& objectForKey(std::string_view key) const { return values_[key]; }
    std::string stringForKey(std::string_view key) const;  // empty when absent or not text
    bool has(std::string_view key) const { return values_.has(key); }
    void setObject(std::string_view key, Value v);
    void removeObject(std::string_view key);
    // Writes the file; false when it cannot or must not be written.
    bool synchronize();
    // False when the file could not be read and so is left alone.
    bool isPersistent() const { return writable_; }
    // Everything, as one object (the driver's "defaults" command).
    const Value& dictionaryRepresentation() const { return values_; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    Value values_ = Value::object();
    bool writable_ = true;
    // What the file holds, as far as this process knows (empty: unknown).
    std::string saved_;
};

}  // namespace plat
