/*
 * Builds pictures in memory, encodes them as JPEG or PNG, decodes them again and compares pixels,
 * size in points, scale and orientation. Damaged, cut and oversized files must give null, or a
 * smaller picture where shrinking applies. Named pictures are looked up in a resources directory
 * that an environment variable can replace, and are kept in a cache shared by the whole process.
 * Tests that change the directory therefore depend on that cache being emptied around them. The
 * rest covers pictures whose pixels are made late, when they are first read or drawn, including
 * from several threads.
 */
#include "platform/media/ImageCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <unistd.h>

#include "platform/media/ImageOps.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "support/PictureBomb.h"

namespace plat {
namespace {

// A smooth gradient with some detail: compresses differently at each quality.
ImagePtr gradient(int w, int h, uint8_t alpha = 255) {
    // Widening before the multiplication keeps the byte count from overflowing int for large
    // pictures.
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            // Red runs from 0 at the left edge to 255 at the right: with a width of 64, x = 10
            // gives 2550 / 63 = 40. The max keeps a picture one pixel wide from dividing by zero.
            p[0] = uint8_t(x * 255 / std::max(1, w - 1));
            p[1] = uint8_t(y * 255 / std::max(1, h - 1));
            // The value wraps at 256, which puts a sharp edge along each diagonal where x + y
            // reaches a multiple of 128.
            p[2] = uint8_t((x + y) * 2);
            p[3] = alpha;
        }
    return std::make_shared<Image>(w, h, std::move(px));
}

// Detail everywhere, so every quality step costs bytes.
ImagePtr textured(int w, int h) {
    // A fixed seed gives the same picture on each run, so the byte counts compared between
    // qualities are repeatable.
    std::mt19937 rng(3);
    std::vector<uint8_t> px(size_t(w) * h * 4, 255);
    // Alpha bytes, at every fourth index from 3, keep their 255. The others get the column number
    // plus noise of 0 to 63, wrapped to a byte.
    for (size_t i = 0; i < px.size(); ++i)
        if (i % 4 != 3) px[i] = uint8_t((i / 4 % w) + rng() % 64);
    return std::make_shared<Image>(w, h, std::move(px));
}

// Fatal assertions need a void function, so a failed encode is reported here and an empty vector
// goes back. The caller then fails at its own decode.
std::vector<uint8_t> jpegOf(const Image& img, double q = 0.9) {
    auto bytes = encodeJpeg(img, q);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(std::vector<uint8_t>{});
}

TEST(ImageCodecTest, JpegRoundTripKeepsSizeAndColours) {
    auto src = gradient(64, 48);
    auto bytes = jpegOf(*src, 0.95);
    EXPECT_EQ(sniffImageFormat(bytes.data(), bytes.size()), ImageFormat::Jpeg);
    auto img = decodeImage(bytes);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 64);
    EXPECT_EQ(img->pixelHeight(), 48);
    EXPECT_EQ(img->orientation(), ImageOrientation::Up);
    double err = 0;
    for (size_t i = 0; i < img->rgba().size(); ++i) err += std::abs(int(img->rgba()[i]) - int(src->rgba()[i]));
    // JPEG loses detail, so the mean difference per byte is bounded instead of asking for
    // equality. Alpha bytes count in this mean too.
    EXPECT_LT(err / img->rgba().size(), 3.0);
    EXPECT_EQ(img->pixel(10, 10)[3], 255);
}

TEST(ImageCodecTest, LowerJpegQualityGivesFewerBytes) {
    auto src = textured(128, 96);
    // Starting at the largest value lets the first quality pass the comparison, whatever its size.
    size_t prev = SIZE_MAX;
    for (double q : {1.0, 0.7, 0.4, 0.1}) {
        size_t n = jpegOf(*src, q).size();
        EXPECT_LT(n, prev) << "quality " << q;
        prev = n;
    }
    // 0 and below clamp to libjpeg's lowest quality rather than failing.
    EXPECT_EQ(jpegOf(*src, 0).size(), jpegOf(*src, -3).size());
    EXPECT_EQ(jpegOf(*src, 0.004).size(), jpegOf(*src, 0).size());
}

TEST(ImageCodecTest, JpegDropsAlphaAsOnBlack) {
    // White at alpha 128 laid over black gives 255 * 128 / 255 = 128. The tolerance of 3 below
    // allows for JPEG rounding.
    auto src = Image::solid(8, 8, 255, 255, 255, 128);
    auto img = decodeImage(jpegOf(*src, 1.0));
    ASSERT_TRUE(img);
    auto p = img->pixel(4, 4);
    EXPECT_NEAR(p[0], 128, 3);
    EXPECT_EQ(p[3], 255);
}

TEST(ImageCodecTest, EmptyImageDoesNotEncode) {
    Image empty(0, 0, {});
    EXPECT_FALSE(encodeJpeg(empty, 1));
    EXPECT_FALSE(encodePng(empty));
}

TEST(ImageCodecTest, PngRoundTripKeepsAlphaExactly) {
    // The alphas are 255, 128, 0, 1, 77 and 254. The pixel 10, 20, 30 at alpha 1 is the hard one:
    // multiplied by its alpha it would round to zero and its colour could not be brought back.
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 1, 200, 100, 50, 77, 1, 2, 3, 254};
    Image src(3, 2, px, 2);
    auto bytes = encodePng(src);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(sniffImageFormat(bytes->data(), bytes->size()), ImageFormat::Png);
    // The scale is passed in again for decoding. At scale 2 the 3 x 2 pixels measure 1.5 x 1
    // points.
    auto img = decodeImage(*bytes, 2);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 3);
    EXPECT_EQ(img->pixelHeight(), 2);
    EXPECT_EQ(img->scale(), 2);
    EXPECT_EQ(img->size(), (Size{1.5, 1}));
    // Fully transparent pixels may lose their colour; the rest must be exact.
    for (int i = 0; i < 6; ++i) {
        if (px[i * 4 + 3] == 0) {
            EXPECT_EQ(img->rgba()[i * 4 + 3], 0);
            continue;
        }
        for (int c = 0; c < 4; ++c) EXPECT_EQ(img->rgba()[i * 4 + c], px[i * 4 + c]) << "pixel " << i;
    }
}

// Large pictures are deflated in bands joined into one stream: every size,
// from one row to several bands of noise that does not compress, reads back exactly.
TEST(ImageCodecTest, PngRoundTripIsExactAcrossBandSizes) {
    std::mt19937 rng(7);
    // The sizes run from a single pixel to 1001 x 777, which is about 3 MB of raw noise. The
    // one-row and one-column pictures test the narrowest shapes.
    const std::pair<int, int> sizes[] = {{1, 1}, {1, 700}, {700, 1}, {33, 17}, {640, 1136}, {1001, 777}};
    for (auto [w, h] : sizes) {
        std::vector<uint8_t> px(size_t(w) * h * 4);
        for (auto& b : px) b = uint8_t(rng());
        for (size_t i = 3; i < px.size(); i += 4) px[i] |= 1;  // no fully clear pixels, so colour is exact
        auto bytes = encodePng(Image(w, h, px));
        ASSERT_TRUE(bytes) << w << "x" << h;
        auto img = decodeImage(*bytes);
        ASSERT_TRUE(img) << w << "x" << h;
        ASSERT_EQ(img->pixelWidth(), w);
        ASSERT_EQ(img->pixelHeight(), h);
        // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of both buffers.
        EXPECT_TRUE(img->rgba() == px) << w << "x" << h;
    }
}

TEST(ImageCodecTest, PngOfRotatedImageIsWrittenUpright) {
    std::vector<uint8_t> px = {255, 0, 0, 255, 0, 0, 255, 255};  // red, blue
    // Turned to the right, the row of red and blue becomes a column with red on top. The PNG holds
    // the turned pixels, so it comes back as 1 x 2.
    Image src(2, 1, px, 1, ImageOrientation::Right);
    auto img = decodeImage(*encodePng(src));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 1);
    EXPECT_EQ(img->pixelHeight(), 2);
    EXPECT_EQ(img->pixel(0, 0)[0], 255);
    EXPECT_EQ(img->pixel(0, 1)[2], 255);
}

TEST(ImageCodecTest, JpegCarriesEveryOrientationThroughExif) {
    const ImageOrientation all[] = {ImageOrientation::Up,           ImageOrientation::Down,
                                    ImageOrientation::Left,         ImageOrientation::Right,
                                    ImageOrientation::UpMirrored,   ImageOrientation::DownMirrored,
                                    ImageOrientation::LeftMirrored, ImageOrientation::RightMirrored};
    auto base = gradient(16, 8);
    for (auto o : all) {
        auto img = decodeImage(jpegOf(*base->withOrientation(o)));
        ASSERT_TRUE(img);
        EXPECT_EQ(img->orientation(), o) << int(o);
        // Pixels stay as stored; only the reported size turns.
        EXPECT_EQ(img->pixelWidth(), 16);
        EXPECT_EQ(img->pixelHeight(), 8);
    }
    auto right = decodeImage(jpegOf(*base->withOrientation(ImageOrientation::Right)));
    EXPECT_EQ(right->size(), (Size{8, 16}));
    // Decoding leaves the pixels at 16 x 8 with a turn noted beside them. fixOrientation carries
    // that turn out, giving 8 x 16 pixels marked Up.
    auto fixed = fixOrientation(right);
    EXPECT_EQ(fixed->pixelWidth(), 8);
    EXPECT_EQ(fixed->pixelHeight(), 16);
    EXPECT_EQ(fixed->orientation(), ImageOrientation::Up);
}

TEST(ImageCodecTest, LittleEndianExifIsRead) {
    // A camera-style APP1 in Intel byte order, spliced in after SOI.
    auto jpeg = jpegOf(*gradient(8, 8));
    const uint8_t app1[] = {0xFF, 0xE1, 0, 34,  'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0,
                            2,    0,    0x0F, 0x01, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0};
    // Fix the segment length: 2 + payload.
    std::vector<uint8_t> seg(app1, app1 + sizeof app1);
    // The length field counts itself and the payload but not the two marker bytes. The 44 bytes of
    // the table give 42, stored high byte first as 0 and 42.
    seg[2] = uint8_t((seg.size() - 2) >> 8);
    seg[3] = uint8_t((seg.size() - 2) & 0xFF);
    // The start-of-image marker takes the first two bytes and has to stay in front, so the segment
    // goes in at offset 2.
    jpeg.insert(jpeg.begin() + 2, seg.begin(), seg.end());
    auto img = decodeImage(jpeg);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->orientation(), ImageOrientation::Left);
}

TEST(ImageCodecTest, BrokenExifIsIgnoredNotFatal) {
    auto jpeg = jpegOf(*gradient(8, 8));
    // IFD offset far past the segment, then a count running off its end.
    for (std::vector<uint8_t> payload : {std::vector<uint8_t>{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0x7F, 0xFF, 0xFF, 0xFF},
                                         std::vector<uint8_t>{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0xFF, 0xFF, 1, 0x12},
                                         std::vector<uint8_t>{'E', 'x', 'i', 'f', 0, 0, 'X', 'X'}}) {
        // The length is worked out for each payload, so the segment itself is well formed and just
        // its contents are bad. A payload of 14 bytes gives 16.
        std::vector<uint8_t> seg = {0xFF, 0xE1, uint8_t((payload.size() + 2) >> 8), uint8_t(payload.size() + 2)};
        seg.insert(seg.end(), payload.begin(), payload.end());
        // Each payload is spliced into a fresh copy, so one broken segment cannot hide the effect
        // of the next.
        auto copy = jpeg;
        copy.insert(copy.begin() + 2, seg.begin(), seg.end());
        auto img = decodeImage(copy);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->orientation(), ImageOrientation::Up);
    }
}

TEST(ImageCodecTest, GarbageGivesNull) {
    std::mt19937 rng(7);
    std::vector<uint8_t> noise(4096);
    for (auto& b : noise) b = uint8_t(rng());
    auto jpeg = jpegOf(*gradient(32, 32));
    auto png = *encodePng(*gradient(32, 32, 100));
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The cases go from no bytes at all to files with a valid start and ruined contents.
    // Scrambling begins at byte 60 and stops 20 bytes before the end, so the start and end of the
    // PNG stay as written.
    std::vector<Case> cases = {
        {"empty", {}},
        {"noise", noise},
        {"text", {'h', 'e', 'l', 'l', 'o'}},
        {"jpeg signature only", {0xFF, 0xD8, 0xFF}},
        {"jpeg signature then noise", [&] { auto v = noise; v[0] = 0xFF, v[1] = 0xD8, v[2] = 0xFF; return v; }()},
        {"png signature only", {png.begin(), png.begin() + 8}},
        {"png signature then noise", [&] { auto v = noise; std::copy(png.begin(), png.begin() + 8, v.begin()); return v; }()},
        {"png with its IDAT scrambled", [&] { auto v = png; for (size_t i = 60; i < v.size() - 20; ++i) v[i] ^= 0x5A; return v; }()},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decodeImage(c.bytes)) << c.what;
        // Both decoders are also called directly, so each has to refuse the other format's bytes
        // as well as damaged ones of its own.
        EXPECT_FALSE(decodeJpeg(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_FALSE(decodePng(c.bytes.data(), c.bytes.size())) << c.what;
    }
    EXPECT_FALSE(decodeImage(nullptr, 100));
}

TEST(ImageCodecTest, EveryTruncationGivesNull) {
    auto jpeg = jpegOf(*gradient(40, 30));
    auto png = *encodePng(*gradient(40, 30, 200));
    for (const auto* bytes : {&jpeg, &png}) {
        // Each cut within the first 64 bytes is tried, then one in every 13 to keep the test
        // short. The cut that loses just the last byte is added after the loop, since the steps
        // may miss it.
        for (size_t n = 0; n < bytes->size(); n += (n < 64 ? 1 : 13)) {
            EXPECT_FALSE(decodeImage(bytes->data(), n)) << "cut at " << n << " of " << bytes->size();
        }
        EXPECT_FALSE(decodeImage(bytes->data(), bytes->size() - 1));
        // The whole file must decode, which shows that the failures above come from the cuts.
        EXPECT_TRUE(decodeImage(*bytes));
    }
}

// The bitwise form of the CRC-32 that PNG chunks use. It starts from all ones and inverts the
// result. The term 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so it
// applies the polynomial without a branch.
uint32_t crc32Of(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

TEST(ImageCodecTest, HugeDeclaredSizeIsRefused) {
    // A well-formed IHDR declaring 60000 x 60000 must not make us allocate 14 GB.
    auto png = *encodePng(*gradient(4, 4));
    auto put32 = [&](size_t at, uint32_t v) {
        png[at] = uint8_t(v >> 24), png[at + 1] = uint8_t(v >> 16), png[at + 2] = uint8_t(v >> 8), png[at + 3] = uint8_t(v);
    };
    put32(16, 60000);
    put32(20, 60000);
    // The checksum covers the chunk's 4 type bytes and 13 data bytes, 17 from offset 12, and is
    // stored right after them at 29. Without the new value the file could be refused for a bad
    // checksum, and the size limit would go untested.
    put32(29, crc32Of(png.data() + 12, 17));
    EXPECT_FALSE(decodeImage(png));

    auto jpeg = jpegOf(*gradient(8, 8));
    // SOF0's height and width sit 5 and 7 bytes past its marker.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0xFF, jpeg[i + 6] = 0xFF, jpeg[i + 7] = 0xFF, jpeg[i + 8] = 0xFF;
            break;
        }
    }
    EXPECT_FALSE(decodeImage(jpeg));
}

class ResourceDirTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The variable and the cache belong to the process. Clearing both keeps pictures from a
        // temporary directory out of later tests that ask for the same names.
        unsetenv("GUIDEAPP_RESOURCES");
        clearImageCache();
    }
};

TEST_F(ResourceDirTest, NamedImagesOfTheAppLoad) {
    clearImageCache();
    struct Case {
        const char* name;
        double scale;
        Size size;
    };
    // Sizes are in points, so 12 x 21 at scale 2 means 24 x 42 pixels. A plain logo111 gives the
    // picture at scale 1 although a doubled one exists; the doubled one has to be asked for by its
    // @2x name.
    const Case cases[] = {
        {"icon_fhano(1)", 2, {12, 21}},
        {"logo111", 1, {103, 81}},
        {"logo111@2x.png", 2, {103, 81}},
        {"logo111@2x", 2, {103, 81}},
        {"me_ico6", 2, {22, 22}},
        {"The_refresh", 2, {22, 22}},
        {"loading1", 2, {85, 85}},
        {"loading20", 2, {85, 85}},
    };
    for (const auto& c : cases) {
        auto img = imageNamed(c.name);
        ASSERT_TRUE(img) << c.name;
        EXPECT_FALSE(isPlaceholderImage(img)) << c.name;
        EXPECT_EQ(img->name(), c.name);
        EXPECT_EQ(img->scale(), c.scale) << c.name;
        EXPECT_EQ(img->size(), c.size) << c.name;
        // These are pointers, so equality means the second lookup returned the same object and not
        // an equal copy.
        EXPECT_EQ(imageNamed(c.name), img) << "cached";
    }
    auto pill = Image::named("pub_bj11");
    EXPECT_FALSE(isPlaceholderImage(pill));
    EXPECT_GT(pill->pixel(0, 0)[3], 100);  // dark and see-through
    EXPECT_LT(pill->pixel(0, 0)[3], 255);
    // Covers all the lookups above: a name that fell back to a placeholder would be listed here.
    EXPECT_TRUE(missingImageNames().empty());
}

TEST_F(ResourceDirTest, MissingImageGivesNamedPlaceholderAndIsRecorded) {
    clearImageCache();
    // A failed lookup still returns a picture, one clear pixel, so callers get no null. The
    // placeholder is cached like a found picture, and asking twice leaves one entry in the list of
    // missing names.
    auto img = imageNamed("no_such_picture");
    ASSERT_TRUE(img);
    EXPECT_TRUE(isPlaceholderImage(img));
    EXPECT_EQ(img->name(), "no_such_picture");
    EXPECT_EQ(img->size(), (Size{1, 1}));
    EXPECT_EQ(img->pixel(0, 0)[3], 0);
    EXPECT_EQ(imageNamed("no_such_picture"), img);
    EXPECT_EQ(missingImageNames(), std::vector<std::string>{"no_such_picture"});
    // Names never reach outside the images folder.
    EXPECT_TRUE(isPlaceholderImage(imageNamed("../images/logo111.png")));
}

TEST_F(ResourceDirTest, EnvironmentOverridesTheDirectory) {
    // The process id keeps test runs going on at the same time out of each other's directories.
    auto dir = std::filesystem::temp_directory_path() / ("res-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "images");
    ASSERT_TRUE(writeJpeg(*gradient(10, 6), (dir / "images" / "photo.jpg").string(), 0.8));
    ASSERT_TRUE(writePng(*gradient(4, 4), (dir / "images" / "plain").string()));
    setenv("GUIDEAPP_RESOURCES", dir.c_str(), 1);
    EXPECT_EQ(resourcesDirectory(), dir.string());
    auto photo = imageNamed("photo");
    EXPECT_FALSE(isPlaceholderImage(photo));
    EXPECT_EQ(photo->size(), (Size{10, 6}));
    // The exact name is tried first, extension or not.
    EXPECT_EQ(imageNamed("plain")->pixelWidth(), 4);
    // The variable replaces the usual directory instead of adding to it, so the app's own logo is
    // not found now.
    EXPECT_TRUE(isPlaceholderImage(imageNamed("logo111")));
    std::filesystem::remove_all(dir);
}

// Resource pictures are sized at once and their pixels made at the first
// read: what is read equals the file decoded in place, whichever thread gets
// there first, and a file whose pixels do not decode reads clear at its size.
TEST_F(ResourceDirTest, NamedPicturesReadAsTheirFilesDecodedInPlace) {
    auto dir = std::filesystem::temp_directory_path() / ("later-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "images");
    // The seed comes from the size, so the twelve pictures differ and a mix-up between them would
    // be noticed. Setting the lowest alpha bit leaves no fully clear pixel, whose colour might be
    // lost.
    auto noise = [](int w, int h) {
        std::mt19937 rng(w * 31 + h);
        std::vector<uint8_t> px(size_t(w) * h * 4);
        for (auto& b : px) b = uint8_t(rng());
        for (size_t i = 3; i < px.size(); i += 4) px[i] |= 1;
        return std::make_shared<Image>(w, h, px);
    };
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(writePng(*noise(40 + i, 30 + i), (dir / "images" / ("n" + std::to_string(i) + "@2x.png")).string()));
    auto good = encodePng(*noise(20, 10));
    ASSERT_TRUE(good);
    std::vector<uint8_t> broken = *good;
    broken[60] ^= 0xFF;  // inside the pixel data: the header still reads
    broken[61] ^= 0xFF;
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before anything looks it up.
        std::ofstream(dir / "images" / "broken.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(broken.data()), std::streamsize(broken.size()));
    }
    setenv("GUIDEAPP_RESOURCES", dir.c_str(), 1);
    // Emptied after the variable changes, so the lookups below go to the new directory.
    clearImageCache();

    std::vector<ImagePtr> named;
    for (int i = 0; i < 12; ++i) named.push_back(imageNamed("n" + std::to_string(i)));
    // Several readers at once.
    std::vector<std::thread> readers;
    // Threads 0 and 2 walk the even pictures and threads 1 and 3 the odd ones, so from index 2 on
    // each picture has two readers that may meet at its first read.
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&named, t] {
            for (size_t i = size_t(t); i < named.size(); i += 2) (void)named[i]->rgba();
        });
    for (auto& t : readers) t.join();
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        auto inPlace = loadImageFile((dir / "images" / ("n" + std::to_string(i) + "@2x.png")).string());
        ASSERT_TRUE(inPlace);
        EXPECT_EQ(named[size_t(i)]->scale(), 2);
        // Half of odd sizes must not be rounded: picture 1 is 41 x 31 pixels and so 20.5 x 15.5
        // points.
        EXPECT_EQ(named[size_t(i)]->size(), (Size{(40 + i) / 2.0, (30 + i) / 2.0}));
        EXPECT_TRUE(named[size_t(i)]->rgba() == inPlace->rgba());
        EXPECT_EQ(named[size_t(i)]->pixel(3, 2), inPlace->pixel(3, 2));
    }

    auto bad = imageNamed("broken");
    // The same bytes fail when decoded directly, yet the named picture keeps its 20 x 10 size and
    // reads as 800 bytes with clear pixels.
    EXPECT_FALSE(decodeImage(broken));
    EXPECT_EQ(bad->pixelWidth(), 20);
    EXPECT_EQ(bad->rgba().size(), size_t(20 * 10 * 4));
    EXPECT_EQ(bad->pixel(5, 5)[3], 0);
    std::filesystem::remove_all(dir);
}

// A resource picture drawn before anything reads it is written straight into
// its drawn form: it draws exactly as its file decoded in place does, also
// where its alpha is partial, and never holds straight pixels for that.
TEST_F(ResourceDirTest, NamedPicturesDrawnBeforeTheyAreReadDrawAsTheirFiles) {
    auto dir = std::filesystem::temp_directory_path() / ("drawn-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "images");
    std::mt19937 rng(7);
    std::vector<uint8_t> px(size_t(24) * 16 * 4);
    for (auto& b : px) b = uint8_t(rng());
    // In each group of four pixels the first is made opaque and the next one clear; the other two
    // keep their random alpha.
    for (size_t i = 3; i < px.size(); i += 16) px[i] = 255;  // some opaque, some clear, most partial
    for (size_t i = 7; i < px.size(); i += 16) px[i] = 0;
    ASSERT_TRUE(writePng(Image(24, 16, px), (dir / "images" / "mixed.png").string()));
    setenv("GUIDEAPP_RESOURCES", dir.c_str(), 1);
    clearImageCache();

    // The view and the frame are both 24 x 16 at scale 1, so the picture is drawn without scaling.
    // If no frame comes back the result is empty, and the check further down keeps two empty
    // results from passing as equal.
    auto drawn = [](const ImagePtr& image) {
        auto view = std::make_shared<ImageView>(Rect{0, 0, 24, 16});
        view->setImage(image);
        auto frame = renderViewTree(*view, {24, 16}, 1);
        return frame ? frame->rgba() : std::vector<uint8_t>{};
    };
    auto named = imageNamed("mixed");
    // This has to come before any read of the picture's pixels, or it would no longer test drawing
    // from the rows.
    const auto fromRows = drawn(named);
    auto inPlace = loadImageFile((dir / "images" / "mixed.png").string());
    ASSERT_TRUE(inPlace);
    const auto fromPixels = drawn(std::make_shared<Image>(24, 16, inPlace->rgba()));
    ASSERT_FALSE(fromRows.empty());
    EXPECT_TRUE(fromRows == fromPixels);
    // One drawn form of 24 * 16 * 4 = 1536 bytes is kept.
    EXPECT_EQ(named->drawCacheBytes(), size_t(24 * 16 * 4));
    // Read afterwards, its pixels are still the file's.
    EXPECT_TRUE(named->rgba() == inPlace->rgba());
    std::filesystem::remove_all(dir);
}

// Bands drawn side by side may reach one picture at once: its drawn form is
// made once, and its straight pixels only when they are read.
TEST(ImageLaterTest, ADrawnFormIsMadeOnceFromRowsAndPixelsOnlyWhenRead) {
    // Atomic because the makers may run on whichever thread gets to them first.
    std::atomic<int> made{0}, rowsMade{0};
    auto image = Image::later(
        2, 2,
        [&made] {
            ++made;
            return std::vector<uint8_t>(16, 200);
        },
        1,
        [&rowsMade](uint8_t* rows, size_t stride) {
            ++rowsMade;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // long enough for the others to arrive
            // Rows are placed by the given stride, which need not equal the 8 bytes that two
            // pixels take.
            for (int y = 0; y < 2; ++y) std::memset(rows + size_t(y) * stride, 200, 8);
            return true;
        });
    std::vector<std::thread> drawers;
    for (int t = 0; t < 4; ++t) drawers.emplace_back([&image] { image->prepareForDrawing(); });
    for (auto& t : drawers) t.join();
    // One of the four threads made the rows and the others used its result. The pixel maker has
    // not run yet; the read of a pixel below is what calls it.
    EXPECT_EQ(rowsMade, 1);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(image->drawCacheBytes(), size_t(16));
    EXPECT_EQ(image->pixel(1, 1), (std::array<uint8_t, 4>{200, 200, 200, 200}));
    EXPECT_EQ(made, 1);
    // Once the pixels are made, the rows maker is not asked again.
    std::vector<uint8_t> rows(16, 0);
    // A false return tells the caller that nothing was written from the rows maker, so the
    // straight pixels are the source from here on.
    EXPECT_FALSE(image->makePremultipliedRows(rows.data(), 8));
    EXPECT_EQ(rowsMade, 1);
}

TEST(ImageLaterTest, PixelsAreMadeOnceAndSharedByCopies) {
    std::atomic<int> made{0};
    auto image = Image::later(
        2, 1,
        [&made] {
            ++made;
            return std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8};
        },
        2);
    EXPECT_EQ(image->size(), (Size{1, 0.5}));
    EXPECT_EQ(made, 0);
    // The copy is taken before any pixels exist. Reading through the copy makes them for both
    // pictures, so the count stays at 1 when the first one is read.
    auto copy = image->withName("x");
    EXPECT_EQ(copy->pixel(1, 0), (std::array<uint8_t, 4>{5, 6, 7, 8}));
    EXPECT_TRUE(image->rgba() == copy->rgba());
    EXPECT_EQ(made, 1);

    // A result of the wrong size reads clear at the picture's size.
    auto wrong = Image::later(3, 3, [] { return std::vector<uint8_t>(5, 9); });
    // Five bytes do not fit 3 x 3 pixels, so 3 * 3 * 4 = 36 zero bytes stand in for them.
    EXPECT_EQ(wrong->rgba(), std::vector<uint8_t>(36, 0));
}

TEST(ImageCodecFileTest, ScaleComesFromTheFileName) {
    auto dir = std::filesystem::temp_directory_path() / ("scale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (const char* name : {"a.png", "a@2x.png", "a@3x.png"}) ASSERT_TRUE(writePng(*gradient(6, 6), (dir / name).string()));
    EXPECT_EQ(loadImageFile((dir / "a.png").string())->scale(), 1);
    EXPECT_EQ(loadImageFile((dir / "a@2x.png").string())->scale(), 2);
    // Six pixels at scale 3 measure 2 points.
    EXPECT_EQ(loadImageFile((dir / "a@3x.png").string())->size(), (Size{2, 2}));
    // A scale given by the caller wins over the one in the file name.
    EXPECT_EQ(loadImageFile((dir / "a@2x.png").string(), 1)->scale(), 1);
    EXPECT_FALSE(loadImageFile((dir / "missing.png").string()));
    EXPECT_FALSE(loadImageFile(dir.string()));  // a directory is no image
    std::filesystem::remove_all(dir);
}

}  // namespace
TEST(ImageCodecTest, AHugePictureIsScaledDownWhileDecodedAndKeepsItsSizeInPoints) {
    // 8192 x 8192 of one colour: about 200 KB of PNG, 256 MB of pixels.
    const std::string bomb = testsupport::solidPngBomb(8192, 8192, 40, 120, 200);
    ASSERT_LT(bomb.size(), 400u * 1024);
    // For a limit of 1136 the side becomes 1024, an eighth of 8192, because a seventh would be
    // about 1170 and too large. With no limit the side is halved to 4096 by the pixel cap.
    struct Row {
        int maxSide;
        int side;  // pixels of the result
    } rows[] = {{1136, 1024}, {88, 88}, {0, 4096} /* the decoded-pixel cap alone */};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.maxSide);
        auto img = decodeImage(bomb, 1, r.maxSide);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->pixelWidth(), r.side);
        EXPECT_EQ(img->pixelHeight(), r.side);
        EXPECT_LE(uint64_t(img->pixelWidth()) * uint64_t(img->pixelHeight()), kMaxDecodedPixels);
        // The scale shrinks along with the pixels, so the size in points stays near 8192. The
        // tolerance is one result pixel measured in points, about 93 when the side is 88.
        EXPECT_NEAR(img->size().width, 8192, 8192.0 / r.side);
        // Taken from the last row, so the picture must have been decoded to its end.
        auto px = img->pixel(img->pixelWidth() / 2, img->pixelHeight() - 1);
        EXPECT_EQ(px[0], 40);
        EXPECT_EQ(px[1], 120);
        EXPECT_EQ(px[2], 200);
        EXPECT_EQ(px[3], 255);
    }
}

TEST(ImageCodecTest, LargeJpegsAndPngsShrinkToTheAskedSideAndSmallOnesStayWhole) {
    auto img = gradient(2400, 1600);
    auto jpeg = jpegOf(*img, 0.9);
    auto png = encodePng(*img);
    ASSERT_TRUE(png);
    for (const auto* bytes : {&jpeg, &*png}) {
        // 2400 pixels at scale 2 are 1200 points. Shrunk to 600 pixels, the picture needs a scale
        // of 0.5 to keep that size.
        auto small = decodeImage(*bytes, 2, 600);
        ASSERT_TRUE(small);
        EXPECT_LE(small->pixelWidth(), 600);
        EXPECT_GE(small->pixelWidth(), 300) << "never far below what was asked";
        EXPECT_NEAR(double(small->pixelHeight()) / small->pixelWidth(), 1600.0 / 2400.0, 0.01);
        EXPECT_NEAR(small->size().width, 1200, 2) << "the same size in points";
        // The gradient survives: dark at the top left, bright red at the right.
        EXPECT_LT(small->pixel(0, 0)[0], 20);
        EXPECT_GT(small->pixel(small->pixelWidth() - 1, 0)[0], 230);
        // A limit equal to the longer side leaves the picture and its scale untouched.
        auto whole = decodeImage(*bytes, 2, 2400);
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->pixelWidth(), 2400);
        EXPECT_DOUBLE_EQ(whole->scale(), 2);
    }
    // A cut or garbage file still gives nothing when it would be shrunk.
    const std::string bomb = testsupport::solidPngBomb(4000, 4000, 1, 2, 3);
    // The first half is joined to the last 12 bytes, the length of a PNG's closing chunk, so the
    // file ends properly but lacks data in the middle. The loss has to be noticed while the rows
    // are being shrunk.
    EXPECT_FALSE(decodeImage(bomb.substr(0, bomb.size() / 2) + bomb.substr(bomb.size() - 12), 1, 100));
    EXPECT_FALSE(decodeImage(std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2), 1, 100));
}

}  // namespace plat
