#include "chat/ChatTimeText.h"

namespace chattime {

using namespace plat;

Date dateWithTimeIntervalInMilliSecondSince1970(double value) {
    return value > 140000000000.0 ? value / 1000.0 : value;
}

std::string minuteDescription(Date date) {
    const Date now = currentDate();
    std::string dayD = formatDate(date, "yyyy-MM-dd"), dayNow = formatDate(now, "yyyy-MM-dd");
    if (dayD == dayNow) return formatDate(date, "ah:mm");
    auto midD = parseDate(dayD, "yyyy-MM-dd"), midNow = parseDate(dayNow, "yyyy-MM-dd");
    double diff = midD && midNow ? *midNow - *midD : 1e12;
    if (diff == 86400) return "昨天 " + formatDate(date, "ah:mm");
    return formatDate(date, diff < 604800 ? "EEEE ah:mm" : "yyyy-MM-dd ah:mm");
}

}  // namespace chattime
