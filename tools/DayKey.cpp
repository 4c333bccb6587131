/*
 * Parses day texts into DayKey values, writes them back out, and steps between days through a
 * running day count. The text readers check the length and any separators, let digits() convert
 * each part, and hand the numbers to make(), which alone decides whether they name a real day.
 * Arithmetic takes the other way in: plus() goes through serial() and fromSerial(), which
 * constructs the day without make(). The list readers build on the single-day readers and give up
 * the whole list at the first entry that fails.
 */
#include "DayKey.h"

#include <algorithm>

#include "platform/foundation/Dates.h"

namespace sample {

namespace {

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must already be 1 to 12, since it indexes the table unchecked.
int daysIn(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// The number of `n` ASCII digits from `at`; -1 when one is no digit.
int digits(std::string_view text, size_t at, size_t n) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        v = v * 10 + (text[i] - '0');
    }
    return v;
}

// `v` as `n` digits from `at` (it has no more).
void put(std::string& out, size_t at, int v, size_t n) {
    // Fills from the last digit back, so a short number gets leading zeros: 7 in two places
    // becomes "07". `out` must already reach `at + n`.
    for (size_t i = n; i-- > 0; v /= 10) out[at + i] = char('0' + v % 10);
}

}  // namespace

std::optional<DayKey> DayKey::make(int y, int m, int d) {
    // The month tests must stay ahead of daysIn(), which relies on them.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > daysIn(y, m)) return std::nullopt;
    return DayKey(y, m, d);
}

std::optional<DayKey> DayKey::read(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    const int y = digits(text, 0, 4), m = digits(text, 4, 2), d = digits(text, 6, 2);
    if (y < 0 || m < 0 || d < 0) return std::nullopt;
    return make(y, m, d);
}

std::optional<DayKey> DayKey::readValue(const plat::Value& v) {
    if (!v.isString()) return std::nullopt;
    return read(v.stringValue());
}

std::optional<DayKey> DayKey::readKept(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const int y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
    if (y < 0 || m < 0 || d < 0) return std::nullopt;
    return make(y, m, d);
}

DayKey DayKey::of(double date) {
    // The calendars' own reading of the moment; always eight digits of a real day.
    if (auto d = read(plat::formatDate(date, "yyyyMMdd"))) return *d;
    return DayKey(1970, 1, 1);
}

std::string DayKey::key() const {
    std::string out(8, '0');
    put(out, 0, year_, 4), put(out, 4, month_, 2), put(out, 6, day_, 2);
    return out;
}

std::string DayKey::dashed() const {
    std::string out = "0000-00-00";
    put(out, 0, year_, 4), put(out, 5, month_, 2), put(out, 8, day_, 2);
    return out;
}

// Howard Hinnant's days-from-civil and its inverse.
int64_t DayKey::serial() const {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    const int64_t y = year_ - (month_ <= 2);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // For 1970-01-01, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
    // 719468 gives 0.
    const int64_t doy = (153 * (month_ + (month_ > 2 ? -3 : 9)) + 2) / 5 + day_ - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

DayKey DayKey::fromSerial(int64_t z) {
    z += 719468;
    // Division truncates toward zero, so a negative count is shifted first to round down: -1 lands
    // in era -1.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing: doe 1460, the first leap day, gives 1459 / 365 = 3,
    // not 4.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    const int64_t y = yoe + era * 400 + (m <= 2);
    return DayKey(int(std::clamp<int64_t>(y, 1, 9999)), m, d);
}

DayKey DayKey::plus(int64_t n) const { return fromSerial(serial() + n); }

std::optional<std::vector<DayKey>> readDayArray(const plat::Value& list) {
    if (!list.isArray()) return std::nullopt;
    std::vector<DayKey> out;
    for (const auto& v : list.items()) {
        auto d = DayKey::readValue(v);
        if (!d) return std::nullopt;
        out.push_back(*d);
    }
    return out;
}

std::optional<std::vector<DayKey>> readDayList(std::string_view joined) {
    std::vector<DayKey> out;
    if (joined.empty()) return out;
    size_t from = 0;
    for (;;) {
        const size_t comma = joined.find(',', from);
        // A trailing comma leaves an empty last entry, which read() refuses, while a wholly empty
        // text returned an empty list above.
        auto d = DayKey::read(joined.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
        if (!d) return std::nullopt;
        out.push_back(*d);
        if (comma == std::string_view::npos) return out;
        from = comma + 1;
    }
}

std::string shownDay(std::string_view text) {
    const auto day = DayKey::read(text);
    return day ? day->dashed() : std::string(text);
}

std::string joinedKeys(const std::vector<DayKey>& days) {
    std::string out;
    for (const auto& d : days) out += (out.empty() ? "" : ",") + d.key();
    return out;
}

std::vector<DayKey> tripDays(const DayKey& first, int64_t days) {
    std::vector<DayKey> out;
    const int64_t n = std::clamp<int64_t>(days, 1, 60);
    // Stepping by day count crosses month ends: three days from 20240228 end on 20240301.
    for (int64_t k = 0; k < n; ++k) out.push_back(first.plus(k));
    return out;
}

}  // namespace sample
