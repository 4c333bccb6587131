#include "platform/ui/TextWarmup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Crypto.h"
#include "platform/ui/Label.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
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
};

const std::vector<Call> kCalls = {
    {"经典", Font::system(14), 280, 4, 0, true},
    {"tab\there\nnew line \\ back", Font::boldSystem(13.5), 0, 1, 2.25, false},
    {" 日本 东京 ", Font::named("Arial-BoldMT", 17), 0.1, 0, 0, true},
    {"😀 emoji and trailing blank ", Font{"Family\twith tab", 1.0 / 3, false}, 1e-3, 2, 0.3, true},
};

Size measure(PangoTextMeasurer& m, const Call& c) { return m.measure(c.text, c.font, c.maxWidth, c.lines, c.spacing, c.wrap); }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

// The file with each line passed through edit (an empty result drops it).
std::string edited(const std::string& text, const std::function<std::string(const std::string&)>& edit) {
    std::vector<std::string> out;
    for (const auto& l : linesOf(text))
        if (auto e = edit(l); !e.empty()) out.push_back(e);
    return joined(out);
}

// The first measure's line with its width made 1024.
std::string withWrongWidth(const std::string& line) {
    const std::string first = "M\tSystem\t0x1.cp+3\t0\t0x1.18p+8\t4\t", text = "\t经典";
    if (line.rfind(first, 0) != 0 || line.size() < text.size() || line.compare(line.size() - text.size(), text.size(), text) != 0)
        return line;
    std::vector<std::string> f;
    std::stringstream in(line);
    for (std::string x; std::getline(in, x, '\t');) f.push_back(x);
    f[8] = "0x1p+10";
    std::string out;
    for (size_t i = 0; i < f.size(); ++i) out += (i ? "\t" : "") + f[i];
    return out;
}

std::vector<std::string> inkLines(const std::string& text);

class TextWarmupTest : public ::testing::Test {
protected:
    void TearDown() override {
        textwarmup::firstFrameDrawn();
        textwarmup::join();
    }
    std::string file() const { return dir.path() + "/warm"; }

    std::shared_ptr<View> labelTree() {
        auto root = std::make_shared<View>(Rect{0, 0, 200, 60});
        auto label = std::make_shared<Label>(Rect{0, 0, 200, 30});
        label->setText("东京经典一日游 ok");
        label->font = Font::boldSystem(18);
        root->addSubview(label);
        return root;
    }

    // A run whose first frame measures kCalls and draws a label.
    std::string firstRun() {
        PangoTextMeasurer m;
        textwarmup::start(file(), 2, &m, false);
        for (const Call& c : kCalls) measure(m, c);
        measure(m, kCalls[0]);  // asked again: noted once
        EXPECT_TRUE(renderViewTree(*labelTree(), {200, 60}, 2));
        textwarmup::firstFrameDrawn();
        return readFile(file());
    }

    testsupport::TempDir dir;
};

TEST_F(TextWarmupTest, TheFirstFrameIsNotedWithItsMeasuresTheirFilesAndItsText) {
    const mode_t mask = ::umask(022);
    const std::string noted = firstRun();
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the texts the screens showed are the user's";
    PangoTextMeasurer fresh;
    const auto lines = linesOf(noted);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "text warm-up 2");
    EXPECT_EQ(lines[1].rfind("V\tpango ", 0), 0u) << lines[1];
    EXPECT_GT(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("F\t/", 0) == 0; }), 3);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l[0] == 'M'; }), 4);
    // Each measure with what it measured.
    char size[64];
    const Size s = measure(fresh, kCalls[0]);
    std::snprintf(size, sizeof size, "\t%a\t%a\t经典\n", s.width, s.height);
    EXPECT_NE(noted.find("M\tSystem\t0x1.cp+3\t0\t0x1.18p+8\t4\t0x0p+0\t1"s + size), std::string::npos) << noted;
    EXPECT_NE(noted.find("\ttab\\there\\nnew line \\\\ back\n"), std::string::npos);
    EXPECT_NE(noted.find("M\tFamily\\twith tab\t"), std::string::npos);
    EXPECT_NE(noted.find("D\tSystem\t0x1.2p+4\t1\t东京经典一日游 ok\n"), std::string::npos);
    // Nothing after the first frame.
    measure(fresh, {"later", Font::system(12), 0, 0, 0, true});
    EXPECT_EQ(readFile(file()), noted);
}

// An attributed text is laid out every time (it has no ink); its runs'
// fonts are noted, so the next run's warm-up loads them.
TEST_F(TextWarmupTest, AnAttributedTextsRunsAreNotedForTheWarmUp) {
    auto root = std::make_shared<View>(Rect{0, 0, 200, 40});
    auto price = std::make_shared<Label>(Rect{0, 0, 200, 40});
    AttributedString a("￥1200.00起");
    a.addFont(0, 5, Font::boldSystem(20)).addFont(5, 4, Font::system(12)).addColor(0, 9, Color{1, 0.4, 0, 1});
    price->setAttributedText(a);
    price->font = Font::system(15);
    root->addSubview(price);
    PangoTextMeasurer m;
    textwarmup::start(file(), 2, &m, false);
    ASSERT_TRUE(renderViewTree(*root, {200, 40}, 2));
    textwarmup::firstFrameDrawn();
    const std::string noted = readFile(file());
    EXPECT_NE(noted.find("D\tSystem\t0x1.4p+4\t1\t￥1200\n"), std::string::npos) << noted;
    EXPECT_NE(noted.find("D\tSystem\t0x1.8p+3\t0\t.00起\n"), std::string::npos) << noted;
    EXPECT_NE(noted.find("D\tSystem\t0x1.ep+3\t0\t￥1200.00起\n"), std::string::npos) << noted;
    EXPECT_TRUE(inkLines(noted).empty());
}

TEST_F(TextWarmupTest, TheSameFirstFrameLeavesTheFileAsItIs) {
    firstRun();
    const ino_t written = inodeOf(file());
    PangoTextMeasurer m;
    textwarmup::start(file(), 2, &m, false);
    ASSERT_TRUE(textwarmup::answerLastMeasures());
    for (const Call& c : kCalls) measure(m, c);
    ASSERT_TRUE(renderViewTree(*labelTree(), {200, 60}, 2));
    textwarmup::firstFrameDrawn();
    EXPECT_EQ(inodeOf(file()), written);

    // Another frame: written again.
    textwarmup::start(file(), 2, &m, false);
    measure(m, kCalls[1]);
    textwarmup::firstFrameDrawn();
    EXPECT_NE(inodeOf(file()), written);
    EXPECT_EQ(readFile(file()).find("经典"), std::string::npos);
}

TEST_F(TextWarmupTest, TheLastRunsMeasuresAreAnsweredThenCheckedAndAWrongOneCorrected) {
    const std::string noted = firstRun();
    const Size right = measure(*std::make_unique<PangoTextMeasurer>(), kCalls[0]);
    writeFile(file(), edited(noted, withWrongWidth));

    PangoTextMeasurer m;
    textwarmup::start(file(), 2, &m, false);
    ASSERT_TRUE(textwarmup::answerLastMeasures());
    EXPECT_TRUE(textwarmup::answeredFromFile());
    // Answered from the file, not measured.
    EXPECT_EQ(measure(m, kCalls[0]).width, 1024);
    EXPECT_EQ(measure(m, kCalls[1]).width, measure(*std::make_unique<PangoTextMeasurer>(), kCalls[1]).width);
    textwarmup::drawLastText(2);
    EXPECT_FALSE(textwarmup::checkLastMeasures());
    EXPECT_EQ(measure(m, kCalls[0]).width, right.width);
    EXPECT_EQ(measure(m, kCalls[0]).height, right.height);
    // The list is dropped, and this run's (with the wrong answer in it) not written.
    EXPECT_FALSE(std::ifstream(file()).good());
    textwarmup::firstFrameDrawn();
    EXPECT_FALSE(std::ifstream(file()).good());
}

TEST_F(TextWarmupTest, AnyChangeToWhatMeasuresDependOnMeansMeasuringAfresh) {
    const std::string noted = edited(firstRun(), withWrongWidth);
    const Size right = measure(*std::make_unique<PangoTextMeasurer>(), kCalls[0]);
    bool firstFile = true;
    const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> changes = {
        {"a file's size or time", [&](const std::string& l) {
             if (l.rfind("F\t", 0) != 0 || !firstFile) return l;
             firstFile = false;
             return l.substr(0, l.rfind('\t')) + "\t1:2:3:4.000000005";
         }},
        {"a file gone", [&](const std::string& l) {
             return l.rfind("F\t", 0) == 0 && l.find("libpango") != std::string::npos ? "F\t/no/such/libpango.so\t1:2:3:4.5"s : l;
         }},
        {"the versions and settings", [](const std::string& l) { return l.rfind("V\t", 0) == 0 ? l + " X=1" : l; }},
        {"no files", [](const std::string& l) { return l.rfind("F\t", 0) == 0 ? ""s : l; }},
        {"an older file", [](const std::string& l) { return l == "text warm-up 2" ? "text warm-up 1"s : l; }},
    };
    for (const auto& [what, change] : changes) {
        firstFile = true;
        writeFile(file(), edited(noted, change));
        PangoTextMeasurer m;
        textwarmup::start(file(), 2, &m, false);
        EXPECT_FALSE(textwarmup::answerLastMeasures()) << what;
        EXPECT_FALSE(textwarmup::answeredFromFile()) << what;
        textwarmup::measureLastList();
        EXPECT_EQ(measure(m, kCalls[0]).width, right.width) << what;
        textwarmup::firstFrameDrawn();
    }
}

TEST_F(TextWarmupTest, BrokenLinesAreSkipped) {
    const std::string noted = firstRun();
    std::string fingerprint;
    for (const auto& l : linesOf(noted))
        if (l[0] == 'V' || l[0] == 'F' || l.rfind("text", 0) == 0) fingerprint += l + "\n";
    const std::string good = "M\tSystem\t0x1p+4\t0\t0x1p+6\t2\t0x0p+0\t1\t0x1.8p+3\t0x1.4p+4\tgood\n";
    const std::vector<std::string> broken = {
        "",
        "M\n",
        "M\tSystem\n",
        "M\tSystem\tabc\t0\t0x0p+0\t0\t0x0p+0\t1\t0x1p+0\t0x1p+0\tbad size\n",
        "M\tSystem\t0x0p+0\t0\t0x0p+0\t0\t0x0p+0\t1\t0x1p+0\t0x1p+0\tzero size\n",
        "M\tSystem\tnan\t0\t0x0p+0\t0\t0x0p+0\t1\t0x1p+0\t0x1p+0\tnan size\n",
        "M\tSystem\t1e308\t0\t0x0p+0\t0\t0x0p+0\t1\t0x1p+0\t0x1p+0\thuge size\n",
        "M\tSystem\t0x1p+4\t2\t0x0p+0\t0\t0x0p+0\t1\t0x1p+0\t0x1p+0\tbold neither\n",
        "M\tSystem\t0x1p+4\t0\t0x0p+0\t-1\t0x0p+0\t1\t0x1p+0\t0x1p+0\tnegative lines\n",
        "M\tSystem\t0x1p+4\t0\t0x0p+0\t1.5\t0x0p+0\t1\t0x1p+0\t0x1p+0\thalf a line\n",
        "M\tSystem\t0x1p+4\t0\tinf\t0\t0x0p+0\t1\t0x1p+0\t0x1p+0\tinfinite width\n",
        "M\tSystem\t0x1p+4\t0\t0x0p+0\t0\t0x0p+0\t1\t-0x1p+0\t0x1p+0\tnegative result\n",
        "M\tSystem\t0x1p+4\t0\t0x0p+0\t0\t0x0p+0\t1\t0x1p+0\t0x1p+0\textra\tfield\n",
        "M\tSystem\t0x1p+4\t0\t0x0p+0\t0\t\0\t1\t0x1p+0\t0x1p+0\tnul\n"s,
        "D\tSystem\t0x1p+4\t0\n",
        "X\tSystem\t0x1p+4\t0\ttext\n",
        "F\n",
        "\xff\xfe garbage\n",
    };
    for (const auto& b : broken) {
        writeFile(file(), fingerprint + b + good);
        PangoTextMeasurer m;
        textwarmup::start(file(), 2, &m, false);
        ASSERT_TRUE(textwarmup::answerLastMeasures()) << b;
        const Size s = m.measure("good", Font::system(16), 64, 2, 0, true);
        EXPECT_EQ(s.width, 12) << b;
        EXPECT_EQ(s.height, 20) << b;
        textwarmup::drawLastText(2);
        textwarmup::firstFrameDrawn();
    }
    // Inks: a two by two ink of a box is taken; one that does not fit its
    // frame, its size or its bytes is not.
    const std::string request = "I\tSystem\t0x1p+4\t0\t0x0p+0\t0x0p+0\t0x1p+6\t0x1p+4\t1\t1\t4\t0\t0\t0x0p+0\t"
                                "0x1p+1\t0x0p+0\t0x0p+0\t0x1p+1\t0x0p+0\t0x0p+0\t";
    const std::vector<std::pair<std::string, bool>> inks = {
        {request + "640\t1136\tink\t0x1p+4\t3\t5\t2\t2\tAAAAAA==\n", true},
        {request + "640\t1136\tink\t0x1p+4\t3\t5\t0\t0\t\n", true},
        {request + "640\t1136\tink\t0x1p+4\t3\t5\t3\t2\tAAAAAA==\n", false},
        {request + "640\t1136\tink\t0x1p+4\t639\t5\t2\t2\tAAAAAA==\n", false},
        {request + "640\t1136\tink\t0x1p+4\t3\t5\t2\t2\t!!!!\n", false},
        {request + "0\t1136\tink\t0x1p+4\t0\t0\t0\t0\t\n", false},
        {request + "640\t1136\tink\t0x1p+4\t3\t5\t0\t2\t\n", false},
        {request + "640\t1136\t\t0x1p+4\t3\t5\t2\t2\tAAAAAA==\n", false},
        {request + "640\t1136\tink\tnan\t3\t5\t2\t2\tAAAAAA==\n", false},
        {"I\tSystem\t0x1p+4\t0\n", false},
    };
    for (const auto& [line, taken] : inks) {
        writeFile(file(), fingerprint + line + good);
        PangoTextMeasurer m;
        textwarmup::start(file(), 2, &m, false);
        ASSERT_TRUE(textwarmup::answerLastMeasures()) << line;
        EXPECT_EQ(textwarmup::hasInks(), taken) << line;
        EXPECT_EQ(m.measure("good", Font::system(16), 64, 2, 0, true).width, 12) << line;
        textwarmup::firstFrameDrawn();
    }
    for (const std::string text : {""s, "garbage\n"s, "text warm-up 2"s, std::string(1 << 20, 'M')}) {
        writeFile(file(), text);
        PangoTextMeasurer m;
        textwarmup::start(file(), 2, &m, false);
        EXPECT_FALSE(textwarmup::answerLastMeasures());
        textwarmup::firstFrameDrawn();
    }
}

TEST_F(TextWarmupTest, TheThreadWarmsWhileTheMainThreadDrawsAndNotesNothingOfItsOwn) {
    const std::string noted = firstRun();
    auto root = labelTree();
    const auto fresh = renderViewTree(*root, {200, 60}, 2);
    for (bool answered : {true, false}) {
        writeFile(file(), answered ? noted : edited(noted, [](const std::string& l) { return l[0] == 'F' ? ""s : l; }));
        PangoTextMeasurer m;
        textwarmup::start(file(), 2, &m, true);
        // Measured and drawn here meanwhile; glyphs Pango has no face for are skipped there.
        for (const Call& c : kCalls) measure(m, c);
        auto drawn = renderViewTree(*root, {200, 60}, 2);
        textwarmup::join();
        EXPECT_EQ(textwarmup::answeredFromFile(), answered);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->rgba(), fresh->rgba());
        // What this thread measured and drew is noted; the other's list adds nothing.
        const std::string now = textwarmup::notedText();
        auto measures = [](const std::string& t) {
            const auto lines = linesOf(t);
            return std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("M\t", 0) == 0; });
        };
        EXPECT_EQ(measures(now), measures(noted));
        textwarmup::firstFrameDrawn();
    }
}

// Plain text boxes of every kind a frame draws, each on a background of its
// own: placed at fractions of a pixel, aligned, wrapped, cut, shrunk,
// translucent, in a translucent group, turned, clipped by rounded corners,
// blanks only.
std::shared_ptr<View> inkTree() {
    auto root = std::make_shared<View>(Rect{0, 0, 320, 330});
    root->setBackgroundColor(Color::white());
    const std::string longText = "东京经典一日游 一天走遍最有代表性的景点，适合第一次来的你。Tokyo day trip";
    struct Case {
        Rect frame;
        std::string text;
        std::function<void(Label&, View& holder)> set;
    };
    const std::vector<Case> cases = {
        {{10.25, 3.75, 140, 20}, "精选 feature", [](Label& l, View&) { l.font = Font::system(15); }},
        {{160.5, 3, 150, 20}, "筛选", [](Label& l, View&) { l.textAlignment = TextAlignment::Right; l.textColor = Color{0, 0.48, 1, 1}; }},
        {{10, 28.3, 300, 20}, "1天 ¥1200.00起", [](Label& l, View&) { l.textAlignment = TextAlignment::Center; l.font = Font::boldSystem(17); }},
        {{10, 52, 300, 44}, longText, [](Label& l, View&) { l.numberOfLines = 0; l.lineBreakMode = LineBreakMode::WordWrap; l.font = Font::system(13); }},
        {{10, 100, 120, 18}, longText, [](Label& l, View&) { l.font = Font::system(14); }},
        {{140, 100, 170, 18}, longText, [](Label& l, View&) { l.lineBreakMode = LineBreakMode::TruncateMiddle; }},
        {{10, 122, 90, 20}, "日本 东京 Tokyo", [](Label& l, View&) { l.adjustsFontSizeToFitWidth = true; l.minimumScaleFactor = 0.5; }},
        {{110, 122, 200, 20}, "王小九", [](Label& l, View&) { l.textColor = Color{0.2, 0.1, 0.6, 0.45}; }},
        {{10, 148, 300, 22}, "经典 地标 拍照", [](Label& l, View& holder) { holder.setAlpha(0.6); l.textColor = Color{0.9, 0.3, 0.1, 1}; }},
        {{40, 180, 240, 24}, "一天走遍 turned", [](Label& l, View& holder) { holder.setTransform(AffineTransform::rotation(0.2)); l.font = Font::system(16); }},
        {{10, 220, 150, 30}, longText, [](Label& l, View& holder) {
             holder.setClipsToBounds(true);
             holder.setCornerRadius(9);
             l.font = Font::boldSystem(20);
         }},
        {{170, 220, 140, 30}, "   ", [](Label&, View&) {}},
        {{10.5, 260.5, 300, 60}, longText + " " + longText, [](Label& l, View&) {
             l.numberOfLines = 3;
             l.lineBreakMode = LineBreakMode::CharWrap;
             l.textAlignment = TextAlignment::Justified;
         }},
    };
    for (const Case& c : cases) {
        auto holder = std::make_shared<View>(c.frame);
        holder->setBackgroundColor(Color{0.93, 0.95, 0.9, 1});
        auto label = std::make_shared<Label>(Rect{0, 0, c.frame.width(), c.frame.height()});
        label->setText(c.text);
        c.set(*label, *holder);
        holder->addSubview(label);
        root->addSubview(holder);
    }
    return root;
}

std::vector<std::string> inkLines(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& l : linesOf(text))
        if (l.rfind("I\t", 0) == 0) out.push_back(l);
    return out;
}

// Each ink's coverage turned over (255 - a): drawn, it shows at once.
std::string withInksTurnedOver(const std::string& line) {
    if (line.rfind("I\t", 0) != 0) return line;
    const size_t tab = line.rfind('\t');
    auto bytes = base64Decode(line.substr(tab + 1));
    if (!bytes) return line;
    for (char& c : *bytes) c = char(255 - uint8_t(c));
    return line.substr(0, tab + 1) + base64Encode(*bytes);
}

TEST_F(TextWarmupTest, TextIsDrawnFromTheLastRunsInksPixelForPixelAsPangoDrawsIt) {
    auto root = inkTree();
    for (double scale : {2.0, 3.0}) {
        SCOPED_TRACE(scale);
        std::remove(file().c_str());
        PangoTextMeasurer m;
        // A run that lays everything out, and notes each text box's ink.
        textwarmup::start(file(), scale, &m, false);
        const auto laidOut = renderViewTree(*root, {320, 330}, scale);
        textwarmup::firstFrameDrawn();
        ASSERT_TRUE(laidOut);
        const std::string noted = readFile(file());
        // Every plain box has its ink (the blanks' is empty).
        EXPECT_EQ(inkLines(noted).size(), 13u);

        // The next: drawn from the inks, the same pixels; and nothing to write.
        textwarmup::start(file(), scale, &m, false);
        ASSERT_TRUE(textwarmup::answerLastMeasures());
        EXPECT_TRUE(textwarmup::hasInks());
        const ino_t written = inodeOf(file());
        const auto inked = renderViewTree(*root, {320, 330}, scale);
        ASSERT_TRUE(inked);
        EXPECT_EQ(inked->rgba(), laidOut->rgba());
        EXPECT_TRUE(textwarmup::checkLastInks());
        textwarmup::firstFrameDrawn();
        EXPECT_EQ(inodeOf(file()), written);

        // Inks that differ are drawn as they are, so each box shows it came
        // from its ink; the check finds them, and text is laid out again.
        writeFile(file(), edited(noted, withInksTurnedOver));
        textwarmup::start(file(), scale, &m, false);
        ASSERT_TRUE(textwarmup::answerLastMeasures());
        const uint64_t generation = textwarmup::inkGeneration();
        const auto wrong = renderViewTree(*root, {320, 330}, scale);
        ASSERT_TRUE(wrong);
        const int w = laidOut->pixelWidth();
        for (const auto& holder : root->subviews()) {
            if (static_cast<const Label&>(*holder->subviews()[0]).text() == "   ") continue;
            const Rect f = holder->frame();
            size_t differing = 0;
            for (int y = int(f.minY() * scale) + 1; y < int(f.maxY() * scale) - 1; ++y)
                for (int x = std::max(0, int(f.minX() * scale)); x < std::min(w, int(f.maxX() * scale)); ++x)
                    differing += std::memcmp(&inked->rgba()[(size_t(y) * w + x) * 4], &wrong->rgba()[(size_t(y) * w + x) * 4], 4) != 0;
            EXPECT_GT(differing, 0u) << static_cast<const Label&>(*holder->subviews()[0]).text();
        }
        EXPECT_FALSE(textwarmup::checkLastInks());
        EXPECT_FALSE(textwarmup::hasInks());
        EXPECT_GT(textwarmup::inkGeneration(), generation);
        EXPECT_FALSE(std::ifstream(file()).good());
        const auto again = renderViewTree(*root, {320, 330}, scale);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->rgba(), laidOut->rgba());
        textwarmup::firstFrameDrawn();
        EXPECT_FALSE(std::ifstream(file()).good());
    }
}

// A run without the Pango measurer still draws from the inks; there are no
// measures to answer or check.
TEST_F(TextWarmupTest, WithoutAMeasurerTheInksStillCome) {
    auto root = inkTree();
    textwarmup::start(file(), 2, nullptr, false);
    const auto laidOut = renderViewTree(*root, {320, 330}, 2);
    textwarmup::firstFrameDrawn();
    textwarmup::start(file(), 2, nullptr, false);
    ASSERT_TRUE(textwarmup::answerLastMeasures());
    EXPECT_TRUE(textwarmup::hasInks());
    const auto inked = renderViewTree(*root, {320, 330}, 2);
    ASSERT_TRUE(laidOut && inked);
    EXPECT_EQ(inked->rgba(), laidOut->rgba());
    EXPECT_TRUE(textwarmup::checkLastInks());
    EXPECT_TRUE(textwarmup::checkLastMeasures());
    textwarmup::firstFrameDrawn();
}

// A window's kept frame drawn with inks later found wrong is drawn again
// whole with the text laid out.
TEST_F(TextWarmupTest, AKeptFrameWithInksFoundWrongIsDrawnAgainWhole) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 330});
    window->addSubview(inkTree());
    PangoTextMeasurer m;
    textwarmup::start(file(), 2, &m, false);
    const auto laidOut = renderWindow(*window, 2);
    textwarmup::firstFrameDrawn();
    ASSERT_TRUE(laidOut);
    writeFile(file(), edited(readFile(file()), withInksTurnedOver));

    textwarmup::start(file(), 2, &m, false);
    ASSERT_TRUE(textwarmup::answerLastMeasures());
    FrameRenderer frame;
    ASSERT_TRUE(frame.update(*window, 2));
    ASSERT_TRUE(frame.image());
    EXPECT_NE(frame.image()->rgba(), laidOut->rgba());
    ASSERT_TRUE(frame.update(*window, 2));
    EXPECT_TRUE(frame.damage().empty());  // nothing changed
    EXPECT_FALSE(textwarmup::checkLastInks());
    ASSERT_TRUE(frame.update(*window, 2));
    ASSERT_EQ(frame.damage().size(), 1u);
    EXPECT_EQ(frame.damage()[0], (PixelRect{0, 0, 640, 660}));
    EXPECT_EQ(frame.image()->rgba(), laidOut->rgba());
    textwarmup::firstFrameDrawn();
}

}  // namespace
}  // namespace plat
