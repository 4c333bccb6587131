#!/usr/bin/env python3
"""Draws the first log-in, registration and recovery screens' images into resources/images/.

Uses the shapes of draw-images.py; run once by hand when an image changes.
"""
import importlib.util
import math
import os

_spec = importlib.util.spec_from_file_location(
    "draw_images", os.path.join(os.path.dirname(os.path.abspath(__file__)), "draw-images.py"))
d = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(d)

WHITE = d.rgb(255, 255, 255)
BLUE = d.rgb(0, 156, 255)

# Rough continents as ellipses in a 3 x 1 unit space (the map spans three screens).
LAND = [
    (0.30, 0.30, 0.22, 0.12), (0.42, 0.40, 0.10, 0.16), (0.55, 0.62, 0.07, 0.15),  # the Americas
    (1.05, 0.30, 0.10, 0.07), (1.10, 0.55, 0.10, 0.17), (1.45, 0.32, 0.30, 0.12),  # Europe, Africa, Asia
    (1.55, 0.48, 0.10, 0.08), (1.75, 0.70, 0.10, 0.06), (2.35, 0.28, 0.22, 0.10),  # Asia, Oceania, again
    (2.45, 0.45, 0.09, 0.14), (2.70, 0.62, 0.08, 0.14),
]


def world(name, w, h, span):
    c = d.Canvas(w, h)
    sx = w / span
    for cx, cy, rx, ry in LAND:
        if cx - rx > span:
            continue
        c.fill(d.ellipse(cx * sx, cy * h, rx * sx, ry * h), d.rgb(255, 255, 255, 0.16))
    # A few parallels, as a globe's grid.
    for y in (0.25, 0.5, 0.75):
        c.fill(d.round_rect(0, y * h - 0.5, w, y * h + 0.5, 0), d.rgb(255, 255, 255, 0.08))
    c.save(name)


def background(name, w, h):
    c = d.Canvas(w, h)
    c.gradient(d.rgb(18, 52, 92), d.rgb(8, 24, 46))
    c.save(name)


def button(name):
    c = d.Canvas(560, 88)
    c.fill(d.round_rect(0, 0, 560, 88, 12), BLUE)
    c.save(name)


def dots():
    c = d.Canvas(20, 20)
    c.fill(d.ring(10, 10, 8, 2), d.rgb(255, 255, 255, 0.7))
    c.save("d_h1@2x.png")
    for n in (1, 2, 3):
        c = d.Canvas(20, 20)
        c.fill(d.circle(10, 10, 9), WHITE)
        c.save("dd%d@2x.png" % n)
    c = d.Canvas(20, 20)
    c.fill(d.circle(10, 10, 9), BLUE)
    d.draw_check(c, 10, 10.5, 6, WHITE, 2)
    c.save("d_b@2x.png")


if __name__ == "__main__":
    background("login_bj.png", 320, 568)
    world("login_worldmap.png", 960, 568, 3.0)
    world("bg_wmap.png", 320, 568, 1.0)
    button("login_btn@2x.png")
    dots()
