#pragma once
// The driver as JSON lines: one command object a line ({"cmd": "tap", "text":
// "OK"}), one answer object a line, in order. Every answer has "ok"; a
// failure adds "error" and the next line is read as usual.

#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

#include "platform/automation/Driver.h"
#include "platform/foundation/Value.h"

namespace plat {

class JsonProtocol {
public:
    // Starts the application; false with a reason when it cannot.
    using Launcher = std::function<bool(std::string& error)>;
    // Plays the other side of an outside service; gets the whole command and
    // answers fields to add ("ok": false with "error" for a failure).
    using ServiceHandler = std::function<Value(const Value& command)>;

    explicit JsonProtocol(Driver driver = Driver());

    void setLauncher(Launcher l) { launcher_ = std::move(l); }
    void registerService(const std::string& name, ServiceHandler h) { services_[name] = std::move(h); }

    // One command to its answer.
    Value handle(const Value& command);
    // One line of input to one line of answer (no newline).
    std::string handleLine(std::string_view line);
    // Reads lines until end of input, answering each and flushing, or until
    // the ending check (setEndCheck) holds between lines; the line read
    // after that is left unanswered.
    void run(std::istream& in, std::ostream& out);
    // Asked on the main thread while the run waits for a line.
    void setEndCheck(std::function<bool()> ending) { ending_ = std::move(ending); }

    Driver& driver() { return driver_; }

    // The commands and their arguments, for --help.
    static std::string commandHelp();

private:
    Value dispatch(const std::string& cmd, const Value& c);
    Driver driver_;
    Launcher launcher_;
    std::function<bool()> ending_;
    std::map<std::string, ServiceHandler> services_;
};

}  // namespace plat
