#!/usr/bin/env python3
"""The rows of text each pane of a screenshot draws, left to right.

Usage: text_rows.py [--dividers] SHOT.ppm X Y W H

The region X,Y,W,H of the binary PPM holds panes side by side. The
region's background is its commonest colour; a divider is a column a
faint line away from it over nearly all of the region's height, and the
panes lie between the dividers. Prints, for each pane, the number of
bands of rows that hold ink (pixels away from the background): the lines of
text it shows, a block cursor's row among them. With --dividers, prints
instead the x of each divider on the screen, left to right.
"""
import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        if data[i:i + 1] == b"#":
            while data[i:i + 1] != b"\n":
                i += 1
            continue
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    width, height, depth = int(fields[1]), int(fields[2]), int(fields[3])
    if fields[0] != b"P6" or depth != 255:
        sys.exit("text_rows: not an 8-bit binary PPM")
    return width, height, data[i + 1:]


def background(at, x, y, w, h):
    """The panes' own background: the commonest colour of the region."""
    counts = {}
    for cy in range(y, y + h, 7):
        for cx in range(x, x + w, 7):
            c = at(cx, cy)
            counts[c] = counts.get(c, 0) + 1
    return max(counts, key=counts.get)


def divider_columns(away, w, h):
    """Where each divider is, from the left of the region: a column a faint
    line away from the background over nearly all of the height. A line
    drawn between two pixels is one divider, at its first column."""
    found = []
    for c in range(w):
        if sum(away[r][c] > 40 for r in range(h)) >= h * 9 // 10:
            if not found or c - found[-1] > 3:
                found.append(c)
    return found


def main():
    args = sys.argv[1:]
    want_dividers = args[:1] == ["--dividers"]
    path, *n = args[1:] if want_dividers else args
    x, y, w, h = map(int, n)
    width, _, px = read_ppm(path)

    def at(cx, cy):
        o = (cy * width + cx) * 3
        return px[o], px[o + 1], px[o + 2]

    bg = background(at, x, y, w, h)

    def distance(cx, cy):
        r, g, b = at(cx, cy)
        return abs(r - bg[0]) + abs(g - bg[1]) + abs(b - bg[2])

    # How far each pixel is from the background: a divider is faint, text is ink.
    away = [[distance(cx, cy) for cx in range(x, x + w)] for cy in range(y, y + h)]
    dividers = divider_columns(away, w, h)
    if want_dividers:
        print(" ".join(str(x + c) for c in dividers))
        return
    edges = [-1] + dividers + [w]
    counts = []
    for a, b in zip(edges, edges[1:]):
        # A divider is a line or two wide; what lies beside it is the pane.
        lo, hi = a + 3, b - 3
        if hi - lo < 20:
            continue
        bands, inside = 0, False
        for r in range(h):
            has = any(d > 60 for d in away[r][lo:hi])
            if has and not inside:
                bands += 1
            inside = has
        counts.append(bands)
    print(" ".join(map(str, counts)))


main()
