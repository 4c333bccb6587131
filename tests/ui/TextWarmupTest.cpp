/*
 * Checks the list of measured and drawn texts that one run writes to disk at its first frame and
 * the next run uses to warm up its text. Most tests take the same path: textwarmup::start opens a
 * run on a file, measuring and rendering fill the list, and firstFrameDrawn ends the noting and
 * settles what the file holds. They then edit or replace that file, start again and look at
 * listHolds, warmed and the file itself. The textwarmup functions share one state for the whole
 * process, so each run must be started before its frame and ended before the next, and a started
 * thread joined before its count is read.
 */
#include "platform/ui/TextWarmup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/PangoTextMeasurer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "support/TempDir.h"

namespace plat {
namespace {

using namespace std::string_literals;

// The arguments of one measure call, kept as data so that a test can ask the same questions in a
// later run and expect the same list.
struct Call {
    std::string text;
    Font font;
    double maxWidth;
    int lines;
    double spacing;
    bool wrap;
};

// Chosen to be hard to write as one line of text: a tab, a line break and a backslash inside the
// text, a tab in a family name, blanks at either end, and numbers such as 1.0 / 3 and 0.1 that a
// short decimal form would not bring back exactly.
const std::vector<Call> kCalls = {
    {"经典", Font::system(14), 280, 4, 0, true},
    {"tab\there\nnew line \\ back", Font::boldSystem(13.5), 0, 1, 2.25, false},
    {" 日本 东京 ", Font::named("Arial-BoldMT", 17), 0.1, 0, 0, true},
    {"😀 emoji and trailing blank ", Font{"Family\twith tab", 1.0 / 3, false}, 1e-3, 2, 0.3, true},
};

Size measure(PangoTextMeasurer& m, const Call& c) { return m.measure(c.text, c.font, c.maxWidth, c.lines, c.spacing, c.wrap); }

// A missing or unreadable file gives an empty string, so a caller that expects content fails on
// its own comparison.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the content but keeps the inode and mode of a file already there, and writes through a
// link. The stream is a temporary, so the text is flushed and the file closed before the function
// returns.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Tells a file put in place of the old one from a file left alone, even when the content is equal.
// Gives 0 when there is nothing at the path.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A last line without a line break still counts, and an empty line comes back as an empty string,
// for which l[0] is the nul character and matches no kind of line.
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

// Uses lstat, so a link reports itself and not what it points to. The result carries the file type
// as well as the permissions, which is why callers mask it with 07777 or ask S_ISREG; 0 means
// nothing is there.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// The file's V line with the program's file said to be another one's.
std::string withAnotherBuild(const std::string& line) {
    // Swaps only the word after the program's path: "V, tab, program /a/b 9:9 pango x" becomes "V,
    // tab, program /a/b 1:2:3:4.000000005 pango x". The path is taken to end at its first blank.
    // Lines of another form come back unchanged.
    if (line.rfind("V\tprogram /", 0) != 0) return line;
    const size_t stat = line.find(' ', line.find('/'));
    const size_t end = line.find(' ', stat + 1);
    if (stat == std::string::npos || end == std::string::npos) return line;
    return line.substr(0, stat + 1) + "1:2:3:4.000000005" + line.substr(end);
}

class TextWarmupTest : public ::testing::Test {
protected:
    // Also runs after a failed ASSERT has left a test halfway, so a frame still open does not leak
    // into the next test. The join comes before the fixture's members are destroyed, the temporary
    // folder among them.
    void TearDown() override {
        textwarmup::firstFrameDrawn();
        textwarmup::join();
    }
    std::string file() const { return dir.path() + "/warm"; }

    // One label only, so a frame that draws it adds a single D line to the list.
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
        // The last argument says whether a thread does the warming. With false, nothing is warmed
        // until the test itself calls measureLastList and drawLastText.
        textwarmup::start(file(), 2, &m, false);
        for (const Call& c : kCalls) measure(m, c);
        measure(m, kCalls[0]);  // asked again: noted once
        // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot be
        // used in a function that returns a string.
        EXPECT_TRUE(renderViewTree(*labelTree(), {200, 60}, 2));
        // The file is complete when this returns, so it can be read on the next line without a
        // join.
        textwarmup::firstFrameDrawn();
        return readFile(file());
    }

    testsupport::TempDir dir;
};

TEST_F(TextWarmupTest, TheFirstFrameIsNotedWithItsMeasuresTheirFilesAndItsText) {
    const std::string noted = firstRun();
    const auto lines = linesOf(noted);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "text warm-up 3");
    // The program itself comes first among what the list depends on.
    char exe[4096];
    // readlink adds no closing nul, so the path is built from its returned length.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // The blank after the path makes the match cover the whole path and not just the start of a
    // longer one.
    EXPECT_EQ(lines[1].rfind("V\tprogram " + std::string(exe, size_t(n)) + " ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" pango "), std::string::npos) << lines[1];
    EXPECT_GT(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("F\t/", 0) == 0; }), 3);
    // Five calls were made but four lines are expected, because the repeated one is noted once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l[0] == 'M'; }), 4);
    // What was measured, not what it measured: the next run measures it afresh.
    EXPECT_NE(noted.find("\nM\tSystem\t0x1.cp+3\t0\t0x1.18p+8\t4\t0x0p+0\t1\t经典\n"), std::string::npos) << noted;
    // Tabs separate the fields and line breaks the entries, so both are escaped inside a text, and
    // the backslash too, to keep the escapes unambiguous.
    EXPECT_NE(noted.find("\ttab\\there\\nnew line \\\\ back\n"), std::string::npos);
    EXPECT_NE(noted.find("M\tFamily\\twith tab\t"), std::string::npos);
    // A D line holds the family, the size, bold and the text. Sizes are hexadecimal floats, which
    // keep every bit: 18 is 1.125 times 16, so 0x1.2p+4.
    EXPECT_NE(noted.find("D\tSystem\t0x1.2p+4\t1\t东京经典一日游 ok\n"), std::string::npos);
    // Nothing after the first frame.
    PangoTextMeasurer fresh;
    measure(fresh, {"later", Font::system(12), 0, 0, 0, true});
    EXPECT_EQ(readFile(file()), noted);
}

// It holds the first frame's texts, which can be the user's: owner-only,
// also in place of a file an older run left readable by others.
TEST_F(TextWarmupTest, TheFileIsTheOwnersOnly) {
    // Under this mask a file created in the ordinary way would end up 0644, so finding 0600 shows
    // that the mode is set on purpose.
    const mode_t mask = ::umask(022);
    firstRun();
    EXPECT_EQ(modeOf(file()) & 07777, 0600u);
    // The content must differ from the list about to be noted: an equal list would leave the file,
    // and its mode, untouched.
    writeFile(file(), "text warm-up 1\n");
    ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
    firstRun();
    EXPECT_TRUE(S_ISREG(modeOf(file())));
    EXPECT_EQ(modeOf(file()) & 07777, 0600u);
    ::umask(mask);
}

// An attributed text's runs' fonts are noted, so the next run's warm-up
// loads them.
TEST_F(TextWarmupTest, AnAttributedTextsRunsAreNotedForTheWarmUp) {
    auto root = std::make_shared<View>(Rect{0, 0, 200, 40});
    auto price = std::make_shared<Label>(Rect{0, 0, 200, 40});
    AttributedString a("￥1200.00起");
    // Ranges count characters, not bytes: "￥1200" is 5 although its first sign takes three bytes
    // in UTF-8, and ".00起" is the other 4 of 9.
    a.addFont(0, 5, Font::boldSystem(20)).addFont(5, 4, Font::system(12)).addColor(0, 9, Color{1, 0.4, 0, 1});
    price->setAttributedText(a);
    // A size that neither run has, so the line for the whole text in the label's own font can be
    // told from the lines of the runs.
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
}

TEST_F(TextWarmupTest, TheSameFirstFrameLeavesTheFileAsItIs) {
    firstRun();
    // A rewrite puts a new file at the path, so an unchanged inode means that nothing was written.
    const ino_t written = inodeOf(file());
    PangoTextMeasurer m;
    textwarmup::start(file(), 2, &m, false);
    ASSERT_TRUE(textwarmup::listHolds());
    for (const Call& c : kCalls) measure(m, c);
    ASSERT_TRUE(renderViewTree(*labelTree(), {200, 60}, 2));
    textwarmup::firstFrameDrawn();
    EXPECT_EQ(inodeOf(file()), written);

    // Another frame: written again.
    textwarmup::start(file(), 2, &m, false);
    // Only this call is measured and no label is drawn, so "经典" must vanish: the new list replaces
    // the old one and is not added to it.
    measure(m, kCalls[1]);
    textwarmup::firstFrameDrawn();
    EXPECT_NE(inodeOf(file()), written);
    EXPECT_EQ(readFile(file()).find("经典"), std::string::npos);
}

// A list is warmed only while the program, the fonts, their configuration
// and the text libraries are those of the run that wrote it; otherwise
// nothing of it is used, and this run's list takes its place.
TEST_F(TextWarmupTest, AListIsUsedOnlyWhileWhatItDependsOnHolds) {
    const std::string noted = firstRun();
    {
        PangoTextMeasurer m;
        textwarmup::start(file(), 2, &m, false);
        ASSERT_TRUE(textwarmup::listHolds());
        textwarmup::measureLastList();
        textwarmup::drawLastText(2);
        EXPECT_EQ(textwarmup::warmed(), 5u);  // 4 measures, 1 drawn text
        // What this frame leaves in the file does not matter, as each case below writes its own
        // from the saved text.
        textwarmup::firstFrameDrawn();
    }
    // Limits the change to a single F line, as one altered file among many must be enough to
    // reject the list. The edits capture it by reference, and it is set again before each case.
    bool firstFile = true;
    const std::vector<std::pair<const char*, std::function<std::string(const std::string&)>>> changes = {
        {"another build of the program", withAnotherBuild},
        {"another program", [](const std::string& l) {
             // The path starts at index 10, after V, a tab, "program" and a blank, so the search
             // from there finds the blank that ends it. All after the path stays as it was.
             return l.rfind("V\tprogram /", 0) == 0 ? "V\tprogram /opt/other/guideapp" + l.substr(l.find(' ', 10)) : l;
         }},
        {"a file's size or time", [&](const std::string& l) {
             if (l.rfind("F\t", 0) != 0 || !firstFile) return l;
             firstFile = false;
             // Cuts at the last tab, so the path stays and only what was recorded about the file
             // changes.
             return l.substr(0, l.rfind('\t')) + "\t1:2:3:4.000000005";
         }},
        {"a file gone", [&](const std::string& l) {
             return l.rfind("F\t", 0) == 0 && l.find("libpango") != std::string::npos ? "F\t/no/such/libpango.so\t1:2:3:4.5"s : l;
         }},
        {"the versions and settings", [](const std::string& l) { return l.rfind("V\t", 0) == 0 ? l + " X=1" : l; }},
        {"no files", [](const std::string& l) { return l.rfind("F\t", 0) == 0 ? ""s : l; }},
        {"an older file", [](const std::string& l) { return l == "text warm-up 3" ? "text warm-up 2"s : l; }},
    };
    for (const auto& [what, change] : changes) {
        firstFile = true;
        const std::string changed = edited(noted, change);
        // An edit that matched no line would leave a valid list and test nothing.
        ASSERT_NE(changed, noted) << what;
        writeFile(file(), changed);
        PangoTextMeasurer m;
        textwarmup::start(file(), 2, &m, false);
        EXPECT_FALSE(textwarmup::listHolds()) << what;
        textwarmup::measureLastList();
        textwarmup::drawLastText(2);
        EXPECT_EQ(textwarmup::warmed(), 0u) << what;
        for (const Call& c : kCalls) measure(m, c);
        ASSERT_TRUE(renderViewTree(*labelTree(), {200, 60}, 2));
        textwarmup::firstFrameDrawn();
        // The file is back to the first run's text, fingerprint lines included, so none of the
        // altered lines were carried over.
        EXPECT_EQ(readFile(file()), noted) << what;
    }
}

// Something other than a regular file at the file's path is not read
// through (a link) nor waited on, and a regular file takes its place.
TEST_F(TextWarmupTest, OnlyARegularFileIsRead) {
    const std::string noted = firstRun();
    const std::string elsewhere = dir.path() + "/elsewhere";
    // A valid list, so that reading through the link would make listHolds true; its being false
    // shows that the link itself was refused.
    writeFile(elsewhere, noted);
    // symlink fails when the path already exists.
    std::remove(file().c_str());
    ASSERT_EQ(::symlink(elsewhere.c_str(), file().c_str()), 0);
    PangoTextMeasurer m;
    textwarmup::start(file(), 2, &m, true);
    // Waits for the thread, so that the count of 0 below is final and not just early.
    textwarmup::join();
    EXPECT_FALSE(textwarmup::listHolds());
    EXPECT_EQ(textwarmup::warmed(), 0u);
    for (const Call& c : kCalls) measure(m, c);
    ASSERT_TRUE(renderViewTree(*labelTree(), {200, 60}, 2));
    textwarmup::firstFrameDrawn();
    EXPECT_TRUE(S_ISREG(modeOf(file())));
    EXPECT_EQ(modeOf(file()) & 07777, 0600u);
    EXPECT_EQ(readFile(file()), noted);
    // The link was replaced and not written through, so its target keeps its content.
    EXPECT_EQ(readFile(elsewhere), noted);

    // A folder there: nothing is read, nothing written, nothing breaks.
    std::remove(file().c_str());
    ASSERT_EQ(::mkdir(file().c_str(), 0700), 0);
    textwarmup::start(file(), 2, &m, true);
    textwarmup::join();
    EXPECT_FALSE(textwarmup::listHolds());
    measure(m, kCalls[0]);
    textwarmup::firstFrameDrawn();
    EXPECT_TRUE(S_ISDIR(modeOf(file())));
    ::rmdir(file().c_str());
}

TEST_F(TextWarmupTest, BrokenLinesAreSkipped) {
    const std::string noted = firstRun();
    // The heading with the V and F lines, without any M or D line: enough for a list to be
    // accepted, while whatever gets warmed comes from the lines added below.
    std::string fingerprint;
    for (const auto& l : linesOf(noted))
        if (l[0] == 'V' || l[0] == 'F' || l.rfind("text", 0) == 0) fingerprint += l + "\n";
    const std::string good = "M\tSystem\t0x1p+4\t0\t0x1p+6\t2\t0x0p+0\t1\tgood\n";
    // Each entry goes in front of the good line. The one with a nul inside needs the s suffix,
    // because as a plain literal it would end at that nul.
    const std::vector<std::string> broken = {
        "",
        "M\n",
        "M\tSystem\n",
        "M\tSystem\tabc\t0\t0x0p+0\t0\t0x0p+0\t1\tbad size\n",
        "M\tSystem\t0x0p+0\t0\t0x0p+0\t0\t0x0p+0\t1\tzero size\n",
        "M\tSystem\tnan\t0\t0x0p+0\t0\t0x0p+0\t1\tnan size\n",
        "M\tSystem\t1e308\t0\t0x0p+0\t0\t0x0p+0\t1\thuge size\n",
        "M\tSystem\t0x1p+4\t2\t0x0p+0\t0\t0x0p+0\t1\tbold neither\n",
        "M\tSystem\t0x1p+4\t0\t0x0p+0\t-1\t0x0p+0\t1\tnegative lines\n",
        "M\tSystem\t0x1p+4\t0\t0x0p+0\t1.5\t0x0p+0\t1\thalf a line\n",
        "M\tSystem\t0x1p+4\t0\tinf\t0\t0x0p+0\t1\tinfinite width\n",
        "M\tSystem\t0x1p+4\t0\t0x0p+0\t0\t0x0p+0\t1\textra\tfield\n",
        "M\tSystem\t0x1p+4\t0\t0x0p+0\t0\t\0\t1\tnul\n"s,
        "M\tSystem\t0x1p+4\t0\t0x0p+0\t0\t0x0p+0\t1\t" + std::string(4096, 'x') + "\n",
        // A size measured by some run is never taken for it.
        "M\tSystem\t0x1p+4\t0\t0x1p+6\t2\t0x0p+0\t1\t0x1p+10\t0x1p+4\tanswered\n",
        "D\tSystem\t0x1p+4\t0\n",
        "D\tSystem\t0x1p+4\t3\ttext\n",
        "X\tSystem\t0x1p+4\t0\ttext\n",
        "F\n",
        "\xff\xfe garbage\n",
    };
    for (const auto& b : broken) {
        writeFile(file(), fingerprint + b + good);
        PangoTextMeasurer m;
        textwarmup::start(file(), 2, &m, false);
        ASSERT_TRUE(textwarmup::listHolds()) << b;
        textwarmup::measureLastList();
        textwarmup::drawLastText(2);
        // Exactly 1 shows two things: the broken line was not warmed, and reading went on to the
        // good line after it.
        EXPECT_EQ(textwarmup::warmed(), 1u) << b;
        textwarmup::firstFrameDrawn();
    }
    // Here the file is refused as a whole, unlike above. A fingerprint with nothing to warm does
    // not hold, and a 5 MiB line spoils even the good line after it, while one of about 4 KiB was
    // merely skipped.
    for (const std::string text : {""s, "garbage\n"s, "text warm-up 3"s, fingerprint, std::string(1 << 20, 'M'),
                                   fingerprint + std::string(5 << 20, 'x') + "\n" + good}) {
        writeFile(file(), text);
        PangoTextMeasurer m;
        textwarmup::start(file(), 2, &m, false);
        EXPECT_FALSE(textwarmup::listHolds());
        textwarmup::firstFrameDrawn();
    }
}

// Plain text boxes of every kind a frame draws, each on a background of its
// own: placed at fractions of a pixel, aligned, wrapped, cut, shrunk,
// translucent, in a translucent group, turned, clipped by rounded corners,
// blanks only.
std::shared_ptr<View> textBoxTree() {
    auto root = std::make_shared<View>(Rect{0, 0, 320, 330});
    root->setBackgroundColor(Color::white());
    const std::string longText = "东京经典一日游 一天走遍最有代表性的景点，适合第一次来的你。Tokyo day trip";
    struct Case {
        Rect frame;
        std::string text;
        std::function<void(Label&, View& holder)> set;
    };
    // The fractions are meant to fall between device pixels too: 10.25 and 3.75 become 20.5 and
    // 7.5 at scale 2, and 30.75 and 11.25 at scale 3.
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
        // Alpha, rotation and clipping are set on the holder, so they act on the background and
        // the text together, while the label just fills it from its own origin.
        auto holder = std::make_shared<View>(c.frame);
        holder->setBackgroundColor(Color{0.93, 0.95, 0.9, 1});
        auto label = std::make_shared<Label>(Rect{0, 0, c.frame.width(), c.frame.height()});
        label->setText(c.text);
        // Runs after the text is set and before the label joins the tree.
        c.set(*label, *holder);
        holder->addSubview(label);
        root->addSubview(holder);
    }
    return root;
}

// The thread measures and draws while the main thread does; what is drawn
// is what a run without it draws, and only the main thread's work is noted.
TEST_F(TextWarmupTest, TheThreadWarmsWhileTheMainThreadDrawsAndNotesNothingOfItsOwn) {
    auto root = textBoxTree();
    for (double scale : {2.0, 3.0}) {
        SCOPED_TRACE(scale);
        // Without a list from the previous scale, this run is the cold one whose pixels the others
        // are compared with.
        std::remove(file().c_str());
        PangoTextMeasurer first;
        textwarmup::start(file(), scale, &first, false);
        for (const Call& c : kCalls) measure(first, c);
        const auto cold = renderViewTree(*root, {320, 330}, scale);
        textwarmup::firstFrameDrawn();
        ASSERT_TRUE(cold);
        const std::string noted = readFile(file());
        const auto lines = linesOf(noted);
        const auto count = [](const std::vector<std::string>& ls, char kind) {
            // The kind is tested first, so an empty line never reaches l[1].
            return size_t(std::count_if(ls.begin(), ls.end(), [&](const std::string& l) { return l[0] == kind && l[1] == '\t'; }));
        };
        // Thirteen boxes are drawn, one of them blank; the bound keeps the comparisons below from
        // passing on a nearly empty list.
        ASSERT_GT(count(lines, 'D'), 10u);
        for (bool holds : {true, false}) {
            // In the second round the list names another build, so the thread starts all the same
            // but must warm nothing.
            writeFile(file(), holds ? noted : edited(noted, withAnotherBuild));
            PangoTextMeasurer m;
            // No join follows until the frame is drawn, so that both threads really work on text
            // at the same time.
            textwarmup::start(file(), scale, &m, true);
            // Measured and drawn here meanwhile; glyphs Pango has no face for are skipped there.
            for (const Call& c : kCalls) measure(m, c);
            const auto warmed = renderViewTree(*root, {320, 330}, scale);
            textwarmup::join();
            // The join above makes this count final: one for each M and D line if the list holds,
            // none otherwise.
            EXPECT_EQ(textwarmup::warmed(), holds ? count(lines, 'M') + count(lines, 'D') : 0u) << holds;
            ASSERT_TRUE(warmed);
            EXPECT_EQ(warmed->rgba(), cold->rgba()) << holds;
            // Read before the frame is ended. Anything the thread had noted would show here as a
            // difference from the cold run's file.
            EXPECT_EQ(textwarmup::notedText(), noted) << holds;
            textwarmup::firstFrameDrawn();
        }
    }
}

}  // namespace
}  // namespace plat
