#pragma once
// The guides' days, in one place: what holds a day (the guide's own busy
// setting, a paid order, an unpaid one within its hour to pay), the ledger
// every booking path checks a day against (SampleWorld::guideDays, one row a
// held day under ledgerKey), how a change of an order brings its rows with it
// (SampleWorld::save), and the check of the ledger against the live orders
// at every start (SampleWorld::checkLedger). The ledger is data derived from
// the orders: where the two disagree at a start, the orders win; an order
// whose record, state or days cannot be read keeps the rows it has.
// SampleWorld's members of that part are defined in GuideDays.cpp.

#include <string>

#include "DayKey.h"

namespace sample {

// The ledger's key of a guide's day: "uid/yyyy-MM-dd".
inline std::string ledgerKey(const std::string& guideUid, const DayKey& day) { return guideUid + "/" + day.dashed(); }

}  // namespace sample
