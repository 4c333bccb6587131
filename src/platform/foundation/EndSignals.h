#pragma once
// SIGINT (Ctrl+C), SIGTERM (kill) and SIGHUP (the terminal that started it
// closed) as a request that the program end as it does when its window closes. The handler only notes the request and writes
// a byte to a pipe, all a handler may do safely; a thread of its own turns
// that into one call on the main run loop, where the program ends its run and
// the application is told it terminates. A second signal while that end is
// under way ends the process at once, as a second Ctrl+C does elsewhere.

#include <functional>

namespace plat::endsignals {

// Installs the handlers, once for the process; onEnd runs on the main run
// loop, once, after the first signal. False when they could not be installed
// (the signals then end the process as they would by default).
bool install(std::function<void()> onEnd);
// Whether a signal asked for the end; any thread.
bool requested();

}  // namespace plat::endsignals
