#pragma once
// Small additions every first-generation screen and text may use: closing the
// keyboard with a tap anywhere on a screen, a test for Chinese text, a colour
// from hexadecimal text and the bundle picture of a name.

#include <memory>
#include <string>
#include <string_view>

#include "platform/media/Image.h"
#include "platform/ui/Color.h"
#include "platform/ui/ViewController.h"

namespace earlier {

// What every screen may do to close the keyboard with a tap anywhere on it.
namespace DismissKeyboard {

// While the keyboard shows, a tap anywhere on the screen's view ends editing;
// while it is down, taps reach the view's controls as usual. Each call adds
// another recogniser and pair of observations; the observations go with the screen.
void setupForDismissKeyboard(const plat::ViewControllerPtr& screen);

// The recogniser's action: the screen's view ends editing, forced, so the
// field that has the keyboard gives it up.
void tapAnywhereToDismissKeyboard(plat::ViewController& screen);

}  // namespace DismissKeyboard

// One or more characters, each U+4E00 to U+9FA5, and nothing else.
bool isChinese(std::string_view text);

// "RRGGBB", "#RRGGBB" or "0xRRGGBB" (any blanks and line breaks around, any case) with that alpha;
// clear for anything else, a channel that is not hexadecimal included.
plat::Color htmlColorWithAlpha(std::string_view text, double alpha);

// The bundle picture of that name, or null.
plat::ImagePtr Image(const std::string& name);

}  // namespace earlier
