/*
 * Checks the renderer by drawing small view trees into images and probing single pixels or
 * counting dark ones. A typical test puts views on an opaque white root, calls renderViewTree at
 * one or two pixels per point, and compares colours at places worked out from the frames. Where
 * text is drawn and the exact glyph pixels can't be known, the tests look for ink within or beyond
 * a rectangle, or ask drawnText what the label settled on. Windows, screenshots and PNG files go
 * through renderWindow, writeWindowPng and writePng, with loadImageFile reading the files back.
 * View coordinates are points but pixel() takes pixels, so a probe at scale 2 doubles its point.
 */
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <cstring>

#include <unistd.h>

#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "support/Bands.h"
#include "support/Stripes.h"

namespace plat {
namespace {

using Px = std::array<uint8_t, 4>;

// The backdrop is opaque, so a pixel that nothing covers reads as 255 in all four channels, and a
// translucent view blends to a value that can be worked out.
ViewPtr whiteRoot(double w = 100, double h = 100) {
    auto root = View::make(Rect{0, 0, w, h});
    root->setBackgroundColor(Color::white());
    return root;
}

ViewPtr box(Rect frame, Color c) {
    auto v = View::make(frame);
    v->setBackgroundColor(c);
    return v;
}

// Takes pixels of the image, not points. EXPECT lets the remaining channels and later probes run
// after a mismatch. The default tolerance of 2 absorbs the rounding of blended colours, such as
// 127 or 128 for a half; stretched pictures need a wider one.
void expectPx(const Image& img, int x, int y, Px want, int tol = 2) {
    Px got = img.pixel(x, y);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(got[c], want[c], tol) << "at (" << x << ", " << y << ") channel " << c;
}

constexpr Px kWhite{255, 255, 255, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

// Pixels darker than mid-grey within and outside a rectangle (in pixels).
std::pair<int, int> darkInsideOutside(const Image& img, Rect r) {
    int in = 0, out = 0;
    for (int y = 0; y < img.pixelHeight(); ++y)
        for (int x = 0; x < img.pixelWidth(); ++x) {
            // The three colour channels are summed against 384 and alpha is left out, so solid red
            // or blue, with a sum of 255, counts as dark as well. The pixel is placed by its
            // centre: a rectangle starting at 40 takes column 40 (40.5) and leaves column 39
            // (39.5).
            Px p = img.pixel(x, y);
            if (p[0] + p[1] + p[2] >= 3 * 128) continue;
            (r.contains({x + 0.5, y + 0.5}) ? in : out)++;
        }
    return {in, out};
}

TEST(RendererTest, ViewsLandOnTheirPixelsAtEachScale) {
    auto root = whiteRoot();
    // Covers x from 10 up to 40 and y from 20 up to 60; the probes below sit on both sides of
    // those edges.
    root->addSubview(box({10, 20, 30, 40}, Color::red()));
    for (double scale : {1.0, 2.0}) {
        auto img = renderViewTree(*root, {100, 100}, scale);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixelWidth(), int(100 * scale));
        EXPECT_EQ(img->scale(), scale);
        // Truncation picks the pixel that holds the point. 39.5 becomes column 39 at scale 1 and
        // 79 at scale 2, the last red column in both, while 40 becomes 40 and 80, the first white
        // one.
        auto at = [&](double x, double y) { return std::pair{int(x * scale), int(y * scale)}; };
        for (auto [x, y] : {at(10, 20), at(39.5, 59.5), at(25, 40)}) expectPx(*img, x, y, kRed);
        for (auto [x, y] : {at(9.5, 30), at(40, 30), at(20, 19.5), at(20, 60)}) expectPx(*img, x, y, kWhite);
    }
}

TEST(RendererTest, SubviewsFollowTheirSuperviewAndItsBoundsOrigin) {
    auto root = whiteRoot();
    auto parent = box({20, 20, 50, 50}, Color::white());
    // In the root's coordinates this lands at 20 + 10 = 30 and reaches 40, so (35, 35) is its
    // middle.
    parent->addSubview(box({10, 10, 10, 10}, Color::red()));
    root->addSubview(parent);
    auto img = renderViewTree(*root, {100, 100});
    expectPx(*img, 35, 35, kRed);
    // Scrolling: the bounds origin shifts what is inside.
    parent->setBounds({5, 5, 50, 50});
    img = renderViewTree(*root, {100, 100});
    // With the bounds origin at 5 the child moves up and left to 20 + 10 - 5 = 25 and ends at 35.
    // That leaves (30, 30) inside it and (38, 38), which was red before, outside.
    expectPx(*img, 30, 30, kRed);
    expectPx(*img, 38, 38, kWhite);
}

TEST(RendererTest, CornerRadiusLeavesTheCornersAlone) {
    auto root = whiteRoot();
    auto v = box({20, 20, 40, 40}, Color::red());
    // Half the side of 40, so the view becomes a circle around (40, 40). At scale 2 its frame
    // covers pixels 40 to 119, and the circle touches the frame only at the middle of each side.
    v->setCornerRadius(20);
    root->addSubview(v);
    auto img = renderViewTree(*root, {100, 100}, 2);
    expectPx(*img, 40, 40, kWhite);    // the top-left corner pixel of the view
    expectPx(*img, 119, 119, kWhite);  // bottom-right
    expectPx(*img, 80, 80, kRed);      // centre
    expectPx(*img, 80, 41, kRed);      // top edge middle
}

TEST(RendererTest, HiddenAndAlpha) {
    struct Case {
        const char* what;
        // Gets both views, so a case can change the parent, the child or both before the tree is
        // drawn.
        std::function<void(View& parent, View& child)> setup;
        Px want;
    };
    // The wanted values are red laid over white. At alpha 0.5 green and blue keep half of 255,
    // about 128; nested halves leave 0.25 of the red, so they keep 0.75 of 255, about 191. An
    // alpha of 0.005 would move them by little more than 1, within the tolerance of expectPx.
    const Case cases[] = {
        {"plain", [](View&, View&) {}, kRed},
        {"hidden child", [](View&, View& c) { c.setHidden(true); }, kWhite},
        {"hidden parent", [](View& p, View&) { p.setHidden(true); }, kWhite},
        {"half alpha", [](View&, View& c) { c.setAlpha(0.5); }, {255, 128, 128, 255}},
        {"half of half", [](View& p, View& c) { p.setAlpha(0.5), c.setAlpha(0.5); }, {255, 191, 191, 255}},
        {"almost invisible", [](View&, View& c) { c.setAlpha(0.005); }, kWhite},
        {"half-clear colour", [](View&, View& c) { c.setBackgroundColor(Color{1, 0, 0, 0.5}); }, {255, 128, 128, 255}},
    };
    // Views are built anew for each case, so a hidden flag or an alpha set by one can't leak into
    // the next.
    for (const auto& c : cases) {
        auto root = whiteRoot();
        auto parent = View::make(Rect{0, 0, 100, 100});
        auto child = box({10, 10, 20, 20}, Color::red());
        parent->addSubview(child);
        root->addSubview(parent);
        c.setup(*parent, *child);
        auto img = renderViewTree(*root, {100, 100});
        SCOPED_TRACE(c.what);
        expectPx(*img, 20, 20, c.want);
    }
}

TEST(RendererTest, ClipsToBoundsCutsSubviews) {
    for (bool clip : {false, true}) {
        auto root = whiteRoot();
        auto parent = box({10, 10, 20, 20}, Color::white());
        // The child covers 20 to 50 in the root while the parent ends at 30. So (25, 25) lies in
        // both, and (35, 35) only in the part that sticks out, which is red unless the parent
        // clips.
        parent->addSubview(box({10, 10, 30, 30}, Color::red()));
        parent->setClipsToBounds(clip);
        root->addSubview(parent);
        auto img = renderViewTree(*root, {100, 100});
        expectPx(*img, 25, 25, kRed);
        expectPx(*img, 35, 35, clip ? kWhite : kRed);
    }
    // With a corner radius the clip is rounded too.
    auto root = whiteRoot();
    // Has no background, so the colour at the corner depends on how the child is clipped. The
    // pixel at (1, 1) is about 26 points from the centre (20, 20), outside the radius of 20 though
    // inside the frame.
    auto parent = View::make(Rect{0, 0, 40, 40});
    parent->setCornerRadius(20);
    parent->setClipsToBounds(true);
    parent->addSubview(box({0, 0, 40, 40}, Color::red()));
    root->addSubview(parent);
    auto img = renderViewTree(*root, {100, 100});
    expectPx(*img, 1, 1, kWhite);
    expectPx(*img, 20, 20, kRed);
}

TEST(RendererTest, TransformsTurnAndScaleAroundTheCentre) {
    auto root = whiteRoot();
    auto bar = box({30, 45, 40, 10}, Color::red());  // centre (50, 50)
    // A quarter turn about the centre swaps the bar's extents: from x 30 to 70 and y 45 to 55 it
    // goes to x 45 to 55 and y 30 to 70. (50, 33) becomes red and (33, 50), red without the turn,
    // becomes white. Turning about the frame's corner instead would miss these places.
    bar->setTransform(AffineTransform::rotation(M_PI / 2));
    root->addSubview(bar);
    auto img = renderViewTree(*root, {100, 100});
    expectPx(*img, 50, 33, kRed);
    expectPx(*img, 33, 50, kWhite);
    // At half size the bar reaches 10 points from its centre at most, so (32, 50) is clear of it
    // while the centre stays covered.
    bar->setTransform(AffineTransform::scale(0.5, 0.5));
    img = renderViewTree(*root, {100, 100});
    expectPx(*img, 50, 50, kRed);
    expectPx(*img, 32, 50, kWhite);
    // A degenerate transform shows nothing rather than failing.
    bar->setTransform(AffineTransform::scale(0, 0));
    img = renderViewTree(*root, {100, 100});
    expectPx(*img, 50, 50, kWhite);
}

TEST(RendererTest, BorderIsDrawnInsideOverTheContent) {
    auto root = whiteRoot();
    auto v = box({10, 10, 40, 40}, Color::white());
    // Fills the whole view, so the border can show only if it is painted after the subviews. Its 2
    // points are columns 10 and 11; column 12 is the first of the content, and column 9 shows that
    // the border doesn't grow outwards.
    v->addSubview(box({0, 0, 40, 40}, Color::red()));
    v->setBorderWidth(2);
    v->setBorderColor(Color{0, 0, 1, 1});
    root->addSubview(v);
    auto img = renderViewTree(*root, {100, 100});
    expectPx(*img, 10, 30, kBlue);
    expectPx(*img, 11, 30, kBlue);
    expectPx(*img, 12, 30, kRed);
    expectPx(*img, 9, 30, kWhite);
}

TEST(RendererTest, DashedShapeLayer) {
    auto root = whiteRoot();
    auto line = View::make(Rect{0, 0, 100, 3});
    ShapeLayer s;
    s.frame = {0, 0, 100, 3};
    // The path starts at x = 10, and the dash pattern is counted from there: drawn from 10 to 15,
    // open from 15 to 20, and so on. At scale 2 the first dash is pixels 20 to 29. The probes stay
    // off the ends, where a partly covered pixel would be grey.
    s.path = {{10, 2}, {90, 2}};
    s.strokeColor = Color::black();
    s.lineWidth = 1;
    s.dashPattern = {5, 5};
    // A path of two points has no corner, so the join has nothing to shape here.
    s.lineJoin = "round";
    line->addShapeLayer(s);
    root->addSubview(line);
    auto img = renderViewTree(*root, {100, 100}, 2);
    // y = 2 points is the line's centre: pixel rows 3 and 4 at scale 2.
    for (int x : {22, 28, 42, 48}) expectPx(*img, x, 3, {0, 0, 0, 255});   // dashes: 10-15, 20-25 points
    for (int x : {32, 38, 52, 58}) expectPx(*img, x, 3, kWhite);             // gaps: 15-20, 25-30
    expectPx(*img, 10, 3, kWhite);                                          // before the start
    expectPx(*img, 22, 8, kWhite);                                          // below the line
}

TEST(RendererTest, LabelWithChineseTextInkStaysInItsFrame) {
    for (auto align : {TextAlignment::Left, TextAlignment::Center, TextAlignment::Right}) {
        auto root = whiteRoot(320, 100);
        auto label = std::make_shared<Label>(Rect{20, 30, 200, 30});
        label->setText("中文测试标签");
        label->font = Font::system(16);
        label->textAlignment = align;
        root->addSubview(label);
        auto img = renderViewTree(*root, {320, 100}, 2);
        // The label's frame in pixels at scale 2, twice each of 20, 30, 200 and 30. A glyph that
        // strays over an edge by a dark pixel is counted in out.
        auto [in, out] = darkInsideOutside(*img, {40, 60, 400, 60});
        EXPECT_GT(in, 300) << int(align);
        EXPECT_EQ(out, 0) << int(align);
        // Six characters of 16 points: 96 wide, placed by the alignment.
        int minX = 10000, maxX = -1;
        for (int y = 60; y < 120; ++y)
            for (int x = 0; x < 640; ++x)
                if (img->pixel(x, y)[0] < 128) minX = std::min(minX, x), maxX = std::max(maxX, x);
        // The free width is 200 - 96 = 104. Left starts at the frame's 20, Center at 20 + 52 = 72
        // and Right at 20 + 104 = 124. The tolerance of 3 points leaves room for the blank margins
        // that glyphs have around their ink.
        const double left = align == TextAlignment::Left ? 20 : align == TextAlignment::Center ? 72 : 124;
        EXPECT_NEAR(minX / 2.0, left, 3) << int(align);
        EXPECT_NEAR(maxX / 2.0, left + 96, 3) << int(align);
    }
}

TEST(RendererTest, LabelTextIsCentredVerticallyAndCutToItsLines) {
    auto root = whiteRoot(200, 200);
    auto label = std::make_shared<Label>(Rect{0, 0, 100, 200});
    label->font = Font::system(16);
    label->setText("这是一段很长很长的文字，需要换行才能放得下，还会更长一些");
    // Two lines take about 46 of the 200 points, so centred ink lies near rows 77 to 123, within
    // the limits of 70 and 130. A spread of over 30 rows can't come from a single line of about
    // 23.
    label->numberOfLines = 2;
    root->addSubview(label);
    auto img = renderViewTree(*root, {200, 200});
    int top = 1000, bottom = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (img->pixel(x, y)[0] < 128) top = std::min(top, y), bottom = std::max(bottom, y);
    // Two lines of about 23 points, centred on y = 100.
    EXPECT_GT(top, 70);
    EXPECT_LT(bottom, 130);
    EXPECT_GT(bottom - top, 30);
    EXPECT_EQ(darkInsideOutside(*img, {0, 0, 100, 200}).second, 0);
}

TEST(RendererTest, ABoxMadeForTwoLinesOfTheTextShowsTwo) {
    // 40 points hold two 14-point lines on the phone; here a line is a little taller.
    auto root = whiteRoot(200, 60);
    auto label = std::make_shared<Label>(Rect{0, 0, 200, 40});
    label->font = Font::system(14);
    label->numberOfLines = 0;
    label->setText("在东京生活了十年，熟悉每一条小巷里的老店，带你吃遍本地人才知道的地方。");
    root->addSubview(label);
    auto img = renderViewTree(*root, {200, 60});
    // The bands are rows 0 to 19 and 21 to 39; row 20, about where the lines meet, belongs to
    // neither, so ink there can't be credited to the wrong line. Only the first number of each
    // pair is used.
    auto [top, rest] = darkInsideOutside(*img, {0, 0, 200, 20});
    auto [second, outside] = darkInsideOutside(*img, {0, 21, 200, 19});
    EXPECT_GT(top, 50);
    EXPECT_GT(second, 50) << "the second line is drawn, not cut with an ellipsis after the first";
    // One row more than the label's 40 is allowed, because the two lines together may be slightly
    // taller than the box.
    EXPECT_EQ(darkInsideOutside(*img, {0, 0, 200, 41}).second, 0);
    (void)rest;
    (void)outside;
}

// A label that adjusts its font draws its whole line at whatever width it
// is given: the shrunk line is measured again, never left to the ellipsis.
TEST(RendererTest, AShrinkingLabelDrawsItsWholeLineInItsWidth) {
    // The texts mix Chinese characters, digits and Latin letters with spaces, so a width that
    // simply scaled with the font size would be a poor guess for some of them.
    for (const char* text : {"共100次", "共12345人", "Tokyo 东京 2026", "x9"}) {
        // Steps of 0.5 are exact in binary, so the loop does reach 70. That gives 125 widths for
        // each text, from far too narrow to wide enough for the short ones.
        for (double width = 8; width <= 70; width += 0.5) {
            SCOPED_TRACE(std::string(text) + " at " + std::to_string(width));
            Label label(Rect{0, 0, width, 20});
            label.font = Font::system(14);
            label.adjustsFontSizeToFitWidth = true;
            label.setText(text);
            // Reports the font, size and cut state chosen for the label without drawing an image,
            // which keeps a sweep over this many widths cheap. The width is compared without a
            // tolerance, so even a rounding excess fails.
            const DrawnText drawn = drawnText(label);
            ASSERT_FALSE(drawn.cut);
            ASSERT_LE(drawn.size.width, width);
            ASSERT_LE(drawn.font.size, 14);
        }
    }
    // Drawn: all its ink inside the frame, and as far right as the text reaches.
    auto root = whiteRoot(120, 40);
    auto label = std::make_shared<Label>(Rect{10, 10, 40, 20});
    label->font = Font::system(14);
    label->textColor = Color::black();
    label->adjustsFontSizeToFitWidth = true;
    label->setText("共12345次");
    root->addSubview(label);
    auto img = renderViewTree(*root, {120, 40}, 2);
    ASSERT_TRUE(img);
    // The frame of 10, 10, 40, 20 in pixels at scale 2.
    auto [in, out] = darkInsideOutside(*img, {20, 20, 80, 40});
    EXPECT_GT(in, 40);
    EXPECT_EQ(out, 0);
    // Runs with fonts of their own shrink with it, keeping their sizes to one another.
    for (const char* whole : {"￥1200", "￥123456", "￥1000000"}) {
        SCOPED_TRACE(whole);
        AttributedString price(std::string(whole) + ".78");
        // The length is asked of an AttributedString because ranges are counted in its units, not
        // in bytes. The currency sign takes three bytes in UTF-8 but one unit here, so "￥1200"
        // gives 5; std::string would say 7 and push the second run past the text.
        const size_t split = AttributedString(whole).length();
        price.addFont(0, split, Font::system(14));
        // Covers the three characters of ".78" in a smaller font, so the label has two sizes to
        // shrink together.
        price.addFont(split, 3, Font::system(11));
        Label amount(Rect{0, 0, 70, 40});
        amount.font = Font::system(14);
        amount.textAlignment = TextAlignment::Right;
        amount.adjustsFontSizeToFitWidth = true;
        amount.setAttributedText(price);
        const DrawnText drawn = drawnText(amount);
        EXPECT_FALSE(drawn.cut);
        EXPECT_LE(drawn.size.width, 70);
        // The width the price takes with its fonts untouched. It decides which branch applies: a
        // text that fits within 70 must keep size 14, a wider one must shrink.
        const double natural = PangoTextMeasurer().measureAttributed(price, Font::system(14), 0, 1, false).width;
        if (natural <= 70) {
            EXPECT_EQ(drawn.font.size, 14);
        } else {
            EXPECT_LT(drawn.font.size, 14);
            // The lower limit catches shrinking too far: the result has to land between 60 and 70,
            // so the text still fills most of the label.
            EXPECT_GT(drawn.size.width, 60);  // shrunk as a whole, not run by run
        }
        // Guards the choice of texts: the shortest price has to fit and the two others must not.
        // If other font metrics changed that, this line fails rather than letting one of the
        // branches go untested.
        EXPECT_EQ(natural <= 70, std::string(whole) == "￥1200");
    }
    // A smallest scale it cannot go below still cuts, as before.
    Label floor(Rect{0, 0, 30, 20});
    floor.font = Font::system(14);
    floor.adjustsFontSizeToFitWidth = true;
    // Sets the smallest size at 14 * 0.9 = 12.6. The text is still too wide for 30 points there,
    // so the label stops shrinking at 12.6 and cuts.
    floor.minimumScaleFactor = 0.9;
    floor.setText("共12345次");
    const DrawnText cut = drawnText(floor);
    EXPECT_TRUE(cut.cut);
    EXPECT_NEAR(cut.font.size, 14 * 0.9, 1e-9);
    // Without shrinking, a long line is cut with an ellipsis.
    Label plain(Rect{0, 0, 30, 20});
    plain.font = Font::system(14);
    plain.setText("共12345次");
    EXPECT_TRUE(drawnText(plain).cut);
    EXPECT_EQ(drawnText(plain).font.size, 14);
}

TEST(RendererTest, ClearOrHiddenTextDrawsNothing) {
    auto root = whiteRoot();
    auto label = std::make_shared<Label>(Rect{0, 0, 100, 30});
    label->setText("看不见");
    label->textColor = Color::clear();
    root->addSubview(label);
    // The rectangle is the whole image, so the first number counts any dark pixel wherever it was
    // drawn.
    EXPECT_EQ(darkInsideOutside(*renderViewTree(*root, {100, 100}), {0, 0, 100, 100}).first, 0);
    // Attributed runs bring their own colour.
    AttributedString a("红色");
    a.addColor(0, 2, Color::red());
    // The label's own colour is still clear, so red ink can come only from the run.
    label->setAttributedText(a);
    auto img = renderViewTree(*root, {100, 100}, 2);
    bool red = false;
    for (int y = 0; y < 60 && !red; ++y)
        for (int x = 0; x < 200 && !red; ++x) {
            Px p = img->pixel(x, y);
            // The limits are loose because thin strokes blend with the white behind them. One
            // pixel near full red is enough, and both loops stop once it is found.
            red = p[0] > 200 && p[1] < 80 && p[2] < 80;
        }
    EXPECT_TRUE(red);
}

TEST(RendererTest, ImageViewContentModes) {
    auto red = Image::solid(4, 4, 255, 0, 0);  // 4 x 4 points
    struct Case {
        ContentMode mode;
        std::vector<std::pair<Point, Px>> probes;  // in points, inside a 40 x 20 view at (0, 0)
    };
    // The places follow from a 4 x 4 picture in a 40 x 20 view. ScaleAspectFit enlarges by the
    // smaller ratio, 20 / 4 = 5, to 20 x 20 between x 10 and 30. Center keeps the size, at x 18 to
    // 22 and y 8 to 12. TopLeft ends at 4, and BottomRight begins at (36, 16), so (35, 19) is just
    // beside it.
    const Case cases[] = {
        {ContentMode::ScaleToFill, {{{1, 1}, kRed}, {{39, 19}, kRed}}},
        {ContentMode::ScaleAspectFit, {{{20, 10}, kRed}, {{5, 10}, kWhite}, {{35, 10}, kWhite}, {{11, 1}, kRed}}},
        {ContentMode::Center, {{{20, 10}, kRed}, {{17, 10}, kWhite}, {{21.5, 11.5}, kRed}}},
        {ContentMode::TopLeft, {{{1, 1}, kRed}, {{5, 1}, kWhite}}},
        {ContentMode::BottomRight, {{{39, 19}, kRed}, {{35, 19}, kWhite}}},
    };
    for (const auto& c : cases) {
        auto root = whiteRoot();
        auto iv = std::make_shared<ImageView>(Rect{0, 0, 40, 20});
        iv->setImage(red);
        iv->setContentMode(c.mode);
        root->addSubview(iv);
        auto img = renderViewTree(*root, {100, 100});
        for (const auto& [p, want] : c.probes) {
            SCOPED_TRACE(int(c.mode));
            // The render has one pixel per point here, so a probe's point serves as its pixel
            // after truncation.
            expectPx(*img, int(p.x), int(p.y), want);
        }
    }
}

// A picture that is not square, aspect-filled into a round clipped avatar:
// its middle fills the circle at its own proportions, its ends are cut off by
// the frame and nothing shows outside the circle.
TEST(RendererTest, AspectFillKeepsTheProportionsAndTheClipCutsTheRest) {
    auto banded = [](bool wide) {
        testsupport::Bands b = testsupport::bands(wide);
        return std::make_shared<Image>(b.width, b.height, b.rgba);
    };
    for (bool wide : {true, false}) {
        for (double scale : {1.0, 2.0}) {
            SCOPED_TRACE(std::string(wide ? "wide" : "tall") + " at " + std::to_string(scale));
            auto root = whiteRoot();
            auto iv = std::make_shared<ImageView>(Rect{30, 30, 40, 40});
            iv->setImage(banded(wide));
            iv->setContentMode(ContentMode::ScaleAspectFill);
            iv->setCornerRadius(20);
            iv->setClipsToBounds(true);
            root->addSubview(iv);
            auto img = renderViewTree(*root, {100, 100}, scale);
            ASSERT_TRUE(img);
            // Takes points, so one list of places serves both scales. The circle has its centre at
            // (50, 50) and a radius of 20: (38, 38) is about 17 away and shows the picture, while
            // (31, 31) is about 27 away, inside the frame but cut by the rounding.
            auto expectAt = [&](Point p, Px want) { expectPx(*img, int(p.x * scale), int(p.y * scale), want); };
            // Only the middle band shows, across the whole circle, both ways:
            // squashed to fill, the outer bands would show inside it.
            for (const Point p : {Point{50, 50}, Point{32, 50}, Point{67.5, 50}, Point{50, 32}, Point{50, 67.5},
                                  Point{38, 38}, Point{62, 62}})
                expectAt(p, kRed);
            // Outside the frame, beyond its ends, and in the circle's corners: the white behind.
            for (const Point p : {Point{25, 50}, Point{75, 50}, Point{50, 25}, Point{50, 75}, Point{31, 31},
                                  Point{68.5, 68.5}, Point{31, 68.5}, Point{68.5, 31}})
                expectAt(p, kWhite);
        }
    }
    // Without the clip the ends spill past the frame, as the content mode says.
    auto root = whiteRoot();
    auto iv = std::make_shared<ImageView>(Rect{30, 30, 40, 40});
    iv->setImage(banded(true));
    iv->setContentMode(ContentMode::ScaleAspectFill);
    root->addSubview(iv);
    auto img = renderViewTree(*root, {100, 100});
    // Both places are 10 points beyond the frame, which runs from 30 to 70. Green on the left and
    // blue on the right are the outer bands, so the picture is centred and overflows at both ends.
    expectPx(*img, 20, 50, Px{0, 255, 0, 255});
    expectPx(*img, 80, 50, kBlue);
}

// A picture the clip hides (a slide beside the screen, one touching the
// clip's edge, one in a view of no size that clips) is never made ready to
// draw: only the one that shows is decoded.
TEST(RendererTest, PicturesTheClipHidesAreNotMade) {
    // The callbacks below hold a reference to this map, so it is declared before the views that
    // own the images and outlives them.
    std::map<std::string, int> made;
    auto counted = [&made](const std::string& name) {
        // The image can give its pixels in two ways: as a vector of 4 * 4 * 4 = 64 bytes, or by
        // writing rows into a buffer it is handed. Only the second counts, so a render that went
        // through the vector would leave its name out of the map.
        return Image::later(
            4, 4, [] { return std::vector<uint8_t>(64, 255); }, 1,
            [&made, name](uint8_t* rows, size_t stride) {
                ++made[name];
                // Writes 4 pixels of 4 bytes in each row and steps by the given stride, since the
                // buffer's rows may be longer than 16 bytes.
                for (int y = 0; y < 4; ++y) std::memset(rows + size_t(y) * stride, 255, 16);
                return true;
            });
    };
    auto root = whiteRoot();
    auto pager = View::make(Rect{0, 0, 40, 20});
    pager->setClipsToBounds(true);
    root->addSubview(pager);
    auto place = [&](ViewPtr parent, Rect frame, const std::string& name) {
        auto slide = std::make_shared<ImageView>(frame);
        slide->setImage(counted(name));
        slide->addSubview(View::make(Rect{0, 0, 1, 1}));  // a slide with content of its own
        parent->addSubview(slide);
    };
    place(pager, {0, 0, 40, 20}, "shown");
    // Starts exactly where the pager's clip ends, at x = 40. It shares an edge with the visible
    // area but no pixel, so it must count as hidden; the slide before it meets the other edge in
    // the same way.
    place(pager, {40, 0, 40, 20}, "beside");
    place(pager, {-40, 0, 40, 20}, "before");
    // Lies well within the image, so it is the clip of no size that hides its slide, not the
    // position.
    auto empty = View::make(Rect{50, 50, 0, 0});
    empty->setClipsToBounds(true);
    root->addSubview(empty);
    place(empty, {0, 0, 10, 10}, "in nothing");
    auto img = renderViewTree(*root, {100, 100}, 2);
    ASSERT_TRUE(img);
    // Comparing the whole map checks two things at once: no other name was made, and the visible
    // picture was made exactly once.
    EXPECT_EQ(made, (std::map<std::string, int>{{"shown", 1}}));
    expectPx(*img, 20, 10, kWhite);

    // Moved on screen, the one beside is made when it shows.
    pager->setBounds(Rect{40, 0, 40, 20});
    renderViewTree(*root, {100, 100}, 2);
    // The shifted origin puts the second slide at 0 to 40 and the first at -40 to 0. The first
    // keeps its count of 1 because it is now the hidden one.
    EXPECT_EQ(made, (std::map<std::string, int>{{"shown", 1}, {"beside", 1}}));
}

TEST(RendererTest, OrientedImagesAreDrawnUpright) {
    // Stored red then blue; shown turned a quarter clockwise: red on top.
    auto img = std::make_shared<Image>(2, 1, std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}, 1,
                                       ImageOrientation::Right);
    auto root = whiteRoot();
    // Upright, the picture is 1 wide and 2 high, the same proportions as this view, so each colour
    // gets 10 rows. The probes keep away from row 10, where filtering blends the two, and the
    // tolerance of 40 covers what reaches further.
    auto iv = std::make_shared<ImageView>(Rect{0, 0, 10, 20});
    iv->setImage(img);
    root->addSubview(iv);
    auto out = renderViewTree(*root, {100, 100});
    expectPx(*out, 5, 2, kRed, 40);
    expectPx(*out, 5, 17, kBlue, 40);
}

TEST(RendererTest, ButtonBackgroundStretchesBetweenItsCaps) {
    // Three pixels: blue, red, blue; caps of one point keep the ends thin.
    auto strip = std::make_shared<Image>(3, 1, std::vector<uint8_t>{0, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255});
    for (bool caps : {true, false}) {
        auto root = whiteRoot();
        auto button = std::make_shared<Button>(Rect{0, 0, 30, 10});
        // With caps, only the outer point at each end stays blue and the red middle takes 1 to 29.
        // Without them the three pixels stretch alike, 10 points each. Column 4 tells the two
        // apart: red with caps, blue without.
        button->setBackgroundImage(caps ? strip->withCapInsets({0, 1, 0, 1}) : strip);
        root->addSubview(button);
        auto img = renderViewTree(*root, {100, 100});
        // Stretching filters a little: near, not exact.
        expectPx(*img, 0, 5, kBlue, 16);
        expectPx(*img, 15, 5, kRed, 16);
        expectPx(*img, 29, 5, kBlue, 16);
        expectPx(*img, 4, 5, caps ? kRed : kBlue, 16);
    }
}

TEST(RendererTest, CapsShrunkToAShortButtonMeetWithoutASeam) {
    // Caps of 25 above and below a 35-point button meet half-way down a pixel row.
    auto blue = Image::solid(40, 51, 0, 0, 255)->withCapInsets({25, 18, 25, 21});
    auto root = whiteRoot();
    auto button = std::make_shared<Button>(Rect{5, 10, 90, 35});
    button->setBackgroundImage(blue);
    root->addSubview(button);
    auto img = renderViewTree(*root, {100, 100});
    // Leaves out the button's first and last rows, 10 and 44, and checks the unbroken run between
    // them, row 27 included.
    for (int y = 11; y < 44; ++y) expectPx(*img, 50, y, kBlue, 2);
}

TEST(RendererTest, ButtonTitleAndImageAreDrawn) {
    auto root = whiteRoot(200, 100);
    auto button = std::make_shared<Button>(Rect{10, 10, 120, 44});
    button->setTitle("确定");
    button->setTitleColor(Color::black());
    button->setImage(Image::solid(10, 10, 0, 0, 255));
    root->addSubview(button);
    // Lays out the tree before drawing, so the title and the image have their places within the
    // button.
    root->layoutIfNeeded();
    auto img = renderViewTree(*root, {200, 100});
    auto [in, out] = darkInsideOutside(*img, {10, 10, 120, 44});
    EXPECT_GT(in, 30);
    EXPECT_EQ(out, 0);
    bool blue = false;
    // Row 32 is the button's middle, 10 + 44 / 2. The comparison is exact, so at least one pixel
    // of the image must arrive unblended.
    for (int x = 10; x < 130; ++x) blue |= img->pixel(x, 32) == kBlue;
    EXPECT_TRUE(blue);
}

TEST(RendererTest, TextFieldShowsPlaceholderInGreyAndTextInBlack) {
    auto root = whiteRoot(200, 100);
    auto field = std::make_shared<TextField>(Rect{10, 10, 180, 30});
    field->placeholder = "请输入手机号";
    field->font = Font::system(15);
    root->addSubview(field);
    // Renders afresh on each call, so it sees the field as it is at that moment. The result stays
    // at 255 if nothing is drawn on the white, which is what the limit of 240 rules out.
    auto darkest = [&] {
        auto img = renderViewTree(*root, {200, 100});
        int d = 255;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) d = std::min<int>(d, img->pixel(x, y)[1]);
        return d;
    };
    int placeholder = darkest();
    EXPECT_LT(placeholder, 240);  // something is drawn
    EXPECT_GT(placeholder, 150);  // but grey
    field->setText("13800138000");
    EXPECT_LT(darkest(), 60);
    // Secure entry shows dots, not the digits: far less ink.
    field->secureTextEntry = true;
    EXPECT_LT(darkest(), 60);
}

TEST(RendererTest, AFieldNotBeingEditedShowsTheStartOfALongTextEndingInAnEllipsis) {
    // Drawn as a one-line label cuts it: the start, then "…", for each alignment.
    const std::string text = "一家只有本地人知道的小馆子，含一餐。";
    // Gives both views the same frame on a root of their own, so a difference between the images
    // can come only from how the field and the label draw. At 15 points the 18 characters need
    // about 270, well over the 150 available, so the text has to be cut.
    auto draw = [](const ViewPtr& v) {
        auto root = whiteRoot(200, 40);
        v->setFrame({10, 5, 150, 30});
        root->addSubview(v);
        return renderViewTree(*root, {200, 40});
    };
    for (auto align : {TextAlignment::Right, TextAlignment::Left, TextAlignment::Center}) {
        auto field = std::make_shared<TextField>(Rect{});
        field->font = Font::system(15);
        field->textAlignment = align;
        field->setText(text);
        auto label = std::make_shared<Label>();
        label->font = Font::system(15);
        label->textAlignment = align;
        label->setText(text);
        auto drawnField = draw(field), drawnLabel = draw(label);
        long differing = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x) differing += drawnField->pixel(x, y) != drawnLabel->pixel(x, y);
        EXPECT_EQ(differing, 0) << "alignment " << int(align);
    }
}

TEST(RendererTest, WindowShowsItsTreeOverBlackAndAlertsOnTop) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    // Covers only the upper half. Row 400 has no view over it and shows the black behind the
    // window's tree.
    window->addSubview(box({0, 0, 320, 240}, Color::white()));
    auto img = renderWindow(*window, 1);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 320);
    expectPx(*img, 10, 10, kWhite);
    expectPx(*img, 10, 400, {0, 0, 0, 255});

    auto alert = std::make_shared<AlertView>("提示", "确定要退出吗？", std::shared_ptr<AlertViewDelegate>{},
                                             std::optional<std::string>{"取消"}, std::vector<std::string>{"确定"});
    window->showAlert(alert);
    img = renderWindow(*window, 2);
    EXPECT_EQ(img->pixelWidth(), 640);
    // Dimmed around, a light box in the middle with dark title text.
    Px corner = img->pixel(10, 10);
    EXPECT_LT(corner[0], 200);
    EXPECT_GT(corner[0], 100);
    // The window's centre at scale 2. Row 480 is the first below the white box, so the light
    // colour here has to come from the alert itself.
    Px middle = img->pixel(320, 480);
    EXPECT_GT(middle[0], 200);
    // A region of 140 x 100 points around the centre, from 90 to 230 across and 190 to 290 down.
    // The 50 dark pixels stand for the alert's text.
    EXPECT_GT(darkInsideOutside(*img, {180, 380, 280, 200}).first, 50);
}

// A screenshot is drawn in bands side by side; read back, the file is the
// whole render: no band edge passes through a scaled picture or a
// translucent group (where the picture's filtering would shift a step).
TEST(RendererTest, AScreenshotDrawnInBandsIsTheWholeRender) {
    auto stripes =
        std::make_shared<Image>(testsupport::kStripesWidth, testsupport::kStripesHeight, testsupport::stripedPixels());
    auto picture = [&](Rect frame) {
        auto iv = std::make_shared<ImageView>(frame);
        iv->setImage(stripes);
        iv->setContentMode(ContentMode::ScaleToFill);
        return iv;
    };
    // The process id keeps test runs that go on at the same time from writing the same file.
    const std::string dir = ::testing::TempDir() + "/bands-" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    for (bool oneGroup : {false, true}) {
        SCOPED_TRACE(oneGroup);
        auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
        window->addSubview(box({0, 0, 320, 568}, Color::white()));
        // Pictures down the screen, a text between each two.
        auto holder = View::make(Rect{0, 0, 320, 568});
        // One case makes the whole content a single translucent group that runs down almost the
        // full window; the other has eight separate groups of alpha 0.8. A band edge finds gaps in
        // the second but hardly any in the first.
        holder->setAlpha(oneGroup ? 0.7 : 1);
        for (int i = 0; i < 8; ++i) {
            // Fractional positions put edges inside pixels, where a shift in filtering would show.
            // Groups start 71.1 apart and are 64.4 high, leaving gaps of 6.7 points; the last ends
            // at 565.4, just inside the window's 568.
            const double y = 3.3 + i * 71.1;
            auto group = View::make(Rect{7.5, y, 300.25, 64.4});
            group->setAlpha(oneGroup ? 1 : 0.8);
            group->addSubview(picture({2.2, 1.7, 150.3, 30.9}));
            auto label = std::make_shared<Label>(Rect{4.5, 36.2, 280, 20});
            label->setText("线路 " + std::to_string(i) + " 三日游");
            group->addSubview(label);
            holder->addSubview(group);
        }
        window->addSubview(holder);
        const std::string path = dir + "/shot.png";
        ASSERT_EQ(writeWindowPng(*window, path, 2), WindowPng::Written);
        auto read = loadImageFile(path, 2);
        auto whole = renderWindow(*window, 2);
        ASSERT_TRUE(read && whole);
        // PNG keeps pixels exactly, so the bytes can be compared for equality. EXPECT_TRUE on the
        // comparison keeps the large buffers out of the failure message.
        EXPECT_TRUE(read->rgba() == whole->rgba());
    }
    std::filesystem::remove_all(dir);
}

TEST(RendererTest, DegenerateInput) {
    auto root = whiteRoot();
    EXPECT_FALSE(renderViewTree(*root, {0, 100}));
    // At 4 bytes a pixel this would take 4e18 bytes, so the size has to be refused before a buffer
    // is made for it. Like the empty and the NaN size, it gives an empty result that the caller
    // must test for.
    EXPECT_FALSE(renderViewTree(*root, {1e9, 1e9}));
    EXPECT_FALSE(renderViewTree(*root, {std::nan(""), 10}));
    // Odd frames draw nothing and do not fail.
    root->addSubview(box({std::nan(""), 0, 10, 10}, Color::red()));
    // A negative width together with a huge height. The check is that the render still comes back
    // with an image, although two of its views can't be placed.
    root->addSubview(box({0, 0, -10, 1e300}, Color::red()));
    auto img = renderViewTree(*root, {10, 10});
    ASSERT_TRUE(img);
}

TEST(RendererTest, WritesAReadablePng) {
    auto root = whiteRoot(40, 30);
    root->addSubview(box({0, 0, 10, 10}, Color::red()));
    auto img = renderViewTree(*root, {40, 30}, 2);
    // The process id in the name keeps runs at the same time apart in the shared temporary
    // directory.
    auto path = std::filesystem::temp_directory_path() / ("render-" + std::to_string(::getpid()) + ".png");
    ASSERT_TRUE(writePng(*img, path.string()));
    auto back = loadImageFile(path.string());
    ASSERT_TRUE(back);
    // 40 points at scale 2 make 80 pixels. The red box then covers pixels 0 to 19, so (5, 5) is in
    // it and (30, 30) is not; the colours match exactly because PNG loses nothing.
    EXPECT_EQ(back->pixelWidth(), 80);
    EXPECT_EQ(back->pixel(5, 5), kRed);
    EXPECT_EQ(back->pixel(30, 30), kWhite);
    std::filesystem::remove(path);
    // A path that can't be opened is reported by the return value, so callers have to check it.
    EXPECT_FALSE(writePng(*img, "/nonexistent-dir/x.png"));
}

}  // namespace
}  // namespace plat
