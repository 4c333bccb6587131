#pragma once

#include <string>

#include "screenkit/YTBaseViewController.h"

namespace earlier::guidemenu {

// The header of the menu and the policy page: greeting band over a strip.
// The words' band starts `bandLeft` in from the header's left edge and ends 102 short of its right.
double addHeader(YTBaseViewController& screen, const std::string& text, int lines, double bandLeft);

}  // namespace earlier::guidemenu
