#pragma once
// Bundle settings: resources/config.json, then the environment
// (GUIDEAPP_BASE_URL for "baseUrl"), then what the program or a test sets.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace plat {

class Bundle {
public:
    static Bundle& main();
    // Folder of the resources (images, nibs' data, the country table, config.json).
    static std::string resourcePath();
    // Path of a resource file by name and extension, empty when absent.
    std::string pathForResource(std::string_view name, std::string_view ext) const;

    const Value& infoValue(std::string_view key) const;
    std::string string(std::string_view key) const { return infoValue(key).stringValue(); }
    double number(std::string_view key, double fallback) const;
    void set(std::string_view key, Value v);
    // The application's text for a key, from the string table Localizable.json
    // of the resources; the key itself where the table has none.
    std::string localizedString(std::string_view key) const;
    // Back to the file and environment values.
    void reload();
    // Changes at every set() and reload(): what was read before may be kept until then.
    uint64_t generation() const { return generation_; }

private:
    Bundle();
    Value info_;
    uint64_t generation_ = 0;
    // Read at the first look-up after a reload, from the resources of that moment.
    mutable std::optional<Value> strings_;
};

}  // namespace plat
