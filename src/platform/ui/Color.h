/*
 * Plain value type for colours: the factories build them, withAlpha copies one with another
 * opacity, and a default-constructed Color equals clear().
 */
#pragma once
// Colours with components on 0..1, and the few system colours screens use.

#include <cstdint>

namespace plat {

struct Color {
    double r = 0, g = 0, b = 0, a = 0;
    static Color rgb(int r, int g, int b, double alpha = 1) { return {r / 255.0, g / 255.0, b / 255.0, alpha}; }
    static Color white(double w = 1, double alpha = 1) { return {w, w, w, alpha}; }
    static Color clear() { return {0, 0, 0, 0}; }
    static Color black() { return {0, 0, 0, 1}; }
    static Color red() { return {1, 0, 0, 1}; }
    static Color lightGray() { return {2 / 3.0, 2 / 3.0, 2 / 3.0, 1}; }
    static Color gray() { return {0.5, 0.5, 0.5, 1}; }
    static Color darkGray() { return {1 / 3.0, 1 / 3.0, 1 / 3.0, 1}; }
    Color withAlpha(double alpha) const { return {r, g, b, alpha}; }
    bool isClear() const { return a <= 0; }
    // Exact comparison of doubles: rgb(255, 0, 0) equals red(), but rgb(128, 128, 128) is about
    // 0.502 per channel and differs from gray().
    bool operator==(const Color&) const = default;
};

}  // namespace plat
