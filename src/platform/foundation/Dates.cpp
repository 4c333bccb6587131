#include "platform/foundation/Dates.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "platform/foundation/RunLoop.h"

namespace plat {

namespace {

// ---- Process-wide zone and locale; each thread keeps ICU objects built from
// them (ICU calendars and formatters are not thread-safe) and rebuilds them
// when the settings change.

struct Settings {
    std::mutex mu;
    std::string zoneId;  // "" = the system zone
    std::string localeId = "zh_CN";
    std::atomic<uint64_t> generation{1};
};

Settings& settings() {
    static Settings s;
    return s;
}

icu::UnicodeString toIcu(std::string_view utf8) {
    const std::u16string u = toUtf16(utf8);
    return icu::UnicodeString(u.data(), int32_t(u.size()));
}

std::string fromIcu(const icu::UnicodeString& s) {
    return fromUtf16(std::u16string_view(s.getBuffer(), size_t(s.length())));
}

std::unique_ptr<icu::TimeZone> makeZone(const std::string& id) {
    if (id.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::detectHostTimeZone());
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(toIcu(id)));
}

struct ThreadCache {
    uint64_t generation = 0;
    std::unique_ptr<icu::TimeZone> zone;
    icu::Locale locale;
    std::unique_ptr<icu::Calendar> calendar;
    // Keyed by zone override + '\n' + pattern; null when the pattern is bad.
    std::unordered_map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formats;
};

ThreadCache& cache() {
    thread_local ThreadCache c;
    Settings& s = settings();
    const uint64_t gen = s.generation.load();
    if (c.generation != gen) {
        std::string zoneId, localeId;
        {
            std::lock_guard<std::mutex> lock(s.mu);
            zoneId = s.zoneId;
            localeId = s.localeId;
        }
        c.zone = makeZone(zoneId);
        c.locale = icu::Locale::createFromName(localeId.c_str());
        UErrorCode status = U_ZERO_ERROR;
        c.calendar = std::make_unique<icu::GregorianCalendar>(*c.zone, c.locale, status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            c.calendar = std::make_unique<icu::GregorianCalendar>(*c.zone, status);
        }
        c.calendar->setLenient(true);
        c.formats.clear();
        c.generation = gen;
    }
    return c;
}

icu::Calendar& calendar() { return *cache().calendar; }

// Dates outside this span are beyond what formatting needs and what ICU handles well.
bool usable(Date d) { return std::isfinite(d) && std::fabs(d) < 1e13; }

UDate toUDate(Date d) { return d * 1000.0; }
Date fromUDate(UDate u) { return u / 1000.0; }

icu::SimpleDateFormat* formatter(std::string_view pattern, const std::string* zoneOverride) {
    ThreadCache& c = cache();
    std::string key = zoneOverride ? *zoneOverride : std::string();
    key += '\n';
    key.append(pattern);
    auto it = c.formats.find(key);
    if (it != c.formats.end()) return it->second.get();
    if (c.formats.size() >= 64) c.formats.clear();

    UErrorCode status = U_ZERO_ERROR;
    auto fmt = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), c.locale, status);
    if (U_FAILURE(status)) fmt.reset();
    if (fmt) {
        icu::Calendar* cal = c.calendar->clone();
        if (zoneOverride) cal->adoptTimeZone(icu::TimeZone::createTimeZone(toIcu(*zoneOverride)));
        fmt->adoptCalendar(cal);
        fmt->setLenient(false);
    }
    auto* raw = fmt.get();
    c.formats.emplace(std::move(key), std::move(fmt));
    return raw;
}

// Unknown pattern letters only show up as an error status when formatting.
std::string formatWith(icu::SimpleDateFormat& fmt, Date date) {
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    fmt.format(toUDate(date), out, nullptr, status);
    return U_FAILURE(status) ? std::string() : fromIcu(out);
}

int get(icu::Calendar& cal, UCalendarDateFields field) {
    UErrorCode status = U_ZERO_ERROR;
    const int v = cal.get(field, status);
    return U_FAILURE(status) ? 0 : v;
}

Date timeOf(icu::Calendar& cal) {
    UErrorCode status = U_ZERO_ERROR;
    const UDate u = cal.getTime(status);
    return U_FAILURE(status) ? 0 : fromUDate(u);
}

bool setTime(icu::Calendar& cal, Date d) {
    if (!usable(d)) return false;
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(toUDate(d), status);
    return U_SUCCESS(status);
}

int fieldDifference(Date from, Date to, UCalendarDateFields field) {
    if (!usable(from) || !usable(to)) return 0;
    icu::Calendar& cal = calendar();
    setTime(cal, from);
    UErrorCode status = U_ZERO_ERROR;
    const int n = cal.fieldDifference(toUDate(to), field, status);
    return U_FAILURE(status) ? 0 : n;
}

}  // namespace

Date currentDate() { return RunLoop::main().clock().wallNow(); }

bool setDeviceTimeZone(std::string_view id) {
    std::string zoneId(id);
    if (!zoneId.empty()) {
        auto zone = makeZone(zoneId);
        if (!zone || *zone == icu::TimeZone::getUnknown()) return false;
    }
    Settings& s = settings();
    std::lock_guard<std::mutex> lock(s.mu);
    s.zoneId = std::move(zoneId);
    s.generation.fetch_add(1);
    return true;
}

std::string deviceTimeZone() {
    icu::UnicodeString id;
    cache().zone->getID(id);
    return fromIcu(id);
}

int timeZoneOffset(Date date) {
    if (!usable(date)) return 0;
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    cache().zone->getOffset(toUDate(date), false, raw, dst, status);
    return U_FAILURE(status) ? 0 : (raw + dst) / 1000;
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
        if (!s.zoneId.empty()) return std::nullopt;
    }
    const double whole = std::floor(date);
    const time_t t = static_cast<time_t>(whole);
    struct tm tm {};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    const int year = tm.tm_year + 1900;
    if (year < 1900 || year > 9999) return std::nullopt;  // ICU's calendar and eras take over there
    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        int value = -1;
        size_t width = run;
        switch (c) {
            case 'y':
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
        if (digits.size() < width) out.append(width - digits.size(), '0');
        out += digits;
        i += run;
    }
    return out;
}

}  // namespace

std::string formatDate(Date date, std::string_view pattern) {
    if (!usable(date)) return {};
    if (auto fast = formatDigitsInSystemZone(date, pattern)) return *fast;
    icu::SimpleDateFormat* fmt = formatter(pattern, nullptr);
    if (!fmt) return {};
    return formatWith(*fmt, date);
}

std::string formatDate(Date date, std::string_view pattern, std::string_view timeZoneId) {
    if (!usable(date)) return {};
    const std::string zone(timeZoneId);
    icu::SimpleDateFormat* fmt = formatter(pattern, &zone);
    if (!fmt) return {};
    return formatWith(*fmt, date);
}

std::optional<Date> parseDate(std::string_view text, std::string_view pattern) {
    if (text.empty()) return std::nullopt;
    icu::SimpleDateFormat* fmt = formatter(pattern, nullptr);
    if (!fmt) return std::nullopt;
    const icu::UnicodeString input = toIcu(text);
    // Fields the pattern lacks come from 2000-01-01 00:00, as the platform's
    // formatter filled them ("HH:mm" alone parses to that day).
    std::unique_ptr<icu::Calendar> cal(fmt->getCalendar()->clone());
    cal->clear();
    cal->set(2000, UCAL_JANUARY, 1, 0, 0, 0);
    icu::ParsePosition pos(0);
    fmt->parse(input, *cal, pos);
    if (pos.getErrorIndex() >= 0 || pos.getIndex() != input.length()) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const UDate u = cal->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(u);
}

// ---- Calendar ----

DateComponents dateComponents(Date date) {
    DateComponents c;
    icu::Calendar& cal = calendar();
    if (!setTime(cal, date)) {
        setTime(cal, 0);
    }
    c.year = get(cal, UCAL_EXTENDED_YEAR);
    c.month = get(cal, UCAL_MONTH) + 1;
    c.day = get(cal, UCAL_DATE);
    c.hour = get(cal, UCAL_HOUR_OF_DAY);
    c.minute = get(cal, UCAL_MINUTE);
    c.second = get(cal, UCAL_SECOND);
    c.weekday = get(cal, UCAL_DAY_OF_WEEK);
    return c;
}

Date dateFromComponents(const DateComponents& c) {
    icu::Calendar& cal = calendar();
    cal.clear();
    cal.set(UCAL_EXTENDED_YEAR, c.year);
    cal.set(UCAL_MONTH, c.month - 1);
    cal.set(UCAL_DATE, c.day);
    cal.set(UCAL_HOUR_OF_DAY, c.hour);
    cal.set(UCAL_MINUTE, c.minute);
    cal.set(UCAL_SECOND, c.second);
    return timeOf(cal);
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

Date startOfDay(Date date) {
    DateComponents c = dateComponents(date);
    c.hour = c.minute = c.second = 0;
    return dateFromComponents(c);
}

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month) {
    // Month 0 or 13 roll into the neighbouring years, as components do.
    year += (month - 1 >= 0 ? (month - 1) / 12 : -((12 - month) / 12));
    month = ((month - 1) % 12 + 12) % 12 + 1;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

int daysInMonth(Date date) {
    const DateComponents c = dateComponents(date);
    return daysInMonth(c.year, c.month);
}

int weekday(Date date) { return dateComponents(date).weekday; }

int mondayFirstWeekday(Date date) { return (weekday(date) + 5) % 7; }

Date startOfMondayWeek(Date date) { return addDays(startOfDay(date), -mondayFirstWeekday(date)); }

bool isSameDay(Date a, Date b) {
    const DateComponents x = dateComponents(a), y = dateComponents(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

Date addDays(Date date, int days) {
    icu::Calendar& cal = calendar();
    if (!setTime(cal, date)) return date;
    UErrorCode status = U_ZERO_ERROR;
    cal.add(UCAL_DATE, days, status);
    return U_FAILURE(status) ? date : timeOf(cal);
}

Date addMonths(Date date, int months) {
    icu::Calendar& cal = calendar();
    if (!setTime(cal, date)) return date;
    UErrorCode status = U_ZERO_ERROR;
    cal.add(UCAL_MONTH, months, status);  // ICU pins the day to the month's last
    return U_FAILURE(status) ? date : timeOf(cal);
}

int daysBetween(Date from, Date to) { return fieldDifference(from, to, UCAL_DATE); }

int calendarDaysBetween(Date from, Date to) {
    return fieldDifference(startOfDay(from), startOfDay(to), UCAL_DATE);
}

}  // namespace plat
