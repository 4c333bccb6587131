/*
 * Keeps two tables keyed by class name, one of makers and one of ways to show, filled together by
 * registration and guarded by one mutex. Opening a screen looks its maker up under the lock, then
 * runs it outside.
 */
#include "platform/automation/ScreenDirectory.h"

#include <map>
#include <mutex>

namespace plat {

namespace {
// Function-local statics are built on first use, so registration works even during static
// initialization.
std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::map<std::string, ScreenDirectory::Maker>& makers() {
    static std::map<std::string, ScreenDirectory::Maker> m;
    return m;
}
std::map<std::string, ScreenDirectory::Shown>& ways() {
    static std::map<std::string, ScreenDirectory::Shown> m;
    return m;
}
}  // namespace

// Registering a name again replaces both its entries.
void ScreenDirectory::add(const std::string& className, Maker maker, Shown shown) {
    std::lock_guard g(lock());
    makers()[className] = std::move(maker);
    ways()[className] = shown;
}

ScreenDirectory::Shown ScreenDirectory::shownAs(const std::string& className) {
    std::lock_guard g(lock());
    auto it = ways().find(className);
    return it == ways().end() ? Shown::Pushed : it->second;
}

std::shared_ptr<ViewController> ScreenDirectory::make(const std::string& className, const Value& inputs,
                                                      std::string& error) {
    Maker maker;
    {
        std::lock_guard g(lock());
        auto it = makers().find(className);
        if (it == makers().end()) {
            error = "no screen to open named " + className;
            return nullptr;
        }
        // Copied so the maker runs unlocked: std::mutex is not recursive, and a maker calling back
        // into this class would deadlock.
        maker = it->second;
    }
    auto vc = maker(inputs, error);
    // A reason the maker gave is kept.
    if (!vc && error.empty()) error = className + " could not be made from these inputs";
    return vc;
}

std::vector<std::string> ScreenDirectory::names() {
    std::lock_guard g(lock());
    std::vector<std::string> out;
    // Map order, so the names come out sorted.
    for (auto& [k, _] : makers()) out.push_back(k);
    return out;
}

}  // namespace plat
