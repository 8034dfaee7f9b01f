#!/usr/bin/python3
"""Draws every picture, both busy animations and the icon file of the window.

    /usr/bin/python3 tools/draw_pictures.py [output folder]

The output folder defaults to resources/ZezazaduvezarGraphics. The finished files
are committed, so the build never runs this; it needs Debian's python3-cairo and
fonts-dejavu-core. The animations and the icon file are written by the small
encoders at the end, because their exact layout (24 frames that restore the
background, icon images stored as 32-bit bitmaps) matters to the program.
"""

import math
import os
import struct
import sys

import cairo

FONT = "DejaVu Sans"

# One colour set for the active pictures, one for their grey twins: the twins
# are the same drawings in these colours, so both always line up.
COLOUR = {
    "main": (0.118, 0.435, 0.769),      # the tarnok blue
    "deep": (0.063, 0.282, 0.525),
    "soft": (0.820, 0.886, 0.957),
    "accent": (0.937, 0.451, 0.153),
    "ink": (0.169, 0.204, 0.251),
    "paper": (1.0, 1.0, 1.0),
    "metal": (0.757, 0.792, 0.831),
    "text": (1.0, 1.0, 1.0),
}
GREY = {
    "main": (0.733, 0.753, 0.776),
    "deep": (0.624, 0.647, 0.675),
    "soft": (0.902, 0.914, 0.925),
    "accent": (0.812, 0.827, 0.843),
    "ink": (0.655, 0.678, 0.706),
    "paper": (1.0, 1.0, 1.0),
    "metal": (0.863, 0.875, 0.886),
    "text": (1.0, 1.0, 1.0),
}
GREEN = (0.184, 0.620, 0.310)
RED = (0.851, 0.227, 0.188)
MARK_GREY = (0.745, 0.765, 0.788)
BLACK = (0.122, 0.145, 0.169)
FRAME = (0.784, 0.816, 0.851)
FRAME_SHADE = (0.906, 0.922, 0.941)


def canvas(w, h):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    ctx = cairo.Context(surface)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    return surface, ctx


def rounded(ctx, x, y, w, h, r):
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def fill(ctx, rgb, alpha=1.0):
    ctx.set_source_rgba(*rgb, alpha)
    ctx.fill()


def stroke(ctx, rgb, width):
    ctx.set_source_rgb(*rgb)
    ctx.set_line_width(width)
    ctx.stroke()


def text(ctx, words, size, rgb, cx, baseline, bold=True, anchor="centre"):
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL,
                         cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)
    ext = ctx.text_extents(words)
    x = cx - ext.x_advance / 2 if anchor == "centre" else cx
    ctx.move_to(x, baseline)
    ctx.set_source_rgb(*rgb)
    ctx.show_text(words)
    return ext.x_advance


# ---- symbols -----------------------------------------------------------------

def arrow(ctx, p, up):
    # A broad arrow kept within x 5..45: the down arrow's label cuts the right edge.
    ctx.save()
    if not up:
        ctx.translate(0, 50)
        ctx.scale(1, -1)
    ctx.move_to(25, 5)
    ctx.line_to(44, 25)
    ctx.line_to(32.5, 25)
    ctx.line_to(32.5, 44)
    ctx.line_to(17.5, 44)
    ctx.line_to(17.5, 25)
    ctx.line_to(6, 25)
    ctx.close_path()
    ctx.set_line_width(3)
    ctx.set_source_rgb(*p["main"])
    ctx.fill_preserve()
    ctx.stroke()
    ctx.restore()


def remote(ctx, p, x0=27, y0=5, w=24, h=65):
    # Upright and narrow: the arrow covers the picture's upper left, the marks its lower right.
    rounded(ctx, x0, y0, w, h, 8)
    fill(ctx, p["main"])
    rounded(ctx, x0 + 3, y0 + 3, w - 6, 9, 3)          # infrared window
    fill(ctx, p["deep"])
    cx = x0 + w / 2
    ctx.arc(cx, y0 + 20, 3.2, 0, 2 * math.pi)          # power key
    fill(ctx, p["accent"])
    ctx.arc(cx, y0 + 33, 7, 0, 2 * math.pi)            # cursor ring
    fill(ctx, p["paper"])
    ctx.arc(cx, y0 + 33, 2.6, 0, 2 * math.pi)
    fill(ctx, p["main"])
    for row in range(3):
        for col in range(2):
            rounded(ctx, x0 + 5 + col * 8, y0 + 45 + row * 6, 6, 3.6, 1.5)
            fill(ctx, p["soft"])


def remote_outlined(ctx):
    # The row's device symbol: black like the PC and the USB plug, its keys outlined in white.
    x0, y0, w, h = 16, 3, 18, 44
    rounded(ctx, x0, y0, w, h, 6)
    fill(ctx, BLACK)
    rounded(ctx, x0 + 2, y0 + 2, w - 4, h - 4, 4.5)
    stroke(ctx, (1, 1, 1), 1)
    cx = x0 + w / 2
    ctx.arc(cx, y0 + 10, 2, 0, 2 * math.pi)
    fill(ctx, (1, 1, 1))
    ctx.arc(cx, y0 + 20, 4.2, 0, 2 * math.pi)
    stroke(ctx, (1, 1, 1), 1.2)
    for row in range(3):
        for col in range(2):
            ctx.rectangle(x0 + 4.5 + col * 5.5, y0 + 28 + row * 4.5, 3.5, 2)
            fill(ctx, (1, 1, 1))


def floppy(ctx, p):
    ctx.move_to(14, 10)
    ctx.line_to(56, 10)
    ctx.line_to(65, 19)
    ctx.line_to(65, 61)
    ctx.arc(61, 61, 4, 0, math.pi / 2)
    ctx.line_to(14, 65)
    ctx.arc(14, 61, 4, math.pi / 2, math.pi)
    ctx.line_to(10, 14)
    ctx.arc(14, 14, 4, math.pi, 3 * math.pi / 2)
    ctx.close_path()
    fill(ctx, p["main"])
    rounded(ctx, 21, 10, 30, 19, 2)                    # shutter
    fill(ctx, p["metal"])
    rounded(ctx, 40, 13, 6, 13, 1.5)
    fill(ctx, p["deep"])
    rounded(ctx, 18, 37, 39, 24, 3)                    # label
    fill(ctx, p["paper"])
    for i in range(3):
        ctx.move_to(24, 44 + i * 6)
        ctx.line_to(51, 44 + i * 6)
        stroke(ctx, p["soft"], 2)


def folder(ctx, p):
    # Back with its tab, a sheet, then the opened front leaning forward.
    ctx.move_to(8, 18)
    ctx.arc(11, 18, 3, math.pi, 3 * math.pi / 2)
    ctx.line_to(27, 15)
    ctx.line_to(32, 21)
    ctx.line_to(60, 21)
    ctx.arc(60, 24, 3, 3 * math.pi / 2, 2 * math.pi)
    ctx.line_to(63, 60)
    ctx.line_to(8, 60)
    ctx.close_path()
    fill(ctx, p["deep"])
    ctx.rectangle(15, 26, 42, 30)
    fill(ctx, p["paper"])
    for i in range(3):
        ctx.move_to(21, 33 + i * 6)
        ctx.line_to(51, 33 + i * 6)
        stroke(ctx, p["soft"], 2)
    ctx.move_to(16, 36)
    ctx.line_to(69, 36)
    ctx.line_to(61, 62)
    ctx.line_to(7, 62)
    ctx.close_path()
    ctx.set_line_width(2)
    ctx.set_source_rgb(*p["main"])
    ctx.fill_preserve()
    ctx.stroke()


def workstation(ctx):
    # Kept inside rows 2..60 and columns 2..62: the label cuts the rest.
    rounded(ctx, 4, 8, 56, 38, 4)
    fill(ctx, BLACK)
    ctx.rectangle(8, 12, 48, 28)
    fill(ctx, (1, 1, 1))
    ctx.rectangle(27, 46, 10, 7)
    fill(ctx, BLACK)
    rounded(ctx, 17, 53, 30, 5, 2)
    fill(ctx, BLACK)


def usb_plug(ctx):
    # The plug's body stays hollow where the connector symbol's label lies on it.
    rounded(ctx, 16.5, 4.5, 13, 14, 1.5)
    stroke(ctx, BLACK, 2.5)
    for x in (19.5, 24.5):
        ctx.rectangle(x, 8, 2.5, 3)
        fill(ctx, BLACK)
    rounded(ctx, 11.5, 19.5, 23, 25.5, 4)
    stroke(ctx, BLACK, 2.5)
    ctx.rectangle(20, 45, 6, 3)
    fill(ctx, BLACK)


def usb_trident(ctx):
    # Drawn around x 8, y 3..17: the label shows only that part of the 20 x 20 picture.
    ctx.set_source_rgb(*BLACK)
    ctx.move_to(8, 6)
    ctx.line_to(8, 14.5)
    ctx.set_line_width(1.6)
    ctx.stroke()
    ctx.move_to(8, 3)
    ctx.line_to(10.4, 6.6)
    ctx.line_to(5.6, 6.6)
    ctx.close_path()
    ctx.fill()
    ctx.move_to(8, 13)
    ctx.line_to(3.5, 10)
    ctx.line_to(3.5, 8.5)
    ctx.move_to(8, 11.5)
    ctx.line_to(12.5, 8.5)
    ctx.line_to(12.5, 7.5)
    ctx.set_line_width(1.3)
    ctx.stroke()
    ctx.arc(3.5, 7.5, 1.5, 0, 2 * math.pi)
    ctx.fill()
    ctx.rectangle(11.2, 5, 2.6, 2.6)
    ctx.fill()
    ctx.arc(8, 15.3, 2, 0, 2 * math.pi)
    ctx.fill()


def mark_disc(ctx, rgb, kind, size=20):
    c = size / 2
    ctx.arc(c, c, c - 0.5, 0, 2 * math.pi)
    fill(ctx, rgb)
    s = size / 20
    if kind == "ok":
        ctx.move_to(5.5 * s, 10.3 * s)
        ctx.line_to(8.6 * s, 13.4 * s)
        ctx.line_to(14.6 * s, 7 * s)
    else:
        ctx.move_to(6.6 * s, 6.6 * s)
        ctx.line_to(13.4 * s, 13.4 * s)
        ctx.move_to(13.4 * s, 6.6 * s)
        ctx.line_to(6.6 * s, 13.4 * s)
    stroke(ctx, (1, 1, 1), 2.4 * s)


def info(ctx):
    ctx.arc(13, 13, 12.5, 0, 2 * math.pi)
    fill(ctx, COLOUR["main"])
    ctx.arc(13, 7.6, 1.9, 0, 2 * math.pi)
    fill(ctx, (1, 1, 1))
    rounded(ctx, 11.2, 10.8, 3.6, 9.6, 1.2)
    fill(ctx, (1, 1, 1))


def dots(ctx, rgb=(0.545, 0.588, 0.635)):
    # Spaced 9 apart: the labels stand 27 apart, so two of them make one even line.
    for x in (4.5, 13.5, 22.5):
        ctx.arc(x, 12, 2.1, 0, 2 * math.pi)
        fill(ctx, rgb)


def brand_mark(ctx, size, x0=0.0, y0=0.0):
    """The tarnok mark: a remote sending its signal, on a blue tile."""
    ctx.save()
    ctx.translate(x0, y0)
    ctx.scale(size / 32.0, size / 32.0)
    rounded(ctx, 0.5, 0.5, 31, 31, 7)
    grad = cairo.LinearGradient(0, 0, 0, 32)
    grad.add_color_stop_rgb(0, 0.180, 0.522, 0.871)
    grad.add_color_stop_rgb(1, *COLOUR["deep"])
    ctx.set_source(grad)
    ctx.fill()
    # The remote, tilted towards its signal.
    ctx.save()
    ctx.translate(12.5, 19)
    ctx.rotate(math.radians(35))
    rounded(ctx, -4.2, -10.5, 8.4, 21, 3)
    fill(ctx, (1, 1, 1))
    ctx.arc(0, -6.3, 1.5, 0, 2 * math.pi)
    fill(ctx, COLOUR["main"])
    ctx.arc(0, -0.5, 2.2, 0, 2 * math.pi)
    fill(ctx, COLOUR["main"])
    ctx.restore()
    for r in (6, 10.5):
        ctx.arc(16.5, 14, r, -math.pi * 0.47, -math.pi * 0.03)
        stroke(ctx, (1, 1, 1), 2.4)
    ctx.restore()


# ---- frames and words ---------------------------------------------------------

def frame(ctx, w, h, r=10):
    # White inside: every label on a frame paints a white rectangle of its own.
    rounded(ctx, 1.5, 1.5, w - 3, h - 4, r)
    ctx.set_source_rgb(*FRAME_SHADE)
    ctx.set_line_width(3)
    ctx.save()
    ctx.translate(0, 1)
    ctx.stroke()
    ctx.restore()
    rounded(ctx, 1.5, 1.5, w - 3, h - 4, r)
    ctx.set_source_rgb(1, 1, 1)
    ctx.fill_preserve()
    stroke(ctx, FRAME, 1.2)


def header(ctx, w, h):
    frame(ctx, w, h, 12)
    # The blue rule runs below the logo and the title, where no label lies.
    rounded(ctx, 20, 79, w - 40, 3.5, 1.75)
    fill(ctx, COLOUR["main"])


def connection_row(ctx, w, h):
    frame(ctx, w, h, 10)
    ctx.move_to(128.5, 16)
    ctx.line_to(128.5, h - 18)
    stroke(ctx, FRAME, 1)


def text_button(ctx, p, w, h, lines):
    rounded(ctx, 1, 1, w - 2, h - 2, (h - 2) / 2 if h < 36 else 14)
    if p is COLOUR:
        grad = cairo.LinearGradient(0, 0, 0, h)
        grad.add_color_stop_rgb(0, 0.180, 0.522, 0.871)
        grad.add_color_stop_rgb(1, *COLOUR["main"])
        ctx.set_source(grad)
        ctx.fill()
        ink = (1, 1, 1)
    else:
        fill(ctx, GREY["soft"])
        ink = GREY["ink"]
    size = 11
    lead = 12.5
    first = h / 2 - lead / 2 + 4
    for i, words in enumerate(lines):
        text(ctx, words, size, ink, w / 2, first + i * lead)


def wordmark(ctx):
    brand_mark(ctx, 31, 1, 1)
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD)
    ctx.set_font_size(35)
    ctx.move_to(41, 28)
    ctx.set_source_rgb(*COLOUR["main"])
    ctx.show_text("tarnok")


def title(ctx):
    ctx.select_font_face(FONT, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(15)
    ctx.move_to(1, 14)
    ctx.set_source_rgb(*COLOUR["ink"])
    ctx.show_text("Rerov ")
    ctx.set_source_rgb(*COLOUR["main"])
    ctx.show_text("Software")


def caption(ctx):
    text(ctx, "connection", 12, COLOUR["ink"], 2, 15, anchor="left")
    text(ctx, "status", 12, COLOUR["main"], 2, 30, anchor="left")


def progress_steps(ctx, lit):
    for i, x in enumerate((10, 24, 38)):
        ctx.arc(x, 24, 5, 0, 2 * math.pi)
        fill(ctx, COLOUR["main"] if i < lit else COLOUR["soft"])


def group_sketch(ctx):
    # An early draft of one picture group: box, arrow, remote and its words.
    ctx.save()
    ctx.translate(5, 3)
    frame(ctx, 136, 187)
    ctx.save()
    ctx.translate(20, 21)
    arrow(ctx, COLOUR, True)
    ctx.restore()
    ctx.save()
    ctx.translate(47, 46)
    remote(ctx, COLOUR)
    ctx.restore()
    ctx.save()
    ctx.translate(10, 140)
    text_button(ctx, COLOUR, 115, 35, ["get data", "from master"])
    ctx.restore()
    ctx.restore()


# ---- busy animation -------------------------------------------------------------

LOADER_W, LOADER_H, LOADER_FRAMES = 48, 16, 24


def loader_frames():
    """24 frames of five dots with a wave running through them, as palette indices.

    Index 0 is transparent. Each dot is anti-aliased against the window's white
    by 4 x 4 supersampling; its shade is stepped to 12 levels so that all frames
    share one 256-entry palette.
    """
    palette = [(255, 255, 255)]
    lookup = {}
    frames = []
    light = (0.820, 0.886, 0.957)
    strong = COLOUR["main"]
    for f in range(LOADER_FRAMES):
        phase = f / LOADER_FRAMES
        pixels = bytearray(LOADER_W * LOADER_H)
        for i in range(5):
            cx, cy = 6 + 9 * i, 8
            # A smooth swell that travels left to right once per loop.
            d = (phase - i / 5.0) % 1.0
            wave = (0.5 + 0.5 * math.cos(2 * math.pi * d)) ** 2
            shade = round(wave * 11) / 11
            radius = 2.2 + 1.0 * shade
            rgb = tuple(light[k] + (strong[k] - light[k]) * shade for k in range(3))
            for y in range(LOADER_H):
                for x in range(int(cx - 4), int(cx + 5)):
                    hits = 0
                    for sy in range(4):
                        for sx in range(4):
                            px = x + (sx + 0.5) / 4 - cx - 0.5
                            py = y + (sy + 0.5) / 4 - cy - 0.5
                            hits += px * px + py * py <= radius * radius
                    if not hits:
                        continue
                    a = hits / 16
                    colour = tuple(round(255 * (1 - a + a * rgb[k])) for k in range(3))
                    if colour not in lookup:
                        lookup[colour] = len(palette)
                        palette.append(colour)
                    pixels[y * LOADER_W + x] = lookup[colour]
        frames.append(bytes(pixels))
    assert len(palette) <= 256, len(palette)
    return palette, frames


def lzw(indices, min_size=8):
    clear, end = 1 << min_size, (1 << min_size) + 1
    out, bits, nbits = bytearray(), 0, 0
    size = min_size + 1

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    table = {bytes([i]): i for i in range(clear)}
    emit(clear)
    current = b""
    for value in indices:
        candidate = current + bytes([value])
        if candidate in table:
            current = candidate
            continue
        emit(table[current])
        if len(table) + 2 < 4096:
            table[candidate] = len(table) + 2
            if len(table) + 2 > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {bytes([i]): i for i in range(clear)}
            size = min_size + 1
        current = bytes([value])
    emit(table[current])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def write_gif(path, palette, frames, delay_cs):
    pal = bytearray()
    for rgb in palette + [(0, 0, 0)] * (256 - len(palette)):
        pal += bytes(rgb)
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", LOADER_W, LOADER_H, 0xF7, 0, 0)
    data += pal
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01" + struct.pack("<H", 0) + b"\x00"  # loop forever
    for pixels in frames:
        # Disposal 2: the background comes back before the next frame.
        data += b"\x21\xF9\x04" + bytes([(2 << 2) | 1]) + struct.pack("<H", delay_cs) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, LOADER_W, LOADER_H, 0)
        data += b"\x08"
        code = lzw(pixels)
        for i in range(0, len(code), 255):
            chunk = code[i:i + 255]
            data += bytes([len(chunk)]) + chunk
        data += b"\x00"
    data += b"\x3B"
    with open(path, "wb") as f:
        f.write(data)


# ---- icon file ----------------------------------------------------------------------

ICON_SIZES = (256, 128, 48, 32, 16)


def straight_bgra(surface):
    """Cairo keeps premultiplied BGRA; bitmaps in an icon file want it straight."""
    surface.flush()
    raw = surface.get_data()
    out = bytearray(len(raw))
    for i in range(0, len(raw), 4):
        b, g, r, a = raw[i], raw[i + 1], raw[i + 2], raw[i + 3]
        if a:
            b, g, r = (min(255, (c * 255 + a // 2) // a) for c in (b, g, r))
        out[i:i + 4] = bytes((b, g, r, a))
    return bytes(out)


def icon_image(size):
    surface, ctx = canvas(size, size)
    brand_mark(ctx, size)
    bgra = straight_bgra(surface)
    row = size * 4
    xor = b"".join(bgra[y * row:(y + 1) * row] for y in reversed(range(size)))
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        bits = bytearray(mask_row)
        for x in range(size):
            if bgra[y * row + x * 4 + 3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    head = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return head + xor + bytes(mask)


def write_ico(path):
    images = [icon_image(s) for s in ICON_SIZES]
    data = bytearray(struct.pack("<HHH", 0, 1, len(images)))
    offset = 6 + 16 * len(images)
    for size, image in zip(ICON_SIZES, images):
        side = size if size < 256 else 0
        data += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        data += image
    with open(path, "wb") as f:
        f.write(data)


# ---- the table of pictures -------------------------------------------------------------

def pictures():
    """path, width, height, drawing function."""
    return [
        ("arrow-down/down2-50-grey.png", 50, 50, lambda c: arrow(c, GREY, False)),
        ("arrow-down/down2-50.png", 50, 50, lambda c: arrow(c, COLOUR, False)),
        ("arrow-up/up3-50-grey.png", 50, 50, lambda c: arrow(c, GREY, True)),
        ("arrow-up/up3-50.png", 50, 50, lambda c: arrow(c, COLOUR, True)),
        ("dots/more-24.png", 24, 24, dots),
        ("fail/cancel-20-grey.png", 20, 20, lambda c: mark_disc(c, MARK_GREY, "fail")),
        ("fail/cancel-20-red.png", 20, 20, lambda c: mark_disc(c, RED, "fail")),
        ("info/info-26.png", 26, 26, info),
        ("ok/ok-20-green.png", 20, 20, lambda c: mark_disc(c, GREEN, "ok")),
        ("ok/ok-20-grey.png", 20, 20, lambda c: mark_disc(c, MARK_GREY, "ok")),
        ("open from file/opened_folder-75-grey.png", 75, 75, lambda c: folder(c, GREY)),
        ("open from file/opened_folder-75.png", 75, 75, lambda c: folder(c, COLOUR)),
        ("pc/black/workstation-64-black.png", 64, 64, workstation),
        ("progress/more-48-prog-1.png", 48, 48, lambda c: progress_steps(c, 1)),
        ("progress/more-48-prog-2.png", 48, 48, lambda c: progress_steps(c, 2)),
        ("progress/more-48-prog-3.png", 48, 48, lambda c: progress_steps(c, 3)),
        ("remote control/remote_control-75-grey.png", 75, 75, lambda c: remote(c, GREY)),
        ("remote control/remote_control-75.png", 75, 75, lambda c: remote(c, COLOUR)),
        ("remote control/white-outlined/remote_control-50.png", 50, 50, remote_outlined),
        ("save/save_as-75-grey.png", 75, 75, lambda c: floppy(c, GREY)),
        ("save/save_as-75.png", 75, 75, lambda c: floppy(c, COLOUR)),
        ("tarnok logo/tarnok_web.png", 215, 33, wordmark),
        ("TextButtons/get_data_from_master.png", 115, 35,
         lambda c: text_button(c, COLOUR, 115, 35, ["get data", "from master"])),
        ("TextButtons/get_data_from_master_grey.png", 115, 35,
         lambda c: text_button(c, GREY, 115, 35, ["get data", "from master"])),
        ("TextButtons/get_saved_config.png", 102, 39,
         lambda c: text_button(c, COLOUR, 102, 39, ["get saved", "config"])),
        ("TextButtons/get_saved_config_grey.png", 102, 39,
         lambda c: text_button(c, GREY, 102, 39, ["get saved", "config"])),
        ("TextButtons/program_to_slave.png", 102, 35,
         lambda c: text_button(c, COLOUR, 102, 35, ["program", "to slave"])),
        ("TextButtons/program_to_slave_grey.png", 102, 35,
         lambda c: text_button(c, GREY, 102, 35, ["program", "to slave"])),
        ("TextButtons/save_current_config.png", 102, 39,
         lambda c: text_button(c, COLOUR, 102, 39, ["save current", "config"])),
        ("TextButtons/save_current_config_grey.png", 102, 39,
         lambda c: text_button(c, GREY, 102, 39, ["save current", "config"])),
        ("usb/usb_connector-20-black.png", 20, 20, usb_trident),
        ("usb/usb_off-48-black.png", 48, 48, usb_plug),
        ("box-firmware.png", 136, 207, lambda c: frame(c, 136, 207)),
        ("box-oben.png", 561, 96, lambda c: header(c, 561, 96)),
        ("box-unten.png", 514, 85, lambda c: connection_row(c, 514, 85)),
        ("box.png", 136, 187, lambda c: frame(c, 136, 187)),
        ("button1Test.png", 147, 194, group_sketch),
        ("connection-status.png", 90, 35, caption),
        ("rerov_software.png", 155, 18, title),
    ]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "ZezazaduvezarGraphics")
    for path, w, h, draw in pictures():
        target = os.path.join(out, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        surface, ctx = canvas(w, h)
        draw(ctx)
        surface.write_to_png(target)
    palette, frames = loader_frames()
    for name in ("Loader.gif", "LoaderProg.gif"):
        write_gif(os.path.join(out, name), palette, frames, 2)
    write_ico(os.path.join(out, "tarnok.ico"))


if __name__ == "__main__":
    main()
