// The launcher a person runs: it becomes the program beside it with the heap
// setting added to the environment, passing arguments and exit status through.
// Here a copy of it stands beside a small script in the program's place.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/AppDirs.h"
#include "support/TempDir.h"

namespace {

struct Ran {
    int status = -1;
    std::string out, err;
};

Ran runLauncher(const std::string& launcher, const std::vector<std::string>& args,
                const std::vector<std::string>& env) {
    Ran r;
    testsupport::TempDir io;
    const std::string outPath = io.path() + "/out", errPath = io.path() + "/err";
    pid_t pid = fork();
    if (pid == 0) {
        ::alarm(60);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1), dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>("guideapp")};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        execve(launcher.c_str(), argv.data(), envp.data());
        _exit(126);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    plat::readFile(outPath, r.out);
    plat::readFile(errPath, r.err);
    return r;
}

// A copy of the launcher in a folder of its own, with a script as the program
// that prints what it was given and exits with status 3.
struct Beside {
    testsupport::TempDir dir;
    std::string launcher = dir.path() + "/guideapp";
    Beside(bool withProgram = true) {
        std::filesystem::copy_file(GUIDEAPP_BINARY, launcher);
        if (!withProgram) return;
        const std::string program = dir.path() + "/guideapp-bin";
        EXPECT_TRUE(plat::writeFileAtomically(program,
                                              "#!/bin/sh\n"
                                              "printf 'tunables=%s\\n' \"${GLIBC_TUNABLES-unset}\"\n"
                                              "printf 'arg=%s\\n' \"$@\"\n"
                                              "printf 'other=%s\\n' \"$OTHER\"\n"
                                              "exit 3\n"));
        EXPECT_EQ(::chmod(program.c_str(), 0755), 0);
    }
};

TEST(LauncherTest, TheProgramGetsTheHeapSettingAndKeepsThePersonsOwn) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        const char* tunables;
    } cases[] = {
        {"none set", {}, "glibc.malloc.hugetlb=1"},
        {"set empty", {"GLIBC_TUNABLES="}, "glibc.malloc.hugetlb=1"},
        {"others of the person's", {"GLIBC_TUNABLES=glibc.malloc.arena_max=2"},
         "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"the person's own choice", {"GLIBC_TUNABLES=glibc.malloc.hugetlb=0"}, "glibc.malloc.hugetlb=0"},
        {"the person's own choice after another", {"GLIBC_TUNABLES=glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0"},
         "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=0"},
        {"a longer name is another setting", {"GLIBC_TUNABLES=glibc.malloc.hugetlbx=0"},
         "glibc.malloc.hugetlbx=0:glibc.malloc.hugetlb=1"},
    };
    Beside b;
    for (const auto& c : cases) {
        std::vector<std::string> env = c.env;
        env.push_back("OTHER=kept");
        const Ran r = runLauncher(b.launcher, {"--screenshot", "two words"}, env);
        EXPECT_EQ(r.status, 3) << c.what << "\n" << r.err;
        EXPECT_EQ(r.out, std::string("tunables=") + c.tunables + "\narg=--screenshot\narg=two words\nother=kept\n")
            << c.what;
    }
}

// The kernel takes at most 32 pages for one variable ("NAME=value" and its
// end): a person's GLIBC_TUNABLES that leaves no room for the setting starts
// the program without it, unchanged; one that leaves room gets it.
TEST(LauncherTest, TunablesWithNoRoomLeftStartTheProgramWithoutTheSetting) {
    const size_t limit = 32 * size_t(::sysconf(_SC_PAGESIZE));
    const std::string name = "GLIBC_TUNABLES=", start = "glibc.malloc.arena_max=2:glibc.guideapp.pad=";
    const std::string added = ":glibc.malloc.hugetlb=1";
    auto tunables = [&](size_t spare) { return start + std::string(limit - 1 - name.size() - start.size() - spare, 'x'); };
    struct Case {
        const char* what;
        size_t spare;  // bytes left below the limit
        bool gotSetting;
    } cases[] = {
        {"right at the limit", 0, false},
        {"a byte short of room", added.size() - 1, false},
        {"just room for it", added.size(), true},
    };
    Beside b;
    for (const auto& c : cases) {
        const std::string own = tunables(c.spare);
        const Ran r = runLauncher(b.launcher, {"--help"}, {name + own, "OTHER=kept"});
        EXPECT_EQ(r.status, 3) << c.what << "\n" << r.err;
        EXPECT_EQ(r.err, "") << c.what;
        EXPECT_EQ(r.out, "tunables=" + own + (c.gotSetting ? added : "") + "\narg=--help\nother=kept\n") << c.what;
    }
}

TEST(LauncherTest, WithoutTheProgramItSaysSo) {
    Beside b(false);
    const Ran r = runLauncher(b.launcher, {"--help"}, {});
    EXPECT_EQ(r.status, 127);
    EXPECT_NE(r.err.find("guideapp: cannot start " + b.dir.path() + "/guideapp-bin"), std::string::npos) << r.err;
}

}  // namespace
