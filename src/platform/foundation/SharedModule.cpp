/*
 * Finds the folder of the running program through /proc and loads shared objects with dlopen,
 * reporting failure as a null pointer plus a message in error.
 */
#include "platform/foundation/SharedModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace plat {

std::string executableDirectory() {
    std::vector<char> buf(PATH_MAX + 1);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the length has to come from n.
    std::string path(buf.data(), size_t(n));
    auto slash = path.rfind('/');
    // "/opt/app/guide" gives "/opt/app"; "/guide" gives "/", because an empty result would mean
    // unknown.
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

std::shared_ptr<SharedModule> SharedModule::openBesideExecutable(const std::string& fileName, std::string& error) {
    std::string dir = executableDirectory();
    if (dir.empty()) {
        error = "cannot tell where the program lives to find " + fileName;
        return nullptr;
    }
    return open(dir + (dir == "/" ? "" : "/") + fileName, error);
}

std::shared_ptr<SharedModule> SharedModule::open(const std::string& path, std::string& error) {
    if (::access(path.c_str(), R_OK) != 0) {
        error = path + " is missing (build it with scripts/build)";
        return nullptr;
    }
    ::dlerror();
    // RTLD_NOW makes unresolved functions fail here, where they can be reported, and not at a
    // first call; RTLD_LOCAL keeps the module's names out of the lookups of objects loaded later.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = why ? why : "cannot load " + path;
        return nullptr;
    }
    return std::shared_ptr<SharedModule>(new SharedModule(handle, path));
}

void* SharedModule::symbol(const char* name) const { return handle_ ? ::dlsym(handle_, name) : nullptr; }

}  // namespace plat
