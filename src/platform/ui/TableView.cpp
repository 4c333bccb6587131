/*
 * Shows a data source's sections and rows as scrolling views, keeping cells on screen for the rows
 * that overlap the visible area. A reload asks for counts, titles and heights once and turns them
 * into running y positions in sections_; each tiling pass then searches those positions, recycles
 * the cells that left and asks for the ones that are missing. Positions in sections_ start at 0
 * under the table header view, so sectionsTop() is added wherever a frame in the content is
 * needed. Calls out to the data source and delegate can come back into the table, so inTile_,
 * tileAgain_ and reloadPending_ turn a nested request into a mark that the running pass picks up.
 * Batched row and section changes are checked against the data source's new counts and carried
 * over to the shown cells and the selection, or answered with a full reload when they do not add
 * up.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "platform/ui/Control.h"
#include "platform/ui/ListSupport.h"
#include "platform/ui/SectionIndex.h"

namespace plat {

namespace {

constexpr double kSeparatorHeight = 0.5;
constexpr double kIndexWidth = 15;
// The most height one title gets; layoutSubviews makes the slots smaller when the titles would not
// fit.
constexpr double kIndexSlot = 14;
// The reuse identifier of the views the table builds itself from plain titles. makeSupplementary
// dequeues and creates under the same name, so a recycled title view is found again.
const char* const kTitleHeaderId = "__title";

// Sends a call to the data source or delegate through the shared list helper, with the call's name
// and a fallback answer. R is taken from the fallback, so callers write out its exact type, such
// as std::optional<double>{}, and hooks that return nothing are wrapped to return 0.
template <class F, class R>
R guarded(const TableView* tv, const char* what, F&& f, R fallback) {
    return list::guarded("TableView", tv, what, std::forward<F>(f), std::move(fallback));
}

using list::sane;

// A chevron or check mark drawn as a stroked path.
ViewPtr makeGlyph(TableViewCellAccessoryType type) {
    auto v = std::make_shared<View>();
    ShapeLayer s;
    // The points stay 1 away from the frame's edges, half the line width of 2, so the stroke's
    // sides fit inside: the check mark runs from x 1 to 13 in a width of 14.
    s.lineWidth = 2;
    if (type == TableViewCellAccessoryType::Checkmark) {
        v->setFrame({0, 0, 14, 11});
        s.path = {{1, 6}, {5, 10}, {13, 1}};
        s.strokeColor = Color::rgb(0, 122, 255);
    } else {
        v->setFrame({0, 0, 8, 13});
        s.path = {{1, 1}, {7, 6.5}, {1, 12}};
        s.strokeColor = Color::rgb(199, 199, 204);
    }
    s.frame = v->bounds();
    v->addShapeLayer(s);
    // The glyph is no target of its own: a touch on it is meant for the row.
    v->setUserInteractionEnabled(false);
    return v;
}

// The index along the right edge: one label per title; a touch jumps.
class SectionIndexView : public View {
public:
    PLAT_CLASS_NAME(TableViewIndex)
    std::weak_ptr<TableView> table;
    std::vector<std::string> titles;
    // firstY and slot are written by layoutSubviews and read by jumpTo, so a touch is matched
    // against the titles as they were last laid out.
    double firstY = 0;
    double slot = kIndexSlot;

    // Called at the end of each full tiling pass, so unchanged titles return at once instead of
    // building the labels again on every scroll step.
    void setTitles(const std::vector<std::string>& t, Color color) {
        if (t == titles && subviews().size() == t.size()) return;
        titles = t;
        // A copy, because removing a label changes the list that is being walked.
        auto subs = subviews();
        for (auto& s : subs) s->removeFromSuperview();
        for (auto& title : titles) {
            auto l = std::make_shared<Label>();
            l->setText(title);
            l->font = Font::boldSystem(11);
            l->textColor = color;
            l->textAlignment = TextAlignment::Center;
            addSubview(l);
        }
    }
    void layoutSubviews() override {
        double h = bounds().height();
        size_t n = titles.size();
        if (n == 0) return;
        // The titles form one block, centred in the height. 26 titles in a height of 520 keep the
        // 14 point slot and start at (520 - 364) / 2 = 78; in a height of 260 the slot shrinks to
        // 10 and they start at 0.
        slot = std::min(kIndexSlot, h / double(n));
        firstY = (h - slot * double(n)) / 2;
        for (size_t i = 0; i < subviews().size(); ++i)
            subviews()[i]->setFrame({0, firstY + slot * double(i), bounds().width(), slot});
    }
    // A finger on the index runs through the titles it passes, as it slides
    // (never pulling the list), and stays on the last one when it lifts.
    void touchesBegan(Point p) override {
        // Forgets the title of the last touch, so that touching the same title again jumps again.
        current = -1;
        jumpTo(p);
    }
    void touchesMoved(Point p) override { jumpTo(p); }
    void touchesEnded(Point p) override {
        jumpTo(p);
        current = -1;
    }
    void touchesCancelled(Point) override { current = -1; }

private:
    int current = -1;  // the title the finger is on
    void jumpTo(Point p) {
        // With no titles, size() - 1 below would wrap around to a huge number, and a slot of 0
        // would divide by zero.
        if (titles.empty() || slot <= 0 || !std::isfinite(p.y)) return;
        // Clamped while still a double, so a finger far above or below stays on the first or last
        // title and the cast to int is in range. With firstY 78 and slot 14, a touch at y 100
        // gives 22 / 14 = 1.57, which is title 1.
        int i = int(std::clamp(std::floor((p.y - firstY) / slot), 0.0, double(titles.size() - 1)));
        // Small moves within one title do not set the offset again, which would tile the table
        // each time.
        if (i == current) return;
        current = i;
        // The index belongs to the table, so it holds the table weakly; a strong pointer would
        // keep both alive for good.
        if (auto t = table.lock()) t->selectSectionIndexTitle(i);
    }
};

}  // namespace

// SectionIndexView is private to this file, so other code can ask about a view's type just through
// this function.
bool isSectionIndex(const View& v) { return dynamic_cast<const SectionIndexView*>(&v) != nullptr; }

// ---------------------------------------------------------------------------
// TableViewCell

TableViewCell::TableViewCell() : TableViewCell(TableViewCellStyle::Default, "") {}

// A view under construction has no shared owner yet, so the content view is made here but not
// attached; ensureParts does that later. The 320 by 44 frame is a starting size until tileOnce
// gives the cell its row's frame.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : ListCellBase(Rect(0, 0, 320, 44)), reuseIdentifier_(std::move(reuseIdentifier)), style_(style) {
    contentView_ = std::make_shared<View>(Rect(0, 0, 320, 44));
    setBackgroundColor(Color::white());
}

// Attaches the parts once, as soon as a shared pointer owns the cell. Until then the setters just
// store their views, and this method picks them up.
void TableViewCell::ensureParts() {
    if (partsAttached_ || weak_from_this().expired()) return;
    // Set before the insertions, so a hook they trigger that calls back into ensureParts returns
    // at once.
    partsAttached_ = true;
    // The running index puts the backgrounds first and the content view right above them: at 2
    // with both backgrounds, at 0 with none. Subviews the cell already has end up above these.
    size_t at = 0;
    for (auto& v : {backgroundView_, selectedBackgroundView_})
        if (v) insertSubview(v, at++);
    insertSubview(contentView_, at);
    // A custom accessory view takes precedence over the standard one; at most one of them is
    // attached.
    if (auto acc = accessoryView_ ? accessoryView_ : standardAccessory_) addSubview(acc);
    if (separator_) addSubview(separator_);
}

ViewPtr TableViewCell::contentView() {
    ensureParts();
    return contentView_;
}

LabelPtr TableViewCell::textLabel() {
    // The label is made the first time it is asked for. Layout and selection test for null, so a
    // cell that shows no text never pays for a label.
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        textLabel_->font = Font::system(style_ == TableViewCellStyle::Value2 ? 12 : 17);
        if (style_ == TableViewCellStyle::Value2) {
            textLabel_->textColor = Color::rgb(0, 122, 255);
            textLabel_->textAlignment = TextAlignment::Right;
        }
        // Added to the field contentView_ rather than through contentView(), so a subclass
        // constructor can use the label before the cell has an owner. The content view has its own
        // shared pointer already.
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

LabelPtr TableViewCell::detailTextLabel() {
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        switch (style_) {
            case TableViewCellStyle::Value1:
                detailTextLabel_->font = Font::system(17);
                detailTextLabel_->textColor = Color::rgb(142, 142, 147);
                detailTextLabel_->textAlignment = TextAlignment::Right;
                break;
            case TableViewCellStyle::Value2:
                detailTextLabel_->font = Font::system(15);
                break;
            default:
                detailTextLabel_->font = Font::system(12);
                break;
        }
        // The default style has no detail; answering a hidden one keeps callers safe.
        detailTextLabel_->setHidden(style_ == TableViewCellStyle::Default);
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

ImageViewPtr TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType t) {
    // The same type again changes nothing, provided its view exists; None has no view to check
    // for.
    if (t == accessoryType_ && (standardAccessory_ || t == TableViewCellAccessoryType::None)) return;
    accessoryType_ = t;
    if (standardAccessory_) standardAccessory_->removeFromSuperview();
    standardAccessory_.reset();
    switch (t) {
        case TableViewCellAccessoryType::None:
            break;
        case TableViewCellAccessoryType::DisclosureIndicator:
        case TableViewCellAccessoryType::Checkmark:
            standardAccessory_ = makeGlyph(t);
            break;
        case TableViewCellAccessoryType::DetailDisclosureButton:
        case TableViewCellAccessoryType::DetailButton: {
            auto b = std::make_shared<Button>(ButtonType::DetailDisclosure);
            b->setFrame({0, 0, 22, 22});
            // The button finds its cell when pressed (a constructor may set the accessory).
            b->addTarget(
                [](const ViewPtr& sender) {
                    // Relies on the accessory being a direct subview of the cell, not of its
                    // content view. A button that is in no cell by now does nothing.
                    auto cell = std::dynamic_pointer_cast<TableViewCell>(sender ? sender->superview() : nullptr);
                    if (!cell) return;
                    if (auto t = cell->tableView()) t->accessoryTapped(cell.get());
                },
                TouchUpInside);
            standardAccessory_ = b;
            break;
        }
    }
    // Before the parts are attached the new accessory just waits in its field for ensureParts;
    // behind a custom accessory view it stays unattached.
    if (standardAccessory_ && !accessoryView_ && partsAttached_) addSubview(standardAccessory_);
    setNeedsLayout();
}

// The standard accessory is taken off the cell but kept in its field, so setting null here brings
// it back.
void TableViewCell::setAccessoryView(const ViewPtr& v) {
    if (v == accessoryView_) return;
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = v;
    if (partsAttached_) {
        if (accessoryView_) {
            if (standardAccessory_) standardAccessory_->removeFromSuperview();
            addSubview(accessoryView_);
        } else if (standardAccessory_) {
            addSubview(standardAccessory_);
        }
    }
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(const ViewPtr& v) {
    if (v == backgroundView_) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = v;
    // Index 0 puts it beneath everything, including the selected background, which has to cover
    // it.
    if (v && partsAttached_) insertSubview(v, 0);
    setNeedsLayout();
}

// Builds the default grey view on first use. It starts hidden, because asking for it does not mean
// the cell is selected.
ViewPtr TableViewCell::selectedBackgroundView() {
    if (!selectedBackgroundView_) {
        auto v = std::make_shared<View>(bounds());
        v->setBackgroundColor(Color::rgb(217, 217, 217));
        v->setHidden(true);
        setSelectedBackgroundView(v);
    }
    return selectedBackgroundView_;
}

void TableViewCell::setSelectedBackgroundView(const ViewPtr& v) {
    if (v == selectedBackgroundView_) return;
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    // The field must be set before updateSelectionLook runs: for a selected cell that method asks
    // selectedBackgroundView(), which would otherwise build a default one in its place. Passing
    // null while the selection shows therefore puts the grey default back at once.
    selectedBackgroundView_ = v;
    // One step above the plain background if there is one, and still beneath the content.
    if (v && partsAttached_) insertSubview(v, backgroundView_ ? 1 : 0);
    updateSelectionLook();
}

void TableViewCell::setSelected(bool selected, bool animated) {
    selected_ = selected;
    updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool animated) {
    highlighted_ = highlighted;
    updateSelectionLook();
}

void TableViewCell::updateSelectionLook() {
    // Selected and highlighted look the same, and either is enough. With the style None the flags
    // are still kept, but nothing is drawn for them.
    bool show = (selected_ || highlighted_) && selectionStyle != TableViewCellSelectionStyle::None;
    if (show) {
        auto bg = selectedBackgroundView();
        // The cell may have changed size while this view was hidden.
        bg->setFrame(bounds());
        bg->setHidden(false);
    } else if (selectedBackgroundView_) {
        selectedBackgroundView_->setHidden(true);
    }
    if (textLabel_) textLabel_->highlighted = show;
    if (detailTextLabel_) detailTextLabel_->highlighted = show;
    if (imageView_) imageView_->highlighted = show;
}

// Clears what the cell showed for its former row; tileOnce then sets the selected state of the new
// row from the table's own record.
void TableViewCell::prepareForReuse() {
    selected_ = false;
    highlighted_ = false;
    updateSelectionLook();
}

void TableViewCell::setSeparator(bool visible, Color color, EdgeInsets inset) {
    separatorVisible_ = visible;
    separatorColor_ = color;
    separatorInsetFromTable_ = inset;
    // The line is built the first time it has to be visible. Later it is hidden rather than
    // removed, so switching the style back and forth keeps the same view.
    if (visible && !separator_) {
        separator_ = std::make_shared<View>();
        separator_->setUserInteractionEnabled(false);
        if (partsAttached_) addSubview(separator_);
    }
    if (separator_) {
        separator_->setHidden(!visible);
        separator_->setBackgroundColor(color);
    }
    setNeedsLayout();
}

// The accessory's width plus the 15 layoutSubviews leaves to its right and 10 between it and the
// content. A chevron 8 wide takes 33: in a cell 320 wide the content ends at 287 and the chevron
// runs from 297 to 305.
double TableViewCell::accessoryReservedWidth() const {
    auto acc = accessoryView_ ? accessoryView_ : standardAccessory_;
    if (!acc) return 0;
    return acc->frame().width() + 25;
}

void TableViewCell::layoutSubviews() {
    ensureParts();
    const double W = bounds().width(), H = bounds().height();
    if (backgroundView_) backgroundView_->setFrame({0, 0, W, H});
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame({0, 0, W, H});

    double reserved = accessoryReservedWidth();
    contentView_->setFrame({0, 0, std::max(0.0, W - reserved), H});
    if (auto acc = accessoryView_ ? accessoryView_ : standardAccessory_) {
        Rect f = acc->frame();
        // The accessory keeps the size it came with; it is just placed at the right margin and
        // centred in the height.
        acc->setFrame({W - 15 - f.width(), (H - f.height()) / 2, f.width(), f.height()});
    }
    if (separator_) {
        // An inset set on the cell itself wins over the one handed down from the table.
        EdgeInsets in = separatorInset.value_or(separatorInsetFromTable_);
        separator_->setFrame({in.left, H - kSeparatorHeight, std::max(0.0, W - in.left - in.right), kSeparatorHeight});
        separator_->setHidden(!separatorVisible_);
    }

    // The standard parts by style.
    const double cw = contentView_->bounds().width();
    double x = 15;
    if (imageView_ && imageView_->image()) {
        Size s = imageView_->image()->size();
        // Shrinks a tall image to the cell's height, keeping its proportions, and never enlarges a
        // small one. An image of 60 by 88 in a cell 44 high becomes 30 by 44, and the text starts
        // at 15 + 30 + 15 = 60. The test on the height avoids a division by zero.
        double ih = std::min(s.height, H), iw = s.height > 0 ? s.width * ih / s.height : s.width;
        imageView_->setFrame({15, (H - ih) / 2, iw, ih});
        x = 15 + iw + 15;
    }
    // Measured in the content view, which already ends before the accessory.
    const double right = cw - 15;
    // A label nobody asked for counts as size zero, so the cases below need no separate arithmetic
    // for it.
    auto fit = [](const LabelPtr& l) { return l ? l->sizeThatFits({0, 0}) : Size{}; };
    switch (style_) {
        case TableViewCellStyle::Default:
            if (textLabel_) textLabel_->setFrame({x, 0, std::max(0.0, right - x), H});
            break;
        case TableViewCellStyle::Value1: {
            // The detail text gets the width it wants first, and the title what is left with a gap
            // of 10. In a content width of 320 without an image, a detail 80 wide sits at 225 and
            // the title runs from 15 to 215.
            Size ds = fit(detailTextLabel_);
            double dw = std::min(ds.width, std::max(0.0, right - x));
            if (detailTextLabel_) detailTextLabel_->setFrame({right - dw, (H - ds.height) / 2, dw, ds.height});
            if (textLabel_) {
                double tr = dw > 0 ? right - dw - 10 : right;
                textLabel_->setFrame({x, 0, std::max(0.0, tr - x), H});
            }
            break;
        }
        case TableViewCellStyle::Value2: {
            // Two fixed columns: the right-aligned title is 67 wide and the detail starts at 15 +
            // 67 + 6 = 88, whether or not there is an image.
            if (textLabel_) textLabel_->setFrame({15, 0, 67, H});
            double dx = 15 + 67 + 6;
            if (detailTextLabel_) detailTextLabel_->setFrame({dx, 0, std::max(0.0, right - dx), H});
            break;
        }
        case TableViewCellStyle::Subtitle: {
            Size ts = fit(textLabel_), ds = fit(detailTextLabel_);
            // Both lines are centred as one block. With a height of 44, a title 20 high and a
            // detail 14 high, the title starts at 5 and the detail at 25.
            double y = (H - ts.height - ds.height) / 2;
            if (textLabel_) textLabel_->setFrame({x, y, std::max(0.0, right - x), ts.height});
            if (detailTextLabel_) detailTextLabel_->setFrame({x, y + ts.height, std::max(0.0, right - x), ds.height});
            break;
        }
    }
    // Brings labels and images made since the last selection change, and a selectionStyle changed
    // in the meantime, to the right look.
    updateSelectionLook();
}

ViewPtr TableViewCell::hitTest(Point p) {
    // A cell that was not laid out yet would otherwise have no content view to find the point in.
    ensureParts();
    return View::hitTest(p);
}

// The usual moment for attaching: a cell that is put into a view has an owner by then.
void TableViewCell::didMoveToSuperview() { ensureParts(); }

// ---------------------------------------------------------------------------
// TableViewHeaderFooterView

TableViewHeaderFooterView::TableViewHeaderFooterView() : TableViewHeaderFooterView(std::string()) {}

TableViewHeaderFooterView::TableViewHeaderFooterView(std::string reuseIdentifier)
    : reuseIdentifier_(std::move(reuseIdentifier)) {
    contentView_ = std::make_shared<View>();
}

// Works as in TableViewCell: the content view waits until the view has an owner, then goes beneath
// any subviews added before.
void TableViewHeaderFooterView::ensureParts() {
    if (partsAttached_ || weak_from_this().expired()) return;
    partsAttached_ = true;
    insertSubview(contentView_, 0);
}

ViewPtr TableViewHeaderFooterView::contentView() {
    ensureParts();
    return contentView_;
}

LabelPtr TableViewHeaderFooterView::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        contentView_->addSubview(textLabel_);
    }
    return textLabel_;
}

void TableViewHeaderFooterView::layoutSubviews() {
    ensureParts();
    Rect b = bounds();
    contentView_->setFrame({0, 0, b.width(), b.height()});
    if (!textLabel_) return;
    // The look is set on every layout, not when the label is made, because the table changes
    // groupedLook and isFooter after creation and again each time it reuses the view in the other
    // role.
    if (groupedLook) {
        textLabel_->font = Font::system(isFooter ? 13 : 14);
        textLabel_->textColor = Color::rgb(109, 109, 114);
        textLabel_->numberOfLines = 0;
        // Wraps the title within 15 point margins and cuts it at the view's height. In a header 38
        // high, a text 17 high is placed at 38 - 17 - 7 = 14.
        double h = std::min(b.height(), textLabel_->sizeThatFits({b.width() - 30, 0}).height);
        // Grouped titles sit at the bottom of a header and the top of a footer.
        textLabel_->setFrame({15, isFooter ? 7 : b.height() - h - 7, std::max(0.0, b.width() - 30), h});
    } else {
        textLabel_->font = Font::boldSystem(15);
        textLabel_->textColor = Color::black();
        textLabel_->setFrame({15, 0, std::max(0.0, b.width() - 30), b.height()});
    }
}

// ---------------------------------------------------------------------------
// Data source default

void TableViewDataSource::commitEditingStyle(TableView& tv, TableViewCellEditingStyle, const IndexPath&) {
    // Leaves a mark for commitDelete, which tells by it that the data source did not override this
    // method and so did not handle the change.
    tv.defaultCommitCalled_ = true;
}

// ---------------------------------------------------------------------------
// TableView: set-up

TableView::TableView() : TableView(Rect(), TableViewStyle::Plain) {}

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    alwaysBounceVertical = true;
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgb(239, 239, 244) : Color::white());
}

TableView::~TableView() = default;

void TableView::log(const std::string& line) const {
    std::fprintf(stderr, "TableView %p: %s\n", static_cast<const void*>(this), line.c_str());
}

void TableView::setDataSource(const std::shared_ptr<TableViewDataSource>& ds) {
    dataSource_ = ds;
    // Nothing is asked of the new data source here. The next layout, or the first query through
    // ensureLoaded, does the loading.
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
    delegate_ = d;
    // The scroll view part keeps its own delegate, so the same object has to be passed on for
    // scrolling calls to reach it.
    ScrollView::setDelegate(d);
    // Heights come from the delegate.
    loaded_ = false;
    setNeedsLayout();
}

// Takes effect on rows for which the delegate gives no height. Rebuilding the geometry asks the
// data source for its counts again, so they have to match the shown rows at this moment.
void TableView::setRowHeight(double h) {
    rowHeight_ = sane(h);
    if (loaded_) {
        rebuildGeometry();
        updateContentSize();
        tile();
    }
}

// Null goes back to the style's default height. In a plain table the value counts for sections
// with a title; in a grouped one it holds for untitled sections too.
void TableView::setSectionHeaderHeight(std::optional<double> h) {
    sectionHeaderHeight_ = h;
    if (loaded_) {
        rebuildGeometry();
        updateContentSize();
        tile();
    }
}

void TableView::setSectionFooterHeight(std::optional<double> h) {
    sectionFooterHeight_ = h;
    if (loaded_) {
        rebuildGeometry();
        updateContentSize();
        tile();
    }
}

// The header's height shifts every section, so the content size and the rows follow. Setting the
// same view again is fine and picks up a new height of its frame.
void TableView::setTableHeaderView(const ViewPtr& v) {
    // The old view is removed just when it still sits in this table; by now its owner may have put
    // it somewhere else.
    if (tableHeaderView_ && tableHeaderView_ != v && tableHeaderView_->superview().get() == this)
        tableHeaderView_->removeFromSuperview();
    tableHeaderView_ = v;
    layoutFixedViews();
    if (loaded_) {
        updateContentSize();
        tile();
    }
}

void TableView::setTableFooterView(const ViewPtr& v) {
    if (tableFooterView_ && tableFooterView_ != v && tableFooterView_->superview().get() == this)
        tableFooterView_->removeFromSuperview();
    tableFooterView_ = v;
    layoutFixedViews();
    // The footer comes after the last section, so no row has to move for it.
    if (loaded_) updateContentSize();
}

void TableView::setBackgroundView(const ViewPtr& v) {
    if (backgroundView_ && backgroundView_ != v && backgroundView_->superview().get() == this)
        backgroundView_->removeFromSuperview();
    backgroundView_ = v;
    layoutFixedViews();
}

void TableView::setSeparatorStyle(TableViewCellSeparatorStyle s) {
    separatorStyle_ = s;
    // Shown cells are updated now; pooled and new ones get the current look in tileOnce as they
    // are put up.
    for (auto& [ip, cell] : visible_) configureCellLook(cell);
}

void TableView::setSeparatorColor(Color c) {
    separatorColor_ = c;
    for (auto& [ip, cell] : visible_) configureCellLook(cell);
}

void TableView::setSeparatorInset(EdgeInsets e) {
    separatorInset_ = e;
    for (auto& [ip, cell] : visible_) configureCellLook(cell);
}

void TableView::configureCellLook(const TableViewCellPtr& cell) {
    cell->setSeparator(separatorStyle_ != TableViewCellSeparatorStyle::None, separatorColor_, separatorInset_);
}

// ---------------------------------------------------------------------------
// Reuse

TableViewCellPtr TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    return reusePool_.take(identifier);
}

// Unlike the overload without an index path, this one always answers with a cell: from the pool,
// else from the registered factory, else a default cell, with a line in the log. The index path
// plays no part in the choice.
TableViewCellPtr TableView::dequeueReusableCellWithIdentifier(const std::string& identifier, const IndexPath&) {
    if (auto cell = dequeueReusableCellWithIdentifier(identifier)) return cell;
    auto f = factories_.find(identifier);
    TableViewCellPtr cell;
    if (f != factories_.end() && f->second) cell = f->second();
    if (!cell) {
        log("no cell class registered for \"" + identifier + "\"; using a default cell");
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, identifier);
    }
    return cell;
}

void TableView::registerClass(const std::string& identifier, CellFactory factory) {
    factories_[identifier] = std::move(factory);
}

std::shared_ptr<TableViewHeaderFooterView> TableView::dequeueReusableHeaderFooterViewWithIdentifier(
    const std::string& identifier) {
    return headerPool_.take(identifier);
}

// Takes the cell out of the table first, then pools it under its identifier. A cell without an
// identifier could never be asked for again, so it is let go.
void TableView::recycleCell(const TableViewCellPtr& cell) {
    if (!cell) return;
    cell->leaveList(this);
    // The pool's cap is worked out from the most cells shown at once so far, so it follows the
    // size of the table and its rows.
    if (!cell->reuseIdentifier().empty())
        reusePool_.put(cell->reuseIdentifier(), cell, ReusePool<TableViewCell>::cellCap(mostVisible_));
}

void TableView::recycleSupplementary(const ViewPtr& v) {
    if (!v) return;
    if (v->superview().get() == this) v->removeFromSuperview();
    // A delegate may supply any kind of view, but just header and footer views with an identifier
    // can be dequeued again; others are simply released from the table.
    auto hf = std::dynamic_pointer_cast<TableViewHeaderFooterView>(v);
    if (hf && !hf->reuseIdentifier().empty()) headerPool_.put(hf->reuseIdentifier(), hf, 16);
}

size_t TableView::cellCountForTesting() const {
    return visible_.size() + reusePool_.size();
}

// ---------------------------------------------------------------------------
// Loading and geometry

void TableView::ensureLoaded() {
    // During a tiling pass a query answers from the geometry as it stands. Asking for a reload
    // there would make the pass start over each time a callback merely asked a question.
    if (!loaded_ && !inTile_) reloadData();
}

// Outside a pass the reload is done by the time this returns. Inside one it is just marked, and
// tileOnce gives up its pass once it sees the mark. A table without an owner keeps the mark until
// it can tile.
void TableView::reloadData() {
    reloadPending_ = true;
    if (inTile_) {
        tileAgain_ = true;
        return;
    }
    tile();
}

void TableView::doReload() {
    // Cleared before the data source is asked anything, so a reload requested by one of the
    // callbacks below sets it again and is not lost.
    reloadPending_ = false;
    loaded_ = true;
    list::recycleAll(visible_, [this](const TableViewCellPtr& cell) { recycleCell(cell); });
    list::recycleAll(supplementary_, [this](const ViewPtr& v) { recycleSupplementary(v); });
    // A full reload forgets the selection, since the index paths may now mean other rows. Updates
    // that add up keep it instead.
    selected_.clear();
    reportedMissing_.clear();
    // The content size depends on the new sections, so the geometry comes first.
    rebuildGeometry();
    auto ds = dataSource();
    indexTitles_ = ds ? guarded(this, "sectionIndexTitles",
                                [&] { return ds->sectionIndexTitlesForTableView(*this); }, std::vector<std::string>{})
                      : std::vector<std::string>{};
    updateContentSize();
}

double TableView::sectionsTop() const { return tableHeaderView_ ? tableHeaderView_->frame().height() : 0; }

// Sections start at 0 and follow each other without gaps, so the bottom of the last one is the
// height of them together.
double TableView::sectionsHeight() const { return sections_.empty() ? 0 : sections_.back().bottom(); }

// Asks for every section and row up front, which costs time in proportion to the number of rows;
// scrolling afterwards reads the stored positions and asks for no heights.
void TableView::rebuildGeometry() {
    sections_.clear();
    auto ds = dataSource();
    auto d = delegate();
    if (!ds) return;
    int n = guarded(this, "numberOfSections", [&] { return ds->numberOfSectionsInTableView(*this); }, 0);
    // A negative count from the data source is taken as none; the same goes for rows below.
    n = std::max(0, n);
    sections_.reserve(size_t(n));
    // Picks a header's or footer's height: the delegate's answer first, then the preset, then the
    // style's default. An untitled one in a plain table is 0 even with a preset. In a grouped
    // table two untitled sections get 35 above the first, and 17.5 for a footer plus 17.5 for a
    // header, again 35, between them.
    auto extra = [&](int s, bool footer, const std::string& title) -> double {
        std::optional<double> h;
        if (d)
            h = guarded(this, footer ? "heightForFooter" : "heightForHeader",
                        [&] { return footer ? d->heightForFooterInSection(*this, s) : d->heightForHeaderInSection(*this, s); },
                        std::optional<double>{});
        if (h) return sane(*h);
        const auto& preset = footer ? sectionFooterHeight_ : sectionHeaderHeight_;
        bool titled = !title.empty();
        if (style_ == TableViewStyle::Plain) return titled ? sane(preset.value_or(22)) : 0;
        if (preset) return sane(*preset);
        if (titled) return 38;
        return (!footer && s == 0) ? 35 : 17.5;
    };
    double y = 0;
    for (int s = 0; s < n; ++s) {
        SectionGeom g;
        g.top = y;
        int rows = guarded(this, "numberOfRowsInSection", [&] { return ds->numberOfRowsInSection(*this, s); }, 0);
        rows = std::max(0, rows);
        g.headerTitle = guarded(this, "titleForHeader", [&] { return ds->titleForHeaderInSection(*this, s); }, std::string());
        g.footerTitle = guarded(this, "titleForFooter", [&] { return ds->titleForFooterInSection(*this, s); }, std::string());
        g.headerHeight = extra(s, false, g.headerTitle);
        y += g.headerHeight;
        // One entry more than there are rows: the extra one is the end of the last row, so row r
        // reaches from rowY[r] to rowY[r + 1]. A header of 22 and three rows of 44 in the first
        // section give 22, 66, 110, 154. An empty section still has one entry.
        g.rowY.resize(size_t(rows) + 1);
        for (int r = 0; r < rows; ++r) {
            g.rowY[size_t(r)] = y;
            std::optional<double> h;
            if (d)
                h = guarded(this, "heightForRow", [&] { return d->heightForRowAtIndexPath(*this, {s, r}); },
                            std::optional<double>{});
            y += h ? sane(*h) : rowHeight_;
        }
        g.rowY[size_t(rows)] = y;
        g.footerHeight = extra(s, true, g.footerTitle);
        y += g.footerHeight;
        sections_.push_back(std::move(g));
    }
}

void TableView::updateContentSize() {
    double footer = tableFooterView_ ? tableFooterView_->frame().height() : 0;
    setContentSize({bounds().width(), sectionsTop() + sectionsHeight() + footer});
    // The footer view's place depends on the height of the sections, which may just have changed.
    layoutFixedViews();
    // Rows went away under the visible area: come back to the end of the content.
    Point off = contentOffset();
    Point hi = maxContentOffset();
    // Just the lower end is corrected; an offset that still lies within the content stays, so the
    // list does not jump on an update.
    if (off.y > hi.y) setContentOffset({off.x, hi.y});
}

bool TableView::validIndexPath(const IndexPath& ip) const {
    return ip.section >= 0 && ip.section < int(sections_.size()) && ip.row >= 0 &&
           ip.row < sections_[size_t(ip.section)].rows();
}

// Finds the first section by binary search for a bottom beyond `top`, which works because bottoms
// never decrease. With sections 0 to 154 and 154 to 300, a top of 154 gives the second one.
// Sections of no height at `top` are passed over.
std::pair<int, int> TableView::visibleSectionRange(double top, double bottom) const {
    // Sections [first, last) overlapping [top, bottom) in section coordinates.
    auto first = std::upper_bound(sections_.begin(), sections_.end(), top,
                                  [](double y, const SectionGeom& g) { return y < g.bottom(); });
    // From there it walks forward, so the cost depends on the sections in view and not on how many
    // the table has.
    auto last = first;
    while (last != sections_.end() && last->top < bottom) ++last;
    return {int(first - sections_.begin()), int(last - sections_.begin())};
}

// Gives the place where a header or footer is drawn now, in content coordinates. In a plain table
// this changes with the scroll offset; in a grouped one it is its fixed place.
Rect TableView::headerDisplayRect(int section, bool footer) const {
    const auto& g = sections_[size_t(section)];
    const double base = sectionsTop();
    const double W = bounds().width();
    const Rect b = bounds();
    const EdgeInsets in = contentInset();
    if (!footer) {
        // Take a plain section from 154 to 300 with a header of 22, no insets and no table header.
        // At offset 200 the header sits at 200, the top of the view. At offset 290 it stops at 300
        // - 22 = 278, so the next section pushes it out.
        double natural = base + g.top, h = g.headerHeight;
        double y = natural;
        // Plain headers stay at the top while their section scrolls under them.
        if (style_ == TableViewStyle::Plain) y = std::max(natural, std::min(b.y() + in.top, base + g.bottom() - h));
        return {0, y, W, h};
    }
    double natural = base + (g.rowY.empty() ? g.top + g.headerHeight : g.rowY.back()), h = g.footerHeight;
    double y = natural;
    // The mirror image of the header: a plain footer holds to the bottom of the visible area while
    // its rows run on below it, but never rises above its section's first row. With rows ending at
    // 500, a footer of 20 and the view's bottom at 400, it sits at 380.
    if (style_ == TableViewStyle::Plain)
        y = std::min(natural, std::max(b.y() + b.height() - in.bottom - h, base + g.top + g.headerHeight));
    return {0, y, W, h};
}

// The delegate's own view comes first, then a view made from the title. Null means there is
// nothing to show; the height reserved in the geometry stays either way.
ViewPtr TableView::makeSupplementary(int section, bool footer) {
    ViewPtr v;
    if (auto d = delegate())
        v = guarded(this, footer ? "viewForFooter" : "viewForHeader",
                    [&] { return footer ? d->viewForFooterInSection(*this, section) : d->viewForHeaderInSection(*this, section); },
                    ViewPtr());
    if (!v) {
        // The delegate call above can rebuild the geometry, for instance by setting a row height,
        // so the section is checked again before it is read.
        if (section >= int(sections_.size())) return nullptr;
        const auto& g = sections_[size_t(section)];
        const std::string& title = footer ? g.footerTitle : g.headerTitle;
        if (title.empty()) return nullptr;
        auto hf = dequeueReusableHeaderFooterViewWithIdentifier(kTitleHeaderId);
        if (!hf) {
            hf = std::make_shared<TableViewHeaderFooterView>(kTitleHeaderId);
            if (style_ == TableViewStyle::Plain) hf->setBackgroundColor(Color::rgb(247, 247, 247));
        }
        // Set on every use, because a title view from the pool may have been a footer before and a
        // header now.
        hf->groupedLook = style_ == TableViewStyle::Grouped;
        hf->isFooter = footer;
        hf->textLabel()->setText(title);
        hf->setNeedsLayout();
        v = hf;
    }
    return v;
}

// ---------------------------------------------------------------------------
// Tiling

void TableView::tile() {
    // A callback that scrolls or resizes the table lands here in the middle of a pass. The maps
    // are being changed at that point, so the request is marked for another round.
    if (inTile_) {
        tileAgain_ = true;
        return;
    }
    // Holds the table alive for the whole pass, in case a callback drops the last other reference
    // to it.
    auto keep = weak_from_this().lock();
    if (!keep) return;  // not owned yet (a subclass constructor)
    list::tilePasses(inTile_, tileAgain_, reloadPending_, [this] { doReload(); }, [this] { tileOnce(); });
}

void TableView::tileOnce() {
    // A new data source or delegate was set and not loaded yet: the old positions must not be used
    // with it.
    if (!loaded_) return;
    const Rect b = bounds();
    const double W = b.width();
    const double base = sectionsTop();
    // The visible area in section coordinates, with the table header's height taken off.
    const double top = b.y() - base, bottom = b.y() + b.height() - base;

    // Filled in ascending order of section and row, which the binary search further down relies
    // on.
    std::vector<IndexPath> need;
    auto [s0, s1] = visibleSectionRange(top, bottom);
    // A table that has no height yet shows no rows, so the data source is not asked for cells
    // nobody can see.
    if (b.height() > 0) {
        for (int s = s0; s < s1; ++s) {
            const auto& g = sections_[size_t(s)];
            int rows = g.rows();
            if (rows == 0) continue;
            // First row whose end is below the top.
            auto it = std::upper_bound(g.rowY.begin() + 1, g.rowY.end(), top);
            // The search skips rowY[0], so it looks at the rows' ends. With 22, 66, 110, 154 and a
            // top of 70 it finds 110 at index 2, and row 1, from 66 to 110, is the first in view.
            // A top of exactly 66 gives row 1 as well.
            for (int r = int(it - g.rowY.begin()) - 1; r < rows && g.rowY[size_t(r)] < bottom; ++r) need.push_back({s, r});
        }
    }

    // Rows that left the visible area go back to the queue first, so they can serve the new ones.
    list::dropWhere(
        visible_, [&](const IndexPath& ip) { return !std::binary_search(need.begin(), need.end(), ip); },
        [this](const TableViewCellPtr& cell) { recycleCell(cell); });

    auto ds = dataSource();
    auto d = delegate();
    // Cells go in at the lowest place above the background view, so headers, footers and the
    // section index stay on top of them.
    size_t cellIndex = (backgroundView_ && backgroundView_->superview().get() == this) ? 1 : 0;
    for (const auto& ip : need) {
        if (visible_.count(ip)) continue;
        if (!ds) break;
        std::string failure;
        TableViewCellPtr cell =
            list::askForCell("cellForRowAtIndexPath", [&] { return ds->cellForRowAtIndexPath(*this, ip); }, failure);
        if (reloadPending_) return;  // the data source reloaded; start over
        if (!cell) {
            // Once per row and reload, not on every scroll step.
            if (reportedMissing_.insert(ip).second) log(failure + " for row " + ip.toString() + "; skipped");
            continue;
        }
        // One view cannot stand in two rows: taking the cell again would pull it away from the row
        // it already shows.
        if (list::alreadyShown(visible_, cell)) {
            if (reportedMissing_.insert(ip).second) log("the cell for row " + ip.toString() + " is already shown; skipped");
            continue;
        }
        // Set before the cell is put into the table, so its hooks and its layout can already reach
        // the table.
        cell->list_ = std::static_pointer_cast<TableView>(shared_from_this());
        const auto& g = sections_[size_t(ip.section)];
        double y = base + g.rowY[size_t(ip.row)];
        cell->setFrame({0, y, W, g.rowY[size_t(ip.row) + 1] - g.rowY[size_t(ip.row)]});
        configureCellLook(cell);
        // The table's own record decides, not the state the cell came with. This is also how a row
        // selected while out of view gets its look.
        cell->setSelected(selected_.count(ip) > 0);
        insertSubview(cell, cellIndex);
        cell->ensureParts();  // in case a subclass's hooks skipped the base
        visible_[ip] = cell;
        cell->setNeedsLayout();
        // Laid out right away, so willDisplayCell sees the cell and its standard parts with their
        // final frames.
        cell->layoutIfNeeded();
        if (d) guarded(this, "willDisplayCell", [&] { d->willDisplayCell(*this, cell, ip); return 0; }, 0);
    }
    // Remembered for the cap of the reuse pool in recycleCell; it never goes down.
    mostVisible_ = std::max(mostVisible_, visible_.size());

    // Rows may have moved (updates, a new width, a new table header).
    for (auto& [ip, cell] : visible_) {
        if (!validIndexPath(ip)) continue;
        const auto& g = sections_[size_t(ip.section)];
        Rect r{0, base + g.rowY[size_t(ip.row)], W, g.rowY[size_t(ip.row) + 1] - g.rowY[size_t(ip.row)]};
        // A cell that stays is moved, not asked for again. Setting the frame just when it differs
        // spares it a needless layout on each scroll step.
        if (cell->frame() != r) cell->setFrame(r);
        cell->layoutIfNeeded();
    }

    // Section headers and footers over the rows.
    std::set<SupplementaryKey> wanted;
    for (int s = s0; s < s1; ++s) {
        for (bool footer : {false, true}) {
            const auto& g = sections_[size_t(s)];
            // Without a height there is nothing to draw, so the delegate is not asked for a view.
            if ((footer ? g.footerHeight : g.headerHeight) <= 0) continue;
            Rect r = headerDisplayRect(s, footer);
            // A section can be in view while its header is not, as when a long grouped section is
            // scrolled to its middle.
            if (!r.intersects(b)) continue;
            SupplementaryKey key{s, footer};
            ViewPtr v;
            if (auto it = supplementary_.find(key); it != supplementary_.end()) {
                v = it->second;
            } else {
                v = makeSupplementary(s, footer);
                // The delegate asked for a reload while making the view, so the section numbers
                // here are about to be replaced.
                if (reloadPending_) return;
                if (!v) continue;
                supplementary_[key] = v;
            }
            wanted.insert(key);
            if (v->frame() != r) v->setFrame(r);
            // A plain table's headers float over the rows, so a view already in place is brought
            // forward again; in a grouped table they never overlap the rows and keep their order.
            if (v->superview().get() != this)
                addSubview(v);
            else if (style_ == TableViewStyle::Plain)
                bringSubviewToFront(v);
            v->layoutIfNeeded();
        }
    }
    // Unlike cells, these are put back after the new ones were made, so a view that leaves now can
    // serve from the next pass on.
    list::dropWhere(
        supplementary_, [&](const SupplementaryKey& key) { return !wanted.count(key); },
        [this](const ViewPtr& v) { recycleSupplementary(v); });
    // Comes last, because the headers were just brought to the front and the index has to lie
    // above them.
    layoutIndexView();
}

void TableView::layoutFixedViews() {
    // A table still under construction cannot take subviews; the first layout calls this again.
    if (weak_from_this().expired()) return;
    const double W = bounds().width();
    if (backgroundView_) {
        if (backgroundView_->superview().get() != this) insertSubview(backgroundView_, 0);
        // bounds() moves with the scroll offset, so taking it as the frame keeps the background
        // still while the rows pass over it.
        if (backgroundView_->frame() != bounds()) backgroundView_->setFrame(bounds());
    }
    if (tableHeaderView_) {
        Rect f = tableHeaderView_->frame();
        // The width is forced to the table's and the height stays the view's own; sectionsTop()
        // reads that height.
        Rect want{0, 0, W, f.height()};
        if (f != want) tableHeaderView_->setFrame(want);
        if (tableHeaderView_->superview().get() != this) addSubview(tableHeaderView_);
    }
    if (tableFooterView_) {
        Rect f = tableFooterView_->frame();
        Rect want{0, sectionsTop() + sectionsHeight(), W, f.height()};
        if (f != want) tableFooterView_->setFrame(want);
        if (tableFooterView_->superview().get() != this) addSubview(tableFooterView_);
    }
}

void TableView::layoutIndexView() {
    if (indexTitles_.empty()) {
        // A reload that brings no titles takes the index away again.
        if (indexView_) indexView_->removeFromSuperview();
        indexView_.reset();
        return;
    }
    // The cast needs no check, because the view stored in indexView_ below is of this type.
    auto iv = std::static_pointer_cast<SectionIndexView>(indexView_);
    if (!iv) {
        iv = std::make_shared<SectionIndexView>();
        iv->table = std::static_pointer_cast<TableView>(shared_from_this());
        indexView_ = iv;
    }
    iv->setTitles(indexTitles_, sectionIndexColor.value_or(Color::rgb(0, 122, 255)));
    iv->setBackgroundColor(sectionIndexBackgroundColor);
    const Rect b = bounds();
    // The insets keep the index clear of bars over the table. At 320 by 480 with 64 on top and 49
    // at the bottom it is 15 wide at x 305 and 367 high.
    const EdgeInsets in = contentInset();
    // Fixed at the right edge of the visible area.
    Rect want{b.width() - kIndexWidth, b.y() + in.top, kIndexWidth, std::max(0.0, b.height() - in.top - in.bottom)};
    if (iv->frame() != want) iv->setFrame(want);
    if (iv->superview().get() != this)
        addSubview(iv);
    else if (subviews().back() != iv)
        bringSubviewToFront(iv);
    iv->layoutIfNeeded();
}

void TableView::layoutSubviews() {
    layoutFixedViews();
    if (!loaded_) {
        // The first layout does the loading, and reloadData tiles by itself, so there is nothing
        // left to do after it.
        reloadData();
        return;
    }
    tile();
}

void TableView::contentOffsetChanged() {
    // Runs within the scroll step itself, so rows are in place by the time the new offset is
    // drawn. Before the first load there are no positions to tile from.
    if (loaded_) tile();
}

void TableView::boundsSizeChanged(Size oldSize) {
    if (!loaded_) return;
    // The stored heights are kept; the new width reaches the content size here and the cells,
    // headers and footers in the pass that follows.
    updateContentSize();
    tile();
}

// ---------------------------------------------------------------------------
// Updates

void TableView::beginUpdates() { ++updateDepth_; }

void TableView::endUpdates() {
    // A call with no matching beginUpdates is ignored rather than taking the depth below zero.
    if (updateDepth_ == 0) return;
    // Batches nest: with two begun, the first end just lowers the depth to 1, and the outermost
    // one applies the changes of both together.
    if (--updateDepth_ > 0) return;
    // Taken out before it is applied, so changes begun by a callback in the meantime collect in an
    // empty batch of their own.
    Updates u = std::move(pending_);
    pending_ = {};
    if (!u.empty()) applyUpdates(std::move(u));
}

// The paths name rows as they were before the batch. Their cells go back to the pool and tiling
// asks for them anew; the rows lose their selection.
void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    Updates u;
    u.reloadedRows.insert(paths.begin(), paths.end());
    if (updateDepth_ > 0)
        pending_.reloadedRows.insert(paths.begin(), paths.end());
    else
        applyUpdates(std::move(u));
}

void TableView::reloadSections(const std::set<int>& sections, TableViewRowAnimation) {
    // A reloaded section is one taken away and put back in its place.
    if (updateDepth_ > 0) {
        // As the section is in both sets the total stays the same, and its row count may change
        // freely, since applyUpdates expects no particular count from an inserted section.
        pending_.deletedSections.insert(sections.begin(), sections.end());
        pending_.insertedSections.insert(sections.begin(), sections.end());
        return;
    }
    Updates u;
    u.deletedSections = sections;
    u.insertedSections = sections;
    applyUpdates(std::move(u));
}

// Paths of inserted rows count in the table as it is after the whole batch, whatever the order of
// the calls within it.
void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    if (updateDepth_ > 0) {
        pending_.insertedRows.insert(paths.begin(), paths.end());
        return;
    }
    Updates u;
    u.insertedRows.insert(paths.begin(), paths.end());
    applyUpdates(std::move(u));
}

// Paths of deleted rows count in the table as it was before the batch, so deleting rows 1 and 2
// removes two neighbours and not rows 1 and 3.
void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation) {
    if (updateDepth_ > 0) {
        pending_.deletedRows.insert(paths.begin(), paths.end());
        return;
    }
    Updates u;
    u.deletedRows.insert(paths.begin(), paths.end());
    applyUpdates(std::move(u));
}

// Like inserted rows, these numbers are the sections' places after the batch.
void TableView::insertSections(const std::set<int>& sections, TableViewRowAnimation) {
    if (updateDepth_ > 0) {
        pending_.insertedSections.insert(sections.begin(), sections.end());
        return;
    }
    Updates u;
    u.insertedSections = sections;
    applyUpdates(std::move(u));
}

// Like deleted rows, these numbers are the places from before the batch.
void TableView::deleteSections(const std::set<int>& sections, TableViewRowAnimation) {
    if (updateDepth_ > 0) {
        pending_.deletedSections.insert(sections.begin(), sections.end());
        return;
    }
    Updates u;
    u.deletedSections = sections;
    applyUpdates(std::move(u));
}

// First compares the changes with what the data source now says, then moves the cells and the
// selection of surviving rows to their new places and asks for just the rest. The data source must
// already hold the new data when this runs.
void TableView::applyUpdates(Updates u) {
    auto keep = weak_from_this().lock();
    // Without loaded positions there is nothing to carry over, and within a pass the maps must not
    // be replaced; reloadData can be marked and done later.
    if (!loaded_ || inTile_ || !keep) {
        reloadData();
        return;
    }
    auto ds = dataSource();
    const int oldN = int(sections_.size());
    // Kept from sections_, the last record of the old state, because the data source already
    // answers for the new one.
    std::vector<int> oldRows(static_cast<size_t>(oldN));
    for (int s = 0; s < oldN; ++s) oldRows[size_t(s)] = sections_[size_t(s)].rows();

    std::string problem;
    auto fail = [&](const std::string& why) {
        // Just the first problem is kept; later ones are often its consequences.
        if (problem.empty()) problem = why;
    };
    for (int s : u.deletedSections)
        if (s < 0 || s >= oldN) fail("deleted section " + std::to_string(s) + " does not exist");
    for (const auto* set : {&u.deletedRows, &u.reloadedRows})
        for (const auto& ip : *set)
            if (ip.section < 0 || ip.section >= oldN || ip.row < 0 || ip.row >= oldRows[size_t(ip.section)])
                fail("row " + ip.toString() + " does not exist");

    int newN = ds ? std::max(0, guarded(this, "numberOfSections", [&] { return ds->numberOfSectionsInTableView(*this); }, 0))
                  : 0;
    // With 3 sections, one deleted and two inserted, the data source has to answer 4.
    if (newN != oldN - int(u.deletedSections.size()) + int(u.insertedSections.size()))
        fail("section count " + std::to_string(newN) + " does not match the changes");
    for (int s : u.insertedSections)
        if (s < 0 || s >= newN) fail("inserted section " + std::to_string(s) + " is out of range");

    // Gives an old section's new number, or -1 if it was deleted: takes off the deleted ones
    // before it, then makes room for each inserted one at or before its place. With section 1
    // deleted and one inserted at 0, old section 2 becomes 1 and then 2. The inserted numbers must
    // be walked in ascending order, which the set ensures.
    auto mapSection = [&](int s) -> int {
        if (u.deletedSections.count(s)) return -1;
        int ns = s - int(std::distance(u.deletedSections.begin(), u.deletedSections.lower_bound(s)));
        for (int ins : u.insertedSections)
            if (ins <= ns) ++ns;
        return ns;
    };
    // Counts the section's deleted rows above `row` as a distance in the ordered set. Called with
    // the old row count, it gives the number deleted in the whole section.
    auto deletedBefore = [&](int section, int row) {
        return int(std::distance(u.deletedRows.lower_bound({section, 0}), u.deletedRows.lower_bound({section, row})));
    };

    if (problem.empty()) {
        // -1 stays for sections that are new or reloaded: whatever count they have is accepted.
        std::vector<int> expected(static_cast<size_t>(newN), -1);
        for (int s = 0; s < oldN; ++s) {
            int ns = mapSection(s);
            if (ns < 0 || ns >= newN) continue;
            expected[size_t(ns)] = oldRows[size_t(s)] - deletedBefore(s, oldRows[size_t(s)]);
        }
        for (const auto& ip : u.insertedRows) {
            if (ip.section < 0 || ip.section >= newN) {
                fail("inserted row " + ip.toString() + " is in no section");
                continue;
            }
            // The rows of an inserted section come with it and are not counted one by one.
            if (u.insertedSections.count(ip.section)) continue;
            // Five rows with two deleted and one inserted make four, and the data source has to
            // say the same below.
            ++expected[size_t(ip.section)];
        }
        // Without a data source newN is 0, so the loop does not run and ds is not used.
        for (int ns = 0; ns < newN && problem.empty(); ++ns) {
            int actual = std::max(0, guarded(this, "numberOfRowsInSection",
                                              [&] { return ds->numberOfRowsInSection(*this, ns); }, 0));
            if (expected[size_t(ns)] >= 0 && actual != expected[size_t(ns)])
                fail("section " + std::to_string(ns) + " has " + std::to_string(actual) + " rows, the changes make " +
                     std::to_string(expected[size_t(ns)]));
            for (auto it = u.insertedRows.lower_bound({ns, 0}); it != u.insertedRows.end() && it->section == ns; ++it)
                if (it->row < 0 || it->row >= actual) fail("inserted row " + it->toString() + " is out of range");
        }
    }
    // Cells moved by wrong numbers would show other rows' data, so a mismatch costs a full reload,
    // and the selection with it. Nothing of the table's state was changed up to here.
    if (!problem.empty()) {
        log("inconsistent update (" + problem + "); reloading");
        reloadData();
        return;
    }

    // The same two steps for a row within its new section. With row 1 deleted and a row inserted
    // at 0, old row 3 becomes 2 and then 3, while old row 0 becomes 1. A deleted row, or one in a
    // deleted section, has no new place.
    auto mapRow = [&](const IndexPath& ip) -> std::optional<IndexPath> {
        int ns = mapSection(ip.section);
        if (ns < 0 || u.deletedRows.count(ip)) return std::nullopt;
        int r = ip.row - deletedBefore(ip.section, ip.row);
        for (auto it = u.insertedRows.lower_bound({ns, 0}); it != u.insertedRows.end() && it->section == ns; ++it)
            if (it->row <= r) ++r;
        return IndexPath{ns, r};
    };

    // Cells of surviving rows stay on screen under their new paths without being asked for again;
    // the pass at the end gives them their new frames.
    std::map<IndexPath, TableViewCellPtr> moved;
    std::vector<TableViewCellPtr> gone;
    for (auto& [ip, cell] : visible_) {
        auto m = u.reloadedRows.count(ip) ? std::nullopt : mapRow(ip);
        if (m)
            moved[*m] = cell;
        else
            gone.push_back(cell);
    }
    // The selection belongs to the row and not to its number, so it moves along; deleted and
    // reloaded rows drop out of it.
    std::set<IndexPath> selection;
    for (const auto& ip : selected_)
        if (!u.reloadedRows.count(ip))
            if (auto m = mapRow(ip)) selection.insert(*m);
    visible_ = std::move(moved);
    selected_ = std::move(selection);
    // Done after visible_ was replaced, so no cell is in the pool and listed as shown at once.
    for (auto& cell : gone) recycleCell(cell);
    // The views are stored by section number, and their titles may have changed as well, so they
    // are made again by the pass.
    list::recycleAll(supplementary_, [this](const ViewPtr& v) { recycleSupplementary(v); });
    reportedMissing_.clear();

    rebuildGeometry();
    // Changes to rows alone leave the index titles as they are.
    if (!u.insertedSections.empty() || !u.deletedSections.empty())
        indexTitles_ = ds ? guarded(this, "sectionIndexTitles",
                                    [&] { return ds->sectionIndexTitlesForTableView(*this); }, std::vector<std::string>{})
                          : std::vector<std::string>{};
    updateContentSize();
    tile();
}

// ---------------------------------------------------------------------------
// Queries

int TableView::numberOfSections() {
    // Loading on demand lets callers ask before the first layout; the queries below that read
    // sections_ rely on this too.
    ensureLoaded();
    return int(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
    ensureLoaded();
    if (section < 0 || section >= int(sections_.size())) return 0;
    return sections_[size_t(section)].rows();
}

Rect TableView::rectForSection(int section) {
    ensureLoaded();
    // A section that does not exist gives an empty rectangle rather than an error, and the same
    // holds for rows below.
    if (section < 0 || section >= int(sections_.size())) return {};
    const auto& g = sections_[size_t(section)];
    return {0, sectionsTop() + g.top, bounds().width(), g.bottom() - g.top};
}

Rect TableView::rectForHeaderInSection(int section) {
    ensureLoaded();
    if (section < 0 || section >= int(sections_.size())) return {};
    const auto& g = sections_[size_t(section)];
    // The header's natural place in the content. A plain header held at the top of the view is
    // drawn elsewhere, as headerDisplayRect says.
    return {0, sectionsTop() + g.top, bounds().width(), g.headerHeight};
}

Rect TableView::rectForFooterInSection(int section) {
    ensureLoaded();
    if (section < 0 || section >= int(sections_.size())) return {};
    const auto& g = sections_[size_t(section)];
    return {0, sectionsTop() + g.rowY.back(), bounds().width(), g.footerHeight};
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
    ensureLoaded();
    if (!validIndexPath(ip)) return {};
    const auto& g = sections_[size_t(ip.section)];
    double y = g.rowY[size_t(ip.row)];
    return {0, sectionsTop() + y, bounds().width(), g.rowY[size_t(ip.row) + 1] - y};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
    ensureLoaded();
    double y = p.y - sectionsTop();
    // The tiny height makes a range out of the point, so that a section starting exactly at y is
    // found too: the range is half-open and an empty one would miss it.
    auto [s0, s1] = visibleSectionRange(y, y + 1e-9);
    for (int s = s0; s < s1; ++s) {
        const auto& g = sections_[size_t(s)];
        // Points on a header or footer belong to no row.
        if (g.rows() == 0 || y < g.rowY.front() || y >= g.rowY.back()) continue;
        // Searches the starts of the rows, and the row is the one before the first start beyond y:
        // with 22, 66, 110, 154 and y 70 that is index 2, so row 1.
        auto it = std::upper_bound(g.rowY.begin(), g.rowY.end(), y);
        return IndexPath{s, int(it - g.rowY.begin()) - 1};
    }
    return std::nullopt;
}

std::vector<IndexPath> TableView::indexPathsForRowsInRect(Rect r) {
    ensureLoaded();
    std::vector<IndexPath> out;
    double top = r.minY() - sectionsTop(), bottom = r.maxY() - sectionsTop();
    auto [s0, s1] = visibleSectionRange(top, bottom);
    for (int s = s0; s < s1; ++s) {
        const auto& g = sections_[size_t(s)];
        if (g.rows() == 0) continue;
        // The same search over row ends as in tileOnce, but for any part of the content, so rows
        // without a cell are listed too.
        auto it = std::upper_bound(g.rowY.begin() + 1, g.rowY.end(), top);
        for (int row = int(it - g.rowY.begin()) - 1; row < g.rows() && g.rowY[size_t(row)] < bottom; ++row)
            out.push_back({s, row});
    }
    return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    // Looks among the shown cells, so a cell that was recycled has no path any more.
    return list::indexPathOf(visible_, cell);
}

TableViewCellPtr TableView::cellForRowAtIndexPath(const IndexPath& ip) {
    ensureLoaded();
    return list::shownAt(visible_, ip);
}

std::vector<TableViewCellPtr> TableView::visibleCells() {
    ensureLoaded();
    return list::cellsOf(visible_);
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    ensureLoaded();
    return list::indexPathsOf(visible_);
}

ViewPtr TableView::headerViewForSection(int section) {
    ensureLoaded();
    return list::shownAt(supplementary_, SupplementaryKey{section, false});
}

ViewPtr TableView::footerViewForSection(int section) {
    ensureLoaded();
    return list::shownAt(supplementary_, SupplementaryKey{section, true});
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition position, bool animated) {
    ensureLoaded();
    if (!validIndexPath(ip)) {
        log("scroll to missing row " + ip.toString() + " ignored");
        return;
    }
    Rect r = rectForRowAtIndexPath(ip);
    const Rect b = bounds();
    const EdgeInsets in = contentInset();
    // The part of the view the insets leave free. With a height of 480 and 64 on top it is 416
    // high, and a row from 1000 to 1044 needs offset 936 for Top, 750 for Middle and 564 for
    // Bottom.
    double viewTop = b.y() + in.top, viewH = b.height() - in.top - in.bottom;
    double y = b.y();
    switch (position) {
        case TableViewScrollPosition::Top:
            y = r.y() - in.top;
            break;
        case TableViewScrollPosition::Middle:
            y = r.midY() - viewH / 2 - in.top;
            break;
        case TableViewScrollPosition::Bottom:
            y = r.maxY() - viewH - in.top;
            break;
        // Moves as little as it takes: a row that is fully in view leaves the offset alone,
        // otherwise it stops at the nearer edge.
        case TableViewScrollPosition::None:
            if (r.y() < viewTop)
                y = r.y() - in.top;
            else if (r.maxY() > viewTop + viewH)
                y = r.maxY() - viewH - in.top;
            break;
    }
    // Rows near either end cannot reach the wanted place without showing space beyond the content,
    // so they stop short of it.
    y = std::clamp(y, minContentOffset().y, maxContentOffset().y);
    setContentOffset({b.x(), y}, animated);
}

// ---------------------------------------------------------------------------
// Selection

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool animated, TableViewScrollPosition position) {
    ensureLoaded();
    if (!ip) {
        // Walks a copy, because each call erases from selected_.
        for (auto& s : std::set<IndexPath>(selected_)) deselectRowAtIndexPath(s, animated);
        return;
    }
    if (!validIndexPath(*ip)) return;
    if (!allowsMultipleSelection)
        list::deselectOthers(selected_, *ip, [&](const IndexPath& s) { deselectRowAtIndexPath(s, animated); });
    // Selecting from code changes the record and the look but tells the delegate nothing;
    // didSelect comes from cellTapped.
    selected_.insert(*ip);
    // A row out of view has no cell; tileOnce gives it the selected look when it appears.
    if (auto c = cellForRowAtIndexPath(*ip)) c->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
    selected_.erase(ip);
    auto it = visible_.find(ip);
    if (it != visible_.end()) it->second->setSelected(false, animated);
}

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // With several rows selected this is the first one in table order, not the one chosen last.
    return *selected_.begin();
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const { return {selected_.begin(), selected_.end()}; }

void TableView::cellTapped(TableViewCell* cell) {
    // The delegate may let go of the table in one of the calls below, for instance by closing its
    // screen.
    auto keep = weak_from_this().lock();
    // A touch that scrolled the table is no tap, even if it ends on a cell.
    if (!keep || list::touchIsDrag(*this)) return;
    auto ip = indexPathForCell(cell);
    if (!ip) return;
    if (!allowsSelection || (editing_ && !allowsSelectionDuringEditing)) return;
    auto d = delegate();
    std::optional<IndexPath> target = *ip;
    // The delegate can refuse the row with an empty answer or send the selection to another one.
    // The tapped row itself is the fallback.
    if (d) target = guarded(this, "willSelectRow", [&] { return d->willSelectRowAtIndexPath(*this, *ip); },
                            std::optional<IndexPath>(*ip));
    // Checked again, because the path may now be the delegate's own choice or the table may have
    // changed during the call.
    if (!target || !validIndexPath(*target)) return;
    bool nowSelected = list::selectOnTap(
        selected_, *target, allowsMultipleSelection, [this](const IndexPath& s) { deselectRowAtIndexPath(s, false); },
        [&](const IndexPath& s) {
            if (d) d->didDeselectRowAtIndexPath(*this, s);
        });
    // A tap that leaves the row unselected ends here, without a didSelect.
    if (!nowSelected) return;
    // Looked up anew by the target path, which need not be the tapped cell's, and done before the
    // delegate is told, so that it finds the cell in its selected look.
    if (auto c = cellForRowAtIndexPath(*target)) c->setSelected(true);
    if (d) d->didSelectRowAtIndexPath(*this, *target);
}

// Independent of selection: the button is reported even when rows cannot be selected.
void TableView::accessoryTapped(TableViewCell* cell) {
    auto keep = weak_from_this().lock();
    auto ip = indexPathForCell(cell);
    if (!keep || !ip) return;
    if (auto d = delegate()) d->accessoryButtonTappedForRowWithIndexPath(*this, *ip);
}

// Does by index path what a finger does on a cell. True means the tap was passed on; the delegate
// may still have refused the row.
bool TableView::tapRow(const IndexPath& ip) {
    auto keep = weak_from_this().lock();
    ensureLoaded();
    if (!validIndexPath(ip)) {
        log("tap on missing row " + ip.toString() + " ignored");
        return false;
    }
    // Just rows in view have cells, so the row is brought in first, without animation, because its
    // cell is looked up right afterwards.
    if (!visible_.count(ip)) scrollToRowAtIndexPath(ip, TableViewScrollPosition::None, false);
    auto cell = cellForRowAtIndexPath(ip);
    if (!cell || !allowsSelection || (editing_ && !allowsSelectionDuringEditing)) return false;
    cellTapped(cell.get());
    return true;
}

// ---------------------------------------------------------------------------
// Section index

const std::vector<std::string>& TableView::sectionIndexTitles() {
    ensureLoaded();
    return indexTitles_;
}

bool TableView::selectSectionIndexTitle(int index) {
    ensureLoaded();
    if (index < 0 || index >= int(indexTitles_.size()) || sections_.empty()) return false;
    auto ds = dataSource();
    if (!ds) return false;
    // A copy, because the callback below may bring new titles and replace the list.
    std::string title = indexTitles_[size_t(index)];
    // The data source says which section a title stands for; the title's own index is the
    // fallback.
    int s = guarded(this, "sectionForSectionIndexTitle",
                    [&] { return ds->sectionForSectionIndexTitle(*this, title, index); }, index);
    // There may be more titles than sections, so the answer is held within those that exist.
    s = std::clamp(s, 0, int(sections_.size()) - 1);
    // Puts the top of the section just below the top inset; the clamp after it holds for the last
    // sections, which cannot scroll that far up.
    double y = sectionsTop() + sections_[size_t(s)].top - contentInset().top;
    y = std::clamp(y, minContentOffset().y, maxContentOffset().y);
    setContentOffset({contentOffset().x, y});
    return true;
}

bool TableView::selectSectionIndexTitle(const std::string& title) {
    ensureLoaded();
    // With equal titles the first one counts.
    auto it = std::find(indexTitles_.begin(), indexTitles_.end(), title);
    if (it == indexTitles_.end()) return false;
    return selectSectionIndexTitle(int(it - indexTitles_.begin()));
}

// ---------------------------------------------------------------------------
// Editing

bool TableView::commitDelete(const IndexPath& ip) {
    auto keep = weak_from_this().lock();
    ensureLoaded();
    if (!validIndexPath(ip)) {
        log("delete of missing row " + ip.toString() + " ignored");
        return false;
    }
    auto ds = dataSource();
    if (!ds) return false;
    // If the question cannot be answered the row counts as not editable: a delete needs a clear
    // yes.
    if (!guarded(this, "canEditRow", [&] { return ds->canEditRowAtIndexPath(*this, ip); }, false)) return false;
    // Without a delegate a row that can be edited can be deleted; a delegate has to answer Delete
    // itself.
    auto style = TableViewCellEditingStyle::Delete;
    if (auto d = delegate())
        style = guarded(this, "editingStyleForRow", [&] { return d->editingStyleForRowAtIndexPath(*this, ip); },
                        TableViewCellEditingStyle::None);
    if (style != TableViewCellEditingStyle::Delete) return false;
    // The default commitEditingStyle sets this flag, so it is cleared before the call and read
    // after it to learn whether the data source has its own version.
    defaultCommitCalled_ = false;
    // The table removes no row here: the data source changes its data and then tells the table
    // through deleteRowsAtIndexPaths or a reload.
    guarded(this, "commitEditingStyle", [&] { ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, ip); return 0; }, 0);
    bool handled = !defaultCommitCalled_;
    defaultCommitCalled_ = false;
    return handled;
}

std::string TableView::deleteConfirmationTitle(const IndexPath& ip) {
    if (auto d = delegate()) return d->titleForDeleteConfirmationButtonForRowAtIndexPath(*this, ip);
    return "Delete";
}

}  // namespace plat
