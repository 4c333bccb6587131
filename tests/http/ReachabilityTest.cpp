/*
 * Checks how a host is cut out of a URL-like string and whether that host counts as reachable. The
 * reachability cases pass whole strings with ports and paths, so they depend on the same cutting.
 * A forced answer can replace the lookup; it is held for the whole process, so the fixture clears
 * it after each test.
 */
#include "platform/http/Reachability.h"

#include <gtest/gtest.h>

using plat::Reachability;

namespace {

class ReachabilityTest : public ::testing::Test {
protected:
    // This runs even when an assertion ends a test early, so a forced answer cannot leak into the
    // next test.
    void TearDown() override { Reachability::setOverride(std::nullopt); }
};

TEST_F(ReachabilityTest, HostIsTakenFromNamesWithPortPathAndQuery) {
    // Brackets around an IPv6 address are dropped, and so are a scheme, a login and outer spaces.
    // With nothing before the port the host is empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"127.0.0.1:8080/path?x=1", "127.0.0.1"},
        {"example.com", "example.com"},
        {"example.com?x=1", "example.com"},
        {"http://api.example.com:80/v1/a#top", "api.example.com"},
        {"https://user:pw@host.test/x", "host.test"},
        {"[::1]:8080/p", "::1"},
        {"  spaced.test/  ", "spaced.test"},
        {"", ""},
        {":80/x", ""},
    };
    for (const auto& [name, host] : cases) EXPECT_EQ(Reachability::hostOf(name), host) << name;
}

TEST_F(ReachabilityTest, ResolvableNamesAreReachable) {
    EXPECT_TRUE(Reachability::isReachable("127.0.0.1:1234/x?y"));
    EXPECT_TRUE(Reachability::isReachable("localhost"));
    EXPECT_TRUE(Reachability::isReachable("[::1]:80"));
}

TEST_F(ReachabilityTest, NamesThatDoNotResolveAreNot) {
    // The .invalid ending is reserved and is never given out as a real name.
    EXPECT_FALSE(Reachability::isReachable("no-such-host.invalid"));
    EXPECT_FALSE(Reachability::isReachable("no-such-host.invalid:80/a?b"));
    EXPECT_FALSE(Reachability::isReachable(""));
    EXPECT_FALSE(Reachability::isReachable("/only/a/path"));
}

TEST_F(ReachabilityTest, OverrideForcesTheAnswerUntilCleared) {
    Reachability::setOverride(false);
    EXPECT_FALSE(Reachability::isReachable("127.0.0.1"));
    // The override is shown to win in both directions: first against an address that resolves,
    // then for a name that does not.
    Reachability::setOverride(true);
    EXPECT_TRUE(Reachability::isReachable("no-such-host.invalid"));
    Reachability::setOverride(std::nullopt);
    EXPECT_TRUE(Reachability::isReachable("127.0.0.1"));
    EXPECT_FALSE(Reachability::isReachable("no-such-host.invalid"));
}

}  // namespace
