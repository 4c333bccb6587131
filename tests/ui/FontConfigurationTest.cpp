/*
 * Checks which fonts and rules fontconfig is left with after pangotext::useOwnFontConfiguration.
 * The fixture holds a reference to the current configuration, clears the two FONTCONFIG variables
 * and points XDG_CONFIG_HOME at a temporary directory. A test prepares files or variables first,
 * then calls the function, then queries fontconfig with a null configuration, which means the
 * current one. That current configuration is shared by the whole process, so TearDown puts the
 * saved one back.
 */
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "chat/ChatEmoticons.h"
#include "platform/ui/PangoText.h"
#include "support/EnvVar.h"
#include "support/TempDir.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// Packs each code point into four bytes of 3 + 6 + 6 + 6 bits, so it is right only from U+10000
// up; a smaller value would come out as an overlong sequence. 0x1F300 becomes F0 9F 8C 80.
std::string utf8Of(std::initializer_list<char32_t> cps) {
    std::string out;
    for (char32_t c : cps) {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
    return out;
}

// Code points of a text of four-byte characters.
std::vector<char32_t> codePointsOf(const std::string& s) {
    std::vector<char32_t> out;
    // The bound skips an incomplete tail, and an empty text yields nothing because the sum stays
    // on the left, where it cannot wrap. The masks also drop the sign bits that a signed char
    // brings along when it is widened.
    for (size_t i = 0; i + 3 < s.size(); i += 4)
        out.push_back(char32_t(s[i] & 0x07) << 18 | char32_t(s[i + 1] & 0x3F) << 12 |
                      char32_t(s[i + 2] & 0x3F) << 6 | char32_t(s[i + 3] & 0x3F));
    return out;
}

class FontConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Holding a reference keeps this configuration alive while a test makes another one
        // current.
        before_ = FcConfigReference(nullptr);
        file_.unset();
        path_.unset();
        // A person's own settings on the machine running the tests stay out.
        configHome_.set(home_.path());
    }
    void TearDown() override {
        // The saved configuration is made current while the reference from SetUp still keeps it
        // valid; only then is that reference dropped.
        FcConfigSetCurrent(before_);
        FcConfigDestroy(before_);
    }

    void writeUserConfiguration(const std::string& body) {
        fs::create_directories(fs::path(home_.path()) / "fontconfig");
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a test loads it.
        std::ofstream(fs::path(home_.path()) / "fontconfig" / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>"
            << body << "</fontconfig>\n";
    }

    static int fontCount(FcConfig* config, const char* family) {
        // A pattern without properties matches every font, so a null family counts all faces. The
        // last null ends the variable arguments.
        FcPattern* p = family ? FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr) : FcPatternCreate();
        const int n = static_cast<int>(faces(config, p).size());
        FcPatternDestroy(p);
        return n;
    }

    // The faces a configuration lists for a pattern, as file and index.
    static std::set<std::string> faces(FcConfig* config, FcPattern* p) {
        std::set<std::string> out;
        FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
        FcFontSet* set = FcFontList(config, p, os);
        for (int i = 0; set && i < set->nfont; ++i) {
            // The getter hands out a pointer into the pattern, so the name is copied into a string
            // before the set is destroyed.
            FcChar8* file = nullptr;
            int index = 0;
            FcPatternGetString(set->fonts[i], FC_FILE, 0, &file);
            FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
            // The index keeps the faces of one collection file apart, as in "a.ttc:0" and
            // "a.ttc:2".
            out.insert(std::string(file ? reinterpret_cast<const char*>(file) : "") + ":" + std::to_string(index));
        }
        if (set) FcFontSetDestroy(set);
        FcObjectSetDestroy(os);
        return out;
    }

    // The font the current configuration chooses for name (FcNameParse form).
    static FcPattern* match(const char* name) {
        FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(name));
        // The configuration's rules edit the pattern first, and the defaults then fill in what is
        // still unset; FcFontMatch expects both to have been done.
        FcConfigSubstitute(nullptr, p, FcMatchPattern);
        FcDefaultSubstitute(p);
        FcResult result;
        // The result is a new pattern that the caller has to destroy, independent of the request
        // freed below.
        FcPattern* font = FcFontMatch(nullptr, p, &result);
        FcPatternDestroy(p);
        return font;
    }

    FcConfig* before_ = nullptr;
    testsupport::TempDir home_;
    testsupport::EnvVar file_{"FONTCONFIG_FILE"}, path_{"FONTCONFIG_PATH"}, configHome_{"XDG_CONFIG_HOME"};
};

// The system's faces that draw text at any size: a desktop with X11's bitmap
// fonts has faces that do not, which its rules reject (Debian's do) or keep.
TEST_F(FontConfigurationTest, KeepsTheSystemsFontsWithoutTheDesktopsRules) {
    // This loads a separate configuration by fontconfig's usual rules without making it current,
    // so the test owns it and destroys it.
    FcConfig* system = FcInitLoadConfigAndFonts();
    ASSERT_NE(system, nullptr);
    FcPattern* scalable = FcPatternBuild(nullptr, FC_SCALABLE, FcTypeBool, FcTrue, nullptr);
    const auto systemFaces = faces(system, scalable);
    FcPatternDestroy(scalable);
    FcConfigDestroy(system);

    ASSERT_TRUE(pangotext::useOwnFontConfiguration());
    // Unlike the system's list, this one is not limited to scalable faces, so a bitmap face kept
    // by the own configuration would turn up in "more".
    FcPattern* all = FcPatternCreate();
    const auto ownFaces = faces(nullptr, all);
    FcPatternDestroy(all);
    std::vector<std::string> more, fewer;
    // Both inputs are std::set, hence sorted as set_difference requires. One difference alone
    // would miss faces in the other direction.
    std::set_difference(ownFaces.begin(), ownFaces.end(), systemFaces.begin(), systemFaces.end(),
                        std::back_inserter(more));
    std::set_difference(systemFaces.begin(), systemFaces.end(), ownFaces.begin(), ownFaces.end(),
                        std::back_inserter(fewer));
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(more.empty()) << more.size() << " faces more, the first " << more.front();
    EXPECT_TRUE(fewer.empty()) << fewer.size() << " faces fewer, the first " << fewer.front();
    // Two empty sets would pass the comparisons above.
    EXPECT_GT(ownFaces.size(), 0u);
    EXPECT_GT(fontCount(nullptr, pangotext::kSystemFamily), 0);

    // The home directory holds no fonts.conf in this test, so any file listed here was read from
    // somewhere else and is a failure.
    FcStrList* files = FcConfigGetConfigFiles(nullptr);
    while (FcChar8* f = FcStrListNext(files)) ADD_FAILURE() << "read " << f;
    FcStrListDone(files);

    // Matching returns the nearest font even when the family is not there, so the family of the
    // answer has to be compared as well.
    FcPattern* font = match("Noto Sans CJK SC");
    ASSERT_NE(font, nullptr);
    FcChar8* family = nullptr;
    ASSERT_EQ(FcPatternGetString(font, FC_FAMILY, 0, &family), FcResultMatch);
    EXPECT_STREQ(reinterpret_cast<const char*>(family), "Noto Sans CJK SC");
    FcPatternDestroy(font);
}

TEST_F(FontConfigurationTest, ItalicWithoutAnItalicFaceIsSlanted) {
    ASSERT_TRUE(pangotext::useOwnFontConfiguration());
    FcPattern* font = match("Noto Sans CJK SC:slant=italic");
    ASSERT_NE(font, nullptr);
    FcMatrix* m = nullptr;
    ASSERT_EQ(FcPatternGetMatrix(font, FC_MATRIX, 0, &m), FcResultMatch);
    // xy shifts a point sideways by 0.2 of its height: 10 pixels above the baseline means 2 pixels
    // to the right. The matrix belongs to the font pattern and is read before that is destroyed.
    EXPECT_DOUBLE_EQ(m->xy, 0.2);
    FcPatternDestroy(font);

    FcPattern* upright = match("Noto Sans CJK SC");
    ASSERT_NE(upright, nullptr);
    // The slant must depend on the request: the same family asked for upright carries no matrix at
    // all.
    EXPECT_NE(FcPatternGetMatrix(upright, FC_MATRIX, 0, &m), FcResultMatch);
    FcPatternDestroy(upright);
}

// Pango asks for the family "emoji" for a run of emoji: the first font of
// that family's list that has every character of the run draws it. It is the
// colour emoji font, its bitmaps scaled to the size asked, for every emoji of
// the chat's emoticon table and for flags.
TEST_F(FontConfigurationTest, EmojiAndFlagsComeFromTheColourEmojiFontAtTheSizeAsked) {
    ASSERT_TRUE(pangotext::useOwnFontConfiguration());
    std::vector<std::string> runs;
    // The table's emoji are those it turns into codes, and the one it only shows.
    for (char32_t c = 0x1F300; c <= 0x1F64F; ++c) {
        const std::string one = utf8Of({c});
        // A character outside the table comes back unchanged, which is how the table's entries are
        // found without access to it.
        if (ConvertToCommonEmoticonsHelper::convertToCommonEmoticons(one) != one) runs.push_back(one);
    }
    EXPECT_EQ(runs.size(), 35u);
    runs.push_back(ConvertToCommonEmoticonsHelper::convertToSystemEmoticons(std::string("[(恶魔)]")));
    // A flag is two regional indicators, counted from U+1F1E6 for A: "CN" gives U+1F1E8 and
    // U+1F1F3.
    for (const char* flag : {"CN", "JP", "US", "GB", "FR", "TH", "KR", "DE"})
        runs.push_back(utf8Of({char32_t(0x1F1E6 + flag[0] - 'A'), char32_t(0x1F1E6 + flag[1] - 'A')}));
    for (const auto& run : runs) {
        SCOPED_TRACE(run);
        FcPattern* p = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, "emoji", FC_PIXEL_SIZE, FcTypeDouble, 16.0,
                                      nullptr);
        FcConfigSubstitute(nullptr, p, FcMatchPattern);
        FcDefaultSubstitute(p);
        FcResult result;
        // The true argument trims fonts that add no characters to those before them; the order of
        // preference stays, so the first one that covers the whole run is the one that counts.
        FcFontSet* sorted = FcFontSort(nullptr, p, FcTrue, nullptr, &result);
        ASSERT_NE(sorted, nullptr);
        FcPattern* font = nullptr;
        for (int i = 0; i < sorted->nfont && !font; ++i) {
            FcCharSet* chars = nullptr;
            if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &chars) != FcResultMatch) continue;
            bool all = true;
            for (char32_t c : codePointsOf(run)) all = all && FcCharSetHasChar(chars, c);
            // Preparing merges the request and the font into a new pattern, which therefore
            // outlives both the sorted set and p.
            if (all) font = FcFontRenderPrepare(nullptr, p, sorted->fonts[i]);
        }
        FcFontSetDestroy(sorted);
        FcPatternDestroy(p);
        ASSERT_NE(font, nullptr) << "no font has it";
        FcChar8* family = nullptr;
        ASSERT_EQ(FcPatternGetString(font, FC_FAMILY, 0, &family), FcResultMatch);
        EXPECT_STREQ(reinterpret_cast<const char*>(family), "Noto Color Emoji");
        FcBool colour = FcFalse;
        EXPECT_EQ(FcPatternGetBool(font, FC_COLOR, 0, &colour), FcResultMatch);
        EXPECT_TRUE(colour);
        // The strike is scaled down to the 16 pixels asked.
        double strike = 0;
        FcMatrix* m = nullptr;
        ASSERT_EQ(FcPatternGetDouble(font, FC_PIXEL_SIZE, 0, &strike), FcResultMatch);
        ASSERT_EQ(FcPatternGetMatrix(font, FC_MATRIX, 0, &m), FcResultMatch);
        // The font's own pixel size times the matrix gives the size drawn: a strike of 128 pixels
        // would need a factor of 0.125 to reach 16.
        EXPECT_NEAR(m->xx * strike, 16.0, 0.01);
        EXPECT_NEAR(m->yy * strike, 16.0, 0.01);
        FcPatternDestroy(font);
    }
}

TEST_F(FontConfigurationTest, TheUsersOwnSettingsHold) {
    // The rule rejects faces by family, so the SC family has to remain; losing it as well would
    // mean more was dropped than the user asked for.
    writeUserConfiguration(
        "<selectfont><rejectfont><pattern><patelt name=\"family\"><string>Noto Sans CJK TC</string></patelt>"
        "</pattern></rejectfont></selectfont>");
    ASSERT_TRUE(pangotext::useOwnFontConfiguration());
    EXPECT_EQ(fontCount(nullptr, "Noto Sans CJK TC"), 0);
    EXPECT_GT(fontCount(nullptr, "Noto Sans CJK SC"), 0);

    bool read = false;
    FcStrList* files = FcConfigGetConfigFiles(nullptr);
    while (FcChar8* f = FcStrListNext(files))
        read = read || fs::path(reinterpret_cast<const char*>(f)) == fs::path(home_.path()) / "fontconfig" / "fonts.conf";
    FcStrListDone(files);
    EXPECT_TRUE(read);
}

TEST_F(FontConfigurationTest, AConfigurationNamedInTheEnvironmentIsLeftAsItIs) {
    for (testsupport::EnvVar* named : {&file_, &path_}) {
        named->set("/etc/fonts/fonts.conf");
        // The extra reference keeps the old configuration allocated, so a new one cannot appear at
        // the same address and make the pointer comparison pass by accident.
        FcConfig* current = FcConfigReference(nullptr);
        EXPECT_FALSE(pangotext::useOwnFontConfiguration()) << named->name;
        FcConfig* after = FcConfigReference(nullptr);
        EXPECT_EQ(after, current) << named->name;
        FcConfigDestroy(after);
        FcConfigDestroy(current);
        // Cleared again so that the next round tests the other variable alone.
        named->unset();
    }
}

}  // namespace
}  // namespace plat
