#pragma once
// Grids laid out by a flow layout, with cells made by registered factories and
// reused by identifier. As with tables, only the visible items have cells and
// they are real subviews in content coordinates. Data source and delegate are
// held weakly.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/CellReuse.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/ScrollView.h"

namespace plat {

class CollectionView;
class CollectionViewCell;
class CollectionReusableView;
using CollectionViewPtr = std::shared_ptr<CollectionView>;
using CollectionViewCellPtr = std::shared_ptr<CollectionViewCell>;
using CollectionReusableViewPtr = std::shared_ptr<CollectionReusableView>;

enum class CollectionViewScrollDirection { Vertical, Horizontal };
enum class CollectionViewScrollPosition { None, Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };

// Section headers and footers, and the base of cells.
class CollectionReusableView : public View {
public:
    CollectionReusableView() = default;
    explicit CollectionReusableView(Rect frame) : View(frame) {}
    PLAT_CLASS_NAME(CollectionReusableView)
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    virtual void prepareForReuse() {}

private:
    friend class CollectionView;
    std::string reuseIdentifier_;
    std::string elementKind_;
};

class CollectionViewCell : public ListCellBase<CollectionViewCell, CollectionView, CollectionReusableView> {
public:
    CollectionViewCell();
    explicit CollectionViewCell(Rect frame);
    PLAT_CLASS_NAME(CollectionViewCell)

    // Custom content goes here.
    ViewPtr contentView();
    ViewPtr backgroundView() const { return backgroundView_; }
    void setBackgroundView(const ViewPtr& v);
    // Shown while selected or highlighted, when set.
    ViewPtr selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(const ViewPtr& v);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    void prepareForReuse() override;

    std::shared_ptr<CollectionView> collectionView() const { return list_.lock(); }

    void layoutSubviews() override;
    ViewPtr hitTest(Point p) override;
    void didMoveToSuperview() override;

protected:
    void ensureParts();

private:
    friend class CollectionView;
    void updateLook();
    ViewPtr contentView_;
    ViewPtr backgroundView_;
    ViewPtr selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
    bool partsAttached_ = false;
};

// Items flow along lines across the scroll direction: left to right in rows
// for vertical scrolling, top to bottom in columns for horizontal. As on the
// phone every line is justified: the room left over goes evenly between its
// items (the last line too), a line of one item is centred, and items are
// centred across their line.
class FlowLayout {
public:
    Size itemSize{50, 50};
    double minimumLineSpacing = 10;
    double minimumInteritemSpacing = 10;
    // Set, every line starts at the leading edge with the minimum spacing and
    // the room left over stays at its end: a grid keeps its columns when its
    // last line is short.
    bool linesFromLeadingEdge = false;
    EdgeInsets sectionInset;
    CollectionViewScrollDirection scrollDirection = CollectionViewScrollDirection::Vertical;
    // Only the height counts for vertical scrolling, only the width for horizontal.
    Size headerReferenceSize;
    Size footerReferenceSize;

    struct SectionLayout {
        Rect header, footer;  // empty when none
        std::vector<Rect> items;
        Rect extent;          // the whole section
    };
    // Computed by the collection view (prepare), read by it and by tests.
    const std::vector<SectionLayout>& sections() const { return sections_; }
    Size contentSize() const { return contentSize_; }
    Rect frameForItem(const IndexPath& ip) const;

    // Lays out every item for the view's current data and bounds.
    void prepare(CollectionView& cv);

private:
    std::vector<SectionLayout> sections_;
    Size contentSize_;
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSectionsInCollectionView(CollectionView& cv) { return 1; }
    virtual int numberOfItemsInSection(CollectionView& cv, int section) = 0;
    // A null cell is skipped (with a console line).
    virtual CollectionViewCellPtr cellForItemAtIndexPath(CollectionView& cv, const IndexPath& indexPath) = 0;
    // kind is CollectionView::kSectionHeader or kSectionFooter; shown where the
    // layout gives the header or footer a size.
    virtual CollectionReusableViewPtr viewForSupplementaryElementOfKind(CollectionView& cv, const std::string& kind,
                                                                        const IndexPath& indexPath) {
        return nullptr;
    }
};

// Every method is optional.
class CollectionViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual bool shouldSelectItemAtIndexPath(CollectionView& cv, const IndexPath& indexPath) { return true; }
    virtual void didSelectItemAtIndexPath(CollectionView& cv, const IndexPath& indexPath) {}
    virtual void didDeselectItemAtIndexPath(CollectionView& cv, const IndexPath& indexPath) {}
    virtual void willDisplayCell(CollectionView& cv, const CollectionViewCellPtr& cell, const IndexPath& indexPath) {}
};

// Per-item and per-section answers that override the layout's own values;
// nullopt keeps the layout's.
class CollectionViewDelegateFlowLayout : public CollectionViewDelegate {
public:
    virtual std::optional<Size> sizeForItemAtIndexPath(CollectionView& cv, FlowLayout& layout, const IndexPath& indexPath) {
        return {};
    }
    virtual std::optional<EdgeInsets> insetForSectionAtIndex(CollectionView& cv, FlowLayout& layout, int section) {
        return {};
    }
    virtual std::optional<double> minimumLineSpacingForSectionAtIndex(CollectionView& cv, FlowLayout& layout, int section) {
        return {};
    }
    virtual std::optional<double> minimumInteritemSpacingForSectionAtIndex(CollectionView& cv, FlowLayout& layout,
                                                                           int section) {
        return {};
    }
    virtual std::optional<Size> referenceSizeForHeaderInSection(CollectionView& cv, FlowLayout& layout, int section) {
        return {};
    }
    virtual std::optional<Size> referenceSizeForFooterInSection(CollectionView& cv, FlowLayout& layout, int section) {
        return {};
    }
};

class CollectionView : public ScrollView {
public:
    static constexpr const char* kSectionHeader = "UICollectionElementKindSectionHeader";
    static constexpr const char* kSectionFooter = "UICollectionElementKindSectionFooter";

    CollectionView();
    CollectionView(Rect frame, std::shared_ptr<FlowLayout> layout);
    PLAT_CLASS_NAME(CollectionView)

    std::shared_ptr<FlowLayout> collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<FlowLayout> layout);

    void setDataSource(const std::shared_ptr<CollectionViewDataSource>& ds);
    std::shared_ptr<CollectionViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Also the scroll view's delegate. A CollectionViewDelegateFlowLayout is asked for sizes.
    void setDelegate(const std::shared_ptr<CollectionViewDelegate>& d);
    std::shared_ptr<CollectionViewDelegate> delegate() const { return delegate_.lock(); }

    ViewPtr backgroundView() const { return backgroundView_; }
    void setBackgroundView(const ViewPtr& v);

    // Cells and supplementary views come from registered factories.
    using CellFactory = std::function<CollectionViewCellPtr()>;
    using SupplementaryFactory = std::function<CollectionReusableViewPtr()>;
    void registerClass(const std::string& identifier, CellFactory factory);
    template <class T>
    void registerClass(const std::string& identifier) {
        registerClass(identifier, [] { return std::make_shared<T>(); });
    }
    void registerSupplementaryClass(const std::string& kind, const std::string& identifier, SupplementaryFactory factory);
    // A queued cell, else a new one from the factory. An unregistered
    // identifier is logged and answered with a plain cell.
    CollectionViewCellPtr dequeueReusableCellWithReuseIdentifier(const std::string& identifier, const IndexPath& indexPath);
    template <class T>
    std::shared_ptr<T> dequeueReusableCell(const std::string& identifier, const IndexPath& indexPath) {
        return std::dynamic_pointer_cast<T>(dequeueReusableCellWithReuseIdentifier(identifier, indexPath));
    }
    CollectionReusableViewPtr dequeueReusableSupplementaryView(const std::string& kind, const std::string& identifier,
                                                               const IndexPath& indexPath);

    // Asks the data source again and lays out the visible items; clears the selection.
    void reloadData();
    // Changes apply at once, as a reload that keeps the offset and the selected
    // index paths still in range.
    void insertItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths);
    void reloadSections(const std::set<int>& sections);
    // Runs updates, applies them, then posts completion(true) to the run loop.
    void performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion = {});

    int numberOfSections();
    int numberOfItemsInSection(int section);

    // Geometry, in content coordinates.
    Rect frameForItemAtIndexPath(const IndexPath& ip);
    std::optional<IndexPath> indexPathForItemAtPoint(Point p);
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell* cell) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCellPtr& c) const { return indexPathForCell(c.get()); }

    // Visible items only.
    CollectionViewCellPtr cellForItemAtIndexPath(const IndexPath& ip);
    std::vector<CollectionViewCellPtr> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleItems();
    CollectionReusableViewPtr supplementaryViewForElementKind(const std::string& kind, int section);

    void scrollToItemAtIndexPath(const IndexPath& ip, CollectionViewScrollPosition position, bool animated);

    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    // Code's selection: no delegate calls.
    void selectItemAtIndexPath(const std::optional<IndexPath>& ip, bool animated,
                               CollectionViewScrollPosition position = CollectionViewScrollPosition::None);
    void deselectItemAtIndexPath(const IndexPath& ip, bool animated);
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }

    // Driver entry: a person's tap on an item, scrolled into view first.
    bool tapItem(const IndexPath& ip);

    size_t cellCountForTesting() const;

    void layoutSubviews() override;

protected:
    void contentOffsetChanged() override;
    void boundsSizeChanged(Size oldSize) override;

private:
    friend class CollectionViewCell;
    template <class, class, class>
    friend class ListCellBase;
    friend class FlowLayout;
    void ensureLoaded();
    void doReload(bool keepSelection);
    void relayout();
    void tile();
    void tileOnce();
    bool validIndexPath(const IndexPath& ip) const;
    void recycleCell(const CollectionViewCellPtr& cell);
    void recycleSupplementary(const CollectionReusableViewPtr& v);
    void cellTapped(CollectionViewCell* cell);
    void log(const std::string& line) const;
    int itemsIn(int section) const { return section >= 0 && section < int(counts_.size()) ? counts_[size_t(section)] : 0; }

    std::shared_ptr<FlowLayout> layout_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    std::weak_ptr<CollectionViewDelegate> delegate_;
    ViewPtr backgroundView_;
    std::vector<int> counts_;
    std::map<IndexPath, CollectionViewCellPtr> visible_;
    std::map<std::pair<int, bool>, CollectionReusableViewPtr> supplementary_;  // (section, footer)
    std::unordered_map<std::string, CellFactory> factories_;
    std::map<std::pair<std::string, std::string>, SupplementaryFactory> supplementaryFactories_;
    ReusePool<CollectionViewCell> pool_;
    ReusePool<CollectionReusableView, std::pair<std::string, std::string>> supplementaryPool_;
    std::set<IndexPath> selected_;
    std::set<IndexPath> reportedMissing_;
    size_t mostVisible_ = 0;
    bool loaded_ = false;
    bool reloadPending_ = false;
    bool keepSelectionOnReload_ = false;
    bool inTile_ = false;
    bool tileAgain_ = false;
    int batchDepth_ = 0;
    bool batchChanged_ = false;
};

}  // namespace plat
