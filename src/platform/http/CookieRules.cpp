/*
 * Decides which domain a cookie is stored under, whether a host or path matches one, and what
 * moment an expiry date names. cookieDomain() lower-cases its input, tests it with domainMatches()
 * and then asks the shared suffix list; the two match functions compare bytes as given, so their
 * callers settle the case first. The list is read from its file on the first shared() call and
 * kept behind one mutex together with the chosen path. useFile() only drops it, so the next
 * shared() call reads the new file.
 */
#include "platform/http/CookieRules.h"

#include <arpa/inet.h>

#include <cctype>
#include <memory>
#include <mutex>

#include "platform/foundation/AppDirs.h"

namespace plat::cookies {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Guards both current() and chosenFile(), which hand out bare references: hold it for as long as
// either reference is used.
std::mutex& listMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<PublicSuffixes>& current() {
    static std::shared_ptr<PublicSuffixes> list;
    return list;
}

std::string& chosenFile() {
    static std::string file = PublicSuffixes::kSystemFile;
    return file;
}

}  // namespace

bool isIpAddress(std::string_view host) {
    std::string h(host);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    // Sixteen bytes hold the larger result, an IPv6 address; only the success of the parse
    // matters.
    unsigned char buf[16];
    return inet_pton(AF_INET, h.c_str(), buf) == 1 || inet_pton(AF_INET6, h.c_str(), buf) == 1;
}

bool domainMatches(std::string_view host, std::string_view domain) {
    if (domain.empty()) return false;
    if (host == domain) return true;
    if (isIpAddress(host)) return false;
    // The dot keeps names whole: for "example.com", "a.example.com" has '.' at 13 - 11 - 1 = 1 and
    // matches, while "badexample.com" has 'd' at 2 and does not.
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

bool pathMatches(std::string_view requestPath, std::string_view cookiePath) {
    if (requestPath == cookiePath) return true;
    if (!requestPath.starts_with(cookiePath)) return false;
    // The index is in range: a request path that starts with cookiePath but differs from it is
    // longer.
    return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

std::string defaultPath(std::string_view requestPath) {
    if (requestPath.empty() || requestPath[0] != '/') return "/";
    // "/a/b" gives "/a", "/a/" gives "/a", and "/a" gives "/".
    const auto last = requestPath.rfind('/');
    if (last == 0) return "/";
    return std::string(requestPath.substr(0, last));
}

namespace {

bool dateDelimiter(unsigned char c) {
    // The colon (0x3a) is left out, so "07:28:00" stays one token.
    return c == 0x09 || (c >= 0x20 && c <= 0x2f) || (c >= 0x3b && c <= 0x40) || (c >= 0x5b && c <= 0x60) ||
           (c >= 0x7b && c <= 0x7e);
}

// 1 to maxDigits digits at the token's start, then no digit; the value.
std::optional<int> leadingNumber(std::string_view token, size_t minDigits, size_t maxDigits, size_t* used = nullptr) {
    size_t n = 0;
    int value = 0;
    while (n < token.size() && std::isdigit(static_cast<unsigned char>(token[n]))) {
        // One digit too many refuses the whole token, so "2015" is not read as day 20; the
        // callers' limit of four also keeps the int from overflowing.
        if (n == maxDigits) return std::nullopt;
        value = value * 10 + (token[n] - '0');
        ++n;
    }
    if (n < minDigits) return std::nullopt;
    if (used) *used = n;
    return value;
}

// Writes h, m and s only on success. Ranges are left to parseCookieDate(), and text after the
// seconds is ignored.
bool timeToken(std::string_view token, int& h, int& m, int& s) {
    int parts[3];
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        size_t used = 0;
        auto v = leadingNumber(token.substr(at), 1, 2, &used);
        if (!v) return false;
        parts[i] = *v;
        at += used;
        if (i < 2) {
            if (at >= token.size() || token[at] != ':') return false;
            ++at;
        }
    }
    h = parts[0];
    m = parts[1];
    s = parts[2];
    return true;
}

// Days from 1970-01-01 to that day of the proleptic Gregorian calendar.
int64_t daysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the March-based year, from 0: April 1 gives (153 * 1 + 2) / 5 + 1 - 1 = 31.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 moves day 0 to 1970-01-01: that date has era 4 and
    // doe 135080, and 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

}  // namespace

// Each token fills the first field still missing that it fits; others, such as the weekday and the
// zone, are skipped, so the time is taken as UTC. "Wed, 21 Oct 2015 07:28:00 GMT" gives
// 1445412480.
std::optional<double> parseCookieDate(std::string_view text) {
    static const char* months[] = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    bool haveTime = false, haveDay = false, haveMonth = false, haveYear = false;
    int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
    size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && dateDelimiter(static_cast<unsigned char>(text[at]))) ++at;
        size_t end = at;
        while (end < text.size() && !dateDelimiter(static_cast<unsigned char>(text[end]))) ++end;
        const std::string_view token = text.substr(at, end - at);
        at = end;
        if (token.empty()) continue;
        // Tried before the day, which would otherwise take the "07" of "07:28:00".
        if (!haveTime && timeToken(token, hour, minute, second)) {
            haveTime = true;
        } else if (auto d = haveDay ? std::nullopt : leadingNumber(token, 1, 2)) {
            day = *d;
            haveDay = true;
        } else if (!haveMonth && token.size() >= 3 && [&] {
                       const std::string head = lower(token.substr(0, 3));
                       for (int i = 0; i < 12; ++i)
                           if (head == months[i]) {
                               month = i + 1;
                               return true;
                           }
                       return false;
                   }()) {
            haveMonth = true;
        } else if (auto y = haveYear ? std::nullopt : leadingNumber(token, 2, 4)) {
            year = *y;
            haveYear = true;
        }
    }
    if (!haveTime || !haveDay || !haveMonth || !haveYear) return std::nullopt;
    // Two-digit years: 94 becomes 1994 and 15 becomes 2015.
    if (year >= 70 && year <= 99) year += 1900;
    else if (year >= 0 && year <= 69) year += 2000;
    static const int monthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1601 || day < 1 || day > monthDays[month - 1] || (month == 2 && day == 29 && !leap)) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    return double(daysFromCivil(year, month, day)) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

std::shared_ptr<const PublicSuffixes> PublicSuffixes::shared() {
    std::lock_guard<std::mutex> lock(listMutex());
    auto& list = current();
    // A list that failed to load is kept too, so the file is not tried again until useFile() is
    // called.
    if (!list) {
        list = std::make_shared<PublicSuffixes>();
        list->load(chosenFile());
    }
    return list;
}

void PublicSuffixes::useFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(listMutex());
    chosenFile() = path.empty() ? std::string(kSystemFile) : path;
    // Read again at the next use; a list handed out before stays with its holder.
    current().reset();
}

// Adds to the sets without clearing them, so it expects a fresh object, as shared() gives it.
bool PublicSuffixes::load(const std::string& path) {
    std::string text;
    if (!readFile(path, text)) return false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        // A rule is the line's first word; "//" starts a comment.
        size_t a = 0;
        while (a < line.size() && std::isspace(static_cast<unsigned char>(line[a]))) ++a;
        size_t b = a;
        while (b < line.size() && !std::isspace(static_cast<unsigned char>(line[b]))) ++b;
        std::string_view rule = line.substr(a, b - a);
        if (rule.empty() || rule.starts_with("//")) continue;
        if (rule.starts_with("!")) exceptions_.insert(lower(rule.substr(1)));
        else if (rule.starts_with("*.")) wildcards_.insert(lower(rule.substr(2)));
        else rules_.insert(lower(rule));
    }
    // A file without a single plain rule counts as no list.
    loaded_ = !rules_.empty();
    return loaded_;
}

bool PublicSuffixes::isPublicSuffix(std::string_view domain) const {
    if (!loaded_) return true;
    const std::string d(domain);
    if (exceptions_.count(d)) return false;
    if (rules_.count(d)) return true;
    const auto dot = d.find('.');
    // Every top-level name is one (the list's implicit "*" rule).
    if (dot == std::string::npos) return true;
    return wildcards_.count(d.substr(dot + 1)) > 0;
}

CookieDomain cookieDomain(std::string_view hostIn, std::string_view attribute) {
    const std::string host = lower(hostIn);
    std::string domain = lower(attribute);
    if (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
    CookieDomain out;
    if (host.empty()) return out;
    // No Domain attribute (or an empty one): the cookie goes back to its host only.
    if (domain.empty() || domain == host) {
        // Settled before the suffix check, so a host that is itself a public suffix, or an
        // address, can still keep a cookie of its own.
        out.accepted = true;
        out.domain = host;
        return out;
    }
    // An address has no parent domain, and a server sets cookies for a domain
    // it lies in, never for another or a public suffix that holds other sites.
    if (isIpAddress(host) || !domainMatches(host, domain)) return out;
    const auto list = PublicSuffixes::shared();
    if (list->isPublicSuffix(domain)) {
        // isPublicSuffix() is also true when no list is loaded; only a real listing refuses the
        // cookie.
        if (list->loaded()) return out;
        // Without the list no wider domain can be told safe: the cookie stays
        // with the host that set it.
        out.accepted = true;
        out.domain = host;
        return out;
    }
    out.accepted = true;
    out.domain = domain;
    out.hostOnly = false;
    return out;
}

}  // namespace plat::cookies
