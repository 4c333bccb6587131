#pragma once
// Small helpers the whole application shares: images (orientation repair
// before uploads, the blur of the "my" pane), dates for the month calendars,
// a view drawn into an image, and short progress-indicator messages.
// The frame helpers X, Y, W, H, endX and endY are answered by every plat::View.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Dates.h"
#include "platform/media/Image.h"
#include "platform/ui/Color.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/View.h"

struct ImageHelpers {
    // An up image comes back as the same object; any other is redrawn upright
    // (left and right orientations swap width and height).
    static plat::ImagePtr fixOrientation(const plat::ImagePtr& image);
    // Box blur: box = int(radius x scale), made odd, `iterations` passes; a
    // tint with alpha above 0 is added at alpha 0.25. An empty image comes
    // back as itself.
    static plat::ImagePtr blurredImageWithRadius(const plat::ImagePtr& image, double radius, unsigned iterations,
                                                 std::optional<plat::Color> tintColor);
};

// Dates as the month calendars read them (device time zone).
struct DateHelpers {
    static int year(plat::Date d);
    static int month(plat::Date d);
    static int day(plat::Date d);
    // Weekday of the first of d's month: 1 = Monday .. 7 = Sunday.
    static int firstWeekDayInMonth(plat::Date d);
    static plat::Date offsetMonth(plat::Date d, int months);
    static int numDaysInMonth(plat::Date d);
    static plat::Date offsetHours(plat::Date d, int hours);
    static plat::Date offsetDay(plat::Date d, int days);
    static plat::Date dateStartOfDay(plat::Date d);
    // Midnight of the most recent Monday, today included.
    static plat::Date dateStartOfWeek();
    // Midnight of the day d + 6 days after today, d counted from the
    // calendar's first weekday (the device locale's).
    static plat::Date dateEndOfWeek();
};

struct ViewHelpers {
    // The view's tree, laid out, in an image of its bounds size at scale 1.
    static plat::ImagePtr convertViewToImage(const plat::ViewPtr& view);
};

// Short messages on a progress indicator; a null view means the key window.
struct IndicatorMessages {
    static constexpr double kHideAfterSeconds = 0.7;
    // The text with the named icon; hides itself after 0.7 s and leaves.
    static plat::ProgressIndicatorPtr show(const std::string& text, const std::string& icon,
                                           const plat::ViewPtr& view);
    static plat::ProgressIndicatorPtr showError(const std::string& text, const plat::ViewPtr& view);
    static plat::ProgressIndicatorPtr showSuccess(const std::string& text, const plat::ViewPtr& view);
    // The text over a dimmed background; the caller hides it.
    static plat::ProgressIndicatorPtr showMessag(const std::string& text, const plat::ViewPtr& view);
};
