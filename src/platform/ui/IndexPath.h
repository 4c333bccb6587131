#pragma once
// A position in a sectioned list: a row of a table or an item of a grid.

#include <compare>
#include <string>

namespace plat {

struct IndexPath {
    int section = 0;
    int row = 0;

    // Grids call the row an item.
    int item() const { return row; }
    static IndexPath forRow(int row, int section) { return {section, row}; }
    static IndexPath forItem(int item, int section) { return {section, item}; }

    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;
    std::string toString() const { return "(" + std::to_string(section) + ", " + std::to_string(row) + ")"; }
};

}  // namespace plat
