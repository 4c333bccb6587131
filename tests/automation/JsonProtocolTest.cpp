/*
 * Feeds JSON command lines to a JsonProtocol inside the test process and checks both the answer
 * and what the command did to views, observers, services and the clock. Most tests go through the
 * fixture's ask(), which hands over one line and parses the one answer; the last two call run()
 * with whole streams instead. Views hang under the fixture's root controller so that commands can
 * find them. The main run loop, the shared ShareClient and the default NotificationCenter outlive
 * a test, so a test that changes one of them puts it back before it ends.
 */
#include "platform/automation/JsonProtocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/services/ShareClient.h"
#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "support/Waits.h"
#include "ui/UiFixture.h"

using namespace plat;

namespace {

class JsonProtocolTest : public uitest::UiFixture {
protected:
    void SetUp() override {
        // The base set-up runs first, because the window used below belongs to the base fixture.
        UiFixture::SetUp();
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
    }
    // An answer that is not JSON comes back as a default Value, so the caller's expectations judge
    // it and no empty optional is dereferenced.
    Value ask(const std::string& line) {
        auto a = Value::parse(protocol.handleLine(line));
        return a ? *a : Value();
    }
    ViewControllerPtr root;
    // GoogleTest builds a new fixture object for each test, so services and launchers registered
    // on this member do not carry over to the next one.
    JsonProtocol protocol;
};

TEST_F(JsonProtocolTest, ServicesAnswerThroughTheirHandlers) {
    Value seen;
    // The handler is given the whole command, not only the event, which is how "code" can be read
    // back from seen below.
    protocol.registerService("alipay", [&](const Value& c) {
        seen = c;
        if (c["event"].stringValue() != "result") return Value::object({{"ok", false}, {"error", "unknown event"}});
        return Value::object({{"status", "9000"}});
    });
    Value a = ask(R"({"cmd":"service","name":"alipay","event":"result","code":"9000"})");
    // The handler's success answer holds only "status"; the protocol adds the "ok". The refusal
    // further down sets "ok" to false itself, and that value has to survive.
    EXPECT_TRUE(a["ok"].boolValue());
    EXPECT_EQ(a["status"].stringValue(), "9000");
    EXPECT_EQ(seen["code"].stringValue(), "9000");

    Value bad = ask(R"({"cmd":"service","name":"alipay","event":"refund"})");
    EXPECT_FALSE(bad["ok"].boolValue());
    EXPECT_EQ(bad["error"].stringValue(), "unknown event");
    EXPECT_NE(ask(R"({"cmd":"service","name":"wechat"})")["error"].stringValue().find("unknown service"),
              std::string::npos);
}

// A share chosen on the sheet answers with what its target received; a
// cancelled one with nothing.
TEST_F(JsonProtocolTest, ShareAnswersWithWhatTheChosenTargetReceived) {
    auto& client = ShareClient::shared();
    // The client is one shared object, so it is reset before use as well as at the end; shares or
    // apps left by another test would change which share the command answers.
    client.resetForTests();
    client.registerApp("key", {SharePlatform::SinaWeibo, SharePlatform::WechatSession});
    ShareParams params;
    params.all = {"text", "http://img/a.jpg", "http://page", "title"};
    params.setContent(SharePlatform::SinaWeibo, {"http://page text", "http://img/a.jpg", "http://page", "title"});
    client.share(SharePlatform::Sheet, params);
    // The target is named by its title on the sheet, while the answer names the platform by its
    // identifier, "sinaweibo".
    Value a = ask(R"({"cmd":"share","target":"新浪微博"})");
    EXPECT_TRUE(a["ok"].boolValue()) << a.toJson();
    EXPECT_EQ(a["received"], Value::object({{"platform", "sinaweibo"},
                                            {"text", "http://page text"},
                                            {"image", "http://img/a.jpg"},
                                            {"url", "http://page"},
                                            {"title", "title"}}));
    client.share(SharePlatform::Sheet, params);
    a = ask(R"({"cmd":"share","target":"取消"})");
    EXPECT_TRUE(a["ok"].boolValue());
    EXPECT_FALSE(a.has("received"));
    // Gives work queued on the main run loop a turn before the client is reset.
    RunLoop::main().runOnce();
    client.resetForTests();
}

TEST_F(JsonProtocolTest, PostHandsItsObjectAndUserInfoToTheObservers) {
    std::vector<Notification> heard;
    // The pointer serves as the observer's identity: the same address is passed to removeObserver
    // at the end.
    auto owner = std::make_shared<int>(0);
    NotificationCenter::defaultCenter().addObserver(owner, "SomethingHappened",
                                                    [&](const Notification& n) { heard.push_back(n); });
    EXPECT_TRUE(ask(R"({"cmd":"post","name":"SomethingHappened","object":"group_1","userInfo":{"n":2}})")["ok"].boolValue());
    EXPECT_TRUE(ask(R"({"cmd":"post","name":"SomethingHappened"})")["ok"].boolValue());
    // The run loop is not turned between the commands and this check, so both posts must have
    // reached the observer by the time they were answered.
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].object.stringValue(), "group_1");
    EXPECT_EQ(heard[0].userInfo["n"].intValue(), 2);
    EXPECT_TRUE(heard[1].object.isNull());
    for (const char* bad : {R"({"cmd":"post"})", R"({"cmd":"post","name":""})", R"({"cmd":"post","name":7})"})
        EXPECT_EQ(ask(bad)["error"].stringValue(), "post needs \"name\"") << bad;
    // The count is still two: a missing, empty or non-string name is refused before anything is
    // posted.
    EXPECT_EQ(heard.size(), 2u);
    // The center outlives this test while the callback refers to the local vector, so the
    // registration must go before the vector does.
    NotificationCenter::defaultCenter().removeObserver(owner.get());
}

// For "type" and "paste" the "text" key is what gets entered, so it cannot also pick the target as
// it does for "tap"; the placeholder or id does that.
TEST_F(JsonProtocolTest, TypeTakesItsTargetFromTheOtherKeys) {
    auto field = std::make_shared<TextField>(Rect{{10, 10}, {200, 30}});
    field->placeholder = "昵称";
    root->view()->addSubview(field);

    Value a = ask(R"({"cmd":"type","text":"小明","placeholder":"昵称"})");
    EXPECT_TRUE(a["ok"].boolValue()) << a.toJson();
    // Counts characters, not bytes: "小明" is two characters but six bytes in UTF-8.
    EXPECT_EQ(a["accepted"].intValue(), 2);
    EXPECT_EQ(field->text(), "小明");
    // A target that matches nothing is an error. The text must not land in the only field there
    // is, as the unchanged content below shows.
    EXPECT_EQ(ask(R"({"cmd":"paste","text":"!","id":"none"})")["ok"].boolValue(), false);
    EXPECT_EQ(field->text(), "小明");
}

TEST_F(JsonProtocolTest, LaunchReportsTheLaunchersFailure) {
    EXPECT_EQ(ask(R"({"cmd":"launch"})")["error"].stringValue(), "no launcher");
    // A launcher reports failure by returning false and filling the string, which becomes the
    // answer's "error" word for word.
    protocol.setLauncher([](std::string& e) {
        e = "no server";
        return false;
    });
    EXPECT_EQ(ask(R"({"cmd":"launch"})")["error"].stringValue(), "no server");
}

// Numbers beyond what a command can mean are refused by name, never cut to
// fit: 4294967296 must not become index 0.
TEST_F(JsonProtocolTest, OutOfRangeNumbersAreRefused) {
    auto button = std::make_shared<Button>(Rect{{10, 10}, {100, 40}});
    button->setTitle("确定");
    // Title and tag make the button a valid target for the tap cases that name one, so only the
    // bad number can be the reason for their refusal.
    button->setTag(3);
    int taps = 0;
    button->addTarget([&](const ViewPtr&) { ++taps; }, TouchUpInside);
    root->view()->addSubview(button);
    auto field = std::make_shared<TextField>(Rect{{10, 60}, {200, 30}});
    field->placeholder = "昵称";
    root->view()->addSubview(field);

    struct Case {
        std::string line;
        std::string errorHas;
    };
    // The values sit at different limits: 2147483648 is one more than a 32-bit int holds, 1e19 is
    // beyond a signed 64-bit integer (about 9.2e18), and 0.5 and "0" are not whole numbers at all.
    // The message must name the key at fault.
    const std::vector<Case> cases = {
        {R"({"cmd":"tap","text":"确定","index":4294967296})", "\"index\" is out of range"},
        {R"({"cmd":"tap","text":"确定","index":2147483648})", "\"index\" is out of range"},
        {R"({"cmd":"tap","text":"确定","index":1e19})", "\"index\" is out of range"},
        {R"({"cmd":"tap","text":"确定","index":-1})", "\"index\" is out of range"},
        {R"({"cmd":"tap","text":"确定","index":0.5})", "\"index\" must be a whole number"},
        {R"({"cmd":"tap","text":"确定","index":"0"})", "\"index\" must be a whole number"},
        {R"({"cmd":"tap","tag":1e30})", "\"tag\" is out of range"},
        {R"({"cmd":"tap","tag":-1e19})", "\"tag\" is out of range"},
        {R"({"cmd":"tree","tag":3,"index":4294967296})", "\"index\" is out of range"},
        {R"({"cmd":"type","text":"a","placeholder":"昵称","index":4294967296})", "\"index\" is out of range"},
        {R"({"cmd":"alert","index":4294967296})", "\"index\" is out of range"},
        {R"({"cmd":"advance","seconds":1e19})", "\"seconds\" is out of range"},
        {R"({"cmd":"advance","seconds":1e300})", "\"seconds\" is out of range"},
        {R"({"cmd":"scroll","class":"View","x":1e300,"y":0})", "\"x\" and \"y\""},
        {R"({"cmd":"tap","x":1e300,"y":10})", "\"x\" and \"y\""},
        {R"({"cmd":"tap","x":10})", "\"x\" and \"y\""},
        {R"({"cmd":"idle","timeout":-1})", "\"timeout\""},
        {R"({"cmd":"service","name":"chat","event":"loginFails","code":4294967296})", "\"code\" is out of range"},
        {R"({"cmd":"service","name":"chat","event":"deliver","kind":5,"duration":1e19})", "\"duration\" is out of range"},
    };
    // Stays at zero only if "code" and "duration" are checked before the command is handed to the
    // service.
    int serviceCalls = 0;
    protocol.registerService("chat", [&](const Value&) {
        ++serviceCalls;
        return Value::object({{"ok", true}});
    });
    // Compared exactly afterwards: a refused "advance" must not move the clock at all, not even by
    // a clamped amount.
    const double before = clock->now();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Value a = ask(c.line);
        EXPECT_FALSE(a["ok"].boolValue());
        EXPECT_NE(a["error"].stringValue().find(c.errorHas), std::string::npos) << a.toJson();
    }
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(serviceCalls, 0);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(clock->now(), before);

    // In range they work.
    EXPECT_TRUE(ask(R"({"cmd":"tap","text":"确定","index":0})")["ok"].boolValue());
    EXPECT_TRUE(ask(R"({"cmd":"tap","tag":3})")["ok"].boolValue());
    EXPECT_TRUE(ask(R"({"cmd":"advance","seconds":86400})")["ok"].boolValue());
    // One tap by title with index 0 and one by tag, both on the same button.
    EXPECT_EQ(taps, 2);
}

TEST_F(JsonProtocolTest, TapAtAPointAndRefusedTapsNameWhatWouldBeHit) {
    auto button = std::make_shared<Button>(Rect{{10, 10}, {100, 40}});
    button->setTitle("确定");
    int taps = 0;
    button->addTarget([&](const ViewPtr&) { ++taps; }, TouchUpInside);
    root->view()->addSubview(button);

    // The button covers x 10 to 110 and y 10 to 50, so the point (20, 20) falls inside it.
    Value at = ask(R"({"cmd":"tap","x":20,"y":20})");
    EXPECT_TRUE(at["ok"].boolValue()) << at.toJson();
    EXPECT_EQ(at["hit"].stringValue(), "Button \"确定\"");
    EXPECT_EQ(taps, 1);

    // Added after the button and covering the whole area, the veil lies on top and takes the
    // touch. A tap by name is then refused instead of being forced through: "hit" names the view
    // in the way, "target" the one asked for, and the tap count stays at one.
    auto veil = std::make_shared<View>(Rect{{0, 0}, {320, 568}});
    veil->setTag(1001);
    root->view()->addSubview(veil);
    Value refused = ask(R"({"cmd":"tap","text":"确定"})");
    EXPECT_FALSE(refused["ok"].boolValue());
    EXPECT_EQ(refused["hit"].stringValue(), "View tag 1001");
    EXPECT_EQ(refused["target"].stringValue(), "Button \"确定\"");
    EXPECT_NE(refused["error"].stringValue().find("would be taken by View tag 1001"), std::string::npos);
    EXPECT_EQ(taps, 1);
}

TEST_F(JsonProtocolTest, SecureFieldsAnswerMasked) {
    auto field = std::make_shared<TextField>(Rect{{10, 60}, {200, 30}});
    field->placeholder = "密码";
    field->secureTextEntry = true;
    root->view()->addSubview(field);
    Value typed = ask(R"({"cmd":"type","text":"secret1","placeholder":"密码"})");
    EXPECT_TRUE(typed["ok"].boolValue());
    // One bullet for each of the seven characters of "secret1". The same mask is expected from the
    // tree, while the field itself keeps the real text.
    EXPECT_EQ(typed["text"].stringValue(), "\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    Value tree = ask(R"({"cmd":"tree"})");
    EXPECT_EQ(tree.toJson().find("secret1"), std::string::npos);
    EXPECT_EQ(ask(R"({"cmd":"tree","placeholder":"密码"})")["tree"]["text"].stringValue(),
              "\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    EXPECT_EQ(field->text(), "secret1");
}

TEST_F(JsonProtocolTest, HelpNamesEveryCommand) {
    std::string help = JsonProtocol::commandHelp();
    // Each command is sent bare, without arguments. An answer such as a missing key is fine here;
    // only "unknown command" counts as a failure.
    for (const char* cmd : {"launch", "tap", "type", "paste", "scroll", "alert", "advance", "idle", "screen", "tree",
                            "defaults", "web", "screenshot", "service", "drag", "hold", "wheel", "key", "pick", "share",
                            "open", "post", "background", "foreground"}) {
        SCOPED_TRACE(cmd);
        // The two spaces before and the one after make this match a command's own entry in the
        // list, not the same letters inside a longer word or a sentence.
        EXPECT_NE(help.find(std::string("  ") + cmd + " "), std::string::npos);
        // And each is a command the protocol knows ("defaults" would read the real store).
        if (std::string(cmd) != "defaults")
            EXPECT_EQ(ask(std::string(R"({"cmd":")") + cmd + "\"}")["error"].stringValue().find("unknown command"),
                  std::string::npos);
    }
}

TEST_F(JsonProtocolTest, FingerAndKeyCommandsCheckWhatTheyAreGiven) {
    auto list = std::make_shared<ScrollView>(Rect{0, 0, 320, 568});
    // With 2000 points of content in a 568 point view the offset can reach 1432. The cases below
    // add up to 1268, so the bottom edge never cuts a movement short and the final sum stays
    // exact.
    list->setContentSize({320, 2000});
    list->accessibilityIdentifier = "list";
    root->view()->addSubview(list);
    struct Case {
        const char* line;
        const char* errorHas;  // empty: ok
    };
    // The cases run in order against the same list and their scrolling adds up, so adding,
    // removing or changing a row that scrolls also changes the total checked at the end.
    const Case cases[] = {
        {R"({"cmd":"drag","x":160,"y":400,"by":{"x":0,"y":-300},"duration":2})", ""},
        {R"({"cmd":"drag","from":{"x":160,"y":400},"to":{"x":160,"y":100},"duration":2})", ""},
        {R"({"cmd":"drag","id":"list","by":{"x":0,"y":-100},"duration":2})", ""},
        {R"({"cmd":"drag","x":160,"y":400})", "needs \"to\" or \"by\""},
        {R"({"cmd":"drag","x":160,"y":400,"to":{"x":"a"}})", "\"to\" must be"},
        {R"({"cmd":"drag","x":160,"y":400,"by":{"x":0,"y":1},"duration":-1})", "0 to 60 seconds"},
        {R"({"cmd":"drag","from":{"x":900,"y":1},"by":{"x":0,"y":1}})", "off screen"},
        {R"({"cmd":"drag","by":{"x":0,"y":1}})", "needs a target or numbers"},
        {R"({"cmd":"hold","x":160,"y":300,"seconds":"long"})", "must be a number"},
        {R"({"cmd":"hold","x":160,"y":300,"seconds":0.6,"by":{"x":0,"y":-5}})", ""},
        {R"({"cmd":"wheel","x":160,"y":300,"dy":40})", ""},
        {R"({"cmd":"wheel","x":160,"y":300,"dy":1e300})", "numbers of points"},
        {R"({"cmd":"wheel","x":160,"y":300,"dy":-40,"ctrl":"yes"})", "\"ctrl\" must be true or false"},
        {R"({"cmd":"wheel","x":160,"y":300,"dy":-40,"ctrl":true})", "nothing under the pointer zooms"},
        {R"({"cmd":"wheel","x":900,"y":300,"dy":-40,"ctrl":true})", "off screen"},
        {R"({"cmd":"key","key":"PageDown"})", ""},
        {R"({"cmd":"key"})", "Backspace, Delete"},
        {R"({"cmd":"key","key":"F13"})", "unknown key"},
        {R"({"cmd":"key","key":"Backspace"})", "no field has the keyboard"},
        {R"({"cmd":"pick","file":"/nowhere.jpg"})", "no photo library is shown"},
        {R"({"cmd":"pick"})", "needs \"file\""},
        {R"({"cmd":"share","target":"复制链接"})", "no share is open"},
        {R"({"cmd":"share"})", "needs \"target\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Value a = ask(c.line);
        // An empty errorHas starts with the terminating zero, which marks a case that must
        // succeed.
        if (!*c.errorHas) {
            EXPECT_TRUE(a["ok"].boolValue()) << a.toJson();
        } else {
            EXPECT_FALSE(a["ok"].boolValue());
            EXPECT_NE(a["error"].stringValue().find(c.errorHas), std::string::npos) << a.toJson();
        }
    }
    // 300 + 300 + 100 points dragged slowly, one notch of the wheel, one page down (568 - 40).
    EXPECT_EQ(list->contentOffset().y, 700 + 40 + 528);
}

TEST_F(JsonProtocolTest, RunAnswersOneLinePerLine) {
    // The first line ends in a carriage return and a newline, the second is malformed. The first
    // must still parse, and the second must get its own answer without ending the loop.
    std::istringstream in("{\"cmd\":\"screen\"}\r\n{oops\n{\"cmd\":\"advance\",\"seconds\":1}\n");
    std::ostringstream out;
    protocol.run(in, out);
    // These twelve characters also fix the layout: "ok" comes first and another key follows it.
    EXPECT_EQ(out.str().substr(0, 12), "{\"ok\":true,\"");
    std::istringstream answers(out.str());
    std::string line;
    std::vector<bool> oks;
    while (std::getline(answers, line)) oks.push_back((*Value::parse(line))["ok"].boolValue());
    EXPECT_EQ(oks, (std::vector<bool>{true, false, true}));
}

// Input that holds its one line back until let in (or five seconds pass).
class GatedInput : public std::streambuf {
public:
    void letIn() {
        // The flag changes under the mutex that the waiting reader holds while testing it, so the
        // wake-up cannot slip in between its test and its sleep.
        std::lock_guard lock(mu_);
        open_ = true;
        cv_.notify_all();
    }
    bool letInBeforeReading() const { return inTime_; }

protected:
    // The stream calls this when it has no characters left. The first call blocks until the gate
    // opens or the time runs out, then hands over the line either way, so a failing test ends
    // instead of hanging. The second call reports the end of input, which lets run() return.
    int_type underflow() override {
        if (given_) return traits_type::eof();
        std::unique_lock lock(mu_);
        // Takes the predicate's final value: true if the gate opened in time, at once if it was
        // already open, and false if the wait ran out.
        inTime_ = cv_.wait_for(lock, std::chrono::seconds(int(testsupport::kServerWait)), [&] { return open_; });
        given_ = true;
        // The stream reads straight from line_, so the string must stay unchanged and alive while
        // the buffer is in use.
        setg(line_.data(), line_.data(), line_.data() + line_.size());
        return traits_type::to_int_type(*gptr());
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false, given_ = false, inTime_ = false;
    std::string line_ = "{\"cmd\":\"screen\"}\n";
};

TEST_F(JsonProtocolTest, TimersFallingDueBetweenCommandsFireOnTheSteadyClock) {
    // The timer below has to fall due as real time passes, with no "advance" command. The main run
    // loop is shared, so the fixture's clock is set again after run() returns.
    RunLoop::main().setClock(std::make_shared<SteadyClock>());
    GatedInput gate;
    bool fired = false;
    // Nothing is asked while the timer falls due: it fires all the same.
    RunLoop::main().after(0.02, [&] {
        fired = true;
        gate.letIn();
    });
    std::istream in(&gate);
    std::ostringstream out;
    protocol.run(in, out);
    RunLoop::main().setClock(clock);
    EXPECT_TRUE(fired);
    // The check on fired alone would also pass if the timer ran late, after the line was handed
    // over; this one requires that it ran while the reader was still held back.
    EXPECT_TRUE(gate.letInBeforeReading()) << "the timer fired only once a command came";
    EXPECT_EQ(out.str().substr(0, 12), "{\"ok\":true,\"");
}

}  // namespace
