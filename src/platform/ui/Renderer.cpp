#include "platform/ui/Renderer.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "platform/foundation/Memory.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageOps.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/PangoText.h"
#include "platform/ui/Presentation.h"
#include "platform/ui/TapCount.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextFieldClearButton.h"
#include "platform/ui/TextGeometry.h"
#include "platform/ui/TextWarmup.h"
#include "platform/ui/Window.h"

namespace plat {

namespace {

// 8192 x 8192 pixels is far beyond any phone screen at 3x; refuse bigger canvases.
constexpr double kMaxCanvasPixels = 8192.0 * 8192.0;

const Color kPlaceholderGrey{0.78, 0.78, 0.80, 1};
const Color kSystemBlue{0, 122 / 255.0, 1, 1};
const Color kSelectionTint{0.80, 0.89, 1, 1};

void setColor(cairo_t* cr, const Color& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void roundedRect(cairo_t* cr, Rect r, double radius) {
    radius = std::clamp(radius, 0.0, std::min(r.width(), r.height()) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    const double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

bool finiteRect(const Rect& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

Rect unite(const Rect& a, const Rect& b) {
    if (b.isEmpty() || !finiteRect(b)) return a;
    if (a.isEmpty()) return b;
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

// The box around r after v's placement in its superview: centre, transform.
Rect placedInSuperview(const View& v, Rect r) {
    const Size size = shownBounds(v).size;
    const Point c = shownCenter(v);
    const AffineTransform t = shownTransform(v);
    const Point corners[4] = {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()}};
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (Point p : corners) {
        Point q = t.apply({p.x - size.width / 2, p.y - size.height / 2});
        x0 = std::min(x0, q.x + c.x), x1 = std::max(x1, q.x + c.x);
        y0 = std::min(y0, q.y + c.y), y1 = std::max(y1, q.y + c.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// ---- images ----

// Cairo wants premultiplied ARGB in native byte order; ours is straight RGBA.
cairo_surface_t* surfaceFor(const Image& img) {
    const int w = img.pixelWidth(), h = img.pixelHeight();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const uint8_t* src = img.rgba().data();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
        for (int x = 0; x < w; ++x, src += 4) {
            const uint32_t a = src[3];
            if (a == 255) {  // most pixels of a photo: nothing to multiply
                row[x] = 0xFF000000u | uint32_t(src[0]) << 16 | uint32_t(src[1]) << 8 | src[2];
                continue;
            }
            const uint32_t r = (src[0] * a + 127) / 255, g = (src[1] * a + 127) / 255, b = (src[2] * a + 127) / 255;
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// Turns cairo's premultiplied native-endian ARGB into straight RGBA, in place.
void unpremultiplyInPlace(std::vector<uint8_t>& px) { straightFromPremultiplied(px.data(), px.size() / 4, px.data()); }

// Draws the source pixel rectangle src of the surface into dst (points).
void paintPatch(cairo_t* cr, cairo_surface_t* surface, Rect src, Rect dst) {
    if (src.width() <= 0 || src.height() <= 0 || dst.width() <= 0 || dst.height() <= 0) return;
    // A patch of its own, padded at its edges: filtering must not pull in the
    // neighbouring patch (a stretched middle would pick up the caps' colour).
    const bool whole = src.x() == 0 && src.y() == 0 && src.width() == cairo_image_surface_get_width(surface) &&
                       src.height() == cairo_image_surface_get_height(surface);
    cairo_surface_t* patch =
        whole ? cairo_surface_reference(surface)
              : cairo_surface_create_for_rectangle(surface, src.x(), src.y(), src.width(), src.height());
    cairo_save(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    cairo_translate(cr, dst.x(), dst.y());
    cairo_scale(cr, dst.width() / src.width(), dst.height() / src.height());
    cairo_set_source_surface(cr, patch, 0, 0);
    cairo_pattern_t* p = cairo_get_source(cr);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(patch);
}

// The picture's upright, premultiplied surface, made at its first draw (or
// ahead, by the decoders' threads) and kept with it, so later frames only paint.
// A picture made later writes its rows straight into the surface.
cairo_surface_t* surfaceMadeFromRows(const Image& image) {
    const int w = image.pixelWidth(), h = image.pixelHeight();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return s;
    cairo_surface_flush(s);
    prefaultForWriting(cairo_image_surface_get_data(s), size_t(cairo_image_surface_get_stride(s)) * size_t(h));
    if (!image.makePremultipliedRows(cairo_image_surface_get_data(s), size_t(cairo_image_surface_get_stride(s)))) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_mark_dirty(s);
    return s;
}

cairo_surface_t* newSurfaceFor(const Image& image) {
    // Only a turned picture is turned first; an upright one converts straight.
    const ImagePtr upright = image.orientation() == ImageOrientation::Up ? nullptr : fixOrientation(image);
    cairo_surface_t* surface = nullptr;
    // A picture decoded into premultiplied rows is drawn from them as they are.
    if (!upright) {
        Image::PremultipliedRows rows = image.premultipliedRows();
        const int w = image.pixelWidth(), h = image.pixelHeight();
        if (rows.data && rows.stride == cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w) &&
            reinterpret_cast<uintptr_t>(rows.data) % 4 == 0) {
            surface = cairo_image_surface_create_for_data(const_cast<uint8_t*>(rows.data), CAIRO_FORMAT_ARGB32, w, h,
                                                          rows.stride);
            static const cairo_user_data_key_t kOwner{};
            if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
                cairo_surface_set_user_data(surface, &kOwner, new std::shared_ptr<void>(std::move(rows.owner)),
                                            [](void* owner) { delete static_cast<std::shared_ptr<void>*>(owner); });
        }
        if (!surface) surface = surfaceMadeFromRows(image);
    }
    if (!surface) surface = surfaceFor(upright ? *upright : image);
    return surface;
}

cairo_surface_t* cachedSurface(const Image& image) {
    // Bands drawn side by side may meet one picture at once: it is made once.
    cairo_surface_t* failed = nullptr;
    auto kept = image.drawCacheMadeOnce([&]() -> std::pair<std::shared_ptr<void>, size_t> {
        cairo_surface_t* surface = newSurfaceFor(image);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            failed = surface;
            return {nullptr, 0};
        }
        const size_t bytes =
            size_t(cairo_image_surface_get_stride(surface)) * size_t(cairo_image_surface_get_height(surface));
        return {std::shared_ptr<void>(surface, [](void* p) { cairo_surface_destroy(static_cast<cairo_surface_t*>(p)); }),
                bytes};
    });
    if (failed) return failed;
    if (!kept) return cairo_image_surface_create(CAIRO_FORMAT_INVALID, 0, 0);
    return cairo_surface_reference(static_cast<cairo_surface_t*>(kept.get()));
}

const bool kDrawPreparerSet = [] {
    Image::setDrawPreparer([](const Image& image) {
        if (image.drawCache()) return;
        cairo_surface_destroy(cachedSurface(image));
    });
    return true;
}();

// Set on threads drawing bands of one frame side by side.
thread_local bool drawingSideBySide = false;

// The image scaled into dst; with cap insets the corners keep their size and
// the middle stretches, as a resizable image does.
void drawImage(cairo_t* cr, const ImagePtr& image, Rect dst, bool useCaps) {
    if (!image || image->pixelWidth() <= 0 || dst.isEmpty() || !finiteRect(dst)) return;
    // A picture the clip hides wholly (a slide beside the screen) is not made
    // ready to draw: that would decode it for nothing.
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    if (!Rect{cx0, cy0, cx1 - cx0, cy1 - cy0}.intersects(dst)) return;
    cairo_surface_t* surface = cachedSurface(*image);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && drawingSideBySide) {
        // Cairo lends a surface's own pixman image to a draw that only moves
        // it, and counts those loans without a lock: a thread draws through
        // a surface of its own over the same pixels.
        cairo_surface_t* own = cairo_image_surface_create_for_data(
            cairo_image_surface_get_data(surface), cairo_image_surface_get_format(surface),
            cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
            cairo_image_surface_get_stride(surface));
        static const cairo_user_data_key_t kKeeps{};
        cairo_surface_set_user_data(own, &kKeeps, surface, [](void* kept) {
            cairo_surface_destroy(static_cast<cairo_surface_t*>(kept));
        });
        surface = own;
    }
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    const double s = image->scale();
    const double pw = cairo_image_surface_get_width(surface), ph = cairo_image_surface_get_height(surface);
    EdgeInsets c = image->capInsets();
    const bool caps = useCaps && (c.left > 0 || c.right > 0 || c.top > 0 || c.bottom > 0);
    if (!caps) {
        paintPatch(cr, surface, {0, 0, pw, ph}, dst);
    } else {
        // Source edges in pixels, destination edges in points; caps shrink when dst is too small.
        const double sw = pw / s, sh = ph / s;
        double l = std::clamp(c.left, 0.0, sw), r = std::clamp(c.right, 0.0, sw - l);
        double t = std::clamp(c.top, 0.0, sh), b = std::clamp(c.bottom, 0.0, sh - t);
        const double kx = l + r > dst.width() ? dst.width() / (l + r) : 1;
        const double ky = t + b > dst.height() ? dst.height() / (t + b) : 1;
        const double sx[4] = {0, l * s, pw - r * s, pw};
        const double sy[4] = {0, t * s, ph - b * s, ph};
        double dx[4] = {dst.minX(), dst.minX() + l * kx, dst.maxX() - r * kx, dst.maxX()};
        double dy[4] = {dst.minY(), dst.minY() + t * ky, dst.maxY() - b * ky, dst.maxY()};
        // Patches meet on whole device pixels: two edges sharing a pixel would
        // each cover part of it and let the background through (a seam).
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        if (m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0) {
            auto snap = [](double v, double k, double o) { return (std::round(v * k + o) - o) / k; };
            for (int i : {1, 2}) {
                dx[i] = std::clamp(snap(dx[i], m.xx, m.x0), dx[i - 1], dx[3]);
                dy[i] = std::clamp(snap(dy[i], m.yy, m.y0), dy[i - 1], dy[3]);
            }
        }
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                paintPatch(cr, surface, {sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]},
                           {dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]});
    }
    cairo_surface_destroy(surface);
}

Rect contentRect(ContentMode mode, Size img, Size box) {
    if (img.width <= 0 || img.height <= 0) return {};
    const double w = box.width, h = box.height;
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw: return {0, 0, w, h};
        case ContentMode::ScaleAspectFit:
        case ContentMode::ScaleAspectFill: {
            const double k = mode == ContentMode::ScaleAspectFit ? std::min(w / img.width, h / img.height)
                                                                 : std::max(w / img.width, h / img.height);
            const double iw = img.width * k, ih = img.height * k;
            return {(w - iw) / 2, (h - ih) / 2, iw, ih};
        }
        default: break;
    }
    double x = (w - img.width) / 2, y = (h - img.height) / 2;
    switch (mode) {
        case ContentMode::Top: y = 0; break;
        case ContentMode::Bottom: y = h - img.height; break;
        case ContentMode::Left: x = 0; break;
        case ContentMode::Right: x = w - img.width; break;
        case ContentMode::TopLeft: x = 0, y = 0; break;
        case ContentMode::TopRight: x = w - img.width, y = 0; break;
        case ContentMode::BottomLeft: x = 0, y = h - img.height; break;
        case ContentMode::BottomRight: x = w - img.width, y = h - img.height; break;
        default: break;
    }
    return {x, y, img.width, img.height};
}

// ---- text ----

pangotext::Align alignOf(TextAlignment a) {
    switch (a) {
        case TextAlignment::Center: return pangotext::Align::Center;
        case TextAlignment::Right: return pangotext::Align::Right;
        case TextAlignment::Justified: return pangotext::Align::Justified;
        default: return pangotext::Align::Left;
    }
}

struct TextBox {
    Rect rect;
    bool centerVertically = true;
    int numberOfLines = 1;  // 0: as many as fit the box
    LineBreakMode mode = LineBreakMode::TruncateTail;
    TextAlignment align = TextAlignment::Left;
    bool shrinkToFit = false;  // single lines only
    double minimumScale = 0;
};

bool hasVisibleInk(const std::string& text, const AttributedString* attributed, const Color& color) {
    if ((attributed ? attributed->text : text).empty()) return false;
    if (color.a > 0) return true;
    if (attributed)
        for (const auto& r : attributed->runs)
            if (r.color && r.color->a > 0) return true;
    return false;
}

// A text box laid out as drawText draws it: the layout (unref it), where its
// top-left goes, how many lines show, and the font after shrinking to fit.
// Under the text lock.
struct PlacedText {
    PangoLayout* layout = nullptr;
    Point origin;
    int shown = 0;
    Font font;
};

PlacedText placeText(const TextBox& box, const std::string& text, const AttributedString* attributed, Font font) {
    const bool single = box.numberOfLines == 1;
    pangotext::LayoutRequest req;
    req.text = text;
    req.attributed = attributed;
    req.align = alignOf(box.align);
    req.wordWrap = box.mode != LineBreakMode::CharWrap;
    pangotext::Ellipsize ell = pangotext::Ellipsize::None;
    if (box.mode == LineBreakMode::TruncateTail) ell = pangotext::Ellipsize::End;
    if (box.mode == LineBreakMode::TruncateHead) ell = pangotext::Ellipsize::Start;
    if (box.mode == LineBreakMode::TruncateMiddle) ell = pangotext::Ellipsize::Middle;
    const double w = box.rect.width(), h = box.rect.height();

    auto make = [&](int lines, bool truncate) {
        req.font = font;
        req.numberOfLines = lines;
        req.ellipsize = truncate ? ell : pangotext::Ellipsize::None;
        // One unwrapped line is laid out unbounded and aligned here, so Clip clips.
        req.maxWidth = single && ell == pangotext::Ellipsize::None ? 0 : w;
        return pangotext::createLayout(nullptr, req);
    };

    // Shrinking scales the runs' own fonts with the label's, as they keep their
    // sizes to one another.
    std::optional<AttributedString> scaledRuns;
    auto scaleRunsTo = [&](double size) {
        if (!attributed || font.size <= 0) return;
        scaledRuns = *attributed;
        for (auto& run : scaledRuns->runs)
            if (run.font) run.font->size *= size / font.size;
        req.attributed = &*scaledRuns;
    };
    if (single && box.shrinkToFit && w > 0) {
        auto widthAt = [&](double size) {
            scaleRunsTo(size);
            req.font = font;
            req.font.size = size;
            req.maxWidth = 0;
            PangoLayout* probe = pangotext::createLayout(nullptr, req);
            const double width = pangotext::measureLayout(probe, 1).size.width;
            g_object_unref(probe);
            return width;
        };
        const double natural = widthAt(font.size);
        if (natural > w) {
            const double smallest = box.minimumScale > 0 ? font.size * box.minimumScale : 0;
            double size = font.size * w / natural;
            // A line's width does not scale exactly with its size (glyph
            // advances are rounded), so step down until it fits: a line cut
            // by the box's ellipsis would lose what it was shrunk to keep.
            for (int tries = 0; tries < 8 && size > smallest; ++tries) {
                const double width = widthAt(size);
                if (width <= w) break;
                size *= w / width * 0.995;
            }
            scaleRunsTo(std::max(smallest, size));
            font.size = std::max(smallest, size);
        } else {
            req.attributed = attributed;
        }
    }

    int shown = box.numberOfLines;
    PangoLayout* layout = make(box.numberOfLines, true);
    if (!single) {
        // As many lines as the box holds (at least one), within the label's limit.
        pangotext::Metrics all = pangotext::measureLayout(layout, box.numberOfLines);
        int fit = 0;
        PangoLayoutIter* it = pango_layout_get_iter(layout);
        do {
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(it, nullptr, &logical);
            // A box sized for the phone's tighter lines still takes its last
            // line when only the line's bottom gap would stand out.
            const double lineHeight = double(logical.height) / PANGO_SCALE;
            if (double(logical.y + logical.height) / PANGO_SCALE > h + std::max(0.5, 0.15 * lineHeight)) break;
            ++fit;
        } while (pango_layout_iter_next_line(it));
        pango_layout_iter_free(it);
        fit = std::max(1, fit);
        shown = all.shownLines;
        if (fit < shown || box.numberOfLines == 0) {
            shown = std::min(shown, fit);
            if (shown < all.lineCount) {
                g_object_unref(layout);
                layout = make(shown, true);
            }
        }
    }
    pangotext::Metrics m = pangotext::measureLayout(layout, shown);
    double x = box.rect.x();
    if (req.maxWidth <= 0) {
        const double room = w - m.size.width;
        if (box.align == TextAlignment::Center) x += room / 2;
        else if (box.align == TextAlignment::Right) x += room;
    }
    const double y = box.rect.y() + (box.centerVertically ? (h - m.size.height) / 2 : 0);
    return {layout, {x, y}, shown, font};
}

TextBox labelBox(const Label& l, Size size) {
    TextBox box;
    box.rect = {0, 0, size.width, size.height};
    box.numberOfLines = l.numberOfLines;
    box.mode = l.lineBreakMode;
    box.align = l.textAlignment;
    box.shrinkToFit = l.adjustsFontSizeToFitWidth;
    box.minimumScale = l.minimumScaleFactor;
    return box;
}

// Lays the text out in the box as a label does and draws it in color where runs give none.
void drawText(cairo_t* cr, const TextBox& box, const std::string& text, const AttributedString* attributed,
              Font font, const Color& color) {
    if (!hasVisibleInk(text, attributed, color) || !finiteRect(box.rect)) return;
    std::lock_guard lock(pangotext::mutex());
    const PlacedText placed = placeText(box, text, attributed, font);
    if (!attributed) {
        textwarmup::noteDraw(text, placed.font);
    } else if (textwarmup::noting()) {
        // Its runs, for the next run's warm-up to load their fonts.
        textwarmup::noteDraw(attributed->text, placed.font);
        for (const auto& run : attributed->runs)
            if (run.font) textwarmup::noteDraw(utf16Substring(attributed->text, run.location, run.length), *run.font);
    }
    cairo_save(cr);
    setColor(cr, color);
    pangotext::drawLayout(cr, placed.layout, placed.origin, placed.shown);
    cairo_restore(cr);
    g_object_unref(placed.layout);
}

void drawCaret(cairo_t* cr, double x, double y, double height) {
    cairo_save(cr);
    setColor(cr, kSystemBlue);
    cairo_rectangle(cr, x, y, 2, height);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The tint behind selected text, a light blue as a phone's.
void drawSelection(cairo_t* cr, const std::vector<Rect>& rects, Point origin) {
    if (rects.empty()) return;
    cairo_save(cr);
    setColor(cr, kSelectionTint);
    for (const Rect& r : rects) cairo_rectangle(cr, origin.x + r.x(), origin.y + r.y(), r.width(), r.height());
    cairo_fill(cr);
    cairo_restore(cr);
}

std::string shownFieldText(const TextInput& input) { return textgeom::shownText(input); }

// The line of a field taking the keys, in its box (already clipped to it),
// with its selection behind it or its caret. A text wider than the box moves
// left just as far as keeps the caret inside it, from where the field last
// kept it, so the end shows while typing there and a tap finds what it shows.
void drawEditedLine(cairo_t* cr, const TextBox& box, const TextInput& input, const Font& font, const Color& color,
                    const std::string& placeholder, const AttributedString* attributedPlaceholder) {
    const textgeom::EditedLine l = textgeom::editedLine(input, font, box.rect, box.align, input.lineShift());
    const std::string& shown = l.shown;
    const Range sel = input.selectedRange();
    const size_t at = textgeom::shownByte(input, shown, sel.location);
    const Rect c = textgeom::caretAt(shown, font, 0, TextAlignment::Left, at);
    const double top = box.rect.y() + (box.rect.height() - c.height()) / 2;
    if (sel.length > 0 && !shown.empty()) {
        const size_t to = textgeom::shownByte(input, shown, sel.end());
        drawSelection(cr, textgeom::rangeRects(shown, font, 0, TextAlignment::Left, at, to), {l.originX, top});
    }
    TextBox line = box;
    if (l.scrolled) {
        line.rect = {l.originX, box.rect.y(), l.whole + 4, box.rect.height()};
        line.align = TextAlignment::Left;
    }
    if (!shown.empty()) drawText(cr, line, shown, nullptr, font, color);
    else if (attributedPlaceholder) drawText(cr, box, {}, attributedPlaceholder, font, kPlaceholderGrey);
    else if (!placeholder.empty()) drawText(cr, box, placeholder, nullptr, font, kPlaceholderGrey);
    if (sel.length > 0 && !shown.empty()) return;
    const double x = std::clamp(l.originX + c.x(), box.rect.x(), std::max(box.rect.x(), box.rect.maxX() - 2));
    drawCaret(cr, x, top, c.height());
}

// A field's clear button: a grey disc with a white "×", centred in its rect.
void drawClearButton(cairo_t* cr, Rect r) {
    const double d = std::min({kClearButtonDiameter, r.width() - 2, r.height() - 2});
    if (d <= 4) return;
    const double cx = r.x() + r.width() / 2, cy = r.y() + r.height() / 2, arm = d * 0.2;
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, d / 2, 0, 2 * M_PI);
    cairo_set_source_rgb(cr, 0.7, 0.7, 0.72);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, std::max(1.0, d / 10));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, cx - arm, cy - arm);
    cairo_line_to(cr, cx + arm, cy + arm);
    cairo_move_to(cr, cx + arm, cy - arm);
    cairo_line_to(cr, cx - arm, cy + arm);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// ---- views ----

// How much a held button's picture darkens, its title fades and a button
// with neither is shaded, as the phone draws them.
constexpr double kHeldDarken = 0.35, kHeldTitleAlpha = 0.35;
const Color kHeldShade{0, 0, 0, 0.12};

// What of v shows that the button it belongs to is held: the button's
// background picture or shade, its picture, its title.
enum class HeldPart { None, DarkenBackground, Shade, DarkenImage, FadeTitle };

HeldPart heldPart(const View& v) {
    if (auto* button = dynamic_cast<const Button*>(&v)) {
        if (!button->isHighlighted()) return HeldPart::None;
        const auto look = button->heldLook();
        return look.darkensBackground ? HeldPart::DarkenBackground : look.shades ? HeldPart::Shade : HeldPart::None;
    }
    const bool label = dynamic_cast<const Label*>(&v) != nullptr;
    if (!label && !dynamic_cast<const ImageView*>(&v)) return HeldPart::None;
    auto up = v.superview();
    auto* button = dynamic_cast<const Button*>(up.get());
    if (!button || !button->isHighlighted()) return HeldPart::None;
    if (label) return button->existingTitleLabel() == &v && button->heldLook().fadesTitle ? HeldPart::FadeTitle : HeldPart::None;
    return button->existingImageView() == &v && button->heldLook().darkensImage ? HeldPart::DarkenImage : HeldPart::None;
}

// Draws what draw() paints within r darker where it put ink.
template <class F>
void drawDarkened(cairo_t* cr, Rect r, F&& draw) {
    cairo_save(cr);
    cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    cairo_clip(cr);
    cairo_push_group(cr);
    draw();
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    cairo_set_source_rgba(cr, 0, 0, 0, kHeldDarken);
    cairo_paint(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_restore(cr);
}

struct Painter {
    cairo_t* cr;

    void drawShape(const ShapeLayer& s) {
        if (s.path.size() < 2 || !finiteRect(s.frame)) return;
        cairo_save(cr);
        cairo_translate(cr, s.frame.x(), s.frame.y());
        cairo_new_path(cr);
        cairo_move_to(cr, s.path[0].x, s.path[0].y);
        for (size_t i = 1; i < s.path.size(); ++i) cairo_line_to(cr, s.path[i].x, s.path[i].y);
        if (s.closed) cairo_close_path(cr);
        if (s.fillColor && !s.fillColor->isClear()) {
            setColor(cr, *s.fillColor);
            cairo_fill_preserve(cr);
        }
        if (s.strokeColor && !s.strokeColor->isClear() && s.lineWidth > 0) {
            setColor(cr, *s.strokeColor);
            cairo_set_line_width(cr, s.lineWidth);
            cairo_set_line_join(cr, s.lineJoin == "round"   ? CAIRO_LINE_JOIN_ROUND
                                    : s.lineJoin == "bevel" ? CAIRO_LINE_JOIN_BEVEL
                                                            : CAIRO_LINE_JOIN_MITER);
            cairo_set_line_cap(cr, s.lineCap == "round"    ? CAIRO_LINE_CAP_ROUND
                                   : s.lineCap == "square" ? CAIRO_LINE_CAP_SQUARE
                                                           : CAIRO_LINE_CAP_BUTT);
            std::vector<double> dashes;
            for (double d : s.dashPattern)
                if (std::isfinite(d) && d >= 0) dashes.push_back(d);
            bool anyOn = std::any_of(dashes.begin(), dashes.end(), [](double d) { return d > 0; });
            if (anyOn) cairo_set_dash(cr, dashes.data(), int(dashes.size()), 0);
            cairo_stroke(cr);
        }
        cairo_new_path(cr);
        cairo_restore(cr);
    }

    // A label draws into its own bounds, with room for the first line's box
    // when the label is shorter than it and a little for glyph overhang.
    static Rect labelClip(const Label& l, Size size) {
        const Font f = l.attributedText() ? l.attributedText()->largestFont(l.font) : l.font;
        const double line = f.size * 1.5;
        const double top = std::min(0.0, (size.height - line) / 2);
        return {-2, top - 1, size.width + 4, std::max(size.height, line) + 2};
    }

    // Where v and everything it holds may put ink, in its layer space.
    static Rect extents(const View& v) {
        const Rect shown = shownBounds(v);
        const Size size = shown.size;
        Rect r{0, 0, size.width, size.height};
        if (v.clipsToBounds()) return r;
        if (auto* iv = dynamic_cast<const ImageView*>(&v)) {
            if (auto img = iv->displayedImage()) r = unite(r, contentRect(iv->contentMode(), img->size(), size));
        } else if (auto* l = dynamic_cast<const Label*>(&v)) {
            r = unite(r, labelClip(*l, size));
        }
        for (const auto& s : v.shapeLayers()) {
            if (s.path.empty()) continue;
            double x0 = s.path[0].x, y0 = s.path[0].y, x1 = x0, y1 = y0;
            for (Point p : s.path) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            const double pad = s.lineWidth + 1;
            r = unite(r, Rect{s.frame.x() + x0 - pad, s.frame.y() + y0 - pad, x1 - x0 + 2 * pad, y1 - y0 + 2 * pad});
        }
        for (const auto& sub : v.subviews()) {
            if (!sub || sub->isHidden() || shownAlpha(*sub) < 0.01) continue;
            r = unite(r, placedInSuperview(*sub, extents(*sub)).offsetBy(-shown.x(), -shown.y()));
        }
        return r;
    }

    void drawLabel(const Label& l, Size size, bool faded) {
        Color c = l.highlighted && l.highlightedTextColor ? *l.highlightedTextColor : l.textColor;
        const TextBox box = labelBox(l, size);
        const AttributedString* a = l.attributedText() ? &*l.attributedText() : nullptr;
        const Rect clip = labelClip(l, size);
        cairo_save(cr);
        cairo_rectangle(cr, clip.x(), clip.y(), clip.width(), clip.height());
        cairo_clip(cr);
        if (faded) cairo_push_group(cr);
        drawText(cr, box, l.text(), a, l.font, c);
        if (faded) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, kHeldTitleAlpha);
        }
        cairo_restore(cr);
    }

    void drawTextField(const TextField& f, Size size) {
        const Rect b{0, 0, size.width, size.height};
        if (f.background) drawImage(cr, f.background, b, true);
        // The text's box within the border: see textgeom::fieldTextRect.
        switch (f.borderStyle) {
            case TextBorderStyle::RoundedRect:
                roundedRect(cr, b.insetBy(0.5, 0.5), 5);
                cairo_set_source_rgb(cr, 1, 1, 1);
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
                break;
            case TextBorderStyle::Line:
            case TextBorderStyle::Bezel:
                cairo_rectangle(cr, 0.5, 0.5, size.width - 1, size.height - 1);
                if (f.borderStyle == TextBorderStyle::Line) cairo_set_source_rgb(cr, 0, 0, 0);
                else cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
                break;
            case TextBorderStyle::None: break;
        }
        if (isClearButtonShown(f)) drawClearButton(cr, clearButtonRect(f));
        TextBox box;
        box.rect = textgeom::fieldTextRect(f, size);
        // A field not being edited shows the start of a text too long for it,
        // ending in "…"; the one taking the keys keeps its caret in sight.
        const bool editing = f.isFirstResponder() && f.isEnabled();
        box.mode = editing ? LineBreakMode::Clip : LineBreakMode::TruncateTail;
        box.align = f.textAlignment;
        cairo_save(cr);
        cairo_rectangle(cr, box.rect.x(), box.rect.y(), box.rect.width(), box.rect.height());
        cairo_clip(cr);
        if (editing) {
            drawEditedLine(cr, box, f, f.font, f.textColor.value_or(Color::black()), f.placeholder,
                           f.attributedPlaceholder ? &*f.attributedPlaceholder : nullptr);
        } else if (!f.text().empty()) {
            drawText(cr, box, shownFieldText(f), nullptr, f.font, f.textColor.value_or(Color::black()));
        } else if (f.attributedPlaceholder) {
            drawText(cr, box, {}, &*f.attributedPlaceholder, f.font, kPlaceholderGrey);
        } else if (!f.placeholder.empty()) {
            drawText(cr, box, f.placeholder, nullptr, f.font, kPlaceholderGrey);
        }
        cairo_restore(cr);
    }

    void drawTextView(const TextView& t, Size size) {
        // In content coordinates, as the text scrolls with the offset.
        const Rect b = shownBounds(t);
        const EdgeInsets in = t.textContainerInset;
        constexpr double kPadding = 5;  // the text container's line fragment padding
        TextBox box;
        box.rect = {in.left + kPadding, in.top, std::max(0.0, size.width - in.left - in.right - 2 * kPadding), 1e6};
        box.centerVertically = false;
        box.numberOfLines = 0;
        box.mode = LineBreakMode::WordWrap;
        box.align = t.textAlignment;
        cairo_save(cr);
        cairo_translate(cr, -b.x(), -b.y());
        const AttributedString* a = t.attributedText ? &*t.attributedText : nullptr;
        const Range sel = t.selectedRange();
        const bool focused = t.isFirstResponder() && !a;
        std::string shown;
        if (focused) shown = textgeom::shownText(t);
        if (focused && sel.length > 0) {
            const size_t from = textgeom::shownByte(t, shown, sel.location), to = textgeom::shownByte(t, shown, sel.end());
            drawSelection(cr, textgeom::rangeRects(shown, t.font, box.rect.width(), t.textAlignment, from, to),
                          box.rect.origin);
        }
        drawText(cr, box, t.text(), a, t.font, t.textColor.value_or(Color::black()));
        if (focused && t.editable && sel.length == 0) {
            const Rect c = textgeom::caretAt(shown, t.font, box.rect.width(), t.textAlignment,
                                             textgeom::shownByte(t, shown, sel.location));
            drawCaret(cr, box.rect.x() + c.x(), box.rect.y() + c.y(), c.height());
        }
        cairo_restore(cr);
    }

    void drawContent(const View& v, Size size) {
        const HeldPart held = heldPart(v);
        if (auto* button = dynamic_cast<const Button*>(&v)) {
            const Rect own{0, 0, size.width, size.height};
            if (held == HeldPart::DarkenBackground)
                drawDarkened(cr, own, [&] { drawImage(cr, button->currentBackgroundImage(), own, true); });
            else
                drawImage(cr, button->currentBackgroundImage(), own, true);
            if (held == HeldPart::Shade) {
                roundedRect(cr, own, v.cornerRadius());
                setColor(cr, kHeldShade);
                cairo_fill(cr);
            }
        } else if (auto* iv = dynamic_cast<const ImageView*>(&v)) {
            ImagePtr img = iv->displayedImage();
            if (img) {
                Rect r = contentRect(iv->contentMode(), img->size(), size);
                const bool fill = iv->contentMode() == ContentMode::ScaleToFill;
                if (held == HeldPart::DarkenImage) drawDarkened(cr, r, [&] { drawImage(cr, img, r, fill); });
                else drawImage(cr, img, r, fill);
            }
        } else if (auto* label = dynamic_cast<const Label*>(&v)) {
            drawLabel(*label, size, held == HeldPart::FadeTitle);
        } else if (auto* field = dynamic_cast<const TextField*>(&v)) {
            drawTextField(*field, size);
        } else if (auto* tv = dynamic_cast<const TextView*>(&v)) {
            drawTextView(*tv, size);
        }
    }

    static bool skipSubview(const View& parent, const View& sub) {
        if (auto* field = dynamic_cast<const TextField*>(&parent)) {
            if (&sub == field->leftView().get() && !field->isLeftViewShown()) return true;
            if (&sub == field->rightView().get() && !field->isRightViewShown()) return true;
        }
        return false;
    }

    // Draws v in its own layer space (0, 0, bounds size); the caller has placed it.
    void drawLayer(const View& v) {
        const Rect shown = shownBounds(v);
        const Size size = shown.size;
        if (!std::isfinite(size.width) || !std::isfinite(size.height)) return;
        const Rect own{0, 0, size.width, size.height};
        const double radius = v.cornerRadius();
        const double alpha = std::clamp(shownAlpha(v), 0.0, 1.0);
        const bool group = alpha < 1;
        if (group) {
            // The group is as large as the clip: keep it to what the view can cover.
            const Rect e = extents(v);
            cairo_save(cr);
            cairo_rectangle(cr, e.x(), e.y(), e.width(), e.height());
            cairo_clip(cr);
            cairo_push_group(cr);
            cairo_surface_t* target = cairo_get_group_target(cr);
            if (cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE)
                prefaultForWriting(cairo_image_surface_get_data(target),
                                   size_t(cairo_image_surface_get_stride(target)) *
                                       size_t(cairo_image_surface_get_height(target)));
        }

        if (auto bg = shownBackgroundColor(v); bg && !bg->isClear()) {
            roundedRect(cr, own, radius);
            setColor(cr, *bg);
            cairo_fill(cr);
        }
        cairo_save(cr);
        if (v.clipsToBounds()) {
            roundedRect(cr, own, radius);
            cairo_clip(cr);
        }
        drawContent(v, size);
        for (const auto& s : v.shapeLayers()) drawShape(s);
        if (!v.subviews().empty()) {
            cairo_save(cr);
            cairo_translate(cr, -shown.x(), -shown.y());
            for (const auto& sub : v.subviews())
                if (sub && !skipSubview(v, *sub)) drawSubview(*sub);
            cairo_restore(cr);
        }
        cairo_restore(cr);

        if (v.borderWidth() > 0 && !v.borderColor().isClear()) {
            // The border lies inside the bounds, over the contents.
            const double bw = std::min(v.borderWidth(), std::min(size.width, size.height) / 2);
            roundedRect(cr, own.insetBy(bw / 2, bw / 2), std::max(0.0, radius - bw / 2));
            setColor(cr, v.borderColor());
            cairo_set_line_width(cr, bw);
            cairo_stroke(cr);
        }
        if (group) {
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, alpha);
            cairo_restore(cr);
        }
    }

    // v in its superview's bounds space: moved to its centre, transformed.
    void drawSubview(const View& v) {
        if (v.isHidden() || shownAlpha(v) < 0.01) return;
        const Size size = shownBounds(v).size;
        const Point c = shownCenter(v);
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;
        if (size.width <= 0 && size.height <= 0 && !v.clipsToBounds() && v.subviews().empty()) return;
        // Skip what lies wholly outside the clip (rows scrolled away), where that
        // is cheap to know; a view that only touches the clip's edge shows nothing.
        double cx0, cy0, cx1, cy1;
        cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
        if (!(cx1 > cx0 && cy1 > cy0)) return;
        if (v.clipsToBounds() || v.subviews().empty()) {
            const Rect e = placedInSuperview(v, extents(v));
            if (finiteRect(e) && (e.maxX() <= cx0 || e.minX() >= cx1 || e.maxY() <= cy0 || e.minY() >= cy1)) return;
        }
        cairo_save(cr);
        cairo_translate(cr, c.x, c.y);
        const AffineTransform t = shownTransform(v);
        if (!t.isIdentity()) {
            cairo_matrix_t m;
            cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
            if (cairo_matrix_invert(&m) == CAIRO_STATUS_SUCCESS) {  // a singular transform shows nothing
                cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
                cairo_transform(cr, &m);
            } else {
                cairo_restore(cr);
                return;
            }
        }
        cairo_translate(cr, -size.width / 2, -size.height / 2);
        drawLayer(v);
        cairo_restore(cr);
    }
};

// Cairo draws straight into the buffer that becomes the image: one large
// allocation per frame instead of two.
struct Canvas {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    double scale = 1;

    // The canvas's pixels for size points at scale s; false when there is none to draw.
    static bool pixelsFor(Size size, double& s, int& w, int& h) {
        s = std::isfinite(s) && s > 0 ? s : 1;
        const double pw = std::ceil(size.width * s), ph = std::ceil(size.height * s);
        if (!(pw >= 1) || !(ph >= 1) || pw * ph > kMaxCanvasPixels) return false;
        w = int(pw), h = int(ph);
        return cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w) == w * 4;
    }

    bool open(Size size, double s) {
        scale = s;
        if (!pixelsFor(size, scale, w, h)) return false;
        px.assign(size_t(w) * h * 4, 0);
        surface = cairo_image_surface_create_for_data(px.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
        cr = cairo_create(surface);
        cairo_scale(cr, scale, scale);
        return true;
    }
    ImagePtr finish() {
        cairo_destroy(cr);
        cr = nullptr;
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        surface = nullptr;
        unpremultiplyInPlace(px);
        return std::make_shared<Image>(w, h, std::move(px), scale);
    }
    ~Canvas() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

// ---- alerts and sheets ----

double textHeight(const std::string& text, const Font& font, double width) {
    if (text.empty()) return 0;
    std::lock_guard lock(pangotext::mutex());
    pangotext::LayoutRequest req;
    req.text = text;
    req.font = font;
    req.maxWidth = width;
    PangoLayout* l = pangotext::createLayout(nullptr, req);
    double h = pangotext::measureLayout(l, 0).size.height;
    g_object_unref(l);
    return h;
}

bool isDestructive(const AlertBase& a, int index) {
    if (auto* sheet = dynamic_cast<const ActionSheet*>(&a)) return sheet->destructiveButtonIndex == index;
    if (auto* ac = dynamic_cast<const AlertController*>(&a)) {
        const auto& acts = ac->actions();
        return index >= 0 && size_t(index) < acts.size() && acts[size_t(index)].style == AlertActionStyle::Destructive;
    }
    return false;
}

void drawButtonTitle(cairo_t* cr, Rect r, const std::string& title, bool bold, Color color) {
    TextBox box;
    box.rect = r;
    box.align = TextAlignment::Center;
    drawText(cr, box, title, nullptr, bold ? Font::boldSystem(17) : Font::system(17), color);
}

// The shade behind a button held down within the outline it is cut to.
void shadeHeld(cairo_t* cr, Rect button, Rect outline, double radius) {
    cairo_save(cr);
    roundedRect(cr, outline, radius);
    cairo_clip(cr);
    cairo_rectangle(cr, button.x(), button.y(), button.width(), button.height());
    setColor(cr, kHeldShade);
    cairo_fill(cr);
    cairo_restore(cr);
}

// held: the button a finger holds down (-1 for none).
void drawAlert(cairo_t* cr, const AlertBase& a, Size screen, int held) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0.4);
    cairo_paint(cr);
    const auto buttons = a.buttonTitles();
    const int cancel = a.cancelIndex();
    const Color separator{0.8, 0.8, 0.8, 1};
    if (a.alertKind() == AlertBase::Kind::Alert) {
        const double w = 270, pad = 16;
        const double titleH = textHeight(a.alertTitle(), Font::boldSystem(17), w - 2 * pad);
        const double msgH = textHeight(a.alertMessage(), Font::system(13), w - 2 * pad);
        const auto fields = a.alertTextFields();
        const bool sideBySide = buttons.size() == 2;
        const double buttonsH = buttons.empty() ? 0 : 44.0 * (sideBySide ? 1 : double(buttons.size()));
        const double fieldsH = 30.0 * double(fields.size());
        const double textH = pad + titleH + (msgH > 0 ? 4 + msgH : 0) + (fieldsH > 0 ? 8 + fieldsH : 0) + pad;
        const double h = textH + buttonsH;
        const double x = (screen.width - w) / 2, y = (screen.height - h) / 2;
        roundedRect(cr, {x, y, w, h}, 13);
        cairo_set_source_rgba(cr, 0.97, 0.97, 0.97, 1);
        cairo_fill(cr);
        double cy = y + pad;
        TextBox box;
        box.rect = {x + pad, cy, w - 2 * pad, titleH};
        box.numberOfLines = 0;
        box.align = TextAlignment::Center;
        drawText(cr, box, a.alertTitle(), nullptr, Font::boldSystem(17), Color::black());
        cy += titleH;
        if (msgH > 0) {
            box.rect = {x + pad, cy + 4, w - 2 * pad, msgH};
            drawText(cr, box, a.alertMessage(), nullptr, Font::system(13), Color::black());
            cy += 4 + msgH;
        }
        if (fieldsH > 0) cy += 8;
        for (size_t i = 0; i < fields.size(); ++i) {
            const auto& f = fields[i];
            cairo_rectangle(cr, x + pad, cy, w - 2 * pad, 26);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill_preserve(cr);
            setColor(cr, separator);
            cairo_set_line_width(cr, 0.5);
            cairo_stroke(cr);
            if (!f) {
                cy += 30;
                continue;
            }
            TextBox fb;
            fb.rect = {x + pad + 4, cy, w - 2 * pad - 8, 26};
            fb.mode = LineBreakMode::Clip;
            // The text stays inside its field; the first field takes the keys.
            cairo_save(cr);
            cairo_rectangle(cr, fb.rect.x(), fb.rect.y(), fb.rect.width(), fb.rect.height());
            cairo_clip(cr);
            if (i == 0) {
                drawEditedLine(cr, fb, *f, Font::system(13), Color::black(), f->placeholder, nullptr);
            } else {
                const bool empty = f->text().empty();
                drawText(cr, fb, empty ? f->placeholder : shownFieldText(*f), nullptr, Font::system(13),
                         empty ? kPlaceholderGrey : Color::black());
            }
            cairo_restore(cr);
            cy += 30;
        }
        const double by = y + textH;
        for (size_t i = 0; i < buttons.size(); ++i) {
            Rect r = sideBySide ? Rect{x + w / 2 * double(i), by, w / 2, 44} : Rect{x, by + 44.0 * double(i), w, 44};
            setColor(cr, separator);
            cairo_rectangle(cr, r.x(), r.y(), r.width(), 0.5);
            if (sideBySide && i == 1) cairo_rectangle(cr, r.x(), r.y(), 0.5, r.height());
            cairo_fill(cr);
            if (int(i) == held) shadeHeld(cr, r, {x, y, w, h}, 13);
            const bool destructive = isDestructive(a, int(i));
            drawButtonTitle(cr, r, buttons[i], int(i) == cancel, destructive ? Color::red() : kSystemBlue);
        }
        return;
    }
    // A sheet: the buttons stacked at the foot, the cancel button apart below them.
    const double margin = 8, rowH = 57;
    const double w = screen.width - 2 * margin;
    const double titleH = a.alertTitle().empty() ? 0 : textHeight(a.alertTitle(), Font::system(13), w - 32) + 28;
    int others = 0;
    for (size_t i = 0; i < buttons.size(); ++i) others += int(i) != cancel;
    const double groupH = titleH + rowH * others;
    const double cancelH = cancel >= 0 && size_t(cancel) < buttons.size() ? rowH + margin : 0;
    double y = screen.height - margin - cancelH - groupH;
    if (groupH > 0) {
        roundedRect(cr, {margin, y, w, groupH}, 13);
        cairo_set_source_rgba(cr, 0.97, 0.97, 0.97, 1);
        cairo_fill(cr);
    }
    if (titleH > 0) {
        TextBox box;
        box.rect = {margin + 16, y, w - 32, titleH};
        box.numberOfLines = 0;
        box.align = TextAlignment::Center;
        drawText(cr, box, a.alertTitle(), nullptr, Font::system(13), Color::gray());
    }
    double cy = y + titleH;
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (int(i) == cancel) continue;
        if (cy > y) {
            setColor(cr, separator);
            cairo_rectangle(cr, margin, cy, w, 0.5);
            cairo_fill(cr);
        }
        if (int(i) == held) shadeHeld(cr, {margin, cy, w, rowH}, {margin, y, w, groupH}, 13);
        drawButtonTitle(cr, {margin, cy, w, rowH}, buttons[i], false,
                        isDestructive(a, int(i)) ? Color::red() : kSystemBlue);
        cy += rowH;
    }
    if (cancelH > 0) {
        const double top = screen.height - margin - rowH;
        roundedRect(cr, {margin, top, w, rowH}, 13);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        if (cancel == held) shadeHeld(cr, {margin, top, w, rowH}, {margin, top, w, rowH}, 13);
        drawButtonTitle(cr, {margin, top, w, rowH}, buttons[size_t(cancel)], true, kSystemBlue);
    }
}

// An alert's box and the heights in it, by the same sums drawAlert draws with.
struct AlertBox {
    double x, y, w, pad, titleH, msgH, textH;
    bool sideBySide;
};
AlertBox alertBox(const AlertBase& a, Size screen) {
    const auto buttons = a.buttonTitles();
    AlertBox b{};
    b.w = 270, b.pad = 16;
    b.titleH = textHeight(a.alertTitle(), Font::boldSystem(17), b.w - 2 * b.pad);
    b.msgH = textHeight(a.alertMessage(), Font::system(13), b.w - 2 * b.pad);
    b.sideBySide = buttons.size() == 2;
    const double buttonsH = buttons.empty() ? 0 : 44.0 * (b.sideBySide ? 1 : double(buttons.size()));
    const double fieldsH = 30.0 * double(a.alertTextFields().size());
    b.textH = b.pad + b.titleH + (b.msgH > 0 ? 4 + b.msgH : 0) + (fieldsH > 0 ? 8 + fieldsH : 0) + b.pad;
    b.x = (screen.width - b.w) / 2, b.y = (screen.height - b.textH - buttonsH) / 2;
    return b;
}

// Where drawAlert puts each button, by index (the same sums as it draws).
std::vector<Rect> alertButtonRects(const AlertBase& a, Size screen) {
    const auto buttons = a.buttonTitles();
    const int cancel = a.cancelIndex();
    std::vector<Rect> out(buttons.size());
    if (a.alertKind() == AlertBase::Kind::Alert) {
        const AlertBox b = alertBox(a, screen);
        for (size_t i = 0; i < buttons.size(); ++i)
            out[i] = b.sideBySide ? Rect{b.x + b.w / 2 * double(i), b.y + b.textH, b.w / 2, 44}
                                  : Rect{b.x, b.y + b.textH + 44.0 * double(i), b.w, 44};
        return out;
    }
    const double margin = 8, rowH = 57;
    const double w = screen.width - 2 * margin;
    const double titleH = a.alertTitle().empty() ? 0 : textHeight(a.alertTitle(), Font::system(13), w - 32) + 28;
    int others = 0;
    for (size_t i = 0; i < buttons.size(); ++i) others += int(i) != cancel;
    const double groupH = titleH + rowH * others;
    const double cancelH = cancel >= 0 && size_t(cancel) < buttons.size() ? rowH + margin : 0;
    double cy = screen.height - margin - cancelH - groupH + titleH;
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (int(i) == cancel) continue;
        out[i] = {margin, cy, w, rowH};
        cy += rowH;
    }
    if (cancelH > 0) out[size_t(cancel)] = {margin, screen.height - margin - rowH, w, rowH};
    return out;
}

// The button of the alert in front that a finger holds down, as its touch
// would press it if lifted now (where it went down), or -1.
int heldAlertButton(const Window& window, const AlertBase& alert, Size size) {
    const auto touch = window.alertTouch();
    if (!touch || window.topAlert().get() != &alert) return -1;
    const int at = alertButtonAt(alert, size, touch->second);
    return at >= 0 && at == alertButtonAt(alert, size, touch->first) ? at : -1;
}

// How much of an alert going since `since` still shows: it fades out evenly
// over the window's going time.
double goingAlpha(double since) {
    const double f = (RunLoop::main().now() - since) / Window::kGoingSeconds;
    return std::clamp(1 - f, 0.0, 1.0);
}

// The window's tree over black, then the alerts and sheets on top.
void drawWindow(cairo_t* cr, Window& window, Size size) {
    if (!window.isHidden() && shownAlpha(window) >= 0.01) {
        Painter p{cr};
        cairo_save(cr);
        p.drawLayer(window);
        cairo_restore(cr);
    }
    // One going fades out under those still shown.
    for (const auto& [alert, since] : window.goingAlerts()) {
        cairo_push_group(cr);
        drawAlert(cr, *alert, size, -1);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, goingAlpha(since));
    }
    for (const auto& alert : window.shownAlerts())
        if (alert) drawAlert(cr, *alert, size, heldAlertButton(window, *alert, size));
}

// ---- what each view draws, frame to frame ----

// Whole pixels [x0, x1) x [y0, y1).
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    long long area() const { return empty() ? 0 : (long long)(x1 - x0) * (y1 - y0); }
    Box unite(const Box& o) const {
        if (empty()) return o;
        if (o.empty()) return *this;
        return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
    }
    Box intersect(const Box& o) const {
        Box r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
        return r.empty() ? Box{} : r;
    }
    bool operator==(const Box&) const = default;
};

// Folds values into one 64-bit key.
struct Hash {
    uint64_t h = 0x9E3779B97F4A7C15ull;
    void add(uint64_t v) {
        h ^= v;
        h *= 0xff51afd7ed558ccdull;
        h ^= h >> 33;
        h *= 0xc4ceb9fe1a85ec53ull;
        h ^= h >> 29;
    }
    void add(double d) {
        if (d == 0) d = 0;  // -0 draws as 0
        uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        add(u);
    }
    void add(bool b) { add(uint64_t(b ? 1 : 2)); }
    void add(int i) { add(uint64_t(int64_t(i))); }
    void add(const void* p) { add(uint64_t(reinterpret_cast<uintptr_t>(p))); }
    void add(std::string_view s) {
        add(uint64_t(std::hash<std::string_view>{}(s)));
        add(s.size());
    }
    void add(const std::string& s) { add(std::string_view(s)); }
    void add(const Color& c) {
        add(c.r), add(c.g), add(c.b), add(c.a);
    }
    void add(const std::optional<Color>& c) {
        add(c.has_value());
        if (c) add(*c);
    }
    void add(const Font& f) {
        add(f.family), add(f.size), add(f.bold);
    }
    void add(const std::optional<AttributedString>& a) {
        add(a.has_value());
        if (!a) return;
        add(a->text), add(a->lineSpacing), add(a->runs.size());
        for (const auto& r : a->runs) {
            add(r.location), add(r.length), add(r.font.has_value()), add(r.color);
            if (r.font) add(*r.font);
        }
    }
    void add(const Rect& r) { add(r.x()), add(r.y()), add(r.width()), add(r.height()); }
    // A picture by its serial: a new picture at an old address is still new.
    void add(const ImagePtr& img) { add(img ? img->serial() : uint64_t(0)); }
    void add(const Range& r) { add(r.location), add(r.length); }
};

// Everything the painter reads of v itself to draw its layer (not its
// placement, which the walk adds): read here again each frame, so no setter
// can forget to say its view changed.
uint64_t contentKey(const View& v) {
    Hash h;
    const Size size = shownBounds(v).size;
    h.add(size.width), h.add(size.height);
    h.add(shownBackgroundColor(v));
    h.add(v.cornerRadius()), h.add(v.borderWidth()), h.add(v.borderColor()), h.add(v.clipsToBounds());
    h.add(v.shapeLayers().size());
    for (const auto& s : v.shapeLayers()) {
        h.add(s.frame), h.add(s.path.size());
        for (Point p : s.path) h.add(p.x), h.add(p.y);
        h.add(s.closed), h.add(s.strokeColor), h.add(s.fillColor), h.add(s.lineWidth);
        h.add(s.dashPattern.size());
        for (double d : s.dashPattern) h.add(d);
        h.add(s.lineJoin), h.add(s.lineCap);
    }
    h.add(int(heldPart(v)));
    if (auto* button = dynamic_cast<const Button*>(&v)) {
        h.add(button->currentBackgroundImage());
    } else if (auto* iv = dynamic_cast<const ImageView*>(&v)) {
        h.add(iv->displayedImage()), h.add(int(iv->contentMode()));
    } else if (auto* l = dynamic_cast<const Label*>(&v)) {
        h.add(l->text()), h.add(l->attributedText()), h.add(l->font), h.add(l->textColor);
        h.add(l->highlighted), h.add(l->highlightedTextColor), h.add(l->numberOfLines);
        h.add(int(l->lineBreakMode)), h.add(int(l->textAlignment));
        h.add(l->adjustsFontSizeToFitWidth), h.add(l->minimumScaleFactor);
    } else if (auto* f = dynamic_cast<const TextField*>(&v)) {
        h.add(f->background), h.add(int(f->borderStyle));
        for (const auto& [shown, side] : {std::pair{f->isLeftViewShown(), f->leftView()},
                                          std::pair{f->isRightViewShown(), f->rightView()}}) {
            h.add(shown && side);
            if (shown && side) h.add(side->frame());
        }
        h.add(f->text()), h.add(f->secureTextEntry), h.add(f->textColor), h.add(f->attributedPlaceholder);
        h.add(f->placeholder), h.add(f->font), h.add(int(f->textAlignment));
        const bool clear = isClearButtonShown(*f);
        h.add(clear);
        if (clear) h.add(clearButtonRect(*f));
        const bool caret = f->isFirstResponder() && f->isEnabled();
        h.add(caret);
        if (caret) h.add(f->selectedRange()), h.add(f->lineShift());
    } else if (auto* t = dynamic_cast<const TextView*>(&v)) {
        const Point offset = shownBounds(*t).origin;
        h.add(offset.x), h.add(offset.y);
        const EdgeInsets in = t->textContainerInset;
        h.add(in.top), h.add(in.left), h.add(in.bottom), h.add(in.right);
        h.add(t->text()), h.add(t->attributedText), h.add(t->font), h.add(t->textColor);
        h.add(int(t->textAlignment));
        const bool caret = t->isFirstResponder() && !t->attributedText;
        h.add(caret), h.add(t->editable);
        if (caret) h.add(t->selectedRange());
    }
    return h.h;
}

// The alerts and sheets as drawAlert draws them.
uint64_t alertsKey(const Window& window) {
    Hash h;
    const auto going = window.goingAlerts();
    h.add(going.size());
    for (const auto& [a, since] : going)
        h.add(static_cast<const void*>(a.get())), h.add(int(std::lround(goingAlpha(since) * 255)));
    h.add(window.shownAlerts().size());
    for (const auto& a : window.shownAlerts()) {
        h.add(static_cast<const void*>(a.get()));
        if (!a) continue;
        h.add(int(a->alertKind())), h.add(a->alertTitle()), h.add(a->alertMessage()), h.add(a->cancelIndex());
        const auto buttons = a->buttonTitles();
        h.add(buttons.size());
        for (size_t i = 0; i < buttons.size(); ++i) h.add(buttons[i]), h.add(isDestructive(*a, int(i)));
        h.add(heldAlertButton(window, *a, window.bounds().size));
        for (const auto& f : a->alertTextFields()) {
            h.add(f != nullptr);
            if (f) h.add(f->text()), h.add(f->placeholder), h.add(f->secureTextEntry), h.add(f->selectedRange());
        }
    }
    return h.h;
}

// One view's drawing as the walk found it: everything its pixels depend on
// (placement, clip, alpha, what it shows, where) and the pixels it may touch.
// Equal states draw equal pixels whichever view draws them: a list that
// hands its rows to other cells draws nothing again.
struct DrawRecord {
    uint64_t state = 0;
    Box box;
    const View* view = nullptr;
    int requests = 0;  // the view's display requests
};

// Walks the tree as the painter draws it (the same views skipped, the same
// placement) and records each view it would draw.
struct DrawWalk {
    std::vector<DrawRecord>& out;
    // When set, gets where a band's edge must not pass: pictures (their
    // filtering is placed by what the draw covers) and translucent groups.
    std::vector<Box>* uncuttable = nullptr;

    // The pixels around r placed by m, with a pixel to spare for rounding.
    static Box deviceBox(const cairo_matrix_t& m, const Rect& r) {
        const double xs[2] = {r.minX(), r.maxX()}, ys[2] = {r.minY(), r.maxY()};
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (double x : xs)
            for (double y : ys) {
                double px = x, py = y;
                cairo_matrix_transform_point(&m, &px, &py);
                x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
            }
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return {};
        auto clampInt = [](double d) { return int(std::clamp(d, -1e8, 1e8)); };
        return {clampInt(std::floor(x0) - 1), clampInt(std::floor(y0) - 1), clampInt(std::ceil(x1) + 1),
                clampInt(std::ceil(y1) + 1)};
    }

    // Whether v itself draws anything (its subviews aside): a bare container,
    // such as a screen-wide layer holding a toast, puts no ink of its own.
    static bool drawsItself(const View& v) {
        if (auto bg = shownBackgroundColor(v); bg && !bg->isClear()) return true;
        if (v.borderWidth() > 0 && !v.borderColor().isClear()) return true;
        if (!v.shapeLayers().empty()) return true;
        if (auto* button = dynamic_cast<const Button*>(&v))
            return button->currentBackgroundImage() != nullptr || heldPart(v) == HeldPart::Shade;
        if (auto* iv = dynamic_cast<const ImageView*>(&v)) return iv->displayedImage() != nullptr;
        if (auto* l = dynamic_cast<const Label*>(&v)) return !l->text().empty() || l->attributedText();
        return dynamic_cast<const TextField*>(&v) || dynamic_cast<const TextView*>(&v);
    }

    // Where v's own drawing may put ink, in its layer space; unbounded when
    // only the clip bounds it (a text view's text runs on below its bounds).
    static Rect ownInk(const View& v, bool& unbounded) {
        const Size size = shownBounds(v).size;
        if (!drawsItself(v)) return {};
        Rect r{0, 0, size.width, size.height};
        if (v.clipsToBounds()) return r;
        if (dynamic_cast<const Button*>(&v)) {
        } else if (auto* iv = dynamic_cast<const ImageView*>(&v)) {
            if (auto img = iv->displayedImage()) r = unite(r, contentRect(iv->contentMode(), img->size(), size));
        } else if (auto* l = dynamic_cast<const Label*>(&v)) {
            r = unite(r, Painter::labelClip(*l, size));
        } else if (dynamic_cast<const TextView*>(&v)) {
            unbounded = true;
        }
        for (const auto& s : v.shapeLayers()) {
            if (s.path.empty()) continue;
            double x0 = s.path[0].x, y0 = s.path[0].y, x1 = x0, y1 = y0;
            for (Point p : s.path) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
            // A mitred corner reaches out up to five line widths (cairo's limit of 10).
            const double pad = std::abs(s.lineWidth) * (s.lineJoin == "round" || s.lineJoin == "bevel" ? 1 : 5) + 1;
            r = unite(r, Rect{s.frame.x() + x0 - pad, s.frame.y() + y0 - pad, x1 - x0 + 2 * pad, y1 - y0 + 2 * pad});
        }
        return r;
    }

    static bool showsPicture(const View& v) {
        // A held button's part is drawn through a group of its own.
        if (heldPart(v) != HeldPart::None) return true;
        if (auto* button = dynamic_cast<const Button*>(&v)) return button->currentBackgroundImage() != nullptr;
        if (auto* iv = dynamic_cast<const ImageView*>(&v)) return iv->displayedImage() != nullptr;
        if (auto* field = dynamic_cast<const TextField*>(&v)) return field->background != nullptr;
        return false;
    }

    static void addMatrix(Hash& h, const cairo_matrix_t& m) {
        h.add(m.xx), h.add(m.yx), h.add(m.xy), h.add(m.yy), h.add(m.x0), h.add(m.y0);
    }

    // v in its own layer space, placed on the canvas by m, within clip (the
    // pixels) shaped as clipShape says (the clipping ancestors' exact
    // outlines: a clip edge moving by a fraction of a pixel changes pixels),
    // inside the translucent ancestors that group says (a view drawn into
    // another group blends otherwise with what it overlaps); place is its
    // index among its siblings.
    void layer(const View& v, const cairo_matrix_t& m, const Box& clip, uint64_t clipShape, uint64_t group,
               uint64_t place) {
        const Rect shown = shownBounds(v);
        const Size size = shown.size;
        if (!std::isfinite(size.width) || !std::isfinite(size.height)) return;
        if (const double alpha = std::clamp(shownAlpha(v), 0.0, 1.0); alpha < 1) {
            Hash g;
            g.add(group), addMatrix(g, m), g.add(alpha), g.add(size.width), g.add(size.height), g.add(place);
            group = g.h;
        }
        bool unbounded = false;
        const Rect ink = ownInk(v, unbounded);
        const Box box = unbounded || !finiteRect(ink) ? clip : ink.isEmpty() ? Box{} : deviceBox(m, ink).intersect(clip);
        if (uncuttable) {
            if (shownAlpha(v) < 1) {
                const Rect e = Painter::extents(v);
                uncuttable->push_back(finiteRect(e) ? deviceBox(m, e).intersect(clip) : clip);
            }
            if (!box.empty() && showsPicture(v)) uncuttable->push_back(box);
        }
        if (!box.empty()) {
            Hash h;
            addMatrix(h, m);
            h.add(group), h.add(clipShape), h.add(contentKey(v)), h.add(ink), h.add(unbounded);
            h.add(box.x0), h.add(box.y0), h.add(box.x1), h.add(box.y1);
            out.push_back({h.h, box, &v, v.displayRequests()});
        }
        if (v.subviews().empty()) return;
        Box inner = clip;
        if (v.clipsToBounds()) {
            inner = deviceBox(m, Rect{0, 0, size.width, size.height}).intersect(clip);
            if (inner.empty()) return;  // nothing inside shows
            Hash c;
            c.add(clipShape), addMatrix(c, m), c.add(size.width), c.add(size.height), c.add(v.cornerRadius());
            clipShape = c.h;
        }
        cairo_matrix_t content = m;
        cairo_matrix_translate(&content, -shown.x(), -shown.y());
        const auto& subs = v.subviews();
        for (size_t i = 0; i < subs.size(); ++i)
            if (subs[i] && !Painter::skipSubview(v, *subs[i])) subview(*subs[i], content, inner, clipShape, group, i);
    }

    // As Painter::drawSubview places v in its superview.
    void subview(const View& v, const cairo_matrix_t& parent, const Box& clip, uint64_t clipShape, uint64_t group,
                 uint64_t place) {
        if (v.isHidden() || shownAlpha(v) < 0.01) return;
        const Size size = shownBounds(v).size;
        const Point c = shownCenter(v);
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;
        if (size.width <= 0 && size.height <= 0 && !v.clipsToBounds() && v.subviews().empty()) return;
        cairo_matrix_t m = parent;
        cairo_matrix_translate(&m, c.x, c.y);
        const AffineTransform t = shownTransform(v);
        if (!t.isIdentity()) {
            cairo_matrix_t tm;
            cairo_matrix_init(&tm, t.a, t.b, t.c, t.d, t.tx, t.ty);
            cairo_matrix_t check = tm;
            if (cairo_matrix_invert(&check) != CAIRO_STATUS_SUCCESS) return;
            cairo_matrix_multiply(&m, &tm, &m);
        }
        cairo_matrix_translate(&m, -size.width / 2, -size.height / 2);
        layer(v, m, clip, clipShape, group, place);
    }
};

// The damage as a few bands the whole width of the canvas. Cairo rasterises
// a shape cut by a clip's left or right side a little differently from the
// whole shape (its edges are split there), but not one cut at a top or
// bottom: bands keep every pixel as a whole render draws it. Bands closer
// than a few rows become one.
std::vector<Box> joinDamage(std::vector<Box> boxes, const Box& canvas, size_t most) {
    constexpr int kGapRows = 8;
    std::vector<Box> bands;
    for (Box& b : boxes) {
        b = b.intersect(canvas);
        if (!b.empty()) bands.push_back({canvas.x0, b.y0, canvas.x1, b.y1});
    }
    std::sort(bands.begin(), bands.end(), [](const Box& a, const Box& b) { return a.y0 < b.y0; });
    std::vector<Box> out;
    for (const Box& b : bands) {
        if (!out.empty() && b.y0 <= out.back().y1 + kGapRows) out.back().y1 = std::max(out.back().y1, b.y1);
        else out.push_back(b);
    }
    while (out.size() > most) {  // the two bands with the least between them become one
        size_t best = 0;
        for (size_t i = 1; i + 1 < out.size(); ++i)
            if (out[i + 1].y0 - out[i].y1 < out[best + 1].y0 - out[best].y1) best = i;
        out[best].y1 = out[best + 1].y1;
        out.erase(out.begin() + long(best) + 1);
    }
    return out;
}

// Rows where a screenshot splits into bands drawn side by side, from 0 to h:
// near even shares, each cut clear of what must be drawn whole. One band
// when alerts show or there is one core.
std::vector<int> screenshotBands(Window& window, double scale, int w, int h) {
    const unsigned cores = std::thread::hardware_concurrency();
    const int wanted = int(std::min(6u, std::max(1u, cores)));
    if (wanted < 2 || h < 64 || window.isHidden() || shownAlpha(window) < 0.01 || !window.shownAlerts().empty() ||
        !window.goingAlerts().empty())
        return {0, h};
    std::vector<DrawRecord> records;
    std::vector<Box> uncuttable;
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, scale, scale);
    DrawWalk{records, &uncuttable}.layer(window, m, Box{0, 0, w, h}, 0, 0, 0);
    // blocked[y]: a cut above row y would pass through a box.
    std::vector<int> crossing(size_t(h) + 1, 0);
    for (const Box& b : uncuttable) {
        const int from = std::max(1, b.y0 + 1), to = std::min(h, b.y1);
        if (from >= to) continue;
        ++crossing[size_t(from)];
        --crossing[size_t(to)];
    }
    std::vector<char> blocked(size_t(h) + 1, 0);
    for (int y = 1, n = 0; y <= h; ++y) blocked[size_t(y)] = (n += crossing[size_t(y)]) > 0;
    constexpr int kMinRows = 16;
    std::vector<int> cuts{0};
    for (int i = 1; i < wanted; ++i) {
        const int target = int(int64_t(h) * i / wanted);
        for (int d = 0; d < h / (2 * wanted); ++d) {
            const int found = !blocked[size_t(target - d)] ? target - d : !blocked[size_t(std::min(h, target + d))] ? target + d : -1;
            if (found < 0) continue;
            if (found - cuts.back() >= kMinRows && h - found >= kMinRows) cuts.push_back(found);
            break;
        }
    }
    cuts.push_back(h);
    return cuts;
}

}  // namespace

DrawnText drawnText(const Label& label) {
    const Size size = label.bounds().size;
    DrawnText out{label.font, {0, 0}, false};
    const AttributedString* a = label.attributedText() ? &*label.attributedText() : nullptr;
    if (label.text().empty() || !finiteRect(label.bounds())) return out;
    std::lock_guard lock(pangotext::mutex());
    const PlacedText placed = placeText(labelBox(label, size), label.text(), a, label.font);
    const pangotext::Metrics m = pangotext::measureLayout(placed.layout, placed.shown);
    out.font = placed.font;
    out.size = m.size;
    // An ellipsis, lines left out, or one unwrapped line running past the box.
    out.cut = pango_layout_is_ellipsized(placed.layout) || m.lineCount > placed.shown ||
              m.size.width > size.width + 0.01;
    g_object_unref(placed.layout);
    return out;
}

ImagePtr renderViewTree(const View& root, Size size, double scale) {
    Canvas canvas;
    if (!canvas.open(size, scale)) return nullptr;
    if (!root.isHidden() && shownAlpha(root) >= 0.01) {
        Painter p{canvas.cr};
        cairo_save(canvas.cr);
        p.drawLayer(root);
        cairo_restore(canvas.cr);
    }
    return canvas.finish();
}

namespace {

// The pixels [x0, x1) x [y0, y1) of the window drawn from black up, as a
// whole frame draws them (cr unscaled, in pixels).
void drawWindowPart(cairo_t* cr, Window& window, Size size, double scale, int x0, int y0, int x1, int y1) {
    cairo_save(cr);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, scale, scale);
    drawWindow(cr, window, size);
    cairo_restore(cr);
}

}  // namespace

ImagePtr renderWindow(Window& window, double scale) {
    window.layoutAll();
    if (!(scale > 0)) scale = Screen::scale();
    const Size size = window.bounds().size;
    Canvas canvas;
    if (!canvas.open(size, scale)) return nullptr;
    cairo_set_source_rgb(canvas.cr, 0, 0, 0);
    cairo_paint(canvas.cr);
    drawWindow(canvas.cr, window, size);
    return canvas.finish();
}

WindowPng writeWindowPng(Window& window, const std::string& path, double scale) {
    window.layoutAll();
    if (!(scale > 0)) scale = Screen::scale();
    const Size size = window.bounds().size;
    int w = 0, h = 0;
    if (!Canvas::pixelsFor(size, scale, w, h)) return WindowPng::NotDrawn;
    // Every pixel is painted (black first): nothing to clear.
    std::unique_ptr<uint8_t[]> px(new (std::nothrow) uint8_t[size_t(w) * size_t(h) * 4]);
    if (!px) return WindowPng::NotDrawn;
    prefaultForWriting(px.get(), size_t(w) * size_t(h) * 4);
    // Bands drawn side by side, each deflated as soon as it is drawn (the
    // rows made straight on the way). A band's edge never passes through a
    // picture or a translucent group, so the pixels are a whole render's.
    const std::vector<int> cuts = screenshotBands(window, scale, w, h);
    std::atomic<bool> drawn{true};
    auto draw = [&](int y0, int y1) {
        cairo_surface_t* surface = cairo_image_surface_create_for_data(px.get(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
        if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
            drawn = false;
            cairo_surface_destroy(surface);
            return;
        }
        drawingSideBySide = cuts.size() > 2;
        cairo_t* cr = cairo_create(surface);
        drawWindowPart(cr, window, size, scale, 0, y0, w, y1);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        drawingSideBySide = false;
    };
    const bool written = writePngRowsMadeInBands(path, w, h, px.get(), size_t(w) * 4, true, cuts, draw);
    if (!drawn) return WindowPng::NotDrawn;
    return written ? WindowPng::Written : WindowPng::NotWritten;
}

struct FrameRenderer::Kept {
    std::vector<uint8_t> px;    // cairo's premultiplied native ARGB, drawn into
    std::vector<uint8_t> rgba;  // straight RGBA, handed out
    int w = 0, h = 0;
    double scale = 0;
    bool whole = true;
    uint64_t alerts = 0;
    std::vector<DrawRecord> records;
    // The last frame's records by state: the first not yet matched, and
    // each one's next with the same state (-1: none).
    std::unordered_map<uint64_t, long> firstWithState;
    std::vector<long> nextWithState;
    std::unordered_map<const View*, int> requests;  // display requests by view
    std::vector<DrawRecord> walked;                 // this frame's, kept for its storage
    std::vector<std::pair<long, Box>> matched;      // this frame's matched: the old place, the box
    std::vector<Box> boxes;
    std::vector<PixelRect> damage;
};

FrameRenderer::FrameRenderer() : kept_(std::make_unique<Kept>()) {}
FrameRenderer::~FrameRenderer() = default;

const std::vector<PixelRect>& FrameRenderer::damage() const { return kept_->damage; }
const uint8_t* FrameRenderer::rgba() const { return kept_->rgba.empty() ? nullptr : kept_->rgba.data(); }
int FrameRenderer::pixelWidth() const { return kept_->w; }
int FrameRenderer::pixelHeight() const { return kept_->h; }
void FrameRenderer::invalidate() { kept_->whole = true; }

ImagePtr FrameRenderer::image() const {
    if (kept_->rgba.empty()) return nullptr;
    return std::make_shared<Image>(kept_->w, kept_->h, kept_->rgba, kept_->scale);
}

// The boxes where this frame's records differ from the last one's: a record
// with no equal in the last frame, one of the last frame's left over, one
// painted in another order than a record it overlaps, one whose view asked
// to be drawn again.
void FrameRenderer::diff(Kept& k) {
    k.matched.clear();
    long latest = -1;  // the latest old place matched so far
    size_t scans = 0;
    for (const DrawRecord& r : k.walked) {
        if (auto it = k.requests.find(r.view); it != k.requests.end() && it->second != r.requests)
            k.boxes.push_back(r.box);
        auto it = k.firstWithState.find(r.state);
        if (it == k.firstWithState.end()) {
            k.boxes.push_back(r.box);
            continue;
        }
        const long old = it->second;
        if (k.nextWithState[size_t(old)] >= 0) it->second = k.nextWithState[size_t(old)];
        else k.firstWithState.erase(it);
        k.records[size_t(old)].view = nullptr;  // matched
        if (old < latest) {
            // Painted before something it followed: only a record it overlaps matters.
            bool overlaps = false;
            for (auto m = k.matched.rbegin(); m != k.matched.rend() && !overlaps; ++m) {
                if (++scans > 100000) overlaps = true;
                else overlaps = m->first > old && !m->second.intersect(r.box).empty();
            }
            if (overlaps) k.boxes.push_back(r.box);
        }
        latest = std::max(latest, old);
        k.matched.push_back({old, r.box});
    }
    for (const DrawRecord& r : k.records)
        if (r.view) k.boxes.push_back(r.box);
}

bool FrameRenderer::update(Window& window, double scale) {
    Kept& k = *kept_;
    k.damage.clear();
    window.layoutAll();
    if (!(scale > 0)) scale = Screen::scale();
    const Size size = window.bounds().size;
    int w = 0, h = 0;
    if (!Canvas::pixelsFor(size, scale, w, h)) return false;
    if (w != k.w || h != k.h || scale != k.scale || k.px.empty()) {
        k.w = w, k.h = h, k.scale = scale;
        k.px.assign(size_t(w) * h * 4, 0);
        k.rgba.assign(size_t(w) * h * 4, 0);
        k.whole = true;
    }
    const Box canvas{0, 0, w, h};

    // This frame's records, then what differs from the last one's.
    k.walked.clear();
    if (!window.isHidden() && shownAlpha(window) >= 0.01) {
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, scale, scale);
        DrawWalk{k.walked}.layer(window, m, canvas, 0, 0, 0);
    }
    const uint64_t alerts = alertsKey(window);
    k.boxes.clear();
    if (k.whole || alerts != k.alerts) {
        k.boxes.push_back(canvas);
    } else {
        diff(k);
    }
    std::swap(k.records, k.walked);
    k.firstWithState.clear();
    k.nextWithState.assign(k.records.size(), -1);
    k.requests.clear();
    for (long i = long(k.records.size()) - 1; i >= 0; --i) {
        const DrawRecord& r = k.records[size_t(i)];
        auto [it, fresh] = k.firstWithState.try_emplace(r.state, i);
        if (!fresh) k.nextWithState[size_t(i)] = it->second, it->second = i;
        k.requests[r.view] = r.requests;
    }
    k.alerts = alerts;
    k.whole = false;

    const std::vector<Box> rects = joinDamage(std::move(k.boxes), canvas, kMaxDamageRects);
    k.boxes.clear();
    if (rects.empty()) return true;

    // Only the damage is drawn again, each rectangle from black up as a whole frame is.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(k.px.data(), CAIRO_FORMAT_ARGB32, w, h, w * 4);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        k.whole = true;
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    for (const Box& b : rects) drawWindowPart(cr, window, size, scale, b.x0, b.y0, b.x1, b.y1);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    for (const Box& b : rects) {
        for (int y = b.y0; y < b.y1; ++y) {
            const size_t row = (size_t(y) * size_t(w) + size_t(b.x0)) * 4;
            const uint8_t* in = k.px.data() + row;
            uint8_t* out = k.rgba.data() + row;
            straightFromPremultiplied(in, size_t(b.x1 - b.x0), out);
        }
        k.damage.push_back({b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0});
    }
    return true;
}

}  // namespace plat

namespace plat {

int alertButtonAt(const AlertBase& alert, Size screen, Point p) {
    auto rects = alertButtonRects(alert, screen);
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(p)) return int(i);
    return -1;
}

// Where drawAlert puts the text of the first field, the one taking the keys
// (the same sums as it draws).
static std::optional<Rect> alertFieldTextRect(const AlertBase& a, Size screen) {
    if (a.alertKind() != AlertBase::Kind::Alert || a.alertTextFields().empty()) return std::nullopt;
    const AlertBox b = alertBox(a, screen);
    const double cy = b.y + b.pad + b.titleH + (b.msgH > 0 ? 4 + b.msgH : 0) + 8;
    return Rect{b.x + b.pad + 4, cy, b.w - 2 * b.pad - 8, 26};
}

bool textgeom::tapAlertField(const AlertBase& alert, Size screen, Point p, double pressedAt) {
    const auto box = alertFieldTextRect(alert, screen);
    const auto fields = alert.alertTextFields();
    if (!box || !box->contains(p) || fields.empty() || !fields.front()) return false;
    TextField& f = *fields.front();
    const Font font = Font::system(13);
    const EditedLine line = editedLine(f, font, *box, TextAlignment::Left, f.lineShift());
    const TextSpot spot = spotAt(line.shown, font, 0, TextAlignment::Left, {p.x - line.originX, 1});
    // The last tap on an alert's field, for a second one.
    static struct {
        std::weak_ptr<TextField> field;
        double liftedAt = -1;
        Point at;
    } last;
    const double now = RunLoop::main().now();
    const bool second = last.field.lock().get() == &f && last.liftedAt >= 0 && pressedAt >= last.liftedAt &&
                        pressedAt - last.liftedAt < TapCount::kInterval &&
                        std::hypot(p.x - last.at.x, p.y - last.at.y) <= TapCount::kDistance;
    if (second) {
        last.liftedAt = -1;
        f.setSelectedRange(f.secureTextEntry ? Range{0, f.textLength()}
                                             : wordAround(f.text(), unitOfShownByte(f, line.shown, spot.under)));
    } else {
        last = {fields.front(), now, p};
        f.setSelectedRange({unitOfShownByte(f, line.shown, spot.boundary), 0});
    }
    return true;
}
}  // namespace plat
