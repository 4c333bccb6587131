#pragma once
// Synchronous notifications by name. Observers are held weakly through an
// owner: when the owner dies its registrations fall away.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace plat {

struct Notification {
    std::string name;
    Value object;                   // the posting object's value, when it has one
    std::shared_ptr<void> sender;   // the posting object itself, when it matters
    Value userInfo;
};

class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    static NotificationCenter& defaultCenter();

    // Each call adds a registration: registering twice delivers twice.
    void addObserver(const std::shared_ptr<void>& owner, std::string name, Handler handler);
    // Every registration of the owner, or only those for a name.
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, std::string_view name);
    void post(std::string_view name, Value userInfo = {}, Value object = {}, std::shared_ptr<void> sender = {});
    size_t observerCount(std::string_view name) const;
    void reset();

private:
    struct Entry {
        std::weak_ptr<void> owner;
        const void* key;
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    std::vector<Entry> entries_;
};

}  // namespace plat
