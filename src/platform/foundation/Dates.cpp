/*
 * Formats, parses and calculates dates in a process-wide zone and locale, mostly through ICU
 * functions reached by a table. The setters change the shared settings under a lock and raise a
 * generation number; cache() compares it on each use and rebuilds the calling thread's zone,
 * calendar and formatters when it has moved. Calendar functions load a time into the thread's one
 * calendar and then read or shift it. Without the ICU module they return fallbacks such as 0, an
 * empty string or the date unchanged, though simple digit patterns in the system zone still format
 * through the C library.
 */
#include "platform/foundation/Dates.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "platform/foundation/IcuModule.h"
#include "platform/foundation/RunLoop.h"

namespace plat {

namespace {

// ---- Process-wide zone and locale; each thread keeps ICU objects built from
// them (ICU calendars and formatters are not thread-safe) and rebuilds them
// when the settings change. The objects live in the ICU module, opened on the
// first call that needs one.

struct Settings {
    std::mutex mu;
    std::string zoneId;  // "" = the system zone
    std::string localeId = "zh_CN";
    // Starts at 1 while a thread's cache starts at 0, so the first use on each thread builds its
    // objects.
    std::atomic<uint64_t> generation{1};
};

Settings& settings() {
    static Settings s;
    return s;
}

// An ICU object made by the module, freed through the table that made it.
struct Handle {
    const GuideIcuTable* t = nullptr;
    void* p = nullptr;
    // Says which function of the table frees p, so one type can hold zones, calendars and
    // formatters.
    void (*GuideIcuTable::*free)(void*) = nullptr;

    Handle() = default;
    Handle(const GuideIcuTable* table, void* object, void (*GuideIcuTable::*freeFn)(void*))
        : t(table), p(object), free(freeFn) {}
    // The source gives up its pointer, so the object is freed once only.
    Handle(Handle&& o) noexcept : t(o.t), p(o.p), free(o.free) { o.p = nullptr; }
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            t = o.t, p = o.p, free = o.free;
            o.p = nullptr;
        }
        return *this;
    }
    ~Handle() { reset(); }
    void reset() {
        if (p) (t->*free)(p);
        p = nullptr;
    }
    explicit operator bool() const { return p != nullptr; }
};

// Gives an empty handle without the module. An empty id is passed as null with length -1, which
// stands for the system zone.
Handle makeZone(const GuideIcuTable* t, const std::string& id) {
    if (!t) return {};
    if (id.empty()) return Handle(t, t->zoneCreate(nullptr, -1), &GuideIcuTable::zoneFree);
    const std::u16string u = toUtf16(id);
    return Handle(t, t->zoneCreate(u.data(), int32_t(u.size())), &GuideIcuTable::zoneFree);
}

struct ThreadCache {
    uint64_t generation = 0;
    const GuideIcuTable* table = nullptr;
    std::string localeId;
    Handle zone;
    Handle calendar;
    // Keyed by zone override + '\n' + pattern; empty when the pattern is bad.
    std::unordered_map<std::string, Handle> formats;
};

ThreadCache& cache() {
    thread_local ThreadCache c;
    Settings& s = settings();
    // Read before the zone and locale are copied. If a setter runs in between, the new values are
    // kept under the old number and the next call merely rebuilds again; read afterwards, old
    // values could stay under the new number.
    const uint64_t gen = s.generation.load();
    const GuideIcuTable* t = icu();
    if (c.generation != gen || c.table != t) {
        std::string zoneId, localeId;
        {
            // Held only for the copy; the ICU objects are built outside the lock.
            std::lock_guard<std::mutex> lock(s.mu);
            zoneId = s.zoneId;
            localeId = s.localeId;
        }
        // Dropped in the reverse of the order they are built in: formatters come from the
        // calendar, the calendar from the zone.
        c.formats.clear();
        c.calendar.reset();
        c.zone = makeZone(t, zoneId);
        c.localeId = localeId;
        if (c.zone) c.calendar = Handle(t, t->calendarCreate(c.zone.p, localeId.c_str()), &GuideIcuTable::calendarFree);
        c.table = t;
        // Recorded even when the zone or calendar could not be made, so a failure is not repeated
        // on every call but only after the settings or the table change.
        c.generation = gen;
    }
    return c;
}

// The thread's calendar, or null without the module.
void* calendar(const GuideIcuTable*& t) {
    ThreadCache& c = cache();
    t = c.table;
    // One calendar serves the whole thread and keeps whatever its last user left in it, so each
    // caller must set or clear it before reading.
    return c.calendar.p;
}

// Dates outside this span are beyond what formatting needs and what ICU handles well.
bool usable(Date d) { return std::isfinite(d) && std::fabs(d) < 1e13; }

// A Date counts seconds, ICU's UDate milliseconds, both from the start of 1970.
double toUDate(Date d) { return d * 1000.0; }
Date fromUDate(double u) { return u / 1000.0; }

// Finds or makes the thread's formatter for a pattern. A pattern ICU refuses is stored as an empty
// handle, so it gives null again without another attempt.
void* formatter(std::string_view pattern, const std::string* zoneOverride, const GuideIcuTable*& t) {
    ThreadCache& c = cache();
    t = c.table;
    if (!c.calendar) return nullptr;
    std::string key = zoneOverride ? *zoneOverride : std::string();
    key += '\n';
    key.append(pattern);
    auto it = c.formats.find(key);
    if (it != c.formats.end()) return it->second.p;
    // Keeps the map from growing without end. Clearing frees the earlier formatters, so a returned
    // pointer is good only until the thread's next call here.
    if (c.formats.size() >= 64) c.formats.clear();

    const std::u16string p = toUtf16(pattern);
    const std::u16string z = zoneOverride ? toUtf16(*zoneOverride) : std::u16string();
    Handle fmt(t, t->formatCreate(p.data(), int32_t(p.size()), c.localeId.c_str(), c.calendar.p,
                                  zoneOverride ? z.data() : nullptr, zoneOverride ? int32_t(z.size()) : -1),
               &GuideIcuTable::formatFree);
    // Taken before the move, which leaves fmt empty.
    void* raw = fmt.p;
    c.formats.emplace(std::move(key), std::move(fmt));
    return raw;
}

std::string formatWith(const GuideIcuTable* t, void* fmt, Date date) {
    std::u16string out;
    if (!t->formatDate(fmt, toUDate(date), appendUtf16Sink, &out)) return {};
    return fromUtf16(out);
}

int get(const GuideIcuTable* t, void* cal, int field) { return t->calendarGet(cal, field, nullptr); }

Date timeOf(const GuideIcuTable* t, void* cal) {
    bool ok = false;
    const double u = t->calendarTime(cal, &ok);
    // A failure reads as 0, the start of 1970, and cannot be told from that date.
    return ok ? fromUDate(u) : 0;
}

bool setTime(const GuideIcuTable* t, void* cal, Date d) {
    if (!usable(d)) return false;
    return t->calendarSetTime(cal, toUDate(d));
}

// Counts whole units of the field from one date to the other. 0 also stands for an unusable date
// or a missing module.
int fieldDifference(Date from, Date to, int field) {
    if (!usable(from) || !usable(to)) return 0;
    const GuideIcuTable* t = nullptr;
    void* cal = calendar(t);
    if (!cal) return 0;
    setTime(t, cal, from);
    return t->calendarFieldDifference(cal, toUDate(to), field, nullptr);
}

}  // namespace

// The time comes from the run loop's clock rather than the system's, so it follows whatever clock
// the loop holds.
Date currentDate() { return RunLoop::main().clock().wallNow(); }

bool setDeviceTimeZone(std::string_view id) {
    std::string zoneId(id);
    if (!zoneId.empty()) {
        const GuideIcuTable* t = icu();
        Handle zone = makeZone(t, zoneId);
        // The empty handle is tested first: without the module t is null and must not be followed.
        // A refused id leaves the settings as they were.
        if (!zone || t->zoneIsUnknown(zone.p)) return false;
    }
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mu);
    s.zoneId = std::move(zoneId);
    // Raised after the new value is in place and under the same lock, which the reading order in
    // cache() counts on.
    s.generation.fetch_add(1);
    return true;
}

std::string deviceTimeZone() {
    ThreadCache& c = cache();
    if (!c.zone) return {};
    std::u16string id;
    c.table->zoneId(c.zone.p, appendUtf16Sink, &id);
    return fromUtf16(id);
}

int timeZoneOffset(Date date) {
    if (!usable(date)) return 0;
    ThreadCache& c = cache();
    if (!c.zone) return 0;
    bool ok = false;
    const int32_t ms = c.table->zoneOffset(c.zone.p, toUDate(date), &ok);
    // ICU answers in milliseconds: eight hours ahead of UTC is 28800000, returned as 28800.
    return ok ? ms / 1000 : 0;
}

void setDeviceLocale(std::string_view id) {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mu);
    s.localeId = id.empty() ? "zh_CN" : std::string(id);
    s.generation.fetch_add(1);
}

std::string deviceLocale() {
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mu);
    return s.localeId;
}

namespace {

// Patterns of digits only (year, month, day, hour, minute, second and
// separators, as device ids and keys use) in the system zone, the same as
// ICU gives them, without building ICU's zone, calendar and formatter: the
// program's first launch step formats one.
std::optional<std::string> formatDigitsInSystemZone(Date date, std::string_view pattern) {
    {
        Settings& s = settings();
        std::lock_guard<std::mutex> lock(s.mu);
        // localtime_r knows only the system zone, so a zone set by the program goes to ICU.
        if (!s.zoneId.empty()) return std::nullopt;
    }
    // Rounded down, not toward zero: -0.5 belongs to the second before 1970 began, which is -1.
    const double whole = std::floor(date);
    const time_t t = static_cast<time_t>(whole);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    const int year = tm.tm_year + 1900;
    if (year < 1900 || year > 9999) return std::nullopt;  // ICU's calendar and eras take over there
    std::string out;
    // Takes the pattern one run of equal characters at a time. For 5 March 2024, "yyyy-MM-dd"
    // gives a run of four for "2024", a copied "-", then runs of two for "03" and "05".
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        // Stays -1 for run lengths not handled here, such as "MMM" or "yyy", and the whole pattern
        // then goes to ICU.
        int value = -1;
        size_t width = run;
        switch (c) {
            case 'y':
                // The width stays 2, so 2005 is written "05"; a single y writes the whole year
                // without padding.
                if (run == 2) value = year % 100;
                else if (run == 1 || run == 4) value = year, width = run == 1 ? 1 : 4;
                break;
            case 'M': value = run <= 2 ? tm.tm_mon + 1 : -1; break;
            case 'd': value = run <= 2 ? tm.tm_mday : -1; break;
            case 'H': value = run <= 2 ? tm.tm_hour : -1; break;
            case 'm': value = run <= 2 ? tm.tm_min : -1; break;
            case 's': value = run <= 2 ? tm.tm_sec : -1; break;
            default:
                // Other letters are fields with names or other rules, a quote starts literal text.
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'') return std::nullopt;
                out.append(run, c);
                i += run;
                continue;
        }
        if (value < 0) return std::nullopt;
        std::string digits = std::to_string(value);
        // The width only pads and does not cut: "d" on the 12th still gives "12".
        if (digits.size() < width) out.append(width - digits.size(), '0');
        out += digits;
        i += run;
    }
    return out;
}

}  // namespace

std::string formatDate(Date date, std::string_view pattern) {
    if (!usable(date)) return {};
    // nullopt here means the shortcut does not cover this pattern, zone or year, not that
    // formatting failed.
    if (auto fast = formatDigitsInSystemZone(date, pattern)) return *fast;
    const GuideIcuTable* t = nullptr;
    void* fmt = formatter(pattern, nullptr, t);
    if (!fmt) return {};
    return formatWith(t, fmt, date);
}

std::string formatDate(Date date, std::string_view pattern, std::string_view timeZoneId) {
    if (!usable(date)) return {};
    const std::string zone(timeZoneId);
    const GuideIcuTable* t = nullptr;
    // The named zone is passed on as an override, and the shortcut is not tried because it works
    // in the system zone only.
    void* fmt = formatter(pattern, &zone, t);
    if (!fmt) return {};
    return formatWith(t, fmt, date);
}

std::optional<Date> parseDate(std::string_view text, std::string_view pattern) {
    if (text.empty()) return std::nullopt;
    const GuideIcuTable* t = nullptr;
    void* fmt = formatter(pattern, nullptr, t);
    if (!fmt) return std::nullopt;
    const std::u16string input = toUtf16(text);
    // Fields the pattern lacks come from 2000-01-01 00:00, as the platform's
    // formatter filled them ("HH:mm" alone parses to that day).
    double u = 0;
    // The month counts from 0, so 2000, 0, 1 is the first of January.
    if (!t->parseDate(fmt, input.data(), int32_t(input.size()), 2000, 0, 1, &u)) return std::nullopt;
    return fromUDate(u);
}

// ---- Calendar ----

DateComponents dateComponents(Date date) {
    DateComponents c;
    const GuideIcuTable* t = nullptr;
    void* cal = calendar(t);
    if (!cal) return c;
    if (!setTime(t, cal, date)) {
        // An unusable date is read as the start of 1970; otherwise the fields would come from
        // whatever time the calendar held last.
        setTime(t, cal, 0);
    }
    c.year = get(t, cal, kGuideIcuExtendedYear);
    // ICU counts months from 0, the components from 1; dateFromComponents takes the 1 off again.
    c.month = get(t, cal, kGuideIcuMonth) + 1;
    c.day = get(t, cal, kGuideIcuDate);
    c.hour = get(t, cal, kGuideIcuHourOfDay);
    c.minute = get(t, cal, kGuideIcuMinute);
    c.second = get(t, cal, kGuideIcuSecond);
    // ICU numbers the days from Sunday as 1 to Saturday as 7; the other weekday functions build on
    // this.
    c.weekday = get(t, cal, kGuideIcuDayOfWeek);
    c.week = get(t, cal, kGuideIcuWeekOfYear);
    c.weekdayOrdinal = get(t, cal, kGuideIcuDayOfWeekInMonth);
    return c;
}

Date dateFromComponents(const DateComponents& c) {
    const GuideIcuTable* t = nullptr;
    void* cal = calendar(t);
    if (!cal) return 0;
    // Removes what earlier users left, such as milliseconds or a week field, which could otherwise
    // end up in the result. Only the six fields set below count; the week and weekday of c are
    // ignored.
    t->calendarClear(cal);
    t->calendarSet(cal, kGuideIcuExtendedYear, c.year);
    t->calendarSet(cal, kGuideIcuMonth, c.month - 1);
    t->calendarSet(cal, kGuideIcuDate, c.day);
    t->calendarSet(cal, kGuideIcuHourOfDay, c.hour);
    t->calendarSet(cal, kGuideIcuMinute, c.minute);
    t->calendarSet(cal, kGuideIcuSecond, c.second);
    return timeOf(t, cal);
}

Date makeDate(int year, int month, int day, int hour, int minute, int second) {
    DateComponents c;
    c.year = year;
    c.month = month;
    c.day = day;
    c.hour = hour;
    c.minute = minute;
    c.second = second;
    return dateFromComponents(c);
}

// Goes through the calendar instead of subtracting seconds, since a day on which the clocks change
// is not 24 hours long.
Date startOfDay(Date date) {
    DateComponents c = dateComponents(date);
    c.hour = c.minute = c.second = 0;
    return dateFromComponents(c);
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    // Month 0 or 13 roll into the neighbouring years, as components do.
    year += (month - 1 >= 0 ? (month - 1) / 12 : -((12 - month) / 12));
    // Adding 12 lifts the negative remainder C++ gives for months below 1. Month 13 of 2024
    // becomes January 2025, month 0 becomes December 2023.
    month = ((month - 1) % 12 + 12) % 12 + 1;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

int daysInMonth(Date date) {
    const DateComponents c = dateComponents(date);
    return daysInMonth(c.year, c.month);
}

int weekday(Date date) { return dateComponents(date).weekday; }

// Turns Sunday as 1 into Monday as 0: Monday is (2 + 5) % 7 = 0, Sunday (1 + 5) % 7 = 6.
int mondayFirstWeekday(Date date) { return (weekday(date) + 5) % 7; }

// Steps back by calendar days from midnight: a Wednesday has index 2, so the result is two days
// earlier.
Date startOfMondayWeek(Date date) { return addDays(startOfDay(date), -mondayFirstWeekday(date)); }

bool isSameDay(Date a, Date b) {
    const DateComponents x = dateComponents(a), y = dateComponents(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

// Moves the calendar's date field rather than adding 86400 seconds per day, so the time of day is
// kept when the clocks change in between. On failure the date comes back unchanged.
Date addDays(Date date, int days) {
    const GuideIcuTable* t = nullptr;
    void* cal = calendar(t);
    if (!cal || !setTime(t, cal, date)) return date;
    return t->calendarAdd(cal, kGuideIcuDate, days) ? timeOf(t, cal) : date;
}

Date addMonths(Date date, int months) {
    const GuideIcuTable* t = nullptr;
    void* cal = calendar(t);
    if (!cal || !setTime(t, cal, date)) return date;
    // ICU pins the day to the month's last
    return t->calendarAdd(cal, kGuideIcuMonth, months) ? timeOf(t, cal) : date;
}

// Counts full days passed, unlike calendarDaysBetween, which compares midnights. From 23:00 to
// 01:00 the next day this gives 0 and the other gives 1.
int daysBetween(Date from, Date to) { return fieldDifference(from, to, kGuideIcuDate); }

int calendarDaysBetween(Date from, Date to) {
    return fieldDifference(startOfDay(from), startOfDay(to), kGuideIcuDate);
}

DateComponents componentsBetween(Date from, Date to) {
    DateComponents c{};
    // These are counts, so they must be 0 when nothing was counted, whatever the type's own
    // defaults are.
    c.year = c.month = c.day = 0;
    if (!usable(from) || !usable(to)) return c;
    const GuideIcuTable* t = nullptr;
    void* cal = calendar(t);
    if (!cal) return c;
    setTime(t, cal, from);
    // Each difference leaves the calendar at the point it reached, so the
    // next, smaller field counts the rest.
    const double u = toUDate(to);
    // Must run from the largest field to the smallest. From 1 January 2024 to 11 March 2025 it
    // takes 1 year, then 2 months, then 1 week, then 3 days; day therefore holds only what the
    // weeks leave over.
    c.year = t->calendarFieldDifference(cal, u, kGuideIcuExtendedYear, nullptr);
    c.month = t->calendarFieldDifference(cal, u, kGuideIcuMonth, nullptr);
    c.week = t->calendarFieldDifference(cal, u, kGuideIcuWeekOfYear, nullptr);
    c.day = t->calendarFieldDifference(cal, u, kGuideIcuDate, nullptr);
    c.hour = t->calendarFieldDifference(cal, u, kGuideIcuHourOfDay, nullptr);
    c.minute = t->calendarFieldDifference(cal, u, kGuideIcuMinute, nullptr);
    c.second = t->calendarFieldDifference(cal, u, kGuideIcuSecond, nullptr);
    return c;
}

}  // namespace plat
