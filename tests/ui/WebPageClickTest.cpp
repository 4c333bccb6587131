// Clicks in a page's fields on the real browser engine, as a finger makes
// them: one click puts the caret where it lands (never selecting the text to
// be typed over), two close together select a word, and typing right after a
// click goes to the clicked field in order. Needs the engine module and an X
// display (a virtual one is started when none exists).

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/Waits.h"
#include "platform/automation/Driver.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "shell/ShellFixture.h"

using namespace plat;

namespace {

// Filled fields of every kind, fonts fixed so a test can aim between letters.
const char* kFieldsPage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>body{margin:0;background:#fff}
input,textarea,div.e{display:block;box-sizing:border-box;width:280px;margin:0 10px;padding:4px 6px;
border:1px solid #000;font:20px monospace;color:#000;background:#fff}
textarea{height:80px;resize:none}div.e{height:40px;margin-top:10px}</style></head><body>
<input id="name" value="张旅行行"><input id="card" value="XY123">
<textarea id="note">第一行
second line</textarea>
<div class="e" id="memo" contenteditable="true">hello world</div>
<input id="empty" placeholder="空">
</body></html>)HTML";

// A link whose click also has the page call the application (setting its
// location, as the pages' bridge calls do) right after.
const char* kLinkPage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8"></head><body style="margin:0">
<a id="go" href="/next" style="display:block;padding:20px;font:20px monospace">下一页</a>
<script>document.getElementById('go').addEventListener('click',function(){
setTimeout(function(){location.href='objc://loadCompleted?/?';},0);});</script>
</body></html>)HTML";

// A long page of rows, each click on one counted.
const char* kRowsPage = R"HTML(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>body{margin:0}div{height:40px;font:16px monospace;border-bottom:1px solid #ccc}</style></head><body>
<script>window.clicks=0;for(var i=0;i<150;i++){var d=document.createElement('div');d.textContent='行 '+i;
d.onclick=function(){window.clicks++;};document.body.appendChild(d);}</script>
</body></html>)HTML";

class WebPageClickTest : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        WebView::setUsesBrowserEngine(true);
        server->script("/fields", {200, {{"Connection", "close"}}, kFieldsPage, "text/html; charset=utf-8"});
        server->script("/link", {200, {{"Connection", "close"}}, kLinkPage, "text/html; charset=utf-8"});
        server->script("/next", {200, {{"Connection", "close"}}, "<p>第二页</p>", "text/html; charset=utf-8"});
        server->script("/rows", {200, {{"Connection", "close"}}, kRowsPage, "text/html; charset=utf-8"});
    }
    void TearDown() override {
        screen.reset();
        web.reset();
        ShellFixture::TearDown();
        WebView::setUsesBrowserEngine(false);
    }

    // A screen showing the page below a 64-point bar, loaded and drawn.
    void show(const std::string& path = "/fields") {
        screen = std::make_shared<ViewController>();
        window->setRootViewController(screen);
        web = std::make_shared<WebView>(Rect{0, 64, 320, 504});
        screen->view()->addSubview(web);
        web->loadRequest(server->url(path));
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !web->isLoading() && !web->currentURL().empty(); }, testsupport::kPageWait))
            << WebView::engineError();
        ASSERT_TRUE(web->lastError().empty()) << web->lastError();
        ASSERT_TRUE(web->redraw(testsupport::kPageWait));
    }

public:
    std::string js(const std::string& script) { return web->stringByEvaluatingJavaScriptFromString(script); }
    std::string valueOf(const std::string& id) {
        return js("(function(e){return e.isContentEditable?e.textContent:e.value;})(document.getElementById('" + id +
                  "'))");
    }
    // The element's box in the page (the view's points).
    Rect boxOf(const std::string& id) {
        Value r = Value::parse(js("JSON.stringify((function(b){return [b.left,b.top,b.width,b.height];})("
                                  "document.getElementById('" +
                                  id + "').getBoundingClientRect()))"))
                      .value_or(Value());
        return Rect{r[0].doubleValue(), r[1].doubleValue(), r[2].doubleValue(), r[3].doubleValue()};
    }
    // Where the first `chars` characters of an input's text end, from its left edge.
    double textEdge(const std::string& id, size_t chars) {
        return std::atof(js("(function(e){var s=getComputedStyle(e),c=document.createElement('canvas').getContext('2d');"
                            "c.font=s.font;return String(parseFloat(s.borderLeftWidth)+parseFloat(s.paddingLeft)+"
                            "c.measureText(e.value.substring(0," +
                            std::to_string(chars) + ")).width);})(document.getElementById('" + id + "'))")
                             .c_str());
    }
    // A point of the page in the window.
    Point inWindow(double x, double y) { return web->convertPoint(Point{x, y}, nullptr); }
    // The caret or selection of the focused field.
    std::pair<size_t, size_t> selection() {
        auto s = web->pageFieldState();
        return {s.selectionStart, s.selectionEnd};
    }

    std::shared_ptr<ViewController> screen;
    std::shared_ptr<WebView> web;
};

}  // namespace

// One click and one typed character: the character goes in where the click
// landed, and everything the field held stays.
TEST_F(WebPageClickTest, AClickInAFilledFieldPutsTheCaretWhereItLands) {
    struct Row {
        std::string name;
        std::string field;
        // The click in the page: from the field's box, or (for text) an
        // input's text edge after `chars` characters.
        std::function<Point(WebPageClickTest&, const Rect&)> where;
        std::string typed;
        std::string after;
    };
    const std::vector<Row> rows = {
        {"right of the name", "name",
         [](WebPageClickTest& t, const Rect& b) { return Point{b.x() + t.textEdge("name", 4) + 40, b.midY()}; }, "Z",
         "张旅行行Z"},
        {"between two letters of the number", "card",
         [](WebPageClickTest& t, const Rect& b) { return Point{b.x() + t.textEdge("card", 1) + 1, b.midY()}; }, "Q",
         "XQY123"},
        {"just left of a letter's middle", "card",
         [](WebPageClickTest& t, const Rect& b) {
             return Point{b.x() + (t.textEdge("card", 2) * 2 + t.textEdge("card", 3)) / 3, b.midY()};
         },
         "Q", "XYQ123"},
        {"left of the text, in the padding", "name", [](WebPageClickTest&, const Rect& b) { return Point{b.x() + 3, b.midY()}; },
         "Z", "Z张旅行行"},
        {"right of a text area's first line", "note",
         [](WebPageClickTest&, const Rect& b) { return Point{b.maxX() - 20, b.y() + 16}; }, "!",
         "第一行!\nsecond line"},
        {"right of and below a text area's last line", "note",
         [](WebPageClickTest&, const Rect& b) { return Point{b.maxX() - 20, b.maxY() - 8}; }, "!",
         "第一行\nsecond line!"},
        {"right of editable content", "memo", [](WebPageClickTest&, const Rect& b) { return Point{b.maxX() - 20, b.midY()}; },
         "!", "hello world!"},
        {"an empty field", "empty", [](WebPageClickTest&, const Rect& b) { return Point{b.midX(), b.midY()}; }, "Q",
         "Q"},
    };
    Driver driver(window);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        show();
        const Rect box = boxOf(r.field);
        ASSERT_GT(box.width(), 0);
        const Point at = r.where(*this, box);
        ASSERT_TRUE(driver.tapAt(inWindow(at.x, at.y)).ok);
        EXPECT_EQ(window->firstResponder(), web);
        const auto [start, end] = selection();
        EXPECT_EQ(start, end) << "a caret, nothing selected";
        auto typed = driver.type(r.typed);
        ASSERT_TRUE(typed.ok) << typed.error;
        EXPECT_EQ(valueOf(r.field), r.after);
        if (const char* dir = std::getenv("GUIDEAPP_SHOT_DIR"); dir && *dir && r.field == "name")
            driver.screenshot(std::string(dir) + "/click-" + r.field + ".png");
        RunLoop::main().advance(2);
    }
}

// Two clicks select a word only when the second comes soon, close by and in
// the field the first one focused; otherwise the second is a click of its own.
TEST_F(WebPageClickTest, OnlyTwoClicksCloseInTimeAndPlaceInOneFieldSelectAWord) {
    struct Row {
        std::string name;
        std::string first;   // field of the first click
        double firstX;       // from its left edge; its middle height, or its bottom edge when nearEdge
        double seconds;      // between the clicks, on the test clock
        std::string second;  // field of the second click
        double secondX;
        bool nearEdge;       // the clicks straddle the border of two stacked fields
        std::string selected;  // the second field's selected text afterwards ("" a caret)
    };
    const std::vector<Row> rows = {
        {"the same place at once", "memo", 20, 0, "memo", 20, false, "hello"},
        {"close by, a little later", "memo", 20, 0.3, "memo", 24, false, "hello"},
        {"the same place a second later", "memo", 20, 1, "memo", 20, false, ""},
        {"far apart at once", "memo", 20, 0, "memo", 120, false, ""},
        {"another field a few points away", "name", 40, 0, "card", 40, true, ""},
    };
    Driver driver(window);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        show();
        const Rect a = boxOf(r.first), b = boxOf(r.second);
        // Stacked fields: three points either side of the line between them.
        const double y1 = r.nearEdge ? a.maxY() - 3 : a.midY();
        const double y2 = r.nearEdge ? b.y() + 3 : b.midY();
        ASSERT_TRUE(driver.tapAt(inWindow(a.x() + r.firstX, y1)).ok);
        RunLoop::main().advance(r.seconds);
        ASSERT_TRUE(driver.tapAt(inWindow(b.x() + r.secondX, y2)).ok);
        auto state = web->pageFieldState();
        ASSERT_TRUE(state.handled) << state.error;
        EXPECT_EQ(utf16Substring(state.fieldText, state.selectionStart, state.selectionEnd - state.selectionStart),
                  r.selected);
        EXPECT_EQ(state.fieldText, valueOf(r.second)) << "the second field has the keyboard";
        RunLoop::main().advance(2);
    }
}

// Typing right after a click, with nothing waited for, goes into the field
// clicked; a click in another field right after typing keeps every character,
// and what is typed then goes there.
TEST_F(WebPageClickTest, NoTypedCharacterIsLostWhenAClickMovesTheFocus) {
    show();
    Driver driver(window);
    const Rect name = boxOf("name"), card = boxOf("card");
    ASSERT_TRUE(driver.tapAt(inWindow(name.maxX() - 10, name.midY())).ok);
    for (const char* c : {"a", "b", "c"}) EXPECT_TRUE(driver.type(c).ok) << c;
    ASSERT_TRUE(driver.tapAt(inWindow(card.maxX() - 10, card.midY())).ok);
    for (const char* c : {"d", "e"}) EXPECT_TRUE(driver.type(c).ok) << c;
    RunLoop::main().waitIdle(testsupport::kPageWait);
    EXPECT_EQ(valueOf("name"), "张旅行行abc");
    EXPECT_EQ(valueOf("card"), "XY123de");
}

// The page's own call right after a tapped link stops the link's load in the
// engine, before or after the application let it go: it goes nowhere, so the
// link is followed all the same.
TEST_F(WebPageClickTest, ALinkTappedIsFollowedThoughThePageCallsTheApplicationRightAfter) {
    show("/link");
    ASSERT_TRUE(Driver(window).tapWebText("下一页").ok);
    EXPECT_TRUE(RunLoop::main().runUntil(
        [&] { return !web->isLoading() && web->currentURL() == server->url("/next"); }, testsupport::kPageWait))
        << web->currentURL();
    RunLoop::main().waitIdle(testsupport::kPageWait);
    EXPECT_EQ(js("document.body.innerText"), "第二页");
}

// A click on a server page still moving after a flick stops it where it is
// and clicks nothing on it; the next click clicks.
TEST_F(WebPageClickTest, AClickOnAFlickedPageStopsItAndClicksNothing) {
    show("/rows");
    auto page = web->scrollView();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return page->maxContentOffset().y > 2000; }, testsupport::kPageWait));
    // A flick up, held as a hand makes it.
    const Point from{160, 450}, at{160, 300};
    window->touchBegin(from);
    for (int i = 1; i <= 5; ++i) {
        RunLoop::main().advance(0.02);
        window->touchMove({from.x, from.y - 60.0 * i});
    }
    window->touchEnd({from.x, from.y - 300});
    ASSERT_TRUE(page->isDecelerating());
    RunLoop::main().advance(0.05);
    const double stoppedAt = page->contentOffset().y;
    auto click = [&] {
        window->touchBegin(at);
        RunLoop::main().advance(0.05);
        window->touchEnd(at);
    };
    click();
    RunLoop::main().advance(1);
    EXPECT_EQ(page->contentOffset().y, stoppedAt) << "stopped where the finger landed";
    EXPECT_EQ(js("String(window.clicks)"), "0");
    RunLoop::main().advance(1);
    click();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return js("String(window.clicks)") == "1"; }, testsupport::kPageWait));
}
