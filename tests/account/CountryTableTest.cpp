/*
 * Checks the table of countries and dialling codes that countryTable() returns. One test walks
 * through every record and looks at form, order and duplicates; the other compares fourteen chosen
 * records in full and looks one up through AppDelegate. Both go down the same nesting:
 * CountryList, then LetterList, then the Country array of each letter group.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

#include "account/YTAreaCodeViewController.h"
#include "app/AppDelegate.h"
#include "support/AppFixture.h"

using namespace plat;

namespace {

class CountryTable : public testsupport::AppFixture {};

TEST_F(CountryTable, LoadsWithEveryCountryOnceAndWellFormed) {
    const Value table = YTAreaCodeViewController::countryTable();
    const Value& groups = table["CountryList"]["LetterList"];
    ASSERT_TRUE(groups.isArray());
    // Kept outside the loop over the groups, so a country listed under two different letters is
    // found too.
    std::set<std::string> codes;
    std::string lastLetter;
    size_t count = 0;
    for (const auto& g : groups.items()) {
        const std::string letter = g["firstLetter"].stringValue();
        SCOPED_TRACE(letter);
        ASSERT_EQ(letter.size(), 1u);
        EXPECT_TRUE(std::isupper(static_cast<unsigned char>(letter[0])));
        // The comparison is strict, so a repeated letter fails as well as one out of order.
        // lastLetter starts empty, which sorts before any letter, so the first group passes.
        EXPECT_LT(lastLetter, letter) << "groups run A to Z";
        lastLetter = letter;
        EXPECT_GT(g["Country"].count(), 0u);
        for (const auto& c : g["Country"].items()) {
            ++count;
            const std::string sc = c["shortCode"].stringValue();
            EXPECT_TRUE(sc.size() == 2 && std::isupper(static_cast<unsigned char>(sc[0])) &&
                        std::isupper(static_cast<unsigned char>(sc[1])))
                << sc;
            EXPECT_TRUE(codes.insert(sc).second) << sc << " twice";
            const std::string code = c["code"].stringValue();
            // The code has to be a string of bare digits: a JSON number 86 fails, and so does
            // "+86".
            EXPECT_TRUE(c["code"].isString() && !code.empty() &&
                        code.find_first_not_of("0123456789") == std::string::npos)
                << sc;
            EXPECT_FALSE(c["chinese"].stringValue().empty()) << sc;
            EXPECT_FALSE(c["english"].stringValue().empty()) << sc;
        }
    }
    EXPECT_GE(count, 200u);
}

TEST_F(CountryTable, KnownCountriesHaveTheirDiallingCodesAndGroups) {
    // The letter is the group the record must stand in, and it follows the pinyin of the Chinese
    // name, not the English one: 中国 (Zhongguo) is under Z and 日本 (Riben) under R.
    struct Case {
        std::string shortCode, code, chinese, english, letter;
    };
    const std::vector<Case> cases = {
        {"CN", "86", "中国", "China", "Z"},
        {"JP", "81", "日本", "Japan", "R"},
        {"TH", "66", "泰国", "Thailand", "T"},
        {"FR", "33", "法国", "France", "F"},
        {"US", "1", "美国", "United States", "M"},
        {"GB", "44", "英国", "United Kingdom", "Y"},
        {"HK", "852", "中国香港", "Hong Kong, China", "X"},
        {"TW", "886", "中国台湾", "Taiwan, China", "T"},
        {"MO", "853", "中国澳门", "Macao, China", "A"},
        {"KR", "82", "韩国", "South Korea", "H"},
        {"SG", "65", "新加坡", "Singapore", "X"},
        {"DE", "49", "德国", "Germany", "D"},
        {"RU", "7", "俄罗斯", "Russia", "E"},
        {"AU", "61", "澳大利亚", "Australia", "A"},
    };
    const Value table = YTAreaCodeViewController::countryTable();
    // A record doesn't name its own group, so the letter is stored beside it. A repeated short
    // code would overwrite the earlier entry here; the test above is the one that reports
    // duplicates.
    std::map<std::string, std::pair<Value, std::string>> byCode;
    for (const auto& g : table["CountryList"]["LetterList"].items())
        for (const auto& c : g["Country"].items())
            byCode[c["shortCode"].stringValue()] = {c, g["firstLetter"].stringValue()};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shortCode);
        // Has to come before the lookup with [], which would add an empty entry for a missing
        // country and hide the real cause.
        ASSERT_TRUE(byCode.count(c.shortCode));
        const auto& [record, letter] = byCode[c.shortCode];
        EXPECT_EQ(record, Value::object({{"shortCode", c.shortCode},
                                         {"code", c.code},
                                         {"chinese", c.chinese},
                                         {"english", c.english}}));
        EXPECT_EQ(letter, c.letter);
    }
    // The start-up finds a SIM country in the same table.
    EXPECT_EQ(AppDelegate::countryForShortCode("SG")["code"].stringValue(), "65");
}

}  // namespace
