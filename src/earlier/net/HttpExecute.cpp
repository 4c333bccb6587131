/*
 * Runs HTTP exchanges: it composes the address, attaches cookies, sends the request and hands the
 * answer or an error to the caller's blocks. Each exchange fetches the shared UrlSessionManager,
 * which also resets the process-wide base address, and gives the answer's headers to the one
 * CookieStore. The store keeps cookies in a vector and refers to them by position from several
 * indexes, so a removal leaves a gap until compact() rebuilds them. NetworkMonitor holds the
 * network status, a single listener block and the activity indicator's flag.
 */
#include "earlier/net/HttpExecute.h"

#include <cstdio>

#include <sys/utsname.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_map>


#include "earlier/net/Http.h"
#include "net/RQHttpKit.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/IcuModule.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/http/CookieRules.h"
#include "platform/http/Reachability.h"
#include "platform/ui/Window.h"

using namespace plat;

namespace earlier {

namespace {

// The platform default for a request without a time-out of its own.
constexpr double kTimeoutSeconds = 60;

// One base address for all executors. No value means that none is set, and urlWithoutQuery() then
// asks for the configured server.
std::optional<std::string>& baseAddress() {
    static std::optional<std::string> base;
    return base;
}

// The characters a URL query may hold as they are; "%" is always escaped.
bool queryAllowed(unsigned char c) {
    if (std::isalnum(c)) return true;
    static const std::string extra = "-._~!$&'()*+,;=:@/?";
    return extra.find(static_cast<char>(c)) != std::string::npos;
}

// Works byte by byte, so a UTF-8 character gives one escape for each of its bytes: "中" becomes
// %E4%B8%AD.
std::string encodeWith(std::string_view text, bool (*allowed)(unsigned char)) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (allowed(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// A key or value inside a query: the query set less what would end or start
// a pair, so no value can add a parameter of its own.
bool queryValueAllowed(unsigned char c) { return queryAllowed(c) && c != '&' && c != '=' && c != '+' && c != '?'; }

std::string lower(std::string s) {
    // The cast is needed because tolower() is undefined for negative char values, which UTF-8
    // bytes can be.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return std::string(s.substr(a, b - a));
}

struct UrlParts {
    std::string scheme, host, path = "/";
};

// Scheme and host come out in lower case, so the cookie code can compare them directly. The port
// is dropped: "Host:80" gives "host".
UrlParts partsOf(const std::string& url) {
    UrlParts p;
    auto sep = url.find("://");
    std::string rest = url;
    if (sep != std::string::npos) {
        p.scheme = lower(url.substr(0, sep));
        rest = url.substr(sep + 3);
    }
    auto slash = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, slash);
    // When a query or fragment follows the host directly, the path keeps its default "/".
    if (slash != std::string::npos && rest[slash] == '/') {
        auto end = rest.find_first_of("?#", slash);
        p.path = rest.substr(slash, end == std::string::npos ? std::string::npos : end - slash);
    }
    // The last "@" counts, so user information that itself contains one is cut off whole.
    if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    // A bracketed IPv6 host has colons of its own, so it is cut after the "]" and not at the first
    // colon.
    if (!authority.empty() && authority[0] == '[') {
        p.host = lower(authority.substr(0, authority.find(']') + 1));
    } else {
        p.host = lower(authority.substr(0, authority.find(':')));
    }
    return p;
}

double nowSeconds() { return currentDate(); }

// The form fields of a parameter dictionary, texts as they are, anything else
// through its description.
std::vector<std::pair<std::string, std::string>> fieldsOf(const Value& params) {
    std::vector<std::pair<std::string, std::string>> out;
    // Parameters that are not an object give no fields, hence no query and an empty form.
    if (!params.isObject()) return out;
    for (const auto& [k, v] : params.members()) out.emplace_back(k, v.isString() ? v.stringValue() : v.description());
    return out;
}

bool jsonContentType(const std::string& header) {
    // Parameters of the type are cut off first: "application/json; charset=utf-8" is compared as
    // "application/json".
    std::string type = lower(trim(header.substr(0, header.find(';'))));
    return type == "application/json" || type == "text/json" || type == "text/javascript";
}

// Why an answer is refused, or nothing when it is a JSON answer; parsed holds it.
std::optional<HttpError> readAnswer(const HttpResponse& r, Value& parsed) {
    if (r.transportError) return HttpError{0, r.error.empty() ? "the request failed" : r.error};
    // baseRequest() tells the client not to follow redirects, so a 3xx answer arrives here and
    // counts as an error.
    if (r.status < 200 || r.status > 299)
        return HttpError{r.status, "Request failed: " + std::to_string(r.status)};
    if (!jsonContentType(r.header("Content-Type")))
        return HttpError{r.status, "Request failed: unacceptable content-type: " + r.header("Content-Type")};
    auto v = Value::parse(r.body);
    if (!v) return HttpError{r.status, "The answer is not JSON"};
    // Written only when all checks have passed; on an error the caller's value stays as it was.
    parsed = std::move(*v);
    return std::nullopt;
}

std::string cookieDataDirectory;  // the data directory the store was loaded for

}  // namespace

// ---- cookie store ----

CookieStore& CookieStore::shared() {
    static CookieStore store;
    // The store outlives a run the way the system's does: it is read back from
    // the copy of the last run, once per data directory.
    if (cookieDataDirectory != AppDirs::dataDirectory()) {
        // Noted even when there turns out to be no file, so a missing copy is not looked for again
        // at each fetch.
        cookieDataDirectory = AppDirs::dataDirectory();
        // Cookies of the directory used before must not mix with those of the new one.
        store.removeAll();
        std::string text;
        if (readFile(HttpExecute::cookieFile(), text, kMaxKeptBytes))
            if (auto v = Value::parse(text)) store.setAll(fromValue(*v));
    }
    return store;
}

// Forgets only which directory was loaded. The cookies themselves go at the next shared(), which
// then reads the file again.
void CookieStore::forget() { cookieDataDirectory.clear(); }

namespace {

// As browsers measure a cookie kept: name and value, and each attribute on its own.
bool tooLarge(const Cookie& c) {
    return c.name.size() + c.value.size() > cookies::kMaxCookieBytes || c.domain.size() > cookies::kMaxAttributeBytes ||
           c.path.size() > cookies::kMaxAttributeBytes;
}

bool hasControl(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        // The tab is let through. Without the unsigned cast, bytes from 0x80 up could be negative
        // and pass for control characters.
        return (u < 0x20 && u != '\t') || u == 0x7f;
    });
}

}  // namespace

// The key is built in the member buffer key_, so the returned reference is good only until the
// next call. The NUL separators keep "ab" with "c" apart from "a" with "bc".
const std::string& CookieStore::keyOf(const Cookie& c) {
    key_.clear();
    key_.append(c.name).push_back('\0');
    key_.append(c.domain).push_back('\0');
    key_.append(c.path);
    return key_;
}

namespace {

// Keeps the order of the rest.
void dropFrom(std::vector<size_t>& list, size_t at) {
    if (auto it = std::find(list.begin(), list.end(), at); it != list.end()) list.erase(it);
}

// Min-heaps: the oldest, the soonest to expire on top.
template <class T>
void pushHeap(std::vector<T>& heap, T item) {
    heap.push_back(item);
    std::push_heap(heap.begin(), heap.end(), std::greater<>());
}

template <class T>
T popHeap(std::vector<T>& heap) {
    // pop_heap() only moves the top to the back; the lines below take it off. The heap must not be
    // empty.
    std::pop_heap(heap.begin(), heap.end(), std::greater<>());
    T top = heap.back();
    heap.pop_back();
    return top;
}

}  // namespace

// Enters the cookie at this position into each index that applies to it. The cookie has to be in
// cookies_ already, since times and names are read from there.
void CookieStore::index(size_t at, bool withKey) {
    const Cookie& c = cookies_[at];
    if (withKey) byKey_.emplace(keyOf(c), at);
    // Oldest first; a new cookie is the newest, as a rule.
    auto& domain = byDomain_[c.domain];
    // The position breaks ties between cookies created at the same moment, so the order within a
    // domain is always definite.
    const auto ageOf = [this](size_t i) { return Age{cookies_[i].created, i}; };
    // Mostly a plain append. A cookie with an older time, such as one read back from the file,
    // goes to its sorted place, because enforceLimits() removes from the front.
    if (domain.empty() || ageOf(domain.back()) < ageOf(at))
        domain.push_back(at);
    else
        domain.insert(std::upper_bound(domain.begin(), domain.end(), at,
                                       [&](size_t a, size_t b) { return ageOf(a) < ageOf(b); }),
                      at);
    pushHeap(byAge_, Age{c.created, at});
    // An expiry of 0 marks a cookie without an end date, which needs no place in this heap.
    if (c.expires != 0) pushHeap(byExpiry_, Age{c.expires, at});
    if (c.secure) secureByName_[c.name].push_back(at);
}

// The reference points into cookies_, so the indexes are cleared before the slot is overwritten;
// afterwards the name, domain and path needed to find the entries would be empty.
void CookieStore::remove(size_t at) {
    const Cookie& c = cookies_[at];
    byKey_.erase(keyOf(c));
    if (auto d = byDomain_.find(c.domain); d != byDomain_.end()) {
        dropFrom(d->second, at);
        if (d->second.empty()) byDomain_.erase(d);
    }
    if (auto n = secureByName_.find(c.name); c.secure && n != secureByName_.end()) {
        dropFrom(n->second, at);
        if (n->second.empty()) secureByName_.erase(n);
    }
    // Its places in the heaps are passed over when they come up.
    cookies_[at] = Cookie{};  // unnamed: a gap until compact()
    // Erasing the element instead would shift later cookies and make the positions held in the
    // indexes wrong.
    ++gaps_;
}

void CookieStore::tidy() {
    // Once gaps outnumber the cookies, or stale places (replaced expiry dates
    // too) the heaps' useful ones: a pass over all of them then, and again
    // only after as many more changes.
    const size_t live = cookies_.size() - gaps_;
    // The floor of 64 spares a small store a rebuild after a few removals. Going by gaps alone, 10
    // live cookies need 65 of them and 100 live ones need 101.
    if ((gaps_ > 64 && gaps_ > live) || byExpiry_.size() > 2 * live + 64 || byAge_.size() > 2 * live + 64) compact();
}

void CookieStore::compact() {
    if (gaps_ == 0 && byAge_.size() == cookies_.size()) return;
    // An empty name identifies a gap without doubt, since add() lets no unnamed cookie in.
    std::erase_if(cookies_, [](const Cookie& k) { return k.name.empty(); });
    // The positions have just changed, so the indexes are built anew and not patched.
    clearIndexes();
    for (size_t i = 0; i < cookies_.size(); ++i) index(i, true);
}

void CookieStore::add(const Cookie& cookie, double now) {
    // An unnamed cookie would be taken for a gap, so it is refused along with one that has no
    // domain or is too large.
    if (cookie.name.empty() || cookie.domain.empty() || tooLarge(cookie)) return;
    if (auto same = byKey_.find(keyOf(cookie)); same != byKey_.end()) {
        // A replacement keeps its place in age; name, domain and path are the same.
        Cookie& kept = cookies_[same->second];
        // takeFrom() relies on secureByName_ to protect Secure cookies, so a changed flag moves
        // the position in or out of it. This has to happen before the old cookie is overwritten.
        if (kept.secure != cookie.secure) {
            if (kept.secure) dropFrom(secureByName_[kept.name], same->second);
            else secureByName_[kept.name].push_back(same->second);
        }
        // The entry for the former date stays in the heap. When it comes up, its date no longer
        // matches the cookie's and it is passed over.
        if (cookie.expires != 0 && cookie.expires != kept.expires)
            pushHeap(byExpiry_, Age{cookie.expires, same->second});
        const double created = kept.created;
        kept = cookie;
        kept.created = created;
    } else {
        cookies_.push_back(cookie);
        // A time of 0 or less counts as unset. A cookie from the kept file brings its own time and
        // so keeps its age across runs.
        if (cookies_.back().created <= 0) cookies_.back().created = now;
        index(cookies_.size() - 1, true);
    }
    // Only this cookie's domain can have grown, so it is the one domain whose count is checked.
    enforceLimits(cookie.domain, now);
}

// Expired cookies go first, so they do not cost a live one its place under the two limits that
// follow.
void CookieStore::enforceLimits(const std::string& domain, double now) {
    // Places in the heaps that no longer hold what they were made for are dropped.
    while (!byExpiry_.empty() && byExpiry_.front().first <= now) {
        const auto [expires, at] = popHeap(byExpiry_);
        // The slot may be a gap by now, or its cookie may have got another date. Both tests
        // together see to it that only the cookie this entry was made for is removed.
        if (!cookies_[at].name.empty() && cookies_[at].expires == expires) remove(at);
    }
    // The list is sorted by age, so its front is the oldest. The domain is looked up again after
    // each removal, because remove() can erase a domain's entry.
    for (auto d = byDomain_.find(domain); d != byDomain_.end() && d->second.size() > cookies::kMaxCookiesPerDomain;
         d = byDomain_.find(domain))
        remove(d->second.front());
    // Gaps do not count towards the total. The heap gives the oldest cookie of the whole store,
    // whatever its domain.
    while (cookies_.size() - gaps_ > cookies::kMaxCookies) {
        const auto [created, at] = popHeap(byAge_);
        if (!cookies_[at].name.empty() && cookies_[at].created == created) remove(at);
    }
    tidy();
}

void CookieStore::set(const Cookie& cookie) { add(cookie, nowSeconds()); }

void CookieStore::setAll(const std::vector<Cookie>& cookies) {
    const double now = nowSeconds();
    // The incoming list may be longer than the store can keep, so at most kMaxCookies extra places
    // are reserved.
    const size_t room = cookies_.size() + std::min(cookies.size(), cookies::kMaxCookies);
    cookies_.reserve(room);
    byKey_.reserve(room);
    byAge_.reserve(room);
    for (const auto& c : cookies) add(c, now);
}

void CookieStore::removeAll() {
    cookies_.clear();
    clearIndexes();
}

// Separate from removeAll() because compact() drops the indexes but keeps the cookies.
void CookieStore::clearIndexes() {
    gaps_ = 0;
    byKey_.clear();
    byDomain_.clear();
    secureByName_.clear();
    byAge_.clear();
    byExpiry_.clear();
}

// Compacts first, so the caller sees no gaps. The reference is to the store's own vector, and a
// later change can invalidate what was read from it.
const std::vector<Cookie>& CookieStore::cookies() {
    compact();
    return cookies_;
}

// Treats each Set-Cookie header on its own: a refused one is skipped and those after it still
// count. The address supplies the scheme, host and default path that the rules need.
void CookieStore::takeFrom(const std::string& url, const HeaderList& headers) {
    const UrlParts u = partsOf(url);
    const bool secureScheme = u.scheme == "https";
    const double now = nowSeconds();
    for (const auto& [name, value] : headers) {
        if (lower(name) != "set-cookie") continue;
        // Name, value and attributes together, as browsers count them.
        if (value.size() > cookies::kMaxCookieBytes || hasControl(value)) continue;
        auto attrs = componentsSeparatedBy(value, ";");
        if (attrs.empty()) continue;
        auto eq = attrs[0].find('=');
        if (eq == std::string::npos) continue;
        Cookie c;
        c.name = trim(attrs[0].substr(0, eq));
        c.value = trim(attrs[0].substr(eq + 1));
        if (c.name.empty()) continue;
        c.path = cookies::defaultPath(u.path);
        std::string domainAttribute;
        bool expired = false;
        bool maxAgeSeen = false;
        for (size_t i = 1; i < attrs.size(); ++i) {
            auto a = trim(attrs[i]);
            auto e = a.find('=');
            // Without a "=", e is npos and the whole text becomes the key, which is how a bare
            // "Secure" is recognised.
            std::string key = lower(trim(a.substr(0, e)));
            std::string val = e == std::string::npos ? "" : trim(a.substr(e + 1));
            if (key == "domain") {
                domainAttribute = val;
            } else if (key == "path") {
                // A path that does not start with "/" brings the default back, even after an
                // earlier valid path attribute.
                c.path = !val.empty() && val[0] == '/' ? val : cookies::defaultPath(u.path);
            } else if (key == "max-age") {
                char* end = nullptr;
                double s = std::strtod(val.c_str(), &end);
                // The whole value has to be a number, so "60x" is ignored. NaN is ruled out by
                // itself because strtod() accepts the word.
                if (!val.empty() && end && *end == '\0' && !std::isnan(s)) {
                    // Max-Age wins over Expires in either order: it overwrites an earlier date,
                    // and the flag makes a later one be skipped.
                    maxAgeSeen = true;
                    expired = s <= 0;
                    c.expires = expired ? 0 : now + std::min(s, cookies::kMaxLifetimeSeconds);
                }
            } else if (key == "expires" && !maxAgeSeen) {
                if (auto d = cookies::parseCookieDate(val)) {
                    expired = *d <= now;
                    // The 0 here does not make a session cookie, because the expired flag sends
                    // this one to the removal below.
                    c.expires = expired ? 0 : std::min(*d, now + cookies::kMaxLifetimeSeconds);
                }
            } else if (key == "secure") {
                c.secure = true;
            } else if (key == "httponly") {
                c.httpOnly = true;
            }
        }
        // A Secure cookie comes over https only.
        if (c.secure && !secureScheme) continue;
        const auto where = cookies::cookieDomain(u.host, domainAttribute);
        if (!where.accepted) continue;
        // Has to be known before the next check, which compares this domain with those of the kept
        // Secure cookies.
        c.domain = where.domain;
        c.hostOnly = where.hostOnly;
        // Nor may plain http replace or remove a Secure cookie of that name
        // for the same site.
        if (auto same = secureByName_.find(c.name); !secureScheme && same != secureByName_.end() &&
                                                    std::any_of(same->second.begin(), same->second.end(), [&](size_t i) {
                                                       // Domains are compared both ways, so a kept cookie
                                                       // of a parent domain or of a subdomain can block the
                                                       // new one. The path counts only when the new one
                                                       // falls under the kept one.
                                                       const Cookie& k = cookies_[i];
                                                       return (cookies::domainMatches(k.domain, c.domain) ||
                                                               cookies::domainMatches(c.domain, k.domain)) &&
                                                              cookies::pathMatches(c.path, k.path);
                                                   }))
            continue;
        // An expiry in the past is how a server deletes a cookie. It removes only the one with the
        // same name, domain and path.
        if (expired) {
            if (auto at = byKey_.find(keyOf(c)); at != byKey_.end()) {
                remove(at->second);
                // No add() follows on this branch, so the gap just made is weighed here.
                tidy();
            }
        } else {
            add(c, now);
        }
    }
}

// Being const, it only passes over gaps and expired cookies and leaves their removal to the
// methods that change the store.
std::string CookieStore::headerFor(const std::string& url) const {
    const UrlParts u = partsOf(url);
    const double now = nowSeconds();
    // Pointers into cookies_ hold here, because nothing in this method changes the vector.
    std::vector<const Cookie*> going;
    for (const auto& c : cookies_) {
        if (c.name.empty()) continue;  // a gap
        if (c.expires != 0 && c.expires <= now) continue;
        if (c.secure && u.scheme != "https") continue;
        // A host-only cookie goes to exactly its own host; others go to hosts that match the
        // domain.
        if (c.hostOnly ? u.host != c.domain : !cookies::domainMatches(u.host, c.domain)) continue;
        if (!cookies::pathMatches(u.path, c.path)) continue;
        going.push_back(&c);
    }
    std::stable_sort(going.begin(), going.end(), [](const Cookie* a, const Cookie* b) {
        // Longer paths go first, so a cookie for "/a/b" precedes one for "/a". Equal lengths go by
        // age, and the stable sort keeps the store's order for full ties.
        if (a->path.size() != b->path.size()) return a->path.size() > b->path.size();
        return a->created < b->created;
    });
    std::string out;
    for (const Cookie* c : going) {
        if (!out.empty()) out += "; ";
        out += c->name + "=" + c->value;
    }
    return out;
}

// fromValue() reads these fields back under the same names, so a renamed or new one has to change
// in both places.
Value CookieStore::toValue(const std::vector<Cookie>& cookies) {
    Value list = Value::array();
    for (const auto& c : cookies)
        list.push(Value::object({{"name", c.name},
                                 {"value", c.value},
                                 {"domain", c.domain},
                                 {"path", c.path},
                                 {"expires", c.expires},
                                 {"secure", c.secure},
                                 {"httpOnly", c.httpOnly},
                                 {"hostOnly", c.hostOnly},
                                 {"created", c.created}}));
    return list;
}

std::vector<Cookie> CookieStore::fromValue(const Value& list) {
    std::vector<Cookie> out;
    if (!list.isArray()) return out;
    for (const auto& v : list.items()) {
        // An entry that is not an object or has no name is passed over, so one bad entry does not
        // lose the rest.
        if (!v.isObject() || !v["name"].isString() || v["name"].stringValue().empty()) continue;
        Cookie c;
        c.name = v["name"].stringValue();
        c.value = v["value"].stringValue();
        c.domain = v["domain"].stringValue();
        c.path = v["path"].isString() ? v["path"].stringValue() : "/";
        c.expires = v["expires"].doubleValue();
        c.secure = v["secure"].boolValue();
        c.httpOnly = v["httpOnly"].boolValue();
        c.hostOnly = v["hostOnly"].boolValue();
        c.created = v["created"].doubleValue();
        // A copy kept before these rules may hold a cookie for a public suffix:
        // it goes back to that very name only.
        if (!c.hostOnly && (cookies::isIpAddress(c.domain) || cookies::PublicSuffixes::shared()->isPublicSuffix(c.domain)))
            c.hostOnly = true;
        out.push_back(std::move(c));
    }
    return out;
}

// ---- shared client ----

std::shared_ptr<UrlSessionManager> UrlSessionManager::sharedManager() {
    // Every fetch points the stack at the configured server again, through
    // the facade as callers set it.
    Http().setBaseUrl(HttpExecute::testServerAddress());
    // The client is made once, while the address above is set at each call. A base address set by
    // hand therefore lasts only until the next fetch of the client.
    static std::once_flag once;
    static std::shared_ptr<UrlSessionManager> shared;
    std::call_once(once, [] { shared = std::make_shared<UrlSessionManager>(); });
    return shared;
}

std::string UrlSessionManager::acceptLanguage() {
    std::vector<std::string> parts;
    const auto langs = Bundle::main().infoValue("preferredLanguages").items();
    for (size_t i = 0; i < langs.size(); ++i) {
        // The weight falls by 0.1 with each language, and the loop ends after the entry at 0.5, so
        // at most six are listed. Two languages give weights of 1 and 0.9.
        const double q = 1.0 - 0.1 * static_cast<double>(i);
        parts.push_back(format("%@;q=%0.1g", langs[i], q));
        if (q <= 0.5) break;
    }
    return join(parts, ", ");
}

std::string UrlSessionManager::userAgent() {
    auto& b = Bundle::main();
    std::string name = b.string("CFBundleExecutable");
    // Each fallback is used only when the one before it is empty, so the header gets a name as
    // long as one of the three is set.
    if (name.empty()) name = b.string("CFBundleIdentifier");
    if (name.empty()) name = b.string("CFBundleName");
    std::string version = b.string("CFBundleShortVersionString");
    if (version.empty()) version = b.string("CFBundleVersion");
    struct utsname u {};
    std::string model = "Linux", system = "";
    if (uname(&u) == 0) {
        model = u.machine;
        system = u.release;
    }
    std::string ua = format("%@/%@ (%@; iOS %@; Scale/%0.2f)", Value(name), Value(version), Value(model), Value(system),
                            Screen::scale());
    // Only text with a byte outside ASCII is transliterated. If the ICU table is missing or the
    // call fails, the text stays as it was.
    if (std::any_of(ua.begin(), ua.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        std::string ascii;
        const GuideIcuTable* t = plat::icu();
        if (t && t->transliterate("Any-Latin; Latin-ASCII; [:^ASCII:] Remove", ua.data(), int32_t(ua.size()),
                                  plat::appendUtf8Sink, &ascii))
            ua = std::move(ascii);
    }
    return ua;
}

// ---- executor ----

void HttpExecute::updateBaseUrl(const std::string& url) {
    if (url.empty()) baseAddress().reset();
    else baseAddress() = url;
}

std::string HttpExecute::fetchBaseeUrl() { return baseAddress().value_or(std::string()); }

std::string HttpExecute::testServerAddress() {
    std::string configured = Bundle::main().string("baseUrl");
    if (configured.empty()) return {};
    return configured.find("://") == std::string::npos ? "http://" + configured : configured;
}

std::string HttpExecute::prepareUrlWithoutQueryRequestWithUrlStr(const std::string& url) {
    // Takes over the monitor's single block. The status arrives through a posted task, so the
    // preparation of the address does not wait for it.
    networkType([](int status) {
        if (status <= 0) return;
        std::fprintf(stderr, "start animating\n");
        NetworkMonitor::setActivityIndicatorShown(true);
    });
    // Spaces are dropped and not escaped: "a b" becomes "ab".
    std::string noSpaces;
    for (char c : url)
        if (c != ' ') noSpaces.push_back(c);
    return transformChinese(urlWithoutQuery(noSpaces));
}

std::string HttpExecute::urlWithoutQuery(const std::string& url) const {
    // A full address is used as it is; only a relative one gets the base in front.
    if (url.find("://") != std::string::npos) return url;
    // A download composes its address before it fetches the client: as the
    // first exchange of a run it would otherwise go to no server at all.
    return (baseAddress() ? *baseAddress() : testServerAddress()) + url;
}

std::string HttpExecute::transformChinese(const std::string& text) {
    static const Regex han("[\\u4e00-\\u9fa5]");
    // Text without a character of this range is returned untouched, so escapes already in it
    // survive. Otherwise the whole text is encoded, and a "%" in it becomes %25.
    if (!han.search(text)) return text;
    return encodeWith(text, queryAllowed);
}

std::string HttpExecute::generateUrlWithUrlStr(const std::string& url, const Value& params) {
    auto fields = fieldsOf(params);
    if (fields.empty()) return url;
    std::vector<std::string> pairs;
    // Escaped before the pairs are joined: a value "a&b" goes out as a%26b and stays one pair.
    for (const auto& [k, v] : fields)
        pairs.push_back(encodeWith(k, queryValueAllowed) + "=" + encodeWith(v, queryValueAllowed));
    // A query already there is continued, not started again.
    const char* joiner = url.find('?') == std::string::npos ? "?" : "&";
    return transformChinese(url + joiner + join(pairs, "&"));
}

std::string HttpExecute::cookieText() { return net::RQHttpKit::cookieHeader(); }

void HttpExecute::sendCookie() {
    // The header text is the session: it is set, never logged.
    UrlSessionManager::sharedManager()->cookieHeader = cookieText();
}

std::string HttpExecute::cookieFile() { return AppDirs::privateDirectory() + "/second-stack-cookies.json"; }

// The console shows what the cookie copy does, never a cookie itself.
void HttpExecute::getAndSaveCookie() {
    auto& store = CookieStore::shared();
    // cookies() compacts the store first, so no gap is written. Mode 0600 leaves the file readable
    // and writable by its owner only.
    writeFileAtomically(cookieFile(), CookieStore::toValue(store.cookies()).toJson(), 0600);
    std::fprintf(stderr, "\n");
    setCoookie();
}

void HttpExecute::setCoookie() {
    std::fprintf(stderr, "============再取出保存的cookie重新设置cookie===============\n");
    std::string text;
    std::optional<Value> kept;
    if (readFile(cookieFile(), text, CookieStore::kMaxKeptBytes)) kept = Value::parse(text);
    if (kept && kept->isArray()) {
        std::fprintf(stderr, "有cookie\n");
        // When getAndSaveCookie() calls this, the store already holds the same cookies. add()
        // finds each by its key and replaces it in place, so none is doubled.
        CookieStore::shared().setAll(CookieStore::fromValue(*kept));
    } else {
        std::fprintf(stderr, "无cookie\n");
    }
    std::fprintf(stderr, "\n");
}

void HttpExecute::deleteCookie() {
    std::fprintf(stderr, "============删除cookie===============\n");
    CookieStore::shared().removeAll();
    std::fprintf(stderr, "\n");
}

void HttpExecute::networkType(NetworkTypeBlock block) { NetworkMonitor::setStatusBlock(std::move(block)); }

void HttpExecute::stopActivityIndicator() {
    // Posted to the same loop as the status report that switches the indicator on, so it takes its
    // turn behind a report queued earlier.
    RunLoop::main().post([] {
        std::fprintf(stderr, "stop animating\n");
        NetworkMonitor::setActivityIndicatorShown(false);
    });
}

namespace {

HttpRequest baseRequest(const std::string& method, const std::string& url) {
    HttpRequest req;
    req.method = method;
    req.url = url;
    req.timeoutSeconds = kTimeoutSeconds;
    // The same rule as the request kit: an answer is the configured server's own.
    req.followRedirects = false;
    // This assignment replaces the whole list, so Content-Type and Cookie have to be appended by
    // the callers afterwards.
    req.headers = {{"Accept-Language", UrlSessionManager::acceptLanguage()},
                   {"User-Agent", UrlSessionManager::userAgent()}};
    return req;
}

enum Direction { kUpload, kDownload };

// The last count a progress block was told.
struct Told {
    // The -1 stands for nothing told yet, which a count of 0 could not express.
    int64_t completed = -1, total = -1;
};

// Hands the client's progress of one direction to the block, each change once.
std::shared_ptr<Told> relayProgress(HttpRequest& req, const ProgressBlock& block, Direction direction) {
    // Shared between the progress callback and the completion handler: the request is moved into
    // the client, yet tellWhole() still has to see the last count.
    auto told = std::make_shared<Told>();
    if (!block) return told;
    req.progress = [block, told, direction](const HttpProgress& p) {
        const int64_t completed = direction == kUpload ? p.sent : p.received;
        int64_t total = direction == kUpload ? p.toSend : p.toReceive;
        // An upload is counted once its body is on its way; a download once
        // its answer says anything of itself.
        if (direction == kUpload && total <= 0) return;
        if (direction == kDownload && completed <= 0 && total <= 0) return;
        // A download of unknown length is reported with a total of -1.
        if (direction == kDownload && total <= 0) total = -1;
        if (completed == told->completed && total == told->total) return;
        told->completed = completed;
        told->total = total;
        block(completed, total);
    };
    return told;
}

// An exchange that succeeded ends with its whole count, unless that was told last.
void tellWhole(const ProgressBlock& block, const Told& told, int64_t size) {
    if (!block || (told.completed >= 0 && told.completed == told.total)) return;
    // Repeats the last count as the total, or takes the body's size if nothing was told. After 100
    // of -1 the block hears 100 of 100; after silence, a body of 5 bytes gives 5 of 5.
    const int64_t whole = told.completed > 0 ? told.completed : size;
    block(whole, whole);
}

// The client's header text, which sendCookie() sets on the shared client, goes first. CookieStore
// is asked only when that is empty or no client is given, as for downloads.
void addCookies(HttpRequest& req, const UrlSessionManagerPtr& client) {
    std::string header = client ? client->cookieHeader : std::string();
    if (header.empty()) header = CookieStore::shared().headerFor(req.url);
    if (!header.empty()) req.headers.emplace_back("Cookie", header);
}

}  // namespace

void HttpExecute::requestWithUrl(const std::string& url, const Value& withDic, int requestType,
                                 const UrlSessionManagerPtr& sessionManager, SuccessBlock success,
                                 FailureBlock failure) {
    // An empty address ends here without a call to either block.
    if (url.empty()) return;
    // The shared client is fetched (and the base address reset) whichever client runs it.
    auto shared = UrlSessionManager::sharedManager();
    auto session = sessionManager ? sessionManager : shared;
    const std::string prepared = prepareUrlWithoutQueryRequestWithUrlStr(url);
    // The table is indexed by requestType, so its order has to follow the constants from kGet to
    // kDelete. The range check has to stay ahead of its use.
    static const char* methods[] = {"GET", "POST", "PUT", "DELETE"};
    if (requestType < kGet || requestType > kDelete) return;
    sendCookie();
    HttpRequest req = baseRequest(methods[requestType], prepared);
    const std::string form = formUrlEncode(fieldsOf(withDic));
    // GET and DELETE carry the fields in the query, POST and PUT in the body. A field a=1 added to
    // "list?x=2" gives "list?x=2&a=1".
    if (requestType == kGet || requestType == kDelete) {
        if (!form.empty()) req.url += (req.url.find('?') == std::string::npos ? "?" : "&") + form;
    } else {
        req.body = form;
        req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
    }
    addCookies(req, session);
    // The handler holds this pointer and so keeps the executor alive until the answer comes, when
    // the caller's temporary pointer is long gone.
    auto self = shared_from_this();
    // Copied because req is moved into send() below, and takeFrom() needs the address to judge
    // each cookie's host and scheme.
    const std::string sent = req.url;
    HttpClient::send(std::move(req), [self, sent, success, failure](HttpResponse r) {
        // Done before the answer is judged, so cookies that come with an error status are taken
        // too.
        CookieStore::shared().takeFrom(sent, r.headers);
        self->stopActivityIndicator();
        Value answer;
        if (auto error = readAnswer(r, answer)) {
            if (failure) failure(*error);
            return;
        }
        // The cookie copy is written before the caller's block runs, and only for exchanges that
        // have such a block.
        if (success) self->getAndSaveCookie();
        // Every answer reaches one block: one that is not an object is a failure.
        if (!answer.isObject()) {
            if (failure) failure(HttpError{r.status, "The answer is not a JSON object"});
            return;
        }
        if (success) success(answer);
    });
}

void HttpExecute::uploadMutipleWithUrl(const std::string& url, const std::vector<std::string>* fileDatas,
                                       const std::vector<std::string>* filePaths, const std::string& name,
                                       const std::string& mimeType, const std::string& suffix,
                                       const Value& parametersDic, const UrlSessionManagerPtr& sessionManager,
                                       ProgressBlock uploadProgress, SuccessBlock success, FailureBlock failure) {
    if (url.empty()) return;
    std::vector<std::string> datas;
    if (fileDatas) {
        // A copy, so the caller's list may change or go once this method returns. Data in memory
        // takes precedence if paths are given as well.
        datas = *fileDatas;
    } else if (filePaths) {
        for (const auto& path : *filePaths) {
            std::string bytes;
            // The files are read before anything is sent. The failure is posted to the main loop
            // and not called from inside this method, and it names the file without its folder.
            if (!readFile(path, bytes)) {
                // A part that cannot be read would shift every later one.
                if (failure)
                    RunLoop::main().post([failure, path] {
                        failure(HttpError{0, "cannot read " + std::filesystem::path(path).filename().string()});
                    });
                return;
            }
            datas.push_back(std::move(bytes));
        }
    }
    auto shared = UrlSessionManager::sharedManager();
    auto session = sessionManager ? sessionManager : shared;
    if (datas.empty()) return;
    const std::string prepared = prepareUrlWithoutQueryRequestWithUrlStr(url);
    sendCookie();

    std::vector<MultipartPart> parts;
    for (const auto& [k, v] : fieldsOf(parametersDic)) parts.push_back({k, v, {}, {}, false});
    // One stamp serves the whole upload, and the index keeps the names apart: the stamp followed
    // by 0.jpg, then by 1.jpg.
    const std::string stamp = formatDate(currentDate(), "yyyyMMddHHmmss");
    const std::string type = trim(mimeType).empty() ? "image/png" : mimeType;
    for (size_t i = 0; i < datas.size(); ++i) {
        std::string fileName = stamp + std::to_string(i);
        if (!suffix.empty()) fileName += "." + suffix;
        // datas is this method's own copy, so the bytes can be moved out without touching the
        // caller's.
        parts.push_back({name, std::move(datas[i]), fileName, type, false});
    }
    HttpRequest req = baseRequest("POST", prepared);
    // The body and the header have to carry the same boundary, or the server could not split the
    // parts.
    const std::string boundary = multipartBoundary(parts);
    req.body = multipartBody(parts, boundary);
    req.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    addCookies(req, session);
    // Measured before req is moved into send(). tellWhole() falls back on it if no progress was
    // ever told.
    const auto total = static_cast<int64_t>(req.body.size());
    auto told = relayProgress(req, uploadProgress, kUpload);
    auto self = shared_from_this();
    const std::string sent = req.url;
    HttpClient::send(std::move(req), [self, sent, total, told, uploadProgress, success, failure](HttpResponse r) {
        CookieStore::shared().takeFrom(sent, r.headers);
        self->stopActivityIndicator();
        Value answer;
        if (auto error = readAnswer(r, answer)) {
            if (failure) failure(*error);
            return;
        }
        // The final count is told before the success block, so a progress display is complete when
        // that block runs.
        tellWhole(uploadProgress, *told, total);
        if (success) {
            self->getAndSaveCookie();
            // Whatever JSON value was parsed is passed on here; requestWithUrl() accepts an object
            // only.
            success(answer);
        }
    });
}

std::string HttpExecute::safeDownloadName(const std::string& suggested, const std::string& folder) {
    std::string base = suggested;
    // Only the part after the last slash or backslash is kept: "../a/b.txt" gives "b.txt".
    if (auto slash = base.find_last_of("/\\"); slash != std::string::npos) base = base.substr(slash + 1);
    std::string clean;
    for (unsigned char c : base)
        if (c >= 0x20 && c != 0x7f) clean.push_back(static_cast<char>(c));
    clean = trim(clean);
    while (!clean.empty() && clean[0] == '.') clean.erase(0, 1);  // no hidden files, no "." or ".."
    // Cut from the front, so the extension at the end survives.
    if (clean.size() > 200) clean = clean.substr(clean.size() - 200);
    if (clean.empty()) clean = "Unknown";
    // Never named like a copy being written, which the next start removes.
    if (looksLikeTemporary(clean)) clean.replace(clean.rfind(".tmp."), 5, "-tmp.");
    auto dot = clean.rfind('.');
    // The last dot splits the name, so the number goes before the extension: if "a.txt" is taken,
    // "a-1.txt" is tried and then "a-2.txt". A name without a dot is all stem.
    const std::string stem = dot == std::string::npos || dot == 0 ? clean : clean.substr(0, dot);
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : clean.substr(dot);
    std::string name = clean;
    for (int n = 1; fileExists(folder + "/" + name); ++n) name = stem + "-" + std::to_string(n) + ext;
    return name;
}

void HttpExecute::downLoadUrl(const std::string& url, const Value& parametersDic,
                              const UrlSessionManagerPtr& sessionManager, ProgressBlock downLoadProgress,
                              DownloadBlock success, FailureBlock failure) {
    if (url.empty()) return;
    // The address is cleaned before the parameters are added, so a space in the address is dropped
    // while one in a value is kept as %20.
    const std::string address = generateUrlWithUrlStr(prepareUrlWithoutQueryRequestWithUrlStr(url), parametersDic);
    // Fetched after the address is made; the download's request does not go
    // through a serialiser, so which client runs it changes nothing.
    UrlSessionManager::sharedManager();
    (void)sessionManager;
    sendCookie();
    HttpRequest req = baseRequest("GET", address);
    addCookies(req, nullptr);
    auto told = relayProgress(req, downLoadProgress, kDownload);
    auto self = shared_from_this();
    HttpClient::send(std::move(req), [self, address, told, downLoadProgress, success, failure](HttpResponse r) {
        CookieStore::shared().takeFrom(address, r.headers);
        self->stopActivityIndicator();
        // The body is a file and not an envelope, so only the transport and the status are checked
        // and nothing is parsed.
        if (r.transportError || r.status < 200 || r.status > 299) {
            if (failure)
                failure(HttpError{r.status, r.transportError ? r.error : "Request failed: " + std::to_string(r.status)});
            return;
        }
        // The name the answer suggests: Content-Disposition's, else the address's last part.
        std::string suggested;
        const std::string disposition = r.header("Content-Disposition");
        // The search runs on a lower-case copy, but the name is cut from the original and keeps
        // its case; both have the same length, so the position fits. The 9 skips "filename=". From
        // filename="a.pdf"; size=3 remains a.pdf.
        if (auto at = lower(disposition).find("filename="); at != std::string::npos) {
            suggested = trim(disposition.substr(at + 9));
            if (auto semi = suggested.find(';'); semi != std::string::npos) suggested = suggested.substr(0, semi);
            if (suggested.size() >= 2 && suggested.front() == '"' && suggested.back() == '"')
                suggested = suggested.substr(1, suggested.size() - 2);
        }
        if (suggested.empty()) {
            // The effective address is preferred when the answer has one. A path that ends in "/"
            // gives an empty name, which safeDownloadName() turns into "Unknown".
            std::string path = partsOf(r.effectiveUrl.empty() ? address : r.effectiveUrl).path;
            suggested = path.substr(path.find_last_of('/') + 1);
        }
        const std::string folder = AppDirs::documents();
        const std::string file = folder + "/" + safeDownloadName(suggested, folder);
        if (!writeFileAtomically(file, r.body, 0600)) {
            if (failure) failure(HttpError{r.status, "cannot store the download"});
            return;
        }
        // Told only after the file is stored, so a failed write does not report a completed
        // download first.
        tellWhole(downLoadProgress, *told, static_cast<int64_t>(r.body.size()));
        if (success) {
            self->getAndSaveCookie();
            success(file, r);
        }
    });
}

// ---- reachability and the activity indicator ----

namespace {
struct MonitorState {
    NetworkTypeBlock block;
    // Empty until report() is called; status() works out an answer of its own in the meantime.
    std::optional<int> reported;
    bool indicator = false;
    // Raised with each new block and each reset, so a report posted earlier can tell that it is
    // out of date.
    uint64_t generation = 0;
};
MonitorState& monitor() {
    static MonitorState m;
    return m;
}
}  // namespace

int NetworkMonitor::status() {
    // A reported status takes precedence over a check of the configured server. With no server
    // configured the result is undetermined and not "no network".
    if (monitor().reported) return *monitor().reported;
    const std::string base = HttpExecute::testServerAddress();
    if (base.empty()) return kNetworkUndetermined;
    return Reachability::isReachable(base) ? kNetworkWiFi : kNetworkNone;
}

void NetworkMonitor::setStatusBlock(NetworkTypeBlock block) {
    auto& m = monitor();
    m.block = std::move(block);
    const uint64_t gen = ++m.generation;
    // Starting the monitor reports the status once, on the main thread.
    RunLoop::main().post([gen] {
        auto& m = monitor();
        // If another block was set, or reset() ran, since the post, this task does nothing. Only
        // the newest block hears its first status.
        if (m.generation != gen || !m.block) return;
        // Called through a copy, because the block may set another one and so destroy m.block
        // while it runs. report() does the same.
        auto b = m.block;
        b(status());
    });
}

void NetworkMonitor::report(int s) {
    auto& m = monitor();
    // Stored before the block is called, so status() gives the new value inside it.
    m.reported = s;
    if (m.block) {
        auto b = m.block;
        b(s);
    }
}

bool NetworkMonitor::activityIndicatorShown() { return monitor().indicator; }
void NetworkMonitor::setActivityIndicatorShown(bool shown) { monitor().indicator = shown; }

void NetworkMonitor::reset() {
    auto& m = monitor();
    m.block = nullptr;
    m.reported.reset();
    m.indicator = false;
    // Raised and not set back to 0: a task still waiting in the loop could otherwise match a later
    // generation.
    ++m.generation;
}

}  // namespace earlier
