/*
 * Draws a date as side-by-side wheels and turns a finger's drags and taps on them into a new date.
 * Every change of state goes through refresh, which rebuilds the rows from date_, the limits and
 * each column's spin. A DateWheelColumn asks steppedDate which date a row stands for and hands it
 * to pickDate, the one place that rounds, clamps and sends ValueChanged. turnWheelAt reaches
 * pickDate too, mostly by way of pickField. The order of the wheels is written out separately in
 * textsFor, steppedDate and turnWheelAt, and the three must agree for each mode and language.
 */
#include "platform/ui/DatePicker.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Label.h"

namespace plat {

DatePicker::DatePicker() : DatePicker(Rect(0, 0, 320, 216)) {}

DatePicker::DatePicker(Rect frame) : Control(frame), date_(currentDate()) { setClipsToBounds(true); }

void DatePicker::setDatePickerMode(DatePickerMode m) {
    mode_ = m;
    refresh();
}

Date DatePicker::clamp(Date d) const {
    // The minimum is tested last, which is what lets it win when the limits cross.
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
    // A new limit can push the current date; it moves silently, as no action is sent from here.
    date_ = clamp(date_);
    refresh();
}

void DatePicker::setMaximumDate(std::optional<Date> d) {
    max_ = d;
    date_ = clamp(date_);
    refresh();
}

// Any other value leaves the old interval in place. The date shown is not rounded here; that waits
// for the next pick.
void DatePicker::setMinuteInterval(int m) {
    // The platform takes only divisors of 60 up to 30.
    if (m >= 1 && m <= 30 && 60 % m == 0) minuteInterval_ = m;
}

bool DatePicker::pickDate(Date d) {
    if (!isEnabled()) return false;
    // Minutes round down to the interval: with 15, 10:47 becomes 10:45. Date mode shows no
    // minutes, so they are left as they are.
    if (minuteInterval_ > 1 && mode_ != DatePickerMode::Date) {
        DateComponents c = dateComponents(d);
        c.minute -= c.minute % minuteInterval_;
        d = dateFromComponents(c);
    }
    Date before = date_;
    date_ = clamp(d);
    // Redrawn even if the clamped date turns out unchanged, so that wheels turned past a limit
    // spring back.
    refresh();
    if (date_ == before) return false;
    // An action may drop the last outside reference to the picker; this one keeps it alive until
    // the call returns.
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
    // Clamping the day comes after the field is set, as the month's length depends on the new year
    // and month: 31 January with the month set to 2 becomes 28 or 29 February.
    return pickDate(dateFromComponents(c));
}

std::vector<std::string> DatePicker::wheelTexts() const { return textsFor(date_); }

std::vector<std::string> DatePicker::textsFor(Date d) const {
    // Matches only at position 0, so any locale that begins with "zh" counts.
    const bool zh = deviceLocale().rfind("zh", 0) == 0;
    switch (mode_) {
        case DatePickerMode::Date:
            if (zh) return {formatDate(d, "yyyy年"), formatDate(d, "M月"), formatDate(d, "d日")};
            return {formatDate(d, "MMMM"), formatDate(d, "d"), formatDate(d, "yyyy")};
        case DatePickerMode::Time:
            return {formatDate(d, "HH"), formatDate(d, "mm")};
        case DatePickerMode::DateAndTime:
            return {formatDate(d, zh ? "M月d日 EEE" : "EEE MMM d"), formatDate(d, "HH"), formatDate(d, "mm")};
        case DatePickerMode::CountDownTimer: {
            // A negative duration shows as zero. 5400 seconds give 1 hour, and 5400 / 60 % 60 = 30
            // minutes.
            long total = std::max(0L, long(countDownDuration));
            return {std::to_string(total / 3600) + (zh ? " 小时" : " hours"), std::to_string(total / 60 % 60) + (zh ? " 分钟" : " min")};
        }
    }
    return {};
}

namespace {
constexpr double kWheelRowHeight = 32;

// Brings value into first .. first + count - 1. The second modulo is needed because % keeps the
// sign in C++: month 0 gives (-1 % 12 + 12) % 12 + 1 = 12.
int wrapped(int value, int first, int count) { return ((value - first) % count + count) % count + first; }
}  // namespace

// One wheel of the picker: the chosen row in the middle between the lines,
// its neighbours above and below; a tap on a neighbour spins the wheel to it.
// A drag turns the wheel with the finger (spin, in points, positive
// downward) and, lifted, settles it on the row left in the middle.
class DateWheelColumn : public View {
public:
    PLAT_CLASS_NAME(DateWheelColumn)
    std::weak_ptr<DatePicker> picker;
    // Index into the texts of wheelTexts, counted from the left; steppedDate takes the same
    // number.
    int column = 0;
    double spin = 0;

    // Rows from the chosen one that a spin of this much brings to the middle.
    int stepsAfterSpin() const { return -int(std::lround(spin / kWheelRowHeight)); }

    void touchesBegan(Point p) override {
        start_ = p;
        moved_ = false;
        wandered_ = false;
        spin = 0;
    }
    void touchesMoved(Point p) override {
        auto dp = picker.lock();
        if (!dp || !dp->isEnabled()) return;
        const double dy = p.y - start_.y;
        // A finger gone past the slop, whichever way, is no tap on a row.
        if (std::hypot(p.x - start_.x, dy) > kSlop) wandered_ = true;
        // Only vertical travel starts a turn. Once started, it goes on following the finger even
        // back within the slop, so a drag can return to the row it began on.
        if (!moved_ && std::fabs(dy) <= kSlop) return;
        moved_ = true;
        spin = dy;
        // Lays the rows out again at the new spin; refresh keeps this column, so the touch in
        // progress is not lost.
        dp->layoutSubviews();
    }
    void touchesEnded(Point p) override {
        auto dp = picker.lock();
        if (!dp) return;
        if (moved_) {
            // A drag never taps: the wheel stops on the row left in the middle
            // (springing back within the limits).
            moved_ = false;
            const int k = stepsAfterSpin();
            // Cleared before pickDate, whose refresh would otherwise draw the new date still
            // shifted by the drag.
            spin = 0;
            std::optional<Date> d = k == 0 ? std::nullopt : dp->steppedDate(column, k);
            // With no row to settle on, or a pick that changed nothing, the rows still stand where
            // the finger left them and must be drawn back.
            if (!d || !dp->pickDate(*d)) dp->layoutSubviews();
            return;
        }
        // Slid along the row: the wheel turns only up or down, and picks nothing.
        if (wandered_) return;
        // Rows are counted from the middle: in a wheel 216 high, a tap at y = 150 is (150 - 108) /
        // 32 = 1.3, so one row on.
        const int k = int(std::lround((p.y - bounds().height() / 2) / kWheelRowHeight));
        if (k == 0) return;
        if (auto d = dp->steppedDate(column, k)) dp->pickDate(*d);
    }
    void touchesCancelled(Point) override {
        moved_ = false;
        wandered_ = false;
        spin = 0;
        if (auto dp = picker.lock()) dp->layoutSubviews();
    }

private:
    static constexpr double kSlop = 8;  // as far as a tap may wander
    Point start_;
    bool moved_ = false;     // turning the wheel (up or down past the slop)
    bool wandered_ = false;  // past the slop, whichever way: no tap
};

// Computes without changing anything, for both drawing neighbours and picking them. Each wheel
// turns alone: December plus one is January of the same year, and minutes that wrap leave the hour
// as it was. Limits are left to the caller, and the count-down mode has no rows to step to.
std::optional<Date> DatePicker::steppedDate(int column, int steps) const {
    DateComponents c = dateComponents(date_);
    const bool zh = deviceLocale().rfind("zh", 0) == 0;
    enum { Year, Month, Day, Hour, Minute, Days, None } field = None;
    switch (mode_) {
        case DatePickerMode::Date: {
            static const decltype(field) zhOrder[] = {Year, Month, Day}, enOrder[] = {Month, Day, Year};
            if (column >= 0 && column < 3) field = (zh ? zhOrder : enOrder)[column];
            break;
        }
        case DatePickerMode::Time: field = column == 0 ? Hour : column == 1 ? Minute : None; break;
        case DatePickerMode::DateAndTime: field = column == 0 ? Days : column == 1 ? Hour : column == 2 ? Minute : None; break;
        case DatePickerMode::CountDownTimer: break;
    }
    switch (field) {
        case Year: c.year += steps; break;
        case Month: c.month = wrapped(c.month + steps, 1, 12); break;
        case Day: c.day = wrapped(c.day + steps, 1, daysInMonth(c.year, c.month)); break;
        case Hour: c.hour = wrapped(c.hour + steps, 0, 24); break;
        // Starts from the rounded minute so that rows fall on the interval: 47 with an interval of
        // 15 goes to 45, and one step on makes 60, which wraps to 0.
        case Minute: c.minute = wrapped(c.minute - c.minute % minuteInterval_ + steps * minuteInterval_, 0, 60); break;
        // This wheel moves through whole days of 86400 seconds, so unlike the day wheel it crosses
        // into other months.
        case Days: return date_ + 86400.0 * steps;
        case None: return std::nullopt;
    }
    if (c.year < 1) return std::nullopt;
    c.day = std::clamp(c.day, 1, daysInMonth(c.year, c.month));
    return dateFromComponents(c);
}

void DatePicker::refresh() {
    // shared_from_this below throws unless a shared_ptr already owns the picker, so until then the
    // work is put off to layout.
    if (weak_from_this().expired()) {
        setNeedsLayout();
        return;
    }
    auto texts = wheelTexts();
    // The wheels stay (one may be under the finger); their rows are made again.
    std::vector<std::shared_ptr<DateWheelColumn>> columns;
    // Walks a copy, since removing a view changes the list of subviews.
    for (auto& s : std::vector<ViewPtr>(subviews())) {
        if (auto c = std::dynamic_pointer_cast<DateWheelColumn>(s)) columns.push_back(c);
        else s->removeFromSuperview();
    }
    // A column knows only its index and its picker, so it can serve another mode with the same
    // number of wheels; a different number means making them all anew.
    if (columns.size() != texts.size()) {
        for (auto& c : columns) c->removeFromSuperview();
        columns.clear();
    }
    if (texts.empty()) return;
    const Rect b = bounds();
    const double w = b.width() / double(texts.size());
    auto me = std::static_pointer_cast<DatePicker>(shared_from_this());
    for (size_t i = 0; i < texts.size(); ++i) {
        if (columns.size() <= i) {
            auto made = std::make_shared<DateWheelColumn>();
            // Held weakly, because the picker holds its columns as subviews and a strong pointer
            // back would keep both alive.
            made->picker = me;
            made->column = int(i);
            made->setClipsToBounds(true);
            addSubview(made);
            columns.push_back(made);
        }
        auto& column = *columns[i];
        column.setFrame(Rect(w * double(i), 0, w, b.height()));
        for (auto& s : std::vector<ViewPtr>(column.subviews())) s->removeFromSuperview();
        const double H = b.height();
        const int turned = int(std::ceil(std::fabs(column.spin) / kWheelRowHeight));
        // Enough rows to fill half the height each way, plus those the spin has pulled in. At a
        // height of 216 with no spin this is 4, and the skip below leaves rows -3 to 3.
        const int reach = int(std::ceil(H / 2 / kWheelRowHeight)) + turned;
        // While the wheel is turned, the row nearest the middle is drawn as chosen, though date_
        // changes only when the finger lifts.
        const int middle = column.stepsAfterSpin();
        for (int k = -reach; k <= reach; ++k) {
            const double y = H / 2 - 16 + k * kWheelRowHeight + column.spin;
            if (y + kWheelRowHeight <= 0 || y >= H) continue;
            std::string text = texts[i];
            bool reachable = true;
            if (k != 0) {
                auto d = steppedDate(int(i), k);
                if (!d) continue;
                text = textsFor(*d)[i];
                // A row outside the limits is still drawn, only paler; picking it lands on the
                // nearest limit.
                reachable = clamp(*d) == *d;
            }
            auto l = std::make_shared<Label>(Rect(0, y, w, 32));
            l->setText(text);
            l->font = Font::system(k == middle ? 21 : 19);
            l->textColor = k == middle ? Color::black() : reachable ? Color::rgb(160, 160, 160) : Color::rgb(215, 215, 215);
            l->textAlignment = TextAlignment::Center;
            l->setUserInteractionEnabled(false);
            column.addSubview(l);
        }
    }
    for (double y : {b.height() / 2 - kWheelRowHeight / 2, b.height() / 2 + kWheelRowHeight / 2}) {
        auto line = std::make_shared<View>(Rect(0, y, b.width(), 0.5));
        line->setBackgroundColor(Color::rgb(200, 199, 204));
        line->setUserInteractionEnabled(false);
        addSubview(line);
    }
}

void DatePicker::layoutSubviews() { refresh(); }

void DatePicker::touchesEnded(Point p) {
    Control::touchesEnded(p);
    if (!isEnabled() || !bounds().contains(p)) return;
    const double middle = bounds().height() / 2;
    // 16 is half a row's height.
    if (std::fabs(p.y - middle) <= 16) return;  // the row already chosen
    // However far from the middle the finger lifts, this turns one row, where a column's own tap
    // counts the rows.
    turnWheelAt(p, p.y < middle ? -1 : 1);
}

bool DatePicker::turnWheelAt(Point p, int step) {
    if (!isEnabled() || mode_ == DatePickerMode::CountDownTimer || step == 0) return false;
    const auto texts = wheelTexts();
    const Rect b = bounds();
    if (texts.empty() || b.width() <= 0) return false;
    // A point left of the picker counts as the first wheel and one past its right edge as the
    // last: at 320 wide with three wheels, x = 250 is 2.34, so wheel 2.
    const size_t column = std::min(texts.size() - 1, size_t(std::max(0.0, p.x) / (b.width() / double(texts.size()))));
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
            // Handled apart from the fields so that a step from the last of a month goes into the
            // next one instead of wrapping.
            if (column == 0) return pickDate(date_ + step * 86400.0);
            fields = {Field::Day, Field::Hour, Field::Minute};
            break;
        case DatePickerMode::CountDownTimer: return false;
    }
    const int days = daysInMonth(c.year, c.month);
    switch (fields[column]) {
        case Field::Year: return pickField(Field::Year, c.year + step);
        case Field::Month: return pickField(Field::Month, ((c.month - 1 + step) % 12 + 12) % 12 + 1);
        case Field::Day: return pickField(Field::Day, ((c.day - 1 + step) % days + days) % days + 1);
        case Field::Hour: return pickField(Field::Hour, ((c.hour + step) % 24 + 24) % 24);
        // Not rounded here, as pickDate does that afterwards: 47 plus 15 wraps to 2, which rounds
        // down to 0, the same minute steppedDate gives.
        case Field::Minute: return pickField(Field::Minute, ((c.minute + step * minuteInterval_) % 60 + 60) % 60);
    }
    return false;
}

}  // namespace plat
