/*
 * Turns instants into chat time labels and answers calendar questions about them. An instant is a
 * Date in seconds since 1970, and relative calls read the current clock anew. The labels test the
 * nearest span first, so the order of their tests decides the wording. Day arithmetic adds fixed
 * 86400-second days, while the week, month and year tests compare calendar fields. Many functions
 * are thin wrappers over a few base ones, so a change to a base function reaches its wrappers too.
 */
#include "chat/ChatTimeText.h"

#include <cmath>
#include <cstdio>

namespace chattime {

using namespace plat;

namespace {

constexpr double kMinute = 60, kHour = 3600, kDay = 86400, kWeek = 604800;

// The format needs exactly one conversion that fits the overload: "%.f" for double, "%ld" for
// long, which is why formattedDateDescription casts. Text beyond 63 bytes is cut.
std::string printed(const char* format, double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

std::string printed(const char* format, long value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

}  // namespace

// Tells the unit by size: 1700000000000 is taken as milliseconds and becomes 1700000000, while
// 1700000000 passes unchanged. Values up to and including the limit count as seconds.
Date dateWithTimeIntervalInMilliSecondSince1970(double value) {
    return value > 140000000000.0 ? value / 1000.0 : value;
}

std::string minuteDescription(Date date) {
    const Date now = currentDate();
    std::string dayD = formatDate(date, "yyyy-MM-dd"), dayNow = formatDate(now, "yyyy-MM-dd");
    if (dayD == dayNow) return formatDate(date, "ah:mm");
    // Measures from midnight to midnight, not elapsed time. With today the 10th, the 9th gives
    // 86400 and "昨天", the 4th gives 518400 and a weekday, and the 3rd gives 604800 and the full
    // date. A failed parse yields 1e12, which selects the full date.
    auto midD = parseDate(dayD, "yyyy-MM-dd"), midNow = parseDate(dayNow, "yyyy-MM-dd");
    double diff = midD && midNow ? *midNow - *midD : 1e12;
    if (diff == 86400) return "昨天 " + formatDate(date, "ah:mm");
    return formatDate(date, diff < 604800 ? "EEEE ah:mm" : "yyyy-MM-dd ah:mm");
}

double timeIntervalSince1970InMilliSecond(Date date) { return date * 1000.0; }

// "%.f" rounds to the nearest number, so 100 seconds (1.67 minutes) read "2分钟前", where
// formattedDateDescription truncates to 1. A month counts as 30 days and a year as 365.
std::string timeIntervalDescription(Date date) {
    const double ago = currentDate() - date;
    if (ago < kMinute) return "1分钟内";
    if (ago < kHour) return printed("%.f分钟前", ago / kMinute);
    if (ago < kDay) return printed("%.f小时前", ago / kHour);
    if (ago < 30 * kDay) return printed("%.f天前", ago / kDay);
    if (ago < 365 * kDay) return formatDate(date, "M月d日");
    return printed("%.f年前", ago / (365 * kDay));
}

std::string formattedTime(Date date) {
    // Whole hours counted down from today's midnight: yesterday is -24..-1.
    const double hours = std::floor((date - startOfDay(currentDate())) / kHour);
    if (hours >= 0 && hours < 24) return formatDate(date, "HH:mm");
    if (hours >= -24 && hours < 0) return "昨天 " + formatDate(date, "HH:mm");
    return formatDate(date, "yyyy-MM-dd");
}

std::string formattedTimeFromTimeInterval(double milliseconds) {
    return formattedTime(dateWithTimeIntervalInMilliSecondSince1970(milliseconds));
}

std::string formattedDateDescription(Date date) {
    const double ago = currentDate() - date;
    if (ago < kMinute) return "one minute";
    if (ago < kHour) return printed("%ld minutes ago", static_cast<long>(ago / kMinute));
    // Tested before the hour count, so "hours ago" is left for yesterday's last hours. At 09:00,
    // 07:00 the same day reads "today 07:00", and 23:00 the evening before reads "10 hours ago".
    if (isToday(date)) return "today " + formatDate(date, "HH:mm");
    if (ago < kDay) return printed("%ld hours ago", static_cast<long>(ago / kHour));
    return formatDate(date, "yyyy-MM-dd HH:mm");
}

Date dateWithDaysFromNow(int days) { return currentDate() + days * kDay; }
Date dateWithDaysBeforeNow(int days) { return currentDate() - days * kDay; }
Date dateTomorrow() { return dateWithDaysFromNow(1); }
Date dateYesterday() { return dateWithDaysBeforeNow(1); }
Date dateWithHoursFromNow(int hours) { return currentDate() + hours * kHour; }
Date dateWithHoursBeforeNow(int hours) { return currentDate() - hours * kHour; }
Date dateWithMinutesFromNow(int minutes) { return currentDate() + minutes * kMinute; }
Date dateWithMinutesBeforeNow(int minutes) { return currentDate() - minutes * kMinute; }

Date dateByAddingDays(Date date, int days) { return date + days * kDay; }
Date dateBySubtractingDays(Date date, int days) { return date - days * kDay; }
Date dateByAddingHours(Date date, int hours) { return date + hours * kHour; }
Date dateBySubtractingHours(Date date, int hours) { return date - hours * kHour; }
Date dateByAddingMinutes(Date date, int minutes) { return date + minutes * kMinute; }
Date dateBySubtractingMinutes(Date date, int minutes) { return date - minutes * kMinute; }

bool isEqualToDateIgnoringTime(Date date, Date other) { return isSameDay(date, other); }
bool isToday(Date date) { return isSameDay(date, currentDate()); }
bool isTomorrow(Date date) { return isSameDay(date, dateTomorrow()); }
bool isYesterday(Date date) { return isSameDay(date, dateYesterday()); }

// Week numbers repeat each year, so the distance check keeps week 10 of one year from matching
// week 10 of another.
bool isSameWeekAsDate(Date date, Date other) {
    return week(date) == week(other) && std::fabs(date - other) < kWeek;
}
bool isThisWeek(Date date) { return isSameWeekAsDate(date, currentDate()); }
bool isNextWeek(Date date) { return isSameWeekAsDate(date, currentDate() + kWeek); }
bool isLastWeek(Date date) { return isSameWeekAsDate(date, currentDate() - kWeek); }

bool isSameMonthAsDate(Date date, Date other) {
    const DateComponents a = dateComponents(date), b = dateComponents(other);
    return a.year == b.year && a.month == b.month;
}
bool isThisMonth(Date date) { return isSameMonthAsDate(date, currentDate()); }
bool isSameYearAsDate(Date date, Date other) { return year(date) == year(other); }
bool isThisYear(Date date) { return isSameYearAsDate(date, currentDate()); }
bool isNextYear(Date date) { return year(date) == year(currentDate()) + 1; }
bool isLastYear(Date date) { return year(date) == year(currentDate()) - 1; }
bool isEarlierThanDate(Date date, Date other) { return date < other; }
bool isLaterThanDate(Date date, Date other) { return date > other; }
bool isInFuture(Date date) { return isLaterThanDate(date, currentDate()); }
bool isInPast(Date date) { return isEarlierThanDate(date, currentDate()); }

bool isTypicallyWeekend(Date date) {
    const int w = weekday(date);
    return w == 1 || w == 7;
}
bool isTypicallyWorkday(Date date) { return !isTypicallyWeekend(date); }

Date dateAtStartOfDay(Date date) { return startOfDay(date); }
// Passes its arguments on swapped, unlike distanceInDaysToDate, which keeps their order.
DateComponents componentsWithOffsetFromDate(Date date, Date other) { return componentsBetween(other, date); }

// The casts in this group truncate toward zero: 119 seconds after gives 1 minute, and 30 seconds
// before gives 0. A date on the other side of `other` gives a negative count.
long minutesAfterDate(Date date, Date other) { return static_cast<long>((date - other) / kMinute); }
long minutesBeforeDate(Date date, Date other) { return static_cast<long>((other - date) / kMinute); }
long hoursAfterDate(Date date, Date other) { return static_cast<long>((date - other) / kHour); }
long hoursBeforeDate(Date date, Date other) { return static_cast<long>((other - date) / kHour); }
long daysAfterDate(Date date, Date other) { return static_cast<long>((date - other) / kDay); }
long daysBeforeDate(Date date, Date other) { return static_cast<long>((other - date) / kDay); }
int distanceInDaysToDate(Date date, Date other) { return daysBetween(date, other); }

// Adding half an hour before taking the hour rounds it: 10:29 gives 10, 10:30 gives 11, and 23:45
// wraps to 0.
int nearestHour() { return hour(currentDate() + kHour / 2); }
int hour(Date date) { return dateComponents(date).hour; }
int minute(Date date) { return dateComponents(date).minute; }
int seconds(Date date) { return dateComponents(date).second; }
int day(Date date) { return dateComponents(date).day; }
int month(Date date) { return dateComponents(date).month; }
int week(Date date) { return dateComponents(date).week; }
int weekday(Date date) { return dateComponents(date).weekday; }
int nthWeekday(Date date) { return dateComponents(date).weekdayOrdinal; }
int year(Date date) { return dateComponents(date).year; }

}  // namespace chattime
