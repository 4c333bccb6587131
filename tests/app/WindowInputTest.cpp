// The real window under a real X server, the mouse pressed through the
// server as a person presses it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "SampleServer.h"
#include "platform/foundation/Value.h"
#include "support/RelayProxy.h"
#include "support/RealProgram.h"
#include "support/TempDir.h"

namespace {

using testsupport::baseEnv;
using testsupport::Running;
using testsupport::VirtualDisplay;
using testsupport::waitFor;
using testsupport::XClient;

bool hasWindowModule() {
    const std::string program = GUIDEAPP_BINARY;
    return ::access((program.substr(0, program.rfind('/')) + "/libguideapp_window.so").c_str(), F_OK) == 0;
}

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

// The points of the way to the service desk's chat and its voice button, in
// the window's points (the driver's layout is the window's).
constexpr int kChatTabX = 200, kChatTabY = 538;        // "聊天" in the tab bar
constexpr int kDeskX = 296, kDeskY = 43;               // the bar's right button on that tab
constexpr int kVoiceSwitchX = 26, kVoiceSwitchY = 545;  // the input bar's voice switch
constexpr int kRecordX = 141, kRecordY = 545;           // "按住说话"

// The driver's answer lines, parsed.
std::vector<plat::Value> answersOf(const std::string& text) {
    std::vector<plat::Value> out;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        out.push_back(plat::Value::parse(text.substr(at, nl - at)).value_or(plat::Value()));
    return out;
}

// "按住说话" held in the real window and the pointer drifting before it is let
// go, as a finger drifts: sideways as much as up or down, the press stays the
// button's (no swipe back takes the chat away) and the button answers where
// it is let go: on it the voice goes to the relay, off it the recording is
// cancelled and nothing goes.
TEST(WindowInput, AHeldVoiceButtonKeepsThePressWhicheverWayThePointerDrifts) {
    if (!hasWindowModule()) GTEST_SKIP() << "no window module in this build";
    sample::SampleServer server;
    testsupport::RelayProxy relay("http://" + server.hostPort());
    testsupport::TempDir dir;
    const std::string data = dir.path() + "/data";
    // The sample accounts' country was chosen on an earlier run.
    ASSERT_TRUE(plat::makeDirectories(data + "/Library/Preferences"));
    ASSERT_TRUE(plat::writeFileAtomically(
        data + "/Library/Preferences/defaults.json",
        R"({"AreaCode":{"shortCode":"CN","code":"86","chinese":"中国","english":"China"}})"));
    auto env = baseEnv(dir.path());
    env.push_back("GUIDEAPP_IM_SERVER_URL=" + relay.base());
    const std::vector<std::string> onServer{"--data-dir", data, "--base-url", server.hostPort()};

    // Signed in as the traveller through the driver first; the way to the
    // chat is taken there by the same points, so they are known to be right.
    {
        Running driven;
        std::vector<std::string> args{"--automation", "--clock", "manual"};
        args.insert(args.end(), onServer.begin(), onServer.end());
        driven.start(args, env, dir.path() + "/driven-err");
        auto at = [](int x, int y) {
            return R"({"cmd":"tap","x":)" + std::to_string(x) + R"(,"y":)" + std::to_string(y) + "}";
        };
        const std::vector<std::string> lines = {
            R"({"cmd":"launch"})", R"({"cmd":"scroll","class":"ScrollView","x":960,"y":0})",
            R"({"cmd":"tap","text":"立即体验"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
            R"({"cmd":"tap","tag":453})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"tap","tag":3504})",
            R"({"cmd":"type","text":"13800000000"})", R"({"cmd":"tap","tag":3505})",
            R"({"cmd":"type","text":"123456"})", R"({"cmd":"tap","tag":3506})", R"({"cmd":"idle"})",
            R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})",
            // 15: the way to the chat
            at(kChatTabX, kChatTabY), R"({"cmd":"advance","seconds":1})", at(kDeskX, kDeskY),
            R"({"cmd":"advance","seconds":1})", R"({"cmd":"idle"})", at(kVoiceSwitchX, kVoiceSwitchY),
            R"({"cmd":"advance","seconds":1})", at(kRecordX, kRecordY)};
        const auto answers = answersOf(driven.drive(lines));
        ASSERT_EQ(answers.size(), lines.size()) << driven.err();
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(answers[i]["ok"].boolValue()) << lines[i] << " -> " << answers[i].toJson();
        EXPECT_NE(answers[15]["hit"].stringValue().find("tag 452"), std::string::npos) << answers[15].toJson();
        EXPECT_NE(answers[20]["hit"].stringValue().find("styleChangeButton"), std::string::npos) << answers[20].toJson();
        EXPECT_NE(answers[22]["hit"].stringValue().find("recordButton"), std::string::npos) << answers[22].toJson();
        ::close(driven.in);
        driven.in = -1;
        ASSERT_EQ(driven.wait(), 0) << driven.err();
    }
    if (HasFailure()) return;

    VirtualDisplay display;
    if (!display.start()) GTEST_SKIP() << "no virtual display (Xvfb) here";
    env.push_back("DISPLAY=" + display.name);
    Running program;
    program.start(onServer, env, dir.path() + "/err");
    XClient x(display.name);
    ASSERT_TRUE(x.usable()) << "the X library cannot reach " << display.name;
    if (!x.canPress()) GTEST_SKIP() << "no XTest extension library here";
    Window w = 0;
    ASSERT_TRUE(waitFor([&] { return (w = x.programWindow()) != 0 && x.viewable(w); })) << program.err();
    auto region = [&](int cx, int cy, unsigned width, unsigned height) {
        return x.pixels(w, cx - int(width / 2), cy - int(height / 2), width, height);
    };
    auto click = [&](int cx, int cy) {
        x.moveTo(w, cx, cy);
        x.button(true);
        x.button(false);
    };
    // The voice button's face left of its title: its background, light at
    // rest and darker while held.
    auto voiceButton = [&] { return region(kRecordX - 56, kRecordY, 30, 16); };
    auto shows = [&](unsigned long colour) {
        const auto px = voiceButton();
        if (px.empty()) return false;
        size_t near = 0;
        for (unsigned long p : px) {
            bool close = true;
            for (int shift : {0, 8, 16})
                close = close && std::abs(int((p >> shift) & 0xff) - int((colour >> shift) & 0xff)) <= 3;
            near += close;
        }
        return near * 10 >= px.size() * 9;
    };
    auto atRest = [&] { return shows(0xf8f8f8); };
    auto held = [&] { return shows(0xd2d6dc); };

    // The first screen, signed in already ("筛选" at the top right, blue).
    auto blue = [](const std::vector<unsigned long>& px) {
        for (unsigned long p : px)
            if ((p & 0xff) > 200 && ((p >> 16) & 0xff) < 120) return true;
        return false;
    };
    std::vector<unsigned long> filter;
    ASSERT_TRUE(waitFor([&] { return blue(filter = region(kDeskX, kDeskY, 40, 24)); }))
        << "the first screen was not drawn\n" << program.err();
    // "聊天": the bar's right button becomes the service desk's.
    click(kChatTabX, kChatTabY);
    ASSERT_TRUE(waitFor([&] { return region(kDeskX, kDeskY, 40, 24) != filter; })) << program.err();
    // The desk's chat comes in over the tab bar. Its push began before the
    // first of it was drawn: a second after that, it is over on the
    // program's clock, and a press is taken again.
    const auto tabBar = region(160, 538, 320, 40);
    click(kDeskX, kDeskY);
    ASSERT_TRUE(waitFor([&] { return region(160, 538, 320, 40) != tabBar; })) << program.err();
    const auto seen = std::chrono::steady_clock::now();
    waitFor([&] { return std::chrono::steady_clock::now() - seen > std::chrono::seconds(1); });
    click(kVoiceSwitchX, kVoiceSwitchY);
    ASSERT_TRUE(waitFor(atRest)) << "no voice button\n" << program.err();

    struct Case {
        const char* what;
        int dx, dy;
        bool sent;
    };
    // The window sits at the screen's left edge: a drift off the button to
    // the left would leave the screen, so only the short one is made.
    const Case cases[] = {
        {"right 30, on the button", 30, 0, true},    {"right 200, off it", 200, 0, false},
        {"left 30, on the button", -30, 0, true},    {"down 100, off it", 0, 100, false},
        {"down 20, on the button", 0, 20, true},     {"up 100, off it", 0, -100, false},
        {"up 5, on the button", 0, -5, true},
    };
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        x.moveTo(w, kRecordX, kRecordY);
        x.button(true);
        ASSERT_TRUE(waitFor(held)) << "the press shows no held look\n" << program.err();
        // Held a second and a half, as a person talks: a voice under a second is none.
        const auto pressed = std::chrono::steady_clock::now();
        waitFor([&] { return std::chrono::steady_clock::now() - pressed > std::chrono::milliseconds(1500); });
        for (int i = 1; i <= 10; ++i) x.moveTo(w, kRecordX + c.dx * i / 10, kRecordY + c.dy * i / 10);
        // Off the button, it lets its held look go while the finger is still down.
        if (!c.sent) EXPECT_TRUE(waitFor(atRest)) << program.err();
        x.button(false);
        // At rest on the chat, which no swipe took away.
        ASSERT_TRUE(waitFor(atRest)) << program.err();
        if (c.sent) {
            ++sent;
            EXPECT_TRUE(waitFor([&] { return relay.requestsTo("/im/send").size() >= sent; })) << "no voice went";
            const auto sends = relay.requestsTo("/im/send");
            ASSERT_EQ(sends.size(), sent) << "a cancelled one went";
            const auto body = plat::Value::parse(sends.back().body).value_or(plat::Value());
            EXPECT_EQ(body["message"]["bodies"][0]["kind"].intValue(), 5) << sends.back().body;
        }
    }
    ::kill(program.pid, SIGTERM);
    EXPECT_EQ(program.wait(), 0) << program.err();
    EXPECT_EQ(relay.requestsTo("/im/send").size(), sent) << "only the voices let go on the button went";
}

}  // namespace
