#include "platform/ui/TextWarmup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextMeasure.h"
#include "support/TempDir.h"

namespace plat {
namespace {

using namespace std::string_literals;

struct Call {
    std::string text;
    Font font;
    double maxWidth;
    int lines;
    double spacing;
    bool wrap;
    bool operator==(const Call&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Call& c) {
    return o << "[" << c.text << "|" << c.font.family << " " << c.font.size << (c.font.bold ? " bold" : "") << "|"
             << c.maxWidth << " " << c.lines << " " << c.spacing << " " << c.wrap << "]";
}

// Hears every measure asked of it.
class Recorder : public TextMeasurer {
public:
    Size measure(std::string_view text, const Font& font, double maxWidth, int numberOfLines, double lineSpacing,
                 bool wordWrap) override {
        std::lock_guard lock(mu);
        calls.push_back({std::string(text), font, maxWidth, numberOfLines, lineSpacing, wordWrap});
        return {1, 1};
    }
    double lineHeight(const Font&) override { return 1; }
    std::mutex mu;
    std::vector<Call> calls;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class TextWarmupTest : public ::testing::Test {
protected:
    void TearDown() override {
        textwarmup::firstFrameDrawn();
        textwarmup::join();
        setTextMeasurer(nullptr);
    }
    testsupport::TempDir dir;
    std::string file() const { return dir.path() + "/warm"; }
};

const std::vector<Call> kCalls = {
    {"经典", Font::system(14), 280, 4, 0, true},
    {"tab\there\nnew line \\ back", Font::boldSystem(13.5), 0, 1, 2.25, false},
    {" 日本 东京 ", Font::named("Arial-BoldMT", 17), 0.1, 0, 0, true},
    {"😀 emoji and trailing blank ", Font{"Family\twith tab", 1.0 / 3, false}, 1e-3, 2, 0.3, true},
};

TEST_F(TextWarmupTest, WhatAFirstFrameMeasuredIsMeasuredAgainFromTheFile) {
    textwarmup::start(file(), 2);
    {
        PangoTextMeasurer pango;
        for (const Call& c : kCalls) pango.measure(c.text, c.font, c.maxWidth, c.lines, c.spacing, c.wrap);
        // Asked again: noted once.
        pango.measure(kCalls[0].text, kCalls[0].font, kCalls[0].maxWidth, kCalls[0].lines, kCalls[0].spacing,
                      kCalls[0].wrap);
    }
    textwarmup::firstFrameDrawn();
    // Noting ended with the first frame.
    PangoTextMeasurer().measure("after", Font::system(12), 0, 0, 0, true);

    auto recorder = std::make_shared<Recorder>();
    setTextMeasurer(recorder);
    textwarmup::replay(readFile(file()), 2);
    EXPECT_EQ(recorder->calls, kCalls);
}

TEST_F(TextWarmupTest, TheFileIsWrittenOnlyWhenTheListChanges) {
    auto noteFirstFrame = [&](const std::vector<std::string>& texts) {
        textwarmup::start(file(), 2);
        textwarmup::join();
        for (const auto& t : texts) textwarmup::noteDraw(t, Font::system(15));
        textwarmup::firstFrameDrawn();
    };
    setTextMeasurer(std::make_shared<Recorder>());
    noteFirstFrame({"一", "二"});
    const std::string first = readFile(file());
    ASSERT_NE(first.find("一"), std::string::npos);
    const ino_t written = inodeOf(file());

    noteFirstFrame({"一", "二"});
    EXPECT_EQ(inodeOf(file()), written) << "the same list is not written again";

    noteFirstFrame({"一", "三"});
    EXPECT_NE(inodeOf(file()), written);
    EXPECT_NE(readFile(file()).find("三"), std::string::npos);
    EXPECT_EQ(readFile(file()).find("二"), std::string::npos);
}

TEST_F(TextWarmupTest, WhatTheReplayAsksIsNotNotedAgain) {
    setTextMeasurer(std::make_shared<PangoTextMeasurer>());
    textwarmup::start(file(), 2);
    textwarmup::join();
    textwarmup::replay("text warm-up 1\nM\tSystem\t0x1p+4\t0\t0x0p+0\t0\t0x0p+0\t1\tstale\n"
                       "D\tSystem\t0x1p+4\t1\tstale 中文\n",
                       2);
    EXPECT_EQ(textwarmup::notedText(), "text warm-up 1\n");
}

TEST_F(TextWarmupTest, BrokenLinesAreSkippedAndTheRestReplayed) {
    auto recorder = std::make_shared<Recorder>();
    setTextMeasurer(recorder);
    const std::string good = "M\tSystem\t0x1p+4\t0\t0x1p+6\t2\t0x0p+0\t1\tgood\n";
    const std::vector<std::string> broken = {
        "",
        "M\n",
        "M\tSystem\n",
        "M\tSystem\tabc\t0\t0x0p+0\t0\t0x0p+0\t1\tbad size\n",
        "M\tSystem\t0x0p+0\t0\t0x0p+0\t0\t0x0p+0\t1\tzero size\n",
        "M\tSystem\tnan\t0\t0x0p+0\t0\t0x0p+0\t1\tnan size\n",
        "M\tSystem\t1e308\t0\t0x0p+0\t0\t0x0p+0\t1\thuge size\n",
        "M\tSystem\t0x1p+4\t2\t0x0p+0\t0\t0x0p+0\t1\tbold neither 0 nor 1\n",
        "M\tSystem\t0x1p+4\t0\t0x0p+0\t-1\t0x0p+0\t1\tnegative lines\n",
        "M\tSystem\t0x1p+4\t0\tinf\t0\t0x0p+0\t1\tinfinite width\n",
        "M\tSystem\t0x1p+4\t0\t0x0p+0\t0\t0x0p+0\t1\textra\tfield\n",
        "D\tSystem\t0x1p+4\t0\n",
        "X\tSystem\t0x1p+4\t0\ttext\n",
        "M\tSystem\t0x1p+4\t0\t0x0p+0\t0\t\0\t1\tnul\n"s,
    };
    for (const auto& b : broken) {
        recorder->calls.clear();
        textwarmup::replay("text warm-up 1\n" + b + good, 2);
        ASSERT_EQ(recorder->calls.size(), 1u) << b;
        EXPECT_EQ(recorder->calls[0], (Call{"good", Font::system(16), 64, 2, 0, true})) << b;
    }
    recorder->calls.clear();
    for (const std::string header : {"", "text warm-up 2\n", "garbage\n"}) textwarmup::replay(header + good, 2);
    textwarmup::replay("text warm-up 1", 2);
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(TextWarmupTest, DrawnTextIsNotedAndItsGlyphsRenderedOffTheMainThread) {
    // Noted by the renderer as it draws a label.
    textwarmup::start(file(), 2);
    auto root = std::make_shared<View>(Rect{0, 0, 200, 60});
    auto label = std::make_shared<Label>(Rect{0, 0, 200, 30});
    label->setText("东京经典一日游 ok");
    label->font = Font::boldSystem(18);
    root->addSubview(label);
    ASSERT_TRUE(renderViewTree(*root, {200, 60}, 2));
    textwarmup::firstFrameDrawn();
    const std::string noted = readFile(file());
    EXPECT_NE(noted.find("D\tSystem\t0x1.2p+4\t1\t东京经典一日游 ok\n"), std::string::npos) << noted;

    // Replayed on another thread, glyphs Pango has no face for included, while
    // this thread draws the same text.
    setTextMeasurer(std::make_shared<PangoTextMeasurer>());
    const std::string text = noted + "D\tSystem\t0x1p+4\t0\t\xF0\x9F\x98\x80 \xE2\x80\x8B tab\\tnew\\n\n";
    std::thread other([&] { textwarmup::replay(text, 2); });
    auto again = renderViewTree(*root, {200, 60}, 2);
    other.join();
    ASSERT_TRUE(again);
    auto fresh = renderViewTree(*root, {200, 60}, 2);
    EXPECT_EQ(again->rgba(), fresh->rgba());
}

}  // namespace
}  // namespace plat
