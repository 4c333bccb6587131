/*
 * Judges a host reachable when the system resolver finds an address for it, opening no connection;
 * an answer forced through setOverride comes first.
 */
#include "platform/http/Reachability.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <mutex>

namespace plat {

namespace {

std::mutex overrideMutex;
std::optional<bool> forcedAnswer;

}  // namespace

std::string Reachability::hostOf(std::string_view name) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!name.empty() && isBlank(name.front())) name.remove_prefix(1);
    while (!name.empty() && isBlank(name.back())) name.remove_suffix(1);
    if (auto scheme = name.find("://"); scheme != std::string_view::npos) name.remove_prefix(scheme + 3);
    name = name.substr(0, name.find_first_of("/?#"));
    if (auto at = name.rfind('@'); at != std::string_view::npos) name.remove_prefix(at + 1);
    // An IPv6 address has colons of its own, so it must not reach the port cut below: "[::1]:80"
    // gives "::1".
    if (!name.empty() && name.front() == '[') {
        auto close = name.find(']');
        return close == std::string_view::npos ? std::string() : std::string(name.substr(1, close - 1));
    }
    return std::string(name.substr(0, name.find(':')));
}

bool Reachability::isReachable(std::string_view hostName) {
    {
        // Released before the lookup, which can block, so setOverride need not wait for it.
        std::lock_guard<std::mutex> lock(overrideMutex);
        if (forcedAnswer) return *forcedAnswer;
    }
    std::string host = hostOf(hostName);
    if (host.empty()) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    int rc = getaddrinfo(host.c_str(), nullptr, &hints, &result);
    if (result) freeaddrinfo(result);
    return rc == 0;
}

// An empty optional brings the lookup back.
void Reachability::setOverride(std::optional<bool> answer) {
    std::lock_guard<std::mutex> lock(overrideMutex);
    forcedAnswer = answer;
}

}  // namespace plat
