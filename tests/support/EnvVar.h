#pragma once
// An environment variable restored at the end of scope, set or not as it was.

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport {

struct EnvVar {
    std::string name;
    std::optional<std::string> old;
    explicit EnvVar(std::string n) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) old = v;
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;
    void set(const std::string& v) { ::setenv(name.c_str(), v.c_str(), 1); }
    void unset() { ::unsetenv(name.c_str()); }
    ~EnvVar() {
        if (old)
            ::setenv(name.c_str(), old->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
};

}  // namespace testsupport
