#pragma once
// Dates, calendars and regular expressions, all through ICU (in the ICU
// module, opened at the first call that needs it; see IcuModule.h). Date
// patterns, the Gregorian calendar, time zones and regexes behave as the phone
// platform's formatters did, since those were ICU too.
//
// Formatting and the calendar use the device time zone and locale, both
// settable process-wide so tests can pin them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Text.h"

namespace plat {

// Seconds since 1970-01-01 00:00 UTC.
using Date = double;

// "Now" on the run loop's clock, so a manual clock moves it too.
Date currentDate();

// An Olson id ("Asia/Shanghai"); "" goes back to the system zone (TZ in the
// environment, else the host's). False, and nothing changes, for an unknown id.
bool setDeviceTimeZone(std::string_view id);
std::string deviceTimeZone();
// Seconds east of UTC in the device zone at that date.
int timeZoneOffset(Date date);
// An ICU locale id ("zh_CN", "en_US"); "" goes back to zh_CN.
void setDeviceLocale(std::string_view id);
std::string deviceLocale();

// ICU patterns such as "yyyyMMddHHmmss", "yyyy-MM-dd", "MM月dd日 EEEE", "HH:mm",
// in the device zone and locale. A bad pattern gives "".
std::string formatDate(Date date, std::string_view pattern);
// The same in another zone (the chat partner's local time); an unknown zone
// formats as GMT.
std::string formatDate(Date date, std::string_view pattern, std::string_view timeZoneId);
// Strict: the whole text must match the pattern and name a real date. Fields
// the pattern lacks come from 2000-01-01 00:00:00 in the device zone, as with
// the platform's formatter.
std::optional<Date> parseDate(std::string_view text, std::string_view pattern);

// ---- The Gregorian calendar in the device zone ----

struct DateComponents {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int weekday = 0;  // 1 = Sunday .. 7 = Saturday, as the platform's calendar; ignored on input
    int week = 0;            // week of the year; ignored on input
    int weekdayOrdinal = 0;  // the weekday's count in its month (the 2nd Tuesday: 2); ignored on input
};

DateComponents dateComponents(Date date);
// Fields out of range roll over (month 13 is January of the next year, day 0
// the last day of the month before). Sub-second parts are dropped.
Date dateFromComponents(const DateComponents& components);
Date makeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

Date startOfDay(Date date);
int daysInMonth(int year, int month);
int daysInMonth(Date date);
bool isLeapYear(int year);
// 1 = Sunday .. 7 = Saturday.
int weekday(Date date);
// 0 = Monday .. 6 = Sunday, for calendars whose weeks start on Monday.
int mondayFirstWeekday(Date date);
// The Monday that starts the week of `date`, at 00:00.
Date startOfMondayWeek(Date date);
bool isSameDay(Date a, Date b);

// Calendar days: the wall-clock time is kept across daylight-saving changes.
Date addDays(Date date, int days);
// Clamps the day to the target month: Jan 31 + 1 month is Feb 28 (29 in leap years).
Date addMonths(Date date, int months);
// Whole days from `from` to `to`, counted by the calendar (truncated toward
// zero, negative when `to` is earlier): 10:00 Monday -> 09:00 Tuesday is 0.
int daysBetween(Date from, Date to);
// Midnights crossed from `from` to `to`: 23:00 Monday -> 01:00 Tuesday is 1.
int calendarDaysBetween(Date from, Date to);
// The calendar's steps from `from` to `to`, largest first: years, months,
// weeks, days, hours, minutes, seconds (weekday and weekdayOrdinal stay 0).
DateComponents componentsBetween(Date from, Date to);

}  // namespace plat
