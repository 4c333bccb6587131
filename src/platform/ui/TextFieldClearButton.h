#pragma once
// A text field's clear button: a round grey "×" at the right inside the
// field, shown as its clearButtonMode says while there is text to clear. A
// tap on it goes through pressClear (the delegate's textFieldShouldClear).

#include "platform/ui/Geometry.h"

namespace plat {

class TextField;

inline constexpr double kClearButtonWidth = 26, kClearButtonDiameter = 16;

bool isClearButtonShown(const TextField& f);
// Where it is, in the field's own coordinates: left of a shown right view,
// beside the text, never over it.
Rect clearButtonRect(const TextField& f);

}  // namespace plat
