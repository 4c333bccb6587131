/*
 * Checks the toast, loading overlay, image, date, star, nib and progress message helpers against
 * exact frames, pixel values and times. Tests that watch something show, animate or fade step the
 * fixture's clock by hand, then look at what a tap hits, which frame is current or whether a view
 * still has a parent. Image tests build small pixel buffers with a marked pixel or column, so that
 * a turn, blur or cut shows as a known value at a known place. Screen scale, device zone and
 * locale, and the nib registry live outside the objects under test, so tests that depend on them
 * set them first.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Dates.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ImageOps.h"
#include "platform/ui/Nib.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/Renderer.h"
#include "screenkit/StarView.h"
#include "screenkit/Toast.h"
#include "screenkit/ViewHelpers.h"
#include "screenkit/YTBaseView.h"
#include "screenkit/YTloadingView.h"
#include "shell/ShellFixture.h"

using namespace plat;

namespace {

class ViewHelpers_ : public shelltest::ShellFixture {
protected:
    // Goes to an absolute time on the fixture's clock, not forward by an interval: at(0.29) and
    // then at(0.31) advances 0.02 s. Times must rise within a test, as an earlier one would hand
    // advance a negative step. Callers read t as the age of what they have just shown, so that has
    // to be created while the clock is still near zero.
    void at(double t) { advance(t - clock->now()); }
};

// ---- the base view's toast ----

TEST_F(ViewHelpers_, BaseViewToastSitsAboveTheCentreAndItsCoverTakesTouches) {
    auto pane = std::make_shared<YTBaseView>(Rect{0, 64, 320, 455});
    window->addSubview(pane);
    int taps = 0;
    auto button = std::make_shared<Button>(Rect{10, 10, 100, 40});
    button->addTarget([&](const ViewPtr&) { ++taps; }, TouchUpInside);
    pane->addSubview(button);

    pane->alertString("这是一条很长很长的提示，它需要不止一行才能放得下，所以高度会随文字增长");
    auto frames = withId(pane, toast::kFrameId);
    ASSERT_EQ(frames.size(), 1u);
    auto frame = frames[0];
    // The centre is in the pane's own coordinates, so the pane's offset of 64 in the window is not
    // added: y is 227.5 - 64 = 163.5.
    EXPECT_EQ(frame->center(), (Point{160, 455 / 2.0 - 64}));
    EXPECT_GT(frame->H(), 20);      // grew with its text
    EXPECT_LE(frame->W(), 280);     // wrapped within view width - 40
    // The pill reaches 20 points out on each side and 5 above and below.
    auto pill = frame->descendantsOfType<ImageView>().at(0);
    EXPECT_EQ(pill->frame(), (Rect{-20, -5, frame->W() + 40, frame->H() + 10}));
    // Half the pill's own height, so the ends stay round however many lines the text takes.
    EXPECT_DOUBLE_EQ(pill->cornerRadius(), (frame->H() + 10) / 2);

    // The hit view is compared as well as the count, which shows that something else took the
    // touch and not merely that the button failed to fire.
    EXPECT_NE(tapOn(button), button);
    EXPECT_EQ(taps, 0);
    at(0.29);
    EXPECT_FALSE(toast::visibleTexts(window).empty()) << "drawn from the start";
    at(0.31);
    EXPECT_FALSE(toast::visibleTexts(window).empty());
    // The cover stops taking touches before the toast leaves the tree: the button works by 1.51 s,
    // while the frame is only required to be gone by 1.81 s.
    at(1.51);
    EXPECT_EQ(tapOn(button), button);
    EXPECT_EQ(taps, 1);
    at(1.81);
    EXPECT_EQ(frame->superview(), nullptr);
}

TEST_F(ViewHelpers_, LabelMeasuringRoundsUp) {
    // 200 by 100 is the room offered; the result is the size the text needs, in whole points.
    EXPECT_EQ(YTBaseView::labelAutoCalculateRectWith("ab c", Font::system(13), {200, 100}), (Size{26, 16}));
}

// ---- the loading overlay ----

TEST_F(ViewHelpers_, LoadingViewAnimatesTwentyFramesPerOneAndAHalfSeconds) {
    auto frames = YTloadingView::selectAnimdrawable();
    ASSERT_EQ(frames.size(), 20u);
    // Names count from 1 and positions from 0, so frames[0] is "loading1" and frames[19] is
    // "loading20".
    for (int i = 0; i < 20; ++i) EXPECT_EQ(frames[size_t(i)]->name(), "loading" + std::to_string(i + 1));
    for (auto& f : frames) EXPECT_FALSE(isPlaceholderImage(f)) << f->name();

    auto overlay = std::make_shared<YTloadingView>(Rect{0, 0, 320, 568});
    EXPECT_EQ(overlay->accessibilityIdentifier, "loadingOverlay");
    EXPECT_EQ(overlay->cover()->frame(), (Rect{0, 0, 320, 568}));
    EXPECT_DOUBLE_EQ(overlay->cover()->alpha(), 0.8);
    // With no target on the cover, a tap on it is swallowed and does nothing.
    EXPECT_EQ(overlay->cover()->targetCount(), 0u);
    auto anim = overlay->animationView();
    // Centred in the 320 by 568 overlay: (320 - 85) / 2 = 117.5 and (568 - 85) / 2 = 241.5.
    EXPECT_EQ(anim->frame(), (Rect{117.5, 241.5, 85, 85}));
    EXPECT_DOUBLE_EQ(anim->animationDuration, 1.5);
    // A repeat count of 0 means without end, which is why it still animates at 100 s.
    EXPECT_EQ(anim->animationRepeatCount, 0);
    EXPECT_TRUE(anim->isAnimating());
    EXPECT_EQ(anim->currentAnimationFrame(), 0);
    // Twenty frames in 1.5 s give 0.075 s to a frame: 0.08 s falls in frame 1, 1.46 s in frame 19,
    // and 1.52 s is 0.02 s into the second cycle, back at frame 0.
    at(0.08);
    EXPECT_EQ(anim->currentAnimationFrame(), 1);
    at(1.46);
    EXPECT_EQ(anim->currentAnimationFrame(), 19);
    at(1.52);  // the next cycle
    EXPECT_EQ(anim->currentAnimationFrame(), 0);
    at(100);
    EXPECT_TRUE(anim->isAnimating());

    auto text = overlay->textLabel();
    EXPECT_EQ(text->text(), "加载中...");
    EXPECT_EQ(text->frame(), (Rect{0, 241.5 + 85 + 5, 320, 20}));
    EXPECT_EQ(text->textColor, Color::white());
    EXPECT_EQ(text->textAlignment, TextAlignment::Center);
    EXPECT_EQ(text->font, Font::system(14));
}

TEST_F(ViewHelpers_, OverlayTakesEveryTouchOnTheView) {
    auto host = std::make_shared<View>(Rect{0, 0, 320, 568});
    window->addSubview(host);
    int taps = 0;
    // The button fills the host, so a tap the overlay let through at either corner or the middle
    // would raise the count.
    auto button = std::make_shared<Button>(Rect{0, 0, 320, 568});
    button->addTarget([&](const ViewPtr&) { ++taps; }, TouchUpInside);
    host->addSubview(button);
    auto overlay = std::make_shared<YTloadingView>(host->bounds());
    host->addSubview(overlay);
    for (Point p : {Point{1, 1}, Point{160, 284}, Point{319, 567}}) {
        auto hit = window->tap(p);
        ASSERT_TRUE(hit);
        EXPECT_TRUE(hit->isDescendantOf(overlay.get()));
    }
    EXPECT_EQ(taps, 0);
}

// ---- images ----

TEST_F(ViewHelpers_, FixOrientationKeepsUpImagesAndTurnsRotatedOnes) {
    auto up = Image::solid(4, 2, 10, 20, 30);
    EXPECT_EQ(ImageHelpers::fixOrientation(up), up);  // the same object

    // A camera photo held upright: stored 4 x 2 pixels, tagged "right".
    std::vector<uint8_t> px(4 * 2 * 4, 255);
    px[0] = 0;  // top-left stored pixel dark red-less
    auto right = std::make_shared<Image>(4, 2, px, 1, ImageOrientation::Right);
    EXPECT_EQ(right->size(), (Size{2, 4}));
    auto fixed = ImageHelpers::fixOrientation(right);
    ASSERT_TRUE(fixed);
    EXPECT_NE(fixed, right);
    EXPECT_EQ(fixed->orientation(), ImageOrientation::Up);
    EXPECT_EQ(fixed->pixelWidth(), 2);
    EXPECT_EQ(fixed->pixelHeight(), 4);
    // Turned a quarter clockwise: the stored top-left lands top-right.
    EXPECT_EQ(fixed->pixel(1, 0)[0], 0);
    EXPECT_EQ(fixed->pixel(0, 0)[0], 255);
}

// One bright column in a dark image at scale 2.
ImagePtr bar(int w, int h, int column, double scale) {
    // Four bytes to a pixel, red first and alpha last. All start at 0, so the second loop has to
    // set every alpha byte to 255, or the dark part would be transparent instead of black.
    std::vector<uint8_t> px(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y) {
        size_t i = (size_t(y) * w + column) * 4;
        px[i] = px[i + 1] = px[i + 2] = 250;
    }
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return std::make_shared<Image>(w, h, std::move(px), scale);
}

TEST_F(ViewHelpers_, BlurUsesAnOddBoxFromRadiusTimesScaleAndIgnoresAClearTint) {
    auto img = bar(21, 3, 10, 2);
    auto once = ImageHelpers::blurredImageWithRadius(img, 2, 1, std::nullopt);
    ASSERT_TRUE(once);
    EXPECT_EQ(once->scale(), 2);
    // Radius 2 at scale 2: a box of 5, so the column spreads two pixels each way.
    EXPECT_GT(once->pixel(8, 1)[0], 0);
    EXPECT_GT(once->pixel(12, 1)[0], 0);
    EXPECT_EQ(once->pixel(7, 1)[0], 0);
    EXPECT_EQ(once->pixel(13, 1)[0], 0);
    // One pass averages five pixels of which one is bright: 250 / 5 = 50. A second pass would
    // spread the column further and lower this peak.
    EXPECT_NEAR(once->pixel(10, 1)[0], 50, 1);

    auto clearTint = ImageHelpers::blurredImageWithRadius(img, 2, 1, Color::red().withAlpha(0));
    EXPECT_EQ(clearTint->rgba(), once->rgba());
    auto tinted = ImageHelpers::blurredImageWithRadius(img, 2, 1, Color::red());
    // Pixel (0, 0) lies outside the spread column, so the extra red there can come only from the
    // tint; green must not change.
    EXPECT_GT(tinted->pixel(0, 0)[0], once->pixel(0, 0)[0]);
    EXPECT_EQ(tinted->pixel(0, 0)[1], once->pixel(0, 0)[1]);

    // Zero passes give back the same pixels, whatever the radius. The empty image below comes back
    // as the same object, even with passes and a tint asked for.
    auto none = ImageHelpers::blurredImageWithRadius(img, 2, 0, std::nullopt);
    EXPECT_EQ(none->rgba(), img->rgba());
    auto empty = std::make_shared<Image>(0, 0, std::vector<uint8_t>{});
    EXPECT_EQ(ImageHelpers::blurredImageWithRadius(empty, 2, 3, Color::red()), empty);
}

// ---- dates ----

class DateHelpersTest : public ViewHelpers_ {
protected:
    // Weekdays and day boundaries depend on the zone, and the first day of the week on the locale,
    // so both are fixed here for the expected dates to hold on any machine. The base fixture is
    // set up first and torn down last.
    void SetUp() override {
        ViewHelpers_::SetUp();
        ASSERT_TRUE(setDeviceTimeZone("Asia/Shanghai"));
        setDeviceLocale("en_US");
    }
    void TearDown() override {
        setDeviceTimeZone("");
        setDeviceLocale("");
        ViewHelpers_::TearDown();
    }
};

TEST_F(DateHelpersTest, MonthCalendarHelpers) {
    // March 2015 and February 2015 both begin on a Sunday; June 2015 on a Monday.
    for (Date d : {makeDate(2015, 3, 1), makeDate(2015, 3, 17, 23, 30), makeDate(2015, 3, 31, 23, 59),
                   makeDate(2015, 2, 14)})
        EXPECT_EQ(DateHelpers::firstWeekDayInMonth(d), 7);
    // Days count from Monday as 1 to Sunday as 7, and the answer is for the first of the month,
    // whichever day or hour is passed in.
    EXPECT_EQ(DateHelpers::firstWeekDayInMonth(makeDate(2015, 6, 20)), 1);
    EXPECT_EQ(DateHelpers::firstWeekDayInMonth(makeDate(2015, 4, 20)), 3);  // a Wednesday

    Date d = makeDate(2016, 1, 31, 8);
    EXPECT_EQ(DateHelpers::year(d), 2016);
    EXPECT_EQ(DateHelpers::month(d), 1);
    EXPECT_EQ(DateHelpers::day(d), 31);
    // A day the target month lacks is cut to its last one, and the hour is kept: 31 January plus
    // one month is 29 February in leap year 2016, and minus two is 30 November.
    EXPECT_EQ(DateHelpers::offsetMonth(d, 1), makeDate(2016, 2, 29, 8));
    EXPECT_EQ(DateHelpers::offsetMonth(d, -2), makeDate(2015, 11, 30, 8));
    EXPECT_EQ(DateHelpers::numDaysInMonth(makeDate(2016, 2, 3)), 29);
    EXPECT_EQ(DateHelpers::numDaysInMonth(makeDate(2015, 2, 3)), 28);
    EXPECT_EQ(DateHelpers::offsetHours(d, 20), makeDate(2016, 2, 1, 4));
    EXPECT_EQ(DateHelpers::offsetDay(d, -31), makeDate(2015, 12, 31, 8));
    EXPECT_EQ(DateHelpers::dateStartOfDay(d), makeDate(2016, 1, 31));
}

TEST_F(DateHelpersTest, WeekStartAndEndFromToday) {
    clock->setWall(makeDate(2015, 3, 4, 10));  // a Wednesday
    EXPECT_EQ(DateHelpers::dateStartOfWeek(), makeDate(2015, 3, 2));
    // Weeks begin on Sunday here: three days in, plus six.
    EXPECT_EQ(DateHelpers::dateEndOfWeek(), makeDate(2015, 3, 13));
    // One second into Monday must still give that Monday, not the week before.
    clock->setWall(makeDate(2015, 3, 2, 0, 0, 1));  // a Monday
    EXPECT_EQ(DateHelpers::dateStartOfWeek(), makeDate(2015, 3, 2));
    // Sunday closes the week that began on Monday, so the start is six days back, on the 2nd.
    clock->setWall(makeDate(2015, 3, 8, 23));  // a Sunday
    EXPECT_EQ(DateHelpers::dateStartOfWeek(), makeDate(2015, 3, 2));
    EXPECT_EQ(DateHelpers::dateEndOfWeek(), makeDate(2015, 3, 14));
}

// ---- the star ----

TEST_F(ViewHelpers_, StarFillsFromTheLeftToItsFraction) {
    Screen::setScale(1);
    auto star = std::make_shared<StarView>(Rect{0, 0, 20, 10});
    star->setStarHighLightImage(Image::solid(20, 10, 255, 0, 0));
    star->setStarNormalImage(Image::solid(20, 10, 0, 0, 255));
    // Draws the tree afresh and samples the middle row at column x; '?' means neither colour is
    // strong there, so a gap between the two parts would fail the test too.
    auto colourAt = [&](int x) {
        auto img = renderViewTree(*star, {20, 10}, 1);
        auto p = img->pixel(x, 5);
        return p[0] > 128 ? 'R' : p[2] > 128 ? 'B' : '?';
    };
    star->setPercent(0.5);
    // Half of 20 points puts the edge at 10; columns 8 and 11 lie close on either side of it.
    EXPECT_EQ(colourAt(2), 'R');
    EXPECT_EQ(colourAt(8), 'R');
    EXPECT_EQ(colourAt(11), 'B');
    EXPECT_EQ(colourAt(18), 'B');
    EXPECT_EQ(star->fullPart()->frame(), (Rect{0, 0, 10, 10}));
    EXPECT_EQ(star->emptyPart()->frame(), (Rect{10, 0, 10, 10}));
    star->setPercent(0);
    EXPECT_EQ(colourAt(1), 'B');
    EXPECT_EQ(colourAt(18), 'B');
    star->setPercent(1);
    EXPECT_EQ(colourAt(1), 'R');
    EXPECT_EQ(colourAt(18), 'R');
    // The colours above come from drawing directly, so they would be right even if setPercent
    // asked for no redraw; this count covers that, with three percents set.
    EXPECT_GE(star->displayRequests(), 3);

    // The defaults come from the resources.
    auto plain = std::make_shared<StarView>(Rect{0, 0, 20, 20});
    EXPECT_EQ(plain->starHighLightImage()->name(), "me_star11");
    EXPECT_EQ(plain->starNormalImage()->name(), "me_star21");
}

TEST_F(ViewHelpers_, SegmentImageCutsTheLeftOrRightPart) {
    std::vector<uint8_t> px(10 * 2 * 4, 255);
    // Byte 1 of a pixel is green; for column 9 that is byte 37 in the first row and 77 in the
    // second.
    for (int y = 0; y < 2; ++y) px[(size_t(y) * 10 + 9) * 4 + 1] = 0;  // last column has no green
    auto img = std::make_shared<Image>(10, 2, px);
    Screen::setScale(1);
    auto left = StarView::segmentImage(img, 0.3, true);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->pixelWidth(), 3);
    EXPECT_EQ(left->pixel(2, 0)[1], 255);
    // The fraction is the width taken from the chosen side: 0.3 of 10 is columns 7 to 9, so the
    // cut's column 2 is the marked column 9.
    auto right = StarView::segmentImage(img, 0.3, false);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->pixelWidth(), 3);
    EXPECT_EQ(right->pixel(2, 0)[1], 0);
    // A part with no width gives null, not an empty image.
    EXPECT_FALSE(StarView::segmentImage(img, 0, true));
}

// ---- nibs, progress messages ----

TEST_F(ViewHelpers_, NibRegistryBuildsAfreshAndDropsNulls) {
    EXPECT_TRUE(loadNib("NoSuchNib").empty());
    int builds = 0;
    registerNib("HelperNib", [&] {
        ++builds;
        return std::vector<ViewPtr>{nullptr, std::make_shared<Label>()};
    });
    EXPECT_TRUE(hasNib("HelperNib"));
    auto a = loadNib("HelperNib");
    auto b = loadNib("HelperNib");
    ASSERT_EQ(a.size(), 1u);
    // Views have one parent, so two loads must not share them; the builder runs again for each
    // load, and registering or asking hasNib does not run it.
    EXPECT_NE(a[0], b[0]);
    EXPECT_EQ(builds, 2);
    // The builder refers to the local builds, so it must not stay registered after the test
    // returns.
    unregisterNib("HelperNib");
    EXPECT_FALSE(hasNib("HelperNib"));
}

TEST_F(ViewHelpers_, ProgressMessagesHideThemselvesOrWaitForTheCaller) {
    auto host = std::make_shared<View>(Rect{0, 0, 320, 568});
    window->addSubview(host);
    auto err = IndicatorMessages::showError("失败", host);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->superview(), host);
    EXPECT_EQ(err->labelText, "失败");
    EXPECT_TRUE(err->customView);
    at(0.69);
    EXPECT_EQ(err->superview(), host);
    at(1.01);  // hidden after 0.7 s, gone once faded
    EXPECT_EQ(err->superview(), nullptr);

    auto msg = IndicatorMessages::showMessag("请稍候", nullptr);  // the key window
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->superview(), window);
    EXPECT_TRUE(msg->dimBackground);
    // Shown at 1.01 s and still there at 10 s: unlike the error, it has no time limit and stays
    // until its caller hides it.
    at(10);
    EXPECT_EQ(msg->superview(), window);
    // Without animation the removal is immediate, so the clock need not move before the next
    // check.
    msg->hide(false);
    EXPECT_EQ(msg->superview(), nullptr);
}

TEST_F(ViewHelpers_, ConvertViewToImageDrawsTheTreeAtScaleOne) {
    // The offset of 50 must not reach the picture: it measures 8 by 6, one pixel to a point, and
    // is filled from the view's own corner.
    auto v = std::make_shared<View>(Rect{50, 50, 8, 6});
    v->setBackgroundColor(Color::rgb(0, 255, 0));
    auto img = ViewHelpers::convertViewToImage(v);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 8);
    EXPECT_EQ(img->pixelHeight(), 6);
    EXPECT_EQ(img->pixel(3, 3)[1], 255);
}

}  // namespace
