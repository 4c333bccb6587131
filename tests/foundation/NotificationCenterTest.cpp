/*
 * Checks how the shared notification center delivers posts, and how registrations end by name, by
 * owner or with the owner's death. Every test works on the same defaultCenter(), so each calls
 * reset() first to shed registrations left by another. Handlers run inside post(), so their
 * effects can be checked on the next line.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"

using namespace plat;

// Registering one owner twice under a name keeps both handlers, run in the order added. Removal by
// owner and name drops the pair but leaves that owner's "b".
TEST(NotificationCenterTest, DuplicateRegistrationsDeliverTwiceAndRemovalByName) {
    auto& nc = NotificationCenter::defaultCenter();
    nc.reset();
    auto owner = std::make_shared<int>(0);
    std::vector<std::string> got;
    nc.addObserver(owner, "a", [&](const Notification& n) { got.push_back(n.name + n.userInfo["k"].description()); });
    nc.addObserver(owner, "a", [&](const Notification& n) { got.push_back(n.name); });
    nc.addObserver(owner, "b", [&](const Notification& n) { got.push_back(n.name); });
    nc.post("a", Value::object({{"k", "v"}}));
    EXPECT_EQ(got, (std::vector<std::string>{"av", "a"}));
    nc.removeObserver(owner.get(), "a");
    got.clear();
    nc.post("a");
    nc.post("b");
    EXPECT_EQ(got, (std::vector<std::string>{"b"}));
}

TEST(NotificationCenterTest, DeadObserversFallAway) {
    auto& nc = NotificationCenter::defaultCenter();
    nc.reset();
    int calls = 0;
    {
        auto owner = std::make_shared<int>(0);
        nc.addObserver(owner, "x", [&](const Notification&) { ++calls; });
        nc.post("x");
    }
    // The center must not keep the owner alive: it died with the block above, so this post reaches
    // nobody and calls stays 1.
    nc.post("x");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(nc.observerCount("x"), 0u);
}

// A removal takes effect within the running post: a is called first and removes b, so b is skipped
// although it was registered when the post began.
TEST(NotificationCenterTest, HandlerMayRemoveItselfAndOthersDuringPost) {
    auto& nc = NotificationCenter::defaultCenter();
    nc.reset();
    auto a = std::make_shared<int>(0), b = std::make_shared<int>(0);
    int ca = 0, cb = 0;
    nc.addObserver(a, "n", [&](const Notification&) {
        ++ca;
        nc.removeObserver(a.get());
        nc.removeObserver(b.get());
    });
    nc.addObserver(b, "n", [&](const Notification&) { ++cb; });
    nc.post("n");
    nc.post("n");
    EXPECT_EQ(ca, 1);
    EXPECT_EQ(cb, 0);
}
