#!/usr/bin/env python3
"""Draws the itinerary screens' images into resources/images/.

Uses the shapes of draw-images.py; run once by hand when an image changes.
"""
import os
import runpy
import types

d = types.SimpleNamespace(**runpy.run_path(
    os.path.join(os.path.dirname(os.path.abspath(__file__)), "draw-images.py"), run_name="draw_images"))

BLUE = d.rgb(27, 158, 252)
RED = d.rgb(240, 80, 80)
WHITE = d.rgb(255, 255, 255)


def day_mark():
    # A suitcase on a blue disc: the mark of each day on the itinerary's timeline.
    c = d.Canvas(80, 80)
    c.fill(d.circle(40, 40, 38), BLUE)
    c.fill(d.round_rect(22, 30, 58, 56, 5), WHITE)
    c.fill(d.round_rect(32, 22, 48, 32, 4), WHITE)
    c.erase(d.round_rect(36, 26, 44, 31, 1.5))
    c.fill(d.round_rect(22, 40, 58, 43, 0), BLUE)
    c.save("ico_bx@2x.png")


def delete_mark():
    # The delete button of an itinerary item, the counterpart of btn_tj.
    c = d.Canvas(44, 44)
    c.fill(d.circle(22, 22, 20), RED)
    c.fill(d.stroke([(12, 22), (32, 22)], 4), WHITE)
    c.save("btn_sc@2x.png")


def main():
    os.makedirs(d.OUT, exist_ok=True)
    day_mark()
    delete_mark()


if __name__ == "__main__":
    main()
