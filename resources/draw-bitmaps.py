#!/usr/bin/env python3
"""Draws the program's small state bitmaps as 32-bit BMP files with alpha.

    python3 resources/draw-bitmaps.py        # rewrites the .bmp files beside it

selection-tree-icons.bmp (resource 10106): ten 29x16 images in a row, in
pairs (item not selected, item selected): drive (local), drive with its light
off (partly local), red cross (absent), drive with a "1" (advertised),
network computer (run from source). Each image is the 16x16 state picture and
a small drop-down arrow at its right.

quick-tree-icons.bmp (resource 10125): two 16x16 images, installed (a drive
with a red arrow pointing at it) and not installed (a red cross).

sort-marks.bmp (resource 255): two 16x16 images, an upward triangle
(ascending) and a downward one (descending).

Shapes are sampled 4x4 per pixel for smooth edges. The pixels are stored
premultiplied (as AlphaBlend and 32-bit image lists take them), so every
fully transparent pixel is black, the mask colour the image lists use.
"""
import os
import struct

SAMPLES = 4


class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        # Straight (not premultiplied) RGBA floats, 0..1.
        self.pixels = [[(0.0, 0.0, 0.0, 0.0) for _ in range(width)] for _ in range(height)]

    def blend(self, x, y, colour, coverage):
        if coverage <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        r, g, b, a = colour
        a *= coverage
        dr, dg, db, da = self.pixels[y][x]
        out = a + da * (1 - a)
        if out <= 0:
            return
        mix = lambda s, d: (s * a + d * da * (1 - a)) / out
        self.pixels[y][x] = (mix(r, dr), mix(g, dg), mix(b, db), out)

    def fill(self, inside, colour, box=None):
        """Fills the points for which inside(x, y) holds (pixel units)."""
        x0, y0, x1, y1 = box or (0, 0, self.width, self.height)
        for y in range(max(0, int(y0)), min(self.height, int(y1) + 1)):
            for x in range(max(0, int(x0)), min(self.width, int(x1) + 1)):
                hits = 0
                for sy in range(SAMPLES):
                    for sx in range(SAMPLES):
                        if inside(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES):
                            hits += 1
                self.blend(x, y, colour, hits / (SAMPLES * SAMPLES))

    def rect(self, x0, y0, x1, y1, colour):
        self.fill(lambda x, y: x0 <= x < x1 and y0 <= y < y1, colour, (x0, y0, x1, y1))

    def frame(self, x0, y0, x1, y1, colour, width=1.0):
        self.fill(lambda x, y: x0 <= x < x1 and y0 <= y < y1 and not (
            x0 + width <= x < x1 - width and y0 + width <= y < y1 - width), colour, (x0, y0, x1, y1))

    def circle(self, cx, cy, radius, colour):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius, colour,
                  (cx - radius - 1, cy - radius - 1, cx + radius + 1, cy + radius + 1))

    def polygon(self, points, colour):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]

        def inside(x, y):
            result = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    result = not result
                j = i
            return result

        self.fill(inside, colour, (min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1))

    def line(self, x0, y0, x1, y1, colour, width):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            px, py = x0 + t * dx - x, y0 + t * dy - y
            return px * px + py * py <= (width / 2) ** 2

        self.fill(inside, colour, (min(x0, x1) - width, min(y0, y1) - width, max(x0, x1) + width,
                                   max(y0, y1) + width))


def rgb(r, g, b, a=255):
    return (r / 255, g / 255, b / 255, a / 255)


OUTLINE = rgb(64, 64, 72)
BODY = rgb(200, 203, 210)
BODY_DARK = rgb(150, 154, 162)
LIGHT_ON = rgb(40, 200, 60)
LIGHT_OFF = rgb(235, 235, 235)
CROSS = rgb(210, 30, 30)
DIGIT = rgb(20, 60, 170)
SCREEN = rgb(90, 150, 220)
ARROW = rgb(90, 90, 90)
ARROW_SELECTED = rgb(0, 0, 0)
BUTTON = rgb(200, 220, 245)
BUTTON_EDGE = rgb(100, 140, 200)


def drive(c, ox, light):
    c.rect(ox + 1, 6, ox + 15, 13, OUTLINE)
    c.rect(ox + 2, 7, ox + 14, 12, BODY)
    c.rect(ox + 2, 10, ox + 14, 12, BODY_DARK)
    c.rect(ox + 4, 8, ox + 9, 9, BODY_DARK)
    c.circle(ox + 12, 8.5, 1.3, OUTLINE)
    c.circle(ox + 12, 8.5, 0.9, LIGHT_ON if light else LIGHT_OFF)


def cross(c, ox):
    c.line(ox + 3.5, 3.5, ox + 12.5, 12.5, CROSS, 2.6)
    c.line(ox + 12.5, 3.5, ox + 3.5, 12.5, CROSS, 2.6)


def digit_one(c, ox):
    # A "1" on the drive's upper left, over a white disc.
    c.circle(ox + 4.5, 4.5, 4.2, rgb(255, 255, 255))
    c.circle(ox + 4.5, 4.5, 4.2, rgb(20, 60, 170, 60))
    c.rect(ox + 4, 1.5, ox + 5.6, 8, DIGIT)
    c.polygon([(ox + 4, 1.5), (ox + 5.6, 1.5), (ox + 3.8, 3.4), (ox + 2.6, 3.0)], DIGIT)
    c.rect(ox + 3, 7, ox + 6.6, 8.2, DIGIT)


def network_computer(c, ox):
    c.rect(ox + 2, 1, ox + 14, 10, OUTLINE)
    c.rect(ox + 3, 2, ox + 13, 9, SCREEN)
    c.rect(ox + 6, 10, ox + 10, 11, OUTLINE)
    c.rect(ox + 4, 11, ox + 12, 12, OUTLINE)
    c.rect(ox + 7.5, 12, ox + 8.5, 14, OUTLINE)
    c.rect(ox + 1, 14, ox + 15, 15, OUTLINE)


def arrow(c, ox, selected):
    if selected:
        c.rect(ox + 17, 2, ox + 28, 14, BUTTON_EDGE)
        c.rect(ox + 18, 3, ox + 27, 13, BUTTON)
    colour = ARROW_SELECTED if selected else ARROW
    c.polygon([(ox + 19.5, 6.5), (ox + 25.5, 6.5), (ox + 22.5, 9.5)], colour)


def draw_tree_icons():
    pictures = [
        lambda c, ox: drive(c, ox, True),
        lambda c, ox: drive(c, ox, False),
        cross,
        lambda c, ox: (drive(c, ox, True), digit_one(c, ox)),
        network_computer,
    ]
    canvas = Canvas(29 * 10, 16)
    for index, picture in enumerate(pictures):
        for selected in (False, True):
            ox = 29 * (2 * index + (1 if selected else 0))
            picture(canvas, ox)
            arrow(canvas, ox, selected)
    return canvas


def draw_quick_tree_icons():
    canvas = Canvas(32, 16)
    drive(canvas, 0, True)
    canvas.rect(7, 0.5, 9, 3.5, CROSS)
    canvas.polygon([(5, 3.5), (11, 3.5), (8, 6.5)], CROSS)
    cross(canvas, 16)
    return canvas


def draw_sort_marks():
    canvas = Canvas(32, 16)
    mark = rgb(80, 80, 80)
    canvas.polygon([(4, 10.5), (12, 10.5), (8, 5.5)], mark)
    canvas.polygon([(20, 5.5), (28, 5.5), (24, 10.5)], mark)
    return canvas


def write_bmp(canvas, path):
    rows = []
    for y in range(canvas.height - 1, -1, -1):  # bottom-up
        row = bytearray()
        for r, g, b, a in canvas.pixels[y]:
            alpha = round(a * 255)
            premultiply = lambda v: round(v * a * 255)
            row += bytes((premultiply(b), premultiply(g), premultiply(r), alpha))
        rows.append(bytes(row))
    data = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 32, 0, len(data), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(data), 0, 0, 14 + len(info))
    with open(path, "wb") as out:
        out.write(header + info + data)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    write_bmp(draw_tree_icons(), os.path.join(here, "selection-tree-icons.bmp"))
    write_bmp(draw_sort_marks(), os.path.join(here, "sort-marks.bmp"))
    write_bmp(draw_quick_tree_icons(), os.path.join(here, "quick-tree-icons.bmp"))


if __name__ == "__main__":
    main()
