#pragma once
// Dates of chat messages: a message time (milliseconds or seconds) as a
// date, and the text of a time row ("下午3:05", "昨天 上午9:30", "星期日 下午8:00",
// "2016-03-01 上午10:15") in the device's locale and time zone. Also the
// relative texts and date arithmetic offered with them, on the run loop's
// clock and the device calendar.

#include <string>

#include "platform/foundation/Dates.h"

namespace chattime {

using plat::Date;

// Above 140,000,000,000 the value is milliseconds, else seconds.
Date dateWithTimeIntervalInMilliSecondSince1970(double value);
std::string minuteDescription(Date date);

double timeIntervalSince1970InMilliSecond(Date date);
// "1分钟内", "%.f分钟前", "%.f小时前", "%.f天前", "M月d日" within a year, else "%.f年前".
std::string timeIntervalDescription(Date date);
// By the hours from the start of today: today "HH:mm", the day before
// "昨天 HH:mm", otherwise "yyyy-MM-dd".
std::string formattedTime(Date date);
// From milliseconds (seconds are taken as such, as for message times).
std::string formattedTimeFromTimeInterval(double milliseconds);
// "one minute", "%ld minutes ago", "today HH:mm", within a day "%ld hours
// ago", otherwise "yyyy-MM-dd HH:mm".
std::string formattedDateDescription(Date date);

// Now moved by whole days (86400 s), hours or minutes.
Date dateWithDaysFromNow(int days);
Date dateWithDaysBeforeNow(int days);
Date dateTomorrow();
Date dateYesterday();
Date dateWithHoursFromNow(int hours);
Date dateWithHoursBeforeNow(int hours);
Date dateWithMinutesFromNow(int minutes);
Date dateWithMinutesBeforeNow(int minutes);

Date dateByAddingDays(Date date, int days);
Date dateBySubtractingDays(Date date, int days);
Date dateByAddingHours(Date date, int hours);
Date dateBySubtractingHours(Date date, int hours);
Date dateByAddingMinutes(Date date, int minutes);
Date dateBySubtractingMinutes(Date date, int minutes);

bool isEqualToDateIgnoringTime(Date date, Date other);
bool isToday(Date date);
bool isTomorrow(Date date);
bool isYesterday(Date date);
// Same week number and less than a week apart.
bool isSameWeekAsDate(Date date, Date other);
bool isThisWeek(Date date);
bool isNextWeek(Date date);
bool isLastWeek(Date date);
bool isSameMonthAsDate(Date date, Date other);
bool isThisMonth(Date date);
bool isSameYearAsDate(Date date, Date other);
bool isThisYear(Date date);
bool isNextYear(Date date);
bool isLastYear(Date date);
bool isEarlierThanDate(Date date, Date other);
bool isLaterThanDate(Date date, Date other);
bool isInFuture(Date date);
bool isInPast(Date date);
bool isTypicallyWeekend(Date date);
bool isTypicallyWorkday(Date date);

Date dateAtStartOfDay(Date date);
// From `other` to `date`.
plat::DateComponents componentsWithOffsetFromDate(Date date, Date other);
// The time between the dates in whole minutes, hours or days, cut toward zero.
long minutesAfterDate(Date date, Date other);
long minutesBeforeDate(Date date, Date other);
long hoursAfterDate(Date date, Date other);
long hoursBeforeDate(Date date, Date other);
long daysAfterDate(Date date, Date other);
long daysBeforeDate(Date date, Date other);
// Whole calendar days from `date` to `other`.
int distanceInDaysToDate(Date date, Date other);

// The hour of now plus half an hour.
int nearestHour();
int hour(Date date);
int minute(Date date);
int seconds(Date date);
int day(Date date);
int month(Date date);
int week(Date date);
int weekday(Date date);
int nthWeekday(Date date);
int year(Date date);

}  // namespace chattime
