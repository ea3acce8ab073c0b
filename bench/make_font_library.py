#!/usr/bin/python3
"""Makes a designer's font library for the benchmarks: renamed copies of the machine's installed
faces in a folder, to be read through the font folders (`glyphwick-cli --fonts DIR`, the window's
"Font folders…", `rank_bench --fonts DIR`), so that the catalogue holds ten thousand faces or more.

    /usr/bin/python3 bench/make_font_library.py [--out DIR] [--faces N] [--max-size BYTES]

Each copy keeps the original's outlines, metrics and tables byte for byte; only its names change:
the family (name IDs 1, 4, 16, 21) gets the prefix "Library K " and the PostScript name (ID 6)
"LibraryK-", so that every copy is a face of its own. Single-face TrueType and OpenType files of
at most --max-size bytes are copied (collections and variable fonts are left out: their names are
spread over more tables), set after set (set K in DIR/set-K) until N faces are written. Needs
python3-fonttools for /usr/bin/python3. Never used by the tests.
"""
import argparse
import os
import subprocess
import sys

from fontTools.ttLib import TTFont

FAMILY_IDS = (1, 4, 16, 18, 21)


def installed_files(max_size):
    listed = subprocess.run(["fc-list", "--format", "%{file}\n"], check=True, capture_output=True, text=True)
    files = sorted({line for line in listed.stdout.splitlines() if line.lower().endswith((".ttf", ".otf"))})
    return [f for f in files if os.path.getsize(f) <= max_size]


def renamed_copy(source, target, k):
    font = TTFont(source, lazy=True)
    if "fvar" in font or "name" not in font:
        return False
    name = font["name"]
    postscript = name.getName(6, 3, 1, 0x409) or name.getName(6, 1, 0, 0)
    if postscript is None:
        return False
    for record in name.names:
        if record.nameID in FAMILY_IDS:
            record.string = "Library %d %s" % (k, record.toUnicode())
        elif record.nameID == 6:
            record.string = ("Library%d-%s" % (k, record.toUnicode()))[:63]
    font.save(target)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--out", default=os.path.join(os.path.dirname(__file__), "..", "build", "font-library"))
    parser.add_argument("--faces", type=int, default=7500,
                        help="faces to write (default 7500: with the ~2,800 faces of bench/accuracy's packages, "
                             "a catalogue of more than 10,000)")
    parser.add_argument("--max-size", type=int, default=300000, help="largest font file copied, in bytes")
    args = parser.parse_args()

    sources = installed_files(args.max_size)
    if not sources:
        sys.exit("no installed TrueType or OpenType file to copy")
    written = 0
    k = 0
    while written < args.faces:
        k += 1
        folder = os.path.join(args.out, "set-%02d" % k)
        os.makedirs(folder, exist_ok=True)
        before = written
        for source in sources:
            if written >= args.faces:
                break
            target = os.path.join(folder, os.path.basename(source))
            if os.path.exists(target):
                written += 1
                continue
            try:
                if renamed_copy(source, target, k):
                    written += 1
            except Exception as error:  # a font fontTools cannot read is left out
                print("skipped %s: %s" % (source, error), file=sys.stderr)
        if written == before:
            sys.exit("no file could be copied")
        print("set %d: %d faces so far" % (k, written), file=sys.stderr)
    print(os.path.abspath(args.out))


if __name__ == "__main__":
    main()
