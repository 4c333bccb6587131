#pragma once
// Text layout shared by the Pango measurer and the renderer, so what is
// measured is what gets drawn. Only opaque Pango and Cairo handles appear
// here; the libraries themselves are included by the .cpp files.

#include <mutex>
#include <string>
#include <string_view>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _PangoContext PangoContext;
typedef struct _cairo cairo_t;

namespace plat {

struct AttributedString;

namespace pangotext {

// The face "System" stands for.
inline constexpr const char* kSystemFamily = "Noto Sans CJK SC";

// Pango's font map and contexts are not thread-safe: hold this while using them.
std::recursive_mutex& mutex();

// Makes fontconfig use the program's own configuration: the system's and the
// user's font folders and caches, the administrator's and the user's own
// settings, no bitmap faces (as the desktop rejects them), and synthetic
// oblique and bold; not the desktop's default rules
// (generic families, hinting, sub-pixel order), which the program does not
// use: it names its faces and sets its own rendering. Reading those rules is
// most of what starting fontconfig costs. Call it before any font is looked
// up. False, with fontconfig left to its own configuration, when
// FONTCONFIG_FILE or FONTCONFIG_PATH names one or the configuration fails.
bool useOwnFontConfiguration();
// A context with unhinted metrics, so sizes do not depend on the drawing scale.
PangoContext* sharedContext();

enum class Align { Left, Center, Right, Justified };
enum class Ellipsize { None, Start, Middle, End };

struct LayoutRequest {
    std::string_view text;
    const AttributedString* attributed = nullptr;  // when set, its text, runs and line spacing win
    Font font;
    double maxWidth = 0;  // 0 or less: unbounded
    int numberOfLines = 0;  // 0: any
    double lineSpacing = 0;
    bool wordWrap = true;
    // Where an ellipsis goes on the last line shown when the text is cut; needs
    // a bounded width and a line limit.
    Ellipsize ellipsize = Ellipsize::None;
    Align align = Align::Left;
};

// A new layout (g_object_unref it) in ctx, or in sharedContext() when null.
PangoLayout* createLayout(PangoContext* ctx, const LayoutRequest& req);

struct Metrics {
    Size size;  // of the lines shown, in points
    int lineCount = 0;  // lines laid out
    int shownLines = 0;  // lines within numberOfLines
    double firstBaseline = 0;
};
Metrics measureLayout(PangoLayout* layout, int numberOfLines);

// Draws the first numberOfLines lines (0: all) with the layout's top-left at
// origin, in cr's current source where runs give no colour.
void drawLayout(cairo_t* cr, PangoLayout* layout, Point origin, int numberOfLines);

// The Pango family list for a font ("Arial-BoldMT" → "Arial,Noto Sans CJK SC"
// when Arial is installed, else the system face).
std::string familyFor(const Font& font);

// Byte offset in utf8 of the UTF-16 unit index (clamped to the end).
size_t utf16ToByteOffset(std::string_view utf8, size_t utf16Index);

}  // namespace pangotext
}  // namespace plat
