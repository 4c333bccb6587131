#!/usr/bin/env python3
"""Draws the welcome pages and the about picture into resources/images/.

Run once by hand when one of them changes; the PNG files are kept in the tree.
These pictures carry words, so unlike the other drawing scripts this one lays
its text out with Pango and paints with cairo (the libraries the program
itself draws with, called through ctypes; fonts-noto-cjk gives the glyphs).
"""
import ctypes
import math
import os

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")

cairo = ctypes.CDLL("libcairo.so.2")
pango = ctypes.CDLL("libpango-1.0.so.0")
pangocairo = ctypes.CDLL("libpangocairo-1.0.so.0")
gobject = ctypes.CDLL("libgobject-2.0.so.0")

P = ctypes.c_void_p
D = ctypes.c_double
for name, res, args in [
    ("cairo_image_surface_create", P, [ctypes.c_int, ctypes.c_int, ctypes.c_int]),
    ("cairo_create", P, [P]),
    ("cairo_destroy", None, [P]),
    ("cairo_surface_destroy", None, [P]),
    ("cairo_surface_write_to_png", ctypes.c_int, [P, ctypes.c_char_p]),
    ("cairo_set_source_rgba", None, [P, D, D, D, D]),
    ("cairo_set_source", None, [P, P]),
    ("cairo_pattern_create_linear", P, [D, D, D, D]),
    ("cairo_pattern_create_radial", P, [D, D, D, D, D, D]),
    ("cairo_pattern_add_color_stop_rgba", None, [P, D, D, D, D, D]),
    ("cairo_pattern_destroy", None, [P]),
    ("cairo_rectangle", None, [P, D, D, D, D]),
    ("cairo_arc", None, [P, D, D, D, D, D]),
    ("cairo_arc_negative", None, [P, D, D, D, D, D]),
    ("cairo_move_to", None, [P, D, D]),
    ("cairo_line_to", None, [P, D, D]),
    ("cairo_curve_to", None, [P, D, D, D, D, D, D]),
    ("cairo_close_path", None, [P]),
    ("cairo_new_path", None, [P]),
    ("cairo_new_sub_path", None, [P]),
    ("cairo_fill", None, [P]),
    ("cairo_fill_preserve", None, [P]),
    ("cairo_stroke", None, [P]),
    ("cairo_set_line_width", None, [P, D]),
    ("cairo_set_line_cap", None, [P, ctypes.c_int]),
    ("cairo_set_line_join", None, [P, ctypes.c_int]),
    ("cairo_save", None, [P]),
    ("cairo_restore", None, [P]),
    ("cairo_translate", None, [P, D, D]),
    ("cairo_scale", None, [P, D, D]),
    ("cairo_rotate", None, [P, D]),
    ("cairo_clip", None, [P]),
    ("cairo_set_dash", None, [P, ctypes.POINTER(D), ctypes.c_int, D]),
]:
    f = getattr(cairo, name)
    f.restype = res
    f.argtypes = args
for lib, name, res, args in [
    (pangocairo, "pango_cairo_create_layout", P, [P]),
    (pangocairo, "pango_cairo_show_layout", None, [P, P]),
    (pango, "pango_layout_set_markup", None, [P, ctypes.c_char_p, ctypes.c_int]),
    (pango, "pango_layout_set_width", None, [P, ctypes.c_int]),
    (pango, "pango_layout_set_alignment", None, [P, ctypes.c_int]),
    (pango, "pango_layout_set_spacing", None, [P, ctypes.c_int]),
    (pango, "pango_layout_set_font_description", None, [P, P]),
    (pango, "pango_layout_get_pixel_size", None, [P, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]),
    (pango, "pango_font_description_from_string", P, [ctypes.c_char_p]),
    (pango, "pango_font_description_free", None, [P]),
    (gobject, "g_object_unref", None, [P]),
]:
    f = getattr(lib, name)
    f.restype = res
    f.argtypes = args

PANGO_SCALE = 1024
ALIGN_LEFT, ALIGN_CENTER = 0, 1
FONT = "Noto Sans CJK SC"


def hexrgb(h, a=1.0):
    return (int(h[0:2], 16) / 255, int(h[2:4], 16) / 255, int(h[4:6], 16) / 255, a)


class Picture:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.surface = cairo.cairo_image_surface_create(0, w, h)  # ARGB32
        self.cr = cairo.cairo_create(self.surface)

    def save(self, name):
        cairo.cairo_surface_write_to_png(self.surface, os.path.join(OUT, name).encode())
        cairo.cairo_destroy(self.cr)
        cairo.cairo_surface_destroy(self.surface)

    def color(self, c):
        cairo.cairo_set_source_rgba(self.cr, *c)

    def vertical(self, y0, y1, stops):
        pat = cairo.cairo_pattern_create_linear(0, y0, 0, y1)
        for at, c in stops:
            cairo.cairo_pattern_add_color_stop_rgba(pat, at, *c)
        cairo.cairo_set_source(self.cr, pat)
        cairo.cairo_pattern_destroy(pat)

    def rect(self, x, y, w, h, c=None):
        cairo.cairo_rectangle(self.cr, x, y, w, h)
        if c:
            self.color(c)
        cairo.cairo_fill(self.cr)

    def round_rect_path(self, x, y, w, h, r):
        cr = self.cr
        cairo.cairo_new_sub_path(cr)
        cairo.cairo_arc(cr, x + w - r, y + r, r, -math.pi / 2, 0)
        cairo.cairo_arc(cr, x + w - r, y + h - r, r, 0, math.pi / 2)
        cairo.cairo_arc(cr, x + r, y + h - r, r, math.pi / 2, math.pi)
        cairo.cairo_arc(cr, x + r, y + r, r, math.pi, 3 * math.pi / 2)
        cairo.cairo_close_path(cr)

    def round_rect(self, x, y, w, h, r, c):
        self.round_rect_path(x, y, w, h, r)
        self.color(c)
        cairo.cairo_fill(self.cr)

    def circle(self, cx, cy, r, c):
        cairo.cairo_new_sub_path(self.cr)
        cairo.cairo_arc(self.cr, cx, cy, r, 0, 2 * math.pi)
        self.color(c)
        cairo.cairo_fill(self.cr)

    def ring(self, cx, cy, r, width, c):
        cairo.cairo_new_path(self.cr)
        cairo.cairo_arc(self.cr, cx, cy, r, 0, 2 * math.pi)
        cairo.cairo_set_line_width(self.cr, width)
        self.color(c)
        cairo.cairo_stroke(self.cr)

    def poly(self, pts, c):
        cairo.cairo_new_path(self.cr)
        cairo.cairo_move_to(self.cr, *pts[0])
        for p in pts[1:]:
            cairo.cairo_line_to(self.cr, *p)
        cairo.cairo_close_path(self.cr)
        self.color(c)
        cairo.cairo_fill(self.cr)

    def line(self, pts, width, c, dash=None):
        cr = self.cr
        cairo.cairo_new_path(cr)
        cairo.cairo_move_to(cr, *pts[0])
        for p in pts[1:]:
            cairo.cairo_line_to(cr, *p)
        cairo.cairo_set_line_width(cr, width)
        cairo.cairo_set_line_cap(cr, 1)
        cairo.cairo_set_line_join(cr, 1)
        if dash:
            arr = (D * len(dash))(*dash)
            cairo.cairo_set_dash(cr, arr, len(dash), 0)
        self.color(c)
        cairo.cairo_stroke(cr)
        cairo.cairo_set_dash(cr, None, 0, 0)

    def curve(self, start, c1, c2, end, width, c, dash=None):
        cr = self.cr
        cairo.cairo_new_path(cr)
        cairo.cairo_move_to(cr, *start)
        cairo.cairo_curve_to(cr, *c1, *c2, *end)
        cairo.cairo_set_line_width(cr, width)
        cairo.cairo_set_line_cap(cr, 1)
        if dash:
            arr = (D * len(dash))(*dash)
            cairo.cairo_set_dash(cr, arr, len(dash), 0)
        self.color(c)
        cairo.cairo_stroke(cr)
        cairo.cairo_set_dash(cr, None, 0, 0)

    def text(self, markup, x, y, width, size, c, align=ALIGN_CENTER, weight="", spacing=0):
        """Lays markup out within width from (x, y); returns its height."""
        cr = self.cr
        layout = pangocairo.pango_cairo_create_layout(cr)
        desc = pango.pango_font_description_from_string(f"{FONT} {weight} {size}px".encode())
        pango.pango_layout_set_font_description(layout, desc)
        pango.pango_font_description_free(desc)
        pango.pango_layout_set_width(layout, int(width * PANGO_SCALE))
        pango.pango_layout_set_alignment(layout, align)
        if spacing:
            pango.pango_layout_set_spacing(layout, int(spacing * PANGO_SCALE))
        pango.pango_layout_set_markup(layout, markup.encode(), -1)
        tw, th = ctypes.c_int(), ctypes.c_int()
        pango.pango_layout_get_pixel_size(layout, ctypes.byref(tw), ctypes.byref(th))
        self.color(c)
        cairo.cairo_move_to(cr, x, y)
        pangocairo.pango_cairo_show_layout(cr, layout)
        gobject.g_object_unref(layout)
        return th.value


WHITE = (1, 1, 1, 1)


def pin(p, cx, cy, r, body, hole=WHITE):
    """A map pin whose round head has its centre at (cx, cy)."""
    cr = p.cr
    cairo.cairo_new_path(cr)
    cairo.cairo_arc(cr, cx, cy, r, math.pi * 0.78, math.pi * 2.22)
    cairo.cairo_line_to(cr, cx, cy + r * 2.1)
    cairo.cairo_close_path(cr)
    p.color(body)
    cairo.cairo_fill(cr)
    p.circle(cx, cy, r * 0.42, hole)


def person(p, cx, cy, r, c):
    """A head and shoulders, r the head's radius."""
    p.circle(cx, cy, r, c)
    cr = p.cr
    cairo.cairo_new_path(cr)
    cairo.cairo_arc(cr, cx, cy + r * 3.1, r * 1.9, math.pi, 2 * math.pi)
    cairo.cairo_close_path(cr)
    p.color(c)
    cairo.cairo_fill(cr)


def cloud(p, cx, cy, s, c):
    p.circle(cx - s * 0.9, cy + s * 0.15, s * 0.55, c)
    p.circle(cx, cy - s * 0.2, s * 0.8, c)
    p.circle(cx + s * 0.9, cy + s * 0.1, s * 0.6, c)
    p.round_rect(cx - s * 1.45, cy, s * 2.95, s * 0.7, s * 0.35, c)


def star(p, cx, cy, ro, c):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = ro if i % 2 == 0 else ro * 0.45
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    p.poly(pts, c)


# ---- the four welcome pages ------------------------------------------------

PAGES = [
    {
        "top": "1fa2ff", "bottom": "12d8fa",
        "title": "遇见当地的小9",
        "lines": "世界各地的当地人，带你走进\n只有本地人才知道的风景",
    },
    {
        "top": "ff8c42", "bottom": "ffc15e",
        "title": "预订、支付，一步到位",
        "lines": "按天预订陪游、包车与接送机\n支付宝、微信支付，行程一目了然",
    },
    {
        "top": "34c08b", "bottom": "8ee4af",
        "title": "出发前后，随时聊",
        "lines": "文字、语音、图片和位置\n与你的小9说走就走",
    },
    {
        "top": "7b61ff", "bottom": "b69cff",
        "title": "成为小9，分享你的城市",
        "lines": "把熟悉的街巷讲给远道而来的人\n在云途星球轻松接单",
    },
]


def scenery(p, page, cx, cy, u):
    """The page's picture, centred at (cx, cy); u is one point in pixels."""
    soft = (1, 1, 1, 0.22)
    p.circle(cx, cy, 118 * u, soft)
    p.circle(cx, cy, 92 * u, (1, 1, 1, 0.9))
    if page == 0:
        # A globe with its meridians and pins where the guides are.
        blue = hexrgb("1fa2ff")
        p.circle(cx, cy, 72 * u, hexrgb("d6f0ff"))
        cr = p.cr
        cairo.cairo_save(cr)
        cairo.cairo_new_path(cr)
        cairo.cairo_arc(cr, cx, cy, 72 * u, 0, 2 * math.pi)
        cairo.cairo_clip(cr)
        for lat in (-40, -15, 15, 40):
            p.line([(cx - 80 * u, cy + lat * u), (cx + 80 * u, cy + lat * u)], 2 * u, hexrgb("9fd6ff"))
        for k in (0.35, 0.75):
            cairo.cairo_save(cr)
            cairo.cairo_translate(cr, cx, cy)
            cairo.cairo_scale(cr, k, 1)
            cairo.cairo_new_path(cr)
            cairo.cairo_arc(cr, 0, 0, 72 * u, 0, 2 * math.pi)
            cairo.cairo_restore(cr)
            cairo.cairo_set_line_width(cr, 2 * u)
            p.color(hexrgb("9fd6ff"))
            cairo.cairo_stroke(cr)
        p.line([(cx, cy - 80 * u), (cx, cy + 80 * u)], 2 * u, hexrgb("9fd6ff"))
        # Land.
        p.poly([(cx - 50 * u, cy - 30 * u), (cx - 10 * u, cy - 48 * u), (cx + 5 * u, cy - 20 * u),
                (cx - 18 * u, cy + 5 * u), (cx - 45 * u, cy)], hexrgb("7fd18b"))
        p.poly([(cx + 15 * u, cy + 10 * u), (cx + 55 * u, cy - 5 * u), (cx + 62 * u, cy + 30 * u),
                (cx + 30 * u, cy + 52 * u)], hexrgb("7fd18b"))
        cairo.cairo_restore(cr)
        p.ring(cx, cy, 72 * u, 3 * u, blue)
        p.curve((cx - 38 * u, cy - 40 * u), (cx - 10 * u, cy - 90 * u), (cx + 40 * u, cy - 60 * u),
                (cx + 42 * u, cy + 2 * u), 2.5 * u, hexrgb("ff8c42"), dash=[6 * u, 6 * u])
        pin(p, cx - 38 * u, cy - 52 * u, 13 * u, hexrgb("ff5a5f"))
        pin(p, cx + 42 * u, cy - 12 * u, 13 * u, hexrgb("ff8c42"))
        person(p, cx + 40 * u, cy + 48 * u, 9 * u, hexrgb("1f7adf"))
    elif page == 1:
        # A phone with a booking on it, a calendar and a coin.
        p.round_rect(cx - 44 * u, cy - 72 * u, 88 * u, 144 * u, 14 * u, hexrgb("3a3f4b"))
        p.round_rect(cx - 38 * u, cy - 62 * u, 76 * u, 124 * u, 6 * u, WHITE)
        p.round_rect(cx - 32 * u, cy - 54 * u, 64 * u, 26 * u, 4 * u, hexrgb("ffe2c7"))
        pin(p, cx - 20 * u, cy - 45 * u, 6 * u, hexrgb("ff8c42"), hexrgb("ffe2c7"))
        p.line([(cx - 8 * u, cy - 46 * u), (cx + 24 * u, cy - 46 * u)], 3 * u, hexrgb("ff8c42"))
        p.line([(cx - 8 * u, cy - 37 * u), (cx + 14 * u, cy - 37 * u)], 3 * u, hexrgb("ffb27a"))
        for r in range(3):
            for k in range(4):
                x = cx - 28 * u + k * 16 * u
                y = cy - 18 * u + r * 16 * u
                fill = hexrgb("ff8c42") if (r, k) in ((1, 1), (1, 2)) else hexrgb("eeeeee")
                p.round_rect(x, y, 12 * u, 12 * u, 2 * u, fill)
        p.round_rect(cx - 30 * u, cy + 38 * u, 60 * u, 16 * u, 8 * u, hexrgb("ff8c42"))
        p.text("立即预订", cx - 30 * u, cy + 38.5 * u, 60 * u, 10 * u, WHITE, weight="Bold")
        p.circle(cx + 58 * u, cy + 40 * u, 22 * u, hexrgb("ffc15e"))
        p.ring(cx + 58 * u, cy + 40 * u, 17 * u, 2.5 * u, hexrgb("ff9f1c"))
        p.text("￥", cx + 36 * u, cy + 27 * u, 44 * u, 20 * u, hexrgb("ff7a00"), weight="Bold")
    elif page == 2:
        # Two chat bubbles, a voice wave and a shared place.
        green, deep = hexrgb("34c08b"), hexrgb("1f9e6e")
        p.round_rect(cx - 70 * u, cy - 58 * u, 96 * u, 46 * u, 16 * u, hexrgb("e6f7ef"))
        p.poly([(cx - 52 * u, cy - 14 * u), (cx - 40 * u, cy - 14 * u), (cx - 58 * u, cy + 2 * u)], hexrgb("e6f7ef"))
        for k, w in enumerate((52, 38)):
            p.line([(cx - 56 * u, cy - 44 * u + k * 14 * u), (cx - 56 * u + w * u, cy - 44 * u + k * 14 * u)],
                   5 * u, deep)
        p.round_rect(cx - 18 * u, cy - 2 * u, 90 * u, 42 * u, 16 * u, green)
        p.poly([(cx + 50 * u, cy + 38 * u), (cx + 62 * u, cy + 38 * u), (cx + 68 * u, cy + 54 * u)], green)
        for k, hgt in enumerate((8, 16, 24, 14, 20, 10)):
            x = cx - 4 * u + k * 11 * u
            p.line([(x, cy + 19 * u - hgt / 2 * u), (x, cy + 19 * u + hgt / 2 * u)], 4 * u, WHITE)
        p.round_rect(cx - 64 * u, cy + 20 * u, 40 * u, 40 * u, 8 * u, hexrgb("d6f0ff"))
        p.line([(cx - 60 * u, cy + 48 * u), (cx - 44 * u, cy + 32 * u), (cx - 28 * u, cy + 44 * u)], 3 * u,
               hexrgb("9fd6ff"))
        pin(p, cx - 44 * u, cy + 30 * u, 8 * u, hexrgb("ff5a5f"), hexrgb("d6f0ff"))
    else:
        # A guide with a flag in front of a skyline.
        violet = hexrgb("7b61ff")
        base = cy + 58 * u
        for x, w, hgt in ((-70, 22, 50), (-46, 18, 78), (-26, 26, 60), (2, 20, 96), (24, 24, 66), (50, 20, 84)):
            p.rect(cx + x * u, base - hgt * u, w * u, hgt * u, hexrgb("d9d1ff"))
            for wy in range(int(hgt // 14) - 1):
                p.rect(cx + (x + w / 2 - 3) * u, base - (hgt - 10 - wy * 14) * u, 6 * u, 6 * u, hexrgb("f1edff"))
        p.rect(cx - 78 * u, base, 156 * u, 4 * u, hexrgb("b69cff"))
        person(p, cx - 6 * u, cy - 6 * u, 16 * u, violet)
        p.line([(cx + 24 * u, cy - 60 * u), (cx + 24 * u, cy + 30 * u)], 4 * u, hexrgb("3a3f4b"))
        p.poly([(cx + 26 * u, cy - 60 * u), (cx + 66 * u, cy - 50 * u), (cx + 26 * u, cy - 38 * u)], hexrgb("ff5a5f"))
        star(p, cx + 40 * u, cy - 50 * u, 6 * u, WHITE)


def welcome(page, w, h, name):
    p = Picture(w, h)
    u = w / 320.0
    d = PAGES[page]
    p.vertical(0, h, [(0, hexrgb(d["top"])), (1, hexrgb(d["bottom"]))])
    cairo.cairo_rectangle(p.cr, 0, 0, w, h)
    cairo.cairo_fill(p.cr)
    # A little weather of the page's own.
    cloud(p, w * 0.3, h * 0.15, 18 * u, (1, 1, 1, 0.35))
    cloud(p, w * 0.82, h * 0.2, 13 * u, (1, 1, 1, 0.28))
    for sx, sy in ((0.12, 0.3), (0.88, 0.36), (0.7, 0.08)):
        star(p, w * sx, h * sy, 4 * u, (1, 1, 1, 0.5))
    # The brand, small, at the top left (the skip button is at the top right).
    p.text("<b>云途星球</b>", 18 * u, 30 * u, 120 * u, 15 * u, (1, 1, 1, 0.95), align=ALIGN_LEFT)
    # The picture and the words; the bottom 110 points stay clear for the
    # page dots and the last page's button.
    short = h / u < 500
    k = 0.82 if short else 1.0
    cy = h * (0.31 if short else 0.37)
    scenery(p, page, w / 2, cy, u * k)
    ty = cy + 118 * k * u + (12 if short else 26) * u
    th = p.text(d["title"], 0, ty, w, 24 * u, WHITE, weight="Bold")
    p.text(d["lines"], 20 * u, ty + th + 10 * u, w - 40 * u, 14.5 * u, (1, 1, 1, 0.92),
           spacing=4 * u)
    p.save(name)


# ---- the about picture -------------------------------------------------------

def about(name):
    # 300 x 420 points, drawn at 2x; shown centred and unscaled on the page.
    u = 2
    w, h = 300 * u, 420 * u
    p = Picture(w, h)
    p.round_rect(0, 0, w, h, 10 * u, WHITE)
    p.vertical(0, 150 * u, [(0, hexrgb("1f84df")), (1, hexrgb("4fb3ff"))])
    p.round_rect_path(0, 0, w, 150 * u, 10 * u)
    cairo.cairo_fill(p.cr)
    p.vertical(0, 150 * u, [(0, hexrgb("1f84df")), (1, hexrgb("4fb3ff"))])
    cairo.cairo_rectangle(p.cr, 0, 130 * u, w, 20 * u)
    cairo.cairo_fill(p.cr)
    cloud(p, 60 * u, 40 * u, 12 * u, (1, 1, 1, 0.3))
    cloud(p, 245 * u, 62 * u, 9 * u, (1, 1, 1, 0.25))
    # The mark: a pin in a ring, as the load-failed picture has it.
    p.circle(w / 2, 72 * u, 38 * u, WHITE)
    p.ring(w / 2, 72 * u, 30 * u, 3 * u, hexrgb("1f84df"))
    pin(p, w / 2, 66 * u, 13 * u, hexrgb("1f84df"))
    p.text("云途星球", 0, 116 * u, w, 19 * u, WHITE, weight="Bold")
    dark, grey = hexrgb("333333"), hexrgb("888888")
    y = 166 * u
    y += p.text("让出境自由行，有当地人陪伴", 0, y, w, 15 * u, hexrgb("1f84df"), weight="Bold") + 12 * u
    body = ("云途星球是一个旅行服务平台。在这里，出境自由行的旅行者可以找到世界各地的“小9”，"
            "说出自己的需求与喜好，在当地人的带领下体验地道的当地生活；"
            "身在海外的华人也能成为小9，用熟悉的城市帮助远道而来的同胞。")
    y += p.text(body, 20 * u, y, w - 40 * u, 12.5 * u, dark, align=ALIGN_LEFT, spacing=3 * u) + 14 * u
    p.line([(20 * u, y), (w - 20 * u, y)], 1 * u, hexrgb("e5e5e5"))
    y += 14 * u
    for label, value in (("找小9", "陪游 · 包车 · 接送机"), ("当小9", "分享你的城市 · 轻松接单")):
        p.text(label, 20 * u, y, 90 * u, 12.5 * u, grey, align=ALIGN_LEFT)
        p.text(value, 90 * u, y, w - 110 * u, 12.5 * u, dark, align=ALIGN_LEFT)
        y += 24 * u
    p.text("云途星球 · 用心陪你看世界", 0, h - 26 * u, w, 11 * u, hexrgb("aaaaaa"))
    p.save(name)


def main():
    for i in range(4):
        welcome(i, 640, 960, f"welcome4s{i + 1}@2x.png")
        welcome(i, 640, 1136, f"welcome5s{i + 1}@2x.png")
    about("aboutus@2x.png")


if __name__ == "__main__":
    main()
