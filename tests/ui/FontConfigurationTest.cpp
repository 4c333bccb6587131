#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/PangoText.h"
#include "support/EnvVar.h"
#include "support/TempDir.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

class FontConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = FcConfigReference(nullptr);
        file_.unset();
        path_.unset();
        // A person's own settings on the machine running the tests stay out.
        configHome_.set(home_.path());
    }
    void TearDown() override {
        FcConfigSetCurrent(before_);
        FcConfigDestroy(before_);
    }

    void writeUserConfiguration(const std::string& body) {
        fs::create_directories(fs::path(home_.path()) / "fontconfig");
        std::ofstream(fs::path(home_.path()) / "fontconfig" / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>"
            << body << "</fontconfig>\n";
    }

    static int fontCount(FcConfig* config, const char* family) {
        FcPattern* p = family ? FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr) : FcPatternCreate();
        FcObjectSet* os = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
        FcFontSet* set = FcFontList(config, p, os);
        const int n = set ? set->nfont : -1;
        if (set) FcFontSetDestroy(set);
        FcObjectSetDestroy(os);
        FcPatternDestroy(p);
        return n;
    }

    // The font the current configuration chooses for name (FcNameParse form).
    static FcPattern* match(const char* name) {
        FcPattern* p = FcNameParse(reinterpret_cast<const FcChar8*>(name));
        FcConfigSubstitute(nullptr, p, FcMatchPattern);
        FcDefaultSubstitute(p);
        FcResult result;
        FcPattern* font = FcFontMatch(nullptr, p, &result);
        FcPatternDestroy(p);
        return font;
    }

    FcConfig* before_ = nullptr;
    testsupport::TempDir home_;
    testsupport::EnvVar file_{"FONTCONFIG_FILE"}, path_{"FONTCONFIG_PATH"}, configHome_{"XDG_CONFIG_HOME"};
};

TEST_F(FontConfigurationTest, KeepsTheSystemsFontsWithoutTheDesktopsRules) {
    FcConfig* system = FcInitLoadConfigAndFonts();
    ASSERT_NE(system, nullptr);
    const int systemFonts = fontCount(system, nullptr);
    FcConfigDestroy(system);

    ASSERT_TRUE(pangotext::useOwnFontConfiguration());
    EXPECT_EQ(fontCount(nullptr, nullptr), systemFonts);
    EXPECT_GT(fontCount(nullptr, pangotext::kSystemFamily), 0);

    FcStrList* files = FcConfigGetConfigFiles(nullptr);
    while (FcChar8* f = FcStrListNext(files)) ADD_FAILURE() << "read " << f;
    FcStrListDone(files);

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
    EXPECT_DOUBLE_EQ(m->xy, 0.2);
    FcPatternDestroy(font);

    FcPattern* upright = match("Noto Sans CJK SC");
    ASSERT_NE(upright, nullptr);
    EXPECT_NE(FcPatternGetMatrix(upright, FC_MATRIX, 0, &m), FcResultMatch);
    FcPatternDestroy(upright);
}

TEST_F(FontConfigurationTest, TheUsersOwnSettingsHold) {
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
        FcConfig* current = FcConfigReference(nullptr);
        EXPECT_FALSE(pangotext::useOwnFontConfiguration()) << named->name;
        FcConfig* after = FcConfigReference(nullptr);
        EXPECT_EQ(after, current) << named->name;
        FcConfigDestroy(after);
        FcConfigDestroy(current);
        named->unset();
    }
}

}  // namespace
}  // namespace plat
