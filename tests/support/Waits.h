#pragma once
// How long a test waits on something outside the manual clock (a page in the
// web engine, a server, another process) before it gives up. The wait ends as
// soon as its condition holds: these bounds only have to outlast a loaded
// machine, where a page that loads in one second alone can take thirty.

#include <chrono>

namespace testsupport {
// A page in the real engine to load or a script in it to answer.
constexpr double kPageWait = 120;
// A loopback server or another program to answer.
constexpr double kServerWait = 60;
// The quiet a server a test starts allows a connection before closing it,
// where that limit is not what the test is about: longer than any test may
// run, so a connection a test holds open while a loaded machine crawls
// through its other steps is never let go for it.
constexpr std::chrono::hours kLongIdle{1};
}  // namespace testsupport
