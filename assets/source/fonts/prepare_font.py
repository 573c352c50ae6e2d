#!/usr/bin/python3
"""Prepares one interface font: renames its family to the name the program asks for and checks
that it covers Russian. Needs fontTools (Debian: python3-fonttools).

    prepare_font.py SOURCE.ttf OUT.ttf FAMILY STYLE
"""
import sys

from fontTools.ttLib import TTFont

# The interface is in Russian and English; a face without one of these would fall back mid-word.
REQUIRED = ([chr(c) for c in range(0x20, 0x7F)] + [chr(c) for c in range(0x0410, 0x0450)]
            + ["Ё", "ё", "№", "«", "»", "—", "…", "’"])


def rename(font, family, style, note):
    names = font["name"]
    postscript = f"{family}-{style}"
    version = names.getDebugName(5) or "Version 1.000"
    # Every name that carries the old family goes; the copyright, licence and version names stay.
    for name_id in (1, 2, 3, 4, 6, 16, 17, 18, 21, 22, 25):
        names.removeNames(nameID=name_id)
    names.names = [n for n in names.names if n.platformID == 3]
    names.setName(family, 1, 3, 1, 0x409)
    names.setName(style, 2, 3, 1, 0x409)
    names.setName(f"{postscript};{version}", 3, 3, 1, 0x409)
    names.setName(f"{family} {style}", 4, 3, 1, 0x409)
    names.setName(postscript, 6, 3, 1, 0x409)
    names.setName(note, 10, 3, 1, 0x409)


def main(argv):
    if len(argv) != 5:
        raise SystemExit(__doc__)
    source, out, family, style = argv[1:5]
    # The source's timestamp is kept, so fetching the same release again gives the same file.
    font = TTFont(source, recalcTimestamp=False)
    original = font["name"].getDebugName(1)
    cmap = font.getBestCmap()
    missing = [c for c in REQUIRED if ord(c) not in cmap]
    if missing:
        raise SystemExit(f"{source}: no glyph for {' '.join(missing)}")
    rename(font, family, style, f"{original}, with the family renamed to {family}.")
    font.save(out)
    print(f"{out}: {family} {style}, from {original}")


if __name__ == "__main__":
    main(sys.argv)
