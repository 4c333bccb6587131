#include "platform/media/ImageOps.h"

#include <gtest/gtest.h>

#include <string>

namespace plat {
namespace {

// A w x h image whose pixel i has red = 10 * (i + 1), so positions can be read back.
ImagePtr numbered(int w, int h, ImageOrientation o = ImageOrientation::Up) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) px.insert(px.end(), {uint8_t(10 * (i + 1)), 0, 0, 255});
    return std::make_shared<Image>(w, h, std::move(px), 1, o);
}

// The image's pixels as letters A, B, ... by their number, row by row, rows split by '/'.
std::string layout(const Image& img) {
    std::string s;
    for (int y = 0; y < img.pixelHeight(); ++y) {
        if (y) s += '/';
        for (int x = 0; x < img.pixelWidth(); ++x) s += char('A' + img.pixel(x, y)[0] / 10 - 1);
    }
    return s;
}

TEST(ImageOpsTest, FixOrientationTurnsATwoByOneRightImageUpright) {
    // Red on the left as stored; "Right" means shown turned a quarter clockwise.
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 0, 255, 255};
    auto img = std::make_shared<Image>(2, 1, px, 1, ImageOrientation::Right);
    EXPECT_EQ(img->size(), (Size{1, 2}));
    auto up = fixOrientation(img);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->orientation(), ImageOrientation::Up);
    EXPECT_EQ(up->pixelWidth(), 1);
    EXPECT_EQ(up->pixelHeight(), 2);
    EXPECT_EQ(up->pixel(0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(up->pixel(0, 1), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

TEST(ImageOpsTest, FixOrientationFollowsEachExifMeaning) {
    // Stored:  A B C
    //          D E F
    const std::pair<ImageOrientation, const char*> cases[] = {
        {ImageOrientation::UpMirrored, "CBA/FED"},     {ImageOrientation::Down, "FED/CBA"},
        {ImageOrientation::DownMirrored, "DEF/ABC"},   {ImageOrientation::Right, "DA/EB/FC"},
        {ImageOrientation::Left, "CF/BE/AD"},          {ImageOrientation::LeftMirrored, "AD/BE/CF"},
        {ImageOrientation::RightMirrored, "FC/EB/DA"},
    };
    for (const auto& [o, want] : cases) {
        auto src = numbered(3, 2, o);
        auto up = fixOrientation(src);
        ASSERT_TRUE(up);
        EXPECT_EQ(layout(*up), want) << int(o);
        EXPECT_EQ(up->orientation(), ImageOrientation::Up);
        EXPECT_EQ(up->size(), src->size()) << "shown size is kept";
    }
}

TEST(ImageOpsTest, FixOrientationOfAnUpImageIsTheSameObject) {
    auto img = numbered(3, 2);
    EXPECT_EQ(fixOrientation(img), img);
    EXPECT_EQ(fixOrientation(ImagePtr{}), nullptr);
}

TEST(ImageOpsTest, BlurBoxSizeIsOdd) {
    const struct {
        double radius, scale;
        int box;
    } cases[] = {{2, 2, 5}, {2, 1, 3}, {3, 1, 3}, {1.9, 2, 3}, {0, 2, 1}, {-4, 1, 1}, {0.4, 1, 1}, {10, 2, 21}};
    for (const auto& c : cases) EXPECT_EQ(blurBoxSize(c.radius, c.scale), c.box) << c.radius << " x " << c.scale;
}

TEST(ImageOpsTest, BlurKeepsASolidImageSolid) {
    auto solid = Image::solid(30, 20, 40, 120, 200, 255)->withOrientation(ImageOrientation::Left);
    auto out = blurred(solid, 5, 3);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->orientation(), ImageOrientation::Left);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            auto p = out->pixel(x, y);
            ASSERT_NEAR(p[0], 40, 1);
            ASSERT_NEAR(p[1], 120, 1);
            ASSERT_NEAR(p[2], 200, 1);
            ASSERT_EQ(p[3], 255);
        }
}

TEST(ImageOpsTest, BlurSpreadsALineByTheBox) {
    // A white column in black, box 3, one pass: neighbours get a third.
    std::vector<uint8_t> px(7 * 3 * 4, 0);
    for (int y = 0; y < 3; ++y) {
        uint8_t* p = px.data() + (y * 7 + 3) * 4;
        p[0] = p[1] = p[2] = 255;
    }
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    auto img = std::make_shared<Image>(7, 3, px);
    auto out = blurred(img, 3, 1);
    EXPECT_NEAR(out->pixel(2, 1)[0], 85, 1);
    EXPECT_NEAR(out->pixel(3, 1)[0], 85, 1);
    EXPECT_NEAR(out->pixel(4, 1)[0], 85, 1);
    EXPECT_EQ(out->pixel(1, 1)[0], 0);
    // Zero iterations leave the pixels alone.
    EXPECT_EQ(blurred(img, 3, 0)->rgba(), px);
}

TEST(ImageOpsTest, BlurEdgesAreExtendedNotDarkened) {
    // A wide box over a small bright image: edges must not pull in black.
    auto out = blurred(Image::solid(5, 5, 255, 255, 255), 40, 2);
    EXPECT_EQ(out->pixel(0, 0)[0], 255);
    EXPECT_EQ(out->pixel(4, 4)[0], 255);
}

TEST(ImageOpsTest, BlurTintIsAddedAtAQuarter) {
    auto black = Image::solid(4, 4, 0, 0, 0);
    auto tinted = blurred(black, 1, 1, Color{1, 0.5, 0, 1});
    auto p = tinted->pixel(1, 1);
    EXPECT_NEAR(p[0], 64, 1);
    EXPECT_NEAR(p[1], 32, 1);
    EXPECT_EQ(p[2], 0);
    // A tint without alpha is ignored.
    EXPECT_EQ(blurred(black, 1, 1, Color{1, 1, 1, 0})->rgba(), black->rgba());
}

TEST(ImageOpsTest, BlurOfAnEmptyImageIsTheImageItself) {
    auto empty = std::make_shared<Image>(0, 0, std::vector<uint8_t>{});
    EXPECT_EQ(blurred(empty, 4, 3), empty);
    // Under one point wide at scale 2 counts as empty too.
    auto sliver = std::make_shared<const Image>(1, 8, std::vector<uint8_t>(32, 255), 2);
    EXPECT_EQ(blurred(sliver, 4, 3), sliver);
}

TEST(ImageOpsTest, ShrinkingAveragesAreas) {
    // 2x2 blocks of black and white shrink to exact black and white.
    std::vector<uint8_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            uint8_t v = ((x / 2 + y / 2) % 2) ? 255 : 0;
            px.insert(px.end(), {v, v, v, 255});
        }
    Image checker(4, 4, px, 2);
    auto half = scaledToPixels(checker, 2, 2);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->scale(), 2);
    EXPECT_EQ(half->pixel(0, 0)[0], 0);
    EXPECT_EQ(half->pixel(1, 0)[0], 255);
    EXPECT_EQ(half->pixel(0, 1)[0], 255);
    auto one = scaledToPixels(checker, 1, 1);
    EXPECT_NEAR(one->pixel(0, 0)[0], 128, 1);
}

TEST(ImageOpsTest, ScalingDoesNotDarkenTransparentEdges) {
    // Opaque red beside transparent black: the average is half-transparent red, not dark red.
    Image img(2, 1, {255, 0, 0, 255, 0, 0, 0, 0});
    auto one = scaledToPixels(img, 1, 1);
    auto p = one->pixel(0, 0);
    EXPECT_EQ(p[0], 255);
    EXPECT_NEAR(p[3], 128, 1);
}

TEST(ImageOpsTest, GrowingASolidImageStaysSolid) {
    auto big = scaledToPixels(*Image::solid(3, 2, 10, 20, 30), 17, 11);
    ASSERT_TRUE(big);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 17; ++x) ASSERT_EQ(big->pixel(x, y), (std::array<uint8_t, 4>{10, 20, 30, 255}));
    EXPECT_FALSE(scaledToPixels(*Image::solid(3, 2, 0, 0, 0), 0, 4));
}

TEST(ImageOpsTest, ScaledToSizeIsUprightAtTheScale) {
    auto img = numbered(4, 2, ImageOrientation::Right);
    auto out = scaledToSize(*img, {1, 2}, 2);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->orientation(), ImageOrientation::Up);
    EXPECT_EQ(out->pixelWidth(), 2);
    EXPECT_EQ(out->pixelHeight(), 4);
    EXPECT_EQ(out->size(), (Size{1, 2}));
}

TEST(ImageOpsTest, CropClipsToTheImage) {
    auto img = numbered(3, 2);
    EXPECT_EQ(layout(*cropped(*img, {1, 0, 2, 2})), "BC/EF");
    EXPECT_EQ(layout(*cropped(*img, {-5, 1, 7, 9})), "DE");
    EXPECT_FALSE(cropped(*img, {3, 0, 2, 2}));
    EXPECT_FALSE(cropped(*img, {0, 0, 0, 2}));
}

TEST(ImageOpsTest, CompositeBlendsSourceOver) {
    auto base = Image::solid(4, 4, 0, 0, 0);
    auto out = composited(*base, *Image::solid(2, 2, 255, 255, 255, 128), 3, -1);
    EXPECT_NEAR(out->pixel(3, 0)[0], 128, 1);
    EXPECT_EQ(out->pixel(3, 0)[3], 255);
    EXPECT_EQ(out->pixel(3, 1)[0], 0);  // outside the overlay
    EXPECT_EQ(out->pixel(2, 0)[0], 0);
    // Over a transparent base the overlay keeps its own colour.
    auto clearOut = composited(*Image::solid(1, 1, 0, 0, 0, 0), *Image::solid(1, 1, 200, 100, 0, 128), 0, 0);
    EXPECT_EQ(clearOut->pixel(0, 0), (std::array<uint8_t, 4>{200, 100, 0, 128}));
}

}  // namespace
}  // namespace plat
