#pragma once
// Bookkeeping that tables and collection views do alike: calls into a screen's
// data source that may throw, the map of shown cells by index path, the tiling
// passes and the selection set. The views keep their own geometry.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/IndexPath.h"
#include "platform/ui/Window.h"

namespace plat::list {

// Calls into a data source or delegate; an exception thrown there (an index
// past the end of the screen's array, say) is reported and replaced by a fallback.
template <class F, class R>
R guarded(const char* kind, const void* view, const char* what, F&& f, R fallback) {
    try {
        return f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s %p: %s threw: %s\n", kind, view, what, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s %p: %s threw\n", kind, view, what);
    }
    return fallback;
}

// Only a tap picks a cell: a finger that went past the slop (a drag that no
// scroll view took, sideways across a list or along one whose rows fit)
// picks nothing, wherever it lifts.
inline bool touchIsDrag(const View& list) {
    auto w = list.window();
    return w && w->touchIsDrag();
}

// A size from outside: negative, NaN or infinite counts as none.
inline double sane(double v) { return std::isfinite(v) && v > 0 ? v : 0; }

template <class Map>
std::optional<IndexPath> indexPathOf(const Map& shown, const void* cell) {
    for (auto& [ip, c] : shown)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

template <class Map>
typename Map::mapped_type shownAt(const Map& shown, const typename Map::key_type& key) {
    auto it = shown.find(key);
    return it == shown.end() ? nullptr : it->second;
}

template <class Map>
std::vector<typename Map::mapped_type> cellsOf(const Map& shown) {
    std::vector<typename Map::mapped_type> out;
    out.reserve(shown.size());
    for (auto& [ip, c] : shown) out.push_back(c);
    return out;
}

template <class Map>
std::vector<IndexPath> indexPathsOf(const Map& shown) {
    std::vector<IndexPath> out;
    out.reserve(shown.size());
    for (auto& [ip, c] : shown) out.push_back(ip);
    return out;
}

// Takes out every entry whose key `gone` says so, and hands its view to recycle.
template <class Map, class Gone, class Recycle>
void dropWhere(Map& shown, Gone gone, Recycle recycle) {
    for (auto it = shown.begin(); it != shown.end();) {
        if (gone(it->first)) {
            auto v = it->second;
            it = shown.erase(it);
            recycle(v);
        } else {
            ++it;
        }
    }
}

// Hands every view to recycle and empties the map (a reload).
template <class Map, class Recycle>
void recycleAll(Map& shown, Recycle recycle) {
    for (auto& [key, v] : shown) recycle(v);
    shown.clear();
}

// A data source may reload or scroll from inside its cell call; tiling goes
// round again then, a few times at most.
template <class Reload, class Once>
void tilePasses(bool& inTile, bool& tileAgain, const bool& reloadPending, Reload reload, Once once) {
    inTile = true;
    for (int pass = 0; pass < 4; ++pass) {
        tileAgain = false;
        if (reloadPending) reload();
        once();
        if (!tileAgain && !reloadPending) break;
    }
    inTile = false;
}

// Asks the data source for one cell; null with the reason in `failure` when
// the call threw or answered nothing.
template <class F>
auto askForCell(const char* what, F&& f, std::string& failure) -> decltype(f()) {
    failure = "no cell";
    try {
        return f();
    } catch (const std::exception& e) {
        failure = std::string(what) + " threw: " + e.what();
    } catch (...) {
        failure = std::string(what) + " threw";
    }
    return nullptr;
}

// A data source answering a cell already on screen for another item.
template <class Map, class Ptr>
bool alreadyShown(const Map& shown, const Ptr& cell) {
    for (auto& [other, c] : shown)
        if (c == cell) return true;
    return false;
}

// Code's selection: with single selection, the others go first.
template <class Deselect>
void deselectOthers(const std::set<IndexPath>& selected, const IndexPath& keep, Deselect deselect) {
    for (auto& s : std::set<IndexPath>(selected))
        if (s != keep) deselect(s);
}

// A person's tap on an item: with multiple selection a selected item is
// deselected (false is answered); otherwise the others are deselected, each
// told to didDeselect, and the item joins the selection (true).
template <class Deselect, class DidDeselect>
bool selectOnTap(std::set<IndexPath>& selected, const IndexPath& ip, bool multiple, Deselect deselect,
                 DidDeselect didDeselect) {
    if (multiple && selected.count(ip)) {
        deselect(ip);
        didDeselect(ip);
        return false;
    }
    if (!multiple) {
        for (auto& s : std::set<IndexPath>(selected)) {
            if (s == ip) continue;
            deselect(s);
            didDeselect(s);
        }
    }
    selected.insert(ip);
    return true;
}

}  // namespace plat::list
