#pragma once
// Screens the driver can open by class name: those no code path of the program
// pushes. Each area registers a maker that builds its screen from the inputs it
// takes (records as JSON); the driver's "open" pushes the result.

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

    static void add(const std::string& className, Maker maker);
    // Null with error set when no maker has that name or it refused.
    static std::shared_ptr<ViewController> make(const std::string& className, const Value& inputs,
                                                std::string& error);
    static std::vector<std::string> names();
};

}  // namespace plat
