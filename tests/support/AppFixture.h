#pragma once
// Each test gets a fresh data directory, the manual clock, a test server and
// "baseUrl" pointing at it; every process-wide piece of state starts clean.

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/RunLoop.h"
#include "support/TempDir.h"
#include "support/TestServer.h"
#include "support/Waits.h"

namespace testsupport {

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the loop until no request is in flight and nothing is posted.
    void idle(double realTimeout = kServerWait);
    // The manual clock moves; due timers fire in order.
    void advance(double seconds) { plat::RunLoop::main().advance(seconds); }
    // When GUIDEAPP_FIXTURE_SHOTS names a folder, the key window as the test
    // leaves it is written there (once a test), so two builds can be compared
    // picture for picture.
    void keepFixtureShot();

    std::unique_ptr<TempDir> dataDir;
    std::shared_ptr<plat::ManualClock> clock;
    std::unique_ptr<TestServer> server;

private:
    bool shotKept_ = false;
};

// The process-wide reset on its own, for fixtures of other shapes.
void resetPlatformState(const std::string& dataDirectory, std::shared_ptr<plat::Clock> clock);

}  // namespace testsupport
