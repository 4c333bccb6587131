#!/usr/bin/env python3
"""Draws the first-generation finding, booking and order screens' images into
resources/images/.

Uses the shapes of draw-images.py; run once by hand when an image changes
(`--only NAME` redraws one image). Sizes are twice the points the screens show
them at; service icons are shown centred, so their size is exact.
"""
import importlib.util
import math
import os
import sys

_spec = importlib.util.spec_from_file_location(
    "draw_images", os.path.join(os.path.dirname(os.path.abspath(__file__)), "draw-images.py"))
d = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(d)

WHITE = d.rgb(255, 255, 255)
BLUE = d.rgb(31, 132, 223)
SKY = d.rgb(0, 156, 255)
ORANGE = d.rgb(251, 163, 43)
PASSPORT = d.rgb(251, 134, 36)
PINK = d.rgb(238, 109, 185)
BROWN = d.rgb(150, 110, 48)
GOLD = d.rgb(214, 178, 102)
RED = d.rgb(242, 99, 101)
GREEN = d.rgb(27, 190, 110)
GREY = d.rgb(170, 170, 170)
LIGHT = d.rgb(225, 225, 225)
DARK = d.rgb(70, 70, 70)

DRAWN = {}


def image(name):
    def register(f):
        DRAWN[name] = f
        return f
    return register


def canvas(w, h):
    return d.Canvas(int(w), int(h))


# ---- glyphs: (cx, cy) the centre, r about half the glyph's size ----

def car(c, cx, cy, r, color, hole=None):
    c.fill(d.round_rect(cx - r, cy - r * 0.15, cx + r, cy + r * 0.45, r * 0.2), color)
    c.fill(d.polygon([(cx - r * 0.62, cy - r * 0.1), (cx - r * 0.4, cy - r * 0.6), (cx + r * 0.4, cy - r * 0.6),
                      (cx + r * 0.65, cy - r * 0.1)]), color)
    c.erase(d.polygon([(cx - r * 0.45, cy - r * 0.15), (cx - r * 0.3, cy - r * 0.47), (cx - r * 0.04, cy - r * 0.47),
                       (cx - r * 0.04, cy - r * 0.15)]))
    c.erase(d.polygon([(cx + r * 0.04, cy - r * 0.15), (cx + r * 0.04, cy - r * 0.47), (cx + r * 0.3, cy - r * 0.47),
                       (cx + r * 0.47, cy - r * 0.15)]))
    for k in (-1, 1):
        c.erase(d.circle(cx + k * r * 0.55, cy + r * 0.45, r * 0.3))
        c.fill(d.circle(cx + k * r * 0.55, cy + r * 0.45, r * 0.22), color)
    if hole:
        for k in (-1, 1):
            c.fill(d.polygon([(cx - r * 0.45, cy - r * 0.15), (cx - r * 0.3, cy - r * 0.47),
                              (cx - r * 0.04, cy - r * 0.47), (cx - r * 0.04, cy - r * 0.15)]) if k < 0 else
                   d.polygon([(cx + r * 0.04, cy - r * 0.15), (cx + r * 0.04, cy - r * 0.47),
                              (cx + r * 0.3, cy - r * 0.47), (cx + r * 0.47, cy - r * 0.15)]), hole)


def plane(c, cx, cy, r, color):
    # Pointing up and to the right.
    a = math.radians(-45)
    ca, sa = math.cos(a), math.sin(a)

    def p(x, y):
        return (cx + x * ca - y * sa, cy + x * sa + y * ca)
    c.fill(d.stroke([p(-r * 0.95, 0), p(r * 0.85, 0)], r * 0.26), color)
    c.fill(d.polygon([p(-r * 0.1, 0), p(r * 0.2, 0), p(-r * 0.15, -r * 0.9), p(-r * 0.35, -r * 0.9)]), color)
    c.fill(d.polygon([p(-r * 0.1, 0), p(r * 0.2, 0), p(-r * 0.15, r * 0.9), p(-r * 0.35, r * 0.9)]), color)
    c.fill(d.polygon([p(-r * 0.75, 0), p(-r * 0.6, 0), p(-r * 0.85, -r * 0.4), p(-r * 0.95, -r * 0.4)]), color)
    c.fill(d.polygon([p(-r * 0.75, 0), p(-r * 0.6, 0), p(-r * 0.85, r * 0.4), p(-r * 0.95, r * 0.4)]), color)


def walker(c, cx, cy, r, color):
    w = r * 0.2
    c.fill(d.circle(cx + r * 0.1, cy - r * 0.72, r * 0.2), color)
    c.fill(d.stroke([(cx + r * 0.05, cy - r * 0.45), (cx - r * 0.08, cy + r * 0.15)], w * 1.2), color)
    c.fill(d.stroke([(cx - r * 0.08, cy + r * 0.15), (cx - r * 0.4, cy + r * 0.9)], w), color)
    c.fill(d.stroke([(cx - r * 0.08, cy + r * 0.15), (cx + r * 0.25, cy + r * 0.45), (cx + r * 0.3, cy + r * 0.9)], w),
           color)
    c.fill(d.stroke([(cx + r * 0.02, cy - r * 0.35), (cx - r * 0.4, cy - r * 0.05)], w * 0.85), color)
    c.fill(d.stroke([(cx + r * 0.02, cy - r * 0.35), (cx + r * 0.35, cy - r * 0.1), (cx + r * 0.55, cy - r * 0.3)],
                    w * 0.85), color)


def house(c, cx, cy, r, color, chimney=False):
    c.fill(d.polygon([(cx - r, cy - r * 0.05), (cx, cy - r * 0.9), (cx + r, cy - r * 0.05)]), color)
    c.fill(d.round_rect(cx - r * 0.7, cy - r * 0.2, cx + r * 0.7, cy + r * 0.85, r * 0.06), color)
    c.erase(d.round_rect(cx - r * 0.18, cy + r * 0.3, cx + r * 0.18, cy + r * 0.85, r * 0.05))
    if chimney:
        c.fill(d.round_rect(cx + r * 0.45, cy - r * 0.85, cx + r * 0.65, cy - r * 0.35, r * 0.03), color)


def tower(c, cx, cy, r, color):
    c.fill(d.round_rect(cx - r * 0.6, cy - r * 0.9, cx + r * 0.6, cy + r * 0.9, r * 0.08), color)
    for row in range(4):
        for col in (-1, 1):
            y = cy - r * 0.65 + row * r * 0.38
            c.erase(d.round_rect(cx + col * r * 0.3 - r * 0.13, y, cx + col * r * 0.3 + r * 0.13, y + r * 0.2, 1))


def drop(c, cx, cy, r, color):
    c.fill(d.circle(cx, cy + r * 0.3, r * 0.6), color)
    c.fill(d.polygon([(cx - r * 0.55, cy + r * 0.1), (cx, cy - r * 0.95), (cx + r * 0.55, cy + r * 0.1)]), color)


def flag(c, cx, cy, r, color):
    c.fill(d.stroke([(cx - r * 0.6, cy - r * 0.9), (cx - r * 0.6, cy + r * 0.95)], r * 0.16), color)
    c.fill(d.polygon([(cx - r * 0.55, cy - r * 0.9), (cx + r * 0.8, cy - r * 0.55), (cx - r * 0.55, cy - r * 0.15)]),
           color)


def bowl(c, cx, cy, r, color):
    c.fill(d.clip(d.ellipse(cx, cy, r, r * 0.85), cx - r, cy, cx + r, cy + r), color)
    c.fill(d.stroke([(cx - r, cy), (cx + r, cy)], r * 0.14), color)
    for k in (-1, 0, 1):
        x = cx + k * r * 0.4
        c.fill(d.stroke([(x, cy - r * 0.25), (x + r * 0.12, cy - r * 0.5), (x, cy - r * 0.75)], r * 0.11), color)


def mountains(c, cx, cy, r, color):
    c.fill(d.polygon([(cx - r, cy + r * 0.7), (cx - r * 0.3, cy - r * 0.45), (cx + r * 0.4, cy + r * 0.7)]), color)
    c.fill(d.polygon([(cx - r * 0.1, cy + r * 0.7), (cx + r * 0.45, cy - r * 0.1), (cx + r, cy + r * 0.7)]), color)
    c.fill(d.circle(cx + r * 0.45, cy - r * 0.65, r * 0.22), color)


def yen(c, cx, cy, r, color, width):
    c.fill(d.stroke([(cx - r * 0.5, cy - r * 0.7), (cx, cy - r * 0.05), (cx + r * 0.5, cy - r * 0.7)], width), color)
    c.fill(d.stroke([(cx, cy - r * 0.05), (cx, cy + r * 0.75)], width), color)
    c.fill(d.stroke([(cx - r * 0.4, cy + r * 0.05), (cx + r * 0.4, cy + r * 0.05)], width * 0.8), color)
    c.fill(d.stroke([(cx - r * 0.4, cy + r * 0.38), (cx + r * 0.4, cy + r * 0.38)], width * 0.8), color)


def shirt(c, cx, cy, r, color):
    c.fill(d.polygon([(cx - r * 0.35, cy - r * 0.8), (cx - r * 0.95, cy - r * 0.45), (cx - r * 0.75, cy - r * 0.05),
                      (cx - r * 0.55, cy - r * 0.15), (cx - r * 0.55, cy + r * 0.85), (cx + r * 0.55, cy + r * 0.85),
                      (cx + r * 0.55, cy - r * 0.15), (cx + r * 0.75, cy - r * 0.05), (cx + r * 0.95, cy - r * 0.45),
                      (cx + r * 0.35, cy - r * 0.8), (cx, cy - r * 0.5)]), color)


def bag(c, cx, cy, r, color):
    c.fill(d.round_rect(cx - r * 0.75, cy - r * 0.35, cx + r * 0.75, cy + r * 0.9, r * 0.12), color)
    c.fill(d.ring(cx, cy - r * 0.35, r * 0.38, r * 0.14, math.pi, 2 * math.pi - 1e-9), color)


def calendar(c, cx, cy, r, color):
    c.fill(d.round_rect(cx - r, cy - r * 0.75, cx + r, cy + r * 0.9, r * 0.15), color)
    c.erase(d.round_rect(cx - r * 0.8, cy - r * 0.25, cx + r * 0.8, cy + r * 0.72, r * 0.06))
    for k in (-1, 1):
        c.fill(d.round_rect(cx + k * r * 0.45 - r * 0.1, cy - r, cx + k * r * 0.45 + r * 0.1, cy - r * 0.5, r * 0.08),
               color)
    for row in range(2):
        for col in range(3):
            x, y = cx - r * 0.5 + col * r * 0.5, cy + r * 0.05 + row * r * 0.38
            c.fill(d.round_rect(x - r * 0.13, y - r * 0.1, x + r * 0.13, y + r * 0.1, r * 0.03), color)


def clock(c, cx, cy, r, color, width):
    c.fill(d.ring(cx, cy, r - width / 2, width), color)
    c.fill(d.stroke([(cx, cy - r * 0.55), (cx, cy), (cx + r * 0.4, cy + r * 0.2)], width * 0.9), color)


def share(c, cx, cy, r, color):
    pts = [(cx + r * 0.55, cy - r * 0.6), (cx - r * 0.55, cy), (cx + r * 0.55, cy + r * 0.6)]
    c.fill(d.stroke(pts, r * 0.14), color)
    for x, y in pts:
        c.fill(d.circle(x, y, r * 0.27), color)


def id_card(c, cx, cy, r, color, hole=None):
    # On a disc the details take the disc's colour; alone they are cut out.
    def cut(shape):
        if hole:
            c.fill(shape, hole)
        else:
            c.erase(shape)
    c.fill(d.round_rect(cx - r, cy - r * 0.7, cx + r, cy + r * 0.7, r * 0.15), color)
    cut(d.circle(cx - r * 0.45, cy - r * 0.12, r * 0.2))
    cut(d.clip(d.ellipse(cx - r * 0.45, cy + r * 0.45, r * 0.35, r * 0.35), cx - r, cy + r * 0.15, cx, cy + r * 0.45))
    for k in range(3):
        y = cy - r * 0.3 + k * r * 0.3
        cut(d.round_rect(cx + r * 0.05, y - r * 0.06, cx + r * 0.75 - k * r * 0.15, y + r * 0.06, r * 0.05))


def passport_book(c, cx, cy, r, color):
    c.fill(d.round_rect(cx - r * 0.72, cy - r, cx + r * 0.72, cy + r, r * 0.14), color)
    c.erase(d.ring(cx, cy - r * 0.1, r * 0.38, r * 0.1))
    c.erase(d.stroke([(cx - r * 0.38, cy - r * 0.1), (cx + r * 0.38, cy - r * 0.1)], r * 0.08))
    c.erase(d.ellipse(cx, cy - r * 0.1, r * 0.14, r * 0.38))
    c.fill(d.ellipse(cx, cy - r * 0.1, r * 0.07, r * 0.3), color)
    c.erase(d.round_rect(cx - r * 0.35, cy + r * 0.55, cx + r * 0.35, cy + r * 0.65, r * 0.05))


def shield(c, cx, cy, r, color):
    c.fill(d.polygon([(cx, cy - r), (cx + r * 0.85, cy - r * 0.65), (cx + r * 0.75, cy + r * 0.25), (cx, cy + r),
                      (cx - r * 0.75, cy + r * 0.25), (cx - r * 0.85, cy - r * 0.65)]), color)


def chevron(c, cx, cy, h, color, width, direction="right"):
    k = h / 2
    pts = {"right": [(cx - k / 2, cy - k), (cx + k / 2, cy), (cx - k / 2, cy + k)],
           "left": [(cx + k / 2, cy - k), (cx - k / 2, cy), (cx + k / 2, cy + k)],
           "down": [(cx - k, cy - k / 2), (cx, cy + k / 2), (cx + k, cy - k / 2)],
           "up": [(cx - k, cy + k / 2), (cx, cy - k / 2), (cx + k, cy + k / 2)]}[direction]
    c.fill(d.stroke(pts, width), color)


def disc(c, size, color):
    c.fill(d.circle(size / 2, size / 2, size / 2 - 1), color)


# ---- the guide profile ----

@image("x9_feiyong@2x.png")
def fee_button():
    # "Prices": a coin with the yuan sign in a pill that reads on pictures.
    c = canvas(140, 70)
    c.fill(d.round_rect(14, 12, 126, 58, 23), d.rgb(0, 0, 0, 0.35))
    c.fill(d.circle(46, 35, 17), GOLD)
    yen(c, 46, 35, 11, WHITE, 3.4)
    for k in range(3):
        c.fill(d.round_rect(72, 24 + k * 9, 112 - k * 8, 28 + k * 9, 2), WHITE)
    c.save("x9_feiyong@2x.png")


@image("x9_btn1@2x.png")
def share_button():
    c = canvas(120, 48)
    c.fill(d.round_rect(2, 2, 118, 46, 22), d.rgb(0, 0, 0, 0.3))
    share(c, 60, 24, 15, WHITE)
    c.save("x9_btn1@2x.png")


@image("me_userico2@2x.png")
def verified_mark():
    c = canvas(32, 32)
    shield(c, 16, 16, 15, SKY)
    d.draw_check(c, 16, 16, 8, WHITE, 3)
    c.save("me_userico2@2x.png")


@image("x9_btn4@2x.png")
def like_icons():
    c = canvas(50, 50)
    d.draw_heart(c, 25, 27, 22, PINK)
    c.erase(d.heart(25, 27, 15))
    c.save("x9_btn4@2x.png")
    c = canvas(50, 50)
    d.draw_heart(c, 25, 27, 22, PINK)
    c.save("x9_btn4_1@2x.png")


@image("x9_btn5@2x.png")
def favourite_icons():
    c = canvas(50, 50)
    d.draw_star(c, 25, 25, 23, PINK)
    c.erase(d.polygon(d.star_points(25, 26.4, 14, 6.3)))
    c.save("x9_btn5@2x.png")
    c = canvas(50, 50)
    d.draw_star(c, 25, 25, 23, PINK)
    c.save("x9_btn5_1@2x.png")


@image("x9_btn6@2x.png")
def data_buttons():
    c = canvas(60, 60)
    id_card(c, 30, 30, 27, d.rgb(0, 125, 222))
    c.save("x9_btn6@2x.png")
    c = canvas(60, 60)
    passport_book(c, 30, 30, 27, PASSPORT)
    c.save("x9_btn8@2x.png")


@image("x9_box1@2x.png")
def comment_box():
    # The visitor's words: a card with a tail towards the avatar.
    c = canvas(470, 140)
    c.fill(d.round_rect(14, 2, 468, 138, 14), d.rgb(205, 205, 205))
    c.fill(d.polygon([(16, 34), (2, 46), (16, 58)]), d.rgb(205, 205, 205))
    c.fill(d.round_rect(16, 4, 466, 136, 12), d.rgb(250, 250, 250))
    c.fill(d.polygon([(18, 36), (5, 46), (18, 56)]), d.rgb(250, 250, 250))
    c.save("x9_box1@2x.png")


@image("x9_icon3_01@2x.png")
def more_comments():
    c = canvas(300, 52)
    c.fill(d.round_rect(0, 4, 300, 48, 22), BROWN)
    c.save("x9_icon3_01@2x.png")
    c = canvas(24, 24)
    c.fill(d.circle(12, 12, 11), WHITE)
    chevron(c, 12, 13, 10, BROWN, 2.6, "down")
    c.save("x9_icon3_02@2x.png")


@image("x9_img_bj@2x.png")
def photo_strip():
    c = canvas(64, 160)
    c.gradient(d.rgb(246, 241, 232), d.rgb(232, 222, 204))
    c.save("x9_img_bj@2x.png")


@image("x9_sex1@2x.png")
def sexes():
    c = canvas(30, 30)
    disc(c, 30, PINK)
    c.fill(d.ring(15, 12, 6, 2.4), WHITE)
    c.fill(d.stroke([(15, 18), (15, 26)], 2.4), WHITE)
    c.fill(d.stroke([(11, 22), (19, 22)], 2.4), WHITE)
    c.save("x9_sex1@2x.png")
    c = canvas(30, 30)
    disc(c, 30, d.rgb(60, 150, 230))
    c.fill(d.ring(13, 17, 6, 2.4), WHITE)
    c.fill(d.stroke([(17.5, 12.5), (23, 7)], 2.4), WHITE)
    c.fill(d.stroke([(17, 7), (23, 7), (23, 13)], 2.4), WHITE)
    c.save("x9_sex2@2x.png")


# ---- the services the guide offers: icons in discs, shown centred at 30 points ----

SERVICE_ICONS = [
    ("f1", d.rgb(52, 152, 219), walker),
    ("f2", d.rgb(41, 128, 185), lambda c, x, y, r, col: car(c, x, y, r, col)),
    ("f3", d.rgb(26, 188, 156), plane),
    ("f8", d.rgb(22, 160, 133), plane),
    ("f4", d.rgb(230, 126, 34), house),
    ("f5", d.rgb(155, 89, 182), tower),
    ("f6", d.rgb(211, 84, 0), lambda c, x, y, r, col: house(c, x, y, r, col, chimney=True)),
    ("f7", d.rgb(236, 112, 160), drop),
    ("f9", d.rgb(39, 174, 96), flag),
    ("f10", d.rgb(231, 76, 60), bowl),
    ("f11", d.rgb(46, 134, 193), mountains),
    ("f12", d.rgb(212, 160, 23), lambda c, x, y, r, col: yen(c, x, y, r, col, r * 0.22)),
    ("f13", d.rgb(93, 173, 226), shirt),
    ("f14", d.rgb(175, 96, 26), bag),
    ("f17", d.rgb(0, 156, 255), lambda c, x, y, r, col: id_card(c, x, y, r, col, hole=d.rgb(0, 156, 255))),
    ("x9_icon_feiji", d.rgb(26, 188, 156), plane),
]


@image("f1@2x.png")
def service_icons():
    for name, color, glyph in SERVICE_ICONS:
        c = canvas(60, 60)
        disc(c, 60, color)
        glyph(c, 30, 31, 17, WHITE)
        if name == "f8":  # by car: a small car under the plane
            c.fill(d.circle(41, 42, 11), color)
            car(c, 41, 42, 9, WHITE)
        if name == "f3":  # on foot: a small walker beside the plane
            c.fill(d.circle(41, 42, 11), color)
            walker(c, 41, 42, 9, WHITE)
        c.save(name + "@2x.png")


@image("pay2_iocn1@2x.png")
def service_page_icons():
    for name, color, glyph in (("pay2_iocn1", d.rgb(52, 152, 219), walker),
                               ("pay2_iocn2", d.rgb(41, 128, 185), car),
                               ("pay2_iocn3", d.rgb(26, 188, 156), plane)):
        c = canvas(120, 120)
        disc(c, 120, color)
        c.fill(d.ring(60, 60, 52, 3), d.rgb(255, 255, 255, 0.5))
        glyph(c, 60, 62, 34, WHITE)
        c.save(name + "@2x.png")
    small_disc_icons((("x9_icon11", d.rgb(52, 152, 219), walker),
                      ("x9_icon12", d.rgb(41, 128, 185), car),
                      ("x9_icon13", d.rgb(26, 188, 156), plane)), 31, 17)


def small_disc_icons(icons, glyph_y, glyph_size):
    # 60 px: shown centred at 30 points, a white glyph on a coloured disc.
    for name, color, glyph in icons:
        c = canvas(60, 60)
        disc(c, 60, color)
        glyph(c, 30, glyph_y, glyph_size, WHITE)
        c.save(name + "@2x.png")


# ---- the city page ----

@image("pub_bj11@2x.png")
def card_veil():
    c = canvas(8, 80)
    c.gradient(d.rgb(0, 0, 0, 0.0), d.rgb(0, 0, 0, 0.6))
    c.save("pub_bj11@2x.png")


@image("image_icon102@2x.png")
def comment_count():
    c = canvas(28, 28)
    d.draw_bubble(c, 14, 14, 13, WHITE)
    c.save("image_icon102@2x.png")


def letters(c, text, x, y, h, color, width):
    """Capital N, E, W from strokes, h high, starting at x."""
    w = h * 0.7
    for ch in text:
        if ch == "N":
            c.fill(d.stroke([(x, y + h), (x, y), (x + w, y + h), (x + w, y)], width), color)
        elif ch == "E":
            c.fill(d.stroke([(x + w, y), (x, y), (x, y + h), (x + w, y + h)], width), color)
            c.fill(d.stroke([(x, y + h / 2), (x + w * 0.8, y + h / 2)], width), color)
        elif ch == "W":
            c.fill(d.stroke([(x - w * 0.1, y), (x + w * 0.2, y + h), (x + w * 0.5, y + h * 0.35),
                             (x + w * 0.8, y + h), (x + w * 1.1, y)], width), color)
            x += w * 0.4
        x += w + width * 1.6


@image("nei_new@2x.png")
def new_badge():
    c = canvas(80, 40)
    c.fill(d.round_rect(4, 6, 76, 34, 8), d.rgb(242, 99, 101))
    letters(c, "NEW", 15, 13, 14, WHITE, 3)
    c.save("nei_new@2x.png")


@image("nei_more@2x.png")
def more_buttons():
    for name, direction in (("nei_more", "down"), ("nei_more2", "up")):
        c = canvas(60, 28)
        c.fill(d.round_rect(1, 1, 59, 27, 13), BROWN)
        chevron(c, 30, 14, 14, WHITE, 3, direction)
        c.save(name + "@2x.png")


# ---- booking: the header strip, the price notice and the payment panel ----

@image("x9_a_box@2x.png")
def ticket_edge():
    # The torn edge under the booking page's header.
    c = canvas(620, 20)
    c.fill(d.round_rect(0, 0, 620, 12, 0), WHITE)
    for x in range(0, 640, 20):
        c.fill(d.circle(x + 10, 12, 7), WHITE)
    c.save("x9_a_box@2x.png")


@image("x9_a1@2x.png")
def airmail_strip():
    c = canvas(640, 8)
    for k, x in enumerate(range(-8, 650, 20)):
        color = d.rgb(242, 99, 101) if k % 2 == 0 else d.rgb(31, 132, 223)
        c.fill(d.polygon([(x, 8), (x + 8, 0), (x + 18, 0), (x + 10, 8)]), color)
    c.save("x9_a1@2x.png")


@image("chat_a1@2x.png")
def dotted_divider():
    c = canvas(640, 12)
    for x in range(8, 640, 16):
        c.fill(d.circle(x, 6, 2.2), d.rgb(200, 200, 200))
    c.fill(d.circle(320, 6, 6), ORANGE)
    c.save("chat_a1@2x.png")


@image("chat_box2@2x.png")
def speech_sheet():
    c = canvas(560, 240)
    c.fill(d.round_rect(0, 16, 560, 240, 20), d.rgb(255, 255, 255, 0.92))
    c.fill(d.polygon([(262, 18), (280, 0), (298, 18)]), d.rgb(255, 255, 255, 0.92))
    c.save("chat_box2@2x.png")


@image("bg_ht@2x.png")
def notice_sheet():
    c = canvas(64, 64)
    c.gradient(d.rgb(255, 250, 235), d.rgb(255, 244, 214))
    c.fill(d.round_rect(0, 62, 64, 64, 0), d.rgb(240, 220, 170))
    c.save("bg_ht@2x.png")


@image("ico_bq@2x.png")
def notice_icon():
    c = canvas(30, 30)
    disc(c, 30, ORANGE)
    c.fill(d.round_rect(13, 6, 17, 18, 2), WHITE)
    c.fill(d.circle(15, 22.5, 2.3), WHITE)
    c.save("ico_bq@2x.png")


@image("bg_ddxq@2x.png")
def outline_button():
    c = canvas(160, 60)
    c.fill(d.round_rect(1, 1, 159, 59, 10), SKY)
    c.erase(d.round_rect(3.5, 3.5, 156.5, 56.5, 8))
    c.fill(d.round_rect(3.5, 3.5, 156.5, 56.5, 8), d.rgb(0, 156, 255, 0.06))
    c.save("bg_ddxq@2x.png")


@image("pay2_textbox_icon2@2x.png")
def picked_tick():
    # A bare tick, shown at 15 x 11 points beside the chosen kind.
    c = canvas(30, 22)
    c.fill(d.stroke([(3, 11), (11, 19), (27, 3)], 4), SKY)
    c.save("pay2_textbox_icon2@2x.png")


@image("pay2_time_box2@2x.png")
def picked_day():
    # Fills the whole day cell, so it stretches without showing corners.
    c = canvas(80, 80)
    c.fill(d.round_rect(0, 0, 80, 80, 0), d.rgb(243, 168, 64))
    c.fill(d.ring(40, 40, 30, 2.5), d.rgb(255, 255, 255, 0.7))
    c.save("pay2_time_box2@2x.png")


@image("pay_btn2@2x.png")
def payment_buttons():
    c = canvas(140, 140)
    c.fill(d.round_rect(2, 2, 138, 138, 28), d.rgb(0, 160, 233))
    c.fill(d.round_rect(36, 40, 104, 49, 4), WHITE)
    c.fill(d.round_rect(65, 24, 75, 86, 4), WHITE)
    c.fill(d.stroke([(40, 66), (102, 66)], 9), WHITE)
    c.fill(d.stroke([(90, 66), (50, 112)], 9), WHITE)
    c.fill(d.stroke([(52, 82), (110, 112)], 9), WHITE)
    c.save("pay_btn2@2x.png")
    c = canvas(140, 140)
    c.fill(d.round_rect(2, 2, 138, 138, 28), d.rgb(26, 173, 25))
    d.draw_bubble(c, 62, 62, 36, WHITE, dots=False)
    c.fill(d.circle(50, 54, 5), d.rgb(26, 173, 25))
    c.fill(d.circle(74, 54, 5), d.rgb(26, 173, 25))
    d.draw_bubble(c, 88, 84, 26, d.rgb(230, 248, 230), dots=False)
    c.save("pay_btn3@2x.png")
    c = canvas(140, 140)
    c.fill(d.round_rect(2, 2, 138, 138, 28), ORANGE)
    d.draw_headset(c, 70, 74, 44, WHITE)
    c.fill(d.stroke([(101, 100), (96, 112), (78, 116)], 6), WHITE)
    c.save("pay_btn5@2x.png")


@image("pay_icon5@2x.png")
def remark_icon():
    c = canvas(80, 80)
    disc(c, 80, d.rgb(253, 163, 43))
    c.fill(d.round_rect(22, 18, 54, 62, 5), WHITE)
    for k in range(3):
        c.fill(d.round_rect(28, 28 + k * 9, 48 - (k == 2) * 8, 31 + k * 9, 1.5), d.rgb(253, 163, 43))
    c.fill(d.stroke([(47, 58), (62, 34)], 7), WHITE)
    c.fill(d.polygon([(43, 60), (44, 52), (50, 56)]), WHITE)
    c.save("pay_icon5@2x.png")


# ---- the passport card ----

@image("me_pass_1.png")
def passport_card():
    c = canvas(280, 360)
    c.fill(d.round_rect(0, 0, 280, 360, 16), d.rgb(24, 49, 94))
    c.fill(d.round_rect(8, 8, 272, 352, 12), d.rgb(29, 60, 112))
    c.fill(d.ring(140, 32, 14, 2), GOLD)
    c.fill(d.stroke([(126, 32), (154, 32)], 1.5), GOLD)
    c.fill(d.ring(140, 32, 6, 1.5), GOLD)
    c.save("me_pass_1.png")


# ---- the travel demand and featured-line forms ----

@image("btn_kefuBack@2x.png")
def form_back():
    c = canvas(24, 42)
    c.fill(d.stroke([(20, 3), (4, 21), (20, 39)], 4), d.rgb(90, 90, 90))
    c.save("btn_kefuBack@2x.png")


def oval_line(cx, cy, rx, ry, width):
    o = width / 2

    def inside(x, y):
        outer = ((x - cx) / (rx + o)) ** 2 + ((y - cy) / (ry + o)) ** 2 <= 1
        inner = ((x - cx) / max(rx - o, 0.1)) ** 2 + ((y - cy) / max(ry - o, 0.1)) ** 2 <= 1
        return outer and not inner
    return d.boxed(inside, cx - rx - o, cy - ry - o, cx + rx + o, cy + ry + o)


@image("me_top4@2x.png")
def demand_header():
    # A globe with a plane: the travel wish goes out to the world.
    c = canvas(240, 240)
    c.fill(d.circle(120, 120, 104), d.rgb(0, 156, 255, 0.12))
    c.fill(d.circle(120, 120, 82), SKY)
    c.fill(d.ring(120, 120, 52, 5), WHITE)
    c.fill(oval_line(120, 120, 22, 52, 4.5), WHITE)
    c.fill(d.stroke([(120, 68), (120, 172)], 4.5), WHITE)
    for y in (96, 120, 144):
        half = math.sqrt(max(0, 52 ** 2 - (y - 120) ** 2))
        c.fill(d.stroke([(120 - half, y), (120 + half, y)], 4), WHITE)
    c.fill(d.circle(172, 70, 26), WHITE)
    plane(c, 172, 70, 17, SKY)
    c.save("me_top4@2x.png")


@image("ke_box1@2x.png")
def field_box():
    # Drawn at the buttons' size (half the form's width, 50 points), so the edge stays thin.
    c = canvas(290, 100)
    c.fill(d.round_rect(1, 1, 289, 99, 12), d.rgb(215, 215, 215))
    c.fill(d.round_rect(3, 3, 287, 97, 10), WHITE)
    c.save("ke_box1@2x.png")


@image("ke_btn_jia@2x.png")
def steppers():
    for name, plus in (("ke_btn_jia", True), ("ke_btn_jian", False)):
        c = canvas(60, 60)
        c.fill(d.ring(30, 30, 26, 3.5), BLUE)
        c.fill(d.round_rect(17, 28, 43, 32, 2), BLUE)
        if plus:
            c.fill(d.round_rect(28, 17, 32, 43, 2), BLUE)
        c.save(name + "@2x.png")


@image("icon_xk@2x.png")
def check_boxes():
    c = canvas(36, 36)
    c.fill(d.round_rect(3, 3, 33, 33, 6), GREY)
    c.erase(d.round_rect(6, 6, 30, 30, 4))
    c.save("icon_xk@2x.png")
    c = canvas(36, 36)
    c.fill(d.round_rect(3, 3, 33, 33, 6), SKY)
    d.draw_check(c, 18, 18.5, 10, WHITE, 3.5)
    c.save("icon_xkc@2x.png")


# ---- orders ----

@image("x9_i2@2x.png")
def policy_pictures():
    # The cancellation policies, strict to loose: three, two, one bars in a shield.
    for name, bars in (("x9_i4", 3), ("x9_i3", 2), ("x9_i2", 1)):
        c = canvas(160, 160)
        shield(c, 80, 80, 70, RED)
        for k in range(3):
            y = 100 - k * 24
            color = WHITE if k < bars else d.rgb(255, 255, 255, 0.35)
            c.fill(d.round_rect(52, y - 7, 108, y + 7, 7), color)
        c.save(name + "@2x.png")


@image("lianxi1@2x.png")
def contact_icons():
    c = canvas(68, 68)
    disc(c, 68, d.rgb(31, 132, 223))
    d.draw_bubble(c, 34, 34, 20, WHITE)
    c.save("lianxi1@2x.png")
    c = canvas(68, 68)
    disc(c, 68, d.rgb(31, 132, 223))
    d.draw_headset(c, 34, 36, 20, WHITE)
    c.save("lianxi2@2x.png")


@image("head@2x.png")
def default_head():
    c = canvas(80, 80)
    disc(c, 80, d.rgb(220, 224, 230))
    d.draw_person(c, 40, 42, 24, WHITE)
    c.save("head@2x.png")


@image("ico_byios@2x.png")
def order_card():
    # At the card's size in the order rows (304 x 142 points at most).
    c = canvas(608, 284)
    c.fill(d.round_rect(0, 0, 608, 284, 12), d.rgb(228, 228, 228))
    c.fill(d.round_rect(2, 2, 606, 282, 10), WHITE)
    c.save("ico_byios@2x.png")


@image("ico_jjkslc@2x.png")
def soon_icon():
    c = canvas(32, 32)
    clock(c, 16, 16, 15, ORANGE, 3)
    c.save("ico_jjkslc@2x.png")


@image("bg_qpj@2x.png")
def light_button():
    c = canvas(172, 56)
    c.fill(d.round_rect(1, 1, 171, 55, 12), d.rgb(205, 205, 205))
    c.fill(d.round_rect(3, 3, 169, 53, 10), d.rgb(245, 245, 245))
    c.save("bg_qpj@2x.png")


@image("toooopimg@2x.png")
def order_placed_banner():
    c = canvas(640, 256)
    c.gradient(d.rgb(40, 176, 255), d.rgb(0, 128, 230))
    for x, y, r in ((80, 60, 30), (560, 200, 44), (600, 40, 18), (140, 210, 14)):
        c.fill(d.circle(x, y, r), d.rgb(255, 255, 255, 0.12))
    for x, y, col in ((200, 70, ORANGE), (450, 60, PINK), (500, 150, d.rgb(255, 230, 90)), (170, 170, GREEN)):
        c.fill(d.round_rect(x - 5, y - 2, x + 5, y + 2, 1), col)
    c.fill(d.circle(320, 118, 64), WHITE)
    d.draw_check(c, 320, 120, 36, d.rgb(0, 140, 240), 11)
    c.save("toooopimg@2x.png")


# The policy card before payment: a white top, a middle stretched to the
# card's height and a bottom, each drawn between fixed edges.
@image("x9_box2_1@2x.png")
def policy_card_top():
    c = canvas(100, 80)
    c.fill(d.round_rect(0, 0, 100, 120, 16), WHITE)
    c.save("x9_box2_1@2x.png")


@image("x9_box2_2@2x.png")
def policy_card_middle():
    c = canvas(100, 20)
    c.fill(d.round_rect(0, -10, 100, 30, 0), WHITE)
    c.save("x9_box2_2@2x.png")


@image("x9_box2_3@2x.png")
def policy_card_bottom():
    c = canvas(100, 80)
    c.fill(d.round_rect(0, -40, 100, 80, 16), WHITE)
    c.save("x9_box2_3@2x.png")


# ---- the first guide centre: its header, menu rows and the policy check ----

def outside(shape, w, h):
    return d.boxed(lambda x, y: not shape(x, y), 0, 0, w, h)


@image("x9_t1@2x.png")
def centre_header():
    # Stretched between fixed edges of 25, 20, 70 and 102 points: the middle
    # columns are plain, the globe and the pin keep to the right 102 points.
    w, h = 560, 240
    c = canvas(w, h)
    c.gradient(d.rgb(40, 176, 255), d.rgb(0, 128, 230))
    c.fill(d.circle(470, 104, 78), d.rgb(255, 255, 255, 0.14))
    c.fill(d.circle(540, 214, 40), d.rgb(255, 255, 255, 0.10))
    c.fill(d.ring(470, 104, 52, 5), WHITE)
    c.fill(oval_line(470, 104, 22, 52, 4.5), WHITE)
    for y in (82, 104, 126):
        half = math.sqrt(max(0, 52 ** 2 - (y - 104) ** 2))
        c.fill(d.stroke([(470 - half, y), (470 + half, y)], 4), WHITE)
    c.fill(d.circle(512, 150, 24), SKY)
    d.draw_pin(c, 512, 148, 18, WHITE)
    c.erase(outside(d.round_rect(0, 0, w, h, 20), w, h))
    c.save("x9_t1@2x.png")


def itinerary(c, cx, cy, r, color):
    # A sheet with lines and a pencil across its corner.
    c.fill(d.round_rect(cx - r * 0.75, cy - r * 0.9, cx + r * 0.45, cy + r * 0.9, r * 0.12), color)
    for k in range(3):
        y = cy - r * 0.45 + k * r * 0.4
        c.erase(d.round_rect(cx - r * 0.5, y - r * 0.07, cx + r * 0.2 - (k == 2) * r * 0.3, y + r * 0.07, r * 0.05))
    c.erase(d.stroke([(cx + r * 0.95, cy - r * 0.35), (cx + r * 0.05, cy + r * 0.75)], r * 0.5))
    c.fill(d.stroke([(cx + r * 0.95, cy - r * 0.35), (cx + r * 0.25, cy + r * 0.5)], r * 0.26), color)
    c.fill(d.polygon([(cx + r * 0.15, cy + r * 0.4), (cx + r * 0.35, cy + r * 0.6), (cx + r * 0.02, cy + r * 0.72)]),
           color)


def services(c, cx, cy, r, color):
    # A list of ticked lines: what the guide offers.
    for k in range(3):
        y = cy - r * 0.6 + k * r * 0.6
        d.draw_check(c, cx - r * 0.62, y, r * 0.28, color, r * 0.16)
        c.fill(d.round_rect(cx - r * 0.2, y - r * 0.09, cx + r * 0.9, y + r * 0.09, r * 0.08), color)


def policy(c, cx, cy, r, color):
    shield(c, cx, cy, r, color)
    c.erase(d.round_rect(cx - r * 0.38, cy - r * 0.35, cx + r * 0.38, cy - r * 0.17, r * 0.09))
    c.erase(d.round_rect(cx - r * 0.38, cy + r * 0.02, cx + r * 0.38, cy + r * 0.2, r * 0.09))


def order_sheet(c, cx, cy, r, color):
    c.fill(d.round_rect(cx - r * 0.7, cy - r * 0.9, cx + r * 0.7, cy + r * 0.9, r * 0.14), color)
    for k in range(3):
        y = cy - r * 0.42 + k * r * 0.42
        c.erase(d.circle(cx - r * 0.38, y, r * 0.09))
        c.erase(d.round_rect(cx - r * 0.18, y - r * 0.07, cx + r * 0.45, y + r * 0.07, r * 0.05))


MENU_ICONS = [
    ("ico_zdxc", SKY, itinerary),
    ("x9_icon6", d.rgb(140, 110, 230), calendar),
    ("x9_icon7", GREEN, services),
    ("x9_icon8", RED, policy),
    ("x9_icon9", ORANGE, order_sheet),
    ("zhifubao", d.rgb(0, 160, 233), lambda c, x, y, r, col: yen(c, x, y, r, col, r * 0.22)),
]


@image("ico_zdxc@2x.png")
def menu_icons():
    # Shown centred at 30 points, as the service icons are.
    small_disc_icons(MENU_ICONS, 30, 16)


@image("x9_icon1@2x.png")
def policy_check():
    c = canvas(60, 60)
    disc(c, 60, d.rgb(28, 158, 252))
    d.draw_check(c, 30, 31, 16, WHITE, 5)
    c.save("x9_icon1@2x.png")
    c = canvas(60, 60)
    c.fill(d.circle(30, 30, 28), WHITE)
    c.fill(d.ring(30, 30, 26.5, 3), d.rgb(190, 190, 190))
    c.save("x9_icon2@2x.png")


def main():
    os.makedirs(d.OUT, exist_ok=True)
    if "--only" in sys.argv:
        DRAWN[sys.argv[sys.argv.index("--only") + 1]]()
        return
    for f in DRAWN.values():
        f()


if __name__ == "__main__":
    main()
