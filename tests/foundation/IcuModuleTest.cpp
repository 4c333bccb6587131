#include "platform/foundation/IcuModule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "earlier/chat_kit/IMChooseViewController.h"
#include "platform/foundation/Dates.h"
#include "platform/foundation/Regex.h"
#include "platform/foundation/SharedModule.h"
#include "platform/ui/WindowModule.h"

using namespace plat;

namespace {

// 2024-01-15 10:30:45 in Shanghai (UTC+8), a Monday.
constexpr Date kMondayMorning = 1705285845.0;

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class IcuModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(setDeviceTimeZone("Asia/Shanghai"));
        setDeviceLocale("zh_CN");
    }
    void TearDown() override {
        reopenIcuModuleForTesting("");
        setDeviceTimeZone("");
        setDeviceLocale("");
    }
};

TEST_F(IcuModuleTest, TheModuleBesideTheProgramAnswers) {
    const GuideIcuTable* t = icu();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->version, kGuideIcuVersion);
    EXPECT_EQ(formatDate(kMondayMorning, "MM月dd日 EEEE"), "01月15日 星期一");
}

// Without the module every call takes its failure path, the reason is said
// once, and all works again once the module is back.
TEST_F(IcuModuleTest, WithoutTheModuleEachCallFailsAsDocumentedAndNothingCrashes) {
    struct Case {
        const char* name;
        std::string path;
        const char* reasonHas;
    };
    const std::string dir = executableDirectory();
    const Case cases[] = {
        {"missing", dir + "/no-such-dir/libguideapp_icu.so", "is missing"},
        {"another module", dir + "/" + kGuideWindowModuleFile, "has no entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.path.ends_with("libguideapp_icu.so") && !std::filesystem::exists(c.path))
            continue;  // built without the window module
        const Date before = kMondayMorning;
        // Plain digits are formatted without ICU in the system zone only.
        ASSERT_TRUE(setDeviceTimeZone(""));
        reopenIcuModuleForTesting(c.path);
        testing::internal::CaptureStderr();

        EXPECT_EQ(icu(), nullptr);
        // Dates: plain digits in the system zone need no ICU; the rest is empty or unchanged.
        EXPECT_EQ(formatDate(before, "yyyyMMdd").size(), 8u);
        EXPECT_EQ(formatDate(before, "MM月dd日 EEEE"), "");
        EXPECT_EQ(formatDate(before, "HH:mm", "Asia/Tokyo"), "");
        EXPECT_FALSE(parseDate("20240115103045", "yyyyMMddHHmmss"));
        EXPECT_FALSE(setDeviceTimeZone("Asia/Tokyo"));
        EXPECT_EQ(deviceTimeZone(), "");
        EXPECT_EQ(timeZoneOffset(before), 0);
        const DateComponents parts = dateComponents(before);
        EXPECT_EQ(parts.year, 1970);
        EXPECT_EQ(parts.month, 1);
        EXPECT_EQ(dateFromComponents(parts), 0);
        EXPECT_EQ(addDays(before, 3), before);
        EXPECT_EQ(addMonths(before, 1), before);
        EXPECT_EQ(daysBetween(before, before + 86400 * 3), 0);
        EXPECT_EQ(startOfDay(before), 0);

        // Regexes: invalid, matching nothing, leaving text as it was.
        const Regex re("[a-z]+");
        EXPECT_FALSE(re.valid());
        EXPECT_FALSE(re.matches("abc"));
        EXPECT_FALSE(re.firstMatch("abc"));
        EXPECT_TRUE(re.allMatches("abc def").empty());
        EXPECT_TRUE(re.firstMatchGroups("abc").empty());
        EXPECT_EQ(re.replaceAll("abc", "x"), "abc");
        EXPECT_FALSE(matchesWhole("[0-9]{3}", "123"));

        // The index: Latin letters and "#", everything in "#", byte order.
        const auto collation = earlier::IndexCollation::current();
        std::vector<std::string> latin;
        for (char ch = 'A'; ch <= 'Z'; ++ch) latin.emplace_back(1, ch);
        latin.push_back("#");
        EXPECT_EQ(collation.sectionTitles(), latin);
        EXPECT_EQ(collation.sectionForString("BOB"), 26);
        EXPECT_LT(collation.compare("a", "b"), 0);

        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count(err, "the text module is unavailable"), 1u) << err;
        EXPECT_NE(err.find(c.reasonHas), std::string::npos) << err;

        // Back with the module, the thread's calendar and patterns are made again.
        reopenIcuModuleForTesting("");
        ASSERT_NE(icu(), nullptr);
        ASSERT_TRUE(setDeviceTimeZone("Asia/Shanghai"));
        EXPECT_EQ(formatDate(before, "MM月dd日 EEEE"), "01月15日 星期一");
        EXPECT_EQ(dateComponents(before).day, 15);
        EXPECT_TRUE(Regex("[a-z]+").matches("abc"));
        EXPECT_EQ(earlier::IndexCollation::current().sectionForString("BOB"), 1);
    }
}

// A regex compiled before the module was reopened keeps working: modules stay loaded.
TEST_F(IcuModuleTest, ObjectsMadeBeforeAReopenStayUsable) {
    const Regex re("(b+)");
    ASSERT_TRUE(re.valid());
    ASSERT_EQ(formatDate(kMondayMorning, "EEEE"), "星期一");
    reopenIcuModuleForTesting("");
    EXPECT_EQ(re.firstMatchGroups("abbc"), (std::vector<std::string>{"bb", "bb"}));
    EXPECT_EQ(formatDate(kMondayMorning, "EEEE"), "星期一");
}

}  // namespace
