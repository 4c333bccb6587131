#pragma once

#include <string>

#include "screenkit/YTBaseViewController.h"

namespace earlier::guidemenu {

// The header of the menu and the policy page: greeting band over a strip.
double addHeader(YTBaseViewController& screen, const std::string& text, int lines);

}  // namespace earlier::guidemenu
