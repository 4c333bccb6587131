#include "platform/ui/DatePicker.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Label.h"

namespace plat {

DatePicker::DatePicker() : DatePicker(Rect(0, 0, 320, 216)) {}

DatePicker::DatePicker(Rect frame) : Control(frame), date_(currentDate()) {}

void DatePicker::setDatePickerMode(DatePickerMode m) {
    mode_ = m;
    refresh();
}

Date DatePicker::clamp(Date d) const {
    if (max_ && d > *max_) d = *max_;
    if (min_ && d < *min_) d = *min_;
    return d;
}

void DatePicker::setDate(Date d, bool) {
    date_ = clamp(d);
    refresh();
}

void DatePicker::setMinimumDate(std::optional<Date> d) {
    min_ = d;
    date_ = clamp(date_);
    refresh();
}

void DatePicker::setMaximumDate(std::optional<Date> d) {
    max_ = d;
    date_ = clamp(date_);
    refresh();
}

void DatePicker::setMinuteInterval(int m) {
    // The platform takes only divisors of 60 up to 30.
    if (m >= 1 && m <= 30 && 60 % m == 0) minuteInterval_ = m;
}

bool DatePicker::pickDate(Date d) {
    if (!isEnabled()) return false;
    if (minuteInterval_ > 1 && mode_ != DatePickerMode::Date) {
        DateComponents c = dateComponents(d);
        c.minute -= c.minute % minuteInterval_;
        d = dateFromComponents(c);
    }
    Date before = date_;
    date_ = clamp(d);
    refresh();
    if (date_ == before) return false;
    auto keep = shared_from_this();
    sendActionsForControlEvents(ValueChanged);
    return true;
}

bool DatePicker::pickField(Field field, int value) {
    DateComponents c = dateComponents(date_);
    switch (field) {
        case Field::Year: c.year = value; break;
        case Field::Month: c.month = std::clamp(value, 1, 12); break;
        case Field::Day: c.day = value; break;
        case Field::Hour: c.hour = std::clamp(value, 0, 23); break;
        case Field::Minute: c.minute = std::clamp(value, 0, 59); break;
    }
    // The day wheel only offers the days of the month shown.
    c.day = std::clamp(c.day, 1, daysInMonth(c.year, c.month));
    return pickDate(dateFromComponents(c));
}

std::vector<std::string> DatePicker::wheelTexts() const {
    const bool zh = deviceLocale().rfind("zh", 0) == 0;
    switch (mode_) {
        case DatePickerMode::Date:
            if (zh) return {formatDate(date_, "yyyy年"), formatDate(date_, "M月"), formatDate(date_, "d日")};
            return {formatDate(date_, "MMMM"), formatDate(date_, "d"), formatDate(date_, "yyyy")};
        case DatePickerMode::Time:
            return {formatDate(date_, "HH"), formatDate(date_, "mm")};
        case DatePickerMode::DateAndTime:
            return {formatDate(date_, zh ? "M月d日 EEE" : "EEE MMM d"), formatDate(date_, "HH"), formatDate(date_, "mm")};
        case DatePickerMode::CountDownTimer: {
            long total = std::max(0L, long(countDownDuration));
            return {std::to_string(total / 3600) + (zh ? " 小时" : " hours"), std::to_string(total / 60 % 60) + (zh ? " 分钟" : " min")};
        }
    }
    return {};
}

void DatePicker::refresh() {
    if (weak_from_this().expired()) {
        setNeedsLayout();
        return;
    }
    auto subs = subviews();
    for (auto& s : subs) s->removeFromSuperview();
    auto texts = wheelTexts();
    if (texts.empty()) return;
    const Rect b = bounds();
    double w = b.width() / double(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        auto l = std::make_shared<Label>(Rect(w * double(i), b.height() / 2 - 16, w, 32));
        l->setText(texts[i]);
        l->font = Font::system(21);
        l->textAlignment = TextAlignment::Center;
        addSubview(l);
    }
}

void DatePicker::layoutSubviews() { refresh(); }

void DatePicker::touchesEnded(Point p) {
    Control::touchesEnded(p);
    if (!isEnabled() || mode_ == DatePickerMode::CountDownTimer) return;
    const auto texts = wheelTexts();
    const Rect b = bounds();
    if (texts.empty() || !b.contains(p)) return;
    const double middle = b.height() / 2;
    if (std::fabs(p.y - middle) <= 16) return;  // the row already chosen
    const int step = p.y < middle ? -1 : 1;
    const size_t column = std::min(texts.size() - 1, size_t(p.x / (b.width() / double(texts.size()))));
    const bool zh = deviceLocale().rfind("zh", 0) == 0;
    DateComponents c = dateComponents(date_);
    std::vector<Field> fields;
    switch (mode_) {
        case DatePickerMode::Date:
            fields = zh ? std::vector<Field>{Field::Year, Field::Month, Field::Day}
                        : std::vector<Field>{Field::Month, Field::Day, Field::Year};
            break;
        case DatePickerMode::Time: fields = {Field::Hour, Field::Minute}; break;
        case DatePickerMode::DateAndTime:
            if (column == 0) {
                pickDate(date_ + step * 86400.0);
                return;
            }
            fields = {Field::Day, Field::Hour, Field::Minute};
            break;
        case DatePickerMode::CountDownTimer: return;
    }
    switch (fields[column]) {
        case Field::Year: pickField(Field::Year, c.year + step); break;
        case Field::Month: pickField(Field::Month, (c.month - 1 + step + 12) % 12 + 1); break;
        case Field::Day: pickField(Field::Day, (c.day - 1 + step + daysInMonth(c.year, c.month)) % daysInMonth(c.year, c.month) + 1); break;
        case Field::Hour: pickField(Field::Hour, (c.hour + step + 24) % 24); break;
        case Field::Minute: pickField(Field::Minute, (c.minute + step * minuteInterval_ + 60) % 60); break;
    }
}

}  // namespace plat
