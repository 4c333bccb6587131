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
        r, g, b, a = color
        for y in range(self.h):
            for x in range(self.w):
                n = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            n += 1
                if not n:
                    continue
                ca = a * n / (SS * SS)
                pr, pg, pb, pa = self.px[y * self.w + x]
                k = 1 - ca
                self.px[y * self.w + x] = (r * ca + pr * k, g * ca + pg * k, b * ca + pb * k, ca + pa * k)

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


def stroke(points, width):
    segs = list(zip(points, points[1:]))
    return lambda x, y: any(seg_dist(x, y, *a, *b) <= width / 2 for a, b in segs)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width, start=0.0, end=2 * math.pi):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > width / 2:
            return False
        ang = math.atan2(y - cy, x - cx) % (2 * math.pi)
        return start <= ang <= end if start <= end else (ang >= start or ang <= end)
    return inside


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
    return inside


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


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


def main():
    os.makedirs(OUT, exist_ok=True)
    back_chevron(2)
    refresh(2)
    phone(2)
    pill_background()
    logo(1, "logo111.png")
    logo(2, "logo111@2x.png")
    stars(2)
    indicator_icons()
    if "--no-loading" not in sys.argv:
        loading_frames(2)


if __name__ == "__main__":
    main()
