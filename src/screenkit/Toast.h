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

// Fades in after a delay of kFadeSeconds ("HideArrow", ease-out).
void fadeIn(const plat::ViewPtr& v);
// Fades out ("ShowArrow", ease-in), then takes the view off kFadeSeconds later.
void fadeOut(const plat::ViewPtr& v);

// The toast texts a person sees now under root, oldest first (also what the
// automation driver's toast finder reports: pass this for a Window&).
std::vector<std::string> visibleTexts(plat::View& root);
std::vector<std::string> visibleTexts(const plat::ViewPtr& root);

}  // namespace toast
