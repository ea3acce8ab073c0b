"""Makes stress sets of pictures from the public set's faces and texts, in the public set's layout
(truth.json with "items", plus each item's "condition"), so that bench/accuracy measures them as
it measures the public set.

Every set holds the same flat pictures ("flat" condition) beside its changed ones, so that each
condition is compared with its own flat version in one run. Pictures are ordered item by item
(all conditions of the first item, then of the second, ...): `bench/accuracy --limit N` then
measures every condition on the same first items. Deterministic: fixed choices and seeds only.

Runs under the system Python (Pillow, NumPy, fontTools from Debian); bench/stress/make_sets
installs what it needs and calls this.
"""
import argparse
import concurrent.futures
import hashlib
import io
import json
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import urllib.parse
from xml.sax.saxutils import escape

import numpy as np
from fontTools.ttLib import TTFont
from PIL import Image, ImageFilter, ImageFont

SETS = ("turned", "keystone", "phone", "phone-parts", "tracked", "paragraphs", "mixed", "blurred")
INK = 0.5  # coverage from which a pixel counts in a line's ink box
MAX_WIDTH = 1400  # widest line ink (the most tracked one) at the item's size, in pixels
ITEMS = 40


# ---------------------------------------------------------------- faces and texts

def font_files():
    """(file basename, index, PostScript name) -> installed path, from fontconfig."""
    listing = subprocess.run(["fc-list", "--format", "%{file}\t%{index}\t%{postscriptname}\n"],
                             capture_output=True, text=True, check=True).stdout
    paths = {}
    for row in sorted(listing.splitlines()):
        path, index, name = row.split("\t")
        paths.setdefault((os.path.basename(path), int(index), name), path)
    return paths


class Face:
    """One face of the public set: its truth record, its file, how a renderer names it."""

    def __init__(self, record, path, pango_font):
        self.record = record
        self.path = path
        self.pango_font = pango_font  # Pango's description when the public set drew it with Pango
        font = TTFont(path, fontNumber=record["index"], lazy=True)
        self.cmap = set(font.getBestCmap() or {})
        os2 = font["OS/2"] if "OS/2" in font else None
        self.bold = bool(os2 and os2.usWeightClass >= 600)
        panose_serif = os2.panose.bSerifStyle if os2 else 0
        family_kind = os2.panose.bFamilyType if os2 else 0
        if family_kind == 2 and 11 <= panose_serif <= 13:
            self.kind = "sans"
        elif family_kind == 2 and 2 <= panose_serif <= 10:
            self.kind = "serif"
        else:
            self.kind = "other"
        font.close()

    def covers(self, text):
        return all(ord(c) in self.cmap for c in text if c != " ")


def public_items(public, paths):
    truth = json.load(open(os.path.join(public, "truth.json")))
    items = []
    for item in truth["items"]:
        f = item["face"]
        path = paths.get((f["file"], f["index"], f["postScriptName"]))
        if path is None:
            print("make_sets: face not installed, left out: %s" % f["postScriptName"], file=sys.stderr)
            continue
        items.append((item, Face(f, path, item.get("pango_font"))))
    return items


def spread(seq, n):
    """n members of seq spread evenly over it (all of it when shorter)."""
    if len(seq) <= n:
        return list(seq)
    return [seq[(k * len(seq)) // n] for k in range(n)]


def chosen_items(items, n):
    """n public items, half drawn by Pango (with their Pango font names) and half by ImageMagick
    (from the font file), spread over the set and alternating renderers."""
    pango = spread([i for i in items if i[1].pango_font], n // 2)
    magick = spread([i for i in items if not i[1].pango_font], n - len(pango))
    out = []
    for k in range(max(len(pango), len(magick))):
        out += [("pango",) + pango[k]] if k < len(pango) else []
        out += [("imagemagick",) + magick[k]] if k < len(magick) else []
    return out


def seed(*parts):
    return int.from_bytes(hashlib.sha256(repr(parts).encode()).digest()[:8], "big")


# ---------------------------------------------------------------- drawing one line

def magick_text(text):
    """ImageMagick reads % and \\ in -annotate texts as escapes, and a leading @ as a file name."""
    text = text.replace("\\", "\\\\").replace("%", "%%")
    return "\\" + text if text.startswith("@") else text


CHROMIUM = ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync", "--hide-scrollbars",
            "--force-device-scale-factor=1", "--allow-file-access-from-files", "--virtual-time-budget=5000"]


def line_canvas_width(face, text, px, tracking_em, word_space_px):
    """A canvas width that holds the line drawn at px with its pen at x = px."""
    length = ImageFont.truetype(face.path, size=px, index=face.record["index"]).getlength(text)
    return int(length * 1.25 + abs(tracking_em) * px * len(text) + (word_space_px or 0) * text.count(" ") + 3 * px)


def chromium_lines(face, specs):
    """Lines drawn by headless Chromium from the face's file (@font-face), one page for all of
    them (a browser start is slow): specs are (text, px, tracking_em, word_space_px); each line
    gets a strip of 3.2 px under the previous one, its pen at (px, strip top + px), and comes back
    as that strip's coverage. CSS letter-spacing and word-spacing are in em and pixels."""
    strips, divs, top = [], [], 0
    for text, px, tracking_em, word_space_px in specs:
        width, height = line_canvas_width(face, text, px, tracking_em, word_space_px), int(3.2 * px)
        divs.append('<div style="top:%dpx;left:%dpx;font-size:%dpx;letter-spacing:%.4fem;word-spacing:%.3fpx">%s</div>'
                    % (top + px, px, px, tracking_em, word_space_px or 0, escape(text)))
        strips.append((top, width, height))
        top += height
    page = ('<!doctype html><html><head><meta charset="utf-8"><style>@font-face{font-family:"Face";src:url("%s")}'
            'html,body{margin:0;background:#000}div{position:absolute;font-family:"Face";line-height:1;color:#fff;'
            'white-space:pre}</style></head><body>%s</body></html>'
            % ("file://" + urllib.parse.quote(face.path), "".join(divs)))
    with tempfile.TemporaryDirectory() as folder:
        html, shot = os.path.join(folder, "page.html"), os.path.join(folder, "page.png")
        open(html, "w").write(page)
        subprocess.run(CHROMIUM + ["--user-data-dir=" + os.path.join(folder, "profile"),
                                   "--window-size=%d,%d" % (max(s[1] for s in strips), top),
                                   "--screenshot=" + shot, "file://" + urllib.parse.quote(html)],
                       check=True, capture_output=True, timeout=300)
        picture = coverage(Image.open(shot))
    return [picture[t: t + h, :w].copy() for t, w, h in strips]


_loads = {}  # face file -> whether Chromium draws with it
_loads_lock = threading.Lock()


def chromium_loads(face):
    """Whether Chromium draws with the face's file. Chromium refuses some font files (its font
    sanitiser) and then silently draws the page's fallback face: a picture so drawn would be
    named after a face it does not show. The probe draws one text with the face over two
    different fallbacks; the drawings are the same only when the face itself drew them."""
    with _loads_lock:
        if face.path in _loads:
            return _loads[face.path]
    probe = "Hamburgefonstiv 0123"
    divs = "".join('<div style="top:%dpx;font-family:\'Face\',%s">%s</div>' % (40 + 120 * i, fallback, probe)
                   for i, fallback in enumerate(("serif", "monospace")))
    page = ('<!doctype html><html><head><meta charset="utf-8"><style>@font-face{font-family:"Face";src:url("%s")}'
            'html,body{margin:0;background:#000}div{position:absolute;left:10px;font-size:24px;line-height:1;'
            'color:#fff;white-space:pre}</style></head><body>%s</body></html>'
            % ("file://" + urllib.parse.quote(face.path), divs))
    with tempfile.TemporaryDirectory() as folder:
        html, shot = os.path.join(folder, "page.html"), os.path.join(folder, "page.png")
        open(html, "w").write(page)
        subprocess.run(CHROMIUM + ["--user-data-dir=" + os.path.join(folder, "profile"), "--window-size=600,300",
                                   "--screenshot=" + shot, "file://" + urllib.parse.quote(html)],
                       check=True, capture_output=True, timeout=300)
        picture = coverage(Image.open(shot))
    loads = bool(picture[:120].max() > 0.5 and np.abs(picture[:120] - picture[120:240]).max() < 0.01)
    if not loads:
        print("make_sets: Chromium does not draw with %s: its Chromium pictures are left out"
              % os.path.basename(face.path), file=sys.stderr)
    with _loads_lock:
        _loads[face.path] = loads
    return loads


_drawn = {}  # lines drawn ahead in one browser page, taken once each
_drawn_lock = threading.Lock()


def draw_ahead(renderer, face, specs):
    """Draws lines that draw_line will be asked for later in one go (Chromium only)."""
    if renderer != "chromium":
        return
    specs = list(dict.fromkeys(specs))
    for spec, mask in zip(specs, chromium_lines(face, specs)):
        with _drawn_lock:
            _drawn.setdefault((face.path,) + spec, []).append(mask)


def draw_line(renderer, face, text, px, tracking_em=0.0, word_space_px=None):
    """The line's coverage (float array, 0..1), drawn white on black by the renderer. The canvas
    has the same height and the pen starts at the same place for every text of one face and size,
    so that lines stacked by their canvases share a baseline pitch and a left edge.
    tracking_em: letter-spacing (ImageMagick -kerning in pixels; Pango letter_spacing in 1024ths
    of a pixel, since pango-view draws at one Pango point per pixel: both measured; CSS in em).
    word_space_px: an addition to each word space's width (justification)."""
    if renderer == "chromium":
        with _drawn_lock:
            ahead = _drawn.get((face.path, text, px, tracking_em, word_space_px))
            if ahead:
                return ahead.pop()
        return chromium_lines(face, [(text, px, tracking_em, word_space_px)])[0]
    if renderer == "imagemagick":
        width = line_canvas_width(face, text, px, tracking_em, word_space_px)
        command = ["convert", "-size", "%dx%d" % (width, int(3.2 * px)), "xc:black", "-font", face.path,
                   "-pointsize", str(px), "-fill", "white"]
        if tracking_em:
            command += ["-kerning", "%.3f" % (tracking_em * px)]
        if word_space_px is not None:
            # -interword-spacing replaces a space's advance: measured with the face's own space.
            space = ImageFont.truetype(face.path, size=px, index=face.record["index"]).getlength(" ")
            command += ["-interword-spacing", "%.3f" % max(0.01, space + word_space_px)]
        # 8 bits a sample: left to itself ImageMagick writes some lines as 16-bit grey PNGs.
        command += ["-annotate", "+%d+%d" % (px, 2 * px), magick_text(text), "-colorspace", "Gray", "-depth", "8",
                    "png:-"]
        picture = Image.open(io.BytesIO(subprocess.run(command, capture_output=True, check=True).stdout))
    else:
        markup = escape(text)
        if word_space_px:
            markup = markup.replace(" ", '<span letter_spacing="%d"> </span>' % round(word_space_px * 1024))
        if tracking_em:
            markup = '<span letter_spacing="%d">%s</span>' % (round(tracking_em * px * 1024), markup)
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "line.png")
            subprocess.run(["pango-view", "-q", "--font", pango_font(face, px), "--markup", "-t", markup,
                            "--background=#000000", "--foreground=#ffffff", "--margin=%d" % px, "-o", out],
                           check=True, capture_output=True)
            picture = Image.open(out)
            picture.load()
    return coverage(picture)


def coverage(picture):
    """A drawn line's grey levels as coverage, 0..1. Pillow opens a 16-bit grey PNG in mode I, and
    its convert("L") clips such values at 255 instead of scaling them: every pixel with any ink
    would come out fully inked, the letters a weight bolder."""
    if picture.mode in ("I", "I;16", "I;16B", "I;16L"):
        return np.clip(np.asarray(picture, dtype=np.float32) / 65535.0, 0.0, 1.0)
    return np.asarray(picture.convert("L"), dtype=np.float32) / 255.0


def pango_font(face, px):
    """The face's Pango description at px pixels (the public set's names end in its own size)."""
    return re.sub(r"\d+(\.\d+)?px\s*$", "%dpx" % px, face.pango_font)


def ink_box(mask, threshold=INK):
    """[x, y, w, h] of the pixels at or above threshold, or None."""
    rows = np.where((mask >= threshold).any(axis=1))[0]
    cols = np.where((mask >= threshold).any(axis=0))[0]
    if not len(rows):
        return None
    return [int(cols[0]), int(rows[0]), int(cols[-1] - cols[0] + 1), int(rows[-1] - rows[0] + 1)]


def ink_width(mask):
    box = ink_box(mask)
    return box[2] if box else 0


# ---------------------------------------------------------------- pictures: lines on a canvas

class Picture:
    """Lines' coverages, each as big as the whole picture, so that a geometric change applied to
    every one of them leaves each line's ink box measurable on its own."""

    def __init__(self, masks):
        self.masks = masks

    @staticmethod
    def stack(masks, pitch=None, gap=0, centre=False):
        """Lines under one another: canvases at a fixed pitch (one face and size: the baselines
        are then evenly spaced), or by ink with a gap (faces of several sizes)."""
        boxes = [ink_box(m, 0.02) for m in masks]
        placed, y = [], 0
        for mask, box in zip(masks, boxes):
            if pitch is not None:
                top = y
                y += pitch
            else:
                top = y - box[1]
                y += box[3] + gap
            placed.append((mask, top))
        top_min = min(t for _, t in placed)
        height = max(t - top_min + m.shape[0] for m, t in placed)
        lefts = [(max(b[2] for b in boxes) - box[2]) // 2 - box[0] if centre else 0 for box in boxes]
        shift = -min(lefts)
        width = max(left + shift + m.shape[1] for left, m in zip(lefts, masks))
        out = []
        for (mask, top), left in zip(placed, lefts):
            canvas = np.zeros((height, width), np.float32)
            canvas[top - top_min: top - top_min + mask.shape[0], left + shift: left + shift + mask.shape[1]] = mask
            out.append(canvas)
        return Picture(out)

    def cropped(self, margin):
        """Cut to the ink of all lines with this margin around it."""
        boxes = [ink_box(m, 0.02) for m in self.masks]
        x0 = min(b[0] for b in boxes)
        y0 = min(b[1] for b in boxes)
        x1 = max(b[0] + b[2] for b in boxes)
        y1 = max(b[1] + b[3] for b in boxes)
        out = []
        for m in self.masks:
            canvas = np.zeros((y1 - y0 + 2 * margin, x1 - x0 + 2 * margin), np.float32)
            canvas[margin: margin + y1 - y0, margin: margin + x1 - x0] = m[y0:y1, x0:x1]
            out.append(canvas)
        return Picture(out)

    def size(self):
        return self.masks[0].shape[1], self.masks[0].shape[0]

    def mapped(self, change):
        return Picture([np.asarray(change(Image.fromarray(m, "F")), dtype=np.float32).clip(0, 1)
                        for m in self.masks])

    def rotated(self, degrees):
        """Turned counter-clockwise by degrees (the baseline rises to the right for a positive
        angle), the canvas grown to hold it."""
        return self.mapped(lambda im: im.rotate(degrees, resample=Image.BICUBIC, expand=True, fillcolor=0))

    def perspective(self, quad):
        """The canvas's corners (top-left, top-right, bottom-right, bottom-left) moved to quad:
        the plane's picture from another viewpoint."""
        w, h = self.size()
        inverse = homography(quad, [(0, 0), (w, 0), (w, h), (0, h)])
        coefficients = (inverse / inverse[2, 2]).flatten()[:8]
        return self.mapped(lambda im: im.transform((w, h), Image.PERSPECTIVE, tuple(coefficients),
                                                   resample=Image.BICUBIC, fillcolor=0))

    def boxes(self):
        return [ink_box(m) for m in self.masks]

    def coverage(self):
        return np.maximum.reduce(self.masks)


def homography(source, target):
    """3x3 matrix taking the four source points to the four target points."""
    rows, values = [], []
    for (x, y), (u, v) in zip(source, target):
        rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        rows.append([0, 0, 0, x, y, 1, -v * x, -v * y])
        values += [u, v]
    h = np.linalg.solve(np.array(rows, float), np.array(values, float))
    return np.append(h, 1.0).reshape(3, 3)


def apply(matrix, x, y):
    u, v, w = matrix @ np.array([x, y, 1.0])
    return u / w, v / w


def keystone_quad(picture, shorter, fraction, inset=0.0):
    """Corners for a plane seen from one side: the shorter side's edge shrunk about the middle so
    that the line's own end on that side is `fraction` shorter than its other end (measured
    through the mapping at the ink's ends), both sides moved in by `inset` of the width."""
    w, h = picture.size()
    boxes = [b for b in picture.boxes() if b]
    x0 = min(b[0] for b in boxes)
    x1 = max(b[0] + b[2] for b in boxes)

    def quad(edge):
        a, b = inset * w, (1 - inset) * w
        short = [(a, h * edge / 2), (b, 0), (b, h), (a, h * (1 - edge / 2))]
        if shorter == "right":
            short = [(a, 0), (b, h * edge / 2), (b, h * (1 - edge / 2)), (a, h)]
        return short

    def end_ratio(edge):
        q = quad(edge)
        forward = homography([(0, 0), (w, 0), (w, h), (0, h)], q)
        heights = []
        for x in (x0, x1):
            top = apply(forward, x, h * 0.25)
            bottom = apply(forward, x, h * 0.75)
            heights.append(bottom[1] - top[1])
        small, big = sorted(heights)
        return 1 - small / big

    low, high = 0.0, 0.9
    for _ in range(40):
        mid = (low + high) / 2
        low, high = (mid, high) if end_ratio(mid) < fraction else (low, mid)
    return quad((low + high) / 2)


# ---------------------------------------------------------------- writing a picture

def colour(hex_):
    return np.array([int(hex_[i: i + 2], 16) for i in (1, 3, 5)], np.float32)


def luminance(hex_):
    r, g, b = colour(hex_)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def write_picture(folder, name, picture, fg, bg, blur=0.0, noise=0.0, jpeg=None, rng=None):
    """Paints the coverage fg over bg, then blur (Gaussian, sigma in pixels), noise (Gaussian,
    standard deviation as a share of full scale) and JPEG, and returns (file, width, height)."""
    a = picture.coverage()[..., None]
    rgb = colour(bg) * (1 - a) + colour(fg) * a
    image = Image.fromarray(rgb.round().clip(0, 255).astype(np.uint8), "RGB")
    if blur:
        image = image.filter(ImageFilter.GaussianBlur(blur))
    if noise:
        pixels = np.asarray(image, np.float32) + rng.normal(0, noise * 255, (image.height, image.width, 1))
        image = Image.fromarray(pixels.round().clip(0, 255).astype(np.uint8), "RGB")
    file = name + (".jpg" if jpeg else ".png")
    if jpeg:
        image.save(os.path.join(folder, file), quality=jpeg)
    else:
        image.save(os.path.join(folder, file), optimize=False)
    return file, image.width, image.height


def truth_item(file, size, renderer, face, lines, boxes, px, fg, bg, condition, source,
               blur=0.0, noise=0.0, jpeg=None, line_faces=None):
    out_lines = []
    for k, (text, box) in enumerate(zip(lines, boxes)):
        line = {"text": text, "box": box}
        if line_faces:
            line["face"] = line_faces[k].record
        out_lines.append(line)
    return {
        "file": file, "renderer": renderer, "width": size[0], "height": size[1], "lines": out_lines,
        "face": face.record, "font_px": px,
        "polarity": "dark_on_light" if luminance(fg) < luminance(bg) else "light_on_dark",
        "fg": fg, "bg": bg, "background": "solid", "bg2": None, "slant_deg": 0.0,
        "jpeg_quality": jpeg, "blur_sigma": blur, "noise": noise,
        "pango_font": pango_font(face, px) if renderer == "pango" else None,
        "condition": condition, "source": source,
    }


# ---------------------------------------------------------------- the sets

def item_px(renderer, face, texts, public_px):
    """The item's size: the public picture's, made smaller where needed so that its longest line
    still fits MAX_WIDTH tracked by +0.3 em (every set draws an item at one size)."""
    px = min(public_px, 110)
    widest = max(ink_width(draw_line(renderer, face, t, px)) + 0.3 * px * (len(t) - 1) for t in texts)
    return max(24, int(px * min(1.0, MAX_WIDTH / widest)))


def flat_picture(renderer, face, texts, px, tracking_em=0.0):
    masks = [draw_line(renderer, face, t, px, tracking_em) for t in texts]
    return Picture.stack(masks, pitch=int(1.35 * px))


def margin_for(px):
    return max(24, int(0.45 * px))


def condition_label(name, **params):
    return dict(name=name, **params)


def turned_conditions():
    return [condition_label("turned", label="turned %+g°" % a, angle_deg=a) for a in (-8, -5, -2, 1, 2, 3, 5, 8)]


def keystone_conditions():
    out = [condition_label("keystone", label="keystone %d%%" % p, percent=p) for p in (3, 8, 14, 20)]
    out.append(condition_label("keystone", label="keystone side 16%/6%", percent=16, inset_percent=6))
    out.append(condition_label("keystone", label="keystone 12% turned 4°", percent=12, angle_deg=4))
    return out


def phone_conditions():
    return [condition_label("phone", label="phone", percent=8, angle_deg=3, blur_sigma=0.8, noise=0.02,
                            jpeg_quality=80)]


def phone_part_conditions():
    """The phone-like condition taken apart: its geometry (8 % keystone and a 3° turn), blur,
    noise and JPEG each alone, the three picture faults without the geometry, the geometry with
    each fault, the whole condition without each fault, and the whole condition (the same
    pictures as the phone set's)."""
    geometry = dict(percent=8, angle_deg=3)
    faults = dict(blur_sigma=0.8, noise=0.02, jpeg_quality=80)
    names = dict(blur_sigma="blur 0.8", noise="noise 0.02", jpeg_quality="JPEG 80")

    def part(label, geometric, kept):
        params = dict(geometry) if geometric else {}
        params.update({k: faults[k] for k in kept})
        return condition_label("phone", label="phone: " + label, **params)

    out = [part("geometry", True, ())]
    out += [part(names[k] + " alone", False, (k,)) for k in faults]
    out.append(part("blur + noise + JPEG, no geometry", False, tuple(faults)))
    out += [part("geometry + " + names[k], True, (k,)) for k in faults]
    out += [part("all but " + names[k], True, tuple(f for f in faults if f != k)) for k in faults]
    out += phone_conditions()
    return out


def blurred_conditions():
    """Flat lettering out of focus: a Gaussian blur of 0.6 to 1.6 pixels, and 1 pixel with JPEG."""
    out = [condition_label("blurred", label="blurred %.1f px" % s, blur_sigma=s) for s in (0.6, 0.9, 1.2, 1.6)]
    out.append(condition_label("blurred", label="blurred 1.0 px, JPEG 80", blur_sigma=1.0, jpeg_quality=80))
    return out


TRACKING_EM = (-0.02, 0.04, 0.08, 0.12, 0.2, 0.3)


def tracked_conditions():
    return [condition_label("tracked", label="tracked %+.2f em" % t, tracking_em=t) for t in TRACKING_EM]


FLAT = condition_label("flat", label="flat")


def chromium_tracked_pictures(folder, number, chosen, k, px_cache):
    """Item k flat and tracked by every TRACKING_EM in Chromium (CSS letter-spacing), its lines
    all drawn in one browser page; none when Chromium does not draw with the face."""
    _, item, face = chosen[k]
    if not chromium_loads(face):
        return []
    conditions = [condition_label("flat", label="flat chromium", renderer="chromium")] + [
        condition_label("tracked", label="tracked %+.2f em chromium" % t, tracking_em=t, renderer="chromium")
        for t in TRACKING_EM]
    draw_ahead("chromium", face, [(l["text"], px_cache[k], c.get("tracking_em", 0.0), None)
                                  for c in conditions for l in item["lines"]])
    return [make_condition_picture(folder, number + j, chosen, k, c, px_cache) for j, c in enumerate(conditions)]


def make_condition_picture(folder, number, chosen, k, condition, px_cache):
    """One picture of item k of the chosen items under the condition."""
    renderer, item, face = chosen[k]
    renderer = condition.get("renderer", renderer)
    texts = [l["text"] for l in item["lines"]]
    px = px_cache[k]
    rng = np.random.default_rng(seed(condition["label"], k))
    side = "left" if k % 2 == 0 else "right"
    sign = 1 if k % 2 == 0 else -1
    params = dict(condition)
    picture = flat_picture(renderer, face, texts, px, condition.get("tracking_em", 0.0))
    margin = margin_for(px)
    picture = picture.cropped(margin)
    blur = noise = 0.0
    jpeg = None
    name = condition["name"]
    if name == "turned":
        picture = picture.rotated(condition["angle_deg"]).cropped(margin)
    elif name in ("keystone", "phone"):
        # The phone set's parts may leave out the keystone and turn, or any of the faults.
        if "percent" in condition:
            params["shorter"] = side
            quad = keystone_quad(picture, side, condition["percent"] / 100, condition.get("inset_percent", 0) / 100)
            picture = picture.perspective(quad)
        if "angle_deg" in condition:
            angle = condition["angle_deg"] * (sign if name == "phone" else 1)
            params["angle_deg"] = angle
            picture = picture.rotated(angle)
        if "percent" in condition or "angle_deg" in condition:
            picture = picture.cropped(margin)
        if name == "phone":
            blur, noise = condition.get("blur_sigma", 0.0), condition.get("noise", 0.0)
            jpeg = condition.get("jpeg_quality")
    elif name == "blurred":
        blur, jpeg = condition["blur_sigma"], condition.get("jpeg_quality")
    fg, bg = item["fg"], item["bg"]
    file, w, h = write_picture(folder, "%04d" % number, picture, fg, bg, blur, noise, jpeg, rng)
    return truth_item(file, (w, h), renderer, face, texts, picture.boxes(), px, fg, bg, params, item["file"],
                      blur, noise, jpeg)


# ---- paragraphs

PARAGRAPH_COLOURS = [("#1a1a1a", "#ffffff"), ("#222222", "#f7f7f2"), ("#333333", "#fafafa"), ("#202124", "#ffffff"),
                     ("#000000", "#ffffff"), ("#3c3c3c", "#f0f0f0"), ("#e8e8e8", "#1e1e1e")]


def word_pool(items):
    """Every word of the public set's texts, once, in a fixed order."""
    words = []
    for item, _ in items:
        for line in item["lines"]:
            for word in line["text"].split():
                # Running text: words in lower case, numbers; not the set's letters-and-digits tokens.
                word = word if word.isdigit() else word.lower()
                if (word.isdigit() or re.fullmatch(r"[^\W\d_]+('[^\W\d_]+)?", word)) and word not in words:
                    words.append(word)
    return words


def paragraph_lines(face, words, rng, count, limit):
    """count lines of at most limit characters, of words the face draws, as running text:
    sentences of 5-14 words, a capital after a full stop, a comma now and then."""
    usable = [w for w in words if face.covers(w + ".,")] or [w for w in words if face.covers(w)]
    lines, line, sentence_left = [], "", 0
    while len(lines) < count:
        word = usable[rng.randrange(len(usable))]
        if sentence_left == 0:
            sentence_left = rng.randint(5, 14)
            word = word[0].upper() + word[1:]
        sentence_left -= 1
        if sentence_left == 0:
            word += "."
        elif rng.random() < 0.08:
            word += ","
        if line and len(line) + 1 + len(word) > limit:
            lines.append(line)
            line = word
        else:
            line = (line + " " + word).strip()
    # A paragraph's last line is short and ends a sentence.
    last = lines[-1].split()
    lines[-1] = " ".join(last[: rng.randint(2, max(2, len(last) * 2 // 3))]).rstrip(",.") + "."
    return lines


def justified_line(renderer, face, text, px, width):
    """The line drawn with its word spaces widened so that its ink is `width` wide (the width
    is linear in the added space: two drawings give the slope)."""
    gaps = text.count(" ")
    natural = draw_line(renderer, face, text, px)
    have = ink_width(natural)
    if not gaps or have >= width:
        return natural
    probe = max(4.0, px / 2)
    slope = (ink_width(draw_line(renderer, face, text, px, word_space_px=probe)) - have) / probe
    if slope <= 0:
        return natural
    return draw_line(renderer, face, text, px, word_space_px=(width - have) / slope)


def make_paragraph_picture(folder, number, chosen, k, words):
    """A paragraph in item k's face: every third one a ragged screenshot from Chromium (when
    Chromium draws with the face), the others by the item's renderer, justified or ragged in turn."""
    renderer, item, face = chosen[k]
    justified = (k // 2) % 2 == 0
    if k % 3 == 2 and chromium_loads(face):
        renderer, justified = "chromium", False
    rng = random.Random(seed("paragraph", k))
    count = 3 + (k * 7) % 8  # 3..10 lines
    limit = 60 + (k * 13) % 51  # 60..110 characters
    px = 14 + (k * 11) % 15  # 14..28 px
    texts = paragraph_lines(face, words, rng, count, limit)
    draw_ahead(renderer, face, [(t, px, 0.0, None) for t in texts])
    masks = [draw_line(renderer, face, t, px) for t in texts]
    if justified:
        width = max(ink_width(m) for m in masks[:-1])
        masks = [justified_line(renderer, face, t, px, width) for t in texts[:-1]] + masks[-1:]
    picture = Picture.stack(masks, pitch=int(round(px * (1.35 + 0.1 * (k % 3))))).cropped(max(12, px))
    fg, bg = PARAGRAPH_COLOURS[k % len(PARAGRAPH_COLOURS)]
    condition = condition_label("paragraph", label="paragraph justified" if justified else "paragraph ragged",
                                lines=count, characters=limit, justified=justified)
    file, w, h = write_picture(folder, "%04d" % number, picture, fg, bg)
    return truth_item(file, (w, h), renderer, face, texts, picture.boxes(), px, fg, bg, condition, item["file"])


# ---- mixed faces

def mixed_faces(pool, rng, count):
    """count faces of different families, mixing bold with regular and serif with sans where the
    pool allows: each next face differs from those already chosen in weight or kind if one can."""
    chosen = []
    order = list(range(len(pool)))
    rng.shuffle(order)
    for _ in range(count):
        families = {pool[i][1].record["family"] for i in chosen}
        classes = {(pool[i][1].bold, pool[i][1].kind) for i in chosen}
        candidates = [i for i in order if i not in chosen and pool[i][1].record["family"] not in families]
        fresh = [i for i in candidates if (pool[i][1].bold, pool[i][1].kind) not in classes
                 and (not chosen or pool[i][1].bold != pool[chosen[-1]][1].bold or
                      pool[i][1].kind != pool[chosen[-1]][1].kind)]
        chosen.append((fresh or candidates)[0])
    return [pool[i] for i in chosen]


def make_mixed_picture(folder, number, pool, k):
    rng = random.Random(seed("mixed", k))
    count = 2 + k % 3
    members = mixed_faces(pool, rng, count)
    masks, texts, faces, renderers, sizes = [], [], [], [], []
    for j, (item, face) in enumerate(members):
        renderer = "pango" if face.pango_font else "imagemagick"
        text = max((l["text"] for l in item["lines"]), key=len)
        px = rng.randint(64, 96) if j == 0 else rng.randint(38, 60)
        width = ink_width(draw_line(renderer, face, text, px))
        if width > MAX_WIDTH:
            px = max(24, int(px * MAX_WIDTH / width))
        masks.append(draw_line(renderer, face, text, px))
        texts.append(text)
        faces.append(face)
        renderers.append(renderer)
        sizes.append(px)
    picture = Picture.stack(masks, gap=int(0.4 * max(sizes)), centre=k % 2 == 1).cropped(margin_for(max(sizes)))
    fg, bg = PARAGRAPH_COLOURS[k % len(PARAGRAPH_COLOURS)]
    condition = condition_label("mixed", label="mixed %d lines" % count, lines=count,
                                renderers=renderers, font_px=sizes)
    file, w, h = write_picture(folder, "%04d" % number, picture, fg, bg)
    return truth_item(file, (w, h), renderers[0], faces[0], texts, picture.boxes(), sizes[0], fg, bg, condition,
                      members[0][0]["file"], line_faces=faces)


# ---------------------------------------------------------------- main

def jobs_for(name, chosen, items, px_cache):
    """(function, arguments) for each picture (or run of pictures) of the set, in file order."""
    if name == "mixed":
        return [(make_mixed_picture, (k + 1, items, k)) for k in range(len(chosen))]
    if name == "paragraphs":
        words = word_pool(items)
        jobs = []
        for k in range(len(chosen)):
            jobs.append((make_condition_picture, (2 * k + 1, chosen, k, FLAT, px_cache)))
            jobs.append((make_paragraph_picture, (2 * k + 2, chosen, k, words)))
        return jobs
    conditions = {"turned": turned_conditions, "keystone": keystone_conditions, "phone": phone_conditions,
                  "phone-parts": phone_part_conditions, "tracked": tracked_conditions,
                  "blurred": blurred_conditions}[name]()
    per_item = len(conditions) + 1 + (len(TRACKING_EM) + 1 if name == "tracked" else 0)
    jobs = []
    for k in range(len(chosen)):
        number = k * per_item + 1
        for condition in [FLAT] + conditions:
            jobs.append((make_condition_picture, (number, chosen, k, condition, px_cache)))
            number += 1
        if name == "tracked":
            jobs.append((chromium_tracked_pictures, (number, chosen, k, px_cache)))
    return jobs


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("sets", nargs="*", default=list(SETS), help="sets to make (default: all): " + ", ".join(SETS))
    parser.add_argument("--out", default="build/sets", help="parent folder of the sets (default build/sets)")
    parser.add_argument("--public", default="../shared/bench-public", help="the public set")
    parser.add_argument("--items", type=int, default=ITEMS, help="items per condition (default %d)" % ITEMS)
    parser.add_argument("--jobs", type=int, default=2)
    options = parser.parse_args()
    unknown = [s for s in options.sets if s not in SETS]
    if unknown:
        parser.error("unknown set: " + ", ".join(unknown))

    items = public_items(options.public, font_files())
    chosen = chosen_items(items, options.items)
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        px_cache = list(pool.map(lambda c: item_px(c[0], c[2], [l["text"] for l in c[1]["lines"]], c[1]["font_px"]),
                                 chosen))
        for name in options.sets:
            folder = os.path.join(options.out, name)
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            jobs = jobs_for(name, chosen, items, px_cache)
            made = []
            for out in pool.map(lambda job: job[0](folder, *job[1]), jobs):
                made += out if isinstance(out, list) else [out]
            for listing in ("catalogue-packages.txt", "fonts-packages.txt"):
                shutil.copy(os.path.join(options.public, listing), folder)
            json.dump({"generator": "bench/stress/make_sets.py", "set": name, "from": "bench-public",
                       "items": made}, open(os.path.join(folder, "truth.json"), "w"), indent=1, ensure_ascii=False)
            counts = {}
            for m in made:
                counts[m["condition"]["label"]] = counts.get(m["condition"]["label"], 0) + 1
            print("%s: %d pictures in %s (%s)" % (name, len(made), folder,
                                                  ", ".join("%s %d" % kv for kv in counts.items())), file=sys.stderr)


if __name__ == "__main__":
    main()
