/*
 * Turns one tap on the calendar into the run of days a featured line lasts. viewDidLoad reads the
 * length once into jichuDate; BtnCilck expands the tapped day with followingDays, checks the days
 * against the busy list in dataArray and passes an accepted run to postAnswer.
 */
#include "booking/YTChoiceDateViewController.h"

#include "screenkit/BookingParts.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Text.h"
#include "platform/media/Image.h"

using namespace plat;

int YTChoiceDateViewController::lineDays(const Value& line) {
    const std::string day = line["day"].stringValue();
    const std::string head = componentsSeparatedBy(day, "天").empty() ? "" : componentsSeparatedBy(day, "天")[0];
    int n = 0;
    for (char c : head) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        // "3天2晚" gives 3. The cap also keeps n from overflowing on a long row of digits: "1000天"
        // stops at 366.
        if (n > 366) return 366;
    }
    return n;
}

Value YTChoiceDateViewController::followingDays(int year, int month, int day, int n) {
    Value out = Value::array({rules::dayKey(year, month, day)});
    // Counted on the calendar (noon, so no daylight-saving change moves a day).
    for (int k = 1; k < n; ++k) {
        // day + k may run past the end of the month, and makeDate carries it over: 28 February
        // 2024 with n = 3 gives 20240228, 20240229 and 20240301. An n of 0 or 1 gives the start
        // day alone.
        const DateComponents c = dateComponents(makeDate(year, month, day + k, 12));
        out.push(rules::dayKey(c.year, c.month, c.day));
    }
    return out;
}

void YTChoiceDateViewController::viewDidLoad() {
    // Set before the base call, so the length is ready for whatever the base does while loading.
    jichuDate = lineDays(guideDic);
    YTTravelDateViewController::viewDidLoad();
}

void YTChoiceDateViewController::BtnCilck(const ViewPtr& sender) {
    auto b = std::dynamic_pointer_cast<Button>(sender);
    if (!b) return;
    const Cell c = cellAt(b->tag());
    if (c.day == 0 || isUnavailable(c)) return;
    // The earlier choice is dropped before the check, so a refused tap leaves no day chosen.
    dateArray = Value::array();
    if (contentView)
        for (const auto& v : contentView->subviews())
            if (auto cell = std::dynamic_pointer_cast<Button>(v)) markChosen(cell, false);
    markChosen(b, true);
    const Value choice = followingDays(c.year, c.month, c.day, jichuDate);
    if (dataArray) {
        for (const auto& busy : *dataArray) {
            // Busy days are written "2024-03-05" and chosen ones "20240305"; without the dashes
            // they compare as equal texts.
            const std::string key = replaceAll(busy, "-", "");
            for (const auto& d : choice.items()) {
                if (d.stringValue() != key) continue;
                markChosen(b, false);
                alertShowWithMsg("你选择的时间跟小9有冲突,请重新选择");
                return;
            }
        }
    }
    dateArray = choice;
    postAnswer(choice);
}

void YTChoiceDateViewController::markChosen(const ButtonPtr& cell, bool chosen) {
    // A start day is marked by the picture alone; the cell is never selected.
    cell->setBackgroundImage(chosen ? Image::named("lanquanquan") : nullptr, StateNormal);
}
