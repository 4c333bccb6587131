// The image cropper as a person works it: the picture upright under the
// caller's frame and covering it, drags through the window's touches, the
// wheel and + / - within the scale limit, and the part of the picture
// "确定" hands over, in the picture's own pixels; "取消" and Escape hand over
// nothing.

#include <gtest/gtest.h>

#include "platform/automation/Driver.h"
#include "platform/automation/JsonProtocol.h"
#include "platform/media/ImageCropper.h"
#include "platform/media/ImageOps.h"
#include "platform/ui/TextField.h"
#include "ui/UiFixture.h"

using namespace plat;

namespace {

// Every pixel tells where it is: red and green the low bits of x and y,
// blue their high bits.
ImagePtr coded(int w, int h, ImageOrientation o = ImageOrientation::Up) {
    std::vector<uint8_t> px(size_t(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
            p[0] = uint8_t(x & 255), p[1] = uint8_t(y & 255), p[2] = uint8_t((x >> 8) << 4 | (y >> 8));
        }
    return std::make_shared<Image>(w, h, std::move(px), 1, o);
}

// Where in the coded picture the crop's top-left pixel came from.
Point origin(const Image& crop) {
    const auto p = crop.pixel(0, 0);
    return {double((p[2] >> 4) << 8 | p[0]), double((p[2] & 15) << 8 | p[1])};
}

bool covers(Rect picture, Rect frame) {
    return picture.minX() <= frame.minX() + 1e-9 && picture.minY() <= frame.minY() + 1e-9 &&
           picture.maxX() >= frame.maxX() - 1e-9 && picture.maxY() >= frame.maxY() - 1e-9;
}

class Cropper : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->layoutAll();
    }
    std::shared_ptr<ImageCropperViewController> open(const ImagePtr& picture, Rect frame, double limit = 3) {
        auto c = std::make_shared<ImageCropperViewController>(picture, frame, limit);
        c->onFinish = [this](ImageCropperViewController& me, const ImagePtr& part) {
            ++finished;
            result = part;
            me.dismissViewControllerAnimated(true);
        };
        c->onCancel = [this](ImageCropperViewController& me) {
            ++cancelled;
            me.dismissViewControllerAnimated(true);
        };
        root->presentViewController(c, true);
        advance(1);
        window->layoutAll();
        return c;
    }
    // The part "确定" would give now.
    ImagePtr expected(const std::shared_ptr<ImageCropperViewController>& c) {
        return cropped(*fixOrientation(c->originalImage()), c->cropRect());
    }
    void tapDone() {
        auto r = driver.tap(ViewQuery::text("确定"));
        ASSERT_TRUE(r.ok) << r.error;
        advance(1);
    }
    bool showing() { return root->presentedViewController() != nullptr; }

    ViewControllerPtr root;
    Driver driver;
    int finished = 0, cancelled = 0;
    ImagePtr result;
};

const Rect kPortrait{0, 100, 320, 320.0 / 6 * 7};  // 6 : 7, as wide as the screen
const Rect kSquare{0, 100, 320, 320};

// At first the picture covers the frame, centred on it; "确定" gives the
// middle of the picture with the frame's proportions.
TEST_F(Cropper, AtFirstThePictureCoversTheFrameAndTheCropIsItsMiddle) {
    struct Case {
        const char* name;
        int w, h;
        ImageOrientation orientation;
        Rect frame;
        Rect crop;  // in the upright picture's pixels
    } cases[] = {
        {"wide picture, 6:7 frame", 1600, 1400, ImageOrientation::Up, {10, 100, 300, 350}, {200, 0, 1200, 1400}},
        {"tall picture, square frame", 1400, 2000, ImageOrientation::Up, kSquare, {0, 300, 1400, 1400}},
        {"small picture, enlarged to cover", 200, 100, ImageOrientation::Up, kPortrait, {57, 0, 86, 100}},
        // Stored 1400 x 1600 and turned a quarter: 1600 x 1400 upright.
        {"turned picture shown upright", 1400, 1600, ImageOrientation::Right, {10, 100, 300, 350}, {200, 0, 1200, 1400}},
        {"3:2 frame", 1200, 1200, ImageOrientation::Up, {0, 150, 320, 320.0 * 2 / 3}, {0, 200, 1200, 800}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        finished = 0;
        auto c = open(coded(k.w, k.h, k.orientation), k.frame);
        EXPECT_DOUBLE_EQ(c->zoomScale(), 1);
        const Rect pic = c->pictureFrame();
        EXPECT_TRUE(covers(pic, k.frame));
        // Covering, not more: one side fits the frame exactly, centred.
        EXPECT_TRUE(std::fabs(pic.width() - k.frame.width()) < 1e-6 || std::fabs(pic.height() - k.frame.height()) < 1e-6);
        EXPECT_NEAR(pic.midX(), k.frame.midX(), 1e-6);
        EXPECT_NEAR(pic.midY(), k.frame.midY(), 1e-6);
        EXPECT_EQ(c->pictureView->frame(), pic) << "what is shown is where the crop is taken";
        EXPECT_EQ(c->pictureView->image()->orientation(), ImageOrientation::Up);
        EXPECT_EQ(c->cropRect(), k.crop);

        tapDone();
        ASSERT_EQ(finished, 1);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->pixelWidth(), int(k.crop.width()));
        EXPECT_EQ(result->pixelHeight(), int(k.crop.height()));
        EXPECT_EQ(result->rgba(), cropped(*fixOrientation(c->originalImage()), k.crop)->rgba());
        EXPECT_FALSE(showing());
    }
}

// A drag through the window's touches moves the picture with the finger, as
// far as it still covers the frame.
TEST_F(Cropper, ADragMovesThePictureAndNeverLeavesAGapInTheFrame) {
    const Rect frame{10, 100, 300, 350};
    // 1600 x 1400 covers at a quarter point a pixel: 400 x 350 points, 50 to spare each side.
    auto c = open(coded(1600, 1400), frame);
    ASSERT_EQ(c->cropRect(), (Rect{200, 0, 1200, 1400}));
    auto drag = [&](Point from, Point by) {
        auto r = driver.drag(from, {from.x + by.x, from.y + by.y}, 0.3);
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_TRUE(covers(c->pictureFrame(), frame));
    };
    // 30 points right: the frame sees 120 pixels further left.
    drag({160, 250}, {30, 0});
    EXPECT_EQ(c->cropRect(), (Rect{80, 0, 1200, 1400}));
    // Far right and down: stops at the picture's left edge; it fits the
    // frame's height, so it cannot move up or down.
    drag({100, 300}, {200, 150});
    EXPECT_EQ(c->cropRect(), (Rect{0, 0, 1200, 1400}));
    // Back left beyond the other edge, starting outside the frame (the dimmed part takes the finger too).
    drag({300, 480}, {-250, 0});
    EXPECT_EQ(c->cropRect(), (Rect{400, 0, 1200, 1400}));
    EXPECT_EQ(finished + cancelled, 0) << "a drag neither finishes nor cancels";
    tapDone();
    ASSERT_TRUE(result);
    EXPECT_EQ(origin(*result), (Point{400, 0}));
    EXPECT_EQ(result->rgba(), cropped(*c->originalImage(), {400, 0, 1200, 1400})->rgba());
}

// The wheel and + / - scale the picture about the pointer or the frame's
// middle, never below covering the frame nor beyond the scale limit.
TEST_F(Cropper, TheWheelAndKeysScaleBetweenCoveringAndTheLimit) {
    const Rect frame{10, 100, 300, 350};
    auto c = open(coded(1600, 1400), frame);
    const Point middle = frame.center();

    // One notch away from the person enlarges, about the pointer.
    ASSERT_TRUE(driver.wheel(middle, 0, -40).ok);
    EXPECT_NEAR(c->zoomScale(), 1.15, 1e-9);
    EXPECT_NEAR(c->cropRect().midX(), 800, 1);
    EXPECT_NEAR(c->cropRect().midY(), 700, 1);
    // Many notches stop at the limit: a third of the picture's height across the frame.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(driver.wheel(middle, 0, -40).ok);
    EXPECT_DOUBLE_EQ(c->zoomScale(), 3);
    EXPECT_EQ(c->cropRect(), (Rect{600, 467, 400, 466}));
    EXPECT_TRUE(driver.key("+").ok);
    EXPECT_DOUBLE_EQ(c->zoomScale(), 3) << "+ at the limit changes nothing";

    // Moved to a corner while enlarged, the crop stays inside the picture.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(driver.drag({30, 110}, {280, 310}, 0.3).ok);
    EXPECT_EQ(c->cropRect(), (Rect{0, 0, 400, 467}));
    EXPECT_TRUE(covers(c->pictureFrame(), frame));

    // "-" goes back down step by step, and never below covering: the
    // picture at a corner comes back in to cover the frame.
    ASSERT_TRUE(driver.key("-").ok);
    EXPECT_NEAR(c->zoomScale(), 3 / ImageCropperViewController::kKeyZoomStep, 1e-9);
    EXPECT_TRUE(covers(c->pictureFrame(), frame));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(driver.key("-").ok);
    EXPECT_DOUBLE_EQ(c->zoomScale(), 1);
    EXPECT_TRUE(covers(c->pictureFrame(), frame));
    EXPECT_EQ(c->cropRect(), (Rect{0, 0, 1200, 1400}));
    // Toward the person at cover: nothing to take away.
    ASSERT_TRUE(driver.wheel({300, 120}, 0, 200).ok);
    EXPECT_DOUBLE_EQ(c->zoomScale(), 1);
    EXPECT_TRUE(covers(c->pictureFrame(), frame));

    // A notch about a point off the middle keeps that point of the picture under it.
    ASSERT_TRUE(driver.key("+").ok);
    const Point at{250, 400};
    const Rect before = c->pictureFrame();
    const double fx = (at.x - before.x()) / before.width(), fy = (at.y - before.y()) / before.height();
    ASSERT_TRUE(driver.wheel(at, 0, -40).ok);
    const Rect after = c->pictureFrame();
    EXPECT_NEAR((at.x - after.x()) / after.width(), fx, 1e-9);
    EXPECT_NEAR((at.y - after.y()) / after.height(), fy, 1e-9);

    const Rect kept = c->cropRect();
    tapDone();
    ASSERT_TRUE(result);
    EXPECT_EQ(origin(*result), kept.origin);
    EXPECT_EQ(result->rgba(), cropped(*c->originalImage(), kept)->rgba());
}

// A picture with many pixels to each one of the screen is shown from a
// smaller copy made off the main thread; the crop is still cut from the
// picture itself.
TEST_F(Cropper, ALargePictureIsShownSmallerAndCutWhole) {
    struct ScaleKept {
        double scale = Screen::scale();
        ~ScaleKept() { Screen::setScale(scale); }
    } kept1x;
    Screen::setScale(1);
    const Rect frame{10, 100, 300, 350};
    auto picture = coded(4000, 3000);
    auto c = open(picture, frame);
    ASSERT_TRUE(driver.drag({160, 250}, {100, 250}, 0.3).ok) << "the screen answers before the copy is there";
    ASSERT_TRUE(RunLoop::main().waitIdle(30));
    advance(0);
    ASSERT_TRUE(c->pictureView->image());
    // At the largest scale a pixel of the picture takes 0.35 of the screen's: shown from every 2 x 2.
    EXPECT_EQ(c->pictureView->image()->pixelWidth(), 2000);
    EXPECT_EQ(c->pictureView->image()->pixelHeight(), 1500);
    EXPECT_TRUE(driver.find(ViewQuery::cls("ActivityIndicatorView")) == nullptr);
    const Rect kept = c->cropRect();
    EXPECT_EQ(kept.height(), 3000);
    EXPECT_NEAR(kept.width(), 3000.0 * 6 / 7, 1);
    tapDone();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pixelWidth(), int(kept.width()));
    EXPECT_EQ(origin(*result), kept.origin);
}

// A scale limit of 1 (or nonsense) only lets the picture move.
TEST_F(Cropper, ALimitOfOneOnlyMoves) {
    for (double limit : {1.0, 0.5, -3.0, std::nan("")}) {
        SCOPED_TRACE(limit);
        auto c = open(coded(800, 700), {10, 100, 300, 350}, limit);
        EXPECT_TRUE(driver.key("+").ok);
        ASSERT_TRUE(driver.wheel({160, 250}, 0, -120).ok);
        EXPECT_DOUBLE_EQ(c->zoomScale(), 1);
        EXPECT_TRUE(driver.key("Escape").ok);
        advance(1);
    }
}

// "取消" and Escape close the cropper and hand over nothing, whatever was
// moved; Escape reaches the cropper even when a field under it has the keyboard.
TEST_F(Cropper, CancelAndEscapeHandOverNothing) {
    auto field = std::make_shared<TextField>(Rect{10, 80, 200, 30});
    root->view()->addSubview(field);
    for (const std::string way : {"取消", "Escape"}) {
        SCOPED_TRACE(way);
        finished = cancelled = 0;
        ASSERT_TRUE(field->becomeFirstResponder());
        auto c = open(coded(1600, 1400), kPortrait);
        ASSERT_TRUE(driver.drag({160, 250}, {200, 260}, 0.3).ok);
        ASSERT_TRUE(driver.key("+").ok);
        if (way == "Escape") {
            ASSERT_TRUE(driver.key("Escape").ok);
        } else {
            ASSERT_TRUE(driver.tap(ViewQuery::text("取消")).ok);
        }
        advance(1);
        EXPECT_EQ(cancelled, 1);
        EXPECT_EQ(finished, 0);
        EXPECT_FALSE(result);
        EXPECT_FALSE(showing());
        EXPECT_EQ(field->text(), "") << "nothing typed into the field under it";
    }
    // With the cropper gone, + is no key for anything.
    EXPECT_FALSE(driver.key("+").ok);
}

// A cropper nobody answers still lets the person out.
TEST_F(Cropper, ACropperWithoutAnswersStillCloses) {
    for (const std::string way : {"取消", "确定", "Escape"}) {
        SCOPED_TRACE(way);
        auto c = std::make_shared<ImageCropperViewController>(coded(400, 400), kSquare, 3);
        root->presentViewController(c, false);
        advance(1);
        if (way == "Escape") ASSERT_TRUE(driver.key("Escape").ok);
        else ASSERT_TRUE(driver.tap(ViewQuery::text(way)).ok);
        advance(1);
        EXPECT_FALSE(showing());
    }
}

// The driver's protocol sees the cropper and works it like any screen.
TEST_F(Cropper, TheDriverSeesAndWorksIt) {
    JsonProtocol protocol;
    auto ask = [&](const std::string& line) {
        auto a = Value::parse(protocol.handleLine(line));
        return a ? *a : Value();
    };
    auto c = open(coded(1600, 1400), {10, 100, 300, 350});
    Value screen = ask(R"({"cmd":"screen"})");
    EXPECT_EQ(screen["presented"], Value::array({"ImageCropperViewController"}));
    EXPECT_TRUE(ask(R"({"cmd":"tree","id":"cropFrame"})")["ok"].boolValue());
    Value a = ask(R"({"cmd":"drag","from":{"x":160,"y":250},"by":{"x":-30,"y":0}})");
    ASSERT_TRUE(a["ok"].boolValue()) << a.toJson();
    EXPECT_EQ(c->cropRect(), (Rect{320, 0, 1200, 1400}));
    a = ask(R"({"cmd":"wheel","x":160,"y":275,"dx":0,"dy":-40})");
    ASSERT_TRUE(a["ok"].boolValue()) << a.toJson();
    a = ask(R"({"cmd":"key","key":"+"})");
    ASSERT_TRUE(a["ok"].boolValue()) << a.toJson();
    EXPECT_NEAR(c->zoomScale(), 1.15 * 1.25, 1e-9);
    const Rect kept = c->cropRect();
    a = ask(R"({"cmd":"tap","text":"确定"})");
    ASSERT_TRUE(a["ok"].boolValue()) << a.toJson();
    advance(1);
    ASSERT_EQ(finished, 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(origin(*result), kept.origin);
    EXPECT_EQ(result->pixelWidth(), int(kept.width()));
    EXPECT_EQ(ask(R"({"cmd":"screen"})")["presented"], Value::array());
}

}  // namespace
