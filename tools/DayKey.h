#pragma once
// One calendar day as the sample server reads it: every path that takes a
// day reads it once, here, from the one spelling its screen sends
// ("yyyyMMdd": eight ASCII digits naming a real day of the Gregorian
// calendar), and from then on the range check, the duplicate check, the
// ledger's key and the record kept use only this type's key. A text with a
// blank inside, a time after it, other separators or a day no calendar has
// (29 February of a common year) is no day; the path refuses it and keeps
// nothing. What the world keeps as "yyyy-MM-dd" (its orders' days, the
// guides' busy days, the ledger) is read the same strict way.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"

namespace sample {

class DayKey {
public:
    // Exactly "yyyyMMdd", a real day; nothing for anything else.
    static std::optional<DayKey> read(std::string_view text);
    // A JSON text holding that spelling: a number or any other kind is no day.
    static std::optional<DayKey> readValue(const plat::Value& v);
    // Exactly "yyyy-MM-dd", a real day: the form the world keeps.
    static std::optional<DayKey> readKept(std::string_view text);
    // The calendar day of that moment, as the calendars show it (local time).
    static DayKey of(double date);

    // "yyyyMMdd": the one key of the day, what a record keeps and sends back.
    std::string key() const;
    // "yyyy-MM-dd": the ledger's and an order's kept form.
    std::string dashed() const;
    // The day `n` days later (earlier for a negative n).
    DayKey plus(int64_t n) const;
    // Days from this day to that one (negative when that one is earlier).
    int64_t daysTo(const DayKey& other) const { return other.serial() - serial(); }

    int year() const { return year_; }
    int month() const { return month_; }
    int day() const { return day_; }

    friend bool operator==(const DayKey&, const DayKey&) = default;
    friend auto operator<=>(const DayKey& a, const DayKey& b) { return a.serial() <=> b.serial(); }

private:
    DayKey(int y, int m, int d) : year_(y), month_(m), day_(d) {}
    static std::optional<DayKey> make(int y, int m, int d);
    // Days since 1970-01-01 (proleptic Gregorian).
    int64_t serial() const;
    static DayKey fromSerial(int64_t days);
    int year_, month_, day_;
};

// A list of days as one path's screen sends it, each read once: a JSON array
// of "yyyyMMdd" texts, or a text of them joined by ","; nothing when any
// entry is no day (an empty entry among them).
std::optional<std::vector<DayKey>> readDayArray(const plat::Value& list);
std::optional<std::vector<DayKey>> readDayList(std::string_view joined);
// A kept day key ("yyyyMMdd") as the screens write a day ("yyyy-MM-dd");
// any other text as it is.
std::string shownDay(std::string_view text);
// The keys of those days joined by "," (the first generation's kept form).
std::string joinedKeys(const std::vector<DayKey>& days);
// The days of a trip of `days` days (1 to 60; any other count is brought into that) from its first day.
std::vector<DayKey> tripDays(const DayKey& first, int64_t days);

}  // namespace sample
