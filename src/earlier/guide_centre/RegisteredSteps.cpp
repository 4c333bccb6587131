/*
 * Opens a screen by its class name, so that the caller needs no header of that screen. The
 * directory makes the screen, and the caller's navigation controller pushes it.
 */
#include "earlier/guide_centre/RegisteredSteps.h"

#include <memory>
#include <string>

#include "platform/automation/ScreenDirectory.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ViewController.h"

using namespace plat;

namespace earlier {

// Null inputs are passed on as an empty object. True means the screen was made; without a
// navigation controller it is dropped unpushed and the result is still true.
bool pushRegistered(ViewController& from, const std::string& className, const Value& inputs) {
    std::string error;
    auto screen = ScreenDirectory::make(className, inputs.isNull() ? Value::object() : inputs, error);
    if (!screen) {
        std::fprintf(stderr, "guide centre: %s is not available (%s)\n", className.c_str(), error.c_str());
        return false;
    }
    if (auto nav = from.navigationController()) nav->pushViewController(screen, true);
    return true;
}

}  // namespace earlier
