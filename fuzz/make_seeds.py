#!/usr/bin/env python3
"""Writes the hand-made seed inputs of fuzz/corpus/<harness>/seed-*.

Each seed puts a harness straight onto one of the cases the routines must
survive: zero-length and refused edge walks, columns outside the edge
table, a projection divisor of 0, angles past 255, vertex indices past the
table, a triangle count of 0, triangles of the full 16-bit range, blends
with colour words above 256, sprites and lines wrapping past the page, runs
past the last pixel and truncated picture data, the bad command lines and
the page's bad query strings.
The byte layouts follow fuzz/fuzz_support.h and each harness's reads.
Run from anywhere; rerun after changing a harness's input layout.
"""
import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def u8(v):
    return struct.pack("<B", v & 0xFF)


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def block(kind="stored", patches=()):
    """make_block: base kind, optional seed, then patches (offset, bytes)."""
    out = {"stored": u8(0), "zero": u8(1), "noise": u8(2) + u16(0x1234)}[kind]
    out += u8(len(patches))
    for at, data in patches:
        out += u16(at) + u8(len(data)) + bytes(data)
    return out


def page(kind="zero", arg=0):
    """make_page: zero, fill (with arg), sparse (seed arg), noise (seed arg)."""
    if kind == "zero":
        return u8(0)
    if kind == "fill":
        return u8(1) + u8(arg)
    if kind == "sparse":
        return u8(2) + u16(arg)
    return u8(3) + u16(arg)


def write(harness, label, data):
    d = os.path.join(ROOT, harness)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "seed-" + label), "wb") as f:
        f.write(data)


def points(*vals):
    return b"".join(u16(v) for v in vals)


# sample_random: block, state, calls.
write("random", "stored-first-call", block("stored") + u16(17185) + u8(0))
write("random", "state-zero", block("noise") + u16(0) + u8(31))
write("random", "state-near-itself", block("stored") + u16(58119 - 40) + u8(8))
write("random", "zero-region", block("stored") + u16(60000) + u8(3))

# diffuse: block, page, heat_start, work_count, hot-row byte.
write("diffuse", "whole-page-hot-off", block("stored") + page("sparse", 7) + u16(16000) + u16(0) + u8(1))
write("diffuse", "whole-page-hot-on", block("zero") + page("noise", 3) + u16(65535) + u16(0) + u8(0))
write("diffuse", "band", block("stored") + page("zero") + u16(320) + u16(640) + u8(0))
write("diffuse", "start-in-tail", block("zero") + page("noise", 9) + u16(65300) + u16(900) + u8(200))
write("diffuse", "hot-flag-2", block("zero") + page("fill", 90) + u16(63990) + u16(20) + u8(2))

# Blits: which (0 sidebar, 1 title, 2 sprite), block, page, x1, y1 [, mask seed, marks].
write("blits", "sidebar", u8(0) + block("noise") + page("noise", 1) + points(0, 0))
write("blits", "title", u8(1) + block("stored") + page("fill", 5) + points(0, 0) + u16(77) + u8(255))
for label, x, y in [("sprite-0-199", 0, 199), ("sprite-0-minus1", 0, -1), ("sprite-221-0", 221, 0),
                    ("sprite-extreme", 32767, 32767), ("sprite-negative", -32768, -32768)]:
    write("blits", label, u8(2) + block("stored") + page("sparse", 4) + points(x, y))

# Card-flip warp: frame flag, block, x1 y1 x2 y2, show-line flag [, flip_left, flip_width, page].
for label, pts in [("zero-length", (5, 5, 5, 5)), ("vertical", (5, 0, 5, 3)), ("horizontal", (5, 7, 9, 7)),
                   ("left-of-table", (-10, 0, 40, 3)), ("right-of-table", (300, 0, 400, 5)),
                   ("refused-401", (0, 0, 400, 10)), ("wrapped-dx", (-32768, 0, 32767, 1)),
                   ("y-over-255", (0, 300, 100, 400)), ("exactly-320", (0, 0, 320, 0))]:
    write("flip", "edge-" + label, u8(0) + block("stored") + points(*pts) + u8(0))
for label, width, left, row in [("width-1", 1, 195, 125), ("width-124", 124, 195, 125), ("width-0", 0, 195, 125),
                                ("width-negative", -5, 195, 125), ("width-400", 400, 195, 125),
                                ("left-far", 62, -30000, 65535), ("left-tail", 200, 32000, 40000)]:
    write("flip", "frame-" + label,
          u8(1) + block("stored") + points(0, 0, width, 125) + u8(1) + u16(left) + u16(row) + page("noise", 2))

# Stretch: register value, cycles as a product of two words.
for label, reg, a, b in [("plain", 0x41, 0, 0), ("doubled", 0xC1, 1, 1), ("mid-refresh", 0x1F, 359200, 3),
                         ("in-retrace", 0x80, 800, 1)]:
    write("stretch", label, u8(reg) + u16(a) + u16(b))

# Lines: triangle flag, near flag, block, page, six coordinates, colour.
write("line", "zero-length", u8(0) + u8(0) + block("zero") + page("zero") + points(10, 10, 10, 10, 0, 0) + u16(7))
write("line", "row-wrap", u8(0) + u8(0) + block("zero") + page("zero") + points(318, 0, 322, 0, 0, 0) + u16(9))
write("line", "dx-overflow", u8(0) + u8(0) + block("stored") + page("noise", 5) +
      points(-32768, 0, 32767, 10, 0, 0) + u16(254))
write("line", "dy-overflow", u8(0) + u8(0) + block("stored") + page("noise", 5) +
      points(3, 32767, 5, -32768, 0, 0) + u16(254))
write("line", "minus-32768", u8(0) + u8(0) + block("zero") + page("zero") + points(0, 0, -32768, -32768, 0, 0) + u16(1))
write("line", "triangle", u8(1) + u8(0) + block("stored") + page("zero") + points(10, 10, 20, 14, 12, 20) + u16(120))
write("line", "triangle-huge", u8(1) + u8(0) + block("noise") + page("zero") +
      points(-32768, -32768, 32767, 0, 0, 32767) + u16(0x1FF))

# Glass: spread (2 = anywhere), block, page, three points, colour word.
for label, pts, colour in [("level-top", (10, 10, 20, 10, 15, 20), 120), ("equal-points", (10, 10, 10, 10, 15, 20), 120),
                           ("one-row", (10, 10, 20, 10, 30, 10), 125), ("tall", (0, 0, 319, 200, 5, 399), 300),
                           ("huge", (-32768, -32768, 32767, 0, 0, 32767), 65535),
                           ("wide-rows", (-32000, 0, 32000, 1, 0, 318), 257),
                           ("wrapped-rows", (0, -30000, 10, 0, 20, 30000), 511)]:
    write("glass", label, u8(2) + block("stored") + page("sparse", 3) + points(*pts) + u16(colour))

# Render: mode, block, angles [, vertex] | offsets, (fill mode), colour, count, indices, pages.
def render(mode, angles, offsets=None, fill=None, colour=125, indices=(), vertex=None, kind="stored", patches=()):
    out = u8(mode) + block(kind, patches) + points(*angles)
    if mode % 4 == 0:
        return out + points(*vertex)
    out += points(*offsets)
    if not mode & 4:
        out += u8(fill)
    out += u16(colour) + u8(len(indices) // 3) + points(*indices)
    return out + page("zero") + page("fill", 9)

write("render", "rotate-angles-0", render(0, (0, 0, 0), vertex=(100, 200, 300)))
write("render", "rotate-angle-c-64", render(0, (0, 0, 64), vertex=(100, 200, 300)))
write("render", "rotate-angles-past-255", render(0, (300, 65535, 256), vertex=(-32768, 32767, -32768)))
write("render", "rotate-extreme", render(0, (32, 96, 160), vertex=(32767, 32767, 32767)))
write("render", "wire-first-triangle", render(1, (200, 0, 0), (1900, 1000, 4000), fill=0, colour=254,
                                              indices=(0, 15, 16)))
# Vertex 0 is (-750, -750, 124) in the stored block: offset_z -124 makes its divisor 0.
write("render", "divisor-zero", render(1, (0, 0, 0), (1900, 1000, -124), fill=0, indices=(0, 0, 1)))
write("render", "glass-divisor-zero", render(5, (0, 0, 0), (1900, 1000, -124), colour=125, indices=(0, 1, 15, 0, 15, 16)))
write("render", "index-past-table", render(5, (10, 20, 30), (1600, 1400, 4000), indices=(0xFFFF, 0x8000 | 225, 0x8000)))
write("render", "count-zero", render(1, (0, 0, 0), (1900, 1000, 4000), fill=0, indices=()))
write("render", "angles-past-255", render(5, (256, 511, 65535), (1600, 1400, 4000), colour=300, indices=(0, 15, 16, 1, 2, 3)))
write("render", "huge-glass", render(5, (0, 0, 0), (32767, -32768, 1), colour=65535,
                                     indices=(0, 224, 14, 210, 0, 224), kind="noise"))

# Terrain scroll: block, state, calls.
write("terrain", "stored", block("stored") + u16(17185) + u8(3))
write("terrain", "noise", block("noise") + u16(56731) + u8(1))

# Pictures: page, shape byte (0 adds 1000 long runs), file bytes.
header = bytes([10, 5, 1, 8]) + bytes(124)
write("picture", "short-file", page("noise", 1) + u8(1) + bytes([10, 5, 1]))
write("picture", "header-only", page("noise", 1) + u8(1) + header)
write("picture", "run-past-end", page("fill", 3) + u8(0) + header + bytes([0xFF, 7]))
write("picture", "truncated-run", page("fill", 3) + u8(1) + header + bytes([1, 2, 0xC5]))
write("picture", "zero-runs", page("zero") + u8(1) + header + bytes([0xC0, 5, 0xC1, 200, 191]))
write("picture", "exact-end", page("noise", 4) + u8(1) + header + bytes([0xFF, 1]) * 1015 + bytes([0xC0 + 55, 2, 12]))

# Command lines: NUL-separated arguments.
for label, args in [("frobnicate", ["--frobnicate"]), ("fps-negative", ["--headless", "--fps", "-1"]),
                    ("scale-zero", ["--scale", "0"]), ("keys-no-poll", ["--headless", "--keys", "esc-down@"]),
                    ("keys-unknown", ["--headless", "--keys", "foo-down@p3"]), ("size-half", ["--record", "x.mp4", "--size", "10x"]),
                    ("modes", ["--headless", "--terminal=kitty"]), ("record-frames", ["--record", "a.mp4", "--frames", "d"]),
                    ("equals", ["--fps=0", "--size=7680x4320", "--keys=a-down@p1,a-up@p2"]),
                    ("missing-value", ["--trace"]), ("empty-value", ["--trace="]), ("bench", ["--bench", "--fps", "1000"])]:
    write("cli", label, b"\0".join(a.encode() for a in args))

# Key lists.
for label, text in [("esc-300", "esc-down@p300"), ("no-poll", "esc-down@"), ("unknown", "foo-down@p3"),
                    ("huge-poll", "a-up@p4294967295"), ("overflow-poll", "esc-down@p4294967296"), ("comma", ","),
                    ("trailing-comma", "esc-down@p1,"), ("empty-name", "-down@p1"), ("no-action", "esc-@p1"),
                    ("many", "z-down@p9,0-up@p1,space-down@p5,enter-up@p5,esc-down@p1"), ("double-at", "a-down@@p1")]:
    write("keys", label, text.encode())

# The page's query strings.
for label, text in [("all", "?fps=0&keys=esc-down%40p300,space-up@p301&trace=1&start=globe&stop=drift&speed=0.5&look=crt"),
                    ("flags", "integer&&trace=0&bench=3&"), ("bad-escape", "fps=3%4"), ("unknown", "colour=red"),
                    ("key-file", "keys=@session.keys"), ("clash", "start=spiral&stop=terrain"), ("bench-over", "bench=101"),
                    ("controls", "trace=%1B%5B2J%0D%0A&%07=1"), ("utf8", "bench=%C2%9B%E2%80%AE"),
                    ("plus", "look=+crt+"), ("long-name", "x" * 300 + "=1")]:
    write("params", label, text.encode())

# Display operations: op byte, then its arguments (fuzz/display_fuzz.cpp).
write("display", "palette-wrap", u8(0) + u8(255) + u16(1999) + bytes(range(256)) * 8)
write("display", "clear-all-rows-and-stretch", u8(2) + u16(65535) + u8(3) + u8(0x9F) + u8(4) + u16(63999) + u8(7))
write("display", "keys", (u8(5) + u8(1)) * 20 + u8(8) + u8(5) + u8(0x81) + u8(8))
