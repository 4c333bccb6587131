#!/usr/bin/env python3
"""Draws the booking and payment screens' images into resources/images/.

Uses the shapes of draw-images.py; run once by hand when an image changes.
"""
import importlib.util
import os

_spec = importlib.util.spec_from_file_location(
    "draw_images", os.path.join(os.path.dirname(os.path.abspath(__file__)), "draw-images.py"))
d = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(d)

BLUE = d.rgb(0, 156, 255)
GREY = d.rgb(190, 190, 190)
WHITE = d.rgb(255, 255, 255)


def stepper(name, color, plus):
    c = d.Canvas(60, 60)
    c.fill(d.ring(30, 30, 26, 3.5), color)
    c.fill(d.round_rect(17, 28, 43, 32, 2), color)
    if plus:
        c.fill(d.round_rect(28, 17, 32, 43, 2), color)
    c.save(name)


def checks():
    c = d.Canvas(40, 40)
    c.fill(d.ring(20, 20, 17, 2.5), GREY)
    c.save("all_main_btn_mxz@2x.png")
    c = d.Canvas(40, 40)
    c.fill(d.circle(20, 20, 18), BLUE)
    d.draw_check(c, 20, 21, 10, WHITE, 3.5)
    c.save("all_main_btn_xz@2x.png")


def calendar():
    c = d.Canvas(88, 88)
    c.fill(d.circle(44, 44, 40), BLUE)
    c.save("lanquanquan@2x.png")
    c = d.Canvas(640, 100)
    c.gradient(d.rgb(40, 176, 255), d.rgb(0, 140, 240))
    c.save("pay2_time_bj1@2x.png")
    c = d.Canvas(40, 40)
    c.fill(d.stroke([(25, 8), (13, 20), (25, 32)], 4), WHITE)
    c.save("pay2_time_btn1@2x.png")
    c = d.Canvas(40, 40)
    c.fill(d.stroke([(15, 8), (27, 20), (15, 32)], 4), WHITE)
    c.save("pay2_time_btn2@2x.png")
    c = d.Canvas(640, 60)
    c.gradient(d.rgb(246, 246, 246), d.rgb(236, 236, 236))
    c.save("pay2_time_bj2@2x.png")


def payment():
    c = d.Canvas(72, 72)
    c.fill(d.round_rect(0, 0, 72, 72, 14), d.rgb(26, 173, 25))
    d.draw_bubble(c, 32, 32, 18, WHITE, dots=False)
    d.draw_bubble(c, 44, 42, 13, d.rgb(230, 248, 230), dots=False)
    c.save("pic_wxzf@2x.png")
    c = d.Canvas(72, 72)
    c.fill(d.round_rect(0, 0, 72, 72, 14), d.rgb(0, 160, 233))
    c.fill(d.round_rect(18, 20, 54, 25, 2), WHITE)
    c.fill(d.round_rect(33, 12, 39, 44, 2), WHITE)
    c.fill(d.stroke([(20, 34), (52, 34)], 4.5), WHITE)
    c.fill(d.stroke([(46, 34), (26, 58)], 4.5), WHITE)
    c.fill(d.stroke([(27, 42), (56, 58)], 4.5), WHITE)
    c.save("pic_zfbzf@2x.png")
    c = d.Canvas(100, 100)
    c.fill(d.circle(50, 50, 48), WHITE)
    c.fill(d.circle(50, 50, 42), d.rgb(27, 190, 110))
    d.draw_check(c, 50, 52, 22, WHITE, 7)
    c.save("fksb_main_lab_cg@2x.png")
    c = d.Canvas(80, 80)
    c.fill(d.round_rect(0, 0, 80, 80, 10), WHITE)
    c.save("xiabianbanyuan@2x.png")
    c = d.Canvas(580, 22)
    for x in range(16, 566, 16):
        c.fill(d.round_rect(x, 10, x + 9, 12, 1), d.rgb(215, 215, 215))
    c.fill(d.circle(0, 11, 11), d.rgb(239, 239, 239))
    c.fill(d.circle(580, 11, 11), d.rgb(239, 239, 239))
    c.save("juejuebanyuan@2x.png")
    c = d.Canvas(4, 2)
    c.fill(d.round_rect(0, 0, 4, 2, 0), d.rgb(220, 220, 220))
    c.save("all_main_xx@2x.png")


def main():
    os.makedirs(d.OUT, exist_ok=True)
    stepper("all_main_btn_crese_checked@2x.png", BLUE, True)
    stepper("all_main_btn_crese_none@2x.png", GREY, True)
    stepper("all_main_btn_recress_checked@2x.png", BLUE, False)
    stepper("all_main_btn_recress_none@2x.png", GREY, False)
    checks()
    calendar()
    payment()


if __name__ == "__main__":
    main()
