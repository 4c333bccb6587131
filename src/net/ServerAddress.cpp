/*
 * Checks a typed server address and hands back either its host and optional port or a sentence
 * saying why it was refused. The text is trimmed from the left (scheme) and the right (one slash),
 * split into host and port, and each part is tested. The first failed test ends the check, so a
 * result has exactly one of its two fields filled.
 */
#include "net/ServerAddress.h"

#include <cctype>

namespace net {

namespace {

bool hostChar(char c) {
    // The cast matters: isalnum is undefined for a negative char, which a non-ASCII byte can be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

ServerAddress refuse(std::string_view given, const std::string& why) {
    return {{}, "\"" + std::string(given) + "\" is not a server address (" + why +
                    "); give HOST or HOST:PORT, e.g. 127.0.0.1:8095"};
}

}  // namespace

ServerAddress checkServerAddress(std::string_view given) {
    std::string_view s = given;
    if (s.empty()) return refuse(given, "it is empty");
    if (auto scheme = s.find("://"); scheme != std::string_view::npos) {
        std::string name(s.substr(0, scheme));
        for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Every request is built as "http://" + the address.
        if (name != "http") return refuse(given, "the program speaks plain http only");
        s.remove_prefix(scheme + 3);
    }
    // Just one slash goes; in "host//" the second stays and fails the host test.
    if (!s.empty() && s.back() == '/') s.remove_suffix(1);
    if (s.empty()) return refuse(given, "the host is missing");

    std::string_view host = s, port;
    if (s.front() == '[') {
        const auto close = s.find(']');
        // close == 1 is "[]", a pair of brackets with nothing inside.
        if (close == std::string_view::npos || close == 1) return refuse(given, "the bracketed host is not closed");
        for (char c : s.substr(1, close - 1))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.')
                return refuse(given, "the bracketed host is not an IPv6 address");
        host = s.substr(0, close + 1);
        std::string_view rest = s.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return refuse(given, "only a port may follow the host");
            port = rest.substr(1);
            if (port.empty()) return refuse(given, "the port is missing after \":\"");
        }
    } else {
        // Splitting at the first colon refuses a bare IPv6 address: "fe80::1" gives port ":1",
        // which is not all digits.
        const auto colon = s.find(':');
        if (colon != std::string_view::npos) {
            host = s.substr(0, colon);
            port = s.substr(colon + 1);
            if (port.empty()) return refuse(given, "the port is missing after \":\"");
        }
        if (host.empty()) return refuse(given, "the host is missing");
        for (char c : host)
            if (!hostChar(c)) return refuse(given, "the host may hold letters, digits, \".\" and \"-\" only");
    }
    if (!port.empty()) {
        // Five digits at most keep n within 99999, so the sum cannot overflow a long.
        if (port.size() > 5) return refuse(given, "the port is not a number from 1 to 65535");
        long n = 0;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return refuse(given, "the port is not a number from 1 to 65535");
            n = n * 10 + (c - '0');
        }
        if (n < 1 || n > 65535) return refuse(given, "the port is not a number from 1 to 65535");
    }
    return {std::string(s), {}};
}

}  // namespace net
