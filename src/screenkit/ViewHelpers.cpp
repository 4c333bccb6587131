/*
 * Thin wrappers over the platform's image, date, rendering and progress calls, which add the
 * weekday arithmetic and the choice of a default window. The helpers keep no state of their own.
 * The messages build a new indicator per call and add it to its target before showing it.
 */
#include "screenkit/ViewHelpers.h"


#include <memory>

#include "platform/foundation/IcuModule.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageOps.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

using namespace plat;

// ---- images ----

ImagePtr ImageHelpers::fixOrientation(const ImagePtr& image) { return plat::fixOrientation(image); }

ImagePtr ImageHelpers::blurredImageWithRadius(const ImagePtr& image, double radius, unsigned iterations,
                                              std::optional<Color> tintColor) {
    return plat::blurred(image, radius, iterations, tintColor);
}

// ---- dates ----

int DateHelpers::year(Date d) { return dateComponents(d).year; }

int DateHelpers::month(Date d) { return dateComponents(d).month; }

int DateHelpers::day(Date d) { return dateComponents(d).day; }

int DateHelpers::firstWeekDayInMonth(Date d) {
    DateComponents c = dateComponents(d);
    // The platform counts from 0 for Monday, so the 1 added here gives the calendars 1 to 7.
    return mondayFirstWeekday(makeDate(c.year, c.month, 1)) + 1;
}

Date DateHelpers::offsetMonth(Date d, int months) { return addMonths(d, months); }

int DateHelpers::numDaysInMonth(Date d) { return daysInMonth(d); }

// Adds elapsed seconds, not clock hours: across a daylight saving change the hour shown can differ
// from the one expected.
Date DateHelpers::offsetHours(Date d, int hours) { return d + 3600.0 * hours; }

Date DateHelpers::offsetDay(Date d, int days) { return addDays(d, days); }

Date DateHelpers::dateStartOfDay(Date d) { return startOfDay(d); }

Date DateHelpers::dateStartOfWeek() {
    Date today = currentDate();
    // Here Sunday is 1 and Monday 2, so Monday gives 0 days back and Sunday (1 - 2 + 7) % 7 = 6.
    // Adding 7 keeps the remainder from going negative.
    int d = (weekday(today) - 2 + 7) % 7;
    return startOfDay(addDays(today, -d));
}

namespace {

// The first weekday (1 = Sunday) of a calendar made for the device locale.
int localeFirstWeekday() {
    const GuideIcuTable* t = icu();
    // Without the ICU table the 0 falls outside 1 to 7, and the week starts on Sunday.
    const int f = t ? t->firstDayOfWeek(deviceLocale().c_str()) : 0;
    return f < 1 || f > 7 ? 1 : f;
}

}  // namespace

Date DateHelpers::dateEndOfWeek() {
    Date today = currentDate();
    int d = (weekday(today) - localeFirstWeekday() + 7) % 7;
    return startOfDay(addDays(today, d + 6));
}

// ---- views ----

ImagePtr ViewHelpers::convertViewToImage(const ViewPtr& view) {
    if (!view) return nullptr;
    // Pending layout is applied first, or the image could show old frames.
    view->layoutIfNeeded();
    return renderViewTree(*view, view->bounds().size, 1);
}

// ---- progress messages ----

namespace {

// The key window may be missing too, so callers still have to test the result for null.
ViewPtr orKeyWindow(const ViewPtr& view) {
    if (view) return view;
    return Window::keyWindow();
}

}  // namespace

ProgressIndicatorPtr IndicatorMessages::show(const std::string& text, const std::string& icon, const ViewPtr& view) {
    auto target = orKeyWindow(view);
    if (!target) return nullptr;
    auto p = std::make_shared<ProgressIndicator>(target);
    p->labelText = text;
    auto img = imageNamed(icon);
    p->customView = std::make_shared<ImageView>(img);
    p->mode = ProgressIndicator::Mode::CustomView;
    p->removeFromSuperViewOnHide = true;
    target->addSubview(p);
    p->show(true);
    // The hide is requested right after showing, with its delay, so the caller need not keep the
    // result.
    p->hide(true, kHideAfterSeconds);
    return p;
}

ProgressIndicatorPtr IndicatorMessages::showError(const std::string& text, const ViewPtr& view) {
    return show(text, "error.png", view);
}

ProgressIndicatorPtr IndicatorMessages::showSuccess(const std::string& text, const ViewPtr& view) {
    return show(text, "success.png", view);
}

ProgressIndicatorPtr IndicatorMessages::showMessag(const std::string& text, const ViewPtr& view) {
    auto target = orKeyWindow(view);
    if (!target) return nullptr;
    auto p = std::make_shared<ProgressIndicator>(target);
    p->labelText = text;
    p->removeFromSuperViewOnHide = true;
    // No hide is scheduled on this path: the caller needs the returned pointer to end the message,
    // and gets null when there was no view or window to put it on.
    p->dimBackground = true;
    target->addSubview(p);
    p->show(true);
    return p;
}
