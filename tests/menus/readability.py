#!/usr/bin/env python3
"""Reads the real game's pixels and node tree the way a player's eye would.

1. Light theme at 450x800: a four-seat pass-and-play match where every seat has drawn one side.
   Each seat's score digits must stand at least 4.5:1 against the background around them, and
   each seat's drawn side at least 3:1 (relative luminance contrast).
2. The home screen at 450x800, 720x1280, 1080x2400 and 800x1000, both themes: no label's box
   may overlap the drawn box of another node, other than the label's own button and the plates
   it sits on; the stacked groups (logos, large buttons, small buttons) keep 30 units apart; the
   small row is centred under the large buttons; and the toast that SHARE shows covers no button.
3. A popup on a wide window (1200x800, 1920x1080), both themes: the side bars are dimmed as the
   screen beside them is.

    readability.py TESSALY OUT_DIR

Exits non-zero with a message naming the first failing seat, size or pair of nodes.
"""
import os
import struct
import sys
import zlib
from collections import Counter

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from headless_game import HeadlessGame, centre, nodes  # noqa: E402

DESIGN_WIDTH = 800.0


def read_png(path):
    """(width, height, rows of (r, g, b) tuples, top row first) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s is not a PNG" % path)
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise SystemExit("%s: only 8-bit RGB(A), not interlaced, is read here" % path)
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def luminance(rgb):
    def channel(v):
        v /= 255.0
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (channel(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


class Shot:
    def __init__(self, path):
        self.width, self.height, self.rows = read_png(path)
        self.scale = self.width / DESIGN_WIDTH

    def pixels(self, box):
        """The pixels inside a design-unit box (x, y, w, h; y up)."""
        x, y, w, h = box
        x0, x1 = int(x * self.scale), int((x + w) * self.scale)
        y0, y1 = int(self.height - (y + h) * self.scale), int(self.height - y * self.scale)
        return [self.rows[py][px] for py in range(max(0, y0), min(self.height, y1))
                for px in range(max(0, x0), min(self.width, x1))]

    def at(self, x, y):
        return self.rows[int(self.height - y * self.scale)][int(x * self.scale)]


def named(tree, name):
    found = [n for n in nodes(tree) if n.get("name") == name]
    if not found:
        raise SystemExit("no node named %s" % name)
    return found[0]


def check_seat_contrast(program, out_dir):
    game = HeadlessGame(program, ["--size", "450x800", "--seed", "3", "--match", "pass:7x5:4"], out_dir,
                        settings={"color_theme": 0, "session_count": 5})
    game.run("wait 1")
    # Three sides of the first hexagon and one of its neighbour: nobody completes a hexagon,
    # so the seats move in turn and each draws one side.
    sides = [0, 2, 4, 6]
    for edge in sides:
        game.run("tap-name edge-%d" % edge)
        game.run("wait 0.7")
    game.run("wait 0.5")
    tree = game.tree()
    path = os.path.join(out_dir, "light-match-450x800.png")
    game.run("shot " + path)
    game.close()
    shot = Shot(path)
    failures = []
    for seat, edge in enumerate(sides):
        score = named(tree, "score-%d" % seat)
        around = shot.pixels(score["box"])
        background = Counter(around).most_common(1)[0][0]
        digits = max(contrast(p, background) for p in around)
        if digits < 4.5:
            failures.append("seat %d: score digits %.2f:1 against %s (needs 4.5)" % (seat, digits, background))
        side = named(tree, "edge-%d" % edge)
        x, y = centre(side)
        ink = shot.at(x, y)
        behind = Counter(shot.pixels(side["box"])).most_common(1)[0][0]
        drawn = contrast(ink, behind)
        if drawn < 3.0:
            failures.append("seat %d: drawn side %s is %.2f:1 against %s (needs 3)" % (seat, ink, drawn, behind))
        print("seat %d: digits %.2f:1, side %.2f:1" % (seat, digits, drawn))
    return failures


def drawn_nodes(tree):
    """(node, ancestors) of every node that puts pixels on the screen."""
    out = []
    stack = [(tree["root"], [])]
    while stack:
        node, ancestors = stack.pop()
        if not node["visible"] or node["opacity"] == 0:
            continue
        if (node.get("frame") or node.get("text")) and node["box"][2] > 0 and node["box"][3] > 0:
            out.append((node, ancestors))
        for child in node.get("children", []):
            stack.append((child, ancestors + [id(node)]))
    return out


def overlap(a, b):
    ax, ay, aw, ah = a
    bx, by, bw, bh = b
    return max(0.0, min(ax + aw, bx + bw) - max(ax, bx)) * max(0.0, min(ay + ah, by + bh) - max(ay, by))


def contains(outer, inner):
    ox, oy, ow, oh = outer
    ix, iy, iw, ih = inner
    return ox <= ix and oy <= iy and ix + iw <= ox + ow and iy + ih <= oy + oh


MIN_GROUP_GAP = 30


def top(node):
    return node["box"][1] + node["box"][3]


def check_home_overlaps(program, out_dir):
    failures = []
    for theme in (0, 1):
        for size in ("450x800", "720x1280", "1080x2400", "800x1000"):
            # With the project's page set, so the small row has all five buttons.
            game = HeadlessGame(program, ["--size", size], out_dir,
                                settings={"color_theme": theme, "session_count": 5,
                                          "project_url": "https://example.org/tessaly"})
            game.run("wait 1.5")
            tree = game.tree()
            game.run("tap-name share")
            game.run("wait 0.3")
            with_toast = game.tree()
            game.close()
            drawn = drawn_nodes(tree)
            for label, ancestors in drawn:
                if not label.get("text"):
                    continue
                for other, other_ancestors in drawn:
                    if other is label or id(other) in ancestors or id(label) in other_ancestors:
                        continue
                    if contains(other["box"], label["box"]):
                        continue  # a plate the label sits on
                    area = overlap(label["box"], other["box"])
                    if area > 0.5:
                        failures.append("%s theme %d: label %r overlaps %s by %.0f square units" % (
                            size, theme, label["text"], other.get("frame") or repr(other.get("text")), area))
            # Stacked groups stand apart: the logos over PLAY, CHALLENGES over the small row.
            small_top = max(top(named(tree, n)) for n in ("rate_app", "help", "more_apps", "share", "theme"))
            for upper, lower_top, what in (
                    (named(tree, "sub_logo"), top(named(tree, "quick_play")), "the wordmark and PLAY"),
                    (named(tree, "challenges"), small_top, "CHALLENGES and the small buttons")):
                gap = upper["box"][1] - lower_top
                if gap < MIN_GROUP_GAP:
                    failures.append("%s theme %d: only %.0f units between %s" % (size, theme, gap, what))
            small = [named(tree, n)["box"] for n in ("rate_app", "help", "more_apps", "share", "theme")]
            row_centre = (min(b[0] for b in small) + max(b[0] + b[2] for b in small)) / 2
            buttons_centre = centre(named(tree, "quick_play"))[0]
            if abs(row_centre - buttons_centre) > 1:
                failures.append("%s theme %d: the small row's centre %.0f is not under the buttons' %.0f" % (
                    size, theme, row_centre, buttons_centre))
            toast = named(with_toast, "toast")
            for button, _ in drawn_nodes(with_toast):
                if button["type"] == "CButton" and overlap(toast["box"], button["box"]) > 0:
                    failures.append("%s theme %d: the toast covers %s" % (size, theme, button.get("name")))
    return failures


def check_wide_veil(program, out_dir):
    """A popup's veil dims the side bars of a wide window as it dims the screen's own edge."""
    failures = []
    for theme in (0, 1):
        for size in ("1200x800", "1920x1080"):
            game = HeadlessGame(program, ["--size", size], out_dir,
                                settings={"color_theme": theme, "session_count": 5})
            game.run("wait 1.5")
            game.run("tap-name quick_play")
            game.run("wait 1")
            visible_height = game.tree()["visibleSize"][1]
            path = os.path.join(out_dir, "popup-%s-theme%d.png" % (size, theme))
            game.run("shot " + path)
            game.close()
            width, height, rows = read_png(path)
            left = (width - DESIGN_WIDTH * height / visible_height) / 2
            if left < 20:
                raise SystemExit("%s shows no side bars" % size)
            # Mid-height, a few pixels either side of the design space's left edge: nothing but
            # the background under the veil on both.
            bar, edge = rows[height // 2][int(left) - 10], rows[height // 2][int(left) + 10]
            if max(abs(a - b) for a, b in zip(bar, edge)) > 3:
                failures.append("%s theme %d: the side bar is %s beside the dimmed screen's %s" % (
                    size, theme, bar, edge))
    return failures


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    program, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    failures = (check_seat_contrast(program, out_dir) + check_home_overlaps(program, out_dir)
                + check_wide_veil(program, out_dir))
    if failures:
        raise SystemExit("\n".join(failures))
    print("readable")


if __name__ == "__main__":
    main()
