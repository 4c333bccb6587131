#pragma once
// What table and collection cells have in common: a touch highlights the cell
// and lifting the finger selects it through the list showing it, and cells
// wait for reuse in pools by identifier.

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ListSupport.h"
#include "platform/ui/View.h"

namespace plat {

// Cell is the final cell class (it has setHighlighted), List the view showing
// it (it has allowsSelection and cellTapped(Cell*)), Base the view class the
// cell builds on.
template <class Cell, class List, class Base = View>
class ListCellBase : public Base {
public:
    using Base::Base;

    // A tap on the cell (not taken by a control inside it) selects its item.
    void touchesBegan(Point p) override {
        auto list = list_.lock();
        if (!list) return Base::touchesBegan(p);
        if (list->allowsSelection && !plat::list::touchIsDrag(*list)) self().setHighlighted(true);
    }
    // Once the finger is known to drag, the touch will select nothing, so
    // the row stops looking pressed there and then.
    void touchesMoved(Point p) override {
        auto list = list_.lock();
        if (list && plat::list::touchIsDrag(*list) && self().isHighlighted()) self().setHighlighted(false);
        Base::touchesMoved(p);
    }
    void touchesEnded(Point p) override {
        auto list = list_.lock();
        if (!list) return Base::touchesEnded(p);
        auto keep = this->shared_from_this();
        self().setHighlighted(false);
        list->cellTapped(&self());
    }
    void touchesCancelled(Point p) override {
        if (list_.expired()) return Base::touchesCancelled(p);
        self().setHighlighted(false);
    }

protected:
    // Called by the list when the cell goes off screen, before it is queued.
    void leaveList(const View* list) {
        self().setHighlighted(false);
        if (this->superview().get() == list) this->removeFromSuperview();
        list_.reset();
    }

    std::weak_ptr<List> list_;

private:
    Cell& self() { return static_cast<Cell&>(*this); }
};

// Views queued by identifier until a list hands them out again.
template <class V, class Key = std::string>
class ReusePool {
public:
    using Ptr = std::shared_ptr<V>;

    // A queued view, prepared for reuse; null when none waits.
    Ptr take(const Key& id) {
        auto it = queues_.find(id);
        if (it == queues_.end() || it->second.empty()) return nullptr;
        auto v = std::move(it->second.back());
        it->second.pop_back();
        v->prepareForReuse();
        return v;
    }

    // A list whose data source never dequeues would otherwise grow the pool
    // without end, hence the cap.
    void put(const Key& id, Ptr v, size_t cap) {
        auto& queue = queues_[id];
        if (queue.size() < cap) queue.push_back(std::move(v));
    }

    size_t size() const {
        size_t n = 0;
        for (auto& [id, queue] : queues_) n += queue.size();
        return n;
    }

    // Room for a screenful or two of cells.
    static size_t cellCap(size_t mostVisible) { return std::max<size_t>(16, 2 * mostVisible + 4); }

private:
    std::map<Key, std::vector<Ptr>> queues_;
};

}  // namespace plat
