/*
 * Checks where a flow layout puts items and headers, how the grid reuses cells while scrolling,
 * and which touches select. Grid is data source and delegate at once: tests change its counts,
 * sizes and header flag, have the collection view reload or lay out, then read frames from the
 * view and selections from Grid's lists. Most expected numbers come from the layout of
 * threeColumns(): items of 96 points, rows 96 + 8 = 104 apart, the first at 10. Header classes are
 * registered before the pass that asks for them.
 */
#include "platform/ui/CollectionView.h"
#include "platform/ui/Label.h"
#include "ui/UiFixture.h"

using namespace plat;
using uitest::UiFixture;

namespace {

// Converts from the view's own coordinates; the null target means the window, whose coordinates
// tap() and touchBegin() take.
Point centreInWindow(const ViewPtr& v) {
    Rect b = v->bounds();
    return v->convertPoint(Point{b.midX(), b.midY()}, nullptr);
}

class PhotoCell : public CollectionViewCell {
public:
    PhotoCell() {
        title = std::make_shared<Label>(Rect(0, 0, 50, 20));
        contentView()->addSubview(title);
        ++made;
    }
    std::shared_ptr<Label> title;
    // Counts cells built, not cells shown, which is how reuse is measured. Being static it
    // outlives a test, so SetUp zeroes it.
    static inline int made = 0;
};

struct Grid : CollectionViewDataSource, CollectionViewDelegateFlowLayout {
    std::vector<int> counts{7};
    std::map<IndexPath, Size> sizes;  // overrides of the layout's item size
    std::vector<IndexPath> selected, deselected;
    bool withHeaders = false;
    std::vector<Size> headerSizesWhenMade;  // the bounds the data source had to build in

    int numberOfSectionsInCollectionView(CollectionView&) override { return int(counts.size()); }
    // at() throws for a section that does not exist instead of reading past the counts.
    int numberOfItemsInSection(CollectionView&, int s) override { return counts.at(size_t(s)); }
    CollectionViewCellPtr cellForItemAtIndexPath(CollectionView& cv, const IndexPath& ip) override {
        auto cell = cv.dequeueReusableCell<PhotoCell>("photo", ip);
        // A reused cell may still hold the text of its earlier item, so the title is set on each
        // request.
        if (cell) cell->title->setText("item " + std::to_string(ip.section) + "." + std::to_string(ip.item()));
        return cell;
    }
    CollectionReusableViewPtr viewForSupplementaryElementOfKind(CollectionView& cv, const std::string& kind,
                                                                const IndexPath& ip) override {
        if (!withHeaders) return nullptr;
        auto v = cv.dequeueReusableSupplementaryView(kind, "head", ip);
        // Noted at dequeue time, before the view is handed back, so a size applied only afterwards
        // would be missed here and fail the test.
        if (v) headerSizesWhenMade.push_back(v->bounds().size);
        return v;
    }
    std::optional<Size> sizeForItemAtIndexPath(CollectionView&, FlowLayout&, const IndexPath& ip) override {
        auto it = sizes.find(ip);
        // No entry means no override: the item takes the layout's itemSize.
        if (it == sizes.end()) return std::nullopt;
        return it->second;
    }
    void didSelectItemAtIndexPath(CollectionView&, const IndexPath& ip) override { selected.push_back(ip); }
    void didDeselectItemAtIndexPath(CollectionView&, const IndexPath& ip) override { deselected.push_back(ip); }
};

class Collections : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        grid = std::make_shared<Grid>();
        PhotoCell::made = 0;
    }
    // Registers the cell class before the data source is attached, so no cell can be asked for
    // under an unknown identifier. Callers start the layout or reload themselves, after adding
    // what else they need, such as a header class.
    std::shared_ptr<CollectionView> makeGrid(Rect frame, std::shared_ptr<FlowLayout> layout) {
        auto cv = std::make_shared<CollectionView>(frame, layout);
        cv->registerClass<PhotoCell>("photo");
        cv->setDataSource(grid);
        cv->setDelegate(grid);
        window->addSubview(cv);
        return cv;
    }
    std::shared_ptr<Grid> grid;
};

// Three columns of 96 in 310 points: full rows spread the 22 left over into two gaps of 11.
std::shared_ptr<FlowLayout> threeColumns() {
    auto l = std::make_shared<FlowLayout>();
    // Three items need 3 x 96 + 2 x 10 = 308 of the 310 points between the side insets; a fourth
    // would not fit.
    l->itemSize = {96, 96};
    l->minimumInteritemSpacing = 10;
    l->minimumLineSpacing = 8;
    l->sectionInset = {10, 5, 10, 5};
    return l;
}

TEST_F(Collections, AHeaderIsHandedToItsDataSourceAtItsLayoutSize) {
    auto layout = threeColumns();
    layout->headerReferenceSize = {320, 30};
    grid->withHeaders = true;
    grid->counts = {2, 4};
    auto cv = makeGrid({0, 0, 320, 480}, layout);
    cv->registerSupplementaryClass(CollectionView::kSectionHeader, "head",
                                   [] { return std::make_shared<CollectionReusableView>(); });
    cv->layoutIfNeeded();
    // Two sections with one header each, both on screen: the content is 146 + 250 = 396 points
    // high in a frame of 480.
    ASSERT_EQ(grid->headerSizesWhenMade.size(), 2u);
    for (const Size& s : grid->headerSizesWhenMade) EXPECT_EQ(s, (Size{320, 30})) << "from the first showing";
}

TEST_F(Collections, ThreeColumnsWithSpacingAndInsets) {
    auto cv = makeGrid({0, 0, 320, 480}, threeColumns());
    struct Case {
        int count;
        std::vector<std::pair<int, Rect>> frames;
        double height;
    };
    // A full row starts its items at 5, 5 + 96 + 11 = 112 and 219. With two items the whole 310 -
    // 192 = 118 goes into their one gap, which puts the second at 219 too; a lone one sits at 5 +
    // (310 - 96) / 2 = 112. With no items the insets do not count either, so the height is 0.
    const Case cases[] = {
        {8,
         {{0, {5, 10, 96, 96}},
          {1, {112, 10, 96, 96}},
          {2, {219, 10, 96, 96}},
          {3, {5, 114, 96, 96}},
          {5, {219, 114, 96, 96}},
          {6, {5, 218, 96, 96}},  // a short last row is spread like the others
          {7, {219, 218, 96, 96}}},
         218 + 96 + 10},
        {7, {{6, {112, 218, 96, 96}}}, 218 + 96 + 10},  // a lone item is centred
        {3, {{0, {5, 10, 96, 96}}, {2, {219, 10, 96, 96}}}, 10 + 96 + 10},
        {0, {}, 0},
    };
    for (const auto& c : cases) {
        grid->counts = {c.count};
        cv->reloadData();
        for (const auto& [item, frame] : c.frames)
            EXPECT_EQ(cv->frameForItemAtIndexPath({0, item}), frame) << c.count << " items, item " << item;
        EXPECT_EQ(cv->contentSize(), (Size{320, c.height})) << c.count;
        // The tallest case is 324 points, under the frame's 480, so every item has a cell on
        // screen.
        EXPECT_EQ(cv->visibleCells().size(), size_t(c.count));
    }
    grid->counts = {8};
    cv->reloadData();
    ASSERT_TRUE(cv->cellForItemAtIndexPath({0, 1}));
    EXPECT_EQ(cv->cellForItemAtIndexPath({0, 1})->frame(), cv->frameForItemAtIndexPath({0, 1}));
    EXPECT_EQ(cv->indexPathForItemAtPoint({150, 50}), (IndexPath{0, 1}));
    // Item 0 ends at 5 + 96 = 101 and item 1 starts at 112.
    EXPECT_EQ(cv->indexPathForItemAtPoint({106, 50}), std::nullopt);  // in a gap
}

// Lines from the leading edge: every line, a short or lone one too, starts at
// the inset with the minimum spacing, so items keep their columns.
TEST_F(Collections, LinesFromTheLeadingEdgeKeepTheColumns) {
    auto layout = threeColumns();
    layout->linesFromLeadingEdge = true;
    auto cv = makeGrid({0, 0, 320, 480}, layout);
    struct Case {
        int count;
        std::vector<std::pair<int, Rect>> frames;
    };
    // Items step by 96 + 10 = 106 from the inset: 5, 111, 217. The 2 points left over stay at the
    // end of the line, and item 7 keeps the second column at 111 instead of moving to the far
    // edge.
    const Case cases[] = {
        {8, {{0, {5, 10, 96, 96}}, {2, {217, 10, 96, 96}}, {6, {5, 218, 96, 96}}, {7, {111, 218, 96, 96}}}},
        {7, {{6, {5, 218, 96, 96}}}},
        {2, {{0, {5, 10, 96, 96}}, {1, {111, 10, 96, 96}}}},
        {1, {{0, {5, 10, 96, 96}}}},
    };
    for (const auto& c : cases) {
        grid->counts = {c.count};
        cv->reloadData();
        for (const auto& [item, frame] : c.frames)
            EXPECT_EQ(cv->frameForItemAtIndexPath({0, item}), frame) << c.count << " items, item " << item;
    }
}

TEST_F(Collections, SectionsStackWithHeadersAndPerItemSizes) {
    auto layout = threeColumns();
    // The width of 0 has no effect in a vertical flow: the header spans the view's 320 points and
    // takes only its height from here.
    layout->headerReferenceSize = {0, 40};
    grid->counts = {2, 3};
    grid->withHeaders = true;
    grid->sizes[{1, 1}] = {96, 50};  // shorter: centred in its row
    auto cv = makeGrid({0, 0, 320, 600}, layout);
    cv->registerSupplementaryClass(CollectionView::kSectionHeader, "head",
                                   [] { return std::make_shared<CollectionReusableView>(); });
    cv->reloadData();

    // Section 0: header 0..40, one row at 50, ends at 50 + 96 + 10 = 156.
    EXPECT_EQ(cv->frameForItemAtIndexPath({0, 1}), Rect(219, 50, 96, 96));
    auto header1 = cv->supplementaryViewForElementKind(CollectionView::kSectionHeader, 1);
    ASSERT_TRUE(header1);
    EXPECT_EQ(header1->frame(), Rect(0, 156, 320, 40));
    EXPECT_EQ(cv->frameForItemAtIndexPath({1, 0}), Rect(5, 206, 96, 96));
    // The row starts at 156 + 40 + 10 = 206 and is 96 high, so the 50-point item drops by (96 -
    // 50) / 2 = 23.
    EXPECT_EQ(cv->frameForItemAtIndexPath({1, 1}), Rect(112, 206 + 23, 96, 50));
    EXPECT_EQ(cv->contentSize().height, 206 + 96 + 10);
}

TEST_F(Collections, HorizontalFlowFillsColumnsTopToBottom) {
    auto layout = std::make_shared<FlowLayout>();
    layout->scrollDirection = CollectionViewScrollDirection::Horizontal;
    // Four items would fill the 200 points with no room for gaps, so a column holds three.
    layout->itemSize = {50, 50};
    grid->counts = {7};
    auto cv = makeGrid({0, 0, 320, 200}, layout);
    cv->reloadData();
    // Three fit in 200 points; the full column spreads them 25 apart.
    EXPECT_EQ(cv->frameForItemAtIndexPath({0, 0}), Rect(0, 0, 50, 50));
    EXPECT_EQ(cv->frameForItemAtIndexPath({0, 2}), Rect(0, 150, 50, 50));
    EXPECT_EQ(cv->frameForItemAtIndexPath({0, 3}), Rect(60, 0, 50, 50));
    // Alone in the third column, it is centred at (200 - 50) / 2 = 75. Columns are 60 apart: 50
    // for the item and 10 between lines.
    EXPECT_EQ(cv->frameForItemAtIndexPath({0, 6}), Rect(120, 75, 50, 50));
    EXPECT_EQ(cv->contentSize(), (Size{170, 200}));
}

TEST_F(Collections, ScrollingReusesCellsAndTapSelects) {
    grid->counts = {300};
    auto cv = makeGrid({0, 20, 320, 480}, threeColumns());
    cv->reloadData();
    size_t onScreen = cv->visibleCells().size();
    EXPECT_EQ(onScreen, 15u);  // rows of 104 in 480 points: five rows partly shown
    // Steps of 61 are shorter than a row's 104, so no row is jumped over and cells keep leaving
    // and entering.
    for (double y = 0; y < cv->contentSize().height - 480; y += 61) cv->setContentOffset({0, y});
    // One more row of three is allowed for: at offset 61, for one, rows 0 to 5 all show in part,
    // which takes 18 cells.
    EXPECT_LE(PhotoCell::made, int(onScreen) + 3);
    EXPECT_LE(cv->cellCountForTesting(), onScreen + 6);
    for (auto& ip : cv->indexPathsForVisibleItems()) {
        auto cell = std::static_pointer_cast<PhotoCell>(cv->cellForItemAtIndexPath(ip));
        // A cell reused without being filled again would still carry another item's text.
        EXPECT_EQ(cell->title->text(), "item 0." + std::to_string(ip.item()));
    }

    auto ip = cv->indexPathsForVisibleItems()[4];
    auto cell = std::static_pointer_cast<PhotoCell>(cv->cellForItemAtIndexPath(ip));
    // Aimed at the label inside the cell, so a touch on a cell's content has to select the cell.
    window->tap(centreInWindow(cell->title));
    ASSERT_EQ(grid->selected.size(), 1u);
    EXPECT_EQ(grid->selected[0], ip);
    EXPECT_TRUE(cell->isSelected());

    // Item 0 is far off screen after the scrolling above, so the grid has to move to it as well as
    // pick it.
    EXPECT_TRUE(cv->tapItem({0, 0}));
    EXPECT_EQ(cv->contentOffset().y, 10);  // just enough to show the item, below the inset
    EXPECT_EQ(grid->selected.back(), (IndexPath{0, 0}));
    EXPECT_EQ(grid->deselected, std::vector<IndexPath>{ip});
}

// A grid that fits its frame takes no drag; a finger dragged up, down or
// across a tile still picks nothing, and a press and lift in place picks it.
TEST_F(Collections, ADragOnATileOfAGridThatFitsPicksNothing) {
    grid->counts = {6};
    auto cv = makeGrid({0, 20, 320, 480}, threeColumns());
    cv->layoutIfNeeded();
    auto cell = cv->cellForItemAtIndexPath(IndexPath::forItem(4, 0));
    ASSERT_TRUE(cell);
    const Point at = centreInWindow(cell);
    // From item 4, the upward drag lifts over item 1 and the sideways one over item 5, so neither
    // the tile pressed first nor the one under the lifted finger may be picked.
    for (Point by : {Point{0, 60}, Point{0, -60}, Point{80, 0}}) {
        window->touchBegin(at);
        advance(0.3);
        EXPECT_TRUE(cell->isHighlighted()) << "a finger at rest presses the tile";
        for (int i = 1; i <= 10; ++i) window->touchMove({at.x + by.x * i / 10, at.y + by.y * i / 10});
        EXPECT_FALSE(cell->isHighlighted()) << "a dragging finger no longer does";
        window->touchEnd({at.x + by.x, at.y + by.y});
        EXPECT_TRUE(grid->selected.empty()) << by.x << "," << by.y;
        EXPECT_FALSE(cell->isHighlighted());
    }
    window->touchBegin(at);
    // A slip of 3 points each way still counts as a press in place.
    window->touchMove({at.x + 3, at.y + 3});
    window->touchEnd({at.x + 3, at.y + 3});
    EXPECT_EQ(grid->selected, std::vector<IndexPath>{IndexPath::forItem(4, 0)});
}

TEST_F(Collections, ShrinkingDataAndUnregisteredCellsDoNotBreakTheGrid) {
    grid->counts = {200};
    auto cv = makeGrid({0, 0, 320, 480}, threeColumns());
    cv->reloadData();
    // 200 items make 67 rows, 6980 points in all, so 5000 is within reach. Two items need only
    // 116, less than the frame, and the reload has to bring the offset back to 0 or the cells
    // would lie out of sight.
    cv->setContentOffset({0, 5000});
    grid->counts = {2};
    cv->reloadData();
    EXPECT_EQ(cv->contentOffset().y, 0);
    EXPECT_EQ(cv->visibleCells().size(), 2u);

    // A data source asking for a class nobody registered gets a plain cell.
    auto other = std::make_shared<CollectionView>(Rect(0, 0, 100, 100), std::make_shared<FlowLayout>());
    auto plainCell = other->dequeueReusableCellWithReuseIdentifier("nothing", {0, 0});
    ASSERT_TRUE(plainCell);
    EXPECT_EQ(plainCell->reuseIdentifier(), "nothing");
}

}  // namespace
