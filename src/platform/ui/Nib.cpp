/*
 * Keeps one process-wide map from nib names to builder functions, with a mutex held around each
 * access. Loading copies the builder out under the lock, then runs it unlocked.
 */
#include "platform/ui/Nib.h"

#include <map>
#include <mutex>

namespace plat {

namespace {

struct Registry {
    std::mutex mu;
    std::map<std::string, NibBuilder> builders;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void registerNib(const std::string& name, NibBuilder builder) {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    // An empty function removes the name, so the map never holds a builder that would throw on
    // being called.
    if (builder)
        r.builders[name] = std::move(builder);
    else
        r.builders.erase(name);
}

void unregisterNib(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    r.builders.erase(name);
}

bool hasNib(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    return r.builders.count(name) != 0;
}

std::vector<ViewPtr> loadNib(const std::string& name) {
    NibBuilder builder;
    {
        auto& r = registry();
        std::lock_guard lock(r.mu);
        auto it = r.builders.find(name);
        if (it == r.builders.end()) return {};
        // A copy, so the builder stays valid if another thread replaces or erases the entry before
        // it runs.
        builder = it->second;
    }
    // Built outside the lock: a builder may load other nibs.
    std::vector<ViewPtr> out;
    for (auto& v : builder())
        if (v) out.push_back(std::move(v));
    return out;
}

}  // namespace plat
