/*
 * Checks loading a shared library at run time: finding the running program's folder, opening the
 * window module, looking up its entry by name, and reporting files that cannot be opened. The
 * window module is taken from the application's build folder, while openBesideExecutable searches
 * the folder of the running test program. A failed open returns nothing and puts its reason in the
 * caller's string.
 */
#include "platform/foundation/SharedModule.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/ui/WindowModule.h"
#include "support/TempDir.h"

using plat::SharedModule;

namespace {

std::string programDirectory() { return std::filesystem::path(GUIDEAPP_BINARY).parent_path().string(); }

TEST(SharedModule, ExecutableDirectoryIsTheFolderOfTheRunningProgram) {
    std::string dir = plat::executableDirectory();
    ASSERT_FALSE(dir.empty());
    EXPECT_TRUE(std::filesystem::exists(dir + "/guideapp_tests"));
}

TEST(SharedModule, OpensTheWindowModuleBesideTheProgramAndFindsItsEntry) {
    std::string error;
    auto module = SharedModule::open(programDirectory() + "/" + kGuideWindowModuleFile, error);
    ASSERT_TRUE(module) << error;
    // The signature is spelled out by the caller, since a lookup by name carries no type; it must
    // change together with the module's entry.
    EXPECT_NE(module->function<int(const GuideWindowHost*, char*, size_t)>(kGuideWindowEntry), nullptr);
    EXPECT_EQ(module->symbol("no_such_entry"), nullptr);

    // A host of another version is turned away before any window is tried.
    auto run = module->function<int(const GuideWindowHost*, char*, size_t)>(kGuideWindowEntry);
    // The rest of the host stays zeroed: the entry has to refuse on the version before it needs
    // anything else from it.
    GuideWindowHost host{};
    host.version = kGuideWindowVersion + 1;
    char why[256] = "";
    EXPECT_EQ(run(&host, why, sizeof why), kGuideWindowUnavailable);
    EXPECT_NE(std::string(why).find("does not match"), std::string::npos) << why;
}

TEST(SharedModule, AMissingOrBrokenFileIsAOneLineReason) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::string path;
        const char* reasonHas;
    };
    std::string junk = dir.path() + "/libjunk.so";
    {
        // Closed before the module is opened, so the text has left the stdio buffer and the loader
        // meets a file with content, not an empty one.
        std::FILE* f = std::fopen(junk.c_str(), "w");
        ASSERT_TRUE(f);
        std::fputs("not a shared object", f);
        std::fclose(f);
    }
    const Case cases[] = {
        {"missing", dir.path() + "/libnone.so", "is missing"},
        {"not a shared object", junk, "libjunk.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(SharedModule::open(c.path, error));
        EXPECT_NE(error.find(c.reasonHas), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
    std::string error;
    EXPECT_FALSE(SharedModule::openBesideExecutable("libguideapp_no_such_module.so", error));
    // The reason names the folder searched, so a misplaced module can be told from a broken one.
    EXPECT_NE(error.find(plat::executableDirectory()), std::string::npos) << error;
}

}  // namespace
