// A held button shows that it is held, as a phone's does, through the
// window's own touch path: its picture darkens, its title fades, a button
// drawing neither is shaded; a finger slid beyond its reach shows it let go,
// and slid back shows it held again. The window's kept frame follows.

#include <gtest/gtest.h>

#include <functional>

#include "UiFixture.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"
#include "ui/FrameCompare.h"

using namespace plat;

namespace {

class HeldButtons : public uitest::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        window->setBackgroundColor(Color::white());
        bar = View::make(Rect{0, 0, 320, 64});
        bar->setBackgroundColor(Color::rgb(0, 120, 200));
        window->addSubview(bar);
    }

    // The mean of red, green and blue over r (window points) as drawn at scale 1.
    double meanIn(const Image& img, Rect r) {
        double sum = 0;
        int n = 0;
        for (int y = int(r.minY()); y < int(r.maxY()); ++y)
            for (int x = int(r.minX()); x < int(r.maxX()); ++x, ++n) {
                auto p = img.pixel(x, y);
                sum += (p[0] + p[1] + p[2]) / 3.0;
            }
        return n ? sum / n : 0;
    }
    bool samePixels(const Image& a, const Image& b, Rect r) {
        for (int y = int(r.minY()); y < int(r.maxY()); ++y)
            for (int x = int(r.minX()); x < int(r.maxX()); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) return false;
        return true;
    }

    ViewPtr bar;
};

// Each kind of button the program draws, pressed and held, slid off beyond
// its reach, back on, and lifted there.
TEST_F(HeldButtons, AHeldButtonShowsItUntilTheFingerSlidesOffAndAgainWhenItComesBack) {
    struct Case {
        const char* what;
        std::function<ButtonPtr()> make;
        Rect look;       // where to look, in the window
        int darker;      // held: +1 darker there, -1 lighter
    };
    const std::vector<Case> cases = {
        {"a picture on the bar (the back arrow)",
         [&] {
             auto b = std::make_shared<Button>(Rect{0, 20, 44, 44});
             b->setImage(Image::solid(16, 16, 255, 255, 255));
             bar->addSubview(b);
             return b;
         },
         {16, 36, 12, 12}, +1},
        {"a background picture under a white title (登录)",
         [&] {
             auto b = std::make_shared<Button>(Rect{20, 300, 280, 44});
             b->setBackgroundImage(Image::solid(8, 8, 250, 130, 30)->withCapInsets({3, 3, 3, 3}));
             b->setTitle("登录");
             window->addSubview(b);
             return b;
         },
         {24, 304, 60, 36}, +1},
        {"a row with nothing of its own over its text (the country row)",
         [&] {
             auto text = std::make_shared<Label>(Rect{15, 200, 290, 50});
             text->setText("国   家    日本");
             window->addSubview(text);
             auto b = std::make_shared<Button>(Rect{0, 200, 320, 50});
             window->addSubview(b);
             return b;
         },
         {0, 200, 320, 50}, +1},
        {"a system button's blue title on white",
         [&] {
             auto b = std::make_shared<Button>(ButtonType::System);
             b->setFrame({20, 400, 120, 44});
             b->setTitle("取消");
             b->titleLabel()->font = Font::system(24);
             window->addSubview(b);
             return b;
         },
         {58, 410, 44, 24}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto button = c.make();
        int ups = 0;
        button->addTarget([&ups](const ViewPtr&) { ++ups; }, TouchUpInside);
        window->layoutAll();
        FrameRenderer frame;
        ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 1));
        auto idle = renderWindow(*window, 1);
        const Point at = button->convertPoint(button->bounds().center(), nullptr);

        advance(1);
        window->touchBegin(at);
        advance(0.05);
        EXPECT_TRUE(button->isHighlighted());
        ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 1));
        EXPECT_FALSE(frame.damage().empty()) << "the held look is drawn again";
        auto held = renderWindow(*window, 1);
        const double before = meanIn(*idle, c.look), now = meanIn(*held, c.look);
        if (c.darker > 0) EXPECT_LT(now, before - 10) << "darker while held";
        else EXPECT_GT(now, before + 10) << "fainter while held";

        // Slid off beyond its reach, as a hand slides, the button shows it let go.
        for (int i = 1; i <= 10; ++i) {
            advance(0.02);
            window->touchMove({at.x, at.y + 15.0 * i});
        }
        EXPECT_FALSE(button->isHighlighted());
        ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 1));
        EXPECT_TRUE(samePixels(*idle, *renderWindow(*window, 1), c.look));
        // Back on: held again, and lifted there it acts.
        for (int i = 9; i >= 0; --i) {
            advance(0.02);
            window->touchMove({at.x + 2, at.y + 15.0 * i + 2});
        }
        EXPECT_TRUE(button->isHighlighted());
        ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 1));
        EXPECT_TRUE(samePixels(*held, *renderWindow(*window, 1), c.look));
        EXPECT_EQ(ups, 0);
        advance(0.02);
        window->touchEnd({at.x + 2, at.y + 2});
        EXPECT_EQ(ups, 1);
        ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 1));
        EXPECT_TRUE(samePixels(*idle, *renderWindow(*window, 1), c.look)) << "let go";

        // Lifted off it: it shows nothing and does nothing.
        advance(1);
        window->touchBegin(at);
        advance(0.05);
        for (int i = 1; i <= 10; ++i) {
            advance(0.02);
            window->touchMove({at.x, at.y + 15.0 * i});
        }
        window->touchEnd({at.x, at.y + 150});
        EXPECT_EQ(ups, 1);
        ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 1));
        EXPECT_TRUE(samePixels(*idle, *renderWindow(*window, 1), c.look));
        button->removeFromSuperview();
    }
}

// What a screen set for the held state is what shows: its own picture, not
// a darkened one; its own title colour, not a faded one. A button that opts
// out of darkened pictures shows its picture as it is.
TEST_F(HeldButtons, ALookSetForTheHeldStateIsShownAsItWasSet) {
    auto own = std::make_shared<Button>(Rect{20, 100, 60, 60});
    own->setImage(Image::solid(20, 20, 200, 40, 40));
    own->setImage(Image::solid(20, 20, 40, 200, 40), StateHighlighted);
    auto titled = std::make_shared<Button>(Rect{100, 100, 120, 60});
    titled->setTitle("确定");
    titled->setTitleColor(Color::black());
    titled->setTitleColor(Color::rgb(0, 0, 255), StateHighlighted);
    auto plain = std::make_shared<Button>(Rect{240, 100, 60, 60});
    plain->setImage(Image::solid(20, 20, 200, 40, 40));
    plain->adjustsImageWhenHighlighted = false;
    for (auto& b : {own, titled, plain}) window->addSubview(b);
    window->layoutAll();

    auto hold = [&](const ButtonPtr& b) {
        advance(1);
        window->touchBegin(b->convertPoint(b->bounds().center(), nullptr));
        advance(0.05);
        auto img = renderWindow(*window, 1);
        window->touchEnd(b->convertPoint(b->bounds().center(), nullptr));
        return img;
    };
    EXPECT_EQ(hold(own)->pixel(50, 130), (std::array<uint8_t, 4>{40, 200, 40, 255})) << "its own picture, as set";
    auto img = hold(titled);
    bool blue = false;
    for (int y = 110; y < 150; ++y)
        for (int x = 110; x < 210; ++x) {
            auto p = img->pixel(x, y);
            blue |= p[2] > 200 && p[0] < 60 && p[1] < 60;
        }
    EXPECT_TRUE(blue) << "its own colour, at full strength";
    const auto idle = renderWindow(*window, 1);
    EXPECT_TRUE(samePixels(*idle, *hold(plain), {240, 100, 60, 60}));
}

// An alert's and a sheet's buttons show the one held, as the window would
// press it if lifted then: the one the touch went down on, while the finger
// is on it; slid off or onto another button, none.
TEST_F(HeldButtons, AnAlertsAndASheetsHeldButtonIsShaded) {
    struct Pressed : AlertViewDelegate, ActionSheetDelegate {
        std::vector<int> pressed;
        void alertViewClickedButtonAtIndex(AlertView&, int i) override { pressed.push_back(i); }
        void actionSheetClickedButtonAtIndex(ActionSheet&, int i) override { pressed.push_back(i); }
    };
    auto told = std::make_shared<Pressed>();
    const Size screen = window->bounds().size;
    // Where the shown alert's button `index` takes a finger (to a few points).
    auto buttonRect = [&](const AlertBase& a, int index) {
        double x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
        for (double y = 0; y < screen.height; y += 4)
            for (double x = 0; x < screen.width; x += 4)
                if (alertButtonAt(a, screen, {x, y}) == index)
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        return Rect{x0, y0, x1 - x0, y1 - y0};
    };
    auto alert = std::make_shared<AlertView>("提示", "确定删除吗？", told, std::string("取消"), std::vector<std::string>{"确定"});
    auto sheet = std::make_shared<ActionSheet>("", told, std::string("取消"), std::nullopt,
                                               std::vector<std::string>{"直接拍照", "从相册中选择"});
    for (const std::shared_ptr<AlertBase>& shown : std::vector<std::shared_ptr<AlertBase>>{alert, sheet}) {
        SCOPED_TRACE(shown == alert ? "alert" : "sheet");
        told->pressed.clear();
        if (shown == alert) alert->show();
        else sheet->showInView(window);
        FrameRenderer frame;
        ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 1));
        const auto idle = renderWindow(*window, 1);
        const int target = shown == alert ? 1 : 0, other = shown == alert ? 0 : 2;
        const Rect r = buttonRect(*shown, target), o = buttonRect(*shown, other);
        ASSERT_GT(r.width(), 10);
        advance(1);
        window->touchBegin(r.center());
        advance(0.05);
        ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 1));
        EXPECT_LT(meanIn(*renderWindow(*window, 1), r.insetBy(2, 2)), meanIn(*idle, r.insetBy(2, 2)) - 10) << "held";
        EXPECT_TRUE(samePixels(*idle, *renderWindow(*window, 1), o)) << "the other as it was";
        // Onto the other button: neither is held (lifted there, it would press nothing).
        window->touchMove(o.center());
        ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 1));
        EXPECT_TRUE(samePixels(*idle, *renderWindow(*window, 1), r));
        EXPECT_TRUE(samePixels(*idle, *renderWindow(*window, 1), o));
        window->touchMove({r.center().x + 3, r.center().y});
        ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 1));
        EXPECT_LT(meanIn(*renderWindow(*window, 1), r.insetBy(2, 2)), meanIn(*idle, r.insetBy(2, 2)) - 10) << "held again";
        window->touchEnd({r.center().x + 3, r.center().y});
        EXPECT_EQ(told->pressed, std::vector<int>{target});
        advance(1);
        EXPECT_FALSE(window->topAlert());
        ASSERT_TRUE(frametest::updatesToWhole(frame, *window, 1));
    }
}

}  // namespace
