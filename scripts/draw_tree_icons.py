#!/usr/bin/env python3
"""Draws the 16x16 pictures of the main window's group tree into
resources/tree/ (PNG, with transparency). Standard library only, so anyone can
run it again after changing a picture:

    python3 scripts/draw_tree_icons.py

Each picture is drawn on a 4x finer grid and averaged down, which smooths its
edges. Coordinates below are in the 16x16 units of the finished picture.
"""
import math
import os
import struct
import sys
import zlib

SIZE = 16
SCALE = 4
N = SIZE * SCALE


def rgb(text, alpha=255):
    text = text.lstrip("#")
    return (int(text[0:2], 16), int(text[2:4], 16), int(text[4:6], 16), alpha)


class Canvas:
    def __init__(self):
        # premultiplied RGBA floats, 0..1
        self.px = [[(0.0, 0.0, 0.0, 0.0)] * N for _ in range(N)]

    def _blend(self, x, y, colour):
        r, g, b, a = (c / 255.0 for c in colour)
        dr, dg, db, da = self.px[y][x]
        self.px[y][x] = (r * a + dr * (1 - a), g * a + dg * (1 - a), b * a + db * (1 - a), a + da * (1 - a))

    def fill(self, inside, colour):
        """Paints every fine pixel whose centre (in picture units) `inside` accepts."""
        for y in range(N):
            fy = (y + 0.5) / SCALE
            for x in range(N):
                if inside((x + 0.5) / SCALE, fy):
                    self._blend(x, y, colour)

    # ---- shapes
    def rect(self, x0, y0, x1, y1, colour):
        self.fill(lambda x, y: x0 <= x < x1 and y0 <= y < y1, colour)

    def box(self, x0, y0, x1, y1, face, edge, width=1.0):
        self.rect(x0, y0, x1, y1, edge)
        self.rect(x0 + width, y0 + width, x1 - width, y1 - width, face)

    def circle(self, cx, cy, r, colour):
        self.fill(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def disc(self, cx, cy, r, face, edge, width=1.0):
        self.circle(cx, cy, r, edge)
        self.circle(cx, cy, r - width, face)

    def ring(self, cx, cy, r, width, colour):
        def inside(x, y):
            d = math.hypot(x - cx, y - cy)
            return r - width <= d <= r
        self.fill(inside, colour)

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= width / 2
        self.fill(inside, colour)

    def polyline(self, points, width, colour):
        for a, b in zip(points, points[1:]):
            self.line(a[0], a[1], b[0], b[1], width, colour)

    def polygon(self, points, colour):
        def inside(x, y):
            hit = False
            j = len(points) - 1
            for i in range(len(points)):
                xi, yi = points[i]
                xj, yj = points[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    hit = not hit
                j = i
            return hit
        self.fill(inside, colour)

    # ---- output
    def png(self):
        rows = []
        for y in range(SIZE):
            row = bytearray([0])  # filter: none
            for x in range(SIZE):
                acc = [0.0, 0.0, 0.0, 0.0]
                for sy in range(SCALE):
                    for sx in range(SCALE):
                        p = self.px[y * SCALE + sy][x * SCALE + sx]
                        for k in range(4):
                            acc[k] += p[k]
                count = SCALE * SCALE
                a = acc[3] / count
                if a <= 0:
                    row += bytes(4)
                    continue
                row += bytes(round(min(1.0, acc[k] / count / a) * 255) for k in range(3))
                row.append(round(a * 255))
            rows.append(bytes(row))
        raw = b"".join(rows)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


INK = rgb("3c4a5c")
PAPER = rgb("fbfbf7")
PAPER_EDGE = rgb("8a96a6")


def person(c, cx, top, colour, scale=1.0):
    c.circle(cx, top + 2.2 * scale, 2.1 * scale, colour)
    c.fill(lambda x, y: y >= top + 4.8 * scale and ((x - cx) / (3.8 * scale)) ** 2 +
           ((y - (top + 9.5 * scale)) / (4.4 * scale)) ** 2 <= 1 and y <= top + 9.3 * scale, colour)


def contacts(c):
    person(c, 10.5, 1.5, rgb("7fa7d8"), 0.9)
    person(c, 6.0, 3.0, rgb("2f6db5"))


def folder(c, face, edge, tab):
    c.polygon([(1, 3), (6, 3), (7.5, 4.5), (15, 4.5), (15, 14), (1, 14)], edge)
    c.polygon([(2, 4), (5.6, 4), (7.1, 5.5), (14, 5.5), (14, 13), (2, 13)], tab)
    c.rect(2, 7, 14, 13, face)


def group(c):
    folder(c, rgb("f4c542"), rgb("a07818"), rgb("e2ae2a"))
    person(c, 8, 7.4, rgb("8a5f0a"), 0.55)


def subgroup(c):
    folder(c, rgb("9fd38a"), rgb("4d8a3a"), rgb("7dbd66"))


def bubble(c, face, edge):
    c.fill(lambda x, y: ((x - 8) / 7.2) ** 2 + ((y - 7) / 5.6) ** 2 <= 1, edge)
    c.polygon([(3.5, 10.5), (6.5, 11.5), (2.5, 15)], edge)
    c.fill(lambda x, y: ((x - 8) / 6.2) ** 2 + ((y - 7) / 4.6) ** 2 <= 1, face)
    c.polygon([(4.4, 10.6), (6.4, 11.2), (3.9, 13.3)], face)


def sms(c):
    bubble(c, rgb("5aa0e6"), rgb("1f5fa8"))
    for x in (5, 8, 11):
        c.circle(x, 7, 0.95, rgb("ffffff"))


def sheet(c):
    c.polygon([(2.5, 1), (10, 1), (13.5, 4.5), (13.5, 15), (2.5, 15)], PAPER_EDGE)
    c.polygon([(3.5, 2), (9.5, 2), (12.5, 5), (12.5, 14), (3.5, 14)], PAPER)
    c.polygon([(9.5, 1.5), (13, 5), (9.5, 5)], rgb("cfd6df"))
    for y in (7, 9, 11):
        c.line(5, y, 11, y, 0.8, rgb("b4bcc8"))


def draft(c):
    sheet(c)
    c.line(6, 13.5, 14.2, 5.3, 3.0, rgb("7a4e1c"))
    c.line(6.4, 13.1, 14, 5.5, 2.0, rgb("f2a93b"))
    c.polygon([(4.6, 15), (5.2, 12.3), (7.3, 14.4)], rgb("3a2a18"))


def badge(c, face):
    c.disc(11.3, 11.3, 4.4, face, rgb("ffffff"), 0.9)


def failed(c):
    sheet(c)
    badge(c, rgb("d8403a"))
    c.line(9.5, 9.5, 13.1, 13.1, 1.5, rgb("ffffff"))
    c.line(13.1, 9.5, 9.5, 13.1, 1.5, rgb("ffffff"))


def sent(c):
    sheet(c)
    badge(c, rgb("3a9a48"))
    c.polyline([(9.2, 11.4), (10.8, 13.0), (13.6, 9.9)], 1.5, rgb("ffffff"))


def received(c):
    c.polygon([(1, 9), (5, 9), (6, 11), (10, 11), (11, 9), (15, 9), (15, 15), (1, 15)], rgb("2d6a8e"))
    c.polygon([(2, 10), (4.4, 10), (5.4, 12), (10.6, 12), (11.6, 10), (14, 10), (14, 14), (2, 14)],
              rgb("6fb3d9"))
    c.rect(6.8, 1, 9.2, 6, rgb("2e8b57"))
    c.polygon([(4.5, 5.5), (11.5, 5.5), (8, 9.5)], rgb("2e8b57"))


def survey(c):
    c.box(2.5, 2, 13.5, 15, PAPER, rgb("8b5a2b"), 1.2)
    c.rect(5.5, 1, 10.5, 3.5, rgb("6b6f78"))
    for y in (6, 10):
        c.box(4.5, y - 1.3, 7.1, y + 1.3, rgb("ffffff"), INK, 0.6)
        c.line(8.3, y, 11.8, y, 0.9, rgb("8a96a6"))
    c.polyline([(4.9, 5.9), (5.8, 6.8), (7.4, 4.6)], 0.9, rgb("3a9a48"))


def tasks(c):
    c.disc(8, 8.5, 6.6, rgb("fdfdf8"), rgb("c0392b"), 1.3)
    for angle in range(0, 360, 90):
        r = math.radians(angle)
        c.line(8 + 4.3 * math.sin(r), 8.5 - 4.3 * math.cos(r), 8 + 5.0 * math.sin(r),
               8.5 - 5.0 * math.cos(r), 0.8, INK)
    c.line(8, 8.5, 8, 4.6, 1.1, INK)
    c.line(8, 8.5, 10.8, 10, 1.1, INK)
    c.circle(8, 8.5, 0.9, INK)


def fax(c):
    c.rect(4.5, 1, 11.5, 7, PAPER_EDGE)
    c.rect(5.3, 1.8, 10.7, 7, PAPER)
    c.line(6.3, 3.5, 9.7, 3.5, 0.7, rgb("b4bcc8"))
    c.box(1, 6, 15, 15, rgb("9aa4b1"), rgb("4a5563"), 1.0)
    c.rect(3, 8, 9, 10, rgb("2d3640"))
    for x in (10.5, 12.5):
        for y in (8.5, 10.5, 12.5):
            c.rect(x - 0.6, y - 0.6, x + 0.6, y + 0.6, rgb("ffffff"))
    c.rect(3, 11.5, 9, 12.5, rgb("6b7582"))


def email(c):
    c.box(1, 3.5, 15, 13, rgb("fff6d8"), rgb("b8862b"), 1.0)
    c.polyline([(1.6, 4.2), (8, 9.2), (14.4, 4.2)], 1.1, rgb("b8862b"))
    c.polyline([(1.8, 12.4), (6.2, 8)], 0.8, rgb("d9b468"))
    c.polyline([(14.2, 12.4), (9.8, 8)], 0.8, rgb("d9b468"))


def mms(c):
    c.box(1, 2, 15, 14, rgb("bfe3ff"), rgb("5a3e9e"), 1.2)
    c.circle(11, 5.6, 1.6, rgb("f6c21c"))
    c.polygon([(2.2, 12.8), (6.5, 7), (9.5, 10.5), (11, 9), (13.8, 12.8)], rgb("3f9a4a"))


def voice(c):
    wave = rgb("8e6bd1")
    for r in (3.7, 6.4):
        c.fill(lambda x, y, r=r: x > 9.6 and r - 1.1 <= math.hypot(x - 8.6, y - 8) <= r, wave)
    c.polygon([(1.5, 6), (4.5, 6), (8.5, 2.5), (8.5, 13.5), (4.5, 10), (1.5, 10)], rgb("6a3fb5"))


def globe(c, face, line_colour, cx=8, cy=8, r=7):
    c.disc(cx, cy, r, face, line_colour, 1.0)
    c.fill(lambda x, y: abs(((x - cx) / (r * 0.45)) ** 2 + ((y - cy) / r) ** 2 - 1) <= 0.16 and
           (x - cx) ** 2 + (y - cy) ** 2 <= r * r, line_colour)
    c.line(cx, cy - r, cx, cy + r, 0.8, line_colour)
    c.line(cx - r, cy, cx + r, cy, 0.8, line_colour)
    for dy in (-r * 0.5, r * 0.5):
        half = math.sqrt(max(0.0, r * r - dy * dy))
        c.line(cx - half, cy + dy, cx + half, cy + dy, 0.7, line_colour)


def net_management(c):
    globe(c, rgb("7cc4e8"), rgb("1c6e97"))
    # a small gear: the administration of the site
    c.disc(12, 12, 3.4, rgb("f0f0f0"), rgb("555d66"), 1.0)
    for angle in range(0, 360, 60):
        r = math.radians(angle)
        c.line(12 + 3.1 * math.cos(r), 12 + 3.1 * math.sin(r), 12 + 4.0 * math.cos(r),
               12 + 4.0 * math.sin(r), 1.3, rgb("555d66"))
    c.circle(12, 12, 1.0, rgb("555d66"))


def net_messages(c):
    bubble(c, rgb("8fd19e"), rgb("2e7d43"))
    globe(c, rgb("ffffff"), rgb("2e7d43"), 8, 7, 3.6)


# The file of each picture, in the order of the tree's image list; image 8
# belongs to no node and is not drawn.
PICTURES = [
    ("contacts", contacts),             # 0  联系人
    ("group", group),                   # 1  a group directly under 联系人
    ("sms", sms),                       # 2  短信
    ("draft", draft),                   # 3  草稿箱 of every channel
    ("failed", failed),                 # 4  发送失败记录
    ("sent", sent),                     # 5  发送成功记录
    ("received", received),             # 6  已接收记录
    ("survey", survey),                 # 7  调查记录
    ("tasks", tasks),                   # 9  任务列表
    ("fax", fax),                       # 10 传真
    ("email", email),                   # 11 邮件
    ("mms", mms),                       # 12 彩信
    ("voice", voice),                   # 13 语音
    ("net-management", net_management), # 14 网络管理
    ("subgroup", subgroup),             # 15 a group deeper down
    ("net-messages", net_messages),     # 16 网信管理
]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "resources", "tree")
    os.makedirs(out, exist_ok=True)
    for name, draw in PICTURES:
        canvas = Canvas()
        draw(canvas)
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(canvas.png())
    return 0


if __name__ == "__main__":
    sys.exit(main())
