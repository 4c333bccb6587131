#!/usr/bin/env python3
"""Draws the first favourites, comments, welcome and landing screens' images into resources/images/.

Icons use the shapes of draw-images.py; the full-screen pictures are drawn by ImageMagick's
convert. Run once by hand when an image changes.
"""
import importlib.util
import os
import subprocess

_spec = importlib.util.spec_from_file_location(
    "draw_images", os.path.join(os.path.dirname(os.path.abspath(__file__)), "draw-images.py"))
d = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(d)

WHITE = d.rgb(255, 255, 255)
BLUE = d.rgb(0, 156, 255)
RED = d.rgb(250, 90, 93)
GREY = d.rgb(170, 170, 170)


def icon(name, w, h, draw):
    c = d.Canvas(w, h)
    draw(c)
    c.save(name)


def convert(name, *args):
    subprocess.run(["convert", *args, os.path.join(d.OUT, name)], check=True)


def hearts():
    # The featured line's heart (a favourite) and the guide tile's heart in a white ring.
    icon("pic_scxz@2x.png", 44, 44, lambda c: d.draw_heart(c, 22, 23, 15, RED))

    def tile(c):
        c.fill(d.circle(20, 20, 17), d.rgb(255, 255, 255, 0.9))
        d.draw_heart(c, 20, 21, 11, RED)
    icon("wo_col_icon@2x.png", 40, 40, tile)


def comment_marks():
    icon("me_img1@2x.png", 28, 28, lambda c: d.draw_star(c, 14, 14, 12, d.rgb(255, 170, 0)))

    def clock(c):
        c.fill(d.ring(12, 12, 10, 2), GREY)
        c.fill(d.stroke([(12, 6), (12, 12), (16, 15)], 2), GREY)
    icon("me_ico2@2x.png", 24, 24, clock)


def tab_line():
    icon("line_checked@2x.png", 8, 4, lambda c: c.fill(d.round_rect(0, 0, 8, 4, 0), BLUE))


def welcome():
    icon("wl_feny1@2x.png", 20, 20, lambda c: c.fill(d.circle(10, 10, 8), d.rgb(255, 255, 255, 0.55)))
    icon("wl_feny2@2x.png", 20, 20, lambda c: c.fill(d.circle(10, 10, 8), BLUE))
    for n, w in ((1, 243), (2, 215), (3, 155)):
        # A slogan strip: a thin line with a bright middle, as lettering seen from afar.
        convert("wlslogan%d@2x.png" % n, "-size", "%dx30" % (w * 2), "xc:none", "-fill", "#0098fc",
                "-draw", "roundrectangle 0,12 %d,18 3,3" % (w * 2 - 1),
                "-fill", "#ffffff", "-draw", "roundrectangle %d,8 %d,22 6,6" % (w // 2, w * 3 // 2))
    convert("wlbtn_start@2x.png", "-size", "246x80", "xc:none", "-fill", "#009cff",
            "-draw", "roundrectangle 0,0 245,79 40,40", "-fill", "white", "-font", "DejaVu-Sans-Bold",
            "-pointsize", "30", "-gravity", "center", "-annotate", "+0+0", "START")
    skies = (("#7ec8f7", "#fde6c4", "#2f6f5e"), ("#f7b7a3", "#fff1e0", "#5b4b8a"), ("#f4c26b", "#fff8ea", "#8a5a3c"))
    for n, (top, bottom, land) in enumerate(skies, 1):
        for name, size in (("welcomeImg%d@2x.jpg" % n, (640, 1136)), ("wel%d@2x.jpg" % n, (640, 960))):
            w, h = size
            skyline = " ".join("rectangle %d,%d %d,%d" % (x, h - 260 - (x * 37) % 220, x + 60, h)
                               for x in range(0, w, 70))
            convert(name, "-size", "%dx%d" % (w, h), "gradient:%s-%s" % (top, bottom), "-fill", land,
                    "-draw", skyline, "-fill", "#00000055", "-draw", "rectangle 0,%d %d,%d" % (h - 180, w, h),
                    "-quality", "80")


def landing():
    convert("index_bj@2x.png", "-size", "640x1136", "gradient:#0c3a6b-#3fa3e6", "-fill", "#ffffff22",
            "-draw", "circle 320,420 320,180", "-fill", "#ffffff18", "-draw", "circle 320,420 320,300")
    convert("logimg_btn1@2x.png", "-size", "320x120", "xc:#009cff")
    convert("logimg_btn2@2x.png", "-size", "320x120", "xc:#0b7fd0")

    def phone(c):
        c.fill(d.ring(22, 22, 18, 2.5), WHITE)
        c.fill(d.round_rect(16, 11, 28, 33, 3), WHITE)
        c.erase(d.round_rect(18, 14, 26, 28, 1))
    icon("login_btn_phone@2x.png", 44, 44, phone)


if __name__ == "__main__":
    hearts()
    comment_marks()
    tab_line()
    welcome()
    landing()
