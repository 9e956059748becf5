#!/usr/bin/env python3
"""Draws the program's 32 x 32 icon (a sheet with a landscape picture and a quill) and
writes it in 2, 16 and 256 colours as XPM text that the console window compiles in, and
the 256-colour image as the PNG the desktop entry names. Run from this folder; the
outputs are committed beside it."""
import struct
import zlib

SIZE = 32


def draw():
    """The icon in full colour: rows of (r, g, b) or None for transparent."""
    img = [[None] * SIZE for _ in range(SIZE)]

    # The sheet: a white page with a grey outline and a folded top-right corner.
    for y in range(2, 30):
        for x in range(3, 24):
            shade = 255 - (x - 3) * 2  # a little darker to the right
            img[y][x] = (shade, shade, min(255, shade + 4))
    for y in range(2, 30):
        img[y][3] = img[y][23] = (64, 64, 64)
    for x in range(3, 24):
        img[2][x] = img[29][x] = (64, 64, 64)
    for i in range(5):  # the fold
        for x in range(23 - 4 + i, 24):
            img[2 + i][x] = None
        img[2 + i][23 - 5 + i] = (64, 64, 64)
        for x in range(23 - 4, 23 - 4 + i):
            img[2 + i][x] = (200, 200, 208)
    for x in range(19, 24):
        img[6][x] = (64, 64, 64)

    # The printed picture: a sky that darkens upwards, a sun, two green hills.
    for y in range(8, 21):
        for x in range(6, 21):
            t = (y - 8) / 12
            img[y][x] = (int(40 + 120 * t), int(90 + 110 * t), int(200 + 40 * t))
    for y in range(8, 21):
        for x in range(6, 21):
            if (x - 16) ** 2 + (y - 11) ** 2 <= 5:
                img[y][x] = (255, 220, 40)
            far = 17 - ((x - 9) ** 2) / 10
            near = 19 - ((x - 17) ** 2) / 14
            if y >= near:
                g = int(150 - (y - 16) * 12)
                img[y][x] = (30, g, 30)
            elif y >= far:
                g = int(190 - (y - 14) * 10)
                img[y][x] = (70, g, 60)
    for x in range(6, 21):
        img[8][x] = img[20][x] = (64, 64, 64)
    for y in range(8, 21):
        img[y][6] = img[y][20] = (64, 64, 64)

    # Three lines of text under the picture.
    for y in (23, 25, 27):
        for x in range(6, 20 if y != 27 else 15):
            img[y][x] = (120, 120, 128)

    # The quill: a feather from the top right down to a nib on the page.
    for i in range(22):
        x, y = 30 - i, 1 + i
        if x < 8:
            break
        vane = 3 if 3 <= i <= 15 else (2 if i < 18 else 1)
        for d in range(-vane, vane + 1):
            xx, yy = x + d, y
            if 0 <= xx < SIZE:
                t = i / 21
                edge = abs(d) == vane
                r = int(230 - 90 * t) - (40 if edge else 0)
                img[yy][xx] = (r, int(r * 0.85), int(r * 0.55))
        img[y][x] = (90, 60, 30)  # the shaft
    img[23][8] = img[24][7] = (20, 20, 20)  # the nib
    return img


def quantise(img, palette):
    def nearest(rgb):
        return min(palette, key=lambda p: sum((a - b) ** 2 for a, b in zip(rgb, p)))
    return [[None if p is None else nearest(p) for p in row] for row in img]


VGA = [(0, 0, 0), (0, 0, 128), (0, 128, 0), (0, 128, 128), (128, 0, 0), (128, 0, 128),
       (128, 128, 0), (192, 192, 192), (128, 128, 128), (0, 0, 255), (0, 255, 0),
       (0, 255, 255), (255, 0, 0), (255, 0, 255), (255, 255, 0), (255, 255, 255)]


def two_colour(img):
    # Ordered dithering on a 2 x 2 matrix keeps the picture's light and dark parts apart.
    matrix = [[0.2, 0.6], [0.8, 0.4]]
    out = []
    for y, row in enumerate(img):
        line = []
        for x, p in enumerate(row):
            if p is None:
                line.append(None)
                continue
            level = (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255
            line.append((255, 255, 255) if level > matrix[y % 2][x % 2] else (0, 0, 0))
        out.append(line)
    return out


def xpm(img, name):
    colours = sorted({p for row in img for p in row if p is not None})
    assert len(colours) <= 256, len(colours)
    alphabet = ''.join(chr(c) for c in range(35, 127) if chr(c) not in '"\\')
    width = 1 if len(colours) < len(alphabet) else 2
    def key(i):
        return alphabet[i] if width == 1 else alphabet[i // len(alphabet)] + alphabet[i % len(alphabet)]
    keys = {c: key(i + 1) for i, c in enumerate(colours)}
    blank = ' ' * width
    lines = ['// The program icon, 32 x 32 pixels, %d colours (made by make_icons.py).' % len(colours),
             'static const char* const %s[] = {' % name,
             '    "%d %d %d %d",' % (SIZE, SIZE, len(colours) + 1, width),
             '    "%s c None",' % blank]
    lines += ['    "%s c #%02X%02X%02X",' % ((keys[c],) + c) for c in colours]
    lines += ['    "%s",' % ''.join(blank if p is None else keys[p] for p in row) for row in img]
    lines.append('};')
    return '\n'.join(lines) + '\n'


def png(img):
    raw = b''.join(b'\0' + b''.join(bytes((0, 0, 0, 0)) if p is None else bytes(p + (255,))
                                    for p in row) for row in img)
    def chunk(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', SIZE, SIZE, 8, 6, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


if __name__ == '__main__':
    full = draw()
    with open('quillet_256.xpm', 'w') as f:
        f.write(xpm(full, 'kQuilletIcon256'))
    with open('quillet_16.xpm', 'w') as f:
        f.write(xpm(quantise(full, VGA), 'kQuilletIcon16'))
    with open('quillet_2.xpm', 'w') as f:
        f.write(xpm(two_colour(full), 'kQuilletIcon2'))
    with open('quillet-qltmenu.png', 'wb') as f:
        f.write(png(full))
