#pragma once
// Stand-in for the carrier information of the SIM card: its ISO country
// code in lower case as carriers give it ("cn"); empty when there is no SIM.

#include <string>

namespace plat {

class Telephony {
public:
    static Telephony& shared();
    const std::string& isoCountryCode() const { return iso_; }
    bool hasSim() const { return !iso_.empty(); }
    // Kept as given, lower-cased.
    void setIsoCountryCode(const std::string& iso);
    void resetForTests() { iso_.clear(); }

private:
    Telephony() = default;
    std::string iso_;
};

}  // namespace plat
