/*
 * Exercises the behaviour YTBaseViewController gives to the screens built on it: toasts, loading
 * overlay, navigation bar, placeholders, animations, text and request helpers, and the hotline
 * sheet. BaseScreen puts a DemoScreen in a navigation controller in the fixture's window; tests
 * then call a method or tap a button and read the resulting view tree, and DemoScreen records
 * which hooks ran. Timed behaviour is checked by moving the fixture's clock, so a test must
 * advance it before it looks for the end of a fade, pop or timer. A DemoScreen's kinds must be set
 * before its view loads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "platform/automation/Driver.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Presentation.h"
#include "screenkit/Toast.h"
#include "screenkit/YTBaseView.h"
#include "screenkit/YTBaseViewController.h"
#include "shell/ShellFixture.h"

using namespace plat;

namespace {

// A screen as the application writes them: bar in viewDidLoad, one button of
// its own, and the hooks it overrides counted.
struct DemoScreen : YTBaseViewController {
    PLAT_CLASS_NAME(DemoScreen)
    int64_t leftKind = kLeftBack;
    // Both kinds are read when viewDidLoad builds the bar; changing them after that leaves the
    // buttons as they were.
    int64_t rightKind = kNone;
    bool withBar = true;

    // The button goes in after the bar, which makes it the front subview of a fresh screen. The
    // overlay test relies on this when it compares subviews().back() with the button.
    void viewDidLoad() override {
        YTBaseViewController::viewDidLoad();
        if (withBar) view()->addSubview(addNav("演示", leftKind, rightKind));
        button = std::make_shared<Button>(Rect{100, 300, 120, 44});
        button->setTitle("下一步");
        button->addTarget([this](const ViewPtr&) { ++taps; }, TouchUpInside);
        view()->addSubview(button);
    }
    void refreshClick(ViewPtr) override { calls.push_back("refresh"); }
    void PreservationClick(ViewPtr) override { calls.push_back("save"); }
    void modifyClick(ViewPtr) override { calls.push_back("modify"); }
    // Runs the base as well as logging, because the hotline tests need the sheet it opens. A test
    // that taps this button has an alert to close afterwards.
    void phoneClick(ViewPtr sender) override {
        calls.push_back("phone");
        YTBaseViewController::phoneClick(sender);
    }

    ButtonPtr button;
    int taps = 0;
    std::vector<std::string> calls;
};

class BaseScreen : public shelltest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        root = std::make_shared<DemoScreen>();
        // Set before the controller goes into the stack, so that the kind is in place when the
        // view loads. The root has no screen to go back to.
        root->leftKind = YTBaseViewController::kNone;
        nav = NavigationController::create(root);
        nav->setNavigationBarHidden(true);
        window->setRootViewController(nav);
    }
    void TearDown() override {
        nav.reset();
        root.reset();
        ShellFixture::TearDown();
    }

    std::vector<ViewPtr> toastFrames(const std::shared_ptr<DemoScreen>& s) { return withId(s->view(), toast::kFrameId); }
    // Moves the clock to a time since the start of the test.
    void at(double t) { advance(t - clock->now()); }

    std::shared_ptr<DemoScreen> root;
    NavigationControllerPtr nav;
};

// ---- toasts ----

TEST_F(BaseScreen, ToastShowsAtOnceFadesInFromPointThreeSecondsAndIsGoneAtOnePointEight) {
    auto v = root->view();
    root->alertShowWithMsg("保存成功");
    auto frames = toastFrames(root);
    ASSERT_EQ(frames.size(), 1u);
    auto frame = frames[0];
    // Centred on the view, in front of everything, holding the text.
    EXPECT_EQ(frame->center(), (Point{160, 284}));
    EXPECT_EQ(v->subviews().back(), frame);
    // The layer is a separate view from the frame: it goes at 1.5 s, while the frame stays until
    // 1.8 s to fade out.
    auto layer = v->viewWithTag(YTBaseViewController::kToastLayerTag);
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->frame(), v->bounds());

    // Drawn at once (the screen does not draw the fade), so it shows from the start.
    EXPECT_EQ(toast::visibleTexts(window), std::vector<std::string>{"保存成功"});
    // An alpha of 0 at 0.29 rules out an earlier start of the fade-in. At 0.31 the value only has
    // to be below 1, and by 0.61 it has to be full.
    at(0.29);
    EXPECT_EQ(presentationAlpha(*frame), 0);
    EXPECT_EQ(toast::visibleTexts(window), std::vector<std::string>{"保存成功"});
    at(0.31);
    EXPECT_EQ(toast::visibleTexts(window), std::vector<std::string>{"保存成功"});
    EXPECT_LT(presentationAlpha(*frame), 1);
    at(0.61);
    EXPECT_DOUBLE_EQ(presentationAlpha(*frame), 1);
    // Touches pass through the toast to the screen.
    tapOn(root->button);
    // The layer still spans the whole view at 0.61 s, so the button lies beneath it; a count of 1
    // means the layer let the touch by.
    EXPECT_EQ(root->taps, 1);

    at(1.49);
    EXPECT_TRUE(v->viewWithTag(YTBaseViewController::kToastLayerTag));
    EXPECT_DOUBLE_EQ(presentationAlpha(*frame), 1);
    at(1.51);  // the fade-out has started and the layer is gone
    EXPECT_FALSE(v->viewWithTag(YTBaseViewController::kToastLayerTag));
    ASSERT_EQ(frame->animationsForKey("alpha").size(), 1u);
    EXPECT_EQ(frame->animationsForKey("alpha")[0].name, "ShowArrow");
    // Halfway through the fade-out, which runs from 1.5 to 1.8 s, so the alpha has to lie strictly
    // between the two ends.
    at(1.65);
    EXPECT_GT(presentationAlpha(*frame), 0);
    EXPECT_LT(presentationAlpha(*frame), 1);
    at(1.79);
    EXPECT_EQ(frame->superview(), v);
    at(1.81);
    EXPECT_EQ(frame->superview(), nullptr);
    EXPECT_TRUE(toastFrames(root).empty());
    EXPECT_TRUE(toast::visibleTexts(window).empty());
}

TEST_F(BaseScreen, ASecondToastTakesThePlaceOfTheFirstAndRunsItsOwnSchedule) {
    root->alertShowWithMsg("第一条");
    at(0.5);
    root->alertShowWithMsg("第二条提示");
    // The first and its layer are gone at once: the two are never drawn one over the other.
    auto frames = toastFrames(root);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(root->view()->subviews().back(), frames[0]);
    EXPECT_EQ(withId(root->view(), toast::kLayerId).size(), 1u);
    EXPECT_EQ(toast::visibleTexts(window), std::vector<std::string>{"第二条提示"});

    // The first's timers find it gone and take nothing else away.
    at(1.81);
    EXPECT_EQ(toast::visibleTexts(window), std::vector<std::string>{"第二条提示"});
    at(2.01);  // the second's layer goes
    EXPECT_FALSE(root->view()->viewWithTag(YTBaseViewController::kToastLayerTag));
    EXPECT_EQ(frames[0]->superview(), root->view());
    at(2.31);
    EXPECT_EQ(frames[0]->superview(), nullptr);
    EXPECT_TRUE(toast::visibleTexts(window).empty());
}

// A toast of a view inside the screen (a list pane's) and one of the screen
// replace each other too.
TEST_F(BaseScreen, AViewsToastAndTheScreensReplaceEachOther) {
    auto pane = std::make_shared<YTBaseView>(Rect{0, 64, 320, 400});
    root->view()->addSubview(pane);
    pane->alertString("支付结果查询失败");
    at(0.4);
    root->alertShowWithMsg("服务器繁忙");
    EXPECT_EQ(toast::visibleTexts(window), std::vector<std::string>{"服务器繁忙"});
    at(0.8);
    pane->alertString("网络错误");
    EXPECT_EQ(toast::visibleTexts(window), std::vector<std::string>{"网络错误"});
    // Counts the frames under both possible hosts together, so a toast left behind in either one
    // would raise the sum above 1.
    EXPECT_EQ(withId(pane, toast::kFrameId).size() + withId(root->view(), toast::kFrameId).size(), 1u);
}

TEST_F(BaseScreen, AScreenPoppedWhileItsToastRunsStaysAliveUntilTheToastHasRun) {
    // Weak pointers watch the lifetimes without extending them. The strong reference ends with the
    // inner block, so after that the stack and the toast's timers decide how long the screen
    // lives.
    std::weak_ptr<DemoScreen> weakScreen;
    std::weak_ptr<View> weakFrame;
    {
        auto pushed = std::make_shared<DemoScreen>();
        weakScreen = pushed;
        nav->pushViewController(pushed, false);
        pushed->alertShowWithMsg("已提交");
        weakFrame = toastFrames(pushed).at(0);
        pushed->backClick(nullptr);  // animated pop
    }
    at(0.5);
    // The pop is over and the stack has let go of the screen, so the layer's removal at 1.5 s is
    // what keeps it alive. The frame's removal at 1.8 s does not hold the screen, hence it is
    // already gone at 1.6 s.
    EXPECT_EQ(nav->topViewController(), root);
    EXPECT_FALSE(weakScreen.expired());  // the pending removal holds it
    at(1.49);
    EXPECT_FALSE(weakScreen.expired());
    at(1.6);  // the removal has run
    EXPECT_TRUE(weakScreen.expired());
    at(2.1);  // the fade-out's removal ran on a view whose screen is gone
    EXPECT_TRUE(weakFrame.expired());
    EXPECT_EQ(window->topViewController(), root);
}

// ---- loading overlay ----

TEST_F(BaseScreen, TheLoadingOverlaySwallowsTapsAndOneHideClearsTwoShows) {
    // Baseline: the button works without an overlay, so the unchanged count of 1 further down
    // means that the overlay took the touch.
    tapOn(root->button);
    EXPECT_EQ(root->taps, 1);

    root->showLoadingOverlay();
    // A strong reference, so that the replaced overlay can still be compared and asked for its
    // superview after the second show.
    auto first = root->loadingView;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->frame(), root->view()->bounds());
    EXPECT_EQ(root->view()->subviews().back(), first);
    auto hit = tapOn(root->button);
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit->isDescendantOf(first.get()));
    EXPECT_EQ(root->taps, 1);

    root->showLoadingOverlay();
    EXPECT_NE(root->loadingView, first);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(withId(root->view(), "loadingOverlay").size(), 1u);

    root->hideLoadingOverlay();
    EXPECT_FALSE(root->loadingView);
    EXPECT_TRUE(withId(root->view(), "loadingOverlay").empty());
    EXPECT_EQ(tapOn(root->button), root->button);
    EXPECT_EQ(root->taps, 2);

    root->hideLoadingOverlay();  // nothing to hide
    EXPECT_EQ(root->view()->subviews().back(), root->button);
}

TEST_F(BaseScreen, TheOverlayCoversTheBarToo) {
    auto pushed = std::make_shared<DemoScreen>();
    nav->pushViewController(pushed, false);
    pushed->showLoadingOverlay();
    tapOn(pushed->nav_leftBtn);
    // A full second gives a pop, had one started, time to finish and change the top controller.
    advance(1);
    EXPECT_EQ(nav->topViewController(), pushed);
    pushed->hideLoadingOverlay();
    tapOn(pushed->nav_leftBtn);
    advance(1);
    EXPECT_EQ(nav->topViewController(), root);
}

// ---- the bar ----

struct BarCase {
    // Raw kind numbers as addNav takes them. In the table, left 0 puts the back button on the bar
    // and 7 leaves it off; right 2, 5 and 7 leave the right button off.
    int64_t left, right;
    bool leftOnBar, rightOnBar;
    const char* rightImage;             // "" when none
    // nullopt stands for a title that was not set. Kind 3 is on the bar and still has none.
    std::optional<std::string> rightTitle;
    const char* call;                   // what a tap on the right button runs, "" when off the bar
};

TEST_F(BaseScreen, BarKinds) {
    const BarCase cases[] = {
        {0, 7, true, false, "", std::nullopt, ""},
        {7, 7, false, false, "", std::nullopt, ""},
        {0, 1, true, true, "The_refresh", std::nullopt, "refresh"},
        {0, 2, true, false, "", std::nullopt, ""},
        {7, 3, false, true, "", std::nullopt, "save"},
        {0, 4, true, true, "me_ico6", std::nullopt, "phone"},
        {0, 5, true, false, "", std::nullopt, ""},
        {7, 6, false, true, "", std::string("修改"), "modify"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "left " << c.left << " right " << c.right);
        auto s = std::make_shared<DemoScreen>();
        s->leftKind = c.left;
        s->rightKind = c.right;
        nav->pushViewController(s, false);
        // viewDidLoad does not keep the bar that addNav returns, so it is reached as the parent of
        // the one-point strip along its lower edge (63 + 1 = 64).
        auto bar = s->nav_fengexiaLab->superview();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->frame(), (Rect{0, 0, 320, 64}));
        EXPECT_EQ(bar->backgroundColor(), Color::white());
        EXPECT_EQ(s->view()->backgroundColor(), Color::rgb(239, 239, 239));
        EXPECT_EQ(s->nav_fengexiaLab->frame(), (Rect{0, 63, 320, 1}));
        EXPECT_EQ(s->nav_fengexiaLab->backgroundColor(), Color::rgb(216, 216, 216));
        EXPECT_EQ(s->titleLab->text(), "演示");
        EXPECT_EQ(s->titleLab->frame(), (Rect{0, 34, 320, 16}));
        EXPECT_EQ(s->titleLab->textAlignment, TextAlignment::Center);
        EXPECT_EQ(s->titleLab->font, Font::system(18));
        ASSERT_TRUE(s->nav_leftBtn && s->nav_rightBtn);  // both exist in every case
        // Both buttons are made for every kind, so a null check would tell nothing; comparing the
        // parent with the bar does.
        EXPECT_EQ(s->nav_leftBtn->superview() == bar, c.leftOnBar);
        EXPECT_EQ(s->nav_rightBtn->superview() == bar, c.rightOnBar);
        EXPECT_EQ(s->nav_leftBtn->frame(), (Rect{0, 20, 44, 44}));
        if (c.leftOnBar) {
            ASSERT_TRUE(s->nav_leftBtn->currentImage());
            EXPECT_EQ(s->nav_leftBtn->currentImage()->name(), "icon_fhano(1)");
        }
        // Kind 3 starts 120 points from the right edge and is 105 wide, which leaves a margin of
        // 15: 320 - 120 = 200. The other kinds get a 40-point square at 276.
        if (c.right == 3) {
            EXPECT_EQ(s->nav_rightBtn->frame(), (Rect{200, 20, 105, 44}));
            EXPECT_EQ(s->nav_rightBtn->titleColorForState(StateNormal), Color::white());
            EXPECT_EQ(s->nav_rightBtn->contentHorizontalAlignment, ContentHorizontalAlignment::Right);
            EXPECT_EQ(s->nav_rightBtn->titleLabel()->font, Font::system(15));
        } else {
            EXPECT_EQ(s->nav_rightBtn->frame(), (Rect{276, 22, 40, 40}));
        }
        EXPECT_EQ(s->nav_rightBtn->titleForState(StateNormal), c.rightTitle);
        if (*c.rightImage) {
            ASSERT_TRUE(s->nav_rightBtn->currentImage());
            EXPECT_EQ(s->nav_rightBtn->currentImage()->name(), c.rightImage);
        }
        if (c.rightOnBar) {
            EXPECT_EQ(tapOn(s->nav_rightBtn), s->nav_rightBtn);
            EXPECT_EQ(s->calls, std::vector<std::string>{c.call});
        }
        // Kind 4 runs the base phoneClick, which leaves an action sheet up. It is cancelled here
        // so that it is not in the way of the next pass.
        if (auto sheet = window->topAlert()) sheet->pressButtonAtIndex(sheet->cancelIndex());
        nav->popToRootViewControllerAnimated(false);
    }
}

TEST_F(BaseScreen, TheBarIsAsWideAsTheViewWhenItIsMade) {
    auto s = std::make_shared<DemoScreen>();
    s->withBar = false;
    // Asking for the view loads it, and with withBar off no bar is made at that point. The width
    // set here is the one addNav then reads, which puts the right button at 375 - 120 = 255.
    s->view()->setFrame({0, 0, 375, 667});
    auto bar = s->addNav("宽屏", 0, 3);
    EXPECT_EQ(bar->frame(), (Rect{0, 0, 375, 64}));
    EXPECT_EQ(s->nav_rightBtn->frame(), (Rect{255, 20, 105, 44}));
    EXPECT_EQ(bar->superview(), nullptr);  // the caller adds it
    // Shrinking the view leaves the bar at 375, because its width was fixed when it was made. The
    // second addNav below reads 320.
    s->view()->setFrame({0, 0, 320, 568});
    EXPECT_EQ(bar->W(), 375);
    // A second call makes a new bar and replaces the parts.
    auto oldTitle = s->titleLab;
    auto bar2 = s->addNav("再来", 7, 7);
    EXPECT_NE(bar2, bar);
    EXPECT_NE(s->titleLab, oldTitle);
    EXPECT_EQ(bar2->W(), 320);
}

// One button does both jobs: pushed sits in a stack and is popped, while modal was presented
// outside any stack and is dismissed. The waits let the animations finish.
TEST_F(BaseScreen, BackButtonPopsInAStackAndDismissesWhenPresented) {
    auto pushed = std::make_shared<DemoScreen>();
    nav->pushViewController(pushed, false);
    tapOn(pushed->nav_leftBtn);
    advance(0.3);
    EXPECT_EQ(nav->topViewController(), root);

    auto modal = std::make_shared<DemoScreen>();
    root->presentViewController(modal, false);
    advance(0.1);
    ASSERT_EQ(root->presentedViewController(), modal);
    tapOn(modal->nav_leftBtn);
    advance(0.5);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(BaseScreen, PageStatisticsFollowAppearance) {
    auto& stats = Analytics::shared();
    EXPECT_EQ(stats.openCount("DemoScreen"), 1);  // the root appeared
    auto pushed = std::make_shared<DemoScreen>();
    nav->pushViewController(pushed, false);
    // openCount matches begins without an end, and viewCount matches finished pairs. After the
    // push the log is begin, end, begin, so 1 open and 1 viewed; the pop adds an end and a begin,
    // so 2 viewed.
    EXPECT_EQ(stats.openCount("DemoScreen"), 1);  // the root left, the new one came
    EXPECT_EQ(stats.viewCount("DemoScreen"), 1);
    nav->popViewControllerAnimated(false);
    EXPECT_EQ(stats.viewCount("DemoScreen"), 2);
    // Both screens log under the same name. The strict alternation shows that the leaving page
    // ends before the arriving one begins.
    EXPECT_EQ(stats.log(), (std::vector<std::string>{"begin:DemoScreen", "end:DemoScreen", "begin:DemoScreen",
                                                     "end:DemoScreen", "begin:DemoScreen"}));
}

// ---- placeholders ----

TEST_F(BaseScreen, LoadFailedPlaceholderIsAddedOnceAndSitsBelowAToast) {
    auto v = root->view();
    root->removeKongBaiImageView();  // none yet: nothing happens
    root->addKongBaiImageView();
    root->addKongBaiImageView();
    int count = 0;
    // Counts matches by hand, since viewWithTag returns a single view and could not reveal a
    // duplicate.
    for (auto& s : v->subviews()) count += s->tag() == YTBaseViewController::kLoadFailedTag;
    EXPECT_EQ(count, 1);
    auto box = v->viewWithTag(YTBaseViewController::kLoadFailedTag);
    ASSERT_TRUE(box);
    // A third of the view's width, about 106.67, hence the tolerances. The label's top is then
    // 106.67 / 1.27, about 83.99.
    const double side = 320 / 3.0;
    EXPECT_NEAR(box->W(), side, 1e-9);
    EXPECT_EQ(box->center(), (Point{160, 284}));
    auto labels = box->descendantsOfType<Label>();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->text(), "亲,数据加载失败,请重试哦!");
    EXPECT_EQ(labels[0]->textColor, Color::rgb(207, 207, 207));
    EXPECT_NEAR(labels[0]->Y(), side / 1.27, 1e-9);

    root->removeKongBaiImageView();
    EXPECT_FALSE(v->viewWithTag(YTBaseViewController::kLoadFailedTag));

    root->alertShowWithMsg("加载失败");
    root->addKongBaiImageView();
    const auto& subs = v->subviews();
    // Hides the fixture's at(double) within this test: here it gives a view's index among the
    // subviews, where a higher index is nearer the front.
    auto at = [&](const ViewPtr& x) { return std::find(subs.begin(), subs.end(), x) - subs.begin(); };
    auto layer = v->viewWithTag(YTBaseViewController::kToastLayerTag);
    box = v->viewWithTag(YTBaseViewController::kLoadFailedTag);
    // The placeholder was added after the toast and still lands directly under its layer, so it
    // cannot cover the message.
    EXPECT_EQ(at(box) + 1, at(layer));
    // Carries the clock past the toast's 1.8 s, so that its timers have run before the test ends.
    advance(2);
}

TEST_F(BaseScreen, EmptyListViewAndDashedLine) {
    auto empty = root->noData("暂无数据");
    EXPECT_EQ(empty->frame(), (Rect{0, 0, 320, 100}));
    auto images = empty->descendantsOfType<ImageView>();
    ASSERT_EQ(images.size(), 1u);
    // The image is centred in the box: (320 - 103) / 2 = 108.5 and (100 - 81) / 2 = 9.5. The label
    // starts at the image's lower edge, 9.5 + 81 = 90.5.
    EXPECT_EQ(images[0]->frame(), (Rect{108.5, 9.5, 103, 81}));
    auto labels = empty->descendantsOfType<Label>();
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->text(), "暂无数据");
    EXPECT_EQ(labels[0]->frame(), (Rect{0, 90.5, 320, 19}));

    auto line = root->huaxuxianView();
    EXPECT_EQ(line->frame(), (Rect{0, 0, 300, 3}));
    ASSERT_EQ(line->shapeLayers().size(), 1u);
    const auto& dash = line->shapeLayers()[0];
    EXPECT_EQ(dash.path, (std::vector<Point>{{10, 2}, {290, 2}}));
    EXPECT_EQ(dash.dashPattern, (std::vector<double>{5, 5}));
    EXPECT_FALSE(dash.fillColor);
    EXPECT_EQ(dash.lineJoin, "round");
}

// ---- animations ----

TEST_F(BaseScreen, ShakeRunsFourShortSwingsThenSettles) {
    auto v = root->button;
    root->shakeView(v);
    auto rec = v->animationsForKey("transform");
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_DOUBLE_EQ(rec[0].duration, 0.07);
    EXPECT_DOUBLE_EQ(rec[0].repeatCount, 4);
    EXPECT_TRUE(rec[0].autoreverse);
    EXPECT_EQ(std::get<AffineTransform>(rec[0].from), AffineTransform::translation(-2, 0));
    EXPECT_EQ(std::get<AffineTransform>(rec[0].to), AffineTransform::translation(2, 0));
    // Four swings of 0.07 s, each run back again, take 0.07 * 2 * 4 = 0.56 s. At that moment the
    // settling animation has taken the swing's place.
    advance(0.56);
    rec = v->animationsForKey("transform");
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_DOUBLE_EQ(rec[0].duration, 0.05);
    // The view's own transform is identity while the settling still runs, so nothing has to be
    // reset when the animation ends.
    EXPECT_TRUE(v->transform().isIdentity());
    advance(0.05);
    EXPECT_TRUE(v->runningAnimations().empty());

    // The animation lasts 0.4 s, yet its record is still there after a full second, because it is
    // not removed on completion and fills forwards.
    root->exChangeOut(v, 0.4);
    advance(1);
    auto pop = v->animationsForKey("transform");
    ASSERT_EQ(pop.size(), 1u);  // kept in its final state
    EXPECT_TRUE(pop[0].keyframe && pop[0].fillForwards && !pop[0].removedOnCompletion);
    EXPECT_EQ(std::get<Scale3D>(pop[0].values.at(0)), (Scale3D{0.1, 0.1, 1}));
    EXPECT_EQ(std::get<Scale3D>(pop[0].values.at(2)), (Scale3D{0.9, 0.9, 0.9}));
}

// ---- requests ----

TEST_F(BaseScreen, RequestBodyAndAccountPath) {
    Value empty = YTBaseViewController::paramDic(Value::object());
    EXPECT_EQ(empty["id"].stringValue(), "I");
    EXPECT_EQ(empty["plainText"].stringValue(), "{}");
    EXPECT_EQ(empty.count(), 2u);
    // A null value differs from an empty object: the object still produces a plainText of {},
    // while null leaves the key out.
    Value none = YTBaseViewController::paramDic(Value());
    EXPECT_EQ(none.keys(), std::vector<std::string>{"id"});
    Value args = YTBaseViewController::paramDic(Value::object({{"phone", "13800000000"}}));
    EXPECT_EQ((*Value::parse(args["plainText"].stringValue()))["phone"].stringValue(), "13800000000");

    std::string path = YTBaseViewController::UrlphoneUUID("/login");
    EXPECT_TRUE(matchesWhole("/login\\?agent=[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}", path))
        << path;
    EXPECT_EQ(path, "/login?agent=" + Application::shared().identifierForVendor());
    EXPECT_EQ(YTBaseViewController::UrlphoneUUID("/login"), path);  // stable
}

// ---- text ----

TEST_F(BaseScreen, TextMeasuringRoundsUpOnlyWhereAsked) {
    // The default measurer: ASCII advances half the size, lines are 1.2 x size.
    Font f = Font::system(15);
    // Three letters of 7.5 are 22.5 wide and one line is 15 * 1.2 = 18 high. This call rounds the
    // width up to 23; sizeWithString below returns it unrounded.
    EXPECT_EQ(YTBaseViewController::labelAutoCalculateRectWith("abc", f, {300, 100}), (Size{23, 18}));
    Size raw = root->sizeWithString("abc", f);
    EXPECT_DOUBLE_EQ(raw.width, 22.5);
    // Wraps within the maximum width and stops at the maximum height.
    Size wrapped = YTBaseViewController::labelAutoCalculateRectWith("aaaa bbbb cccc dddd", f, {40, 40});
    EXPECT_LE(wrapped.width, 40);
    // A width of 40 fits one four-letter word (30) but not two with a blank (67.5), so the text
    // would need four lines. The maximum height of 40 leaves room for two whole ones: 2 * 18 = 36.
    EXPECT_EQ(wrapped.height, 36);
}

TEST_F(BaseScreen, AttributedStringBuilders) {
    auto a = YTBaseViewController::AttributedStr("¥120", "起");
    EXPECT_EQ(a.text, "¥120 起");
    EXPECT_EQ(a.fontAt(0), Font::named("Arial-BoldMT", 25));
    // Indices count characters, not UTF-8 bytes: the two-byte currency sign is 0, the digits are 1
    // to 3, the blank is 4 and the second part starts at 5.
    EXPECT_EQ(a.fontAt(3), Font::named("Arial-BoldMT", 25));
    EXPECT_FALSE(a.fontAt(4));  // the blank has neither
    EXPECT_EQ(a.fontAt(5), Font::system(14));

    auto c = YTBaseViewController::ColorAttributedString("查看", "详情");
    EXPECT_EQ(c.text, "查看详情");
    EXPECT_EQ(c.colorAt(1), Color::rgb(31, 132, 223));
    EXPECT_EQ(c.colorAt(2), Color::gray());

    auto s = YTBaseViewController::AttributedSpaceStr(6, "行距");
    EXPECT_EQ(s.text, "行距");
    EXPECT_EQ(s.lineSpacing, 6);
}

// ---- JPEG quality ----

ImagePtr noise(int w, int h) {
    // The fixed seed gives the same pixels on every run, so the encoded size is repeatable. Random
    // colour bytes compress badly, which keeps the JPEG large even at low quality; every fourth
    // byte is alpha and stays opaque.
    std::mt19937 rng(7);
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = (i % 4 == 3) ? 255 : uint8_t(rng());
    return std::make_shared<Image>(w, h, std::move(px));
}

TEST_F(BaseScreen, JpegQualityStepsDownInTenthsToAFloorOfOneTenth) {
    std::vector<double> tried;
    // Reports the same size whatever the quality, so no step meets the limit and the search has to
    // run down to its floor.
    auto alwaysBig = [&](double q) {
        tried.push_back(q);
        return size_t(5'000'000);
    };
    EXPECT_EQ(YTBaseViewController::jpegQualitySearch(alwaysBig, 0), 0.1f);
    // The ten tries are 1.0, 0.9 and so on to 0.1. The floor is encoded too, and returned although
    // it is still over the limit.
    ASSERT_EQ(tried.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(tried[size_t(i)], (10 - i) / 10.0);

    struct Case {
        // A kilobyte is 1000 bytes here and the fraction is dropped: 1,024,999 counts as 1024 and
        // passes, while 1,025,000 counts as 1025 and needs a second encoding of 922,500 bytes. By
        // the same rule 999 bytes count as 0 and meet a limit of 0.
        size_t bytesAtFull;
        int64_t limit;
        float quality;
        size_t encodings;
    } cases[] = {
        {1'024'999, 1024, 1.0f, 1},  // 1024 whole kilobytes is not above 1024
        {1'025'000, 1024, 0.9f, 2},  // shrinks by a tenth of the full size per step below
        {999, 0, 1.0f, 1},
        {2'000'000, 1024, 0.5f, 6},
    };
    for (const auto& c : cases) {
        size_t calls = 0;
        // Size falls in proportion to quality. From 2,000,000 bytes the tries give 2000, 1800,
        // 1600, 1400, 1200 and 1000 kilobytes; the sixth is the first within 1024, so the answer
        // is 0.5.
        auto shrinking = [&](double q) {
            ++calls;
            return size_t(double(c.bytesAtFull) * q);
        };
        EXPECT_EQ(YTBaseViewController::jpegQualitySearch(shrinking, c.limit), c.quality) << c.bytesAtFull;
        EXPECT_EQ(calls, c.encodings) << c.bytesAtFull;
    }

    // Real encodings.
    auto small = Image::solid(8, 8, 200, 100, 50);
    EXPECT_EQ(YTBaseViewController::compressImage(small, 1), 1.0f);
    // A limit of 0 asks for fewer than 1000 bytes, which this much noise exceeds even at a tenth.
    // The null image below gets full quality with the same limit.
    EXPECT_EQ(YTBaseViewController::compressImage(noise(300, 300), 0), 0.1f);
    EXPECT_EQ(YTBaseViewController::compressImage(nullptr, 0), 1.0f);
}

// ---- dates by month ----

TEST_F(BaseScreen, GroupingDatesByMonth) {
    Value dates = Value::array({"20150105", "20150201", "20150110", "20150105"});
    Value groups = YTBaseViewController::GroupingDate(dates);
    // Dates group by year and month, their first six characters, even when they are not adjacent.
    // Within a group the input order stays and a repeated date is kept.
    EXPECT_EQ(groups.toJson(), R"([["20150105","20150110","20150105"],["20150201"]])");
    EXPECT_EQ(YTBaseViewController::GroupingDate(Value::array()).count(), 0u);
    EXPECT_EQ(YTBaseViewController::GroupingDate(Value()).count(), 0u);  // not a list: nothing
    auto vec = YTBaseViewController::GroupingDate(std::vector<std::string>{"20151201", "20160101", "20151231"});
    EXPECT_EQ(vec, (std::vector<std::vector<std::string>>{{"20151201", "20151231"}, {"20160101"}}));
}

// ---- nibs ----

TEST_F(BaseScreen, LoadXibPicksATopLevelViewByTag) {
    registerNib("ShellTestXIB", [] {
        auto a = std::make_shared<View>(Rect{0, 0, 320, 100});
        a->setTag(3);
        auto b = std::make_shared<View>(Rect{0, 0, 320, 200});
        // b and c carry the same tag, so their heights, 200 and 300, tell which one a load picked:
        // the earlier in the list wins.
        b->setTag(7);
        b->addSubview(std::make_shared<Label>());
        auto c = std::make_shared<View>(Rect{0, 0, 320, 300});
        c->setTag(7);
        return std::vector<ViewPtr>{a, b, c};
    });
    auto first = YTBaseViewController::loadXIB("ShellTestXIB", 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tag(), 3);  // tag 0 takes the first even though it has a tag
    auto seven = YTBaseViewController::loadXIB("ShellTestXIB", 7);
    ASSERT_TRUE(seven);
    EXPECT_EQ(seven->H(), 200);
    EXPECT_EQ(seven->subviews().size(), 1u);
    EXPECT_FALSE(YTBaseViewController::loadXIB("ShellTestXIB", 9));
    EXPECT_FALSE(YTBaseViewController::loadXIB("NoSuchXIB", 0));
    // Every load builds afresh.
    EXPECT_NE(YTBaseViewController::loadXIB("ShellTestXIB", 0), first);
    unregisterNib("ShellTestXIB");
    EXPECT_FALSE(YTBaseViewController::loadXIB("ShellTestXIB", 0));
}

// ---- hotline ----

TEST_F(BaseScreen, HotlineSheetDialsThroughTheHiddenWebView) {
    auto s = std::make_shared<DemoScreen>();
    s->rightKind = YTBaseViewController::kRightHotline;
    nav->pushViewController(s, false);
    tapOn(s->nav_rightBtn);
    auto sheet = std::dynamic_pointer_cast<ActionSheet>(window->topAlert());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title, "请选择国内／国外热线方式");
    EXPECT_EQ(sheet->actionSheetStyle, ActionSheetStyle::BlackOpaque);
    EXPECT_EQ(sheet->buttonTitles(),
              (std::vector<std::string>{"国内：" + Bundle::main().string("hotlineDomesticText"),
                                        "国外：" + Bundle::main().string("hotlineAbroadText"), "取消"}));
    EXPECT_EQ(sheet->destructiveButtonIndex, 0);

    // Cancel dials nothing.
    sheet->pressButtonAtIndex(sheet->cancelButtonIndex);
    // The web view is made at the first dial, so after a cancel there is still none.
    EXPECT_FALSE(s->phoneCallWebView);

    tapOn(s->nav_rightBtn);
    window->topAlert()->pressButtonAtIndex(0);
    ASSERT_TRUE(s->phoneCallWebView);
    EXPECT_EQ(s->phoneCallWebView->superview(), nullptr);
    EXPECT_EQ(s->phoneCallWebView->frame(), (Rect{0, 0, 0, 0}));
    // Refers to the web view's own list, so the later dial shows up in it without asking again.
    const auto& log = s->phoneCallWebView->navigationLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].url, "tel:" + Bundle::main().string("hotlineDomesticDial"));
    EXPECT_TRUE(log[0].handedToSystem);
    EXPECT_FALSE(log[0].fetched);

    auto webView = s->phoneCallWebView;
    // Called directly, without a sheet. Index 1 dials the second number, while 2 (the cancel
    // button) and -1 do nothing, so the log grows by one entry.
    s->sheetIndex(1);
    s->sheetIndex(2);
    s->sheetIndex(-1);
    EXPECT_EQ(s->phoneCallWebView, webView);  // kept
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].url, "tel:+861000000000");
    // Gives queued work a turn before the server's count is read, so that a request on its way
    // would have a chance to show.
    RunLoop::main().runOnce();
    EXPECT_EQ(server->requestCount(), 0u);
}

// The hidden web view hands the call to the system. Where nothing here can
// place it (the desktop's opener refuses "tel:"), the person is told the
// number and that this device cannot call; where the opener takes it, it is
// handed over and nothing more shows.
TEST_F(BaseScreen, AHotlineCallThisDeviceCannotPlaceShowsTheNumber) {
    auto s = std::make_shared<DemoScreen>();
    s->rightKind = YTBaseViewController::kRightHotline;
    nav->pushViewController(s, false);
    std::vector<std::string> opener;
    bool takesCalls = false;
    // Captures the locals by reference, so setting takesCalls later changes the answer. For the
    // same reason the opener has to come off the shared Application before these locals go, as the
    // last line of the test does.
    Application::shared().urlOpener = [&](const std::string& url) {
        opener.push_back(url);
        return takesCalls;
    };
    struct Case {
        int index;
        std::string number;
    } cases[] = {{0, Bundle::main().string("hotlineDomesticDial")}, {1, Bundle::main().string("hotlineAbroadDial")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        tapOn(s->nav_rightBtn);
        ASSERT_TRUE(window->topAlert());
        window->topAlert()->pressButtonAtIndex(c.index);
        // Lets the sheet close and the alert take its place; the cast below gives null if the
        // sheet is still on top.
        advance(0.5);
        EXPECT_EQ(Application::shared().openedURLs().back(), "tel:" + c.number);
        EXPECT_EQ(opener.back(), "tel:" + c.number);
        auto told = std::dynamic_pointer_cast<AlertView>(window->topAlert());
        ASSERT_TRUE(told) << "the call ends in silence";
        EXPECT_EQ(told->title, c.number);
        EXPECT_EQ(told->message, "这台设备不能拨打电话，请用手机拨打这个号码");
        // A picture is taken only when PAY_SHOTS is set; both passes use the same file name.
        if (const char* dir = std::getenv("PAY_SHOTS")) Driver(window).screenshot(std::string(dir) + "/hotline.png");
        told->pressButtonAtIndex(0);
        advance(0.5);
        EXPECT_FALSE(window->topAlert());
    }
    // A desktop opener that takes calls gets it; nothing more shows.
    takesCalls = true;
    tapOn(s->nav_rightBtn);
    window->topAlert()->pressButtonAtIndex(0);
    advance(0.5);
    // Two refused calls from the loop and this accepted one make three, so the opener is asked
    // once per call.
    EXPECT_EQ(opener.size(), 3u);
    EXPECT_FALSE(window->topAlert());
    Application::shared().urlOpener = nullptr;
}

}  // namespace
