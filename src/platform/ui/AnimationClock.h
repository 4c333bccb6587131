#pragma once
// Whether a view in a window is being animated now: the window keeps drawing
// frames while one is (an endless spinner included), and none once all end.

namespace plat {

bool animationsInFlight();

}  // namespace plat
