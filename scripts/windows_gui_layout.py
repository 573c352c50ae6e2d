#!/usr/bin/env python3
"""Where the first key card's connect button lies in a screenshot of the main window.

    scripts/windows_gui_layout.py WINDOW.png   prints "X Y", the button's centre in window pixels

The card is built as a column (src/ui/screens/*/key_card_new.cpp): a title bar in the title-bar
colour, the status line, the connect button (MyButton, 40 px high, centred) and, 10 px below it,
the white masking strip. Down the window's middle the strip is the first white run below the title
bar; above it, past the gap, the first pixel that is not the gap's colour is the button's lower edge.
Reading the picture instead of asking the program keeps the check outside the program under test.
"""
import subprocess
import sys

TITLE_BAR = (0x02, 0x00, 0x7F)  # Palette::titleBar
WHITE = (0xFF, 0xFF, 0xFF)  # Palette::white
BUTTON_HEIGHT = 40  # MyButton::kHeight
STRIP_ROWS = 8  # rows of the strip's top margin (10 px) that are white across


def pixels(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True)
    width, height = map(int, size.stdout.split())
    raw = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return width, height, raw


def main():
    width, height, raw = pixels(sys.argv[1])

    def at(x, y):
        i = (y * width + x) * 3
        return tuple(raw[i:i + 3])

    x = width // 2
    title = next((y for y in range(height) if at(x, y) == TITLE_BAR), None)
    if title is None:
        sys.exit("no card title bar down the window's middle")
    below = next((y for y in range(title, height) if at(x, y) != TITLE_BAR), None)
    # The strip is white across most of the card's width and many rows down, unlike white text or
    # the card's one-pixel light edge.
    def white_row(y):
        return all(at(x + dx, y) == WHITE for dx in range(-width // 4, width // 4, 7))

    strip = next((y for y in range(below, height - STRIP_ROWS)
                  if all(white_row(y + dy) for dy in range(STRIP_ROWS))), None)
    if strip is None:
        sys.exit("no masking strip below the card's title bar")
    gap = at(x, strip - 1)
    edge = next((y for y in range(strip - 1, below, -1) if at(x, y) != gap), None)
    if edge is None or edge - BUTTON_HEIGHT < below:
        sys.exit("no button above the masking strip")
    print(x, edge - BUTTON_HEIGHT // 2 + 1)


if __name__ == "__main__":
    main()
