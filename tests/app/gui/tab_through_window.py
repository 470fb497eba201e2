#!/usr/bin/python3
"""Walks Tab through a window as a keyboard user does, and reads the focus the way assistive technology does.

tab_through_window.py PROGRAM WINDOW_TITLE PRESSES

Finds the running PROGRAM on the accessibility bus and its showing frame WINDOW_TITLE, waits until the frame is
active, then presses Tab PRESSES times on the X server (XTest, through xdotool). After each press it waits for the accessible that announces it took the focus (the event a screen
reader follows, object:state-changed:focused), checks that this accessible holds the focused state, and prints it
as "stop ROLE<TAB>NAME". Exits 1 with the reason when a step fails.
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_tree import fail, has_state, program, shown, showing, step, wait_for  # noqa: E402


announced = []


def on_focus(event):
    if event.detail1 == 1:
        announced.append(event.source)


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def holds_focus(node):
    # Read afresh: a cached state could still hold the focus that has moved on.
    node.clearCache()
    return has_state(node, pyatspi.STATE_FOCUSED) and showing(node)


def next_focus():
    """The last accessible that announced the focus, once one did and while it holds it."""
    pump()
    return announced[-1] if announced and holds_focus(announced[-1]) else None


def describe(node):
    return node.getRoleName() + "\t" + node.name


def press_tab():
    result = subprocess.run(["xdotool", "key", "--clearmodifiers", "Tab"], capture_output=True, text=True)
    if result.returncode != 0:
        fail("xdotool key Tab: " + result.stderr.strip())


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    program_name, title, presses = sys.argv[1], sys.argv[2], int(sys.argv[3])
    app = wait_for("program " + program_name + " on the accessibility bus", lambda: program(program_name))
    frame = wait_for("showing frame " + title, lambda: shown(app, pyatspi.ROLE_FRAME, title))
    wait_for("active frame " + title, lambda: has_state(frame, pyatspi.STATE_ACTIVE))
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    for press in range(1, presses + 1):
        pump()
        del announced[:]
        press_tab()
        deadline = time.monotonic() + 15.0
        current = next_focus()
        while current is None and time.monotonic() < deadline:
            time.sleep(0.1)
            current = next_focus()
        if current is None:
            fail("no accessible took the focus at Tab %d; announced: %s" %
                 (press, ", ".join(describe(node) for node in announced) or "nothing"))
        print("stop " + describe(current), flush=True)
    step("pressed Tab %d times" % presses)


main()
