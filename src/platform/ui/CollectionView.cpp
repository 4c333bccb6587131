/*
 * Shows a data source's items as cells arranged in lines and sections, keeping cells only for the
 * part of the content now in view. A load asks the data source for its counts, has FlowLayout turn
 * them into frames, and then tiles: cells that left the bounds go back to a pool, and cells for
 * newly visible items are asked for. Layout, scrolling, resizing and updates all end up in tile(),
 * which does not nest; a request made while it runs is only noted in flags. Frames depend on the
 * counts, so the counts must be filled before the layout is prepared. The view must be owned by a
 * shared_ptr, or tiling does nothing.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/ListSupport.h"

namespace plat {

namespace {

// Puts this class's name and the view in front of the shared helper's arguments. The result type
// is deduced from the fallback, so a literal 0 gives an int and a typed empty value is needed for
// anything else.
template <class F, class R>
R guarded(const CollectionView* cv, const char* what, F&& f, R fallback) {
    return list::guarded("CollectionView", cv, what, std::forward<F>(f), std::move(fallback));
}

using list::sane;

}  // namespace

// ---------------------------------------------------------------------------
// CollectionViewCell

CollectionViewCell::CollectionViewCell() : CollectionViewCell(Rect(0, 0, 50, 50)) {}

// The content view is made here but not inserted, because the cell has no shared_ptr owner until
// construction is over; ensureParts attaches it later.
CollectionViewCell::CollectionViewCell(Rect frame) : ListCellBase(frame) {
    contentView_ = std::make_shared<View>(Rect(0, 0, frame.width(), frame.height()));
}

// Attaches the cell's own views once, at the first call after a shared_ptr owns the cell. Several
// entry points call it, since any of them may be the first to need the parts.
void CollectionViewCell::ensureParts() {
    if (partsAttached_ || weak_from_this().expired()) return;
    // Set before the insertions, so a hook they trigger that comes back here finds nothing left to
    // do.
    partsAttached_ = true;
    // The order from back to front is background, selected background, content. Missing
    // backgrounds take no index: with neither set, the content goes in at 0.
    size_t at = 0;
    for (auto& v : {backgroundView_, selectedBackgroundView_})
        if (v) insertSubview(v, at++);
    insertSubview(contentView_, at);
    updateLook();
}

ViewPtr CollectionViewCell::contentView() {
    ensureParts();
    return contentView_;
}

void CollectionViewCell::setBackgroundView(const ViewPtr& v) {
    if (v == backgroundView_) return;
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = v;
    // Before the parts are attached the view is only stored; ensureParts inserts it later at its
    // proper depth.
    if (v && partsAttached_) insertSubview(v, 0);
    setNeedsLayout();
}

void CollectionViewCell::setSelectedBackgroundView(const ViewPtr& v) {
    if (v == selectedBackgroundView_) return;
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = v;
    // Index 1 keeps it just above the normal background when there is one, and below the content
    // either way.
    if (v && partsAttached_) insertSubview(v, backgroundView_ ? 1 : 0);
    updateLook();
    setNeedsLayout();
}

void CollectionViewCell::setSelected(bool s) {
    selected_ = s;
    updateLook();
}

void CollectionViewCell::setHighlighted(bool h) {
    highlighted_ = h;
    updateLook();
}

void CollectionViewCell::updateLook() {
    // One view serves both states, so lifting the highlight from a selected cell leaves it
    // showing.
    if (selectedBackgroundView_) selectedBackgroundView_->setHidden(!(selected_ || highlighted_));
}

// Run by the pool when it hands the cell out again. Only the selection and highlight are cleared;
// what was built in the content view stays, so the data source has to set every part of it that
// differs between items.
void CollectionViewCell::prepareForReuse() {
    selected_ = false;
    highlighted_ = false;
    updateLook();
}

void CollectionViewCell::layoutSubviews() {
    ensureParts();
    Rect b{0, 0, bounds().width(), bounds().height()};
    contentView_->setFrame(b);
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
}

ViewPtr CollectionViewCell::hitTest(Point p) {
    // The parts must be in place first, or a touch arriving before the first layout could not find
    // a control in the content view.
    ensureParts();
    return View::hitTest(p);
}

void CollectionViewCell::didMoveToSuperview() { ensureParts(); }

// ---------------------------------------------------------------------------
// FlowLayout

Rect FlowLayout::frameForItem(const IndexPath& ip) const {
    // An index path outside the prepared sections gives an empty rectangle, so callers need no
    // check of their own before asking.
    if (ip.section < 0 || ip.section >= int(sections_.size())) return {};
    const auto& items = sections_[size_t(ip.section)].items;
    if (ip.row < 0 || ip.row >= int(items.size())) return {};
    return items[size_t(ip.row)];
}

// Rebuilds every section's geometry from the view's counts, bounds and insets. It walks all items,
// not just the visible ones, so it is run on loads and geometry changes and not on each scroll
// step.
void FlowLayout::prepare(CollectionView& cv) {
    sections_.clear();
    const bool vertical = scrollDirection == CollectionViewScrollDirection::Vertical;
    const Size bs = cv.bounds().size;
    const EdgeInsets ci = cv.contentInset();
    const double crossTotal =
        std::max(0.0, vertical ? bs.width - ci.left - ci.right : bs.height - ci.top - ci.bottom);
    // The per-section and per-item questions are put only to a delegate that also implements the
    // flow layout interface; otherwise this layout's own properties apply.
    auto flowDelegate = std::dynamic_pointer_cast<CollectionViewDelegateFlowLayout>(cv.delegate());

    // Main axis: the scroll direction; cross axis: along a line.
    auto rect = [vertical](double main, double cross, double mainLen, double crossLen) {
        // From here on positions are worked out as main and cross lengths, and only this helper
        // and the two below know which is x and which is y. One line-breaking routine thus serves
        // both directions.
        return vertical ? Rect(cross, main, crossLen, mainLen) : Rect(main, cross, mainLen, crossLen);
    };
    auto mainOf = [vertical](Size s) { return vertical ? s.height : s.width; };
    auto crossOf = [vertical](Size s) { return vertical ? s.width : s.height; };

    double main = 0;
    const int n = int(cv.counts_.size());
    for (int s = 0; s < n; ++s) {
        SectionLayout sl;
        const double start = main;
        // Asks the delegate one question. An empty answer, which is also what the guarded call
        // falls back to, selects the layout's own property, so a delegate may answer for some
        // sections or items only.
        auto ask = [&](auto fn, auto fallback) {
            if (!flowDelegate) return fallback;
            auto v = guarded(&cv, "flow layout delegate", [&] { return fn(); }, decltype(fn())());
            return v ? *v : fallback;
        };
        Size headerSize = ask([&] { return flowDelegate->referenceSizeForHeaderInSection(cv, *this, s); }, headerReferenceSize);
        Size footerSize = ask([&] { return flowDelegate->referenceSizeForFooterInSection(cv, *this, s); }, footerReferenceSize);
        EdgeInsets inset = ask([&] { return flowDelegate->insetForSectionAtIndex(cv, *this, s); }, sectionInset);
        double lineSpacing = sane(ask([&] { return flowDelegate->minimumLineSpacingForSectionAtIndex(cv, *this, s); },
                                      minimumLineSpacing));
        double interSpacing = sane(ask(
            [&] { return flowDelegate->minimumInteritemSpacingForSectionAtIndex(cv, *this, s); }, minimumInteritemSpacing));

        // A header without length along the scroll direction takes no room and keeps its empty
        // rectangle, which tileOnce takes to mean there is no header to show.
        if (double h = sane(mainOf(headerSize)); h > 0) {
            sl.header = rect(main, 0, h, crossTotal);
            main += h;
        }
        const int count = cv.counts_[size_t(s)];
        // An empty section gets no insets: it is as long as its header and footer together.
        if (count > 0) {
            const double mainStart = vertical ? inset.top : inset.left;
            const double mainEnd = vertical ? inset.bottom : inset.right;
            const double crossStart = vertical ? inset.left : inset.top;
            const double crossEnd = vertical ? inset.right : inset.bottom;
            const double avail = std::max(0.0, crossTotal - crossStart - crossEnd);
            main += mainStart;

            std::vector<Size> sizes(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                Size sz = ask([&] { return flowDelegate->sizeForItemAtIndexPath(cv, *this, {s, i}); }, itemSize);
                // Across the line an item is cut to the room available, so even an oversized one
                // fits on a line by itself. Its length along the scroll direction is not limited
                // this way.
                double c = std::min(sane(crossOf(sz)), avail), m = sane(mainOf(sz));
                sizes[size_t(i)] = vertical ? Size{c, m} : Size{m, c};
            }
            sl.items.resize(size_t(count));
            // Places the items from begin up to, but not including, end. With 300 available and
            // three items 80 wide, 60 are left over, so the spacing is 30 and the items start at
            // 0, 110 and 220 from the section's inset. With linesFromLeadingEdge and a spacing of
            // 10 they start at 0, 90 and 180.
            auto finishLine = [&](int begin, int end) {
                int cnt = end - begin;
                double sum = 0, lineMain = 0;
                for (int i = begin; i < end; ++i) {
                    sum += crossOf(sizes[size_t(i)]);
                    lineMain = std::max(lineMain, mainOf(sizes[size_t(i)]));
                }
                // Justified: the room left over goes evenly between the items;
                // a lone item sits in the middle.
                double spacing = cnt > 1 ? (avail - sum) / double(cnt - 1) : 0;
                double cross = cnt > 1 ? crossStart : crossStart + (avail - sum) / 2;
                if (linesFromLeadingEdge) {
                    spacing = interSpacing;
                    cross = crossStart;
                }
                for (int i = begin; i < end; ++i) {
                    Size sz = sizes[size_t(i)];
                    // Shorter items are centred in the line's thickness: one 40 long in a line of
                    // 60 starts 10 in.
                    sl.items[size_t(i)] = rect(main + (lineMain - mainOf(sz)) / 2, cross, mainOf(sz), crossOf(sz));
                    cross += crossOf(sz) + spacing;
                }
                main += lineMain;
            };
            int lineBegin = 0;
            double lineCross = 0;
            for (int i = 0; i < count; ++i) {
                double c = crossOf(sizes[size_t(i)]);
                // A line always takes its first item, so no empty line can arise. With 300
                // available, spacing 10 and items 80 wide, three need 260 and a fourth would need
                // 350, so it wraps. The small tolerance keeps rounding in fractional sizes from
                // wrapping an item that fits exactly.
                if (i > lineBegin && lineCross + interSpacing + c > avail + 1e-9) {
                    finishLine(lineBegin, i);
                    main += lineSpacing;
                    lineBegin = i;
                    lineCross = 0;
                }
                lineCross += (i > lineBegin ? interSpacing : 0) + c;
            }
            // The last line is still open when the loop ends. Line spacing is added only between
            // lines, so none follows this one.
            finishLine(lineBegin, count);
            main += mainEnd;
        }
        if (double h = sane(mainOf(footerSize)); h > 0) {
            sl.footer = rect(main, 0, h, crossTotal);
            main += h;
        }
        // Spans header, insets, items and footer, which lets tiling and point lookup pass over a
        // whole section with one test.
        sl.extent = rect(start, 0, main - start, crossTotal);
        sections_.push_back(std::move(sl));
    }
    contentSize_ = vertical ? Size{bs.width - ci.left - ci.right, main} : Size{main, bs.height - ci.top - ci.bottom};
}

// ---------------------------------------------------------------------------
// CollectionView: set-up

CollectionView::CollectionView() : CollectionView(Rect(), std::make_shared<FlowLayout>()) {}

// A null layout is replaced by a default one, here and in setCollectionViewLayout, because the
// rest of the class uses layout_ without checking it.
CollectionView::CollectionView(Rect frame, std::shared_ptr<FlowLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : std::make_shared<FlowLayout>()) {
    setBackgroundColor(Color::black());
}

void CollectionView::log(const std::string& line) const {
    std::fprintf(stderr, "CollectionView %p: %s\n", static_cast<const void*>(this), line.c_str());
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<FlowLayout> layout) {
    layout_ = layout ? std::move(layout) : std::make_shared<FlowLayout>();
    // Before the first load there are no counts to lay out; the load itself will prepare the new
    // layout.
    if (loaded_) relayout();
}

void CollectionView::setDataSource(const std::shared_ptr<CollectionViewDataSource>& ds) {
    dataSource_ = ds;
    // Nothing is asked of the new source yet. The next layout pass or the first query loads it, so
    // a source can be set before the view is otherwise ready.
    loaded_ = false;
    setNeedsLayout();
}

void CollectionView::setDelegate(const std::shared_ptr<CollectionViewDelegate>& d) {
    delegate_ = d;
    ScrollView::setDelegate(d);
    // The new delegate may give other sizes, insets or spacings, so the frames are worked out
    // again.
    if (loaded_) relayout();
}

void CollectionView::setBackgroundView(const ViewPtr& v) {
    if (backgroundView_ && backgroundView_->superview().get() == this) backgroundView_->removeFromSuperview();
    backgroundView_ = v;
    setNeedsLayout();
    // A view that has no shared_ptr owner yet cannot take the subview here; tileOnce inserts it on
    // its first pass.
    if (v && !weak_from_this().expired()) {
        insertSubview(v, 0);
        v->setFrame(bounds());
    }
}

// ---------------------------------------------------------------------------
// Reuse

void CollectionView::registerClass(const std::string& identifier, CellFactory factory) {
    // Replacing a factory affects only cells made from now on; cells already queued under the
    // identifier are still handed out first.
    factories_[identifier] = std::move(factory);
}

void CollectionView::registerSupplementaryClass(const std::string& kind, const std::string& identifier,
                                                SupplementaryFactory factory) {
    // The kind is part of the key, so a header and a footer may share an identifier without being
    // mixed up.
    supplementaryFactories_[{kind, identifier}] = std::move(factory);
}

CollectionViewCellPtr CollectionView::dequeueReusableCellWithReuseIdentifier(const std::string& identifier,
                                                                             const IndexPath&) {
    // Tries the pool, then the registered factory, then a plain cell, so the data source never
    // gets null.
    if (auto cell = pool_.take(identifier)) return cell;
    CollectionViewCellPtr cell;
    auto f = factories_.find(identifier);
    if (f != factories_.end() && f->second) cell = guarded(this, "cell factory", [&] { return f->second(); }, cell);
    if (!cell) {
        log("no cell class registered for \"" + identifier + "\"; using a plain cell");
        cell = std::make_shared<CollectionViewCell>();
    }
    // Recycling queues a cell under this identifier; a cell whose identifier is empty is let go
    // instead.
    cell->reuseIdentifier_ = identifier;
    return cell;
}

CollectionReusableViewPtr CollectionView::dequeueReusableSupplementaryView(const std::string& kind,
                                                                           const std::string& identifier,
                                                                           const IndexPath& ip) {
    CollectionReusableViewPtr v = supplementaryPool_.take({kind, identifier});
    if (!v) {
        auto f = supplementaryFactories_.find({kind, identifier});
        if (f != supplementaryFactories_.end() && f->second)
            v = guarded(this, "view factory", [&] { return f->second(); }, v);
        if (!v) {
            log("no " + kind + " class registered for \"" + identifier + "\"; using a plain view");
            v = std::make_shared<CollectionReusableView>();
        }
        v->reuseIdentifier_ = identifier;
        v->elementKind_ = kind;
    }
    // Handed over at the size the layout gives it, so what the data source
    // builds inside from its bounds has room from the first showing.
    const auto& sections = layout_->sections();
    if (ip.section >= 0 && size_t(ip.section) < sections.size()) {
        const auto& sl = sections[size_t(ip.section)];
        // Any kind other than the footer's is given the header's rectangle.
        const Rect r = kind == kSectionFooter ? sl.footer : sl.header;
        if (!r.isEmpty() && v->frame() != r) v->setFrame(r);
    }
    return v;
}

void CollectionView::recycleCell(const CollectionViewCellPtr& cell) {
    if (!cell) return;
    // Leaving comes before queueing, so a waiting cell has no highlight, no superview from this
    // list and no link back to it.
    cell->leaveList(this);
    if (!cell->reuseIdentifier().empty())
        pool_.put(cell->reuseIdentifier(), cell, ReusePool<CollectionViewCell>::cellCap(mostVisible_));
}

void CollectionView::recycleSupplementary(const CollectionReusableViewPtr& v) {
    if (!v) return;
    if (v->superview().get() == this) v->removeFromSuperview();
    if (!v->reuseIdentifier().empty()) supplementaryPool_.put({v->elementKind_, v->reuseIdentifier()}, v, 16);
}

size_t CollectionView::cellCountForTesting() const {
    return visible_.size() + pool_.size();
}

// ---------------------------------------------------------------------------
// Loading and tiling

void CollectionView::ensureLoaded() {
    // A query made by the data source in the middle of a pass must not start another load, so it
    // is answered from what is known so far.
    if (!loaded_ && !inTile_) reloadData();
}

void CollectionView::reloadData() {
    // Inside a batch the reload is put off to the batch's end, which goes through the insert path.
    // There the selection is kept where still valid, whereas a reload outside a batch clears it.
    if (batchDepth_ > 0) {
        batchChanged_ = true;
        return;
    }
    reloadPending_ = true;
    keepSelectionOnReload_ = false;
    // The running pass sees reloadPending_ after the data source call in progress and stops there.
    if (inTile_) {
        tileAgain_ = true;
        return;
    }
    tile();
}

void CollectionView::doReload(bool keepSelection) {
    // Cleared before the data source is asked, so a reload requested from inside those calls is
    // noted again and not lost.
    reloadPending_ = false;
    loaded_ = true;
    // Everything shown is recycled first, as it is filed under index paths that the new counts may
    // give to other items.
    list::recycleAll(visible_, [this](const CollectionViewCellPtr& cell) { recycleCell(cell); });
    list::recycleAll(supplementary_, [this](const CollectionReusableViewPtr& v) { recycleSupplementary(v); });
    reportedMissing_.clear();
    counts_.clear();
    if (auto ds = dataSource()) {
        // A negative count is treated as zero, since it is about to become a vector size.
        int n = std::max(0, guarded(this, "numberOfSections", [&] { return ds->numberOfSectionsInCollectionView(*this); }, 0));
        counts_.resize(size_t(n));
        for (int s = 0; s < n; ++s)
            counts_[size_t(s)] =
                std::max(0, guarded(this, "numberOfItemsInSection", [&] { return ds->numberOfItemsInSection(*this, s); }, 0));
    }
    if (keepSelection) {
        // Selection is kept by position, not by item: with row 3 selected, deleting row 1 leaves
        // row 3 selected if there still is one.
        for (auto it = selected_.begin(); it != selected_.end();) it = validIndexPath(*it) ? std::next(it) : selected_.erase(it);
    } else {
        selected_.clear();
    }
    layout_->prepare(*this);
    setContentSize(layout_->contentSize());
    // Content that became shorter may leave the offset past its end. At offset 900 with a new
    // maximum of 400, the view moves back to 400.
    Point off = contentOffset(), hi = maxContentOffset();
    if (off.x > hi.x || off.y > hi.y) setContentOffset({std::min(off.x, hi.x), std::min(off.y, hi.y)});
}

// New geometry for the same counts: the data source is not asked for them again, and cells still
// in view are kept and moved by the tiling pass.
void CollectionView::relayout() {
    if (!loaded_) return;
    layout_->prepare(*this);
    setContentSize(layout_->contentSize());
    Point off = contentOffset(), hi = maxContentOffset();
    if (off.x > hi.x || off.y > hi.y) setContentOffset({std::min(off.x, hi.x), std::min(off.y, hi.y)});
    tile();
}

bool CollectionView::validIndexPath(const IndexPath& ip) const {
    return ip.section >= 0 && ip.section < int(counts_.size()) && ip.row >= 0 && ip.row < counts_[size_t(ip.section)];
}

void CollectionView::tile() {
    if (inTile_) {
        tileAgain_ = true;
        return;
    }
    // Callbacks run during a pass may drop the last outside reference to this view, so it is held
    // until the pass ends.
    auto keep = weak_from_this().lock();
    if (!keep) return;
    list::tilePasses(inTile_, tileAgain_, reloadPending_, [this] { doReload(keepSelectionOnReload_); },
                     [this] { tileOnce(); });
}

void CollectionView::tileOnce() {
    if (!loaded_) return;
    const Rect b = bounds();
    const auto& sections = layout_->sections();

    if (backgroundView_) {
        if (backgroundView_->superview().get() != this) insertSubview(backgroundView_, 0);
        if (backgroundView_->frame() != b) backgroundView_->setFrame(b);
    }

    // Filled by ascending section and row, the order the binary search below relies on.
    std::vector<IndexPath> need;
    for (int s = 0; s < int(sections.size()) && s < int(counts_.size()); ++s) {
        const auto& sl = sections[size_t(s)];
        if (!sl.extent.intersects(b)) continue;
        for (int i = 0; i < int(sl.items.size()); ++i)
            if (sl.items[size_t(i)].intersects(b)) need.push_back({s, i});
    }
    // Recycled before new cells are requested, so a cell scrolled off one edge can serve the item
    // appearing at the other in the same pass.
    list::dropWhere(
        visible_, [&](const IndexPath& ip) { return !std::binary_search(need.begin(), need.end(), ip); },
        [this](const CollectionViewCellPtr& cell) { recycleCell(cell); });

    auto ds = dataSource();
    auto d = delegate();
    // Cells go in just above the background view, which keeps them beneath headers and footers
    // already added.
    size_t cellIndex = (backgroundView_ && backgroundView_->superview().get() == this) ? 1 : 0;
    for (const auto& ip : need) {
        if (visible_.count(ip) || !ds) continue;
        std::string failure;
        CollectionViewCellPtr cell =
            list::askForCell("cellForItemAtIndexPath", [&] { return ds->cellForItemAtIndexPath(*this, ip); }, failure);
        // The data source asked for a reload while making this cell, so the list of needed items
        // may be out of date; the cell is dropped and the pass ends.
        if (reloadPending_) return;
        if (!cell) {
            // Each item is reported once until the next reload, or every scroll step would log it
            // again.
            if (reportedMissing_.insert(ip).second) log(failure + " for item " + ip.toString() + "; skipped");
            continue;
        }
        // One cell cannot stand in two places; accepting it would pull it away from the item it
        // already shows.
        if (list::alreadyShown(visible_, cell)) {
            if (reportedMissing_.insert(ip).second) log("the cell for item " + ip.toString() + " is already shown; skipped");
            continue;
        }
        cell->list_ = std::static_pointer_cast<CollectionView>(shared_from_this());
        cell->setFrame(layout_->frameForItem(ip));
        // Set both ways, because the pool cleared the cell's state and the item may have been
        // selected while off screen.
        cell->setSelected(selected_.count(ip) > 0);
        insertSubview(cell, cellIndex);
        cell->ensureParts();  // in case a subclass's hooks skipped the base
        visible_[ip] = cell;
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        if (d) guarded(this, "willDisplayCell", [&] { d->willDisplayCell(*this, cell, ip); return 0; }, 0);
    }
    // Only grows, and sets how many cells the pool may hold: 20 visible allow 44 per identifier, 6
    // allow the minimum of 16.
    mostVisible_ = std::max(mostVisible_, visible_.size());
    // Cells kept from an earlier pass may have old frames after a relayout. Passes do not nest, so
    // visible_ keeps its entries during this loop even if a cell's layout asks for tiling.
    for (auto& [ip, cell] : visible_) {
        Rect r = layout_->frameForItem(ip);
        if (cell->frame() != r) cell->setFrame(r);
        cell->layoutIfNeeded();
    }

    // Headers and footers.
    std::set<std::pair<int, bool>> wanted;
    for (int s = 0; s < int(sections.size()); ++s) {
        for (bool footer : {false, true}) {
            Rect r = footer ? sections[size_t(s)].footer : sections[size_t(s)].header;
            if (r.isEmpty() || !r.intersects(b)) continue;
            std::pair<int, bool> key{s, footer};
            CollectionReusableViewPtr v;
            if (auto it = supplementary_.find(key); it != supplementary_.end()) {
                v = it->second;
            } else {
                if (!ds) continue;
                std::string kind = footer ? kSectionFooter : kSectionHeader;
                v = guarded(this, "viewForSupplementaryElement",
                            [&] { return ds->viewForSupplementaryElementOfKind(*this, kind, {s, 0}); },
                            CollectionReusableViewPtr());
                if (reloadPending_) return;
                if (!v) continue;
                // A view the data source made without dequeuing has no kind yet; recycling needs
                // it to pick the right queue.
                if (v->elementKind_.empty()) v->elementKind_ = kind;
                supplementary_[key] = v;
            }
            wanted.insert(key);
            if (v->frame() != r) v->setFrame(r);
            if (v->superview().get() != this) addSubview(v);
            v->layoutIfNeeded();
        }
    }
    list::dropWhere(
        supplementary_, [&](const std::pair<int, bool>& key) { return !wanted.count(key); },
        [this](const CollectionReusableViewPtr& v) { recycleSupplementary(v); });
}

void CollectionView::layoutSubviews() {
    if (!loaded_) {
        // The first layout is what loads the data; the reload goes on to tile by itself.
        reloadData();
        return;
    }
    tile();
}

void CollectionView::contentOffsetChanged() {
    if (loaded_) tile();
}

void CollectionView::boundsSizeChanged(Size) {
    // A new size can change how many items fit on a line, so tiling alone would not be enough.
    if (loaded_) relayout();
}

// ---------------------------------------------------------------------------
// Updates

void CollectionView::insertItemsAtIndexPaths(const std::vector<IndexPath>&) {
    // The paths are not used: each insertion, deletion or item reload becomes a full reload that
    // keeps the selection. The counts are asked for again, so the data source must already reflect
    // the change when this is called.
    if (batchDepth_ > 0) {
        batchChanged_ = true;
        return;
    }
    reloadPending_ = true;
    keepSelectionOnReload_ = true;
    tile();
}

void CollectionView::deleteItemsAtIndexPaths(const std::vector<IndexPath>& paths) { insertItemsAtIndexPaths(paths); }

void CollectionView::reloadItemsAtIndexPaths(const std::vector<IndexPath>& paths) { insertItemsAtIndexPaths(paths); }

void CollectionView::reloadSections(const std::set<int>&) { insertItemsAtIndexPaths({}); }

void CollectionView::performBatchUpdates(const std::function<void()>& updates, std::function<void(bool)> completion) {
    auto keep = weak_from_this().lock();
    ++batchDepth_;
    if (updates) updates();
    // Only the outermost of nested batches reloads, and only if something inside it asked for a
    // change.
    if (--batchDepth_ == 0 && batchChanged_) {
        batchChanged_ = false;
        insertItemsAtIndexPaths({});
    }
    // Posted, so it runs after this call has returned, and it is told true in every case.
    if (completion) RunLoop::main().post([completion] { completion(true); });
}

// ---------------------------------------------------------------------------
// Queries

int CollectionView::numberOfSections() {
    ensureLoaded();
    return int(counts_.size());
}

int CollectionView::numberOfItemsInSection(int section) {
    ensureLoaded();
    return itemsIn(section);
}

Rect CollectionView::frameForItemAtIndexPath(const IndexPath& ip) {
    ensureLoaded();
    return layout_->frameForItem(ip);
}

// The point is in content coordinates. Gaps, insets, headers and footers belong to no item and
// give an empty result.
std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) {
    ensureLoaded();
    const auto& sections = layout_->sections();
    for (int s = 0; s < int(sections.size()); ++s) {
        if (!sections[size_t(s)].extent.contains(p)) continue;
        const auto& items = sections[size_t(s)].items;
        for (int i = 0; i < int(items.size()); ++i)
            if (items[size_t(i)].contains(p)) return IndexPath{s, i};
    }
    return std::nullopt;
}

// Knows only cells now shown, and unlike the queries around it does not trigger a load.
std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell* cell) const {
    return list::indexPathOf(visible_, cell);
}

CollectionViewCellPtr CollectionView::cellForItemAtIndexPath(const IndexPath& ip) {
    ensureLoaded();
    return list::shownAt(visible_, ip);
}

std::vector<CollectionViewCellPtr> CollectionView::visibleCells() {
    ensureLoaded();
    return list::cellsOf(visible_);
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() {
    ensureLoaded();
    return list::indexPathsOf(visible_);
}

CollectionReusableViewPtr CollectionView::supplementaryViewForElementKind(const std::string& kind, int section) {
    ensureLoaded();
    return list::shownAt(supplementary_, std::pair<int, bool>{section, kind == kSectionFooter});
}

void CollectionView::scrollToItemAtIndexPath(const IndexPath& ip, CollectionViewScrollPosition position, bool animated) {
    ensureLoaded();
    if (!validIndexPath(ip)) {
        log("scroll to missing item " + ip.toString() + " ignored");
        return;
    }
    Rect r = layout_->frameForItem(ip);
    const Rect b = bounds();
    // Starts from the present offset, and each named position changes one axis only, leaving the
    // other as it is.
    Point off = b.origin;
    switch (position) {
        case CollectionViewScrollPosition::Top: off.y = r.y(); break;
        case CollectionViewScrollPosition::CenteredVertically: off.y = r.midY() - b.height() / 2; break;
        case CollectionViewScrollPosition::Bottom: off.y = r.maxY() - b.height(); break;
        case CollectionViewScrollPosition::Left: off.x = r.x(); break;
        case CollectionViewScrollPosition::CenteredHorizontally: off.x = r.midX() - b.width() / 2; break;
        case CollectionViewScrollPosition::Right: off.x = r.maxX() - b.width(); break;
        case CollectionViewScrollPosition::None:
            // Moves only as far as needed. With 100 to 500 in view, an item from 480 to 540 gives
            // offset 140, and one already fully visible gives no movement.
            if (r.minY() < b.minY()) off.y = r.minY();
            else if (r.maxY() > b.maxY()) off.y = r.maxY() - b.height();
            if (r.minX() < b.minX()) off.x = r.minX();
            else if (r.maxX() > b.maxX()) off.x = r.maxX() - b.width();
            break;
    }
    Point lo = minContentOffset(), hi = maxContentOffset();
    // Items near an end cannot always reach the requested position. Centring one whose middle is
    // at 30 in a view 400 high asks for -170, which is raised to the minimum offset.
    off = {std::clamp(off.x, lo.x, hi.x), std::clamp(off.y, lo.y, hi.y)};
    setContentOffset(off, animated);
}

// ---------------------------------------------------------------------------
// Selection

void CollectionView::selectItemAtIndexPath(const std::optional<IndexPath>& ip, bool animated,
                                           CollectionViewScrollPosition position) {
    ensureLoaded();
    if (!ip) {
        // Walks a copy, because each deselection erases from selected_.
        for (auto& s : std::set<IndexPath>(selected_)) deselectItemAtIndexPath(s, animated);
        return;
    }
    if (!validIndexPath(*ip)) return;
    if (!allowsMultipleSelection)
        list::deselectOthers(selected_, *ip, [&](const IndexPath& s) { deselectItemAtIndexPath(s, animated); });
    selected_.insert(*ip);
    // An item without a cell needs nothing here; its cell gets the state from selected_ when it is
    // tiled. The delegate is not told of selections made through this method.
    if (auto c = cellForItemAtIndexPath(*ip)) c->setSelected(true);
    if (position != CollectionViewScrollPosition::None) scrollToItemAtIndexPath(*ip, position, animated);
}

void CollectionView::deselectItemAtIndexPath(const IndexPath& ip, bool) {
    selected_.erase(ip);
    auto it = visible_.find(ip);
    if (it != visible_.end()) it->second->setSelected(false);
}

void CollectionView::cellTapped(CollectionViewCell* cell) {
    // Held because the delegate's callbacks below may release the view.
    auto keep = weak_from_this().lock();
    auto ip = indexPathForCell(cell);
    if (!keep || !ip || !allowsSelection || list::touchIsDrag(*this)) return;
    auto d = delegate();
    // The fallback is false, so a question that yields no answer leaves the selection untouched.
    // It is asked for items already selected too.
    if (d && !guarded(this, "shouldSelectItem", [&] { return d->shouldSelectItemAtIndexPath(*this, *ip); }, false)) return;
    bool nowSelected = list::selectOnTap(
        selected_, *ip, allowsMultipleSelection, [this](const IndexPath& s) { deselectItemAtIndexPath(s, false); },
        [&](const IndexPath& s) {
            if (d) d->didDeselectItemAtIndexPath(*this, s);
        });
    if (!nowSelected) return;
    // The cell shows its new state before the delegate hears of it, so a delegate that looks at
    // the cell finds it selected.
    cell->setSelected(true);
    if (d) d->didSelectItemAtIndexPath(*this, *ip);
}

bool CollectionView::tapItem(const IndexPath& ip) {
    auto keep = weak_from_this().lock();
    ensureLoaded();
    if (!validIndexPath(ip)) {
        log("tap on missing item " + ip.toString() + " ignored");
        return false;
    }
    // Scrolls without animation because the next line needs the item's cell at once.
    if (!visible_.count(ip)) scrollToItemAtIndexPath(ip, CollectionViewScrollPosition::None, false);
    auto cell = cellForItemAtIndexPath(ip);
    if (!cell || !allowsSelection) return false;
    cellTapped(cell.get());
    // True means the tap reached the cell's handler, not that the item is now selected: the
    // delegate may have refused, or the tap may have deselected it.
    return true;
}

}  // namespace plat
