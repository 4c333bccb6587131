/*
 * Shows one wheel of rows per component and keeps the row selected in each. load() copies the row
 * counts from the data source and fits the selections to them; rebuildColumns() then makes new
 * columns, and each fills itself with the rows around its selected one. Taps, drags and the mouse
 * wheel end in pick(), which stores the row, rebuilds and tells the delegate, while selectRow()
 * leaves the delegate out. Queries load first if needed, so they work before any layout.
 */
#include "platform/ui/PickerView.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace plat {

namespace {
constexpr double kRowHeight = 32;
}

// One wheel: the rows around the selected one, the selected one in the
// middle. A drag moves the rows with the finger (spin, in points, positive
// downward); lifted, the wheel settles on the row nearest the middle.
class PickerColumnView : public View {
public:
    PLAT_CLASS_NAME(PickerColumn)
    std::weak_ptr<PickerView> picker;
    int component = 0;
    double rowHeight = kRowHeight;
    // The views on show by row, kept so that fill() can offer them to the delegate for reuse.
    std::map<int, ViewPtr> rowViews;
    double spin = 0;

    // The row a spin of this much leaves in the middle.
    int rowAfterSpin(int sel, int rows) const {
        // Moving down brings earlier rows to the middle: from row 5, a spin of 40 with rows of 32
        // gives lround(1.25) = 1 and so row 4. The inner max keeps the clamp's bounds in order
        // when there are no rows.
        return std::clamp(sel - int(std::lround(spin / rowHeight)), 0, std::max(0, rows - 1));
    }

    void fill(PickerView& pv) {
        // Walks a copy, so a change to rowViews during removal cannot upset the loop.
        for (auto& [row, v] : std::map<int, ViewPtr>(rowViews)) v->removeFromSuperview();
        auto previous = std::move(rowViews);
        rowViews.clear();
        int rows = pv.numberOfRowsInComponent(component);
        int sel = pv.selectedRowInComponent(component);
        if (rows <= 0 || sel < 0) return;
        const double H = bounds().height(), W = bounds().width();
        // Rows to try on either side. With a height of 216, rows of 32 and a spin of 40 this is 4
        // + 1 + 2 = 7; the spin counts because a turned wheel uncovers rows farther from the
        // selected one.
        int reach = int(std::ceil(H / 2 / rowHeight)) + 1 + int(std::ceil(std::fabs(spin) / rowHeight));
        const int middle = rowAfterSpin(sel, rows);
        auto d = pv.delegate();
        for (int row = std::max(0, sel - reach); row <= std::min(rows - 1, sel + reach); ++row) {
            // Centres the selected row when spin is 0: with a height of 216 and rows of 32 it
            // starts at 92 and the next at 124.
            Rect f{0, H / 2 - rowHeight / 2 + (row - sel) * rowHeight + spin, W, rowHeight};
            // Rows wholly outside the column are skipped before the delegate is asked for a view.
            if (f.maxY() <= 0 || f.minY() >= H) continue;
            ViewPtr v;
            if (d) {
                auto old = previous.find(row);
                v = d->viewForRow(pv, row, component, old == previous.end() ? nullptr : old->second);
            }
            if (!v) {
                auto l = std::make_shared<Label>();
                l->setText(pv.titleFor(row, component));
                l->textAlignment = TextAlignment::Center;
                l->font = Font::system(row == middle ? 21 : 19);
                l->textColor = row == middle ? Color::black() : Color::rgb(160, 160, 160);
                v = l;
            }
            // Touches are meant for the column, whose handlers turn the wheel.
            v->setUserInteractionEnabled(false);
            v->setFrame(f);
            addSubview(v);
            rowViews[row] = v;
        }
    }

    void touchesBegan(Point p) override {
        start_ = p;
        moved_ = false;
        wandered_ = false;
        spin = 0;
    }
    void touchesMoved(Point p) override {
        auto pv = picker.lock();
        if (!pv) return;
        const double dy = p.y - start_.y;
        // A finger gone past the slop, whichever way, is no tap on a row.
        if (std::hypot(p.x - start_.x, dy) > kSlop) wandered_ = true;
        // Once the wheel turns, it keeps following the finger even back inside the slop.
        if (!moved_ && std::fabs(dy) <= kSlop) return;
        moved_ = true;
        int rows = pv->numberOfRowsInComponent(component), sel = pv->selectedRowInComponent(component);
        if (rows <= 0 || sel < 0) return;
        // The first row comes no lower than the middle, the last no higher.
        spin = std::clamp(dy, -double(rows - 1 - sel) * rowHeight, double(sel) * rowHeight);
        fill(*pv);
    }
    void touchesEnded(Point p) override {
        auto pv = picker.lock();
        if (!pv) return;
        int sel = pv->selectedRowInComponent(component);
        int rows = pv->numberOfRowsInComponent(component);
        if (sel < 0) return;
        if (moved_) {
            // A drag never taps: the wheel stops on the row the finger left in the middle.
            moved_ = false;
            int row = rowAfterSpin(sel, rows);
            spin = 0;
            // A drag that ends on the selected row does not reach the delegate; the rows just
            // slide back into place. Otherwise pick() replaces the columns, this one included.
            if (row == sel || !pv->pick(component, row)) fill(*pv);
            return;
        }
        // Slid along the row: the wheel turns only up or down, and picks nothing.
        if (wandered_) return;
        // Counts rows from the middle: in a height of 216 with rows of 32, a tap at 150 gives
        // lround(1.31) = 1, the row below. A tap on the middle row picks it again, and the
        // delegate hears of it.
        int row = sel + int(std::lround((p.y - bounds().height() / 2) / rowHeight));
        row = std::clamp(row, 0, rows - 1);
        pv->pick(component, row);
    }
    void touchesCancelled(Point) override {
        moved_ = false;
        wandered_ = false;
        spin = 0;
        if (auto pv = picker.lock()) fill(*pv);
    }

private:
    static constexpr double kSlop = 8;  // as far as a tap may wander
    Point start_;
    bool moved_ = false;     // turning the wheel (up or down past the slop)
    bool wandered_ = false;  // past the slop, whichever way: no tap
};

PickerView::PickerView() : PickerView(Rect(0, 0, 320, 216)) {}

PickerView::PickerView(Rect frame) : View(frame) { setClipsToBounds(true); }

void PickerView::setDataSource(const std::shared_ptr<PickerViewDataSource>& ds) {
    dataSource_ = ds;
    // Only marks the data as stale; the new source is asked at the next query or layout.
    loaded_ = false;
    setNeedsLayout();
}

void PickerView::setDelegate(const std::shared_ptr<PickerViewDelegate>& d) {
    delegate_ = d;
    loaded_ = false;
    setNeedsLayout();
}

void PickerView::ensureLoaded() {
    if (!loaded_) load();
}

void PickerView::load() {
    // Set before anything is asked, because the data source or delegate may query the picker in
    // turn, and ensureLoaded() would then start a second load.
    loaded_ = true;
    auto ds = dataSource();
    int n = ds ? std::max(0, ds->numberOfComponentsInPickerView(*this)) : 0;
    rows_.assign(size_t(n), 0);
    // Earlier selections survive a reload and new components start at row 0.
    selected_.resize(size_t(n), 0);
    for (int c = 0; c < n; ++c) {
        rows_[size_t(c)] = std::max(0, ds->numberOfRowsInComponent(*this, c));
        int& sel = selected_[size_t(c)];
        // -1 stands for no rows. Otherwise an old selection is pulled into range: row 7 becomes 4
        // when five rows remain, and -1 becomes 0 once there are rows again.
        sel = rows_[size_t(c)] == 0 ? -1 : std::clamp(sel, 0, rows_[size_t(c)] - 1);
    }
    rebuildColumns();
}

std::string PickerView::titleFor(int row, int component) {
    if (auto d = delegate()) return d->titleForRow(*this, row, component);
    return "?";
}

int PickerView::numberOfComponents() {
    ensureLoaded();
    return int(rows_.size());
}

int PickerView::numberOfRowsInComponent(int component) {
    ensureLoaded();
    return component >= 0 && component < int(rows_.size()) ? rows_[size_t(component)] : 0;
}

void PickerView::reloadAllComponents() { load(); }

void PickerView::reloadComponent(int component) {
    if (!loaded_) return load();
    auto ds = dataSource();
    if (!ds || component < 0 || component >= int(rows_.size())) return;
    rows_[size_t(component)] = std::max(0, ds->numberOfRowsInComponent(*this, component));
    int& sel = selected_[size_t(component)];
    sel = rows_[size_t(component)] == 0 ? -1 : std::clamp(sel, 0, rows_[size_t(component)] - 1);
    rebuildColumns();
}

void PickerView::selectRow(int row, int component, bool) {
    ensureLoaded();
    if (component < 0 || component >= int(rows_.size()) || rows_[size_t(component)] == 0) return;
    selected_[size_t(component)] = std::clamp(row, 0, rows_[size_t(component)] - 1);
    rebuildColumns();
}

int PickerView::selectedRowInComponent(int component) {
    ensureLoaded();
    return component >= 0 && component < int(selected_.size()) ? selected_[size_t(component)] : -1;
}

std::string PickerView::titleOfSelectedRow(int component) {
    int row = selectedRowInComponent(component);
    return row < 0 ? std::string() : titleFor(row, component);
}

bool PickerView::pick(int component, int row) {
    ensureLoaded();
    if (component < 0 || component >= int(rows_.size()) || row < 0 || row >= rows_[size_t(component)]) return false;
    // Holds the picker alive to the end, in case the delegate drops the last other reference to
    // it.
    auto keep = weak_from_this().lock();
    // Stored before the delegate is called, so that it reads the new selection.
    selected_[size_t(component)] = row;
    rebuildColumns();
    if (auto d = delegate()) d->didSelectRow(*this, row, component);
    return true;
}

bool PickerView::turnWheelAt(Point p, int step) {
    ensureLoaded();
    if (step == 0) return false;
    for (auto& c : columns_) {
        auto col = std::static_pointer_cast<PickerColumnView>(c);
        // The right edge is excluded, so a point on the border of two columns belongs to the right
        // one.
        if (p.x < col->frame().minX() || p.x >= col->frame().maxX()) continue;
        int sel = selectedRowInComponent(col->component);
        int rows = numberOfRowsInComponent(col->component);
        if (sel < 0) return false;
        int row = std::clamp(sel + step, 0, rows - 1);
        // At either end the clamp returns the same row, so nothing is picked and the delegate is
        // not called.
        return row != sel && pick(col->component, row);
    }
    return false;
}

void PickerView::rebuildColumns() {
    // While no shared_ptr owns the picker, as during construction, shared_from_this() below would
    // throw. A later layout builds the columns.
    if (weak_from_this().expired()) return;
    for (auto& c : columns_) c->removeFromSuperview();
    columns_.clear();
    auto subs = subviews();
    // This takes out every remaining child, so views added to the picker from elsewhere do not
    // survive a rebuild.
    for (auto& s : subs) s->removeFromSuperview();  // the selection lines
    const int n = int(rows_.size());
    if (n == 0) return;
    auto d = delegate();
    const Rect b = bounds();
    std::vector<double> widths(static_cast<size_t>(n), 0);
    double fixed = 0;
    int flexible = 0;
    for (int c = 0; c < n; ++c) {
        auto w = d ? d->widthForComponent(*this, c) : std::nullopt;
        if (w && *w > 0) {
            widths[size_t(c)] = *w;
            fixed += *w;
        } else {
            ++flexible;
        }
    }
    // Components without a width of their own split what is left: at 320 wide, one fixed at 100
    // and two flexible get 110 each. If the fixed widths exceed the picker, the share is 0 and x
    // below turns negative, so the columns overflow evenly on both sides.
    double share = flexible > 0 ? std::max(0.0, b.width() - fixed) / flexible : 0;
    double total = fixed + share * flexible;
    double x = (b.width() - total) / 2;
    auto me = std::static_pointer_cast<PickerView>(shared_from_this());
    double selRowH = kRowHeight;
    for (int c = 0; c < n; ++c) {
        auto col = std::make_shared<PickerColumnView>();
        col->picker = me;
        col->component = c;
        auto h = d ? d->rowHeightForComponent(*this, c) : std::nullopt;
        col->rowHeight = h && *h > 0 ? *h : kRowHeight;
        // The selection lines follow the first component's row height, whatever the others use.
        if (c == 0) selRowH = col->rowHeight;
        double w = widths[size_t(c)] > 0 ? widths[size_t(c)] : share;
        col->setFrame({x, 0, w, b.height()});
        col->setClipsToBounds(true);
        x += w;
        addSubview(col);
        columns_.push_back(col);
        // Comes after setFrame, as fill() places the rows by the column's bounds.
        col->fill(*this);
    }
    if (showsSelectionIndicator) {
        // Added after the columns so that the lines lie on top of them; at a height of 216 with
        // rows of 32 they sit at 92 and 124.
        for (double y : {b.height() / 2 - selRowH / 2, b.height() / 2 + selRowH / 2}) {
            auto line = std::make_shared<View>(Rect(0, y, b.width(), 0.5));
            line->setBackgroundColor(Color::rgb(200, 199, 204));
            line->setUserInteractionEnabled(false);
            addSubview(line);
        }
    }
}

void PickerView::layoutSubviews() {
    if (!loaded_)
        load();
    else
        rebuildColumns();
}

}  // namespace plat
