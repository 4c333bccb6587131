#pragma once

#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace earlier::payout {

plat::LabelPtr heading(double y, double W, const std::string& text);

plat::ViewPtr box(double y, double W, double h);

// The Alipay binding rules, shown under both Alipay pages.
const char* rulesText();

plat::ViewPtr rulesBox(double y, double W);

plat::ButtonPtr wideButton(double y, double W, const std::string& title);

}  // namespace earlier::payout
