#!/usr/bin/env python3
"""Draws the images of identity verification and of the pages in front of a
first chat (identity card, stamps, rows, headers, speech boxes, buttons) into
resources/images/. Uses the shapes of draw-images.py; run once by hand."""
import importlib.util
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
spec = importlib.util.spec_from_file_location("draw_images", os.path.join(HERE, "draw-images.py"))
d = importlib.util.module_from_spec(spec)
spec.loader.exec_module(d)
Canvas, circle, ellipse, ring, polygon, round_rect, union, stroke, rgb, boxed = (
    d.Canvas, d.circle, d.ellipse, d.ring, d.polygon, d.round_rect, d.union, d.stroke, d.rgb, d.boxed)

BLUE = rgb(0, 156, 255)
DEEP = rgb(24, 88, 160)
GREY = rgb(150, 150, 150)
LIGHT = rgb(225, 225, 225)
WHITE = rgb(255, 255, 255)


def outside(shape, w, h):
    return boxed(lambda x, y: not shape(x, y), 0, 0, w, h)


def card_background():
    w, h = 600, 380
    c = Canvas(w, h)
    c.gradient(rgb(40, 110, 190), DEEP)
    # A faint globe in the corner, as on a passport's cover.
    c.fill(ring(w - 90, 80, 60, 3), rgb(255, 255, 255, 0.25))
    c.fill(ellipse(w - 90, 80, 25, 60), rgb(255, 255, 255, 0.0))
    c.fill(ring(w - 90, 80, 30, 2), rgb(255, 255, 255, 0.18))
    c.erase(outside(round_rect(0, 0, w, h, 24), w, h))
    c.save("me_pass_1@2x.png")


def stamp(name, color, mark):
    s = 140
    c = Canvas(s, s)
    c.fill(ring(70, 70, 62, 6), color)
    c.fill(ring(70, 70, 48, 3), color)
    if mark == "check":
        d.draw_check(c, 70, 72, 30, color, 9)
    elif mark == "clock":
        c.fill(stroke([(70, 44), (70, 72), (92, 84)], 8), color)
    else:
        c.fill(stroke([(50, 50), (90, 90)], 9), color)
        c.fill(stroke([(90, 50), (50, 90)], 9), color)
    c.save(name)


def machine_lines():
    w, h = 600, 40
    c = Canvas(w, h)
    for row, y in enumerate((8, 24)):
        x = 20
        k = row
        while x < w - 30:
            width = 10 + (k * 7) % 14
            c.fill(round_rect(x, y, x + width, y + 8, 2), rgb(255, 255, 255, 0.55))
            x += width + 6
            k += 3
    c.save("bepay_part2@2x.png")


def list_icons():
    c = Canvas(48, 48)
    d.draw_person(c, 24, 26, 17, BLUE)
    c.save("me_list_icon1@2x.png")
    c = Canvas(48, 48)
    c.fill(round_rect(4, 10, 44, 40, 5), BLUE)
    c.erase(circle(24, 25, 9))
    c.fill(circle(24, 25, 5), BLUE)
    c.fill(round_rect(16, 6, 32, 12, 2), BLUE)
    c.save("me_list_icon2@2x.png")
    c = Canvas(48, 48)
    c.fill(round_rect(3, 9, 45, 39, 5), BLUE)
    c.erase(circle(15, 21, 5))
    c.erase(round_rect(8, 28, 22, 33, 2))
    c.erase(round_rect(26, 16, 40, 20, 1.5))
    c.erase(round_rect(26, 25, 40, 29, 1.5))
    c.save("me_list_icon3@2x.png")
    c = Canvas(14, 24)
    c.fill(stroke([(3, 3), (11, 12), (3, 21)], 2.5), GREY)
    c.save("me_list_icon4@2x.png")
    c = Canvas(10, 20)
    c.fill(stroke([(2, 3), (8, 10), (2, 17)], 2), GREY)
    c.save("ke_box_arrow@2x.png")


def header(name, draw):
    s = 200
    c = Canvas(s, s)
    c.fill(circle(100, 100, 92), WHITE)
    c.fill(ring(100, 100, 92, 4), rgb(0, 156, 255, 0.35))
    draw(c)
    c.save(name)


def header_card(c):
    c.fill(round_rect(40, 60, 160, 140, 10), BLUE)
    c.erase(circle(72, 92, 13))
    c.erase(round_rect(56, 112, 88, 122, 4))
    for y in (80, 98, 116):
        c.erase(round_rect(100, y, 146, y + 7, 3))


def header_photo(c):
    c.fill(round_rect(40, 66, 160, 146, 12), BLUE)
    c.fill(round_rect(76, 52, 124, 70, 6), BLUE)
    c.erase(circle(100, 106, 26))
    c.fill(circle(100, 106, 16), BLUE)


def header_name(c):
    c.fill(stroke([(62, 140), (132, 70)], 18), BLUE)
    c.fill(polygon([(54, 148), (56, 128), (72, 144)]), BLUE)
    c.fill(stroke([(56, 156), (150, 156)], 5), BLUE)


def band():
    w, h = 640, 80
    c = Canvas(w, h)
    c.gradient(rgb(210, 234, 252), rgb(240, 248, 255))
    c.save("me_userbj1@2x.png")


def photo_box():
    s = 600
    c = Canvas(s, s)
    c.fill(round_rect(0, 0, s, s, 20), rgb(242, 242, 242))
    dash, gap, m = 30, 18, 8
    x = m + 20
    while x < s - m - 20:
        for y0, y1 in ((m, m + 4), (s - m - 4, s - m)):
            c.fill(round_rect(x, y0, min(x + dash, s - m - 20), y1, 1), rgb(190, 190, 190))
        for x0, x1 in ((m, m + 4), (s - m - 4, s - m)):
            c.fill(round_rect(x0, x, x1, min(x + dash, s - m - 20), 1), rgb(190, 190, 190))
        x += dash + gap
    c.save("me_box1@2x.png")


def camera():
    c = Canvas(170, 150)
    c.fill(round_rect(10, 40, 160, 140, 16), rgb(170, 170, 170))
    c.fill(round_rect(55, 18, 115, 46, 8), rgb(170, 170, 170))
    c.erase(circle(85, 90, 34))
    c.fill(circle(85, 90, 22), rgb(170, 170, 170))
    c.save("me_top3-1@2x.png")


def sample_document():
    w, h = 360, 240
    c = Canvas(w, h)
    c.fill(round_rect(0, 0, w, h, 16), rgb(228, 238, 248))
    c.fill(round_rect(0, 0, w, 44, 16), rgb(120, 170, 220))
    c.fill(round_rect(0, 24, w, 44, 0), rgb(120, 170, 220))
    c.fill(round_rect(24, 64, 124, 194, 8), rgb(200, 212, 226))
    d.draw_person(c, 74, 134, 38, rgb(160, 176, 196))
    for i, y in enumerate((78, 108, 138, 168)):
        c.fill(round_rect(148, y, 330 - 40 * (i % 2), y + 12, 5), rgb(180, 196, 214))
    c.fill(round_rect(24, 208, 336, 222, 5), rgb(180, 196, 214))
    c.save("me_imgbox-img@2x.png")


def service_girl():
    s = 160
    c = Canvas(s, s)
    c.fill(circle(80, 70, 44), rgb(90, 60, 50))
    c.fill(circle(80, 78, 34), rgb(255, 224, 200))
    c.fill(ellipse(80, 156, 52, 40), rgb(255, 255, 255))
    for cx in (66, 94):
        c.fill(ring(cx, 78, 10, 3), rgb(60, 60, 60))
    c.fill(stroke([(76, 78), (84, 78)], 3), rgb(60, 60, 60))
    c.fill(stroke([(72, 98), (80, 102), (88, 98)], 3), rgb(210, 90, 90))
    c.save("callcenter_girls_glasses@2x.png")


def speech_box(name, tail_x):
    w, h = 560, 160
    c = Canvas(w, h)
    body = round_rect(0, 16, w, h, 28)
    tail = polygon([(tail_x - 18, 17), (tail_x, 0), (tail_x + 18, 17)])
    c.fill(union(body, tail), rgb(255, 255, 255, 0.94))
    c.save(name)


def round_button(name, draw):
    s = 160
    c = Canvas(s, s)
    c.fill(circle(80, 80, 78), WHITE)
    draw(c)
    c.save(name)


def trip_icon(c):
    c.fill(round_rect(40, 46, 120, 120, 10), BLUE)
    c.erase(round_rect(48, 66, 112, 112, 4))
    for x in (56, 76, 96):
        for y in (74, 92):
            c.fill(round_rect(x, y, x + 10, y + 10, 2), BLUE)
    for x in (60, 100):
        c.fill(round_rect(x - 3, 36, x + 3, 56, 3), BLUE)


def chat_icon(c):
    d.draw_bubble(c, 80, 80, 42, BLUE)


def sign_button(name, vertical):
    c = Canvas(100, 80)
    c.fill(round_rect(2, 2, 98, 78, 24), WHITE)
    c.fill(round_rect(30, 36, 70, 44, 4), BLUE)
    if vertical:
        c.fill(round_rect(46, 20, 54, 60, 4), BLUE)
    c.save(name)


if __name__ == "__main__":
    card_background()
    stamp("wo_yanzheng@2x.png", rgb(46, 170, 90), "check")
    stamp("wo_yanzhengzhong@2x.png", rgb(245, 150, 40), "clock")
    stamp("wo_weiyanzheng@2x.png", rgb(210, 70, 70), "cross")
    machine_lines()
    list_icons()
    header("me_top1@2x.png", header_card)
    header("me_top2@2x.png", header_photo)
    header("me_top3@2x.png", header_name)
    band()
    photo_box()
    camera()
    sample_document()
    service_girl()
    speech_box("chat_box1@2x.png", 280)
    speech_box("chat_box3@2x.png", 280)
    round_button("bepay_btn3@2x.png", trip_icon)
    round_button("bepay_btn2@2x.png", chat_icon)
    sign_button("bepay_btn4@2x.png", True)
    sign_button("bepay_btn5@2x.png", False)
