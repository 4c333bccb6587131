#pragma once
// A font by family and point size. "System" is the platform's system font;
// named families ("Arial-BoldMT") map to the nearest installed face when drawn.

#include <string>

namespace plat {

struct Font {
    std::string family = "System";
    double size = 17;
    bool bold = false;
    static Font system(double size) { return {"System", size, false}; }
    static Font boldSystem(double size) { return {"System", size, true}; }
    static Font named(std::string family, double size) {
        bool b = family.find("Bold") != std::string::npos;
        return {std::move(family), size, b};
    }
    // Line height as the drawing layer measures it; set by the text measurer.
    bool operator==(const Font&) const = default;
};

}  // namespace plat
