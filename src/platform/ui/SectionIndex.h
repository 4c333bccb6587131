#pragma once
// The index along a table's right edge follows a finger sliding on it
// itself: the drag runs through its titles and never pulls the list.

namespace plat {

class View;

bool isSectionIndex(const View& v);

}  // namespace plat
