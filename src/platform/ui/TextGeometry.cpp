#include "platform/ui/TextGeometry.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/foundation/IcuModule.h"
#include "platform/foundation/Text.h"
#include "platform/ui/PangoText.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldClearButton.h"

namespace plat::textgeom {

namespace {

const std::string kBullet = "\u2022";

constexpr double kLinePadding = 5;  // the text container's line fragment padding

pangotext::Align alignOf(TextAlignment a) {
    switch (a) {
        case TextAlignment::Center: return pangotext::Align::Center;
        case TextAlignment::Right: return pangotext::Align::Right;
        case TextAlignment::Justified: return pangotext::Align::Justified;
        default: return pangotext::Align::Left;
    }
}

// The layout the renderer draws such text with (unref it); an empty text is
// laid out as one space, so it still has a line. Under the text lock.
PangoLayout* layoutOf(const std::string& text, const Font& font, double maxWidth, TextAlignment align) {
    pangotext::LayoutRequest req;
    req.text = text.empty() ? std::string_view(" ") : std::string_view(text);
    req.font = font;
    req.maxWidth = maxWidth;
    req.align = maxWidth > 0 ? alignOf(align) : pangotext::Align::Left;
    return pangotext::createLayout(nullptr, req);
}

double pts(int pango) { return double(pango) / PANGO_SCALE; }

size_t leadBytes(const std::string& s, size_t upTo) {
    size_t n = 0;
    for (size_t i = 0; i < std::min(upTo, s.size()); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string shownText(const TextInput& input) {
    if (!input.secureTextEntry) return isValidUtf8(input.text()) ? input.text() : sanitizeUtf8(input.text());
    std::string shown;
    for (unsigned char ch : input.text())
        if ((ch & 0xC0) != 0x80) shown += kBullet;
    return shown;
}

size_t shownByte(const TextInput& input, const std::string& shown, size_t unit) {
    if (input.secureTextEntry) {
        // A bullet a code point: as many bullets as code points before the unit.
        const std::string before = utf16Substring(input.text(), 0, unit);
        return std::min(shown.size(), leadBytes(before, before.size()) * kBullet.size());
    }
    return std::min(shown.size(), utf16Substring(shown, 0, unit).size());
}

size_t unitOfShownByte(const TextInput& input, const std::string& shown, size_t byte) {
    byte = std::min(byte, shown.size());
    if (input.secureTextEntry) {
        const size_t points = byte / kBullet.size();
        // The UTF-16 length of the text's first `points` code points.
        const std::string& t = input.text();
        size_t i = 0, seen = 0;
        while (i < t.size() && seen < points) {
            ++i;
            while (i < t.size() && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) ++i;
            ++seen;
        }
        return utf16Length(std::string_view(t).substr(0, i));
    }
    return utf16Length(std::string_view(shown).substr(0, byte));
}

Rect fieldTextRect(const TextField& f, Size size) {
    const double inset = f.borderStyle == TextBorderStyle::None ? 0 : 7;
    double x0 = inset, x1 = size.width - inset;
    if (f.isLeftViewShown() && f.leftView()) x0 = std::max(x0, f.leftView()->frame().maxX());
    if (f.isRightViewShown() && f.rightView()) x1 = std::min(x1, f.rightView()->frame().minX());
    if (isClearButtonShown(f)) x1 = std::min(x1, clearButtonRect(f).minX());
    return {x0, 0, std::max(0.0, x1 - x0), size.height};
}

double lineShift(double kept, double caretX, double whole, double width) {
    if (whole + 2 <= width) return 0;
    double shift = std::clamp(kept, 0.0, whole + 2 - width);
    if (caretX - shift > width - 2) shift = caretX + 2 - width;
    if (caretX < shift) shift = caretX;
    return std::max(0.0, shift);
}

EditedLine editedLine(const TextInput& input, const Font& font, Rect box, TextAlignment align, double keptShift) {
    EditedLine line;
    line.shown = shownText(input);
    line.whole = line.shown.empty() ? 0 : caretAt(line.shown, font, 0, align, line.shown.size()).x();
    const double width = box.width();
    line.originX = box.x();
    if (line.whole + 2 > width) {
        const double caretX = caretAt(line.shown, font, 0, align, shownByte(input, line.shown, input.shownEnd())).x();
        line.scrolled = true;
        line.shift = lineShift(keptShift, caretX, line.whole, width);
        line.originX -= line.shift;
    } else if (align == TextAlignment::Center) {
        line.originX += (width - line.whole) / 2;
    } else if (align == TextAlignment::Right) {
        line.originX += width - line.whole;
    }
    return line;
}

TextSpot spotAt(const std::string& text, const Font& font, double maxWidth, TextAlignment align, Point p) {
    if (text.empty()) return {};
    std::lock_guard lock(pangotext::mutex());
    PangoLayout* layout = layoutOf(text, font, maxWidth, align);
    int index = 0, trailing = 0;
    const int px = int(std::lround(p.x * PANGO_SCALE));
    pango_layout_xy_to_index(layout, px, int(std::lround(p.y * PANGO_SCALE)), &index, &trailing);
    TextSpot spot;
    spot.under = std::min(size_t(std::max(0, index)), text.size());
    // Past the middle of a cluster: its far side, `trailing` characters on.
    size_t at = spot.under;
    for (int i = 0; i < trailing && at < text.size(); ++i) {
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    // Within a cluster drawn as several glyphs (a flag without its picture),
    // Pango splits it among its characters and then steps back to where it
    // begins: take the nearer of its two sides instead.
    if (spot.under < text.size()) {
        PangoRectangle pos;
        pango_layout_index_to_pos(layout, int(spot.under), &pos);
        const int left = std::min(pos.x, pos.x + pos.width), right = std::max(pos.x, pos.x + pos.width);
        if (px >= left && px <= right && right > left) {
            int count = 0;
            const PangoLogAttr* attrs = pango_layout_get_log_attrs_readonly(layout, &count);
            const glong from = g_utf8_pointer_to_offset(text.data(), text.data() + spot.under);
            glong next = from + 1;
            while (next < count - 1 && !attrs[next].is_cursor_position) ++next;
            const size_t after = std::min(text.size(), size_t(g_utf8_offset_to_pointer(text.data(), next) - text.data()));
            const bool farSide = (px - left > right - px) == (pos.width >= 0);
            at = farSide ? after : spot.under;
        }
    }
    g_object_unref(layout);
    spot.boundary = at;
    if (spot.under >= text.size() && !text.empty()) {
        // Beyond the last character: the one before it is under the finger.
        size_t i = text.size() - 1;
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
        spot.under = i;
    }
    return spot;
}

Rect caretAt(const std::string& text, const Font& font, double maxWidth, TextAlignment align, size_t at) {
    std::lock_guard lock(pangotext::mutex());
    PangoLayout* layout = layoutOf(text, font, maxWidth, align);
    PangoRectangle pos;
    pango_layout_index_to_pos(layout, text.empty() ? 0 : int(std::min(at, text.size())), &pos);
    const double lineHeight = pangotext::measureLayout(layout, 1).size.height;
    g_object_unref(layout);
    return {pts(pos.x), pts(pos.y), 0, std::max(lineHeight, pts(pos.height))};
}

std::vector<Rect> rangeRects(const std::string& text, const Font& font, double maxWidth, TextAlignment align,
                             size_t from, size_t to) {
    std::vector<Rect> out;
    to = std::min(to, text.size());
    if (text.empty() || from >= to) return out;
    std::lock_guard lock(pangotext::mutex());
    PangoLayout* layout = layoutOf(text, font, maxWidth, align);
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        const size_t start = size_t(line->start_index), end = start + size_t(line->length);
        const size_t s = std::max(from, start), e = std::min(to, end);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        if (s < e) {
            int* ranges = nullptr;
            int n = 0;
            pango_layout_line_get_x_ranges(line, int(s), int(e), &ranges, &n);
            for (int i = 0; i < n; ++i) {
                const double x0 = pts(ranges[2 * i]), x1 = pts(ranges[2 * i + 1]);
                if (x1 > x0) out.push_back({x0, pts(logical.y), x1 - x0, pts(logical.height)});
            }
            g_free(ranges);
        }
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    g_object_unref(layout);
    return out;
}

double textHeight(const std::string& text, const Font& font, double maxWidth, TextAlignment align) {
    std::lock_guard lock(pangotext::mutex());
    PangoLayout* layout = layoutOf(text, font, maxWidth, align);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    g_object_unref(layout);
    return pts(logical.height);
}

namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Whether no character before the one at byte i joins it, nor it anything
// before it, so cursor positions from i on read the same in a part of the
// text as in the whole: ASCII but a line feed (which may follow a carriage
// return), or a CJK ideograph.
bool standsAlone(std::string_view t, size_t i) {
    const auto c = static_cast<unsigned char>(t[i]);
    return (c < 0x80 && c != '\n') || (c >= 0xE4 && c <= 0xE9);
}

}  // namespace

size_t characterEdge(std::string_view text, size_t at, bool forward) {
    at = std::min(at, text.size());
    while (at > 0 && at < text.size() && continuation(static_cast<unsigned char>(text[at]))) --at;
    if (forward ? at >= text.size() : at == 0) return at;
    auto ascii = [&](size_t i) { return static_cast<unsigned char>(text[i]) < 0x80; };
    // Plain ASCII on both sides is a character a byte (a CR LF pair aside).
    if (!forward && ascii(at - 1) && (at < 2 || ascii(at - 2)) && !(text[at - 1] == '\n' && at >= 2 && text[at - 2] == '\r'))
        return at - 1;
    if (forward && ascii(at) && (at + 1 >= text.size() || ascii(at + 1)) && !(text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n'))
        return at + 1;
    // Otherwise read the cursor positions of the least part around the caret
    // that reads as the whole does: from a character that stands alone at or
    // before it (behind the caret when going back), to the caret going back,
    // or to the next character that stands alone going on.
    constexpr size_t kSearch = 4096;  // bytes: past that, the whole text
    auto lead = [&](size_t i) {
        while (i > 0 && continuation(static_cast<unsigned char>(text[i]))) --i;
        return i;
    };
    size_t lo = lead(forward ? at : at - 1);
    for (size_t scanned = 0; lo > 0 && !standsAlone(text, lo); scanned = at - lo) {
        if (scanned > kSearch) {
            lo = 0;
            break;
        }
        lo = lead(lo - 1);
    }
    size_t hi = at;
    if (forward) {
        hi = at + 1;
        while (hi < text.size() && (continuation(static_cast<unsigned char>(text[hi])) || !standsAlone(text, hi))) {
            if (hi - at > kSearch) {
                hi = text.size();
                break;
            }
            ++hi;
        }
    }
    const std::string_view part = text.substr(lo, hi - lo);
    const glong chars = g_utf8_strlen(part.data(), glong(part.size()));
    std::vector<PangoLogAttr> attrs(size_t(chars) + 1);
    pango_get_log_attrs(part.data(), int(part.size()), -1, pango_language_from_string("zh-cn"), attrs.data(),
                        int(attrs.size()));
    const glong here = g_utf8_pointer_to_offset(part.data(), part.data() + (at - lo));
    glong to = here;
    if (forward) {
        do ++to;
        while (to < chars && !attrs[size_t(to)].is_cursor_position);
    } else {
        do --to;
        while (to > 0 && !attrs[size_t(to)].is_cursor_position);
    }
    return lo + size_t(g_utf8_offset_to_pointer(part.data(), to) - part.data());
}

std::pair<size_t, size_t> lineAround(const std::string& text, const Font& font, double maxWidth, TextAlignment align,
                                     size_t at) {
    if (text.empty()) return {0, 0};
    at = std::min(at, text.size());
    std::lock_guard lock(pangotext::mutex());
    PangoLayout* layout = layoutOf(text, font, maxWidth, align);
    int index = 0;
    pango_layout_index_to_line_x(layout, int(at), 0, &index, nullptr);
    const int lines = pango_layout_get_line_count(layout);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, std::clamp(index, 0, std::max(0, lines - 1)));
    size_t start = line ? size_t(line->start_index) : 0, end = line ? start + size_t(line->length) : text.size();
    const bool wrapped = line && index + 1 < lines &&
                         size_t(pango_layout_get_line_readonly(layout, index + 1)->start_index) == end;
    g_object_unref(layout);
    start = std::min(start, text.size());
    end = std::clamp(end, start, text.size());
    // A wrap falls after the blanks that end the line: the end is before them, on the line.
    if (wrapped)
        while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return {start, end};
}

Rect textViewTextRect(const TextView& tv, Size size) {
    const EdgeInsets in = tv.textContainerInset;
    return {in.left + kLinePadding, in.top, std::max(0.0, size.width - in.left - in.right - 2 * kLinePadding), 1e6};
}

UnitSpot unitsAt(const TextField& f, Point local) {
    const Rect box = fieldTextRect(f, f.bounds().size);
    const bool editing = f.isFirstResponder() && f.isEnabled();
    // A field not being edited shows its text from the start, as the line
    // being edited does before it is moved.
    const EditedLine line = editedLine(f, f.font, box, f.textAlignment, editing ? f.lineShift() : 0);
    const double x = local.x - line.originX;
    const TextSpot spot = spotAt(line.shown, f.font, 0, TextAlignment::Left, {x, 1});
    return {unitOfShownByte(f, line.shown, spot.boundary), unitOfShownByte(f, line.shown, spot.under)};
}

std::optional<UnitSpot> unitsAt(const TextView& tv, Point local) {
    if (tv.attributedText) return std::nullopt;
    const Rect box = textViewTextRect(tv, tv.bounds().size);
    const std::string shown = shownText(tv);
    const TextSpot spot = spotAt(shown, tv.font, box.width(), tv.textAlignment, {local.x - box.x(), local.y - box.y()});
    // Below the last line the finger is past the text: the caret goes to its end.
    if (local.y - box.y() > textHeight(shown, tv.font, box.width(), tv.textAlignment))
        return UnitSpot{tv.textLength(), unitOfShownByte(tv, shown, spot.under)};
    return UnitSpot{unitOfShownByte(tv, shown, spot.boundary), unitOfShownByte(tv, shown, spot.under)};
}

bool onTextLines(const TextView& tv, Point local) {
    if (tv.attributedText) return false;
    const Rect box = textViewTextRect(tv, tv.bounds().size);
    const double y = local.y - box.y();
    return y >= 0 && y <= textHeight(shownText(tv), tv.font, box.width(), tv.textAlignment);
}

namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Letters and digits (and every character outside ASCII) hold together; each
// other character is its own word. Used only without the ICU module.
bool wordish(char16_t c) { return c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

}  // namespace

Range wordAround(const std::string& text, size_t unit) {
    const std::u16string u = toUtf16(text);
    if (u.empty()) return {0, 0};
    unit = std::min(unit, u.size() - 1);
    int32_t start = 0, end = 0;
    const GuideIcuTable* t = icu();
    if (!t || !t->wordAround || !t->wordAround("zh_CN", u.data(), int32_t(u.size()), int32_t(unit), &start, &end)) {
        start = int32_t(unit), end = int32_t(unit) + 1;
        if (wordish(u[unit])) {
            while (start > 0 && wordish(u[size_t(start) - 1])) --start;
            while (size_t(end) < u.size() && wordish(u[size_t(end)])) ++end;
        }
    }
    if (start > 0 && isLow(u[size_t(start)]) && isHigh(u[size_t(start) - 1])) --start;
    if (size_t(end) < u.size() && isLow(u[size_t(end)]) && isHigh(u[size_t(end) - 1])) ++end;
    return {size_t(start), size_t(end - start)};
}

}  // namespace plat::textgeom
