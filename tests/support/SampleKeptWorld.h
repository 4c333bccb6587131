#pragma once
// What the sample server keeps in its folder, as a test reads or replaces
// it: read as one world in the shape of an earlier run's "world.json";
// replaced by such a file in place of the store, which the next start takes
// in as it takes in an earlier run's.

#include <string>

#include "SampleWorld.h"
#include "platform/foundation/AppDirs.h"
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

}  // namespace testsupport
