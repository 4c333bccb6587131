// Toasts are seen where the person is looking. The lapse of the sign-in is
// told over whatever screen is in front; a toast put up on a pane or screen
// out of sight takes away none the person is reading; toasts in sight still
// take each other's place. "Seen" here is read off the view tree: a toast
// frame drawn inside the window, in the front screen's hierarchy.

#include <gtest/gtest.h>

#include "account/YTSetUpViewController.h"
#include "chat/ChatViewController.h"
#include "discover/FindingPanesFixture.h"
#include "net/DataInfo.h"
#include "screenkit/Toast.h"
#include "shell/RootScreenFixture.h"
#include "support/Waits.h"

using namespace plat;
using shelltest::RootScreenFixture;

namespace {

class ToastsInSight : public RootScreenFixture {
protected:
    void TearDown() override {
        for (auto& g : gates) g->open();
        RootScreenFixture::TearDown();
    }

    // A toast a person sees: its text and the view it is drawn on.
    struct Seen {
        std::string text;
        const View* host;
        bool operator==(const Seen&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const Seen& s) {
            return os << "{" << s.text << " on " << (s.host ? s.host->className() : "nothing") << "}";
        }
    };
    // The toast frames drawn (or fading in) inside the window's bounds, in
    // the hierarchy of the screen in front; the driver's report agrees.
    std::vector<Seen> seen() {
        std::vector<Seen> out;
        auto front = window->topViewController();
        if (!front) return out;
        const ViewPtr frontView = front->view();
        window->walk([&](const ViewPtr& v) {
            if (v->accessibilityIdentifier != toast::kFrameId) return true;
            const bool onScreen = v->convertRect(v->bounds(), nullptr).intersects(window->bounds());
            const bool inFront = v->isDescendantOf(frontView.get());
            if (onScreen && inFront && !toast::visibleTexts(*v).empty())
                out.push_back({v->accessibilityLabel, v->superview().get()});
            return true;
        });
        std::vector<std::string> texts;
        for (auto& s : out) texts.push_back(s.text);
        EXPECT_EQ(toast::textsInSight(*window), texts) << "what the driver's screen reports";
        return out;
    }
    // Toast frames anywhere under v, seen or not.
    static size_t framesUnder(const ViewPtr& v) {
        size_t n = 0;
        v->walk([&](const ViewPtr& w) {
            n += w->accessibilityIdentifier == toast::kFrameId;
            return true;
        });
        return n;
    }

    // The pane's load answered with a failure once the gate opens.
    std::shared_ptr<findingtest::Gate> failLater(const std::string& path, const std::string& msg) {
        auto gate = std::make_shared<findingtest::Gate>();
        gates.push_back(gate);
        const std::string body =
            Value::object({{"errCode", "0001"}, {"msg", msg}}).toJson();
        server->scriptHandler(path, [gate, body](const testsupport::RecordedRequest&) {
            gate->wait();
            return testsupport::Scripted{200, {}, body};
        });
        return gate;
    }
    bool until(const std::function<bool()>& done) {
        return RunLoop::main().runUntil(done, testsupport::kServerWait);
    }
    static void cacheBothPanes() {
        const Value line = Value::object({{"id", "c1"}, {"userID", "g1"}, {"name", "线路"}, {"price", "{}"}});
        net::AnswerCacheStore::shared()->storeAnswer(
            net::kCacheKeyFeaturedLines,
            Value::object({{"errCode", "0000"}, {"respBody", Value::object({{"gameInfo", Value::array({line})}})}})
                .toJson());
        net::AnswerCacheStore::shared()->storeAnswer(
            net::kCacheKeyDestinations,
            Value::object({{"errCode", "0000"},
                           {"respBody", Value::array({Value::object({{"area_id", "s1"}, {"area_name", "东京"}})})}})
                .toJson());
    }

    std::vector<std::shared_ptr<findingtest::Gate>> gates;
};

// Both panes fail at start, in either order, with the person on either pane:
// the person sees the toast of the pane in front, and only it; the other
// pane's toast, out of sight, took nothing away. A toast in sight after it
// still takes its place.
TEST_F(ToastsInSight, APanesToastOutOfSightTakesAwayNoneThePersonIsReading) {
    struct Case {
        int front;         // the pane the person is on
        bool frontFirst;  // its failure comes before the other's
    };
    const char* msgs[] = {"精选加载失败", "目的地加载失败"};
    for (const Case c : {Case{0, true}, Case{0, false}, Case{1, true}, Case{1, false}}) {
        SCOPED_TRACE("pane " + std::to_string(c.front) + (c.frontFirst ? ", it fails first" : ", it fails last"));
        cacheBothPanes();
        auto featured = failLater("/choice/getGameList", msgs[0]);
        auto destinations = failLater("/city/getAll", msgs[1]);
        launch();
        if (c.front == 1) ASSERT_TRUE(driver().tap(ViewQuery::tagged(YTTabBarViewController::kTravelTabTag)).ok);
        advance(0);
        ViewPtr panes[] = {root->choiceView, root->travelView};
        std::shared_ptr<findingtest::Gate> gateOf[] = {featured, destinations};
        const int first = c.frontFirst ? c.front : 1 - c.front;

        for (int pane : {first, 1 - first}) {
            gateOf[pane]->open();
            ASSERT_TRUE(until([&] { return framesUnder(panes[pane]) == 1; })) << "pane " << pane << " failed";
            advance(0.1);
        }
        advance(0.7);
        EXPECT_EQ(seen(), (std::vector<Seen>{{msgs[c.front], panes[c.front].get()}}));
        EXPECT_EQ(driver().findAll(ViewQuery::id(toast::kFrameId)).size(), 1u) << "one toast a person can find";

        root->alertShowWithMsg("再来一条");
        advance(0.5);
        EXPECT_EQ(seen(), (std::vector<Seen>{{"再来一条", root->view().get()}})) << "toasts in sight replace each other";
        advance(2);
        EXPECT_TRUE(seen().empty());
        EXPECT_EQ(framesUnder(root->view()), 0u);
    }
}

// The road as it comes: the server unreachable at start with both panes'
// lines cached. Whichever pane fails last, the person on 精选 sees its toast.
TEST_F(ToastsInSight, TheServerUnreachableAtStartTellsThePersonOnTheFeaturedPane) {
    cacheBothPanes();
    Bundle::main().set("baseUrl", "127.0.0.1:" + std::to_string(testsupport::TestServer::unusedPort()));
    launch();
    idle();
    advance(0.5);
    EXPECT_EQ(root->choiceView->dataAry.count(), 1u) << "the cached lines stay";
    const auto shown = seen();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].host, root->choiceView.get());
    EXPECT_FALSE(shown[0].text.empty());
}

// The lapse of the sign-in told by the messaging client is seen over the
// screen in front, whichever it is; the log-in screen comes a second later.
TEST_F(ToastsInSight, TheLapseToastShowsOverWhateverScreenIsInFront) {
    struct Case {
        const char* what;
        std::function<ViewControllerPtr()> push;  // null: the root in front
    };
    const Case cases[] = {
        {"the root", nullptr},
        {"a chat", [] { return ChatViewController::initWithChatter("guide_a", false); }},
        {"the settings", [] { return std::make_shared<YTSetUpViewController>(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        signIn();
        chat().setIsAutoLoginEnabled(false);
        launch();
        if (c.push) nav->pushViewController(c.push(), false);
        advance(0.5);
        auto front = window->topViewController();
        chat().autoLogin(ChatError{chaterror::AuthenticationFailure, "bad"});
        advance(0.5);
        EXPECT_FALSE(net::SignedInState::isSignedIn());
        EXPECT_EQ(seen(), (std::vector<Seen>{{"登录失效，请重新登录！", front->view().get()}}));
        EXPECT_EQ(root->needLoginCalls, 0);
        advance(0.6);
        EXPECT_EQ(root->needLoginCalls, 1) << "the log-in screen a second later";
        advance(2);
        if (auto presented = nav->presentedViewController()) presented->dismissViewControllerAnimated(false);
        advance(1);
    }
}

}  // namespace
