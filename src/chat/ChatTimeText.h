#pragma once
// Dates of chat messages: a message time (milliseconds or seconds) as a
// date, and the text of a time row ("下午3:05", "昨天 上午9:30", "星期日 下午8:00",
// "2016-03-01 上午10:15") in the device's locale and time zone.

#include <string>

#include "platform/foundation/Dates.h"

namespace chattime {

// Above 140,000,000,000 the value is milliseconds, else seconds.
plat::Date dateWithTimeIntervalInMilliSecondSince1970(double value);
std::string minuteDescription(plat::Date date);

}  // namespace chattime
