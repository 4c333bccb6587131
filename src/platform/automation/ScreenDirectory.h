#pragma once
// Screens the driver can open by class name: those no code path of the program
// pushes. Each area registers a maker that builds its screen from the inputs it
// takes (records as JSON); the driver's "open" shows the result the way the
// screen is meant to be shown: pushed onto the stack in front, or presented.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace plat {

class ViewController;

class ScreenDirectory {
public:
    // Builds the screen from its inputs; null with error set when the inputs
    // cannot make one.
    using Maker = std::function<std::shared_ptr<ViewController>(const Value& inputs, std::string& error)>;

    enum class Shown {
        Pushed,              // onto the navigation stack in front
        Presented,           // modally, on its own (its way out dismisses it)
        PresentedInOwnStack  // modally, as the root of a new stack without a bar
    };

    static void add(const std::string& className, Maker maker, Shown shown = Shown::Pushed);
    // How the screen of that name is shown (Pushed when unknown).
    static Shown shownAs(const std::string& className);
    // Null with error set when no maker has that name or it refused.
    static std::shared_ptr<ViewController> make(const std::string& className, const Value& inputs,
                                                std::string& error);
    static std::vector<std::string> names();
};

}  // namespace plat
