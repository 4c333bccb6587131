#pragma once
// Sectioned lists with cell reuse. Only the rows inside the visible rect have
// cells, and those cells are real subviews of the table (in content
// coordinates), so hit testing, the driver and the renderer see them. Data
// source and delegate are held weakly. Row updates take effect at once.
//
// Heights: a row is rowHeight (44) unless the delegate says otherwise. A plain
// table shows a section header or footer only for a title (22 high) or when the
// delegate gives a height; a grouped one always leaves room (35 above the first
// section, 17.5 elsewhere, 38 with a title; 17.5 below a section, 38 with a title).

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
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

namespace plat {

class TableView;
class TableViewCell;
class TableViewHeaderFooterView;
using TableViewPtr = std::shared_ptr<TableView>;
using TableViewCellPtr = std::shared_ptr<TableViewCell>;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark, DetailButton };
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };
enum class TableViewCellEditingStyle { None, Delete, Insert };
// Accepted for the platform's signatures; changes are applied without animation.
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };

// ---------------------------------------------------------------------------
// Cells

class TableViewCell : public ListCellBase<TableViewCell, TableView> {
public:
    TableViewCell();
    TableViewCell(TableViewCellStyle style, std::string reuseIdentifier);
    PLAT_CLASS_NAME(TableViewCell)

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    TableViewCellStyle style() const { return style_; }

    // Custom content goes here; it sits left of the accessory.
    ViewPtr contentView();
    // Made on first use and placed by the cell's style. Every style answers
    // a detail label (the default style keeps it hidden).
    LabelPtr textLabel();
    LabelPtr detailTextLabel();
    ImageViewPtr imageView();

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType t);
    // Replaces the standard accessory when set.
    ViewPtr accessoryView() const { return accessoryView_; }
    void setAccessoryView(const ViewPtr& v);

    TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Blue;
    ViewPtr backgroundView() const { return backgroundView_; }
    void setBackgroundView(const ViewPtr& v);
    // Shown while selected or highlighted (unless the selection style is None);
    // a grey one is made on first need.
    ViewPtr selectedBackgroundView();
    void setSelectedBackgroundView(const ViewPtr& v);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated = false);

    // Set by the table; a cell's own value wins when given.
    std::optional<EdgeInsets> separatorInset;
    TableViewCellEditingStyle editingStyle() const { return TableViewCellEditingStyle::Delete; }

    // Called by the table before a queued cell is handed out again.
    virtual void prepareForReuse();

    // The table showing this cell, if any.
    TableViewPtr tableView() const { return list_.lock(); }

    void layoutSubviews() override;
    ViewPtr hitTest(Point p) override;
    void didMoveToSuperview() override;

protected:
    // Attaches the content view once the cell is owned (views cannot be added
    // from a constructor).
    void ensureParts();

private:
    friend class TableView;
    void updateSelectionLook();
    void setSeparator(bool visible, Color color, EdgeInsets inset);
    double accessoryReservedWidth() const;

    std::string reuseIdentifier_;
    TableViewCellStyle style_ = TableViewCellStyle::Default;
    ViewPtr contentView_;
    LabelPtr textLabel_;
    LabelPtr detailTextLabel_;
    ImageViewPtr imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    ViewPtr accessoryView_;
    ViewPtr standardAccessory_;
    ViewPtr backgroundView_;
    ViewPtr selectedBackgroundView_;
    ViewPtr separator_;
    bool separatorVisible_ = false;
    Color separatorColor_;
    EdgeInsets separatorInsetFromTable_{0, 15, 0, 0};
    bool selected_ = false;
    bool highlighted_ = false;
    bool partsAttached_ = false;
};

// A section header or footer: a title label, or custom content.
class TableViewHeaderFooterView : public View {
public:
    TableViewHeaderFooterView();
    explicit TableViewHeaderFooterView(std::string reuseIdentifier);
    PLAT_CLASS_NAME(TableViewHeaderFooterView)

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    ViewPtr contentView();
    LabelPtr textLabel();
    virtual void prepareForReuse() {}
    void layoutSubviews() override;

    // How the table draws its own title headers.
    bool groupedLook = false;
    bool isFooter = false;

private:
    void ensureParts();
    std::string reuseIdentifier_;
    ViewPtr contentView_;
    LabelPtr textLabel_;
    bool partsAttached_ = false;
};

// ---------------------------------------------------------------------------
// Data source and delegate

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView& tv) { return 1; }
    virtual int numberOfRowsInSection(TableView& tv, int section) = 0;
    // A null cell is skipped (with a console line).
    virtual TableViewCellPtr cellForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) = 0;
    // Empty: no title.
    virtual std::string titleForHeaderInSection(TableView& tv, int section) { return {}; }
    virtual std::string titleForFooterInSection(TableView& tv, int section) { return {}; }
    // The index along the right edge; empty shows none.
    virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView& tv) { return {}; }
    virtual int sectionForSectionIndexTitle(TableView& tv, const std::string& title, int index) { return index; }
    virtual bool canEditRowAtIndexPath(TableView& tv, const IndexPath& indexPath) { return true; }
    // Not overriding this means the rows cannot be swiped away.
    virtual void commitEditingStyle(TableView& tv, TableViewCellEditingStyle style, const IndexPath& indexPath);
};

// Every method is optional. Heights left as nullopt take the table's defaults.
class TableViewDelegate : public virtual ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) { return {}; }
    virtual std::optional<double> heightForHeaderInSection(TableView& tv, int section) { return {}; }
    virtual std::optional<double> heightForFooterInSection(TableView& tv, int section) { return {}; }
    // Shown only where the header or footer has a height.
    virtual ViewPtr viewForHeaderInSection(TableView& tv, int section) { return nullptr; }
    virtual ViewPtr viewForFooterInSection(TableView& tv, int section) { return nullptr; }
    // nullopt refuses the selection; another path selects that row instead.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
        return indexPath;
    }
    virtual void didSelectRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {}
    virtual void didDeselectRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {}
    virtual void willDisplayCell(TableView& tv, const TableViewCellPtr& cell, const IndexPath& indexPath) {}
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView& tv, const IndexPath& indexPath) {}
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string titleForDeleteConfirmationButtonForRowAtIndexPath(TableView& tv, const IndexPath& indexPath) {
        return "Delete";
    }
};

// ---------------------------------------------------------------------------
// The table

class TableView : public ScrollView {
public:
    TableView();
    explicit TableView(Rect frame, TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;
    PLAT_CLASS_NAME(TableView)

    TableViewStyle style() const { return style_; }

    void setDataSource(const std::shared_ptr<TableViewDataSource>& ds);
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    // Also the scroll view's delegate.
    void setDelegate(const std::shared_ptr<TableViewDelegate>& d);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

    // Defaults used when the delegate gives no height.
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    std::optional<double> sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(std::optional<double> h);
    std::optional<double> sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(std::optional<double> h);

    // Views above the first and below the last section; they take the table's
    // width and keep their height (set the view again after changing it).
    ViewPtr tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(const ViewPtr& v);
    ViewPtr tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(const ViewPtr& v);
    // Behind the rows, filling the visible area.
    ViewPtr backgroundView() const { return backgroundView_; }
    void setBackgroundView(const ViewPtr& v);

    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s);
    Color separatorColor() const { return separatorColor_; }
    void setSeparatorColor(Color c);
    EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(EdgeInsets e);

    std::optional<Color> sectionIndexColor;
    std::optional<Color> sectionIndexBackgroundColor;
    std::optional<Color> sectionIndexTrackingBackgroundColor;

    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    bool allowsSelectionDuringEditing = false;
    bool isEditing() const { return editing_; }
    void setEditing(bool editing, bool animated = false) { editing_ = editing; }

    // Cells.
    // A queued cell with that identifier (prepared for reuse), else null.
    TableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& identifier);
    // Never null: an unregistered identifier is logged and gets a default cell.
    TableViewCellPtr dequeueReusableCellWithIdentifier(const std::string& identifier, const IndexPath& indexPath);
    // A queued cell of the screen's own class, else null.
    template <class T>
    std::shared_ptr<T> dequeueReusableCell(const std::string& identifier) {
        return std::dynamic_pointer_cast<T>(dequeueReusableCellWithIdentifier(identifier));
    }
    using CellFactory = std::function<TableViewCellPtr()>;
    void registerClass(const std::string& identifier, CellFactory factory);
    template <class T>
    void registerClass(const std::string& identifier) {
        registerClass(identifier, [identifier] { return std::make_shared<T>(TableViewCellStyle::Default, identifier); });
    }
    std::shared_ptr<TableViewHeaderFooterView> dequeueReusableHeaderFooterViewWithIdentifier(const std::string& identifier);

    // Asks the data source again and lays out the visible rows. The selection is cleared.
    void reloadData();
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation anim = TableViewRowAnimation::None);
    void reloadSections(const std::set<int>& sections, TableViewRowAnimation anim = TableViewRowAnimation::None);
    // The data source must already answer the new counts; a mismatch is logged
    // and the table reloads in full instead.
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation anim = TableViewRowAnimation::None);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation anim = TableViewRowAnimation::None);
    void insertSections(const std::set<int>& sections, TableViewRowAnimation anim = TableViewRowAnimation::None);
    void deleteSections(const std::set<int>& sections, TableViewRowAnimation anim = TableViewRowAnimation::None);
    // Changes between these are applied together at the end (deletions by old
    // positions, insertions by new ones). Nestable.
    void beginUpdates();
    void endUpdates();

    // Counts as last asked of the data source.
    int numberOfSections();
    int numberOfRowsInSection(int section);

    // Geometry, in content coordinates.
    Rect rectForSection(int section);
    Rect rectForHeaderInSection(int section);
    Rect rectForFooterInSection(int section);
    Rect rectForRowAtIndexPath(const IndexPath& indexPath);
    std::optional<IndexPath> indexPathForRowAtPoint(Point p);
    std::vector<IndexPath> indexPathsForRowsInRect(Rect r);
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::optional<IndexPath> indexPathForCell(const TableViewCellPtr& cell) const { return indexPathForCell(cell.get()); }

    // Visible rows only (null elsewhere).
    TableViewCellPtr cellForRowAtIndexPath(const IndexPath& indexPath);
    std::vector<TableViewCellPtr> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    // The header view of a visible section.
    ViewPtr headerViewForSection(int section);
    ViewPtr footerViewForSection(int section);

    void scrollToRowAtIndexPath(const IndexPath& indexPath, TableViewScrollPosition position, bool animated);

    // Selection made by code: no delegate calls.
    void selectRowAtIndexPath(const std::optional<IndexPath>& indexPath, bool animated,
                              TableViewScrollPosition position = TableViewScrollPosition::None);
    void deselectRowAtIndexPath(const IndexPath& indexPath, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;

    // Section index, as last asked of the data source.
    const std::vector<std::string>& sectionIndexTitles();
    // A touch on an index title: scrolls to the section the data source names.
    // False when there is no such title.
    bool selectSectionIndexTitle(int index);
    bool selectSectionIndexTitle(const std::string& title);

    // Driver entries.
    // A person's tap on a row (as a tap on its cell would do); the row is
    // scrolled into view first. False when the row does not exist or is not selectable.
    bool tapRow(const IndexPath& indexPath);
    // Swipe to delete and confirm: asks canEditRow and the editing style, then
    // commitEditingStyle(Delete). False when refused or not supported.
    bool commitDelete(const IndexPath& indexPath);
    // The delete button's title for a row.
    std::string deleteConfirmationTitle(const IndexPath& indexPath);

    // How many cells the table holds (shown plus queued), for measurements.
    size_t cellCountForTesting() const;

    void layoutSubviews() override;

protected:
    void contentOffsetChanged() override;
    void boundsSizeChanged(Size oldSize) override;

private:
    friend class TableViewCell;
    template <class, class, class>
    friend class ListCellBase;
    friend class TableViewDataSource;
    struct SectionGeom {
        double top = 0;  // relative to the end of the table header view
        double headerHeight = 0;
        double footerHeight = 0;
        std::vector<double> rowY;  // rows + 1 entries: each row's top, then the rows' end
        std::string headerTitle, footerTitle;
        int rows() const { return rowY.empty() ? 0 : int(rowY.size()) - 1; }
        double bottom() const { return (rowY.empty() ? top + headerHeight : rowY.back()) + footerHeight; }
    };
    struct Updates {
        std::set<int> deletedSections, insertedSections;
        std::set<IndexPath> deletedRows, insertedRows, reloadedRows;
        bool empty() const {
            return deletedSections.empty() && insertedSections.empty() && deletedRows.empty() &&
                   insertedRows.empty() && reloadedRows.empty();
        }
    };
    struct SupplementaryKey {
        int section;
        bool footer;
        auto operator<=>(const SupplementaryKey&) const = default;
    };

    void ensureLoaded();
    void rebuildGeometry();
    void updateContentSize();
    void tile();
    void tileOnce();
    void doReload();
    void applyUpdates(Updates u);
    bool validIndexPath(const IndexPath& ip) const;
    double sectionsTop() const;
    double sectionsHeight() const;
    std::pair<int, int> visibleSectionRange(double top, double bottom) const;
    Rect headerDisplayRect(int section, bool footer) const;
    ViewPtr makeSupplementary(int section, bool footer);
    void recycleCell(const TableViewCellPtr& cell);
    void recycleSupplementary(const ViewPtr& v);
    void configureCellLook(const TableViewCellPtr& cell);
    void layoutFixedViews();
    void layoutIndexView();
    void cellTapped(TableViewCell* cell);
    void accessoryTapped(TableViewCell* cell);
    void log(const std::string& line) const;

    TableViewStyle style_ = TableViewStyle::Plain;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = 44;
    std::optional<double> sectionHeaderHeight_;
    std::optional<double> sectionFooterHeight_;
    ViewPtr tableHeaderView_, tableFooterView_, backgroundView_;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::rgb(200, 199, 204);
    EdgeInsets separatorInset_{0, 15, 0, 0};
    bool editing_ = false;

    std::vector<SectionGeom> sections_;
    std::vector<std::string> indexTitles_;
    std::map<IndexPath, TableViewCellPtr> visible_;
    std::map<SupplementaryKey, ViewPtr> supplementary_;
    ReusePool<TableViewCell> reusePool_;
    ReusePool<TableViewHeaderFooterView> headerPool_;
    std::unordered_map<std::string, CellFactory> factories_;
    std::set<IndexPath> selected_;
    std::set<IndexPath> reportedMissing_;
    size_t mostVisible_ = 0;
    ViewPtr indexView_;

    bool loaded_ = false;
    bool reloadPending_ = false;
    bool inTile_ = false;
    bool tileAgain_ = false;
    int updateDepth_ = 0;
    Updates pending_;
    bool defaultCommitCalled_ = false;
};

}  // namespace plat
