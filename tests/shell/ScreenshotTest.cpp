// A screen built on the base screen, drawn as a person would see it: the bar
// with its Chinese title and back button, the grey page, and a toast.
#include <gtest/gtest.h>

#include "platform/media/ImageCodec.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ViewController.h"
#include "screenkit/YTBaseViewController.h"
#include "shell/ShellFixture.h"

using namespace plat;

namespace {

struct OrderScreen : YTBaseViewController {
    PLAT_CLASS_NAME(OrderScreen)
    void viewDidLoad() override {
        YTBaseViewController::viewDidLoad();
        view()->addSubview(addNav("订单详情", kLeftBack, kNone));
    }
};

struct Box {
    int x0, y0, x1, y1;  // pixels
};

// Pixels of the box darker than the threshold on every channel.
int darkPixels(const Image& img, Box b, int threshold = 100) {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            auto p = img.pixel(x, y);
            if (p[0] < threshold && p[1] < threshold && p[2] < threshold) ++n;
        }
    return n;
}

int whitePixels(const Image& img, Box b) {
    int n = 0;
    for (int y = b.y0; y < b.y1; ++y)
        for (int x = b.x0; x < b.x1; ++x) {
            auto p = img.pixel(x, y);
            if (p[0] > 240 && p[1] > 240 && p[2] > 240) ++n;
        }
    return n;
}

class ScreenshotTest : public shelltest::ShellFixture {};

TEST_F(ScreenshotTest, BaseScreenWithBarAndToastIsReadable) {
    installDefaultTextMeasurer();
    auto root = std::make_shared<OrderScreen>();
    auto nav = NavigationController::create(std::make_shared<YTBaseViewController>());
    nav->setNavigationBarHidden(true);
    window->setRootViewController(nav);
    nav->pushViewController(root, false);
    advance(0.1);
    root->alertShowWithMsg("保存成功，我们会尽快处理");
    advance(0.7);  // the toast is fully shown from 0.6 s

    auto shot = renderWindow(*window, 2);
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->pixelWidth(), 640);
    ASSERT_EQ(shot->pixelHeight(), 1136);
    std::string path = dataDir->path() + "/screen.png";
    ASSERT_TRUE(writePng(*shot, path));
    ASSERT_TRUE(loadImageFile(path));

    auto px = [&](double x, double y) { return shot->pixel(int(x * 2), int(y * 2)); };
    // White bar, grey page (239) under it, separator (216) at its foot.
    EXPECT_EQ(px(300, 10)[0], 255);
    EXPECT_EQ(px(300, 100)[0], 239);
    EXPECT_EQ(px(300, 63.5)[0], 216);
    // The title's glyphs sit in the bar's title strip, centred: ink in the middle, none at the far sides.
    EXPECT_GT(darkPixels(*shot, {2 * 110, 2 * 34, 2 * 210, 2 * 50}), 200);
    EXPECT_EQ(darkPixels(*shot, {2 * 250, 2 * 34, 2 * 300, 2 * 50}), 0);
    // The back button's chevron is drawn in the left button.
    int backInk = 0;
    for (int y = 2 * 20; y < 2 * 64; ++y)
        for (int x = 0; x < 2 * 44; ++x)
            if (shot->pixel(x, y)[0] < 200) ++backInk;
    EXPECT_GT(backInk, 20);
    // The toast: a dark pill near the middle of the page carrying white text.
    Box toast{2 * 40, 2 * 250, 2 * 280, 2 * 320};
    EXPECT_GT(darkPixels(*shot, toast, 120), 500);
    EXPECT_GT(whitePixels(*shot, toast), 100);
    // Gone after 1.8 s: the same place is plain page again.
    advance(1.2);
    auto after = renderWindow(*window, 2);
    EXPECT_EQ(darkPixels(*after, toast, 120), 0);
}

}  // namespace
