#include <gtest/gtest.h>

#include "platform/automation/Driver.h"
#include "platform/foundation/AppDirs.h"
#include "platform/foundation/Crypto.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/http/ImageLoader.h"
#include "platform/media/ImageCodec.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "support/AppFixture.h"
#include "support/PictureBomb.h"

using namespace plat;

namespace {
std::string pngBytes(uint8_t r) {
    auto img = Image::solid(4, 3, r, 0, 0);
    auto bytes = encodePng(*img);
    return std::string(bytes->begin(), bytes->end());
}

class ImageLoaderTest : public testsupport::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ImageLoader::shared().reset();
    }
};
}  // namespace

TEST_F(ImageLoaderTest, FetchesOnceThenServesFromMemoryAndDisk) {
    server->script("/pic/a.png", {200, {}, pngBytes(200), "image/png"});
    std::string url = server->url("/pic/a.png");
    std::vector<ImagePtr> got;
    for (int i = 0; i < 3; ++i) ImageLoader::shared().load(url, [&](ImagePtr img) { got.push_back(img); });
    EXPECT_TRUE(got.empty());  // never inline
    idle();
    ASSERT_EQ(got.size(), 3u);
    for (auto& g : got) ASSERT_TRUE(g);
    EXPECT_EQ(got[0]->pixelWidth(), 4);
    EXPECT_EQ(server->requestsTo("/pic/a.png").size(), 1u);
    // Named by the hash of the address, inside the cache folder.
    EXPECT_EQ(ImageLoader::shared().diskPathFor(url), AppDirs::caches() + "/images/" + md5Hex(url));
    EXPECT_TRUE(fileExists(ImageLoader::shared().diskPathFor(url)));
    ImageLoader::shared().clearMemory();
    EXPECT_TRUE(ImageLoader::shared().cachedImage(url));  // from disk
    ImageLoader::shared().clearMemory();
    ImageLoader::shared().clearDisk();
    EXPECT_EQ(ImageLoader::shared().diskCacheSize(), 0);
    EXPECT_FALSE(ImageLoader::shared().cachedImage(url));
}

TEST_F(ImageLoaderTest, FailuresAndGarbageGiveNothing) {
    server->script("/pic/bad", {200, {}, "not an image", "image/png"});
    server->script("/pic/missing", {404, {}, ""});
    int nulls = 0;
    for (const char* p : {"/pic/bad", "/pic/missing"})
        ImageLoader::shared().load(server->url(p), [&](ImagePtr img) { nulls += img ? 0 : 1; });
    idle();
    EXPECT_EQ(nulls, 2);
    EXPECT_EQ(ImageLoader::shared().diskCacheSize(), 0);
}

TEST_F(ImageLoaderTest, AReusedViewKeepsTheLastAddressItAskedFor) {
    server->script("/slow.png", {200, {}, pngBytes(10), "image/png", 0.3});
    server->script("/fast.png", {200, {}, pngBytes(250), "image/png"});
    auto view = std::make_shared<ImageView>();
    setImageWithURL(view, server->url("/slow.png"));
    setImageWithURL(view, server->url("/fast.png"));
    idle();
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->rgba()[0], 250);
}

TEST_F(ImageLoaderTest, APictureThatCannotBeHadLeavesTheFailureImageOrThePlaceholder) {
    server->script("/pic/missing", {404, {}, ""});
    server->script("/pic/ok.png", {200, {}, pngBytes(40), "image/png"});
    auto placeholder = std::make_shared<Image>(1, 1, std::vector<uint8_t>(4, 1), 1.0);
    auto failed = std::make_shared<Image>(1, 1, std::vector<uint8_t>(4, 2), 1.0);
    auto withFallback = std::make_shared<ImageView>(), without = std::make_shared<ImageView>(),
         loaded = std::make_shared<ImageView>();
    setImageWithURL(withFallback, server->url("/pic/missing"), placeholder, failed);
    setImageWithURL(without, server->url("/pic/missing"), placeholder);
    setImageWithURL(loaded, server->url("/pic/ok.png"), placeholder, failed);
    EXPECT_EQ(withFallback->image(), placeholder);
    idle();
    EXPECT_EQ(withFallback->image(), failed);
    EXPECT_EQ(without->image(), placeholder);
    ASSERT_TRUE(loaded->image());
    EXPECT_EQ(loaded->image()->rgba()[0], 40);
}

// The configured server's pictures come with the session (a picture only its
// owner may see needs it); a redirect to another host, or a picture there,
// never gets it.
TEST_F(ImageLoaderTest, OnlyTheConfiguredServerGetsTheSessionWithAPicture) {
    testsupport::TestServer cdn;
    cdn.script("/moved.png", {200, {}, pngBytes(77), "image/png"});
    cdn.script("/own.png", {200, {}, pngBytes(78), "image/png"});
    server->script("/pic/r.png", {302, {{"Location", cdn.url("/moved.png")}}, ""});
    server->script("/pic/mine.png", {200, {}, pngBytes(79), "image/png"});
    UserDefaults::standard().setObject("Set-Cookie", "JSESSIONID=abc; Path=/; HttpOnly");
    std::vector<ImagePtr> got;
    for (const std::string& url : {server->url("/pic/r.png"), server->url("/pic/mine.png"), cdn.url("/own.png")})
        ImageLoader::shared().load(url, [&](ImagePtr img) { got.push_back(img); });
    idle();
    ASSERT_EQ(got.size(), 3u);
    for (const auto& g : got) ASSERT_TRUE(g);
    EXPECT_EQ(server->requestsTo("/pic/r.png")[0].header("Cookie"), "JSESSIONID=abc");
    EXPECT_EQ(server->requestsTo("/pic/mine.png")[0].header("Cookie"), "JSESSIONID=abc");
    for (const char* path : {"/moved.png", "/own.png"}) {
        SCOPED_TRACE(path);
        auto there = cdn.requestsTo(path);
        ASSERT_EQ(there.size(), 1u);
        EXPECT_EQ(there[0].header("Cookie"), "");
    }

    // Signed out: nothing to send.
    UserDefaults::standard().removeObject("Set-Cookie");
    server->script("/pic/after.png", {200, {}, pngBytes(80), "image/png"});
    ImageLoader::shared().load(server->url("/pic/after.png"), [](ImagePtr) {});
    idle();
    ASSERT_EQ(server->requestsTo("/pic/after.png").size(), 1u);
    EXPECT_EQ(server->requestsTo("/pic/after.png")[0].header("Cookie"), "");
}

TEST_F(ImageLoaderTest, AnOversizedPictureIsRefusedAndNotCached) {
    std::string huge = pngBytes(1);
    huge.resize(ImageLoader::kMaxPictureBytes + 1, '\0');
    server->script("/pic/huge.png", {200, {}, huge, "image/png"});
    bool called = false;
    ImagePtr got;
    ImageLoader::shared().load(server->url("/pic/huge.png"), [&](ImagePtr img) {
        called = true;
        got = img;
    });
    idle();
    EXPECT_TRUE(called);
    EXPECT_FALSE(got);
    EXPECT_EQ(ImageLoader::shared().diskCacheSize(), 0);
    EXPECT_EQ(ImageLoader::shared().memoryCount(), 0u);
}

TEST_F(ImageLoaderTest, MemoryCacheIsBoundedByBytesOldestFirst) {
    auto big = [](uint8_t r) {
        auto img = Image::solid(256, 256, r, 0, 0);  // 256 KB of pixels
        auto bytes = encodePng(*img);
        return std::string(bytes->begin(), bytes->end());
    };
    for (int i = 0; i < 5; ++i) server->script("/pic/" + std::to_string(i), {200, {}, big(uint8_t(i)), "image/png"});
    ImageLoader::shared().setMemoryLimit(1200u << 10);  // room for two, each with its drawn form
    for (int i = 0; i < 5; ++i) {
        ImageLoader::shared().load(server->url("/pic/" + std::to_string(i)), [](ImagePtr) {});
        idle();
    }
    EXPECT_EQ(ImageLoader::shared().memoryCount(), 2u);
    EXPECT_LE(ImageLoader::shared().memoryBytes(), size_t(1200u << 10));
    // The newest two stay in memory; an older one comes back from disk, not the network.
    const size_t fetched = server->requestCount();
    ImagePtr again;
    ImageLoader::shared().load(server->url("/pic/0"), [&](ImagePtr img) { again = img; });
    idle();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->rgba()[0], 0);
    EXPECT_EQ(server->requestCount(), fetched);
}

TEST_F(ImageLoaderTest, DrawnPicturesCountTheirSurfacesAndEvictSooner) {
    auto picture = [](uint8_t r) {
        auto bytes = encodePng(*Image::solid(128, 128, r, 0, 0));  // 64 KB of pixels, 64 KB drawn
        return std::string(bytes->begin(), bytes->end());
    };
    for (int i = 0; i < 4; ++i) server->script("/pic/" + std::to_string(i), {200, {}, picture(uint8_t(i)), "image/png"});
    std::vector<ImagePtr> got(4);
    auto load = [&](int i) {
        ImageLoader::shared().load(server->url("/pic/" + std::to_string(i)), [&got, i](ImagePtr img) { got[i] = img; });
        idle();
        ASSERT_TRUE(got[i]);
    };
    const size_t pixels = 128 * 128 * 4;
    // Room for three bare pictures; each comes with its premultiplied surface
    // (made off the main thread before it is handed over) and the cache counts it.
    ImageLoader::shared().setMemoryLimit(3 * pixels + (8u << 10));
    load(0);
    EXPECT_EQ(got[0]->drawCacheBytes(), pixels);
    const size_t one = ImageLoader::shared().memoryBytes();
    EXPECT_GE(one, 2 * pixels);
    EXPECT_LT(one, 2 * pixels + (8u << 10));
    // Drawing it uses that surface: nothing more is made or counted.
    {
        ImageView view(got[0]);
        ASSERT_TRUE(renderViewTree(view, {128, 128}));
    }
    EXPECT_EQ(ImageLoader::shared().memoryBytes(), one);

    // The second one does not fit beside it: the oldest goes, then again.
    load(1);
    EXPECT_EQ(ImageLoader::shared().memoryCount(), 1u);
    load(2);
    EXPECT_EQ(ImageLoader::shared().memoryCount(), 1u);
    EXPECT_LE(ImageLoader::shared().memoryBytes(), ImageLoader::shared().memoryLimit());
    const size_t fetched = server->requestCount();
    EXPECT_TRUE(ImageLoader::shared().cachedImage(server->url("/pic/0")));  // from disk, decoded afresh
    EXPECT_EQ(server->requestCount(), fetched);
    EXPECT_LE(ImageLoader::shared().memoryBytes(), ImageLoader::shared().memoryLimit());
}

TEST_F(ImageLoaderTest, AHugePictureCostsNoMoreThanAFullScreenOne) {
    // 8192 x 8192 pixels in a few hundred KB, as an avatar: 256 MB decoded whole.
    server->script("/pic/bomb.png", {200, {}, testsupport::solidPngBomb(8192, 8192, 9, 9, 9), "image/png"});
    const int limit = int(std::ceil(std::max(Screen::size().width, Screen::size().height) * Screen::scale()));
    for (int i = 0; i < 3; ++i) {
        auto avatar = std::make_shared<ImageView>(Rect{0, 0, 44, 44});
        setImageWithURL(avatar, server->url("/pic/bomb.png?n=" + std::to_string(i)));
        idle();
        ASSERT_TRUE(avatar->image());
        EXPECT_LE(avatar->image()->pixelWidth(), limit);
        EXPECT_LE(avatar->image()->pixelHeight(), limit);
        EXPECT_NEAR(avatar->image()->size().width, 8192, 16) << "its size in points is kept";
    }
    // From the disk cache too.
    ImageLoader::shared().clearMemory();
    auto again = ImageLoader::shared().cachedImage(server->url("/pic/bomb.png?n=0"));
    ASSERT_TRUE(again);
    EXPECT_LE(again->pixelWidth(), limit);
    EXPECT_LE(ImageLoader::shared().memoryBytes(), size_t(limit) * size_t(limit) * 4 + (1u << 20));
}

// The disk cache keeps to its bytes: past the limit the least recently
// written or read files go, and a picture read from disk counts as used.
TEST_F(ImageLoaderTest, DiskCacheIsBoundedByBytesLeastRecentlyUsedFirst) {
    std::vector<std::string> urls;
    size_t largest = 0, smallest = SIZE_MAX;
    for (int i = 0; i < 5; ++i) {
        auto bytes = encodePng(*Image::solid(64, 64, uint8_t(40 * i), uint8_t(i), 9));
        std::string body(bytes->begin(), bytes->end());
        largest = std::max(largest, body.size());
        smallest = std::min(smallest, body.size());
        server->script("/disk/" + std::to_string(i), {200, {}, body, "image/png"});
        urls.push_back(server->url("/disk/" + std::to_string(i)));
    }
    ImageLoader::shared().setDiskLimit(static_cast<long long>(3 * largest + smallest / 2));  // room for three
    auto load = [&](int i) {
        ImagePtr got;
        ImageLoader::shared().load(urls[i], [&](ImagePtr img) { got = img; });
        idle();
        ASSERT_TRUE(got);
    };
    auto onDisk = [&](int i) { return fileExists(ImageLoader::shared().diskPathFor(urls[i])); };
    for (int i = 0; i < 4; ++i) load(i);
    EXPECT_FALSE(onDisk(0));
    EXPECT_TRUE(onDisk(1) && onDisk(2) && onDisk(3));
    EXPECT_LE(ImageLoader::shared().diskCacheSize(), ImageLoader::shared().diskLimit());

    // Read from disk, the second becomes the newest: the third goes next.
    ImageLoader::shared().clearMemory();
    EXPECT_TRUE(ImageLoader::shared().cachedImage(urls[1]));
    load(4);
    EXPECT_TRUE(onDisk(1));
    EXPECT_FALSE(onDisk(2));
    EXPECT_TRUE(onDisk(3) && onDisk(4));
    EXPECT_LE(ImageLoader::shared().diskCacheSize(), ImageLoader::shared().diskLimit());

    // Emptied by the settings screen's button, the cache counts from nothing again.
    ImageLoader::shared().clearDisk();
    ImageLoader::shared().clearMemory();
    for (int i = 0; i < 3; ++i) load(i);
    EXPECT_TRUE(onDisk(0) && onDisk(1) && onDisk(2));
}

// A picture drawn while kept, then dropped from memory, no longer counts;
// one kept again after the cache was emptied counts once.
TEST_F(ImageLoaderTest, DrawnBytesLeaveWithTheirPicture) {
    server->script("/d/a", {200, {}, pngBytes(10), "image/png"});
    server->script("/d/b", {200, {}, pngBytes(20), "image/png"});
    ImagePtr a;
    ImageLoader::shared().load(server->url("/d/a"), [&](ImagePtr img) { a = img; });
    idle();
    ASSERT_TRUE(a);
    // Its ready-to-draw form is made with it, off the main thread, and counted
    // with its pixels; drawing it makes nothing more.
    ASSERT_GT(a->drawCacheBytes(), 0u);
    const size_t loaded = ImageLoader::shared().memoryBytes();
    EXPECT_GE(loaded, size_t(a->pixelWidth()) * size_t(a->pixelHeight()) * 4 + a->drawCacheBytes());
    const size_t undrawn = loaded - a->drawCacheBytes();
    ImageView view(a);
    ASSERT_TRUE(renderViewTree(view, {4, 3}));
    EXPECT_EQ(ImageLoader::shared().memoryBytes(), loaded);
    ImageLoader::shared().clearMemory();
    EXPECT_EQ(ImageLoader::shared().memoryBytes(), 0u);
    ImageLoader::shared().load(server->url("/d/b"), [](ImagePtr) {});
    idle();
    ASSERT_TRUE(renderViewTree(view, {4, 3}));  // the dropped picture drawn again counts nowhere
    EXPECT_LT(ImageLoader::shared().memoryBytes(), undrawn + 64);
}

// A view off the screen whose picture lies in the disk cache has it read when
// it comes on screen, not before; one whose picture is not there yet is
// fetched at once, so the neighbouring page is ready when it is turned to.
TEST_F(ImageLoaderTest, CachedPicturesOfViewsOffTheScreenAreReadWhenTheyComeOnScreen) {
    for (const char* p : {"/pic/here.png", "/pic/beside.png", "/pic/new.png"})
        server->script(p, {200, {}, pngBytes(p[5] == 'h' ? 60 : p[5] == 'b' ? 90 : 120), "image/png"});
    const std::string here = server->url("/pic/here.png"), beside = server->url("/pic/beside.png"),
                      fresh = server->url("/pic/new.png");
    // An earlier run left two of them on disk.
    for (const auto& url : {here, beside}) ImageLoader::shared().load(url, nullptr);
    idle();
    ImageLoader::shared().clearMemory();

    auto window = std::make_shared<Window>(Rect{0, 0, 320, 480});
    window->makeKeyAndVisible();
    auto pages = std::make_shared<ScrollView>(Rect{0, 0, 320, 480});
    pages->pagingEnabled = true;
    pages->setContentSize({640, 480});
    window->addSubview(pages);
    auto placeholder = Image::solid(1, 1, 9, 9, 9);
    std::shared_ptr<ImageView> views[3];
    const std::string urls[3] = {here, beside, fresh};
    for (int i = 0; i < 3; ++i) {
        views[i] = std::make_shared<ImageView>(Rect{i == 0 ? 0.0 : 320.0, i == 2 ? 240.0 : 0.0, 320, 240});
        pages->addSubview(views[i]);
        setImageWithURL(views[i], urls[i], placeholder);
    }
    idle();
    ASSERT_TRUE(views[0]->image());
    EXPECT_EQ(views[0]->image()->rgba()[0], 60);
    EXPECT_EQ(views[1]->image(), placeholder);  // beside the screen, on disk: not read
    ASSERT_TRUE(views[2]->image());
    EXPECT_EQ(views[2]->image()->rgba()[0], 120);  // not on disk: fetched meanwhile
    EXPECT_EQ(ImageLoader::shared().memoryCount(), 2u);
    EXPECT_EQ(server->requestsTo("/pic/new.png").size(), 1u);

    // A finger turns the page: the picture beside comes from the disk.
    auto r = Driver().drag({300, 100}, {20, 100}, 0.2);
    ASSERT_TRUE(r.ok) << r.error;
    idle();
    EXPECT_EQ(pages->contentOffset().x, 320);
    ASSERT_TRUE(views[1]->image());
    EXPECT_EQ(views[1]->image()->rgba()[0], 90);
    EXPECT_EQ(server->requestsTo("/pic/beside.png").size(), 1u);
    window->removeFromSuperview();
}
