/*
 * Keeps one list of registrations and, inside post itself, calls the matching handlers one after
 * another in the order they were added. An entry holds its owner weakly, plus a raw pointer that
 * is only compared and never followed. Nothing here takes a lock, so calls on one center must not
 * overlap on different threads.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace plat {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter;  // never destroyed: see Application::shutdown
    return *center;
}

void NotificationCenter::addObserver(const std::shared_ptr<void>& owner, std::string name, Handler handler) {
    if (!owner || !handler) return;
    // The handler sits behind a shared pointer so that a running post can hold it after its entry
    // is erased, and so that its address tells one registration from another.
    entries_.push_back({owner, owner.get(), std::move(name), std::make_shared<Handler>(std::move(handler))});
}

void NotificationCenter::removeObserver(const void* owner) {
    std::erase_if(entries_, [&](const Entry& e) { return e.key == owner; });
}

void NotificationCenter::removeObserver(const void* owner, std::string_view name) {
    std::erase_if(entries_, [&](const Entry& e) { return e.key == owner && e.name == name; });
}

void NotificationCenter::post(std::string_view name, Value userInfo, Value object, std::shared_ptr<void> sender) {
    Notification n{std::string(name), std::move(object), std::move(sender), std::move(userInfo)};
    // Snapshot: handlers may add or remove registrations while we deliver.
    struct Target {
        std::shared_ptr<void> owner;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Target> targets;
    std::erase_if(entries_, [](const Entry& e) { return e.owner.expired(); });
    for (const auto& e : entries_) {
        if (e.name != name) continue;
        // The locked owner stays alive until the post ends, even if a handler drops the last other
        // reference to it.
        if (auto o = e.owner.lock()) targets.push_back({std::move(o), e.handler});
    }
    for (const auto& t : targets) {
        // Removed by an earlier handler of this post: skip it, as the platform does.
        bool still = std::any_of(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.handler == t.handler; });
        if (still) (*t.handler)(n);
    }
}

// Entries of dead owners stay listed until the next post, of whatever name, so they are left out
// here.
size_t NotificationCenter::observerCount(std::string_view name) const {
    return size_t(std::count_if(entries_.begin(), entries_.end(),
                                [&](const Entry& e) { return e.name == name && !e.owner.expired(); }));
}

void NotificationCenter::reset() { entries_.clear(); }

}  // namespace plat
