/*
 * Exercises Driver against a live view tree: finding views, tapping, typing, pasting, scrolling,
 * pressing alert buttons, moving the clock, and reporting or opening screens. A typical test lays
 * views under the home view of a fresh root controller, acts through Driver, then checks both the
 * returned result and its effect on the views, delegates or counters. Failed actions are checked
 * as closely as good ones: the error must give the reason, and the views must be left alone.
 * Timers and delayed effects are reached by advancing the clock, not by waiting. The toast finder
 * is set through a static call, so the test that sets it also clears it.
 */
#include "platform/automation/Driver.h"
#include "platform/automation/ScreenDirectory.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/foundation/Text.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "ui/UiFixture.h"

using namespace plat;

namespace {

// A controller whose class name the test picks, so that the names listed by driver.screen() can be
// checked without a separate class for each screen.
class NamedScreen : public ViewController {
public:
    explicit NamedScreen(std::string name) : name_(std::move(name)) {}
    std::string className() const override { return name_; }

private:
    std::string name_;
};

// Works for view types that can be built from a Rect. The frame is in the parent's coordinates,
// and a view added later lies in front of its earlier siblings, which the veil cases rely on.
template <class T>
std::shared_ptr<T> add(const ViewPtr& parent, Rect frame) {
    auto v = std::make_shared<T>(frame);
    parent->addSubview(v);
    return v;
}

class DriverTest : public uitest::UiFixture {
protected:
    // The base SetUp has to come first, because the window used here belongs to the fixture. The
    // tests then add their views to home.
    void SetUp() override {
        UiFixture::SetUp();
        root = std::make_shared<NamedScreen>("HomeScreen");
        window->setRootViewController(root);
        home = root->view();
    }
    std::shared_ptr<NamedScreen> root;
    ViewPtr home;
    Driver driver;
};

TEST_F(DriverTest, FindsVisibleViewsByEveryKindOfQuery) {
    auto title = add<Label>(home, {{10, 10}, {100, 20}});
    title->setText("订单");
    auto button = add<Button>(home, {{10, 40}, {100, 30}});
    button->setTitle("订单");
    button->titleLabel();  // its own label repeats the title and must not count twice
    button->setTag(42);
    auto field = add<TextField>(home, {{10, 80}, {200, 30}});
    field->placeholder = "请输入手机号";
    field->setText("138");
    field->accessibilityIdentifier = "phone";
    auto hidden = add<Label>(home, {{10, 120}, {100, 20}});
    hidden->setText("订单");
    hidden->setHidden(true);
    auto faded = add<Label>(home, {{10, 150}, {100, 20}});
    faded->setText("订单");
    faded->setAlpha(0);

    // Four views carry this text, but the hidden label and the one with alpha 0 do not count. That
    // leaves the title at index 0 and the button at index 1, so index 2 finds nothing.
    EXPECT_EQ(driver.findAll(ViewQuery::text("订单")).size(), 2u);
    EXPECT_EQ(driver.find(ViewQuery::text("订单")), title);
    EXPECT_EQ(driver.find(ViewQuery::text("订单", 1)), button);
    EXPECT_EQ(driver.find(ViewQuery::text("订单", 2)), nullptr);
    EXPECT_EQ(driver.find(ViewQuery::text("138")), field);
    EXPECT_EQ(driver.find(ViewQuery::placeholder("请输入手机号")), field);
    EXPECT_EQ(driver.find(ViewQuery::tagged(42)), button);
    EXPECT_EQ(driver.find(ViewQuery::id("phone")), field);
    EXPECT_EQ(driver.find(ViewQuery::cls("TextField")), field);
    EXPECT_EQ(driver.find(ViewQuery::text("订")), nullptr);  // whole text only

    // A hidden ancestor hides everything inside it.
    auto box = add<View>(home, {{0, 300}, {320, 100}});
    // Only the box is hidden below, while this label's own hidden flag stays unset. The search
    // therefore has to look at the ancestors too.
    auto inner = add<Label>(box, {{0, 0}, {100, 20}});
    inner->setText("inside");
    EXPECT_EQ(driver.find(ViewQuery::text("inside")), inner);
    box->setHidden(true);
    EXPECT_EQ(driver.find(ViewQuery::text("inside")), nullptr);
}

TEST_F(DriverTest, PresentedScreenIsSearchedFirst) {
    auto under = add<Label>(home, {{0, 0}, {100, 20}});
    under->setText("确定");
    auto modal = std::make_shared<NamedScreen>("LoginScreen");
    auto over = add<Label>(modal->view(), {{0, 0}, {100, 20}});
    over->setText("确定");
    root->presentViewController(modal, false);
    advance(1);
    // The label on the presented screen takes index 0 although the other was added first. The
    // covered one is still found, but after it, at index 1.
    EXPECT_EQ(driver.find(ViewQuery::text("确定")), over);
    EXPECT_EQ(driver.find(ViewQuery::text("确定", 1)), under);
}

TEST_F(DriverTest, TapGoesThroughHitTestingAndAnOverlayBlocksIt) {
    auto button = add<Button>(home, {{20, 100}, {120, 40}});
    button->setTitle("提交");
    int taps = 0;
    // Counting real TouchUpInside events shows that the tap reached the button, which the result
    // alone would not prove.
    button->addTarget([&](const ViewPtr&) { ++taps; }, TouchUpInside);

    auto ok = driver.tap(ViewQuery::text("提交"));
    EXPECT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.hit, button);
    EXPECT_EQ(taps, 1);

    // A loading veil over the whole screen swallows the touch.
    auto veil = add<View>(home, {{0, 0}, {320, 568}});
    // The tag gives the veil something to be known by in the error text, checked below as "tag
    // 1001".
    veil->setTag(1001);
    auto blocked = driver.tap(ViewQuery::text("提交"));
    EXPECT_FALSE(blocked.ok);
    // A refused tap still fills in hit, with the view that would have taken the touch.
    EXPECT_EQ(blocked.hit, veil);
    EXPECT_NE(blocked.error.find("tag 1001"), std::string::npos) << blocked.error;
    EXPECT_EQ(taps, 1);

    // A veil that lets touches through does not block.
    veil->setUserInteractionEnabled(false);
    EXPECT_TRUE(driver.tap(ViewQuery::text("提交")).ok);
    EXPECT_EQ(taps, 2);

    // A label on a button is reached through the button.
    auto badge = add<Label>(button, {{0, 0}, {120, 40}});
    badge->setText("3");
    // Labels take no touches by default, so the hit lands on the button behind the badge. That
    // counts as success because the button is an ancestor of the label that was asked for.
    auto viaLabel = driver.tap(ViewQuery::text("3"));
    EXPECT_TRUE(viaLabel.ok) << viaLabel.error;
    EXPECT_EQ(viaLabel.hit, button);
    EXPECT_EQ(taps, 3);

    // Off screen and missing views fail with a reason.
    auto far = add<Button>(home, {{400, 10}, {50, 20}});
    // The screen is 320 wide, so a button starting at x 400 is outside it. A query does not find
    // it at all, while passing the view itself gets past the search and fails with "off screen"
    // instead.
    far->setTitle("远");
    EXPECT_NE(driver.tap(ViewQuery::text("远")).error.find("no visible view with text \"远\""), std::string::npos);
    EXPECT_NE(driver.tap(far).error.find("off screen"), std::string::npos);
    EXPECT_NE(driver.tap(ViewQuery::text("没有")).error.find("没有"), std::string::npos);
}

TEST_F(DriverTest, AShownAlertBlocksTapsUntilAButtonIsPressed) {
    auto button = add<Button>(home, {{20, 100}, {120, 40}});
    button->setTitle("删除");
    int taps = 0;
    button->addTarget([&](const ViewPtr&) { ++taps; }, TouchUpInside);
    std::string pressed;
    // Both actions write their title into the same string, so its value tells which handler ran,
    // and an empty string means neither did.
    auto ac = AlertController::create("提示", "确定删除吗？");
    ac->addAction({"取消", AlertActionStyle::Cancel, [&](const AlertAction& a) { pressed = a.title; }});
    ac->addAction({"确定", AlertActionStyle::Default, [&](const AlertAction& a) { pressed = a.title; }});
    root->presentViewController(ac, false);

    Value s = driver.screen();
    EXPECT_EQ(s["alert"]["title"].stringValue(), "提示");
    EXPECT_EQ(s["alert"]["message"].stringValue(), "确定删除吗？");
    EXPECT_EQ(s["alert"]["buttons"], Value::array({"取消", "确定"}));
    EXPECT_EQ(s["alert"]["kind"].stringValue(), "alert");

    EXPECT_FALSE(driver.tap(ViewQuery::text("删除")).ok);
    EXPECT_EQ(taps, 0);
    // No button has this title. The call must fail without running a handler and leave the alert
    // up, since the next press still finds it.
    auto missing = driver.pressAlertButton("好的");
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(pressed.empty());
    EXPECT_TRUE(driver.pressAlertButton("确定").ok);
    // The results are read after the clock has moved, so the test does not depend on the handler
    // running, or the alert closing, before pressAlertButton returns.
    advance(1);
    EXPECT_EQ(pressed, "确定");
    EXPECT_TRUE(driver.screen()["alert"].isNull());
    EXPECT_FALSE(driver.pressAlertButton(0).ok);  // nothing shown any more
    EXPECT_TRUE(driver.tap(ViewQuery::text("删除")).ok);
    EXPECT_EQ(taps, 1);
}

TEST_F(DriverTest, AlertButtonByIndexOnASheet) {
    int clicked = -1;
    struct Delegate : ActionSheetDelegate {
        // Points at the test's own variable and has to be set before a button is pressed, because
        // the callback writes through it.
        int* out;
        void actionSheetClickedButtonAtIndex(ActionSheet&, int i) override { *out = i; }
    };
    auto d = std::make_shared<Delegate>();
    d->out = &clicked;
    auto sheet = std::make_shared<ActionSheet>("", d, "取消", std::nullopt, std::vector<std::string>{"拍照", "相册"});
    sheet->showInView(home);
    EXPECT_EQ(driver.screen()["alert"]["kind"].stringValue(), "sheet");
    // The sheet is given three button titles, so index 7 is out of range and must be refused.
    EXPECT_FALSE(driver.pressAlertButton(7).ok);
    EXPECT_TRUE(driver.pressAlertButton(1).ok);
    advance(1);
    // The variable started at -1, so a 1 shows that the delegate was called, and with the same
    // index that was pressed.
    EXPECT_EQ(clicked, 1);
}

// Refuses anything past a length, as phone-number fields do.
struct LimitDelegate : TextFieldDelegate {
    size_t limit;
    explicit LimitDelegate(size_t l) : limit(l) {}
    bool textFieldShouldChangeCharactersInRange(TextField& tf, Range range, const std::string& replacement) override {
        // Works out the length after the edit, in UTF-16 units: the present length, less what is
        // replaced, plus what comes in. With a limit of 4, adding "5" to "1234" gives 4 - 0 + 1 =
        // 5 and is refused, while replacing two of its characters with two others gives 4 and is
        // allowed. The range must lie within the text, or the unsigned subtraction would wrap.
        return tf.textLength() - range.length + utf16Length(replacement) <= limit;
    }
};

TEST_F(DriverTest, TypingGoesThroughTheDelegateCharacterByCharacter) {
    auto field = add<TextField>(home, {{10, 100}, {200, 30}});
    field->placeholder = "验证码";
    auto limit = std::make_shared<LimitDelegate>(4);
    field->setDelegate(limit);

    // With no field passed, the text goes to the first responder, so the call fails until a field
    // has been tapped.
    auto none = driver.type("12");
    EXPECT_FALSE(none.ok);  // nothing focused yet
    EXPECT_NE(none.error.find("first responder"), std::string::npos);

    ASSERT_TRUE(driver.tap(ViewQuery::placeholder("验证码")).ok);
    ASSERT_EQ(window->firstResponder(), field);
    // The delegate is asked once for each character: "1" to "4" fit and "5" and "6" are refused.
    // The call still answers ok, so a caller must look at accepted to learn how much went in.
    auto r = driver.type("123456");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.accepted, 4u);
    EXPECT_EQ(field->text(), "1234");

    // A paste is one edit: refused whole when it would pass the limit.
    field->setText("");
    // Five units against a limit of four. Typing the same text would have kept the first four, but
    // a paste is asked about once, so nothing goes in.
    auto tooLong = driver.paste("98765", field);
    EXPECT_TRUE(tooLong.ok);
    EXPECT_EQ(tooLong.accepted, 0u);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(driver.paste("9876", field).accepted, 4u);
    EXPECT_EQ(field->text(), "9876");

    // A label is no text field, so typing fails even though the view is named outright.
    auto label = add<Label>(home, {{0, 0}, {10, 10}});
    EXPECT_FALSE(driver.type("x", label).ok);
}

// A paste answers with what the field kept of the text: cut by a maximum
// length, cut by a delegate after the edit, or put in by a delegate that
// refused the edit and filled in what fits itself.
struct CutAfterDelegate : TextFieldDelegate {
    bool textFieldShouldChangeCharactersInRange(TextField& tf, Range range, const std::string& replacement) override {
        // In this mode every edit is let through, and any cutting is left to the maximum length or
        // to the EditingChanged handler.
        if (!fillsItself) return true;
        // Builds the text as the edit would leave it, cuts it to 5 units and sets it. It must then
        // answer false, or the field would put the replacement in a second time. "ab" with
        // "cdefgh" pasted at the end becomes "abcde".
        tf.setText(truncateUtf16(utf16Replace(tf.text(), range, replacement), 5));
        return false;
    }
    bool fillsItself = false;
};

TEST_F(DriverTest, PasteAnswersTheLengthTheFieldKept) {
    auto field = add<TextField>(home, {{10, 100}, {200, 30}});
    auto delegate = std::make_shared<CutAfterDelegate>();
    field->setDelegate(delegate);
    // This cut comes after the edit has been made: "ab" plus "cdefghij" is 10 units long and is
    // cut back to "abcdef". The limit of 6 differs from the delegate's 5, so the resulting text
    // shows which of the two did the cutting.
    field->addTarget([&](ViewPtr) {
        if (field->textLength() > 6) field->setText(truncateUtf16(field->text(), 6));
    }, EditingChanged);
    ASSERT_TRUE(driver.tap(field).ok);
    struct Case {
        const char* before;
        size_t maxLength;
        bool fillsItself;
        const char* pasted;
        // Counts only what is left of the pasted text, not the whole field: going from "ab" to
        // "abcd" keeps 2 of the 4 units in "cdef".
        size_t kept;
        const char* after;
    };
    const Case cases[] = {
        {"", 1000, false, "京都", 2, "京都"},
        {"ab", 4, false, "cdef", 2, "abcd"},          // the maximum length
        {"ab", 1000, false, "cdefghij", 4, "abcdef"},  // cut after the edit
        {"ab", 1000, true, "cdefgh", 3, "abcde"},      // refused, filled in by the delegate
        {"abcde", 1000, true, "xyz", 0, "abcde"},      // refused, nothing changed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        // Set before the starting text, so that the limit of 4 from one case cannot affect the
        // next.
        field->maxLength = c.maxLength;
        // The delegate accepts everything while the starting text and caret are put in place. The
        // case's own mode is switched on just before the paste, so it bears on the paste alone.
        delegate->fillsItself = false;
        field->setText(c.before);
        // An empty selection at the end makes the paste an append. For "ab" the range is {2, 0}.
        field->setSelectedRange({utf16Length(c.before), 0});
        delegate->fillsItself = c.fillsItself;
        auto r = driver.paste(c.pasted, field);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.accepted, c.kept);
        EXPECT_EQ(field->text(), c.after);
    }
}

TEST_F(DriverTest, ScreenShowsTheNavigationStackAndPresentedScreens) {
    auto first = std::make_shared<NamedScreen>("ListScreen");
    auto nav = NavigationController::create(first);
    window->setRootViewController(nav);
    nav->pushViewController(std::make_shared<NamedScreen>("DetailScreen"), false);
    advance(1);

    Value s = driver.screen();
    EXPECT_EQ(s["top"].stringValue(), "DetailScreen");
    // The stack is listed from the bottom up, so its last name is the same as top.
    EXPECT_EQ(s["stack"], Value::array({"ListScreen", "DetailScreen"}));
    EXPECT_EQ(s["presented"], Value::array());
    EXPECT_TRUE(s["alert"].isNull());
    EXPECT_EQ(s["toasts"], Value::array());

    auto loginNav = NavigationController::create(std::make_shared<NamedScreen>("LoginScreen"));
    nav->topViewController()->presentViewController(loginNav, false);
    advance(1);
    s = driver.screen();
    // Both top and stack now describe the navigation controller in front, not the one it covers.
    // The presented list names the container itself, not the screen inside it.
    EXPECT_EQ(s["top"].stringValue(), "LoginScreen");
    EXPECT_EQ(s["stack"], Value::array({"LoginScreen"}));
    EXPECT_EQ(s["presented"], Value::array({"NavigationController"}));
}

TEST_F(DriverTest, ToastsComeFromTheShellsFinder) {
    Driver::setToastFinder([](Window&) { return std::vector<std::string>{"网络错误"}; });
    EXPECT_EQ(driver.screen()["toasts"], Value::array({"网络错误"}));
    // An empty function takes the finder away again. As it is not tied to this test's driver,
    // leaving it set would let later tests in the same process see this toast.
    Driver::setToastFinder({});
    EXPECT_EQ(driver.screen()["toasts"], Value::array());
}

TEST_F(DriverTest, ScrollDragsTheEnclosingScrollView) {
    struct Log : ScrollViewDelegate {
        std::vector<std::string> calls;
        void scrollViewWillBeginDragging(ScrollView&) override { calls.push_back("begin"); }
        void scrollViewDidEndDragging(ScrollView&, bool) override { calls.push_back("end"); }
    };
    auto sv = add<ScrollView>(home, {{0, 0}, {320, 400}});
    sv->setContentSize({320, 2000});
    auto log = std::make_shared<Log>();
    sv->setDelegate(log);
    // The row is a child of the scroll view. Scrolling by the row below checks that the driver
    // climbs from the given view to the scroll view around it.
    auto row = add<Label>(sv, {{0, 10}, {320, 40}});
    row->setText("第一行");

    EXPECT_TRUE(driver.scroll(row, {0, 300}).ok);
    EXPECT_EQ(sv->contentOffset().y, 300);
    // The begin and end callbacks show that the move was made as a drag, since setting the offset
    // directly would leave the log without them.
    ASSERT_GE(log->calls.size(), 2u);
    EXPECT_EQ(log->calls.front(), "begin");
    // Home has no scroll view above it, and the one inside it is not used in its place.
    EXPECT_FALSE(driver.scroll(home, {0, 10}).ok);
    // A scroll view that the user could not drag is refused, even when it is passed directly.
    sv->scrollEnabled = false;
    EXPECT_FALSE(driver.scroll(sv, {0, 0}).ok);
}

TEST_F(DriverTest, AdvanceRunsTimersOnTheManualClock) {
    int fired = 0;
    RunLoop::main().after(2, [&] { ++fired; });
    EXPECT_TRUE(driver.advance(1.5));
    EXPECT_EQ(fired, 0);
    // 1.5 and 0.5 together make exactly the timer's 2 seconds, so a timer due at the very time the
    // clock reaches must fire.
    EXPECT_TRUE(driver.advance(0.5));
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(driver.advance(-1));
    EXPECT_TRUE(driver.idle(1));
}

TEST_F(DriverTest, PicturesAndTextTakeNoTouchesUnlessAsked) {
    struct Kind {
        const char* name;
        ViewPtr view;
        bool takesTouches;
    };
    // ImageView is listed twice because it can be made from a frame or from an image, and both
    // constructors must leave touches off.
    const std::vector<Kind> kinds = {
        {"ImageView", std::make_shared<ImageView>(Rect{0, 0, 10, 10}), false},
        {"ImageView(image)", std::make_shared<ImageView>(ImagePtr()), false},
        {"Label", std::make_shared<Label>(Rect{0, 0, 10, 10}), false},
        {"View", std::make_shared<View>(Rect{0, 0, 10, 10}), true},
        {"Button", std::make_shared<Button>(Rect{0, 0, 10, 10}), true},
        {"TextField", std::make_shared<TextField>(Rect{0, 0, 10, 10}), true},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.view->isUserInteractionEnabled(), k.takesTouches);
    }
}

// Each case lays views over or around a button titled "go" and taps a target.
TEST_F(DriverTest, ATapIsMadeOnlyWhenTheTouchWouldReachItsTarget) {
    struct Case {
        const char* name;
        // Arranges the views around the button before the tap. It runs anew for each case, after
        // the button has been added and titled.
        std::function<ViewQuery(const ButtonPtr& go)> build;  // returns the target
        bool ok;
        int goTaps;
        const char* errorHas;
    };
    const std::vector<Case> cases = {
        {"the button itself", [](const ButtonPtr&) { return ViewQuery::text("go"); }, true, 1, ""},
        {"its picture laid over it",
         [&](const ButtonPtr& go) {
             // A sibling in front of the button, covering it exactly. It takes no touches by
             // default, so the touch falls through to the button.
             auto pic = add<ImageView>(home, go->frame());
             pic->setTag(77);
             return ViewQuery::text("go");
         },
         true, 1, ""},
        {"a picture that asks for touches, over it",
         [&](const ButtonPtr& go) {
             auto pic = add<ImageView>(home, go->frame());
             pic->setTag(77);
             // Now the picture itself is hit. It is neither the target nor an ancestor of it, so
             // the tap is refused.
             pic->setUserInteractionEnabled(true);
             return ViewQuery::text("go");
         },
         false, 0, "would be taken by ImageView tag 77"},
        {"a label over it, tapped by its text",
         [&](const ButtonPtr& go) {
             auto l = add<Label>(go, {{0, 0}, {40, 20}});
             l->setText("3");
             return ViewQuery::text("3");
         },
         true, 1, ""},
        {"a label beside it: the touch goes to the screen, not the button",
         [&](const ButtonPtr&) {
             // Nothing but home lies behind this label. Home is an ancestor of the label, so the
             // tap counts as made, yet the button is not touched.
             auto l = add<Label>(home, {{200, 300}, {40, 20}});
             l->setText("beside");
             return ViewQuery::text("beside");
         },
         true, 0, ""},
        {"the button in a box that takes no touches",
         [&](const ButtonPtr& go) {
             // Turning touches off for the box also shuts out everything inside it, so the hit
             // lands outside the box. The box sits at the origin, so the button keeps its place on
             // the screen when it moves in.
             auto box = add<View>(home, {{0, 0}, {320, 200}});
             box->setUserInteractionEnabled(false);
             go->removeFromSuperview();
             box->addSubview(go);
             return ViewQuery::text("go");
         },
         false, 0, "would be taken by"},
        {"a veil over the screen",
         [&](const ButtonPtr&) {
             // The identifier serves twice: the error text must name it, and the loop below uses
             // it to find the veil and attach a tap counter.
             add<View>(home, {{0, 0}, {320, 568}})->accessibilityIdentifier = "veil";
             return ViewQuery::text("go");
         },
         false, 0, "id \"veil\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes over a copy of the list, because each removal changes the subviews being walked.
        for (auto& v : std::vector<ViewPtr>(home->subviews())) v->removeFromSuperview();
        auto go = add<Button>(home, {{20, 100}, {120, 40}});
        go->setTitle("go");
        int goTaps = 0;
        go->addTarget([&](const ViewPtr&) { ++goTaps; }, TouchUpInside);
        int veilTaps = 0;
        auto target = c.build(go);
        // The veil gets its own tap counter because the button's count cannot tell a tap that was
        // held back from one that was sent and landed on the veil.
        for (auto& v : home->subviews())
            if (v->accessibilityIdentifier == "veil")
                v->addGestureRecognizer([&] {
                    auto g = std::make_shared<TapGestureRecognizer>();
                    g->addTarget([&](const GestureRecognizerPtr&) { ++veilTaps; });
                    return g;
                }());
        auto r = driver.tap(target);
        EXPECT_EQ(r.ok, c.ok) << r.error;
        EXPECT_EQ(goTaps, c.goTaps);
        EXPECT_EQ(veilTaps, 0);  // refused taps touch nothing
        if (!c.ok) {
            EXPECT_NE(r.error.find(c.errorHas), std::string::npos) << r.error;
            EXPECT_NE(r.error.find("nothing was tapped"), std::string::npos) << r.error;
        }
    }
}

TEST_F(DriverTest, IndexCountsOnlyMatchesAPersonCanSee) {
    // A list 100 points high over 10 rows of 40: rows 0-2 show at first.
    auto list = add<ScrollView>(home, {{0, 100}, {320, 100}});
    list->setContentSize({320, 400});
    std::vector<LabelPtr> rows;
    for (int i = 0; i < 10; ++i) {
        // Row i covers 40 * i to 40 * i + 40 and has tag 100 + i, so a tag leads back to its row.
        auto row = add<Label>(list, {{0, 40.0 * i}, {320, 40}});
        row->setText("行");
        row->setTag(100 + i);
        rows.push_back(row);
    }
    struct Case {
        const char* name;
        double offset;
        std::vector<int> visibleTags;
    };
    const std::vector<Case> cases = {
        {"top of the list", 0, {100, 101, 102}},
        {"scrolled to the middle", 130, {103, 104, 105}},
        {"scrolled to the end", 300, {107, 108, 109}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list shows 100 points from the offset on. At 130 that is 130 to 230, which cuts
        // through row 3 (120 to 160) and row 5 (200 to 240), so tags 103 to 105 count: a row seen
        // only in part is still a match.
        list->setContentOffset({0, c.offset});
        auto all = driver.findAll(ViewQuery::text("行"));
        std::vector<int> tags;
        for (auto& v : all) tags.push_back(int(v->tag()));
        EXPECT_EQ(tags, c.visibleTags);
        // Index 1 is the second row in view, not the second in the list. At offset 130 it is tag
        // 104, that is rows[4].
        EXPECT_EQ(driver.find(ViewQuery::text("行", 1)), rows[size_t(c.visibleTags[1] - 100)]);
        EXPECT_EQ(driver.find(ViewQuery::text("行", int(c.visibleTags.size()))), nullptr);
    }

    // Off the window, of no size, or outside a clipping box: not seen.
    auto off = add<Label>(home, {{330, 10}, {50, 20}});
    off->setText("看不见");
    auto empty = add<Label>(home, {{10, 10}, {0, 0}});
    empty->setText("看不见");
    auto box = add<View>(home, {{0, 300}, {100, 50}});
    box->setClipsToBounds(true);
    // The box is 50 high and this label starts at 60, so it lies wholly below the box and shows
    // only when the box does not clip.
    auto clipped = add<Label>(box, {{0, 60}, {100, 20}});
    clipped->setText("看不见");
    EXPECT_TRUE(driver.findAll(ViewQuery::text("看不见")).empty());
    EXPECT_NE(driver.tap(clipped).error.find("off screen"), std::string::npos);
    // Without clipping the same label shows below its box.
    box->setClipsToBounds(false);
    EXPECT_EQ(driver.find(ViewQuery::text("看不见")), clipped);
}

TEST_F(DriverTest, ATapAimsAtTheVisiblePartOfAView) {
    auto list = add<ScrollView>(home, {{0, 100}, {320, 100}});
    list->setContentSize({320, 400});
    // The button spans 60 to 140 in a list that shows 0 to 100, so its middle falls right on the
    // list's lower edge. The touch has to land between 60 and 100 to reach it.
    auto button = add<Button>(list, {{0, 60}, {320, 80}});  // half of it below the list's edge
    button->setTitle("半");
    int taps = 0;
    button->addTarget([&](const ViewPtr&) { ++taps; }, TouchUpInside);
    auto r = driver.tap(ViewQuery::text("半"));
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(taps, 1);
}

TEST_F(DriverTest, TapAtAPointTapsWhateverIsThere) {
    auto button = add<Button>(home, {{20, 100}, {120, 40}});
    button->setTag(5);
    int taps = 0;
    button->addTarget([&](const ViewPtr&) { ++taps; }, TouchUpInside);
    // The point lies inside the button, which covers x 20 to 140 and y 100 to 140. No target is
    // named, so there is nothing to compare the hit with, and a touch on bare home further down is
    // a success too.
    auto r = driver.tapAt({30, 110});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.hit, button);
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(driver.tapAt({200, 400}).hit, home);
    EXPECT_NE(driver.tapAt({-1, 10}).error.find("off screen"), std::string::npos);
    EXPECT_EQ(taps, 1);
}

TEST_F(DriverTest, SecureTextIsMaskedInEveryAnswer) {
    struct Case {
        bool secure;
        const char* typed;
        // One bullet for each character, not each byte: the third case is 7 bytes long in UTF-8
        // but shows 3 bullets.
        std::string shown;
    };
    const std::vector<Case> cases = {
        {false, "abc123", "abc123"},
        {true, "abc123", "\u2022\u2022\u2022\u2022\u2022\u2022"},
        {true, "密码1", "\u2022\u2022\u2022"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        for (auto& v : std::vector<ViewPtr>(home->subviews())) v->removeFromSuperview();
        auto field = add<TextField>(home, {{10, 100}, {200, 30}});
        field->secureTextEntry = c.secure;
        field->setTag(9);
        // The field is passed directly, so no tap is needed first to give it focus.
        auto r = driver.type(c.typed, field);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(field->text(), c.typed);  // the field keeps what was typed
        EXPECT_EQ(r.text, c.shown);
        EXPECT_EQ(driver.tree(field)["text"].stringValue(), c.shown);
        // Pasting nothing leaves the text as it is but still returns it, so this answer has to be
        // masked as well.
        EXPECT_EQ(driver.paste("", field).text, c.shown);
        std::string whole = driver.tree().toJson();
        // For a secure field the typed text must not turn up in the full tree, match a text query
        // or appear in the view's description. For the plain field all three must show it, which
        // proves that the checks can tell the difference.
        EXPECT_EQ(whole.find(c.typed) != std::string::npos, !c.secure);
        EXPECT_EQ(driver.find(ViewQuery::text(c.typed)) == field, !c.secure);
        EXPECT_EQ(describeView(field).find(c.typed) != std::string::npos, !c.secure);
    }
}

TEST_F(DriverTest, AdvanceRefusesAClockPastAnyDate) {
    int fired = 0;
    RunLoop::main().after(1, [&] { ++fired; });
    double before = clock->now();
    // Two huge values and one just past the stated maximum. A refusal must come before anything
    // moves: the clock keeps its exact value and the waiting timer does not fire.
    for (double s : {1e19, 1e300, Driver::maxAdvance() + 1e6}) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(driver.advance(s));
        EXPECT_EQ(clock->now(), before);
    }
    EXPECT_EQ(fired, 0);
    EXPECT_GT(Driver::maxAdvance(), 7000.0 * 365 * 86400);  // thousands of years remain
    // The clock still works after the refusals, and the timer is due after just this one second.
    EXPECT_TRUE(driver.advance(1));
    EXPECT_EQ(fired, 1);
}

TEST_F(DriverTest, TreeDescribesTheViews) {
    auto button = add<Button>(home, {{5, 6}, {70, 30}});
    button->setTitle("关注");
    button->setSelected(true);
    button->setTag(7);
    Value t = driver.tree(button);
    EXPECT_EQ(t["class"].stringValue(), "Button");
    EXPECT_EQ(t["text"].stringValue(), "关注");
    EXPECT_EQ(t["tag"].intValue(), 7);
    EXPECT_TRUE(t["selected"].boolValue());
    EXPECT_TRUE(t["enabled"].boolValue());
    EXPECT_EQ(t["frame"]["x"].doubleValue(), 5);
    EXPECT_EQ(t["frame"]["w"].doubleValue(), 70);

    Value whole = driver.tree();
    // Without an argument the tree starts at the window. Its first child is home, and the first
    // child of home is the button.
    EXPECT_EQ(whole["class"].stringValue(), "Window");
    EXPECT_EQ(whole["children"][0]["children"][0]["class"].stringValue(), "Button");
}

TEST_F(DriverTest, WebNavigatesTheShownWebViewAndReportsTheDelegatesAnswer) {
    EXPECT_FALSE(driver.navigateWeb("objc://share").ok);  // none shown yet
    struct Bridge : WebViewDelegate {
        std::vector<std::string> asked;
        bool webViewShouldStartLoadWithRequest(WebView&, const std::string& url, WebViewNavigationType) override {
            asked.push_back(url);
            return url.rfind("objc://", 0) != 0;
        }
    };
    auto hiddenWeb = add<WebView>(home, {{0, 0}, {320, 568}});
    auto hiddenBridge = std::make_shared<Bridge>();
    hiddenWeb->setDelegate(hiddenBridge);
    hiddenWeb->setHidden(true);
    auto web = add<WebView>(home, {{0, 0}, {320, 568}});
    auto bridge = std::make_shared<Bridge>();
    web->setDelegate(bridge);

    // The two flags differ: ok says that a shown web view was found and asked, while allowed
    // carries its delegate's answer. A refused address is therefore still a successful call.
    auto refused = driver.navigateWeb("objc://share");
    EXPECT_TRUE(refused.ok) << refused.error;
    EXPECT_FALSE(refused.allowed);
    auto allowed = driver.navigateWeb("tel:10086");
    EXPECT_TRUE(allowed.allowed);
    EXPECT_EQ(bridge->asked, (std::vector<std::string>{"objc://share", "tel:10086"}));
    EXPECT_TRUE(hiddenBridge->asked.empty());

    // Of two shown, the one added later is in front.
    hiddenWeb->setHidden(false);
    home->bringSubviewToFront(hiddenWeb);
    driver.navigateWeb("objc://back");
    // This is the first address the web view has been asked about. While it was hidden, the
    // earlier requests all went to the other one.
    EXPECT_EQ(hiddenBridge->asked, std::vector<std::string>{"objc://back"});
}

}  // namespace

namespace {

class OpenedScreen : public ViewController {
public:
    // In inputs(std::move(inputs)) the outer name is the member and the inner one the parameter,
    // so the argument is moved into the member.
    explicit OpenedScreen(Value inputs) : inputs(std::move(inputs)) {}
    std::string className() const override { return "OpenedScreen"; }
    Value inputs;
};

}  // namespace

TEST_F(DriverTest, OpenPushesAScreenMadeFromItsInputsOnTheStackInFront) {
    // The maker is registered under the name that driver.open() is given. It reports bad inputs by
    // filling in the error and returning null.
    ScreenDirectory::add("OpenedScreen", [](const Value& in, std::string& error) -> ViewControllerPtr {
        // Only the kind of value is checked, so an empty object passes, as in the last open below.
        if (!in["order"].isObject()) {
            error = "OpenedScreen needs \"order\"";
            return nullptr;
        }
        return std::make_shared<OpenedScreen>(in);
    });
    // The existing root becomes the bottom of the stack, so the counts below start from 1.
    auto nav = NavigationController::create(root);
    window->setRootViewController(nav);

    auto none = driver.open("NoSuchScreen", Value::object({}));
    EXPECT_FALSE(none.ok);
    EXPECT_NE(none.error.find("NoSuchScreen"), std::string::npos);
    auto refused = driver.open("OpenedScreen", Value::object({}));
    EXPECT_FALSE(refused.ok);
    // The maker's own message comes back word for word, so the caller learns which input is
    // lacking.
    EXPECT_EQ(refused.error, "OpenedScreen needs \"order\"");
    EXPECT_EQ(nav->viewControllers().size(), 1u);

    ASSERT_TRUE(driver.open("OpenedScreen", Value::object({{"order", Value::object({{"id", 7}})}})).ok);
    ASSERT_EQ(nav->viewControllers().size(), 2u);
    auto opened = std::dynamic_pointer_cast<OpenedScreen>(nav->topViewController());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->inputs["order"]["id"].intValue(), 7);

    // A screen shown over the stack without a stack of its own is closed first,
    // so the opened one can go back.
    nav->presentViewController(std::make_shared<NamedScreen>("WelcomeOver"), false);
    ASSERT_TRUE(driver.open("OpenedScreen", Value::object({{"order", Value::object()}})).ok);
    EXPECT_FALSE(nav->presentedViewController());
    // Three are the root and the two opened screens. The one that was presented never joined the
    // stack.
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}
