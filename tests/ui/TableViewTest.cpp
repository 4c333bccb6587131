/*
 * Puts TableViews in a test window, feeds them from an in-memory data source and checks layout,
 * cell reuse, selection, deletion and the section index. The fixture makes a new Rows for each
 * test, and makeTable sets it as both data source and delegate, so what the table asks or reports
 * comes back as counters and lists in that one object. A test fills or changes the rows first and
 * then tells the table, through reloadData or the insert and delete calls, because the table
 * compares its own counts with what the source answers. Taps and drags go through the window, so
 * hit testing is exercised too.
 */
#include <stdexcept>

#include "platform/automation/Driver.h"
#include "platform/ui/Control.h"
#include "platform/ui/TableView.h"
#include "ui/UiFixture.h"

using namespace plat;
using uitest::UiFixture;

namespace {

// Takes the midpoint of the bounds, not of the frame, because convertPoint expects a point in the
// view's own coordinates. A null target gives window coordinates, which is what the window's tap
// and touch calls take.
Point centreInWindow(const ViewPtr& v) {
    Rect b = v->bounds();
    return v->convertPoint(Point{b.midX(), b.midY()}, nullptr);
}

// A screen-like data source and delegate over sections of strings.
struct Rows : TableViewDataSource, TableViewDelegate, std::enable_shared_from_this<Rows> {
    // The outer index is the section and the inner one the row, so data[1][0] is the first row of
    // the second section.
    std::vector<std::vector<std::string>> data;
    // May be shorter than data: a section past its end gets an empty title.
    std::vector<std::string> headers;
    std::vector<std::string> indexTitles;
    std::map<int, double> headerHeights;  // by section
    // Added to the count of each section, so a table asks for rows that data cannot supply.
    int extraRowsClaimed = 0;             // rows claimed beyond the data
    bool throwForMissing = false;         // read past the data with at() instead of giving null
    bool allowEdit = true;
    bool removeOnCommit = true;
    // Counts cells built new, not those taken back from the reuse queue, so it shows whether reuse
    // works.
    int cellsMade = 0;
    int displayed = 0;
    std::vector<IndexPath> selections, deselections, commits;
    std::vector<std::string> indexAsked;  // titles asked for, in order
    // Runs on reused cells as well as new ones, so whatever it adds must first be looked for in
    // the cell.
    std::function<void(TableViewCell&, const IndexPath&)> decorate;

    int numberOfSectionsInTableView(TableView&) override { return int(data.size()); }
    int numberOfRowsInSection(TableView&, int s) override { return int(data.at(size_t(s)).size()) + extraRowsClaimed; }
    // Answers a row past the data in one of two ways: null, or the std::out_of_range that at()
    // throws below when throwForMissing is set. The table is expected to survive both.
    TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath& ip) override {
        auto& rows = data.at(size_t(ip.section));
        if (ip.row >= int(rows.size()) && !throwForMissing) return nullptr;
        const std::string& text = rows.at(size_t(ip.row));
        auto cell = tv.dequeueReusableCellWithIdentifier("row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
            ++cellsMade;
        }
        // Set on each request, since a dequeued cell still carries the text of the row it showed
        // before.
        cell->textLabel()->setText(text);
        if (decorate) decorate(*cell, ip);
        return cell;
    }
    std::string titleForHeaderInSection(TableView&, int s) override {
        return s < int(headers.size()) ? headers[size_t(s)] : std::string();
    }
    std::vector<std::string> sectionIndexTitlesForTableView(TableView&) override { return indexTitles; }
    // "#" leads the index and goes to the first section.
    int sectionForSectionIndexTitle(TableView&, const std::string& title, int index) override {
        // Recorded in order and with repeats, so a test can tell whether a letter was asked for
        // twice.
        indexAsked.push_back(title);
        // The leading "#" shifts the letters by one: with the titles #, A, B, C, the letter "B"
        // has index 2 and names section 1.
        return title == "#" ? 0 : index - 1;
    }
    bool canEditRowAtIndexPath(TableView&, const IndexPath&) override { return allowEdit; }
    void commitEditingStyle(TableView& tv, TableViewCellEditingStyle style, const IndexPath& ip) override {
        commits.push_back(ip);
        if (!removeOnCommit) return;
        auto& rows = data[size_t(ip.section)];
        // The row leaves the data before the table is told. The table then finds the count it
        // expects, for instance 4 rows less 1 deleted is 3; the other way round the counts would
        // disagree.
        rows.erase(rows.begin() + ip.row);
        tv.deleteRowsAtIndexPaths({ip}, TableViewRowAnimation::Fade);
    }
    std::optional<double> heightForHeaderInSection(TableView&, int s) override {
        auto it = headerHeights.find(s);
        // No value leaves the height to the table's own defaults, which is different from a given
        // height of 0.
        if (it == headerHeights.end()) return std::nullopt;
        return it->second;
    }
    void didSelectRowAtIndexPath(TableView&, const IndexPath& ip) override { selections.push_back(ip); }
    void didDeselectRowAtIndexPath(TableView&, const IndexPath& ip) override { deselections.push_back(ip); }
    void willDisplayCell(TableView&, const TableViewCellPtr&, const IndexPath&) override { ++displayed; }

    // numbered("a", 3) gives a0, a1, a2, so a cell's text tells which original row it came from
    // even after rows have moved.
    static std::vector<std::string> numbered(const std::string& prefix, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
        return out;
    }
};

// The fixture owns the data source. Tables hold it weakly, so the rows member is what keeps it
// alive while a test runs.
class Tables : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        rows = std::make_shared<Rows>();
    }
    // Does not call reloadData itself. The table joins the window so that taps can reach it, and
    // the window keeps it until it is removed.
    std::shared_ptr<TableView> makeTable(Rect frame, TableViewStyle style = TableViewStyle::Plain) {
        auto tv = std::make_shared<TableView>(frame, style);
        tv->setDataSource(rows);
        tv->setDelegate(rows);
        window->addSubview(tv);
        return tv;
    }
    // Every visible cell shows the text of the row it sits at.
    void expectCellsMatchRows(TableView& tv) {
        // Walks just the rows the table reports as visible, so it passes on an empty table;
        // callers check the count separately where that matters.
        for (auto& ip : tv.indexPathsForVisibleRows()) {
            auto cell = tv.cellForRowAtIndexPath(ip);
            // A failed ASSERT leaves this helper but not the test that called it.
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->textLabel()->text(), rows->data[size_t(ip.section)][size_t(ip.row)]) << ip.toString();
            // Both rects are in content coordinates, so the comparison holds at whatever offset
            // the table is scrolled to.
            EXPECT_EQ(cell->frame(), tv.rectForRowAtIndexPath(ip)) << ip.toString();
            EXPECT_EQ(cell->superview().get(), &tv);
        }
    }
    std::shared_ptr<Rows> rows;
};

TEST_F(Tables, SectionsRowsAndTitledHeadersLaidOutInOrder) {
    rows->data = {{"Albania", "Algeria"}, {"Belgium", "Brazil", "Bulgaria"}, {"China"}};
    rows->headers = {"A", "B", "C"};
    auto tv = makeTable({0, 0, 320, 600});
    tv->reloadData();

    EXPECT_EQ(tv->numberOfSections(), 3);
    EXPECT_EQ(tv->numberOfRowsInSection(1), 3);
    // There is no section 7. Rows would throw for it, so the table has to answer 0 from its own
    // bounds check.
    EXPECT_EQ(tv->numberOfRowsInSection(7), 0);
    // Plain titled headers are 22 high, rows 44.
    EXPECT_EQ(tv->rectForHeaderInSection(1), Rect(0, 110, 320, 22));
    // Section 0 takes 22 + 2 * 44 = 110, and the header of section 1 another 22, so its first row
    // starts at 132. Its three rows end at 264, and a further header of 22 puts section 2's row at
    // 286.
    EXPECT_EQ(tv->rectForRowAtIndexPath({1, 0}), Rect(0, 132, 320, 44));
    EXPECT_EQ(tv->rectForRowAtIndexPath({2, 0}), Rect(0, 286, 320, 44));
    EXPECT_EQ(tv->contentSize().height, 3 * 22 + 6 * 44);
    // Rows of section 1 run from 0 to 2, and a path past the end gives an empty rect.
    EXPECT_EQ(tv->rectForRowAtIndexPath({1, 3}), Rect());

    // The content is 330 high in a table of 600, so the six rows are visible together.
    EXPECT_EQ(tv->visibleCells().size(), 6u);
    expectCellsMatchRows(*tv);
    auto header = std::dynamic_pointer_cast<TableViewHeaderFooterView>(tv->headerViewForSection(1));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->textLabel()->text(), "B");
    EXPECT_EQ(header->frame(), Rect(0, 110, 320, 22));
    EXPECT_EQ(tv->indexPathForRowAtPoint({10, 140}), (IndexPath{1, 0}));
    EXPECT_EQ(tv->indexPathForRowAtPoint({10, 115}), std::nullopt);  // on a header
}

TEST_F(Tables, HeaderHeightsFollowStyleTitleAndDelegate) {
    // One table set-up, with given as the heights the delegate answers, and the header heights
    // expected for the two sections.
    struct Case {
        TableViewStyle style;
        std::vector<std::string> headers;
        std::map<int, double> given;
        double section0, section1;
    };
    // A height from the delegate wins over the style's default, with or without a title. Without
    // one, a plain table gives no room to an untitled or empty-titled section, while a grouped
    // table still leaves a gap, larger above the first section (35) than above the second (17.5).
    const Case cases[] = {
        {TableViewStyle::Plain, {}, {}, 0, 0},
        {TableViewStyle::Plain, {"A", ""}, {}, 22, 0},
        {TableViewStyle::Plain, {}, {{1, 30}}, 0, 30},
        {TableViewStyle::Grouped, {}, {}, 35, 17.5},
        {TableViewStyle::Grouped, {"A", "B"}, {}, 38, 38},
        {TableViewStyle::Grouped, {}, {{0, 30}, {1, 15}}, 30, 15},
    };
    for (const auto& c : cases) {
        rows->data = {{"x"}, {"y"}};
        rows->headers = c.headers;
        rows->headerHeights = c.given;
        auto tv = makeTable({0, 0, 320, 400}, c.style);
        EXPECT_EQ(tv->rectForHeaderInSection(0).height(), c.section0);
        EXPECT_EQ(tv->rectForHeaderInSection(1).height(), c.section1);
        EXPECT_EQ(tv->rectForRowAtIndexPath({0, 0}).y(), c.section0);
        // Taken out so that the tables of successive cases do not pile up in the window.
        tv->removeFromSuperview();
    }
}

TEST_F(Tables, PlainHeaderStaysOnTopWhileItsSectionScrollsUnder) {
    rows->data = {Rows::numbered("a", 10), Rows::numbered("b", 10)};
    rows->headers = {"A", "B"};
    auto tv = makeTable({0, 0, 320, 200});
    tv->reloadData();
    tv->setContentOffset({0, 100});
    // The frame is in content coordinates, so a header that stays at the top of the view has a y
    // equal to the content offset.
    EXPECT_EQ(tv->headerViewForSection(0)->frame().y(), 100);
    // Near the end of section 0 the next header pushes it up.
    double nextHeader = tv->rectForHeaderInSection(1).y();
    // Section 0 is 22 + 10 * 44 = 462 high, so the offset is 452. The next header shows 10 below
    // the top, and the 22 high header of section 0 is pushed up to 440, with 12 of it out of view.
    tv->setContentOffset({0, nextHeader - 10});
    EXPECT_EQ(tv->headerViewForSection(0)->frame().y(), nextHeader - 22);
    EXPECT_EQ(tv->headerViewForSection(1)->frame().y(), nextHeader);
    // Headers draw over the rows.
    auto subs = tv->subviews();
    // Later subviews draw over earlier ones, so the header has to come after the cell in the list.
    auto headerAt = std::find(subs.begin(), subs.end(), tv->headerViewForSection(1));
    auto cellAt = std::find(subs.begin(), subs.end(), tv->visibleCells().front());
    EXPECT_GT(headerAt, cellAt);
}

TEST_F(Tables, IndexTitleTapScrollsToTheSectionTheDataSourceNames) {
    rows->data = {Rows::numbered("a", 5), Rows::numbered("b", 5), Rows::numbered("c", 5)};
    rows->headers = {"A", "B", "C"};
    rows->indexTitles = {"#", "A", "B", "C"};
    auto tv = makeTable({0, 0, 320, 300});
    tv->reloadData();
    EXPECT_EQ(tv->sectionIndexTitles(), rows->indexTitles);

    // The driver taps the letter "B" along the right edge.
    std::shared_ptr<Label> letterB;
    tv->walk([&](const ViewPtr& v) {
        auto l = std::dynamic_pointer_cast<Label>(v);
        // The section header also has a label reading "B". It is told apart by its grandparent,
        // the header view, so that the tap lands on the index letter.
        if (l && l->text() == "B" && !std::dynamic_pointer_cast<TableViewHeaderFooterView>(v->superview()->superview()))
            letterB = l;
        // Returning false ends the walk once the letter is found.
        return !letterB;
    });
    ASSERT_TRUE(letterB);
    window->tap(centreInWindow(letterB));
    EXPECT_EQ(tv->contentOffset().y, tv->rectForSection(1).y());
    EXPECT_EQ(tv->indexPathsForVisibleRows().front(), (IndexPath{1, 0}));

    // "#" goes through the data source, which names section 0, so the list returns to the top.
    EXPECT_TRUE(tv->selectSectionIndexTitle("#"));
    EXPECT_EQ(tv->contentOffset().y, 0);
    // The last section cannot come further up than the end of the content.
    EXPECT_TRUE(tv->selectSectionIndexTitle("C"));
    // Section 2 starts at 2 * 242 = 484, but the content is 726 high and the table 300, so the
    // offset stops at 426.
    EXPECT_EQ(tv->contentOffset().y, tv->contentSize().height - 300);
    EXPECT_FALSE(tv->selectSectionIndexTitle("Z"));
}

// A finger sliding down the index runs through every letter in turn, the list
// following it, and never pulls the list itself; sliding back runs back.
TEST_F(Tables, SlidingAlongTheIndexRunsThroughTheLetters) {
    std::vector<std::string> letters{"#"};
    for (char c = 'A'; c <= 'Z'; ++c) {
        letters.push_back(std::string(1, c));
        rows->data.push_back(Rows::numbered(letters.back(), 4));
        rows->headers.push_back(letters.back());
    }
    rows->indexTitles = letters;
    auto tv = makeTable({0, 0, 320, 480});
    tv->reloadData();
    window->layoutAll();
    auto letter = [&](const std::string& title) {
        std::shared_ptr<Label> found;
        tv->walk([&](const ViewPtr& v) {
            auto l = std::dynamic_pointer_cast<Label>(v);
            // Headers carry the same letters near the left edge; the index letters are the ones
            // beyond x 300 in the table.
            if (l && l->text() == title && v->convertPoint(Point{}, tv.get()).x > 300) found = l;
            return !found;
        });
        return found;
    };
    auto a = letter("A"), z = letter("Z");
    ASSERT_TRUE(a && z);
    const Point from = centreInWindow(a), to = centreInWindow(z);
    std::vector<int> tops;  // the section at the top as the finger goes
    window->touchBegin(from);
    // From A to Z is 25 letter steps, so 100 moves advance about a quarter of a letter at a time
    // and no letter is jumped over. Several moves fall on the same letter, which must still be
    // asked for just once.
    for (int i = 1; i <= 100; ++i) {
        advance(0.01);
        window->touchMove({from.x, from.y + (to.y - from.y) * i / 100.0});
        const int top = tv->indexPathsForVisibleRows().front().section;
        if (tops.empty() || tops.back() != top) tops.push_back(top);
    }
    window->touchEnd(to);
    EXPECT_FALSE(tv->isDragging());
    // The "#" is left out because the finger starts on A.
    EXPECT_EQ(rows->indexAsked, std::vector<std::string>(letters.begin() + 1, letters.end())) << "each letter once, A to Z";
    EXPECT_EQ(tv->contentOffset(), tv->maxContentOffset()) << "at the end of the list, as the last letter asks";
    // A section is 22 + 4 * 44 = 198 high and the list stops at 26 * 198 - 480 = 4668, inside
    // section 23. So at most 24 sections can reach the top, and the last letters share the end
    // position.
    ASSERT_GE(tops.size(), 20u);
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    EXPECT_EQ(tops.front(), 0);
    EXPECT_TRUE(rows->selections.empty());
    // Back up through the driver's drag, as the window's mouse does: back to A.
    rows->indexAsked.clear();
    ASSERT_TRUE(Driver().drag(to, from, 1).ok);
    ASSERT_FALSE(rows->indexAsked.empty());
    EXPECT_EQ(rows->indexAsked.back(), "A");
    // The way back also runs from Z to A with one request for each of the 26 letters.
    EXPECT_EQ(rows->indexAsked.size(), 26u);
    EXPECT_EQ(tv->contentOffset().y, tv->rectForSection(0).y());
    EXPECT_TRUE(rows->selections.empty());
}

TEST_F(Tables, ScrollingAThousandRowsReusesAboutAScreenfulOfCells) {
    rows->data = {Rows::numbered("row ", 1000)};
    auto tv = makeTable({0, 0, 320, 480});
    tv->reloadData();
    const size_t onScreen = tv->visibleCells().size();
    EXPECT_EQ(onScreen, 11u);  // 480 / 44 rounded up

    // A step of 37 does not line up with the row height of 44, so rows are cut at many different
    // places. Eleven rows cover 484, so an offset more than 4 into a row brings a twelfth into
    // view.
    for (double y = 0; y <= 44000 - 480; y += 37) {
        tv->setContentOffset({0, y});
        ASSERT_LE(tv->visibleCells().size(), 12u);
    }
    tv->dragTo({0, 20000});
    expectCellsMatchRows(*tv);
    // 20000 / 44 is 454.5, so row 454 is the one cut by the top edge.
    EXPECT_EQ(tv->indexPathsForVisibleRows().front(), (IndexPath{0, 454}));
    tv->setContentOffset({0, 44000 - 480});
    expectCellsMatchRows(*tv);
    EXPECT_EQ(tv->indexPathsForVisibleRows().back(), (IndexPath{0, 999}));

    // 11 on screen plus 2 spare: the number of cells follows the height of the table and not the
    // distance scrolled.
    EXPECT_LE(rows->cellsMade, int(onScreen) + 2);
    EXPECT_LE(tv->cellCountForTesting(), onScreen + 2);
    // Only the cells on screen are in the tree.
    size_t inTree = 0;
    // Cells waiting for reuse must be out of the view tree, or they would still draw and take
    // touches.
    for (auto& v : tv->subviews())
        if (std::dynamic_pointer_cast<TableViewCell>(v)) ++inTree;
    EXPECT_EQ(inTree, tv->visibleCells().size());
}

TEST_F(Tables, ReloadAfterTheDataShrankShowsTheNewRows) {
    rows->data = {Rows::numbered("old ", 100)};
    auto tv = makeTable({0, 0, 320, 480});
    tv->reloadData();
    tv->setContentOffset({0, 4000});
    rows->data = {Rows::numbered("new ", 5)};
    tv->reloadData();
    // Five rows are 220 high, less than the table's 480, so the old offset of 4000 has nothing
    // left to show and goes back to the top.
    EXPECT_EQ(tv->contentOffset().y, 0);
    ASSERT_EQ(tv->visibleCells().size(), 5u);
    expectCellsMatchRows(*tv);
    // No sections at all, not one empty section.
    rows->data = {};
    tv->reloadData();
    EXPECT_TRUE(tv->visibleCells().empty());
    EXPECT_EQ(tv->contentSize().height, 0);
}

TEST_F(Tables, RowsTheDataSourceCannotGiveAreSkipped) {
    // Once with null for a missing row and once with an exception; the table has to treat the two
    // alike.
    for (bool throwing : {false, true}) {
        rows->data = {Rows::numbered("r", 5)};
        rows->extraRowsClaimed = 5;
        rows->throwForMissing = throwing;
        auto tv = makeTable({0, 0, 320, 480});
        tv->reloadData();
        // The claimed rows still count and keep their place in the layout; they just have no cell.
        // Ten rows are 440 high, so the five gaps are within the table's 480.
        EXPECT_EQ(tv->numberOfRowsInSection(0), 10);
        EXPECT_EQ(tv->visibleCells().size(), 5u) << throwing;
        expectCellsMatchRows(*tv);
        tv->setContentOffset({0, 40});  // tiles again over the same gaps
        EXPECT_EQ(tv->visibleCells().size(), 5u);
        tv->removeFromSuperview();
    }
}

// The table checks its old row count plus the announced changes against the data source. Here 5
// less 1 would be 4 while the source still says 5, so the change cannot be applied row by row and
// the table reads everything again.
TEST_F(Tables, InconsistentRowUpdateFallsBackToAReload) {
    rows->data = {Rows::numbered("r", 5)};
    auto tv = makeTable({0, 0, 320, 480});
    tv->reloadData();
    // Claims a deletion the data source never made, and one of a row that never was.
    tv->deleteRowsAtIndexPaths({{0, 1}});
    EXPECT_EQ(tv->visibleCells().size(), 5u);
    tv->deleteRowsAtIndexPaths({{0, 9}});
    // Section 3 does not exist in this table of one section.
    tv->insertRowsAtIndexPaths({{3, 0}});
    expectCellsMatchRows(*tv);
}

TEST_F(Tables, CommitDeleteAsksTheDataSourceWithTheRowAndTheTableCloses) {
    rows->data = {Rows::numbered("a", 3), Rows::numbered("b", 4)};
    auto tv = makeTable({0, 0, 320, 480});
    tv->reloadData();
    tv->selectRowAtIndexPath(IndexPath{1, 3}, false);

    // The request runs from the table to canEditRowAtIndexPath, then to commitEditingStyle, where
    // Rows erases the row and calls back into the table to delete it. The table is therefore
    // changed from inside its own call.
    EXPECT_TRUE(tv->commitDelete({1, 1}));
    ASSERT_EQ(rows->commits.size(), 1u);
    EXPECT_EQ(rows->commits[0], (IndexPath{1, 1}));
    EXPECT_EQ(tv->numberOfRowsInSection(1), 3);
    // With b1 gone the section reads b0, b2, b3, and the selected b3 moves from row 3 to row 2.
    EXPECT_EQ(tv->cellForRowAtIndexPath({1, 1})->textLabel()->text(), "b2");
    // The selection moved up with its row.
    EXPECT_EQ(tv->indexPathForSelectedRow(), (IndexPath{1, 2}));
    EXPECT_TRUE(tv->cellForRowAtIndexPath({1, 2})->isSelected());
    expectCellsMatchRows(*tv);

    rows->allowEdit = false;
    // Refused before the commit reaches the data source, which is why the count of commits stays
    // at 1 below.
    EXPECT_FALSE(tv->commitDelete({0, 0}));
    EXPECT_FALSE(tv->commitDelete({5, 0}));
    EXPECT_EQ(rows->commits.size(), 1u);

    // A data source that never handles the commit cannot have rows swiped away.
    struct Plain : TableViewDataSource {
        int numberOfRowsInSection(TableView&, int) override { return 1; }
        TableViewCellPtr cellForRowAtIndexPath(TableView&, const IndexPath&) override {
            return std::make_shared<TableViewCell>();
        }
    };
    auto plain = std::make_shared<Plain>();
    auto other = std::make_shared<TableView>(Rect(0, 0, 320, 100));
    other->setDataSource(plain);
    EXPECT_FALSE(other->commitDelete({0, 0}));
}

TEST_F(Tables, InsertingAboveMovesCellsAndSelectionDown) {
    rows->data = {Rows::numbered("r", 4), Rows::numbered("s", 2)};
    auto tv = makeTable({0, 0, 320, 480});
    tv->reloadData();
    tv->selectRowAtIndexPath(IndexPath{0, 2}, false);
    auto selectedCell = tv->cellForRowAtIndexPath({0, 2});

    // The data and several announcements change together, so the counts can agree only once
    // endUpdates is reached.
    tv->beginUpdates();
    rows->data[0].insert(rows->data[0].begin(), "new0");
    // Position 3 counts the new0 just added, giving new0, r0, r1, new3, r2, r3.
    rows->data[0].insert(rows->data[0].begin() + 3, "new3");
    rows->data.insert(rows->data.begin(), std::vector<std::string>{"top"});
    tv->insertSections({0});
    // These paths use the numbering after the update: the old section 0 is now section 1 because
    // of the section inserted above it.
    tv->insertRowsAtIndexPaths({{1, 0}, {1, 3}});
    tv->endUpdates();

    EXPECT_EQ(tv->numberOfSections(), 3);
    // The selected r2 was at {0, 2}; the new section moves it to section 1 and the two new rows
    // above it to row 4.
    EXPECT_EQ(tv->indexPathForSelectedRow(), (IndexPath{1, 4}));
    EXPECT_EQ(tv->cellForRowAtIndexPath({1, 4}), selectedCell);  // kept, not asked again
    expectCellsMatchRows(*tv);
}

TEST_F(Tables, TapOnARowsTextSelectsItThroughHitTesting) {
    rows->data = {Rows::numbered("row ", 30)};
    auto tv = makeTable({0, 64, 320, 400});
    tv->reloadData();
    tv->setContentOffset({0, 100});

    auto cell = tv->cellForRowAtIndexPath({0, 5});
    ASSERT_TRUE(cell);
    auto hit = window->tap(centreInWindow(cell->textLabel()));
    ASSERT_TRUE(hit);
    // The hit may be the label or another view in the cell, so the selection has to find its way
    // up from there to the row.
    EXPECT_TRUE(hit->isDescendantOf(cell.get()));
    ASSERT_EQ(rows->selections.size(), 1u);
    EXPECT_EQ(rows->selections[0], (IndexPath{0, 5}));
    EXPECT_EQ(tv->indexPathForSelectedRow(), (IndexPath{0, 5}));
    EXPECT_TRUE(cell->isSelected());

    // A second row takes the selection over and the first is told it lost it.
    window->tap(centreInWindow(tv->cellForRowAtIndexPath({0, 7})));
    EXPECT_EQ(rows->selections.back(), (IndexPath{0, 7}));
    ASSERT_EQ(rows->deselections.size(), 1u);
    EXPECT_EQ(rows->deselections[0], (IndexPath{0, 5}));
    EXPECT_FALSE(cell->isSelected());

    // Rows scrolled out of the table's bounds are not there to be hit.
    Point aboveTable{160, 60};
    window->tap(aboveTable);
    EXPECT_EQ(rows->selections.size(), 2u);

    tv->allowsSelection = false;
    window->tap(centreInWindow(tv->cellForRowAtIndexPath({0, 6})));
    EXPECT_EQ(rows->selections.size(), 2u);
}

TEST_F(Tables, ButtonInsideACellTakesTheTapInsteadOfTheRow) {
    rows->data = {Rows::numbered("row ", 10)};
    int pressed = 0;
    rows->decorate = [&](TableViewCell& cell, const IndexPath& ip) {
        // A reused cell already has its button, and a second one would stack on top of it.
        if (cell.contentView()->viewWithTag(77)) return;
        auto b = std::make_shared<Button>(Rect(250, 7, 60, 30));
        b->setTag(77);
        b->setTitle(std::string("删除"));
        b->addTarget([&](const ViewPtr&) { ++pressed; }, TouchUpInside);
        cell.contentView()->addSubview(b);
    };
    auto tv = makeTable({0, 0, 320, 480});
    tv->reloadData();
    auto button = tv->cellForRowAtIndexPath({0, 3})->contentView()->viewWithTag(77);
    ASSERT_TRUE(button);
    // The tap returns the view it hit, which must be the button itself and not the cell around it.
    EXPECT_EQ(window->tap(centreInWindow(button)), button);
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(rows->selections.empty());
}

TEST_F(Tables, TableHeaderViewPushesRowsDownAndTapRowScrollsFirst) {
    rows->data = {Rows::numbered("row ", 50)};
    auto tv = makeTable({0, 0, 320, 300});
    auto header = std::make_shared<View>(Rect(0, 0, 100, 80));
    tv->setTableHeaderView(header);
    auto footer = std::make_shared<View>(Rect(0, 0, 100, 90));
    tv->setTableFooterView(footer);
    tv->reloadData();
    // The table stretches the header from 100 to its own width of 320 and keeps the height of 80;
    // the rows begin below it.
    EXPECT_EQ(header->frame(), Rect(0, 0, 320, 80));
    EXPECT_EQ(tv->rectForRowAtIndexPath({0, 0}).y(), 80);
    EXPECT_EQ(footer->frame().y(), 80 + 50 * 44);
    EXPECT_EQ(tv->contentSize().height, 80 + 50 * 44 + 90);
    EXPECT_EQ(tv->cellForRowAtIndexPath({0, 0})->frame().y(), 80);

    EXPECT_TRUE(tv->tapRow({0, 40}));
    EXPECT_EQ(rows->selections.back(), (IndexPath{0, 40}));
    Rect r = tv->rectForRowAtIndexPath({0, 40});
    // Row 40 ends at 80 + 41 * 44 = 1884, so the offset is 1584: the table scrolls just far enough
    // for the row to sit at the bottom edge.
    EXPECT_EQ(tv->contentOffset().y, r.maxY() - 300);
    // Fifty rows end at row 49.
    EXPECT_FALSE(tv->tapRow({0, 50}));

    tv->scrollToRowAtIndexPath({0, 10}, TableViewScrollPosition::Top, false);
    EXPECT_EQ(tv->contentOffset().y, tv->rectForRowAtIndexPath({0, 10}).y());
    EXPECT_EQ(tv->indexPathsForVisibleRows().front(), (IndexPath{0, 10}));
}

TEST_F(Tables, DataSourceAndDelegateAreHeldWeakly) {
    rows->data = {Rows::numbered("r", 3)};
    auto tv = makeTable({0, 0, 320, 480});
    tv->reloadData();
    std::weak_ptr<Rows> weak = rows;
    // Drops the fixture's own reference; the expired weak pointer then shows that the table kept
    // none, as data source or as delegate.
    rows.reset();
    EXPECT_TRUE(weak.expired());
    // With the source gone, a reload empties the table instead of leaving old cells behind.
    tv->reloadData();
    EXPECT_TRUE(tv->visibleCells().empty());
    EXPECT_FALSE(tv->tapRow({0, 0}));
}

TEST_F(Tables, CellStylesPlaceTheirLabels) {
    auto value1 = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "v");
    value1->setFrame({0, 0, 320, 44});
    value1->textLabel()->setText("清除缓存");
    value1->detailTextLabel()->setText("1.50MB");
    value1->setAccessoryType(TableViewCellAccessoryType::DisclosureIndicator);
    // The cell is in no table or window, so its layout is run by hand before the frames are read.
    value1->layoutIfNeeded();
    Rect content = value1->contentView()->frame();
    // The disclosure indicator takes 33 from the right of the content view, and the detail label
    // keeps a margin of 15 inside what is left.
    EXPECT_EQ(content.width(), 320 - 33);
    Rect detail = value1->detailTextLabel()->frame();
    EXPECT_EQ(detail.maxX(), content.width() - 15);
    // The title has to end before the detail begins, so the two texts do not overlap.
    EXPECT_LE(value1->textLabel()->frame().maxX(), detail.minX());

    auto plain = std::make_shared<TableViewCell>();
    // Asking a default-style cell for its detail never fails; the label stays hidden.
    EXPECT_TRUE(plain->detailTextLabel()->isHidden());
    EXPECT_EQ(plain->textLabel()->superview(), plain->contentView());
}

}  // namespace
