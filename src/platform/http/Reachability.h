#pragma once
// Whether a host can be reached, answered the way the app needs it: a name that
// resolves counts as reachable. Tests can force the answer.

#include <optional>
#include <string>
#include <string_view>

namespace plat {

class Reachability {
public:
    // Accepts a bare host or a host with scheme, ":port", path and query
    // ("127.0.0.1:8080/path?x=1"); only the host is resolved.
    static bool isReachable(std::string_view hostName);

    // The host part of such a name ("http://[::1]:80/a" -> "::1").
    static std::string hostOf(std::string_view hostName);

    // Test hook: a forced answer for every host, or nullopt to resolve again.
    static void setOverride(std::optional<bool> answer);
};

}  // namespace plat
