#pragma once
// The first-generation screens: no code path of the program opens them; each
// area makes them known to the driver's "open" by class name.

namespace earlier {

// All areas at once; calling it again changes nothing.
void registerScreens();

}  // namespace earlier
