/*
 * Keeps one shared SIM country code and lower-cases it on the way in.
 */
#include "platform/services/Telephony.h"

#include <cctype>

namespace plat {

Telephony& Telephony::shared() {
    static Telephony* t = new Telephony;  // never destroyed: see Application::shutdown
    return *t;
}

void Telephony::setIsoCountryCode(const std::string& iso) {
    iso_ = iso;
    // std::tolower is undefined for negative values, hence the cast to unsigned char.
    for (auto& ch : iso_) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
}

}  // namespace plat
