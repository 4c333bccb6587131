#pragma once

#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace earlier::roadparts {

std::string text(const plat::Value& v);

plat::LabelPtr whiteLabel(plat::View& parent, plat::Rect frame, const std::string& t, double size);

// The guide's round avatar over the bar's bottom edge, and the name below.
double addGuideHead(plat::ScrollView& scroll, const plat::Value& guide, double W);

// A speech box with its text inset 20 left and right, 10 top and bottom.
plat::ViewPtr speechBox(plat::View& parent, plat::Rect frame, const std::string& picture, const std::string& t);

void push(plat::ViewController& from, const plat::ViewControllerPtr& vc);

// A screen another area builds, when that area has made it known.
plat::ViewControllerPtr neighbour(const std::string& cls, const plat::Value& inputs);

}  // namespace earlier::roadparts
