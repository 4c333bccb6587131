#pragma once
// Picking a date, a time or both, as seconds since 1970 in the device's time
// zone. The date always lies within the minimum and maximum (when both are
// set and cross, the minimum wins). Code's changes send nothing; a person's
// (pickDate, pickField) send ValueChanged.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Dates.h"
#include "platform/ui/Control.h"

namespace plat {

enum class DatePickerMode { Time, Date, DateAndTime, CountDownTimer };

class DatePicker : public Control {
public:
    // The current date, date-and-time mode.
    DatePicker();
    explicit DatePicker(Rect frame);
    PLAT_CLASS_NAME(DatePicker)

    DatePickerMode datePickerMode() const { return mode_; }
    void setDatePickerMode(DatePickerMode m);

    Date date() const { return date_; }
    void setDate(Date d, bool animated = false);
    std::optional<Date> minimumDate() const { return min_; }
    void setMinimumDate(std::optional<Date> d);
    std::optional<Date> maximumDate() const { return max_; }
    void setMaximumDate(std::optional<Date> d);
    // A person's minutes step by this (1 to 30).
    int minuteInterval() const { return minuteInterval_; }
    void setMinuteInterval(int m);
    // Seconds, for the count-down mode.
    double countDownDuration = 0;

    // Driver entries: a person spins the wheels to this date (clamped as the
    // wheels spring back into range). ValueChanged when the date changed.
    bool pickDate(Date d);
    enum class Field { Year, Month, Day, Hour, Minute };
    // Spins one wheel; the day is kept within the month.
    bool pickField(Field field, int value);

    // The texts the wheels show, left to right, for the mode.
    std::vector<std::string> wheelTexts() const;
    // The date one wheel shows `steps` rows below (negative: above) the
    // chosen one, before the limits; none where the wheel has no such row.
    std::optional<Date> steppedDate(int column, int steps) const;

    void layoutSubviews() override;
    // A person's finger on a wheel: above its middle row turns it one back,
    // below one on (a column's field: a year, a month, a day, an hour, the
    // minutes by the interval).
    void touchesEnded(Point p) override;
    // Turns the wheel under p (own coordinates) by step rows (the mouse
    // wheel); false when there is none or nothing changed.
    bool turnWheelAt(Point p, int step);

private:
    Date clamp(Date d) const;
    std::vector<std::string> textsFor(Date d) const;
    void refresh();

    DatePickerMode mode_ = DatePickerMode::DateAndTime;
    Date date_ = 0;
    std::optional<Date> min_, max_;
    int minuteInterval_ = 1;
};

using DatePickerPtr = std::shared_ptr<DatePicker>;

}  // namespace plat
