#!/usr/bin/env python3
"""Draws the application's small icon images into resources/images/.

Run once by hand when an icon changes; the PNG files are kept in the tree.
Plain Python (zlib only): each pixel is the 4x4-supersampled coverage of
simple shapes, so the output is the same on every machine.
"""
import math
import os
import struct
import sys
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")
SS = 4  # samples per pixel side


def write_png(path, w, h, pixels):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw.extend(pixels[y * w + x])

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


class Canvas:
    """Points in a unit square space scaled to pixels; layers drawn source-over."""

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.px = [(0.0, 0.0, 0.0, 0.0)] * (w * h)  # premultiplied floats

    def fill(self, inside, color):
        self._cover(inside, lambda i, cov: self._over(i, color, cov))

    def erase(self, inside):
        """Clears what lies under the shape, so holes stay transparent."""
        def clear(i, cov):
            self.px[i] = tuple(v * (1 - cov) for v in self.px[i])
        self._cover(inside, clear)

    def gradient(self, top, bottom):
        """A vertical blend over the whole canvas (exact, no sampling)."""
        for y in range(self.h):
            t = y / max(1, self.h - 1)
            color = tuple(a + (b - a) * t for a, b in zip(top, bottom))
            for x in range(self.w):
                self._over(y * self.w + x, color, 1.0)

    def _over(self, i, color, cov):
        r, g, b, a = color
        ca = a * cov
        pr, pg, pb, pa = self.px[i]
        k = 1 - ca
        self.px[i] = (r * ca + pr * k, g * ca + pg * k, b * ca + pb * k, ca + pa * k)

    def _cover(self, inside, apply):
        # Shapes carry their bounding box; only pixels inside it are sampled.
        x0, y0, x1, y1 = getattr(inside, "box", (0, 0, self.w, self.h))
        xs = range(max(0, int(math.floor(x0)) - 1), min(self.w, int(math.ceil(x1)) + 1))
        ys = range(max(0, int(math.floor(y0)) - 1), min(self.h, int(math.ceil(y1)) + 1))
        for y in ys:
            for x in xs:
                n = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            n += 1
                if n:
                    apply(y * self.w + x, n / (SS * SS))

    def save(self, name):
        out = []
        for r, g, b, a in self.px:
            if a <= 0:
                out.append((0, 0, 0, 0))
            else:
                out.append(tuple(int(round(min(1, v / a) * 255)) for v in (r, g, b)) + (int(round(a * 255)),))
        write_png(os.path.join(OUT, name), self.w, self.h, out)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy or 1)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def boxed(inside, x0, y0, x1, y1):
    inside.box = (x0, y0, x1, y1)
    return inside


def stroke(points, width):
    segs = list(zip(points, points[1:]))
    xs, ys, h = [p[0] for p in points], [p[1] for p in points], width / 2
    return boxed(lambda x, y: any(seg_dist(x, y, *a, *b) <= h for a, b in segs),
                 min(xs) - h, min(ys) - h, max(xs) + h, max(ys) + h)


def circle(cx, cy, r):
    return boxed(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, cx - r, cy - r, cx + r, cy + r)


def ellipse(cx, cy, rx, ry):
    return boxed(lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1, cx - rx, cy - ry, cx + rx, cy + ry)


def ring(cx, cy, r, width, start=0.0, end=2 * math.pi):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        ang = math.atan2(y - cy, x - cx) % (2 * math.pi)
        return start <= ang <= end if start <= end else (ang >= start or ang <= end)
    o = r + width / 2
    return boxed(inside, cx - o, cy - o, cx + o, cy + o)


def polygon(points):
    def inside(x, y):
        c = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return boxed(inside, min(xs), min(ys), max(xs), max(ys))


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return boxed(inside, x0, y0, x1, y1)


def union(*shapes):
    boxes = [s.box for s in shapes]
    return boxed(lambda x, y: any(s(x, y) for s in shapes), min(b[0] for b in boxes), min(b[1] for b in boxes),
                 max(b[2] for b in boxes), max(b[3] for b in boxes))


def clip(shape, x0, y0, x1, y1):
    """The part of shape inside the rectangle."""
    b = shape.box
    return boxed(lambda x, y: x0 <= x <= x1 and y0 <= y <= y1 and shape(x, y),
                 max(b[0], x0), max(b[1], y0), min(b[2], x1), min(b[3], y1))


def rgb(r, g, b, a=1.0):
    return (r / 255, g / 255, b / 255, a)


def star_points(cx, cy, ro, ri):
    pts = []
    for i in range(10):
        ang = -math.pi / 2 + i * math.pi / 5
        r = ro if i % 2 == 0 else ri
        pts.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
    return pts


def back_chevron(scale):
    c = Canvas(12 * scale, 21 * scale)
    s = scale
    c.fill(stroke([(10 * s, 1.5 * s), (2 * s, 10.5 * s), (10 * s, 19.5 * s)], 2 * s), rgb(90, 90, 90))
    c.save("icon_fhano(1)@2x.png" if scale == 2 else "icon_fhano(1).png")


def refresh(scale):
    s = scale
    c = Canvas(22 * s, 22 * s)
    c.fill(ring(11 * s, 11 * s, 7.5 * s, 2 * s, math.radians(300), math.radians(240)), rgb(120, 120, 120))
    # Arrow head at the open end of the arc.
    ax, ay = 11 * s + 7.5 * s * math.cos(math.radians(300)), 11 * s + 7.5 * s * math.sin(math.radians(300))
    c.fill(polygon([(ax - 4 * s, ay - 3.5 * s), (ax + 3.5 * s, ay - 1 * s), (ax - 1.5 * s, ay + 4 * s)]),
           rgb(120, 120, 120))
    c.save("The_refresh@2x.png")


def phone(scale):
    s = scale
    c = Canvas(22 * s, 22 * s)
    green = rgb(59, 167, 88)
    c.fill(circle(11 * s, 11 * s, 10.5 * s), green)
    white = rgb(255, 255, 255)
    # A handset: two ear pieces joined by a curved grip.
    c.fill(ring(11 * s, 11 * s, 5.5 * s, 2.4 * s, math.radians(100), math.radians(260)), white)
    c.fill(round_rect(6.8 * s, 4.2 * s, 10.4 * s, 7.6 * s, 1.2 * s), white)
    c.fill(round_rect(6.8 * s, 14.4 * s, 10.4 * s, 17.8 * s, 1.2 * s), white)
    c.save("me_ico6@2x.png")


def pill_background():
    # Stretched over the toast and the loading overlay; its shape comes from
    # the views' corner radius, so a flat dark tile will do.
    c = Canvas(8, 8)
    c.fill(lambda x, y: True, rgb(0, 0, 0, 0.7))
    c.save("pub_bj11.png")


def logo(scale, name):
    s = scale
    c = Canvas(103 * s, 81 * s)
    grey = rgb(207, 207, 207)
    c.fill(ring(51.5 * s, 36 * s, 30 * s, 3 * s), grey)
    # A map pin inside the ring.
    c.fill(circle(51.5 * s, 29 * s, 12 * s), grey)
    c.fill(polygon([(41 * s, 35 * s), (62 * s, 35 * s), (51.5 * s, 55 * s)]), grey)
    c.fill(circle(51.5 * s, 29 * s, 5 * s), rgb(255, 255, 255))
    c.save(name)


def loading_frames(scale):
    s = scale
    dots = 12
    for frame in range(1, 21):
        c = Canvas(85 * s, 85 * s)
        head = (frame - 1) / 20 * dots
        for i in range(dots):
            ang = -math.pi / 2 + i * 2 * math.pi / dots
            behind = (head - i) % dots
            a = max(0.25, 1 - behind / dots)
            c.fill(circle(42.5 * s + 22 * s * math.cos(ang), 42.5 * s + 22 * s * math.sin(ang), 4 * s),
                   rgb(255, 255, 255, a))
        c.save(f"loading{frame}@2x.png")


def stars(scale):
    s = scale
    pts = star_points(10 * s, 10.5 * s, 9.5 * s, 4 * s)
    full = Canvas(20 * s, 20 * s)
    full.fill(polygon(pts), rgb(255, 170, 0))
    full.save("me_star11@2x.png")
    empty = Canvas(20 * s, 20 * s)
    empty.fill(polygon(pts), rgb(220, 220, 220))
    empty.save("me_star21@2x.png")


def indicator_icons():
    # The progress indicator's white marks, drawn on its dark box.
    white = rgb(255, 255, 255)
    ok = Canvas(37, 37)
    ok.fill(stroke([(8, 19), (15, 26), (29, 11)], 3), white)
    ok.save("success.png")
    bad = Canvas(37, 37)
    bad.fill(stroke([(10, 10), (27, 27)], 3), white)
    bad.fill(stroke([(27, 10), (10, 27)], 3), white)
    bad.save("error.png")


BLUE = rgb(31, 132, 223)
GREY = rgb(150, 150, 150)
WHITE = rgb(255, 255, 255)


# ---- pictograms: each draws into a box of side 2r around (cx, cy) ----

def draw_star(c, cx, cy, r, color):
    c.fill(polygon(star_points(cx, cy + r * 0.06, r, r * 0.45)), color)


def draw_pin(c, cx, cy, r, color):
    head = cy - r * 0.3
    c.fill(circle(cx, head, r * 0.62), color)
    c.fill(polygon([(cx - r * 0.55, head + r * 0.3), (cx + r * 0.55, head + r * 0.3), (cx, cy + r)]), color)
    c.erase(circle(cx, head, r * 0.25))


def draw_bubble(c, cx, cy, r, color, dots=True):
    c.fill(ellipse(cx, cy - r * 0.12, r, r * 0.72), color)
    c.fill(polygon([(cx - r * 0.55, cy + r * 0.3), (cx - r * 0.1, cy + r * 0.5), (cx - r * 0.75, cy + r * 0.95)]),
           color)
    if dots:
        for k in (-1, 0, 1):
            c.erase(circle(cx + k * r * 0.42, cy - r * 0.12, r * 0.13))


def draw_person(c, cx, cy, r, color):
    c.fill(circle(cx, cy - r * 0.42, r * 0.42), color)
    c.fill(clip(ellipse(cx, cy + r, r * 0.85, r * 0.95), cx - r, cy + r * 0.02, cx + r, cy + r), color)


def heart(cx, cy, r):
    return union(circle(cx - r * 0.45, cy - r * 0.3, r * 0.5), circle(cx + r * 0.45, cy - r * 0.3, r * 0.5),
                 polygon([(cx - r * 0.93, cy - r * 0.15), (cx + r * 0.93, cy - r * 0.15), (cx, cy + r * 0.85)]))


def draw_heart(c, cx, cy, r, color):
    c.fill(heart(cx, cy, r), color)


def draw_check(c, cx, cy, r, color, width):
    c.fill(stroke([(cx - r * 0.7, cy), (cx - r * 0.2, cy + r * 0.5), (cx + r * 0.75, cy - r * 0.5)], width), color)


def draw_flame(c, cx, cy, r, color):
    c.fill(circle(cx, cy + r * 0.35, r * 0.6), color)
    c.fill(polygon([(cx - r * 0.6, cy + r * 0.3), (cx - r * 0.35, cy - r * 0.3), (cx, cy - r),
                    (cx + r * 0.45, cy - r * 0.35), (cx + r * 0.6, cy + r * 0.3)]), color)


def draw_headset(c, cx, cy, r, color):
    c.fill(ring(cx, cy, r * 0.7, r * 0.22, math.radians(180), math.radians(360) - 1e-9), color)
    c.fill(round_rect(cx - r * 0.95, cy - r * 0.15, cx - r * 0.5, cy + r * 0.55, r * 0.15), color)
    c.fill(round_rect(cx + r * 0.5, cy - r * 0.15, cx + r * 0.95, cy + r * 0.55, r * 0.15), color)


def cloud(cx, cy, r):
    return union(circle(cx - r * 0.45, cy + r * 0.1, r * 0.42), circle(cx + r * 0.05, cy - r * 0.15, r * 0.55),
                 circle(cx + r * 0.55, cy + r * 0.15, r * 0.38),
                 round_rect(cx - r * 0.87, cy + r * 0.05, cx + r * 0.93, cy + r * 0.53, r * 0.24))


# ---- the root screen's tab bar ----

def tab_icons():
    draws = [draw_star, draw_pin, draw_bubble, draw_person]
    for n, draw in enumerate(draws, 1):
        for state, color in (("none", GREY), ("checked", BLUE)):
            c = Canvas(160, 118)
            draw(c, 80, 57, 26, color)
            c.save(f"homep_bottombar_tab0{n}_{state}@2x.png")


# ---- avatars and badges ----

def avatar(name, side, back, fore):
    c = Canvas(side, side)
    h = side / 2
    c.fill(circle(h, h, h), back)
    c.fill(union(circle(h, h * 0.8, h * 0.36), ellipse(h, h * 1.72, h * 0.7, h * 0.62)), fore)
    c.erase(boxed(lambda x, y: (x - h) ** 2 + (y - h) ** 2 > h * h, 0, 0, side, side))
    c.save(name)


def avatars():
    avatar("moRenTouXiang@2x.png", 160, rgb(205, 208, 214), rgb(245, 246, 248))
    avatar("me_pass_img1@2x.png", 100, rgb(205, 208, 214), rgb(245, 246, 248))
    # Customer-service entries: a headset on four calm colours.
    for n, back in enumerate([(31, 132, 223), (46, 170, 140), (240, 150, 50), (150, 110, 210)], 1):
        c = Canvas(100, 100)
        c.fill(circle(50, 50, 50), rgb(*back))
        draw_headset(c, 50, 52, 26, WHITE)
        c.save(f"chat_user{n}@2x.png")
    # System notices: a bell.
    c = Canvas(100, 100)
    c.fill(circle(50, 50, 50), rgb(27, 159, 252))
    c.fill(union(circle(50, 44, 17), round_rect(33, 44, 67, 64, 2)), WHITE)
    c.fill(round_rect(27, 62, 73, 67, 2.5), WHITE)
    c.fill(circle(50, 71, 6), WHITE)
    c.fill(circle(50, 27, 4), WHITE)
    c.save("pic_ytxq@2x.png")


def badges():
    # 26x13 marks after a name: blue with a headset for service, orange with a flag for guides.
    c = Canvas(52, 26)
    c.fill(round_rect(0, 0, 52, 26, 6), rgb(31, 132, 223))
    draw_headset(c, 26, 14, 10, WHITE)
    c.save("kf@2x.png")
    c = Canvas(52, 26)
    c.fill(round_rect(0, 0, 52, 26, 6), rgb(255, 140, 40))
    c.fill(stroke([(21, 5), (21, 22)], 2.4), WHITE)
    c.fill(polygon([(22, 5), (34, 9), (22, 13.5)]), WHITE)
    c.save("chat_99@2x.png")
    c = Canvas(30, 30)
    c.fill(circle(15, 15, 15), rgb(240, 60, 50))
    c.save("d1@2x.png")


# ---- the my pane ----

def my_pane():
    c = Canvas(640, 400)
    c.gradient(rgb(120, 190, 245), rgb(31, 132, 223))
    c.fill(circle(520, 80, 150), rgb(255, 255, 255, 0.10))
    c.fill(circle(120, 360, 170), rgb(255, 255, 255, 0.08))
    c.save("myIconBgImg@2x.png")

    # Header buttons on the blurred picture: white marks.
    c = Canvas(40, 40)
    c.fill(round_rect(4, 7, 36, 36, 4), WHITE)
    c.erase(round_rect(7, 15, 33, 33, 2))
    c.fill(stroke([(12, 3.5), (12, 10)], 3), WHITE)
    c.fill(stroke([(28, 3.5), (28, 10)], 3), WHITE)
    draw_check(c, 20, 24, 8, WHITE, 3)
    c.save("person_main_pic_qd@2x.png")
    c = Canvas(40, 40)
    c.fill(round_rect(5, 17, 35, 36, 2), WHITE)
    c.fill(round_rect(3, 11, 37, 17, 2), WHITE)
    c.erase(polygon([(18, 11), (22, 11), (22, 36), (18, 36)]))
    c.fill(ring(15, 9, 4, 2.4), WHITE)
    c.fill(ring(25, 9, 4, 2.4), WHITE)
    c.save("person_main_pic_jf@2x.png")
    c = Canvas(24, 24)
    c.fill(stroke([(5, 19), (18, 6)], 4), WHITE)
    c.fill(polygon([(2, 22), (3, 17), (7, 21)]), WHITE)
    c.save("person_main_pic_bjgrzl@2x.png")

    # Menu rows: a coloured mark each.
    c = Canvas(40, 40)
    col = rgb(31, 132, 223)
    c.fill(round_rect(7, 4, 33, 36, 3), col)
    for y in (13, 20, 27):
        c.erase(round_rect(12, y - 1.2, 28, y + 1.2, 1))
    c.save("person_main_pic_dd@2x.png")
    c = Canvas(40, 40)
    col = rgb(255, 140, 40)
    c.fill(round_rect(3, 9, 37, 31, 3), col)
    c.erase(circle(3, 20, 4))
    c.erase(circle(37, 20, 4))
    for y in (13, 17, 21, 25):
        c.erase(circle(26, y + 0.5, 0.9))
    c.save("person_main_pic_yhq@2x.png")
    c = Canvas(40, 40)
    draw_heart(c, 20, 21, 16, rgb(240, 80, 90))
    c.save("person_main_pic_sc@2x.png")
    c = Canvas(40, 40)
    col = rgb(120, 130, 145)
    for k in range(8):
        a = k * math.pi / 4
        c.fill(stroke([(20, 20), (20 + 15 * math.cos(a), 20 + 15 * math.sin(a))], 6), col)
    c.fill(circle(20, 20, 12), col)
    c.erase(circle(20, 20, 5))
    c.save("person_main_pic_setting@2x.png")

    # The sign-in result card.
    c = Canvas(48, 48)
    c.fill(circle(24, 24, 23), rgb(27, 159, 252))
    draw_check(c, 24, 24, 12, WHITE, 4.5)
    c.save("qdcg_tc_pic_cgtb@2x.png")
    c = Canvas(32, 32)
    c.fill(round_rect(0, 0, 32, 32, 10), rgb(255, 150, 50))
    c.save("qdcg_tc_bg_jfs@2x.png")


# ---- small controls ----

def controls():
    grey = rgb(180, 180, 180)
    c = Canvas(16, 28)
    c.fill(stroke([(3, 3), (13, 14), (3, 25)], 2.6), grey)
    c.save("icon_more@2x.png")
    c = Canvas(20, 36)
    c.fill(stroke([(4, 4), (16, 18), (4, 32)], 3), grey)
    c.save("chat_b1-1@2x.png")
    c = Canvas(20, 36)
    c.fill(stroke([(16, 4), (4, 18), (16, 32)], 3), grey)
    c.save("chat_b1@2x.png")
    back_chevron_named("icon_fhano@2x.png")
    c = Canvas(60, 60)
    c.fill(round_rect(0, 0, 60, 60, 10), BLUE)
    c.save("bg_ksts@2x.png")
    c = Canvas(40, 40)
    draw_check(c, 20, 21, 15, BLUE, 4)
    c.save("xzxb_main_pic_gx@2x.png")
    c = Canvas(32, 32)
    c.fill(round_rect(2, 2, 30, 30, 5), rgb(190, 190, 190))
    c.erase(round_rect(4.5, 4.5, 27.5, 27.5, 3))
    c.save("register_main_mzsm_none@2x.png")
    c = Canvas(32, 32)
    c.fill(round_rect(2, 2, 30, 30, 5), BLUE)
    draw_check(c, 16, 16, 9, WHITE, 3.5)
    c.save("register_main_mzsm_checked@2x.png")
    for name in ("all_main_btn_sctp@2x.png", "addIMG@2x.png"):
        c = Canvas(160, 160)
        c.fill(round_rect(0, 0, 160, 160, 10), rgb(238, 238, 238))
        c.fill(round_rect(77, 50, 83, 110, 3), rgb(175, 175, 175))
        c.fill(round_rect(50, 77, 110, 83, 3), rgb(175, 175, 175))
        c.save(name)
    c = Canvas(40, 40)
    c.fill(circle(20, 20, 19), rgb(235, 70, 60))
    c.fill(stroke([(13, 13), (27, 27)], 3.5), WHITE)
    c.fill(stroke([(27, 13), (13, 27)], 3.5), WHITE)
    c.save("all_main_btn_picdelete@2x.png")
    c = Canvas(40, 40)
    c.fill(stroke([(8, 8), (32, 32)], 3), rgb(120, 120, 120))
    c.fill(stroke([(32, 8), (8, 32)], 3), rgb(120, 120, 120))
    c.save("btn_close_saixuan@2x.png")
    c = Canvas(24, 24)
    c.fill(ring(12, 12, 10, 2.2), rgb(170, 170, 170))
    c.fill(stroke([(12, 6), (12, 12.5), (16.5, 14.5)], 2.2), rgb(170, 170, 170))
    c.save("chat_time@2x.png")
    c = Canvas(48, 48)
    draw_bubble(c, 24, 23, 19, rgb(120, 120, 120))
    c.save("choice_chat@2x.png")
    c = Canvas(48, 48)
    draw_heart(c, 24, 25, 19, rgb(150, 150, 150))
    # The same heart, shrunk, cut out to leave an outline.
    c.erase(heart(24, 25.5, 14.5))
    c.save("icon_sctb@2x.png")
    c = Canvas(48, 48)
    draw_heart(c, 24, 25, 19, rgb(240, 80, 90))
    c.save("icon_sctbc@2x.png")
    c = Canvas(40, 40)
    s = 20 / 22
    c.fill(ring(20, 20, 7.5 * 2 * s, 2 * 2 * s, math.radians(300), math.radians(240)), rgb(150, 150, 150))
    ax, ay = 20 + 15 * s * math.cos(math.radians(300)), 20 + 15 * s * math.sin(math.radians(300))
    c.fill(polygon([(ax - 8 * s, ay - 7 * s), (ax + 7 * s, ay - 2 * s), (ax - 3 * s, ay + 8 * s)]),
           rgb(150, 150, 150))
    c.save("nei_weatherbox_btn1@2x.png")


def back_chevron_named(name):
    # Shown on clear bars over pictures and dark veils: white on a dark halo,
    # so it reads on light pages too.
    c = Canvas(24, 42)
    pts = [(20, 3), (4, 21), (20, 39)]
    c.fill(stroke(pts, 8), rgb(0, 0, 0, 0.35))
    c.fill(stroke(pts, 4), rgb(255, 255, 255))
    c.save(name)


# ---- flags of the featured lines' countries, by the server's country id ----

def flags():
    w, h = 48, 32

    def save(c, cid):
        c.fill(frame_line(w, h), rgb(0, 0, 0, 0.25))
        c.save("flag_%s@2x.png" % cid)

    def bands(c, colors, vertical):
        n = sum(k for k, _ in colors)
        at = 0
        for k, color in colors:
            if vertical:
                c.fill(boxed(lambda x, y: True, w * at / n, 0, w * (at + k) / n, h), color)
            else:
                c.fill(boxed(lambda x, y: True, 0, h * at / n, w, h * (at + k) / n), color)
            at += k

    white, red, blue = rgb(255, 255, 255), rgb(188, 0, 45), rgb(0, 35, 149)
    c = Canvas(w, h)  # 1: Japan
    c.fill(boxed(lambda x, y: True, 0, 0, w, h), white)
    c.fill(circle(w / 2, h / 2, h * 0.3), red)
    save(c, 1)
    c = Canvas(w, h)  # 2: Thailand
    bands(c, [(1, rgb(165, 25, 49)), (1, white), (2, rgb(45, 42, 74)), (1, white), (1, rgb(165, 25, 49))], False)
    save(c, 2)
    c = Canvas(w, h)  # 3: France
    bands(c, [(1, rgb(0, 85, 164)), (1, white), (1, rgb(239, 65, 53))], True)
    save(c, 3)
    c = Canvas(w, h)  # 4: Australia, simplified: the union corner and the stars
    c.fill(boxed(lambda x, y: True, 0, 0, w, h), rgb(1, 33, 105))
    c.fill(stroke([(0, 0), (24, 16)], 3), white)
    c.fill(stroke([(24, 0), (0, 16)], 3), white)
    c.fill(stroke([(0, 0), (24, 16)], 1.2), rgb(200, 16, 46))
    c.fill(stroke([(24, 0), (0, 16)], 1.2), rgb(200, 16, 46))
    c.fill(boxed(lambda x, y: True, 9.5, 0, 14.5, 16), white)
    c.fill(boxed(lambda x, y: True, 0, 5.5, 24, 10.5), white)
    c.fill(boxed(lambda x, y: True, 10.5, 0, 13.5, 16), rgb(200, 16, 46))
    c.fill(boxed(lambda x, y: True, 0, 6.5, 24, 9.5), rgb(200, 16, 46))
    c.fill(polygon(star_points(12, 24, 4.5, 2)), white)
    for cx, cy, r in [(37, 7, 2.6), (31, 15, 2.4), (43, 13, 2.4), (37, 26, 2.8), (40, 18.5, 1.4)]:
        c.fill(polygon(star_points(cx, cy, r, r * 0.45)), white)
    save(c, 4)


def frame_line(w, h):
    return boxed(lambda x, y: x < 1 or y < 1 or x > w - 1 or y > h - 1, 0, 0, w, h)


# ---- feature pictures: logo, banner placeholder, card marks, form frames ----

def features():
    c = Canvas(206, 162)
    c.fill(ring(103, 72, 60, 6), BLUE)
    draw_pin(c, 103, 72, 42, BLUE)
    c.save("login_main_logo@2x.png")

    c = Canvas(640, 320)
    c.gradient(rgb(232, 236, 241), rgb(218, 224, 232))
    c.fill(circle(380, 120, 22), rgb(200, 208, 218))
    c.fill(polygon([(250, 220), (300, 140), (350, 220)]), rgb(195, 203, 214))
    c.fill(polygon([(300, 220), (345, 165), (390, 220)]), rgb(185, 194, 206))
    c.save("placeholder@2x.png")

    for name, fore in (("homep_main_title_hot@2x.png", rgb(255, 110, 40)), ("jxxq_main_title_rd@2x.png", WHITE)):
        c = Canvas(24, 28)
        draw_flame(c, 12, 15, 12, fore)
        c.save(name)
    c = Canvas(80, 80)
    c.fill(polygon([(0, 0), (80, 0), (0, 80)]), rgb(240, 70, 60))
    draw_flame(c, 22, 24, 11, WHITE)
    c.save("zyx_main_title_hot@2x.png")
    c = Canvas(4, 120)
    c.gradient(rgb(0, 0, 0, 0), rgb(0, 0, 0, 0.6))
    c.save("txt-bg@2x.png")

    # Complaint kinds (caps 18 by 25) and the text frame (caps 10).
    c = Canvas(80, 102)
    c.fill(round_rect(0, 0, 80, 102, 10), rgb(200, 200, 200))
    c.erase(round_rect(2, 2, 78, 100, 8))
    c.fill(round_rect(2, 2, 78, 100, 8), WHITE)
    c.save("comp_0@2x.png")
    c = Canvas(80, 102)
    c.fill(round_rect(0, 0, 80, 102, 10), BLUE)
    c.save("comp_2@2x.png")
    c = Canvas(48, 48)
    c.fill(round_rect(0, 0, 48, 48, 8), rgb(210, 210, 210))
    c.erase(round_rect(2, 2, 46, 46, 6))
    c.fill(round_rect(2, 2, 46, 46, 6), WHITE)
    c.save("comp_3@2x.png")


# ---- weather animations (60x60 points) ----

SUN = rgb(255, 180, 30)
CLOUD = rgb(170, 186, 204)
RAIN = rgb(70, 140, 220)
SNOW = rgb(140, 185, 235)


def draw_sun(c, cx, cy, r, turn):
    c.fill(circle(cx, cy, r * 0.55), SUN)
    for k in range(8):
        a = turn + k * math.pi / 4
        c.fill(stroke([(cx + r * 0.72 * math.cos(a), cy + r * 0.72 * math.sin(a)),
                       (cx + r * math.cos(a), cy + r * math.sin(a))], r * 0.14), SUN)


def drops(c, phase, count, length, color):
    for k in range(count):
        x = 34 + k * (56 / max(1, count - 1)) if count > 1 else 60
        y = 82 + ((k * 11 + phase * 24) % 30)
        c.fill(stroke([(x + 3, y), (x - 3, y + length)], 3.2), color)


def flakes(c, phase, count, size):
    for k in range(count):
        x = 34 + k * (56 / max(1, count - 1)) if count > 1 else 60
        y = 84 + ((k * 9 + phase * 10) % 26)
        for j in range(3):
            a = j * math.pi / 3
            c.fill(stroke([(x - size * math.cos(a), y - size * math.sin(a)),
                           (x + size * math.cos(a), y + size * math.sin(a))], 2), SNOW)


def weather():
    def frame(name, draw):
        c = Canvas(120, 120)
        draw(c)
        c.save(name + "@2x.png")

    for i in range(1, 7):
        t = (i - 1) / 6
        frame(f"sunny{i}", lambda c: draw_sun(c, 60, 60, 40, t * math.pi / 4))
        frame(f"sunny_or_cloudy{i}", lambda c: (draw_sun(c, 44, 44, 30, t * math.pi / 4),
                                                c.fill(cloud(66 + 4 * math.sin(t * 2 * math.pi), 72, 38), CLOUD)))
        frame(f"shower{i}", lambda c: (draw_sun(c, 40, 36, 24, t * math.pi / 4),
                                       c.fill(cloud(64, 56, 38), CLOUD), drops(c, t, 3, 10, RAIN)))
        frame(f"rain_{i}", lambda c: (c.fill(cloud(60, 52, 42), CLOUD), drops(c, t, 4, 12, RAIN)))
        frame(f"heavy_rain{i}", lambda c: (c.fill(cloud(60, 50, 44), rgb(130, 145, 165)), drops(c, t, 6, 18, RAIN)))
        frame(f"snow_shower{i}", lambda c: (c.fill(cloud(60, 52, 42), CLOUD), flakes(c, t, 2, 5),
                                            drops(c, t + 0.5, 2, 10, RAIN)))
    for i in range(1, 6):
        t = (i - 1) / 5
        frame(f"mid_rain{i}", lambda c: (c.fill(cloud(60, 52, 42), CLOUD), drops(c, t, 5, 15, RAIN)))
    for i in range(1, 4):
        t = (i - 1) / 3
        frame(f"light_snow{i}", lambda c: (c.fill(cloud(60, 52, 42), CLOUD), flakes(c, t, 2, 5)))
        frame(f"mid_snow{i}", lambda c: (c.fill(cloud(60, 52, 42), CLOUD), flakes(c, t, 3, 6)))
        frame(f"heavy_snow{i}", lambda c: (c.fill(cloud(60, 50, 44), rgb(130, 145, 165)), flakes(c, t, 5, 6)))


# ---- becoming and being a guide ----

def guide_screens():
    # The application's introduction: one motif a page on a colour of its own.
    pages = [
        (rgb(88, 182, 252), rgb(27, 120, 220), draw_pin),
        (rgb(120, 210, 190), rgb(30, 150, 140), draw_person),
        (rgb(255, 190, 120), rgb(240, 120, 60), draw_bubble),
        (rgb(170, 150, 240), rgb(100, 80, 200), draw_star),
    ]
    for name, h in (("RequestWizard5s", 1136), ("RequestWizard4S", 960)):
        for i, (top, bottom, motif) in enumerate(pages, 1):
            c = Canvas(640, h)
            c.gradient(top, bottom)
            c.fill(circle(540, 160, 140), rgb(255, 255, 255, 0.10))
            c.fill(circle(90, h - 260, 170), rgb(255, 255, 255, 0.08))
            c.fill(circle(320, h * 0.42, 170), rgb(255, 255, 255, 0.22))
            motif(c, 320, h * 0.42, 105, WHITE)
            c.save(f"{name}{i}@2x.png")

    # Guide centre rows.
    def icon(name, draw):
        c = Canvas(40, 40)
        draw(c)
        c.save(name)
    icon("xdzx_main_pic_zlgl@2x.png", lambda c: draw_person(c, 20, 20, 16, BLUE))
    icon("xdzx_main_pic_jxgl@2x.png", lambda c: draw_star(c, 20, 20, 17, rgb(255, 160, 40)))
    def orders(c):
        c.fill(round_rect(7, 4, 33, 36, 3), rgb(52, 190, 120))
        for y in (13, 20, 27):
            c.erase(round_rect(12, y - 1.2, 28, y + 1.2, 1))
    icon("xdzx_main_pic_ddgl@2x.png", orders)
    icon("xdzx_main_pic_fwgl@2x.png", lambda c: draw_headset(c, 20, 22, 17, rgb(240, 100, 90)))
    def calendar(c):
        col = rgb(140, 110, 230)
        c.fill(round_rect(4, 8, 36, 36, 4), col)
        c.erase(round_rect(7, 16, 33, 33, 2))
        c.fill(stroke([(12, 3.5), (12, 10)], 3), col)
        c.fill(stroke([(28, 3.5), (28, 10)], 3), col)
        for x in (13, 20, 27):
            for y in (21, 28):
                c.fill(round_rect(x - 2, y - 2, x + 2, y + 2, 0.8), col)
    icon("xdzx_main_pic_rlgl@2x.png", calendar)

    # Guide data page: corner badges of the home-page and cover pictures.
    def badge(name, col):
        c = Canvas(40, 40)
        c.fill(polygon([(0, 0), (40, 0), (0, 40)]), col)
        c.fill(circle(11, 11, 4), WHITE)
        c.save(name)
    badge("jx_bq@2x.png", rgb(31, 132, 223))
    # The per-cent button of the custom policy: an outline with a drop-down mark.
    c = Canvas(120, 60)
    c.fill(round_rect(0, 0, 120, 60, 10), rgb(0, 156, 255))
    c.erase(round_rect(3, 3, 117, 57, 8))
    c.fill(polygon([(88, 24), (104, 24), (96, 36)]), rgb(0, 156, 255))
    c.save(" Cancellation_baiFenBi@2x.png")
    badge("fm_bq@2x.png", rgb(255, 140, 40))
    # The payout marks and the divider come from draw-booking-images.py.


def offerings():
    # The guide's offerings: schedule calendar, editors' buttons and marks.
    def save(name, w, h, draw):
        c = Canvas(w, h)
        draw(c)
        c.save(name)
    red, blue = rgb(240, 80, 80), rgb(0, 156, 255)
    save("hongquanquan@2x.png", 84, 84, lambda c: c.fill(ring(42, 42, 33, 4), red))
    save("red_circle@2x.png", 24, 24, lambda c: c.fill(circle(12, 12, 9), red))
    save("blue_circle@2x.png", 24, 24, lambda c: c.fill(circle(12, 12, 9), blue))
    # The calendar ring, the month bar and the steppers come from draw-booking-images.py.
    # Editors: dashed add frame, delete mark, spot marks.
    def add_frame(c):
        c.fill(round_rect(0, 0, 64, 60, 10), rgb(200, 200, 200))
        c.erase(round_rect(2, 2, 62, 58, 8))
    save("all_main_pic_xzxxk@2x.png", 64, 60, add_frame)
    save("all_main_btn_wzsc@2x.png", 28, 28, lambda c: (c.fill(circle(14, 14, 12), red),
                                                       c.fill(stroke([(8, 14), (20, 14)], 3), WHITE)))
    def add_spot(c):
        c.fill(round_rect(0, 0, 200, 200, 14), rgb(230, 230, 230))
        c.fill(stroke([(100, 60), (100, 140)], 8), rgb(170, 170, 170))
        c.fill(stroke([(60, 100), (140, 100)], 8), rgb(170, 170, 170))
    save("addJingDian@2x.png", 200, 200, add_spot)
    save("jdgl_main_btn_none@2x.png", 44, 44, lambda c: (c.fill(circle(22, 22, 18), rgb(0, 0, 0, 0.25)),
                                                        c.fill(ring(22, 22, 17, 3), WHITE)))
    save("jdgl_main_btn_checked@2x.png", 44, 44, lambda c: (c.fill(circle(22, 22, 19), blue),
                                                           draw_check(c, 22, 23, 10, WHITE, 4)))
    def box(c):
        c.fill(round_rect(0, 0, 60, 60, 10), rgb(216, 216, 216))
        c.fill(round_rect(2, 2, 58, 58, 8), WHITE)
    save("all_main_btn_bg@2x.png", 60, 60, box)
    save("bg_srk@2x.png", 60, 60, box)
    def plus(color):
        # A ring with a cross, the add button of lists.
        def f(c):
            c.fill(ring(22, 22, 19, 3), color)
            c.fill(stroke([(22, 12), (22, 32)], 3), color)
            c.fill(stroke([(12, 22), (32, 22)], 3), color)
        return f
    save("btn_tj@2x.png", 44, 44, plus(blue))


def main():
    os.makedirs(OUT, exist_ok=True)
    if "--only" in sys.argv:
        # Draws one group alone: --only offerings
        globals()[sys.argv[sys.argv.index("--only") + 1]]()
        return
    back_chevron(2)
    refresh(2)
    phone(2)
    pill_background()
    logo(1, "logo111.png")
    logo(2, "logo111@2x.png")
    stars(2)
    indicator_icons()
    tab_icons()
    avatars()
    badges()
    my_pane()
    controls()
    features()
    guide_screens()
    flags()
    if "--no-weather" not in sys.argv:
        weather()
    if "--no-loading" not in sys.argv:
        loading_frames(2)


if __name__ == "__main__":
    main()
