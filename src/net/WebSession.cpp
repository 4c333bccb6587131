/*
 * Builds the signed session text for server pages and supplies the web views with the kept session
 * cookie. Both read the stored state when they are asked, so neither holds a copy that a new
 * log-in would make stale.
 */
#include "net/WebSession.h"

#include "net/SignedInState.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/ui/PageCookie.h"

namespace net {

std::string UserIDTime() {
    plat::Value user = SignedInState::user();
    const plat::Value& uid = user["uid"];
    std::string uidText = uid.isNull() ? std::string() : uid.description();
    // Taken once, because the digest and the "time" field must carry the same value.
    std::string time = plat::formatDate(plat::currentDate(), "yyyyMMddHHmmss");
    std::string salt = plat::Bundle::main().string("webSessionSalt");
    plat::Value session = plat::Value::object({
        {"md5", plat::md5Hex(uidText + time + salt)},
        {"random", plat::randomDigits(4)},
        {"time", time},
    });
    // Signed out, the digest covers an empty uid and the field is left out.
    if (!uid.isNull()) session.set("uid", uidText);
    session.set("isJFLogin", "true");
    return session.toJson();
}

void sharePagesSession() {
    plat::setPageCookieSource([] {
        const auto& defaults = plat::UserDefaults::standard();
        const std::string server = plat::Bundle::main().string("baseUrl");
        const plat::Value& kept = defaults.objectForKey(kDefaultsSetCookie);
        // An empty cookie stands for no configured server or no kept session.
        if (server.empty() || !kept.isString()) return plat::PageCookie{};
        return plat::PageCookie{"http://" + server, kept.stringValue()};
    });
}

void pagesSessionChanged() { plat::pageCookieChanged(); }

}  // namespace net
