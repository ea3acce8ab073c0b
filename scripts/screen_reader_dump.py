#!/usr/bin/python3
# Prints what a screen reader sees of the running glyphwick window over AT-SPI: its accessible
# tree (role, name, states of interest, value), then the control focused after each of N Tab
# presses. Run by scripts/screen-reader-check.sh; needs python3-pyatspi (Debian's python3).
import sys
import time

import pyatspi


def find_app(name, seconds=30):
    end = time.time() + seconds
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and name in (app.name or "").lower():
                return app
        time.sleep(0.5)
    return None


def describe(node):
    states = node.getState()
    marks = [label for state, label in ((pyatspi.STATE_FOCUSED, "focused"), (pyatspi.STATE_CHECKED, "checked"),
                                        (pyatspi.STATE_FOCUSABLE, "focusable")) if states.contains(state)]
    text = f"{node.getRoleName()} \"{node.name}\""
    if node.description:
        text += f" ({node.description})"
    try:
        value = node.queryValue()
        text += f" value {value.currentValue:g} of {value.minimumValue:g}..{value.maximumValue:g}"
    except NotImplementedError:
        pass
    if marks:
        text += " [" + ", ".join(marks) + "]"
    return text


def dump(node, depth=0, limit=400):
    if node is None or limit <= 0:
        return limit
    role = node.getRoleName()
    if node.name or role not in ("filler", "panel", "unknown"):
        print("  " * depth + describe(node))
        limit -= 1
    for child in node:
        limit = dump(child, depth + 1, limit)
    return limit


def focused(node):
    if node is None:
        return None
    if node.getState().contains(pyatspi.STATE_FOCUSED):
        return node
    for child in node:
        found = focused(child)
        if found is not None:
            return found
    return None


def main():
    tabs = int(sys.argv[1]) if len(sys.argv) > 1 else 12
    app = find_app("glyphwick")
    if app is None:
        print("screen reader check: no glyphwick application on the accessibility bus")
        return 1
    print(f"application: {app.name}, {app.childCount} window(s)")
    dump(app)
    # Without a window manager the X server sends keys to the window under the pointer: the
    # pointer goes to the window's middle first (through AT-SPI too).
    frame = app[0] if app.childCount > 0 else None
    if frame is not None:
        extents = frame.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        pyatspi.Registry.generateMouseEvent(extents.x + extents.width // 2, extents.y + 12, pyatspi.MOUSE_ABS)
        time.sleep(0.4)
    # A screen reader's own way in: focus the first push button through AT-SPI.
    first = pyatspi.findDescendant(app, lambda node: node.getRoleName() == "push button")
    if first is not None:
        print(f"\nfocus asked of {describe(first)}: {first.queryComponent().grabFocus()}")
        time.sleep(0.4)
        node = focused(app)
        print(f"  then: {describe(node) if node is not None else 'nothing focused'}")
    print(f"\nTab {tabs} times:")
    tab = 23  # the Tab key's X keycode
    for i in range(tabs):
        pyatspi.Registry.generateKeyboardEvent(tab, None, pyatspi.KEY_PRESSRELEASE)
        time.sleep(0.4)
        node = focused(app)
        print(f"  {i + 1}: {describe(node) if node is not None else 'nothing focused'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
