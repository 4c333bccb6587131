#pragma once

#include <string>

#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"

namespace earlier {

// Opens a screen of another area by class name when it is known to the
// driver's directory; false when it is not there (yet).
bool pushRegistered(plat::ViewController& from, const std::string& className, const plat::Value& inputs = {});

}  // namespace earlier
