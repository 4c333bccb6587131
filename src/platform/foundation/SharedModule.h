#pragma once
// Code loaded only when a run needs it: a shared object built beside the
// program (the desktop window, say), so that runs without it never map its
// libraries. A module stays loaded until the process exits: its libraries may
// keep threads and exit handlers that must not lose their code.

#include <memory>
#include <string>

namespace plat {

class SharedModule {
public:
    // Opens fileName ("libguideapp_window.so") from the folder of the running
    // program. Null with a one-line reason in error when it is missing or
    // cannot be loaded.
    static std::shared_ptr<SharedModule> openBesideExecutable(const std::string& fileName, std::string& error);
    // Opens the file at path (tests, or a module kept elsewhere).
    static std::shared_ptr<SharedModule> open(const std::string& path, std::string& error);

    // The address of an exported (extern "C") name, or null.
    void* symbol(const char* name) const;
    template <class F>
    F* function(const char* name) const {
        return reinterpret_cast<F*>(symbol(name));
    }
    const std::string& path() const { return path_; }

    SharedModule(const SharedModule&) = delete;
    SharedModule& operator=(const SharedModule&) = delete;

private:
    SharedModule(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    void* handle_;
    std::string path_;
};

// The folder holding the running program ("/proc/self/exe"), empty when unknown.
std::string executableDirectory();

}  // namespace plat
