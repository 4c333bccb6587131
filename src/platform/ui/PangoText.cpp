/*
 * Turns a LayoutRequest into a Pango layout, then measures or draws it. createLayout sets the
 * text, font, runs, wrapping and alignment; measureLayout and drawLayout then walk the lines in
 * the same way under the same line limit, which keeps the measured size and the drawn text in
 * step. The font map, the shared context and the set of installed families are each built on first
 * use and kept for the process. Nothing here locks by itself, so callers hold mutex() around the
 * whole life of a layout.
 */
#include "platform/ui/PangoText.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#include "platform/ui/TextMeasure.h"

namespace plat::pangotext {

namespace {

// Widths beyond this are "unbounded"; it also keeps Pango units inside an int.
constexpr double kMaxExtent = 1e6;

// Pango counts in 1/1024 of a unit, so 12.5 becomes 12800. Callers bound the value first: just
// under kMaxExtent gives about 1.02e9, which still fits an int.
int toPango(double v) { return static_cast<int>(std::lround(v * PANGO_SCALE)); }
double fromPango(int v) { return static_cast<double>(v) / PANGO_SCALE; }

// Cairo's default font map is separate for each thread; this one map serves them all, which is why
// its users must share the lock.
PangoFontMap* fontMap() {
    static PangoFontMap* map = pango_cairo_font_map_new();  // lives for the process
    return map;
}

// Lowercased names, read once: a font installed while the program runs is not found by familyFor
// until the next start.
const std::set<std::string>& installedFamilies() {
    static const std::set<std::string> names = [] {
        std::set<std::string> out;
        PangoFontFamily** families = nullptr;
        int n = 0;
        pango_font_map_list_families(fontMap(), &families, &n);
        for (int i = 0; i < n; ++i) {
            std::string name = pango_font_family_get_name(families[i]);
            // The unsigned char parameter matters: std::tolower is undefined for negative values,
            // which the bytes of non-ASCII names can be.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            out.insert(std::move(name));
        }
        // Only the array belongs to the caller; the families in it belong to the font map.
        g_free(families);
        return out;
    }();
    return names;
}

// The caller frees the result with pango_font_description_free.
PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, familyFor(font).c_str());
    // A size that is NaN, infinite, zero or negative falls back to 17, and larger ones stop at
    // 1000, so the product below stays small.
    double size = std::isfinite(font.size) && font.size > 0 ? std::min(font.size, 1000.0) : 17.0;
    // Absolute size: one point is one unit of the drawing space, whatever the dpi.
    pango_font_description_set_absolute_size(d, size * PANGO_SCALE);
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // The style is read from the full name because familyFor cuts it at the first hyphen:
    // "Arial-ItalicMT" asks for the family "Arial" and gets its slant only here.
    if (font.family.find("Italic") != std::string::npos || font.family.find("Oblique") != std::string::npos)
        pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
    return d;
}

// Maps 0..1 to Pango's 16-bit range, so 0.5 becomes 32768. Without the clamp, a value outside the
// range would wrap in the cast.
uint16_t channel(double v) { return static_cast<uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); }

// Runs count in UTF-16 units while Pango wants bytes. In "a中b", a run at location 1 with length 1
// becomes the bytes 1 to 4.
void addRunAttributes(PangoAttrList* list, const AttributedString& a) {
    for (const auto& run : a.runs) {
        const size_t start = utf16ToByteOffset(a.text, run.location);
        const size_t end = utf16ToByteOffset(a.text, run.location + run.length);
        // Empty runs end up here, and so do runs wholly past the end, since both of their offsets
        // clamp to the text's size.
        if (end <= start) continue;
        auto add = [&](PangoAttribute* attr) {
            attr->start_index = static_cast<guint>(start);
            attr->end_index = static_cast<guint>(end);
            // The list takes ownership of attr. Changing rather than inserting replaces attributes
            // of the same type on that range, so where runs overlap the later one wins.
            pango_attr_list_change(list, attr);
        };
        if (run.font) {
            PangoFontDescription* d = describe(*run.font);
            add(pango_attr_font_desc_new(d));
            pango_font_description_free(d);
        }
        if (run.color) {
            add(pango_attr_foreground_new(channel(run.color->r), channel(run.color->g), channel(run.color->b)));
            // Pango reads alpha 0 as "unset"; 1 is as good as invisible.
            add(pango_attr_foreground_alpha_new(std::max<uint16_t>(1, channel(run.color->a))));
        }
    }
}

}  // namespace

// Recursive, so a thread that already holds it can call code that locks it again, such as the text
// measurer.
std::recursive_mutex& mutex() {
    static std::recursive_mutex m;
    return m;
}

bool useOwnFontConfiguration() {
    for (const char* name : {"FONTCONFIG_FILE", "FONTCONFIG_PATH"}) {
        const char* v = std::getenv(name);
        // A variable that is set but empty counts as unset.
        if (v && *v) return false;
    }
    // The system configuration's folders and caches, the administrator's and
    // the user's own files, no bitmap faces (as the desktop: they cannot draw
    // text at the sizes asked; the colour emoji font counts as scalable), the
    // colour emoji font for emoji (Pango asks for the family "emoji") with its
    // bitmap strikes scaled to the size asked, then the system's synthetic
    // oblique and bold.
    static const char kConfiguration[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts</dir>
  <dir>/usr/local/share/fonts</dir>
  <dir prefix="xdg">fonts</dir>
  <dir>~/.fonts</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <cachedir>~/.fontconfig</cachedir>
  <include ignore_missing="yes">/etc/fonts/local.conf</include>
  <include ignore_missing="yes" prefix="xdg">fontconfig/fonts.conf</include>
  <selectfont>
    <rejectfont><pattern><patelt name="scalable"><bool>false</bool></patelt></pattern></rejectfont>
  </selectfont>
  <match target="font">
    <test name="slant"><const>roman</const></test>
    <test target="pattern" name="slant" compare="not_eq"><const>roman</const></test>
    <edit name="matrix" mode="assign">
      <times><name>matrix</name><matrix><double>1</double><double>0.2</double><double>0</double><double>1</double></matrix></times>
    </edit>
    <edit name="slant" mode="assign"><const>oblique</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
  <alias binding="same">
    <family>emoji</family>
    <prefer><family>Noto Color Emoji</family></prefer>
  </alias>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <edit name="pixelsizefixupfactor" mode="assign">
      <divide><name target="pattern">pixelsize</name><name target="font">pixelsize</name></divide>
    </edit>
  </match>
  <match target="font">
    <test name="outline" compare="eq"><bool>false</bool></test>
    <test name="pixelsizefixupfactor" compare="not_eq"><double>1.0</double></test>
    <edit name="matrix" mode="assign">
      <times><name>matrix</name><matrix><name>pixelsizefixupfactor</name><double>0</double><double>0</double><name>pixelsizefixupfactor</name></matrix></times>
    </edit>
    <edit name="size" mode="assign"><divide><name>size</name><name>pixelsizefixupfactor</name></divide></edit>
  </match>
  <match target="font">
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <test target="pattern" name="weight" compare="more_eq"><const>bold</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
</fontconfig>
)";
    // This starts out empty, so the text above and the files it includes are the only rules that
    // apply.
    FcConfig* config = FcConfigCreate();
    if (!config) return false;
    // The order matters: the rules name the folders, the build scans them, and only then does the
    // configuration become current. A failure stops the chain early and leaves the current one in
    // place.
    const bool ok = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kConfiguration), FcTrue) &&
                    FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
    FcConfigDestroy(config);  // the current configuration keeps its own reference
    return ok;
}

PangoContext* sharedContext() {
    static PangoContext* ctx = [] {
        PangoContext* c = pango_font_map_create_context(fontMap());
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(c, opts);
        cairo_font_options_destroy(opts);
        // Pango rounds glyph positions to whole units by default, which would spoil the fractional
        // advances that unhinted metrics give.
        pango_context_set_round_glyph_positions(c, FALSE);
        // Many Han characters share one code point across languages; the language steers the
        // choice of font and glyph forms, which would otherwise follow the locale.
        PangoLanguage* zh = pango_language_from_string("zh-cn");
        pango_context_set_language(c, zh);
        return c;
    }();
    return ctx;
}

std::string familyFor(const Font& font) {
    const std::string& f = font.family;
    // The rfind from position 0 tests only for the prefix, so any name that begins with ".SF"
    // means the system face.
    if (f.empty() || f == "System" || f.rfind(".SF", 0) == 0) return kSystemFamily;
    std::string base = f.substr(0, f.find('-'));
    std::string lower = base;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // The system face comes second in the list, so characters the named font lacks are still drawn
    // with it.
    if (installedFamilies().count(lower)) return base + "," + kSystemFamily;
    return kSystemFamily;
}

// A four-byte sequence stands for a surrogate pair and counts two units: in "a😀b", index 3 gives
// byte 5. Index 2, inside the pair, also gives 5, so an offset never splits a valid character.
size_t utf16ToByteOffset(std::string_view s, size_t index) {
    size_t units = 0, i = 0;
    while (i < s.size() && units < index) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte tells the length. A stray byte counts as one byte and one unit, so the
        // loop moves forward even on invalid text.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off by the end of the text is shortened, which keeps the result within s.
        if (i + len > s.size()) len = s.size() - i;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return i;
}

PangoLayout* createLayout(PangoContext* ctx, const LayoutRequest& req) {
    PangoLayout* layout = pango_layout_new(ctx ? ctx : sharedContext());
    std::string_view text = req.attributed ? std::string_view(req.attributed->text) : req.text;
    // Pango refuses invalid UTF-8 wholesale; server text may contain some.
    const bool valid = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
    // Null when the text is valid, otherwise an owned copy that is freed below. It also serves as
    // the sign that run offsets no longer fit, as replacement characters change the byte count.
    gchar* fixed = valid ? nullptr : g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    if (fixed) pango_layout_set_text(layout, fixed, -1);
    else pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));

    PangoFontDescription* d = describe(req.font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);

    PangoAttrList* list = pango_attr_list_new();
    // A word broken across lines (an e-mail address, a long number) is cut,
    // never given a hyphen it does not have.
    pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
    if (req.attributed && !req.attributed->runs.empty()) {
        // Offsets would be off if the text had to be repaired; skip runs then.
        if (!fixed) addRunAttributes(list, *req.attributed);
    }
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
    g_free(fixed);

    const double spacing = req.attributed ? req.attributed->lineSpacing : req.lineSpacing;
    // Zero, negative, NaN and huge values fail this test and leave Pango's own spacing.
    if (spacing > 0 && spacing < kMaxExtent) pango_layout_set_spacing(layout, toPango(spacing));

    const bool bounded = req.maxWidth > 0 && req.maxWidth < kMaxExtent;
    if (bounded) {
        pango_layout_set_width(layout, toPango(req.maxWidth));
        pango_layout_set_wrap(layout, req.wordWrap ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_CHAR);
        if (req.ellipsize != Ellipsize::None && req.numberOfLines > 0) {
            pango_layout_set_ellipsize(layout, req.ellipsize == Ellipsize::Start    ? PANGO_ELLIPSIZE_START
                                               : req.ellipsize == Ellipsize::Middle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                     : PANGO_ELLIPSIZE_END);
            // A negative height is a number of lines for each paragraph, not for the whole layout.
            // With -2, a text of two paragraphs may still have four lines, so measuring and
            // drawing count lines as well.
            pango_layout_set_height(layout, -req.numberOfLines);
        }
    }
    switch (req.align) {
        case Align::Left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
        case Align::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        case Align::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
        case Align::Justified: pango_layout_set_justify(layout, TRUE); break;
    }
    return layout;
}

Metrics measureLayout(PangoLayout* layout, int numberOfLines) {
    Metrics m;
    m.lineCount = pango_layout_get_line_count(layout);
    // Pango gives even an empty layout one line; here it measures as nothing, with no lines.
    if (pango_layout_get_character_count(layout) == 0) {
        m.lineCount = 0;
        return m;
    }
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    int width = 0, bottom = 0, shown = 0;
    do {
        if (numberOfLines > 0 && shown >= numberOfLines) break;
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        // Only the width counts, not the line's x, so the blank space left of a centred line is
        // not part of the size.
        width = std::max(width, logical.width);
        // y runs from the layout's top, so the last line's bottom includes the spacing between
        // lines: two lines of 20 with a spacing of 4 end at 44.
        bottom = logical.y + logical.height;
        if (shown == 0) m.firstBaseline = fromPango(pango_layout_iter_get_baseline(it));
        ++shown;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    m.shownLines = shown;
    m.size = {fromPango(width), fromPango(bottom)};
    return m;
}

void drawLayout(cairo_t* cr, PangoLayout* layout, Point origin, int numberOfLines) {
    PangoLayoutIter* it = pango_layout_get_iter(layout);
    int shown = 0;
    do {
        if (numberOfLines > 0 && shown >= numberOfLines) break;
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        const int baseline = pango_layout_iter_get_baseline(it);
        // Lines are drawn from their start; an RTL line's x already accounts for it.
        PangoRectangle lineLogical;
        pango_layout_line_get_extents(line, nullptr, &lineLogical);
        cairo_move_to(cr, origin.x + fromPango(logical.x - lineLogical.x), origin.y + fromPango(baseline));
        pango_cairo_show_layout_line(cr, line);
        ++shown;
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
}

}  // namespace plat::pangotext
