// Drawing a whole phone screen: a bar, a blurred header, a list of rows with
// Chinese labels, images and buttons, a dashed line and a toast — about 45
// views — at scale 2, then to PNG as a screenshot does.

#include <benchmark/benchmark.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/media/ImageCodec.h"
#include "platform/media/ImageOps.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"

namespace {

using namespace plat;

LabelPtr label(Rect frame, std::string text, double size, Color color, TextAlignment align = TextAlignment::Left) {
    auto l = std::make_shared<Label>(frame);
    l->setText(std::move(text));
    l->font = Font::system(size);
    l->textColor = color;
    l->textAlignment = align;
    return l;
}

ViewPtr buildScreen() {
    const Color grey = Color::rgb(239, 239, 239), line = Color::rgb(216, 216, 216), light = Color::rgb(207, 207, 207);
    auto root = View::make(Rect{0, 0, 320, 568});
    root->setBackgroundColor(grey);

    auto bar = View::make(Rect{0, 0, 320, 64});
    bar->setBackgroundColor(Color::white());
    auto sep = label({0, 63, 320, 1}, "", 12, Color::black());
    sep->setBackgroundColor(line);
    bar->addSubview(sep);
    bar->addSubview(label({0, 34, 320, 16}, "个人中心", 18, Color::black(), TextAlignment::Center));
    auto back = std::make_shared<Button>(Rect{0, 20, 44, 44});
    back->setImage(imageNamed("icon_fhano(1)"));
    bar->addSubview(back);
    auto phone = std::make_shared<Button>(Rect{276, 22, 40, 40});
    phone->setImage(imageNamed("me_ico6"));
    bar->addSubview(phone);
    root->addSubview(bar);

    auto header = std::make_shared<ImageView>(Rect{0, 64, 320, 120});
    header->setImage(blurred(imageNamed("logo111@2x.png"), 8, 3, Color::white()));
    header->setContentMode(ContentMode::ScaleAspectFill);
    header->setClipsToBounds(true);
    auto avatar = std::make_shared<ImageView>(Rect{130, 10, 60, 60});
    avatar->setImage(imageNamed("logo111"));
    avatar->setCornerRadius(30);
    avatar->setClipsToBounds(true);
    avatar->setBorderWidth(2);
    avatar->setBorderColor(Color::white());
    header->addSubview(avatar);
    header->addSubview(label({0, 80, 320, 20}, "导游小王 · 杭州", 15, Color::white(), TextAlignment::Center));
    root->addSubview(header);

    const char* titles[] = {"我的订单", "我的优惠券", "我的收藏", "常用联系人", "消息中心", "意见反馈", "关于我们", "客服热线"};
    const char* details[] = {"3个待付款", "2张可用", "", "", "5条未读", "", "版本 2.3.1", "400-800-8888"};
    for (int i = 0; i < 8; ++i) {
        auto row = View::make(Rect{0, 190.0 + i * 36, 320, 35});
        row->setBackgroundColor(Color::white());
        row->addSubview(label({15, 0, 150, 35}, titles[i], 15, Color::rgb(51, 51, 51)));
        row->addSubview(label({150, 0, 140, 35}, details[i], 13, Color::gray(), TextAlignment::Right));
        auto arrow = std::make_shared<ImageView>(Rect{298, 11, 7, 12});
        arrow->setImage(imageNamed("icon_fhano(1)"));
        arrow->setTransform(AffineTransform::rotation(3.14159265));
        row->addSubview(arrow);
        root->addSubview(row);
    }

    auto dashed = View::make(Rect{0, 550, 300, 3});
    ShapeLayer s;
    s.frame = {0, 0, 300, 3};
    s.path = {{10, 2}, {290, 2}};
    s.strokeColor = Color::lightGray();
    s.dashPattern = {5, 5};
    s.lineJoin = "round";
    dashed->addShapeLayer(s);
    root->addSubview(dashed);

    auto logout = std::make_shared<Button>(Rect{15, 505, 290, 40});
    logout->setBackgroundColor(Color::rgb(240, 80, 60));
    logout->setCornerRadius(5);
    logout->setTitle("退出登录");
    logout->setTitleColor(Color::white());
    root->addSubview(logout);

    // A toast over it all: the pill image behind white text.
    auto toast = label({90, 260, 140, 40}, "", 16, Color::clear());
    auto pill = std::make_shared<ImageView>(Rect{-20, -5, 180, 50});
    pill->setImage(imageNamed("pub_bj11"));
    pill->setCornerRadius(25);
    pill->setClipsToBounds(true);
    toast->addSubview(pill);
    auto text = label({0, 0, 140, 40}, "网络不给力，请稍后再试", 16, Color::white(), TextAlignment::Center);
    text->numberOfLines = 0;
    toast->addSubview(text);
    toast->setAlpha(0.9);
    root->addSubview(toast);

    auto empty = label({0, 481, 320, 19}, "这里暂时还没有订单哦", 14, light, TextAlignment::Center);
    root->addSubview(empty);
    root->layoutIfNeeded();
    return root;
}

void BM_RenderScreenToPng(benchmark::State& state) {
    auto screen = buildScreen();
    size_t bytes = 0;
    for (auto _ : state) {
        auto img = renderViewTree(*screen, {320, 568}, 2);
        auto png = encodePng(*img);
        bytes = png ? png->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["png_bytes"] = double(bytes);
}
BENCHMARK(BM_RenderScreenToPng)->Unit(benchmark::kMillisecond);

// The drawing alone, without the PNG encoding.
void BM_RenderScreen(benchmark::State& state) {
    auto screen = buildScreen();
    for (auto _ : state) {
        auto img = renderViewTree(*screen, {320, 568}, 2);
        benchmark::DoNotOptimize(img);
    }
}
BENCHMARK(BM_RenderScreen)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

using namespace plat;

// The screen's PNG written in one pass (encodePng) next to the way it was
// written before: libpng's simplified writer asked for the size first, which
// compresses the whole image twice.
void BM_EncodePngOnePass(benchmark::State& state) {
    auto img = renderViewTree(*buildScreen(), {320, 568}, 2);
    for (auto _ : state) benchmark::DoNotOptimize(encodePng(*img));
}
BENCHMARK(BM_EncodePngOnePass)->Unit(benchmark::kMillisecond);

void BM_EncodePngTwoPassBaseline(benchmark::State& state) {
    auto img = renderViewTree(*buildScreen(), {320, 568}, 2);
    for (auto _ : state) {
        png_image p;
        std::memset(&p, 0, sizeof p);
        p.version = PNG_IMAGE_VERSION;
        p.width = png_uint_32(img->pixelWidth());
        p.height = png_uint_32(img->pixelHeight());
        p.format = PNG_FORMAT_RGBA;
        p.flags = PNG_IMAGE_FLAG_FAST;
        png_alloc_size_t size = 0;
        png_image_write_get_memory_size(p, size, 0, img->rgba().data(), 0, nullptr);
        std::vector<uint8_t> out(size);
        png_image_write_to_memory(&p, out.data(), &size, 0, img->rgba().data(), 0, nullptr);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_EncodePngTwoPassBaseline)->Unit(benchmark::kMillisecond);

// A frame showing a full-screen picture (a welcome page) once its surface is
// made, as every frame after the first is, next to one where the picture is
// premultiplied again, as every frame was before.
ViewPtr pictureScreen(ImagePtr picture) {
    auto iv = std::make_shared<ImageView>(Rect{0, 0, 320, 568});
    iv->setImage(std::move(picture));
    iv->setContentMode(ContentMode::ScaleAspectFill);
    iv->setClipsToBounds(true);
    return iv;
}

void BM_RenderFullScreenPicture(benchmark::State& state) {
    auto screen = pictureScreen(imageNamed("welcome5s1"));
    for (auto _ : state) benchmark::DoNotOptimize(renderViewTree(*screen, {320, 568}, 2));
}
BENCHMARK(BM_RenderFullScreenPicture)->Unit(benchmark::kMillisecond);

void BM_RenderFullScreenPicturePremultipliedEachFrame(benchmark::State& state) {
    auto picture = imageNamed("welcome5s1");
    for (auto _ : state) {
        state.PauseTiming();
        auto screen = pictureScreen(picture->withName("copy"));  // a copy starts without a surface
        state.ResumeTiming();
        benchmark::DoNotOptimize(renderViewTree(*screen, {320, 568}, 2));
    }
}
BENCHMARK(BM_RenderFullScreenPicturePremultipliedEachFrame)->Unit(benchmark::kMillisecond);

}  // namespace

// The root screen's frame after the banner turns: drawn again only in the
// banner's rows into the kept frame, next to the same window redrawn whole,
// the two in turn after each turn. "ratio" is whole / incremental.
#include <chrono>

#include "discover/YTCycleBannerView.h"
#include "platform/ui/Window.h"

namespace {

using namespace plat;

struct BannerScreen {
    std::shared_ptr<Window> window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    std::shared_ptr<YTCycleBannerView> banner;
    size_t page = 0;
    BannerScreen() {
        auto screen = buildScreen();
        window->addSubview(screen);
        banner = std::make_shared<YTCycleBannerView>(Rect{0, 64, 320, 160}, std::vector<std::string>{"", ""},
                                                     "placeholder");
        banner->pictures()[0]->setImage(imageNamed("welcomeImg1"));
        banner->pictures()[1]->setImage(imageNamed("welcomeImg2"));
        screen->addSubview(banner);
        window->layoutIfNeeded();
    }
    void turn() { banner->showPage(page = (page + 1) % 2); }
};

void BM_BannerTurnIncrementalBesideWhole(benchmark::State& state) {
    BannerScreen s;
    FrameRenderer frame;
    frame.update(*s.window, 2);
    renderWindow(*s.window, 2);  // both sides start with the pictures' surfaces made
    using Clock = std::chrono::steady_clock;
    Clock::duration incremental{}, whole{};
    double damaged = 0;
    for (auto _ : state) {
        s.turn();
        auto t0 = Clock::now();
        frame.update(*s.window, 2);
        benchmark::DoNotOptimize(frame.rgba());
        auto t1 = Clock::now();
        auto img = renderWindow(*s.window, 2);
        benchmark::DoNotOptimize(img);
        auto t2 = Clock::now();
        incremental += t1 - t0;
        whole += t2 - t1;
        damaged = 0;
        for (const auto& r : frame.damage()) damaged += double(r.width) * r.height;
    }
    const double n = double(state.iterations());
    state.counters["incremental_ms"] = std::chrono::duration<double, std::milli>(incremental).count() / n;
    state.counters["whole_ms"] = std::chrono::duration<double, std::milli>(whole).count() / n;
    state.counters["ratio"] = std::chrono::duration<double>(whole).count() / std::chrono::duration<double>(incremental).count();
    state.counters["damaged_share"] = damaged / (640.0 * 1136.0);
}
BENCHMARK(BM_BannerTurnIncrementalBesideWhole)->Unit(benchmark::kMillisecond);

// A frame in which nothing changed: the walk that finds so, and nothing drawn.
void BM_UnchangedFrame(benchmark::State& state) {
    BannerScreen s;
    FrameRenderer frame;
    frame.update(*s.window, 2);
    for (auto _ : state) {
        frame.update(*s.window, 2);
        benchmark::DoNotOptimize(frame.damage().size());
    }
}
BENCHMARK(BM_UnchangedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
