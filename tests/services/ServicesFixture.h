#pragma once
// A fresh data directory, the manual clock and fresh service stand-ins.

#include <gtest/gtest.h>

#include <memory>

#include "platform/foundation/RunLoop.h"
#include "platform/services/ServiceCommands.h"
#include "support/AppFixture.h"
#include "support/TempDir.h"

namespace servicestest {

class ServicesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dataDir = std::make_unique<testsupport::TempDir>();
        clock = std::make_shared<plat::ManualClock>(1450000000.0);
        testsupport::resetPlatformState(dataDir->path(), clock);
        plat::resetServicesForTests();
    }
    void TearDown() override {
        plat::resetServicesForTests();
        plat::RunLoop::main().reset();
    }
    // Runs every task posted so far (and those they post).
    static size_t drain() {
        size_t n = 0;
        while (size_t k = plat::RunLoop::main().runOnce()) n += k;
        return n;
    }

    std::unique_ptr<testsupport::TempDir> dataDir;
    std::shared_ptr<plat::ManualClock> clock;
};

}  // namespace servicestest
