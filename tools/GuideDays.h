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

#include <cstdint>
#include <optional>
#include <string>

#include "DayKey.h"
#include "platform/foundation/Value.h"

namespace sample {

// One row of the ledger, kept as its fields: a tree of values costs many
// times these, and a kept world has a row for every day of every live order.
struct LedgerRow {
    std::string guide, day, order;  // day: "yyyy-MM-dd"
    std::optional<int64_t> until;   // an unpaid order's end of its hour to pay (the world's clock)
    bool operator==(const LedgerRow&) const = default;

    // As it is stored: {"guide", "day", "order"} and "until" when there is one.
    plat::Value value() const;
    // Only a row of exactly that shape (texts, the guide and the order named,
    // a whole number "until", nothing else): any other is no row of the world's.
    static std::optional<LedgerRow> read(const plat::Value& v);
    // The same of its JSON text, read without building it (`room`: an
    // outline whose room is reused, when many are read).
    static std::optional<LedgerRow> read(std::string_view json, plat::Value::Outline* room = nullptr);
};

// The ledger's key of a guide's day: "uid/yyyy-MM-dd".
inline std::string ledgerKey(const std::string& guideUid, const DayKey& day) { return guideUid + "/" + day.dashed(); }

}  // namespace sample
