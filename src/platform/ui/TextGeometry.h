#pragma once
// Where the text a person edits stands, as the renderer draws it: a field's
// one line (moved left to keep its caret in sight) and a text view's wrapped
// lines. The caret a finger places, the word it picks and the selection drawn
// are all measured here, with the layout the drawing uses.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Text.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Label.h"

namespace plat {

class AlertBase;
class TextInput;
class TextField;
class TextView;

namespace textgeom {

// The text a field shows: its own, or a bullet a character when secure.
std::string shownText(const TextInput& input);
// The byte offset in the shown text of a UTF-16 position in the input's text, and back.
size_t shownByte(const TextInput& input, const std::string& shown, size_t unit);
size_t unitOfShownByte(const TextInput& input, const std::string& shown, size_t byte);

// Where a field's text goes within its bounds: inside its border, beside the
// side views shown and the clear button.
Rect fieldTextRect(const TextField& f, Size size);

// How far a line wider than its box (width) is moved left: from where it
// was kept, as little as brings the caret (x along the line) inside.
double lineShift(double kept, double caretX, double whole, double width);

// A field's line while it takes the keys, in a box of one line.
struct EditedLine {
    std::string shown;
    double originX = 0;    // the line's start, in the box's space
    double shift = 0;      // how far a line wider than the box is moved left
    bool scrolled = false;  // wider than the box: set left and moved
    double whole = 0;      // the line's width
};
EditedLine editedLine(const TextInput& input, const Font& font, Rect box, TextAlignment align, double keptShift);

// Text laid out in one unbounded line (maxWidth 0) or wrapped to maxWidth,
// positions in bytes, points from the layout's top-left.
struct TextSpot {
    size_t boundary = 0;  // the character boundary nearest the point (never inside a cluster)
    size_t under = 0;     // the start of the character under it
};
TextSpot spotAt(const std::string& text, const Font& font, double maxWidth, TextAlignment align, Point p);
// The caret before byte `at`: x, top and height.
Rect caretAt(const std::string& text, const Font& font, double maxWidth, TextAlignment align, size_t at);
// What bytes [from, to) cover, a rectangle a line.
std::vector<Rect> rangeRects(const std::string& text, const Font& font, double maxWidth, TextAlignment align,
                             size_t from, size_t to);
// The height of the lines laid out (one line's when empty).
double textHeight(const std::string& text, const Font& font, double maxWidth, TextAlignment align);

// The caret's next place from byte `at` of UTF-8 text, one character on or
// back as a reader sees characters (a flag, a family joined by ZWJ, a skin
// tone, a keycap, a letter with its marks): Pango's cursor positions, as a
// tap places the caret.
size_t characterEdge(std::string_view text, size_t at, bool forward);
// The line, as wrapped to maxWidth, that the caret before byte `at` is drawn
// on, as bytes [start, end): end before its line break, and before the
// blanks a wrap falls on.
std::pair<size_t, size_t> lineAround(const std::string& text, const Font& font, double maxWidth, TextAlignment align,
                                     size_t at);

// A text view's text box in its content: inside its insets and the line padding.
Rect textViewTextRect(const TextView& tv, Size size);

// UTF-16 positions of the view's own text at a point of its own space (a
// field's as its line shows now).
struct UnitSpot {
    size_t boundary = 0;
    size_t under = 0;
};
UnitSpot unitsAt(const TextField& f, Point local);
std::optional<UnitSpot> unitsAt(const TextView& tv, Point local);
// Whether the point of the text view's own space lies on its text's lines.
bool onTextLines(const TextView& tv, Point local);

// The word holding the UTF-16 unit of the text, by the language's own
// boundaries (Chinese split into its words); never half a surrogate pair.
Range wordAround(const std::string& text, size_t unit);

// A tap pressed at pressedAt (the run loop's clock) and lifted now at p
// (window points) on the field of the alert in front that takes the keys:
// its caret goes where the finger fell, and a second tap pressed soon after
// the first was lifted selects the word there. False when p is not on that field.
bool tapAlertField(const AlertBase& alert, Size screen, Point p, double pressedAt);

}  // namespace textgeom
}  // namespace plat
