// The tests that start the web engine run one at a time under ctest, by a lock
// that CMakeLists.txt gives the suites it names. A test that starts the engine
// from a suite not named there fails here, rather than running beside another
// engine and failing only now and then on a busy machine.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "platform/ui/WebEngineStart.h"

namespace {

bool lockedSuite(const std::string& suite) {
    static const std::set<std::string> names = [] {
        std::set<std::string> s;
        std::stringstream list(GUIDEAPP_ENGINE_SUITES);
        for (std::string name; std::getline(list, name, ',');)
            if (!name.empty()) s.insert(name);
        return s;
    }();
    return names.count(suite) > 0;
}

class EngineSuiteCheck : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { begunBefore_ = plat::webEngineStartBegun(); }
    // Still the test's own: a failure added here is its failure.
    void OnTestEnd(const testing::TestInfo& info) override {
        if (begunBefore_ || !plat::webEngineStartBegun() || lockedSuite(info.test_suite_name())) return;
        ADD_FAILURE() << info.test_suite_name()
                      << " starts the web engine but is not among ENGINE_SUITES in CMakeLists.txt";
    }
    bool begunBefore_ = false;
};

// Appended after the result printer: the ends of a test go to the listeners
// in reverse, so this one's failure comes before the test's verdict is printed.
[[maybe_unused]] const bool installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EngineSuiteCheck);
    return true;
}();

}  // namespace
