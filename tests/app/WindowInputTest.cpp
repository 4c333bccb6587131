// The real window under a real X server, the mouse pressed through the
// server as a person presses it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/RealProgram.h"
#include "support/TempDir.h"

namespace {

using testsupport::baseEnv;
using testsupport::Running;
using testsupport::VirtualDisplay;
using testsupport::waitFor;
using testsupport::XClient;

// A press held on a control, the window hidden while it is held (as
// minimising does), the button let go while it is hidden and the window shown
// again: the X server counts the button up, SDL still counts it down. The next
// press, with the pointer kept still, is an ordinary press: the control shows
// it held while the button is down, not only once it is let go.
TEST(WindowInput, TheFirstPressAfterTheWindowCameBackIsHeldWhileTheButtonIsDown) {
    if (::access((std::string(GUIDEAPP_BINARY).substr(0, std::string(GUIDEAPP_BINARY).rfind('/')) +
                  "/libguideapp_window.so").c_str(), F_OK) != 0)
        GTEST_SKIP() << "no window module in this build";
    testsupport::TempDir dir;
    const std::string data = dir.path() + "/data";
    // The welcome pages were seen on an earlier run.
    ASSERT_TRUE(plat::makeDirectories(data + "/Library/Preferences"));
    ASSERT_TRUE(plat::writeFileAtomically(data + "/Library/Preferences/defaults.json",
                                          R"({"Welcome":"Welcome"})"));
    VirtualDisplay display;
    if (!display.start()) GTEST_SKIP() << "no virtual display (Xvfb) here";
    auto env = baseEnv(dir.path());
    env.push_back("DISPLAY=" + display.name);
    Running program;
    program.start({"--data-dir", data}, env, dir.path() + "/err");
    XClient x(display.name);
    ASSERT_TRUE(x.usable()) << "the X library cannot reach " << display.name;
    if (!x.canPress()) GTEST_SKIP() << "no XTest extension library here";
    Window w = 0;
    ASSERT_TRUE(waitFor([&] { return (w = x.programWindow()) != 0 && x.viewable(w); })) << program.err();

    // "筛选" at the top right of the first screen: its title fades while held.
    const int cx = 290, cy = 43;
    auto title = [&] { return x.pixels(w, cx - 20, cy - 12, 40, 24); };
    auto blue = [](const std::vector<unsigned long>& px) {
        for (unsigned long p : px)
            if ((p & 0xff) > 200 && ((p >> 16) & 0xff) < 120) return true;
        return false;
    };
    std::vector<unsigned long> rest;
    ASSERT_TRUE(waitFor([&] { return blue(rest = title()); })) << "the first screen was not drawn\n" << program.err();
    x.moveTo(w, cx, cy);
    auto held = [&] {
        auto now = title();
        return !now.empty() && now != rest;
    };

    // Held, hidden, let go while hidden, shown again.
    x.button(true);
    ASSERT_TRUE(waitFor(held)) << "a press shows no held look";
    x.hide(w);
    x.button(false);
    x.show(w);
    // Drawn again as it was: the window took its return before the next press.
    ASSERT_TRUE(waitFor([&] { return x.viewable(w) && title() == rest; })) << program.err();

    x.button(true);
    EXPECT_TRUE(waitFor(held)) << "the press after the return reached the program only at its release";
    x.button(false);
    ::kill(program.pid, SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.err();
}

}  // namespace
