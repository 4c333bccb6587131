#pragma once
// The rules browsers apply to cookies (RFC 6265): which domain a Set-Cookie may
// name, which hosts and paths a cookie goes to, and the public suffixes
// (".com", "co.uk", "github.io") no server may set a cookie for.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace plat::cookies {

// Per cookie: name, value and attributes together.
constexpr size_t kMaxCookieBytes = 4096;
// Per attribute value (a Domain or Path).
constexpr size_t kMaxAttributeBytes = 1024;
constexpr size_t kMaxCookiesPerDomain = 50;
constexpr size_t kMaxCookies = 3000;
// The furthest expiry honoured (seconds); a later one is cut to this.
constexpr double kMaxLifetimeSeconds = 400.0 * 24 * 3600;

// An IPv4 or IPv6 literal (with or without brackets).
bool isIpAddress(std::string_view host);
// host lies in domain: the same name, or a name ending in "." + domain,
// never for an IP address.
bool domainMatches(std::string_view host, std::string_view domain);
// requestPath is cookiePath or below it ("/a" takes "/a", "/a/", "/a/b", not "/ab").
bool pathMatches(std::string_view requestPath, std::string_view cookiePath);
// The directory of a request path, the path a cookie without one gets.
std::string defaultPath(std::string_view requestPath);

// An Expires date as RFC 6265 reads it ("Wed, 21 Oct 2015 07:28:00 GMT" and
// the older forms), in seconds since 1970 UTC; nothing when it is no date.
std::optional<double> parseCookieDate(std::string_view text);

// The public suffix list, read from the system's copy once. Without one every
// name is treated as possibly public, so a cookie may name its own host only.
class PublicSuffixes {
public:
    static std::shared_ptr<const PublicSuffixes> shared();
    // The list of that file from now on; a missing file leaves no list. Empty:
    // the system's copy again.
    static void useFile(const std::string& path);
    static constexpr const char* kSystemFile = "/usr/share/publicsuffix/public_suffix_list.dat";

    bool loaded() const { return loaded_; }
    // True for a name no server may set a cookie for (lower case, no dots
    // around). Without a list: true for every name.
    bool isPublicSuffix(std::string_view domain) const;

private:
    bool load(const std::string& path);
    bool loaded_ = false;
    std::unordered_set<std::string> rules_, wildcards_, exceptions_;
};

// The domain a Set-Cookie from host may store its cookie under: host itself
// when it named no domain (hostOnly set), the named one when host lies in it
// and it is no public suffix; nothing when the cookie must be refused.
struct CookieDomain {
    bool accepted = false;
    std::string domain;
    bool hostOnly = true;
};
CookieDomain cookieDomain(std::string_view host, std::string_view domainAttribute);

}  // namespace plat::cookies
