#!/usr/bin/env python3
"""Draws Quillory's own icons into resources/icons as PNG files.

Every shape is a signed distance field sampled at pixel centres, so edges are anti-aliased without
supersampling; layers are composited "over" in straight alpha. Only the standard library is used, and
the output is byte-for-byte the same on every run. Run it again after changing a drawing and commit the
PNG files it writes.
"""

import math
import os
import struct
import sys
import zlib


def clamp(value, low=0.0, high=1.0):
    return low if value < low else high if value > high else value


def rounded_rect(cx, cy, hw, hh, r):
    def sd(x, y):
        qx = abs(x - cx) - (hw - r)
        qy = abs(y - cy) - (hh - r)
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r
    return sd


def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def polygon(points):
    """Signed distance to a simple polygon (negative inside)."""
    def sd(x, y):
        d = float("inf")
        inside = False
        n = len(points)
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            ex, ey = bx - ax, by - ay
            wx, wy = x - ax, y - ay
            t = clamp((wx * ex + wy * ey) / (ex * ex + ey * ey))
            d = min(d, math.hypot(wx - ex * t, wy - ey * t))
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        return -d if inside else d
    return sd


def arc(cx, cy, radius, width, start, end):
    """A stroke along the circle from angle start to end (radians, y pointing down), with round caps."""
    ends = [(cx + radius * math.cos(a), cy + radius * math.sin(a)) for a in (start, end)]

    def sd(x, y):
        angle = math.atan2(y - cy, x - cx)
        # Angle measured from start in the drawing direction.
        span = (end - start) % (2 * math.pi)
        offset = (angle - start) % (2 * math.pi)
        if offset <= span:
            return abs(math.hypot(x - cx, y - cy) - radius) - width / 2
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2
    return sd


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def vertical(top, bottom, y0, y1):
    """A colour that runs from top at y0 to bottom at y1."""
    def colour(x, y):
        t = clamp((y - y0) / (y1 - y0))
        return tuple(a + (b - a) * t for a, b in zip(top, bottom))
    return colour


def solid(rgba):
    return lambda x, y: rgba


def hex_colour(text, alpha=1.0):
    return (int(text[1:3], 16) / 255, int(text[3:5], 16) / 255, int(text[5:7], 16) / 255, alpha)


class Canvas:
    def __init__(self, size):
        self.size = size
        self.pixels = [[(0.0, 0.0, 0.0, 0.0)] * size for _ in range(size)]

    def fill(self, shape, colour, softness=1.0):
        """Composites colour over the canvas where shape is; softness widens the edge (for shadows)."""
        for py in range(self.size):
            row = self.pixels[py]
            y = py + 0.5
            for px in range(self.size):
                x = px + 0.5
                coverage = clamp(0.5 - shape(x, y) / softness)
                if coverage <= 0.0:
                    continue
                r, g, b, a = colour(x, y)
                a *= coverage
                dr, dg, db, da = row[px]
                out = a + da * (1 - a)
                if out <= 0.0:
                    continue
                row[px] = ((r * a + dr * da * (1 - a)) / out, (g * a + dg * da * (1 - a)) / out,
                           (b * a + db * da * (1 - a)) / out, out)

    def png(self):
        raw = bytearray()
        for row in self.pixels:
            raw.append(0)
            for r, g, b, a in row:
                raw.extend(round(clamp(c) * 255) for c in (r, g, b, a))

        def chunk(kind, data):
            return (struct.pack(">I", len(data)) + kind + data +
                    struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

        header = struct.pack(">IIBBBBB", self.size, self.size, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def generic_application():
    """A blue tile holding a grid of four shapes: any application."""
    c = Canvas(256)
    c.fill(rounded_rect(128, 134, 104, 104, 46), solid((0, 0, 0, 0.28)), softness=10)
    c.fill(rounded_rect(128, 128, 104, 104, 46), vertical(hex_colour("#6C9CF5"), hex_colour("#3457C9"), 24, 232))
    # A faint sheen on the upper half gives the tile some depth.
    c.fill(rounded_rect(128, 128, 104, 104, 46),
           lambda x, y: (1, 1, 1, 0.16 * clamp((128 - y) / 104)))
    white = solid((1, 1, 1, 0.96))
    c.fill(rounded_rect(94, 94, 26, 26, 9), white)
    c.fill(circle(162, 94, 27), white)
    c.fill(rounded_rect(94, 162, 26, 26, 9), white)
    c.fill(rounded_rect(162, 162, 26, 26, 9), solid((1, 1, 1, 0.62)))
    return c


def generic_computer():
    """A monitor on a stand with a blue screen: any computer."""
    c = Canvas(256)
    c.fill(rounded_rect(128, 118, 116, 82, 16), solid((0, 0, 0, 0.25)), softness=8)
    c.fill(polygon([(110, 184), (146, 184), (154, 222), (102, 222)]),
           vertical(hex_colour("#A7ADB5"), hex_colour("#868C95"), 184, 222))
    c.fill(rounded_rect(128, 224, 58, 8, 8), vertical(hex_colour("#C9CDD3"), hex_colour("#9EA3AB"), 216, 232))
    c.fill(rounded_rect(128, 112, 116, 80, 16), vertical(hex_colour("#4A4F58"), hex_colour("#2A2D33"), 32, 192))
    c.fill(rounded_rect(128, 106, 102, 64, 5), vertical(hex_colour("#79B2FF"), hex_colour("#2D63D2"), 42, 170))
    # A diagonal reflection across the screen.
    screen = rounded_rect(128, 106, 102, 64, 5)
    band = polygon([(26, 42), (150, 42), (60, 170), (26, 170)])
    c.fill(lambda x, y: max(screen(x, y), band(x, y)), solid((1, 1, 1, 0.12)))
    c.fill(circle(128, 181, 3.5), solid((1, 1, 1, 0.35)))
    return c


def synced():
    """Two arrows chasing each other round a circle, black on transparent: drawn in the current tint."""
    size, centre, radius, width = 32, 16.0, 10.5, 3.0
    c = Canvas(size)
    black = solid((0, 0, 0, 1))
    shapes = []
    for turn in (0.0, math.pi):
        start, end = math.radians(-168) + turn, math.radians(-38) + turn
        shapes.append(arc(centre, centre, radius, width, start, end))
        # Arrowhead at the end of the stroke, pointing along the direction of travel.
        tip_angle = end + math.radians(22)
        base_angle = end - math.radians(4)
        tx, ty = centre + radius * math.cos(tip_angle), centre + radius * math.sin(tip_angle)
        nx, ny = math.cos(base_angle), math.sin(base_angle)
        bx, by = centre + radius * nx, centre + radius * ny
        spread = 4.6
        shapes.append(polygon([(tx, ty), (bx + nx * spread, by + ny * spread), (bx - nx * spread, by - ny * spread)]))
    c.fill(union(*shapes), black)
    return c


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "icons")
    if len(sys.argv) > 1:
        folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, draw in (("GenericApplication", generic_application), ("GenericComputer", generic_computer),
                       ("Synced", synced)):
        path = os.path.join(folder, name + ".png")
        with open(path, "wb") as file:
            file.write(draw().png())
        print(os.path.normpath(path))


if __name__ == "__main__":
    main()
