#pragma once
// The pieces of a toast, shared by the base screen and the base view: the
// text frame with its pill background, and the two fades.

#include <string>
#include <vector>

#include "platform/ui/Label.h"

namespace toast {

// Tag of the layer a screen's toast lays over its view.
inline constexpr int64_t kLayerTag = 1008611;
// Identifiers the driver finds toasts by.
inline constexpr const char* kFrameId = "toast";
inline constexpr const char* kLayerId = "toastLayer";

// When the fade-out starts, and how long each fade (and its delay) takes.
inline constexpr double kShowSeconds = 1.5;
inline constexpr double kFadeSeconds = 0.3;

// The invisible text frame (alpha 0, clear text) at (20, 200), width - 40
// wide, sized to its text, holding the pill image and the visible label.
// Not yet placed: the caller centres and adds it.
plat::LabelPtr makeFrame(const std::string& text, double containerWidth);

// Whether a person can see some of the view now: in a window, drawn, within
// the window and whatever clips it, and under no screen presented over it.
// A pane scrolled away or a screen under another is out of sight.
bool inSight(const plat::View& v);

// A new toast takes the place of any showing: put up on a view in sight, the
// toasts (and their layers) in its window are taken away at once; on a view
// out of sight (or in no window), only those under that view, so a toast no
// one sees never takes away one a person is reading.
void clearShowing(plat::View& root);

// Fades in after a delay of kFadeSeconds ("HideArrow", ease-out).
void fadeIn(const plat::ViewPtr& v);
// Fades out ("ShowArrow", ease-in), then takes the view off kFadeSeconds later.
// A sheet or card (anything but a toast) takes its window's touches meanwhile.
void fadeOut(const plat::ViewPtr& v);

// The toast texts showing now under root, oldest first: from the moment a
// toast is put up (it is drawn at once) until its fade-out has run (also what
// a test reads of a screen's own view, seen or not).
std::vector<std::string> visibleTexts(plat::View& root);
std::vector<std::string> visibleTexts(const plat::ViewPtr& root);

// Of those, the toasts a person sees: on a view in sight (what the automation
// driver's `screen` reports).
std::vector<std::string> textsInSight(plat::View& root);

}  // namespace toast
