// What a person sees of the chat's smaller parts: marked links, names and
// topics in a text, the bar's text field with its placeholder, the picture
// browser, and the location page's pick mode.

#include <gtest/gtest.h>

#include "chat/ChatFixture.h"
#include "chat/LocationViewController.h"
#include "chat/XHMessageTextView.h"
#include "earlier/ScreenRegistry.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/Location.h"
#include "platform/media/PhotoBrowser.h"
#include "platform/ui/TapCount.h"
#include "platform/ui/WheelPinch.h"
#include "platform/ui/ProgressView.h"

using namespace plat;
using chattest::ChatFixture;

namespace {

// Marks count in bytes, as substr does on a std::string: "@小九" begins at 0 and has length 7, one
// byte for the sign and three for each Chinese character. A mark counted in characters would cut a
// character apart and fail the comparison.
std::vector<std::string> markedParts(const std::string& text, bool atAndPound) {
    std::vector<std::string> out;
    for (const auto& m : EmoticonLabel::marks(text, atAndPound)) out.push_back(text.substr(m.begin, m.length));
    return out;
}

TEST(ChatTextMarks, LinksNamesAndTopics) {
    using V = std::vector<std::string>;
    // The flag turns names and topics on; links are marked either way. The rows fix the edges: a
    // closing full stop and a full-width comma stay outside a link, the scheme may be in capitals,
    // the @ of a mail address starts no name, "##" and signs with spaces inside them make no
    // topic, a # within a link belongs to the link, and emoticon codes on both sides of a topic do
    // not disturb it.
    struct Case {
        const char* text;
        bool atAndPound;
        V marked;
    } cases[] = {
        {"@小九 看 #东京# http://example.com/a?b=1", true, V{"@小九", "#东京#", "http://example.com/a?b=1"}},
        {"@小九 看 #东京# http://example.com/a?b=1", false, V{"http://example.com/a?b=1"}},
        {"去 www.example.com.", true, V{"www.example.com"}},
        {"HTTPS://Example.com/x，好", true, V{"HTTPS://Example.com/x"}},
        {"写信给 a@b.com 吧", true, V{}},
        {"# 不是话题 # 和 ##", true, V{}},
        {"http://x.cn/#a#b", true, V{"http://x.cn/#a#b"}},
        {"[微笑]#东京#[骷髅]", true, V{"#东京#"}},
        {"没有标记", true, V{}},
    };
    for (const auto& c : cases) EXPECT_EQ(markedParts(c.text, c.atAndPound), c.marked) << c.text;
}

class ChatParts : public ChatFixture {};

// The labels of a bubble's text in the link colour, in order.
std::string markedTextIn(EmoticonLabel& label) {
    // The label lays its text out as several child labels, so the marked pieces are picked by
    // colour and joined with nothing between them. Plain text, spaces included, is left out.
    std::string out;
    for (auto& l : label.descendantsOfType<Label>())
        if (l->textColor == label.linkColor) out += l->text();
    return out;
}

TEST_F(ChatParts, AReceivedTextShowsItsLinkNameAndTopicInTheLinkColour) {
    signIn();
    openChat();
    partnerSays("@小九 看 #东京# http://example.com/tokyo");
    auto cell = cellOf(lastRow());
    ASSERT_TRUE(cell);
    auto bubble = std::dynamic_pointer_cast<IMChatTextBubbleView>(cell->bubbleView);
    ASSERT_TRUE(bubble);
    // A chat bubble has names and topics switched on; without this only the address would be
    // coloured below.
    EXPECT_TRUE(bubble->textLabel->isNeedAtAndPoundSign);
    EXPECT_EQ(markedTextIn(*bubble->textLabel), "@小九#东京#http://example.com/tokyo");
    // The rest of the message has to be in the ordinary text colour. The spaces around the marks
    // belong to it too, hence the trim before comparing.
    std::string plain;
    for (auto& l : bubble->textLabel->descendantsOfType<Label>())
        if (l->textColor == bubble->textLabel->textColor) plain += l->text();
    EXPECT_EQ(trim(plain), "看");
    shot("chat-text-marks");
}

TEST_F(ChatParts, TheBubblesProgressBarMovesOnlyWhenOneIsGiven) {
    IMChatBaseBubbleView bubble;
    EXPECT_FALSE(bubble.progressView);
    // progressView is still null here, so the call has to return without touching it.
    bubble.progress(0.5);  // nothing to move
    bubble.progressView = std::make_shared<ProgressView>(Rect{0, 0, 100, 2});
    bubble.progress(0.4);
    EXPECT_DOUBLE_EQ(bubble.progressView->progress(), 0.4);
    // Progress is a share from 0 to 1; a value above the range ends at 1 and is not kept as 3.
    bubble.progress(3);
    EXPECT_DOUBLE_EQ(bubble.progressView->progress(), 1);
}

TEST(XHMessageTextView, PlaceholderCutLineCountsAndLook) {
    // The limit of 33 is what the line counts and the placeholder cut below are built on.
    EXPECT_EQ(XHMessageTextView::maxCharactersPerLine(), 33u);
    struct Lines {
        size_t length, lines;
    } lines[] = {{0, 1}, {32, 1}, {33, 2}, {66, 3}};
    // The count is length / 33 + 1 in whole numbers: 32 gives 1, 33 gives 2 and 66 gives 3. A
    // message that exactly fills a line is therefore counted with one line more, and an empty one
    // still has one.
    for (const auto& c : lines)
        EXPECT_EQ(XHMessageTextView::numberOfLinesForMessage(std::string(c.length, 'x')), c.lines) << c.length;

    // A placeholder of up to 33 characters is stored as given. A longer one keeps its first 25
    // characters, loses the spaces at the end and gets "...". In the last row those 25 are 24
    // letters and one space, so 24 letters remain before the dots.
    struct Cut {
        std::string given, stored;
    } cuts[] = {
        {"说点什么吧", "说点什么吧"},
        {std::string(33, 'a'), std::string(33, 'a')},
        {std::string(34, 'a'), std::string(25, 'a') + "..."},
        {std::string(24, 'a') + "  " + std::string(20, 'b'), std::string(24, 'a') + "..."},
    };
    // One field takes the cuts in turn, so each new placeholder must replace the one before it.
    XHMessageTextView field({0, 0, 200, 32});
    for (const auto& c : cuts) {
        field.setPlaceHolder(c.given);
        EXPECT_EQ(field.placeHolder(), c.stored);
    }
    EXPECT_EQ(field.placeHolderTextColor(), Color::lightGray());
    EXPECT_EQ(field.font.size, 16);
    EXPECT_FALSE(field.scrollsToTop);
    EXPECT_EQ(field.scrollIndicatorInsets.top, 10);
    EXPECT_EQ(field.scrollIndicatorInsets.bottom, 10);
    EXPECT_EQ(field.scrollIndicatorInsets.right, 8);
    field.setText("三行\n文字");
    // The line break does not count: the number comes from the text's length alone, and five
    // characters are far below 33.
    EXPECT_EQ(field.numberOfLinesOfText(), 1u);
    // Text set by the program hides the placeholder just as typed text does in the next test.
    EXPECT_TRUE(field.placeHolderLabel()->isHidden());
}

TEST_F(ChatParts, TheBarsFieldShowsAPlaceholderOnlyWhileEmpty) {
    signIn();
    openChat();
    auto bar = screen->chatToolBar;
    auto field = bar->inputTextView;
    // The placeholder is the caller's to give, so the test sets its own before looking at the
    // label.
    EXPECT_EQ(field->placeHolder(), "") << "the bar sets none";
    field->setPlaceHolder("说点什么吧");
    auto label = field->placeHolderLabel();
    EXPECT_FALSE(label->isHidden());
    // The label stands 10 points in and 7 down within the field, which puts it where the typed
    // text begins.
    EXPECT_EQ(label->frame().x(), 10);
    EXPECT_EQ(label->frame().y(), 7);
    EXPECT_EQ(label->textColor, Color::lightGray());
    shot("chat-placeholder");
    ASSERT_TRUE(tapOn(field));
    ASSERT_TRUE(driver().type("好", field).ok);
    EXPECT_TRUE(label->isHidden());
    ASSERT_TRUE(driver().key("Backspace").ok);
    // No time passes here; the step only lets pending work finish before the field is read.
    advance(0);
    EXPECT_EQ(field->text(), "");
    EXPECT_FALSE(label->isHidden());

    // The two background pictures of the bar, when given.
    auto top = Image::solid(8, 8, 250, 250, 200);
    auto whole = Image::solid(8, 8, 200, 220, 250);
    // The bar keeps two pictures in two separate image views. Setting both before checking shows
    // that neither call overwrites the other's view.
    bar->setToolbarBackgroundImage(top);
    bar->setBackgroundImage(whole);
    EXPECT_EQ(bar->toolbarBackgroundImage(), top);
    EXPECT_EQ(bar->toolbarBackgroundImageView->image(), top);
    EXPECT_EQ(bar->backgroundImageView->image(), whole);
}

TEST_F(ChatParts, TheBrowserTakesPicturesAndAddressesFullScreenWithArrowsAndAction) {
    signIn();
    openChat();
    auto png = encodePng(*Image::solid(300, 200, 40, 160, 90));
    ASSERT_TRUE(png);
    // The server must know the picture before the browser opens, because the second entry of the
    // list is only an address and is fetched from there.
    server->script("/pics/wide.png", testsupport::Scripted{200, {}, std::string(png->begin(), png->end()), "image/png"});
    auto tall = Image::solid(480, 640, 30, 120, 200);
    // A list may mix ready images with addresses.
    MessageReadManager::defaultManager().showBrowserWithImages({tall, server->url("/pics/wide.png")});
    // The first step lets the browser come up, idle() waits for the fetch, and the last step lets
    // its result reach the page.
    advance(1);
    idle();
    advance(0);
    auto browser = std::dynamic_pointer_cast<PhotoBrowser>(window->topViewController());
    ASSERT_TRUE(browser) << topScreen();
    EXPECT_EQ(MessageReadManager::defaultManager().keyWindow(), window) << "the key window, kept from the first show";
    // The browser sits in a navigation controller of its own, and that controller carries the
    // cross-fade.
    EXPECT_EQ(browser->navigationController()->modalTransitionStyle, ModalTransitionStyle::CrossDissolve);
    ASSERT_EQ(browser->photoCount(), 2u);
    auto first = browser->pageImageView(0);
    EXPECT_EQ(first->image(), tall);
    // Converting to nullptr gives window coordinates, so the image view itself has to cover the
    // window, not merely fill its parent.
    EXPECT_EQ(first->convertRect(first->bounds(), nullptr), window->bounds()) << "the whole screen";
    EXPECT_EQ(first->contentMode(), ContentMode::ScaleAspectFill) << "a standing picture fills it";
    EXPECT_FALSE(browser->actionButton->isHidden());
    EXPECT_FALSE(browser->nextButton->isHidden());
    EXPECT_EQ(browser->titleLabel->text(), "1 / 2");
    shot("chat-browser");
    ASSERT_TRUE(tap(ViewQuery::id("photoBrowserNext")).ok);
    EXPECT_EQ(browser->currentIndex(), 1u);
    EXPECT_EQ(browser->titleLabel->text(), "2 / 2");
    auto second = browser->pageImageView(1);
    ASSERT_TRUE(second->image()) << "fetched by its address";
    EXPECT_EQ(second->image()->size().width, 300);
    // The mode follows the picture's shape: 480 by 640 is taller than wide and fills the screen,
    // while 300 by 200 is wider than tall and is fitted whole.
    EXPECT_EQ(second->contentMode(), ContentMode::ScaleAspectFit);
    // Opening the browser and turning to the page together cost one request; the picture must not
    // be fetched a second time when it is shown.
    EXPECT_EQ(server->requestsTo("/pics/wide.png").size(), 1u);
    // The controls go after a while and come back with a tap.
    advance(PhotoBrowser::kControlsHideSeconds + 0.1);
    EXPECT_TRUE(browser->controlsHidden());
    ASSERT_TRUE(tapOn(second));
    // The single tap waits for a double tap (which zooms) to fail.
    advance(TapCount::kInterval + 0.05);
    EXPECT_FALSE(browser->controlsHidden());
    ASSERT_TRUE(tap(ViewQuery::id("photoBrowserDone")).ok);
    advance(1);
    EXPECT_EQ(topScreen(), "ChatViewController");

    // An empty list shows the previous pictures again.
    MessageReadManager::defaultManager().showBrowserWithImages({});
    advance(1);
    // Both the count and the browser object are the earlier ones, so the manager reuses its
    // browser and an empty list does not clear it.
    EXPECT_EQ(browser->photoCount(), 2u);
    EXPECT_EQ(window->topViewController(), browser);
}

// A picture opened from the chat zooms as the guide's photos do: a double tap
// to twice and back, Ctrl+wheel about the pointer up to three times; the
// single tap still shows or hides the bars once no second tap came.
TEST_F(ChatParts, AChatPictureZoomsByDoubleTapAndCtrlWheel) {
    signIn();
    openChat();
    std::string file = dataDir->path() + "/from_partner.jpg";
    ASSERT_TRUE(writeJpeg(*Image::solid(480, 640, 30, 120, 200, 255), file, 0.8));
    // Kind 2 with a path delivers a picture message, whose bubble opens the browser when tapped.
    service("chat", "deliver", Value::object({{"from", kGuide}, {"kind", 2}, {"path", file}}));
    ASSERT_TRUE(tapOn(cellOf(lastRow())->bubbleView));
    advance(0);
    idle();
    advance(1);
    auto browser = std::dynamic_pointer_cast<PhotoBrowser>(window->topViewController());
    ASSERT_TRUE(browser) << topScreen();
    auto page = browser->page(0);
    ASSERT_TRUE(page);
    // The bars also hide on their own after a while, so the state is noted here and compared with
    // later, not assumed.
    const bool barsHidden = browser->controlsHidden();
    const Point at = centreInWindow(page);
    auto doubleTap = [&] {
        window->touchBegin(at);
        advance(0.05);
        window->touchEnd(at);
        advance(0.1);
        // The second touch comes 0.1 s after the first was lifted and lands a few points away. It
        // must still count as the same double tap, since a hand does not hit one point twice.
        window->touchBegin({at.x + 3, at.y + 2});
        advance(0.05);
        window->touchEnd({at.x + 3, at.y + 2});
        // Waiting a full second lets the zoom finish and would also bring out a single tap wrongly
        // left waiting, which would then change the bars.
        advance(1);
    };
    doubleTap();
    EXPECT_EQ(page->zoomScale(), 2);
    EXPECT_EQ(browser->controlsHidden(), barsHidden) << "a double tap zooms only";
    doubleTap();
    EXPECT_EQ(page->zoomScale(), 1);
    EXPECT_EQ(browser->controlsHidden(), barsHidden);

    auto wheel = [&](Point p, double dy) {
        // A negative dy zooms in and a positive one zooms out. Ctrl has to be set for the wheel to
        // mean zooming.
        return command(Value::object({{"cmd", "wheel"}, {"x", p.x}, {"y", p.y}, {"dy", dy}, {"ctrl", true}}));
    };
    // The point lies off the centre on purpose: at the centre, zooming about the pointer and
    // zooming about the middle would look the same.
    const Point corner{at.x - 60, at.y - 80};
    const Point before = page->convertPointFrom(corner, nullptr);
    ASSERT_TRUE(wheel(corner, -WheelPinch::kNotch)["ok"].boolValue());
    EXPECT_DOUBLE_EQ(page->zoomScale(), WheelPinch::kStep);
    const Point after = page->convertPointFrom(corner, nullptr);
    // The page's coordinates grow with the zoom. If the same spot of the picture stays under the
    // pointer, its coordinates are the old ones times the step; any other result means the picture
    // slid away.
    EXPECT_NEAR(after.x, before.x * WheelPinch::kStep, 0.01) << "about the pointer";
    EXPECT_NEAR(after.y, before.y * WheelPinch::kStep, 0.01);
    // Ten notches at once would pass the upper limit, so the scale stops at exactly 3; twenty back
    // the other way stop at 1, the picture's unzoomed size.
    ASSERT_TRUE(wheel(at, -10 * WheelPinch::kNotch)["ok"].boolValue());
    EXPECT_EQ(page->zoomScale(), 3);
    ASSERT_TRUE(wheel(at, 20 * WheelPinch::kNotch)["ok"].boolValue());
    EXPECT_EQ(page->zoomScale(), 1);

    // One tap, and no second: the bars toggle once the wait is over.
    window->touchBegin(at);
    advance(0.05);
    window->touchEnd(at);
    // Right after the finger lifts nothing may change yet, because a second tap could still
    // follow.
    EXPECT_EQ(browser->controlsHidden(), barsHidden);
    advance(TapCount::kInterval + 0.05);
    EXPECT_EQ(browser->controlsHidden(), !barsHidden);
    EXPECT_EQ(page->zoomScale(), 1);
}

// Double clicks held as a hand holds them (80 ms each, 120 ms apart), five
// in a row, with the bars shown and with them hidden: each zooms in or out
// and none shows or hides the bars; a single click still does, once no
// second click came.
TEST_F(ChatParts, AHeldDoubleClickOnAChatPictureZoomsOnly) {
    signIn();
    openChat();
    MessageReadManager::defaultManager().showBrowserWithImages({Image::solid(480, 640, 40, 200, 40)});
    advance(1);
    auto browser = std::dynamic_pointer_cast<PhotoBrowser>(window->topViewController());
    ASSERT_TRUE(browser) << topScreen();
    auto page = browser->page(0);
    const Point at = centreInWindow(page);
    auto press = [&](Point p, double held) {
        window->touchBegin(p);
        advance(held);
        window->touchEnd(p);
    };
    // Both starting states are needed: a stray single tap would hide shown bars or show hidden
    // ones, and one state alone would reveal only half of that.
    for (bool hidden : {false, true}) {
        browser->setControlsHidden(hidden);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(std::string(hidden ? "bars hidden" : "bars shown") + ", try " + std::to_string(i + 1));
            // The scale before each try is noted because the tries alternate between zooming in
            // and out. Five is an odd number, so the second round starts with the picture zoomed.
            const double before = page->zoomScale();
            press(at, 0.08);
            advance(0.12);
            press({at.x + 2, at.y + 1}, 0.08);
            // Half a second passes in steps of 0.05 s, long enough for a tap still waiting to show
            // its effect.
            for (int t = 0; t < 10; ++t) advance(0.05);
            EXPECT_NE(page->zoomScale(), before) << "zoomed";
            EXPECT_EQ(browser->controlsHidden(), hidden) << "the bars as they were";
            browser->setControlsHidden(hidden);  // the bars' own timer aside
        }
    }
    // One click and no second: the bars go once the time for a second is over.
    browser->setControlsHidden(false);
    press(at, 0.08);
    // The wait is checked from both sides: 0.05 s before the interval ends the bars are still
    // there, and 0.1 s later, 0.05 s past it, they are gone.
    advance(TapCount::kInterval - 0.05);
    EXPECT_FALSE(browser->controlsHidden());
    advance(0.1);
    EXPECT_TRUE(browser->controlsHidden());
}

// A zoomed picture dragged to its edge and on turns to the next one.
TEST_F(ChatParts, AZoomedChatPictureSwipedPastItsEdgeTurnsThePage) {
    signIn();
    openChat();
    MessageReadManager::defaultManager().showBrowserWithImages(
        {Image::solid(480, 640, 200, 40, 40), Image::solid(480, 640, 40, 200, 40), Image::solid(480, 640, 40, 40, 200)});
    advance(1);
    auto browser = std::dynamic_pointer_cast<PhotoBrowser>(window->topViewController());
    ASSERT_TRUE(browser) << topScreen();
    ASSERT_EQ(browser->titleLabel->text(), "1 / 3");
    auto page = browser->page(0);
    const Point mid = centreInWindow(page);
    // The zoom is started directly on the page, since this test is about dragging; the taps have
    // tests of their own.
    page->doubleTap();
    advance(1);
    ASSERT_EQ(page->zoomScale(), 2);
    // The largest offset is the point where the right edge of the picture meets the screen. It
    // depends on the zoom, so it is read only after the zoom has ended.
    const double edge = page->maxContentOffset().x;
    // Within the picture, a slow drag only pans it.
    ASSERT_TRUE(driver().drag({mid.x + 75, mid.y}, {mid.x - 75, mid.y}, 1).ok);
    advance(1);
    EXPECT_EQ(browser->titleLabel->text(), "1 / 3");
    EXPECT_LT(page->contentOffset().x, edge);
    // On to its edge and past it: the next picture.
    ASSERT_TRUE(driver().drag({mid.x + 75, mid.y}, {mid.x - 75, mid.y}, 0.3).ok);
    advance(1);
    EXPECT_EQ(browser->titleLabel->text(), "2 / 3");
    EXPECT_EQ(browser->currentIndex(), 1u);
    // The page left behind rests exactly at its edge and is not pulled beyond it.
    EXPECT_DOUBLE_EQ(page->contentOffset().x, edge);
}

// The read manager keeps the window it first took: pictures shown after
// another window became key still open over the first one's screens.
TEST_F(ChatParts, TheBrowserKeepsTheFirstKeyWindowWhenAnotherBecomesKey) {
    signIn();
    openChat();
    auto& reader = MessageReadManager::defaultManager();
    auto red = Image::solid(300, 200, 200, 40, 40);
    // This first show is what makes the manager take its window; it must come before another
    // window becomes key.
    reader.showBrowserWithImages({red});
    advance(1);
    EXPECT_EQ(reader.keyWindow(), window);
    ASSERT_TRUE(tap(ViewQuery::id("photoBrowserDone")).ok);
    advance(1);
    ASSERT_EQ(topScreen(), "ChatViewController");

    auto other = std::make_shared<Window>();
    auto otherRoot = std::make_shared<ViewController>();
    other->setRootViewController(otherRoot);
    other->makeKeyAndVisible();
    // The destructor gives the key state back to the fixture's window even when an ASSERT leaves
    // the test early. Otherwise the other window would still be key for whatever runs next.
    struct KeyAgain {
        std::shared_ptr<Window> w;
        ~KeyAgain() { w->makeKeyAndVisible(); }
    } keyAgain{window};
    ASSERT_EQ(Window::keyWindow(), other);
    auto blue = Image::solid(300, 200, 40, 40, 200);
    reader.showBrowserWithImages({blue});
    advance(1);
    EXPECT_EQ(reader.keyWindow(), window) << "kept from the first use";
    // Looking in the first window and then at the other window's root checks both sides: the
    // browser is where it belongs and nowhere else.
    auto browser = std::dynamic_pointer_cast<PhotoBrowser>(window->topViewController());
    ASSERT_TRUE(browser) << "over the first window's screens";
    EXPECT_EQ(browser->pageImageView(0)->image(), blue);
    EXPECT_FALSE(otherRoot->presentedViewController()) << "nothing over the new key window";
}

class LocationPick : public ChatFixture {
protected:
    // Stands in for the chat as the page's delegate and records each place sent, so that a test
    // can count the calls as well as read them.
    struct Receiver : LocationViewDelegate {
        void sendLocationLatitude(double lat, double lng, const std::string& address) override {
            sent.push_back({lat, lng, address});
        }
        struct Sent {
            double lat, lng;
            std::string address;
        };
        std::vector<Sent> sent;
    };
    // The permission, the reports and the geocoder's answers are set through static calls and
    // would outlast a test. They are reset before and after each one, inside the base fixture's
    // own setup and teardown.
    void SetUp() override {
        ChatFixture::SetUp();
        LocationManager::resetForTests();
        Geocoder::resetForTests();
    }
    void TearDown() override {
        LocationManager::resetForTests();
        Geocoder::resetForTests();
        ChatFixture::TearDown();
    }
    // The screens must be registered before the open command can find one by its class name. Set
    // the permission before calling this, because the page asks for it as it opens. The result is
    // null when another screen is on top, so callers check it first.
    std::shared_ptr<LocationViewController> openPick() {
        earlier::registerScreens();
        signIn();
        openChat();
        auto a = command(Value::object({{"cmd", "open"}, {"class", "LocationViewController"}}));
        EXPECT_TRUE(a["ok"].boolValue()) << a.toJson();
        advance(1);
        auto page = std::dynamic_pointer_cast<LocationViewController>(window->topViewController());
        if (page) page->delegate = receiver;
        return page;
    }
    bool hudShown(const std::shared_ptr<LocationViewController>& page) {
        // A page without an indicator and one whose indicator is hidden both count as not shown.
        auto hud = ProgressIndicator::indicatorFor(page->view());
        return hud && hud->isShowing();
    }
    std::shared_ptr<Receiver> receiver = std::make_shared<Receiver>();
};

TEST_F(LocationPick, FindsTheDevicesPlaceNamesItAndSendsIt) {
    LocationManager::setAuthorizationStatus(AuthorizationStatus::NotDetermined);
    auto page = openPick();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->locationManager());
    EXPECT_EQ(page->locationManager()->distanceFilter, 5);
    EXPECT_EQ(page->locationManager()->desiredAccuracy, kLocationAccuracyBestForNavigation);
    // The page's own manager only asks for permission and holds the settings.
    EXPECT_FALSE(page->locationManager()->isUpdatingLocation()) << "the map delivers the places";
    ASSERT_FALSE(LocationManager::authorizationRequests().empty());
    EXPECT_EQ(LocationManager::authorizationRequests().front(), "whenInUse");
    EXPECT_TRUE(page->mapView()->showsUserLocation());
    // Sending stays disabled until a place has a name, so an address can't go out empty.
    EXPECT_FALSE(page->sendButton()->isEnabled());
    EXPECT_TRUE(hudShown(page));

    // A failed naming changes nothing; the next place tries again.
    service("location", "geocodeFail");
    service("location", "report", Value::object({{"lat", 35.6586}, {"lng", 139.7454}}));
    advance(0);
    EXPECT_FALSE(page->sendButton()->isEnabled());
    EXPECT_TRUE(page->mapView()->annotations().empty());
    // Clears the failure set above; without it the second report would fail to be named as well.
    Geocoder::resetForTests();
    service("location", "geocode", Value::object({{"place", "东京塔"}, {"country", "日本"}}));
    // The coordinates are the same as before: an earlier failure must not make the page skip a
    // place it has already seen.
    service("location", "report", Value::object({{"lat", 35.6586}, {"lng", 139.7454}}));
    advance(0);
    EXPECT_EQ(page->addressString, "东京塔");
    EXPECT_TRUE(page->sendButton()->isEnabled());
    EXPECT_FALSE(hudShown(page));
    // One pin, from the naming that succeeded; the failed try left none behind.
    ASSERT_EQ(page->mapView()->annotations().size(), 1u);
    EXPECT_DOUBLE_EQ(page->mapView()->region().center.latitude, 35.6586);
    shot("location-pick");
    ASSERT_TRUE(tap(ViewQuery::id("send")).ok);
    advance(1);
    // One tap sends once, and the page then closes by itself back to the chat.
    ASSERT_EQ(receiver->sent.size(), 1u);
    EXPECT_DOUBLE_EQ(receiver->sent[0].lng, 139.7454);
    EXPECT_EQ(receiver->sent[0].address, "东京塔");
    EXPECT_EQ(topScreen(), "ChatViewController");
}

TEST_F(LocationPick, RefusalHidesTheHintAndAnUnknownPlaceShowsTheAlert) {
    LocationManager::setAuthorizationStatus(AuthorizationStatus::NotDetermined);
    // The answer to the request is fixed before the page opens, since the request goes out during
    // opening.
    LocationManager::setGrantOnRequest(AuthorizationStatus::Denied);
    auto page = openPick();
    ASSERT_TRUE(page);
    advance(0);
    EXPECT_FALSE(hudShown(page)) << "refused: the hint goes";
    EXPECT_FALSE(shownAlert()) << "a refusal brings no alert";
    // Asked again when the permission is undecided once more.
    const size_t asked = LocationManager::authorizationRequests().size();
    LocationManager::setAuthorizationStatus(AuthorizationStatus::NotDetermined);
    advance(0);
    EXPECT_EQ(LocationManager::authorizationRequests().size(), asked + 1);
    EXPECT_EQ(LocationManager::authorizationRequests().back(), "whenInUse");

    LocationManager::setAuthorizationStatus(AuthorizationStatus::AuthorizedWhenInUse);
    // The error's suggestion becomes the alert's message, under an empty title.
    service("location", "fail", Value::object({{"code", 0}, {"suggestion", "请到开阔处再试"}}));
    advance(0);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "");
    EXPECT_EQ(alert->alertMessage(), "请到开阔处再试");
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"确定"});
    shot("location-pick-alert");
    ASSERT_TRUE(driver().pressAlertButton("确定").ok);
    advance(1);
    EXPECT_FALSE(shownAlert());
    // Closing the alert leaves the page open, so the person can try again or go back.
    EXPECT_EQ(topScreen(), "LocationViewController");
}

// The page reads as every other screen does, from the application's string
// table: its title, its send button, the hint while it locates and the
// button of the alert when it cannot.
TEST_F(LocationPick, ItsTextsAreTheApplicationsChineseOnes) {
    // With permission already given, the page goes straight to locating and the hint is up when
    // its text is read.
    LocationManager::setAuthorizationStatus(AuthorizationStatus::AuthorizedWhenInUse);
    auto page = openPick();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, "位置信息");
    EXPECT_EQ(page->sendButton()->currentTitle(), "发送");
    // Searching by the visible text must lead to the same button, as a person looking for it would
    // find it.
    EXPECT_EQ(driver().find(ViewQuery::text("发送")), page->sendButton());
    auto hud = ProgressIndicator::indicatorFor(page->view());
    ASSERT_TRUE(hud && hud->isShowing());
    EXPECT_EQ(hud->labelText, "正在定位...");
    shot("location-pick-texts");
    service("location", "fail", Value::object({{"code", 0}, {"suggestion", "请到开阔处再试"}}));
    advance(0);
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"确定"});
    shot("location-pick-texts-alert");
    ASSERT_TRUE(driver().pressAlertButton("确定").ok);
    advance(1);
    EXPECT_FALSE(shownAlert());
    EXPECT_EQ(topScreen(), "LocationViewController");
}

// As the program runs here, with nothing that can find the device: the pick
// mode's alert tells the person something, not an empty box with "确定".
TEST_F(LocationPick, NothingToLocateTheDeviceShowsAnAlertWithAMessage) {
    LocationManager::setNoLocationSource(true);
    // Permission is granted so that the alert can come only from the lack of a source; a refusal
    // would bring none.
    LocationManager::setAuthorizationStatus(AuthorizationStatus::AuthorizedWhenInUse);
    auto page = openPick();
    ASSERT_TRUE(page);
    advance(0);
    EXPECT_FALSE(hudShown(page));
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->alertTitle(), "");
    // Only the presence of a message is required here, so its wording may change without breaking
    // the test.
    EXPECT_FALSE(alert->alertMessage().empty());
    EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"确定"});
    shot("location-pick-no-source");
    ASSERT_TRUE(driver().pressAlertButton("确定").ok);
    advance(1);
    EXPECT_EQ(topScreen(), "LocationViewController");
}

}  // namespace
