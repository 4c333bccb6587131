#pragma once
// What the sample server keeps in its folder, as a test reads or replaces
// it: read as one world in the shape of an earlier run's "world.json";
// replaced by such a file in place of the store, which the next start takes
// in as it takes in an earlier run's.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "SampleWorld.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"

namespace testsupport {

// Null when the folder keeps no store.
inline plat::Value keptWorld(const std::string& folder) {
    return sample::SampleWorld::readKept(folder).value_or(plat::Value());
}

// The store gone, as before its first start.
inline void removeStore(const std::string& folder) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        plat::removeFile(folder + "/" + sample::SampleWorld::kStoreFile + suffix);
}

inline bool keepAsEarlierRun(const std::string& folder, const plat::Value& world) {
    removeStore(folder);
    return plat::writeFileAtomically(folder + "/" + sample::SampleWorld::kEarlierFile, world.toJson(), 0600);
}

// The world with the account of `uid` holding `more` coupons besides its own.
inline plat::Value withCoupons(plat::Value world, const std::string& uid, const plat::Value& more) {
    plat::Value accounts = world["accounts"];
    for (auto& a : accounts.mutableItems()) {
        if (a["user"]["uid"].stringValue() != uid) continue;
        plat::Value coupons = a["coupons"];
        for (const auto& c : more.items()) coupons.push(c);
        a.set("coupons", coupons);
    }
    world.set("accounts", accounts);
    return world;
}

// What a start said on stderr of the kept orders it cannot read: the first
// few named, each with the members it cannot be read in, and the rest
// counted in one line with the members they cannot be read in.
struct UnreadOrdersSaid {
    std::map<std::string, std::string> named;  // id -> "making time, amount"
    size_t more = 0;
    std::string moreMembers;

    // Whether the start told of the order: named, or counted as one of the
    // damaged ones (`damaged`, in any order: the start names the first in
    // order) past those named.
    bool told(const std::string& id, std::vector<std::string> damaged) const {
        if (named.count(id)) return true;
        std::sort(damaged.begin(), damaged.end());
        const auto at = std::find(damaged.begin(), damaged.end(), id);
        return at != damaged.end() && size_t(at - damaged.begin()) >= named.size() && more > 0 &&
               more <= damaged.size() - named.size();
    }
    // Told of with these members: in its own line, or among the count's.
    bool toldWith(const std::string& id, const std::vector<std::string>& members, const std::vector<std::string>& damaged) const {
        if (!told(id, damaged)) return false;
        std::string joined;
        for (const auto& m : members) joined += (joined.empty() ? "" : ", ") + m;
        if (auto it = named.find(id); it != named.end()) return it->second == joined;
        for (const auto& m : members)
            if (moreMembers.find(m) == std::string::npos) return false;
        return true;
    }
};

inline UnreadOrdersSaid unreadOrdersSaid(const std::string& said) {
    UnreadOrdersSaid out;
    const std::string one = "sample server: the kept order ", in = " cannot be read in its ",
                      more = " more kept orders cannot be read in one or more of their ";
    for (const auto& line : plat::componentsSeparatedBy(said, "\n")) {
        if (line.rfind(one, 0) == 0) {
            const size_t idEnd = line.find(' ', one.size()), membersAt = line.find(in);
            if (idEnd == std::string::npos || membersAt != idEnd) continue;
            const size_t from = membersAt + in.size();
            out.named[line.substr(one.size(), idEnd - one.size())] = line.substr(from, line.find(';', from) - from);
        } else if (const size_t at = line.find(more); line.rfind("sample server: ", 0) == 0 && at != std::string::npos) {
            out.more += std::stoul(line.substr(15, at - 15));
            const size_t from = at + more.size();
            out.moreMembers = line.substr(from, line.find(';', from) - from);
        }
    }
    return out;
}

}  // namespace testsupport
