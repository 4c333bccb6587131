/*
 * Drives the country picker on top of a browsing screen, both by calling its table methods
 * directly and by taps, drags and keys through the driver. The expected sections and records come
 * from the picker's own countryTable(), so most checks follow the table's content, while the
 * search cases name fixed country codes. A pick is judged by two effects: the picker leaves the
 * stack, and the country's whole record is in user defaults under "AreaCode". The tests also hold
 * the layout to two states, with the list at y 64 normally and at y 20 while searching.
 */
#include <gtest/gtest.h>

#include "AccountFixture.h"
#include "account/YTAreaCodeViewController.h"

using namespace plat;
using accounttest::AccountFixture;

namespace {

class AreaCodePicker : public AccountFixture {
protected:
    // Pushes without animation and settles, so the view is loaded and laid out before a test
    // touches it. A wrong top screen is recorded as a failure and comes back as null; ASSERT
    // cannot be used here because the function returns a value.
    std::shared_ptr<YTAreaCodeViewController> open() {
        mainStack->pushViewController(std::make_shared<YTAreaCodeViewController>(), false);
        settle();
        auto picker = top<YTAreaCodeViewController>();
        EXPECT_TRUE(picker);
        return picker;
    }
    // Keeps the order of searchArray, so comparing with a list checks the order of the results as
    // well as their content.
    std::vector<std::string> results(YTAreaCodeViewController& p) {
        std::vector<std::string> out;
        for (const auto& c : p.searchArray.items()) out.push_back(c["shortCode"].stringValue());
        return out;
    }
    // Finds the full record by its short code, for comparison with what a pick stores. An unknown
    // code gives a null Value.
    static Value recordOf(const std::string& shortCode) {
        const Value table = YTAreaCodeViewController::countryTable();
        for (const auto& g : table["CountryList"]["LetterList"].items())
            for (const auto& c : g["Country"].items())
                if (c["shortCode"].stringValue() == shortCode) return c;
        return Value();
    }
};

TEST_F(AreaCodePicker, ListsOneSectionPerLetterWithTheIndex) {
    auto picker = open();
    auto& table = *picker->tableView;
    const Value groups = YTAreaCodeViewController::countryTable()["CountryList"]["LetterList"];
    ASSERT_EQ(picker->numberOfSectionsInTableView(table), static_cast<int>(groups.count()));
    std::vector<std::string> letters;
    size_t rows = 0;
    for (int s = 0; s < static_cast<int>(groups.count()); ++s) {
        letters.push_back(groups[s]["firstLetter"].stringValue());
        EXPECT_EQ(picker->titleForHeaderInSection(table, s), letters.back());
        EXPECT_EQ(picker->numberOfRowsInSection(table, s), static_cast<int>(groups[s]["Country"].count()));
        // Only the first section has the taller header.
        EXPECT_EQ(picker->heightForHeaderInSection(table, s), s == 0 ? 30.0 : 15.0);
        rows += groups[s]["Country"].count();
    }
    EXPECT_EQ(picker->sectionIndexTitlesForTableView(table), letters);
    EXPECT_EQ(table.sectionIndexTitles(), letters);
    // sumArray is the flat list of all countries: its count has to equal the rows added up over
    // every section.
    EXPECT_EQ(picker->sumArray.count(), rows);
    auto cell = picker->cellForRowAtIndexPath(table, IndexPath{0, 0});
    // A row joins the Chinese and English names with two spaces. Taps by text and some search
    // cases elsewhere in these tests depend on exactly that form.
    EXPECT_EQ(cell->textLabel()->text(), groups[0]["Country"][0]["chinese"].stringValue() + "  " +
                                             groups[0]["Country"][0]["english"].stringValue());
    EXPECT_EQ(cell->reuseIdentifier(), "mycell");
    EXPECT_EQ(picker->titleLab->text(), "选择国家和地区");
}

// A finger slid down the index runs the list through the letters to the
// last; it picks no country and never pulls the list.
TEST_F(AreaCodePicker, SlidingAlongTheIndexRunsThroughTheLetters) {
    auto picker = open();
    auto table = picker->tableView;
    const auto letters = table->sectionIndexTitles();
    ASSERT_GE(letters.size(), 20u);
    // A section header can carry the same letter as the index, so only a label starting within 30
    // points of the table's right edge counts. The result is the label's centre, converted out of
    // the table for use as a touch point.
    auto letterAt = [&](const std::string& title) {
        std::shared_ptr<Label> found;
        table->walk([&](const ViewPtr& v) {
            auto l = std::dynamic_pointer_cast<Label>(v);
            if (l && l->text() == title && l->convertPoint(Point{}, table.get()).x > table->bounds().width() - 30)
                found = l;
            return !found;
        });
        EXPECT_TRUE(found) << title;
        return found ? found->convertRect(found->bounds(), nullptr).center() : Point{};
    };
    const Point first = letterAt(letters.front()), last = letterAt(letters.back());
    std::vector<int> tops;
    // Notes the section of the topmost visible row, but only when it changes, so tops holds the
    // run of sections passed and not one entry per step.
    auto watch = [&] {
        const int top = table->indexPathsForVisibleRows().front().section;
        if (tops.empty() || tops.back() != top) tops.push_back(top);
    };
    auto& w = *driver.window();
    w.touchBegin(first);
    // Sixty moves 0.01 seconds apart take the finger straight down from the first letter to the
    // last; at i = 30 it is halfway. Small steps matter, because a single jump would skip the
    // letters between.
    for (int i = 1; i <= 60; ++i) {
        advance(0.01);
        w.touchMove({first.x, first.y + (last.y - first.y) * i / 60.0});
        watch();
    }
    w.touchEnd(last);
    settle();
    EXPECT_EQ(table->contentOffset(), table->maxContentOffset());
    // The list stops at its maximum offset, so the last few sections may never reach the top; four
    // are allowed to be missing. The earlier check for at least 20 letters also keeps this
    // unsigned subtraction from wrapping.
    EXPECT_GE(tops.size(), letters.size() - 4) << "the list ran through the letters";
    // Sorted section numbers mean the list never stepped back during the slide.
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    EXPECT_EQ(topScreen(), "YTAreaCodeViewController") << "no country picked";
    EXPECT_TRUE(UserDefaults::standard().objectForKey("AreaCode").isNull());
    // Back up to the first letter with the driver's drag.
    ASSERT_TRUE(driver.drag(last, first, 1).ok);
    settle();
    EXPECT_EQ(table->indexPathsForVisibleRows().front(), (IndexPath{0, 0}));
    EXPECT_EQ(topScreen(), "YTAreaCodeViewController");
}

TEST_F(AreaCodePicker, SearchIsAnExactCaseSensitiveSubstringInTableOrder) {
    auto picker = open();
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // The same picker runs all cases, so each search must replace the results of the one before.
    // Empty text gives no results, not the full list. "  Thai" keeps its leading spaces and "日本
    // J" spans both names: they match because the search runs over the joined text, as in "泰国
    // Thailand".
    const std::vector<Case> cases = {
        {"", {}},
        {"japan", {}},
        {"Japan", {"JP"}},
        {"中国", {"MO", "TW", "HK", "CN"}},
        {"几内亚", {"PG", "GQ", "GN", "GW"}},
        {"thai", {}},
        {"  Thai", {"TH"}},
        {"日本  J", {"JP"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        picker->searchFor(c.text);
        EXPECT_EQ(results(*picker), c.expected);
    }
}

TEST_F(AreaCodePicker, APickFromTheListStoresTheRecordAndPops) {
    open();
    tap(ViewQuery::text("阿富汗  Afghanistan"));
    settle();
    EXPECT_EQ(topScreen(), "BrowsingScreen");
    // The whole record is compared, not just the code, so a pick that stored only part of it would
    // fail.
    EXPECT_EQ(UserDefaults::standard().objectForKey("AreaCode"), recordOf("AF"));
}

TEST_F(AreaCodePicker, APickFromTheResultsStoresTheSameRecord) {
    auto picker = open();
    auto field = driver.find(ViewQuery::placeholder("搜索"));
    ASSERT_TRUE(field);
    driver.tap(field);
    driver.type("泰", field);
    idle();
    // While searching the list sits under the status bar.
    EXPECT_EQ(picker->tableView->frame().y(), 20);
    EXPECT_FALSE(picker->searchTableView->isHidden());
    EXPECT_EQ(picker->titleForHeaderInSection(*picker->searchTableView, 0), "搜索结果");
    EXPECT_TRUE(picker->sectionIndexTitlesForTableView(*picker->searchTableView).empty());
    EXPECT_EQ(results(*picker), std::vector<std::string>{"TH"});
    std::dynamic_pointer_cast<TextField>(field)->pressReturn();
    // The results stay, and the field with them.
    EXPECT_EQ(picker->tableView->frame().y(), 20);
    EXPECT_FALSE(picker->searchTableView->isHidden());
    // The list under the results is still there, so the tap has to land on the result row; the
    // stored record must equal the one the full list would give.
    tap(ViewQuery::text("泰国  Thailand"));
    settle();
    EXPECT_EQ(topScreen(), "BrowsingScreen");
    EXPECT_EQ(UserDefaults::standard().objectForKey("AreaCode"), recordOf("TH"));
}

// Return or Escape ends the typing but not the search: while results show,
// the field is still there to change what was typed or to clear it, and
// clearing it brings the list and the bar back.
TEST_F(AreaCodePicker, TheFieldStaysInReachWhileResultsShowAfterTheTypingEnds) {
    // Each ending gets a new picker. The pick at the end of a pass pops the old one, which leaves
    // the browsing screen on top for the next open().
    for (const char* ending : {"Return", "Escape"}) {
        SCOPED_TRACE(ending);
        auto picker = open();
        auto field = std::dynamic_pointer_cast<TextField>(driver.find(ViewQuery::placeholder("搜索")));
        ASSERT_TRUE(field);
        ASSERT_TRUE(driver.tap(field).ok);
        driver.type("日本", field);
        idle();
        ASSERT_TRUE(driver.key(ending).ok);
        idle();
        EXPECT_FALSE(field->isEditing());
        EXPECT_EQ(results(*picker), std::vector<std::string>{"JP"});
        EXPECT_TRUE(driver.find(ViewQuery::text("日本  Japan")));
        // A drag on the field does not carry it away.
        driver.drag({160, 40}, {160, 300});
        settle();

        // Changed: a tap reaches the field and what is typed searches again.
        auto tapped = driver.tap(field);
        ASSERT_TRUE(tapped.ok) << tapped.error;
        EXPECT_TRUE(field->isEditing());
        // Selecting everything first makes the typed character replace the old text; otherwise the
        // field would hold "日本泰" and the result would not be Thailand alone.
        ASSERT_TRUE(driver.key("SelectAll").ok);
        driver.type("泰", field);
        idle();
        EXPECT_EQ(field->text(), "泰");
        EXPECT_EQ(results(*picker), std::vector<std::string>{"TH"});
        ASSERT_TRUE(driver.key(ending).ok);
        idle();
        EXPECT_FALSE(picker->searchTableView->isHidden());

        // Cleared: the results go and the list and its bar come back.
        ASSERT_TRUE(driver.tap(field).ok);
        ASSERT_TRUE(driver.key("SelectAll").ok);
        ASSERT_TRUE(driver.key("Backspace").ok);
        idle();
        EXPECT_EQ(field->text(), "");
        EXPECT_TRUE(picker->searchTableView->isHidden());
        // Clearing the text hides the results while the field is still being edited. The list's
        // return to y 64 is checked after Escape has ended the editing too.
        ASSERT_TRUE(driver.key("Escape").ok);
        idle();
        EXPECT_EQ(picker->tableView->frame().y(), 64);
        EXPECT_TRUE(driver.tap(ViewQuery::text("阿富汗  Afghanistan")).ok);
        settle();
        EXPECT_EQ(topScreen(), "BrowsingScreen");
        EXPECT_EQ(UserDefaults::standard().objectForKey("AreaCode"), recordOf("AF"));
    }
}

TEST_F(AreaCodePicker, SearchBarIsAWhiteRoundedFieldWithAReadableHintInAGreyBand) {
    auto picker = open();
    auto field = std::dynamic_pointer_cast<TextField>(driver.find(ViewQuery::placeholder("搜索")));
    ASSERT_TRUE(field);
    auto band = picker->tableView->tableHeaderView();
    ASSERT_TRUE(band);
    EXPECT_EQ(band->frame().height(), 44);
    EXPECT_EQ(field->superview(), band);
    EXPECT_EQ(field->backgroundColor(), Color::white());
    EXPECT_GT(field->cornerRadius(), 0);
    // Inside the band on every side, and the text starts clear of the field's edge.
    const Rect f = field->frame();
    EXPECT_GE(f.minX(), 6);
    EXPECT_LE(f.maxX(), band->frame().width() - 6);
    EXPECT_GE(f.minY(), 6);
    // The band is 44 high, so 38 leaves the same 6 points below the field as above it and at its
    // sides.
    EXPECT_LE(f.maxY(), 38);
    ASSERT_TRUE(field->isLeftViewShown());
    EXPECT_GE(field->leftView()->frame().width(), 8);
    // The hint is a mid grey: plainly visible on white, lighter than typed text.
    ASSERT_TRUE(field->attributedPlaceholder);
    EXPECT_EQ(field->attributedPlaceholder->text, "搜索");
    // The runs must be known to be present before the first is read; ASSERT stops the test here
    // instead of indexing an empty list.
    ASSERT_FALSE(field->attributedPlaceholder->runs.empty());
    ASSERT_TRUE(field->attributedPlaceholder->runs[0].color);
    const Color hint = *field->attributedPlaceholder->runs[0].color;
    EXPECT_LE(hint.r, 0.6);
    EXPECT_GE(hint.r, 0.4);
}

TEST_F(AreaCodePicker, BackWithoutAChoiceKeepsTheStoredCountry) {
    // Stored before the picker opens, so the final comparison shows that neither opening nor
    // leaving overwrites an earlier choice.
    storeCountry(japan());
    auto picker = open();
    ASSERT_TRUE(driver.tap(picker->nav_leftBtn).ok);
    settle();
    EXPECT_EQ(topScreen(), "BrowsingScreen");
    EXPECT_EQ(UserDefaults::standard().objectForKey("AreaCode"), japan());
}

}  // namespace
