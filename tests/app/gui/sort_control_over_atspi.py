#!/usr/bin/python3
"""Reaches the list's sort control with Tab and moves its selection with the arrow keys, as a keyboard user with a
screen reader does, reading only what AT-SPI says.

sort_control_over_atspi.py PROGRAM WINDOW_TITLE

The control is a panel "Sort by" of two radio buttons, "Name" and "Synced". Tab stops on it once, and the focus
AT-SPI reports is then on its checked radio button, not on the panel. Right checks "Synced": the focus moves to it
and "Name" is told unchecked and unselected, "Synced" checked and selected. Left goes back, Right again ends on
"Synced". Prints each step; exits 1 with the reason when one fails.
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_tree import fail, has_state, program, shown, step, wait_for  # noqa: E402

# Every event heard, as (kind, value, role, name) at the moment it arrived.
heard = []


def on_event(event):
    try:
        heard.append((event.type, event.detail1, event.source.getRoleName(), event.source.name))
    except Exception:
        heard.append((event.type, event.detail1, "gone", ""))


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def states(node):
    node.clearCache()
    names = {pyatspi.STATE_FOCUSED: "focused", pyatspi.STATE_CHECKED: "checked",
             pyatspi.STATE_SELECTED: "selected", pyatspi.STATE_FOCUSABLE: "focusable"}
    return {text for state, text in names.items() if has_state(node, state)}


def key(name):
    result = subprocess.run(["xdotool", "key", "--clearmodifiers", name], capture_output=True, text=True)
    if result.returncode != 0:
        fail("xdotool key " + name + ": " + result.stderr.strip())


def last_focus():
    focused = [entry for entry in heard if entry[0] == "object:state-changed:focused" and entry[1] == 1]
    return focused[-1] if focused else None


def settle(what, condition, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pump()
        if condition():
            return
        time.sleep(0.1)
    fail(what + "; heard: " + repr(heard))


def expect_states(node, wanted, unwanted):
    now = states(node)
    if not wanted <= now or now & unwanted:
        fail("%s has %s; wanted %s and none of %s" % (node.name, sorted(now), sorted(wanted), sorted(unwanted)))


def move(key_name, group, to, away):
    """Presses the key and checks that the selection and the focus moved from `away` to `to`, and were told."""
    del heard[:]
    key(key_name)
    settle("no focus on " + to.name + " after " + key_name,
           lambda: last_focus() is not None and last_focus()[2:] == ("radio button", to.name))
    # The state changes may arrive a moment after the focus.
    told = [("object:state-changed:checked", 0, away.name), ("object:state-changed:checked", 1, to.name),
            ("object:state-changed:selected", 0, away.name), ("object:state-changed:selected", 1, to.name)]
    settle("the change from %s to %s was not told" % (away.name, to.name),
           lambda: all(any(entry[0] == kind and entry[1] == value and entry[3] == name for entry in heard)
                       for kind, value, name in told))
    expect_states(to, {"focused", "checked", "selected"}, set())
    expect_states(away, set(), {"focused", "checked", "selected"})
    expect_states(group, set(), {"focused"})
    step("%s: %s focused, checked and selected; %s neither" % (key_name, to.name, away.name))


def main():
    if len(sys.argv) != 3:
        fail(__doc__)
    program_name, title = sys.argv[1:]
    app = wait_for("program " + program_name + " on the accessibility bus", lambda: program(program_name))
    frame = wait_for("showing frame " + title, lambda: shown(app, pyatspi.ROLE_FRAME, title))
    wait_for("active frame " + title, lambda: has_state(frame, pyatspi.STATE_ACTIVE))
    for kind in ("focused", "checked", "selected"):
        pyatspi.Registry.registerEventListener(on_event, "object:state-changed:" + kind)

    group = wait_for("panel Sort by", lambda: shown(app, pyatspi.ROLE_PANEL, "Sort by"))
    segments = [group.getChildAtIndex(index) for index in range(group.childCount)]
    described = [(segment.getRole(), segment.name) for segment in segments]
    if described != [(pyatspi.ROLE_RADIO_BUTTON, "Name"), (pyatspi.ROLE_RADIO_BUTTON, "Synced")]:
        fail("the panel holds " + repr([(segment.getRoleName(), segment.name) for segment in segments]))
    name, synced = segments
    if name.parent != group or name.getIndexInParent() != 0 or synced.getIndexInParent() != 1:
        fail("the radio buttons do not know their place in the panel")
    step("panel Sort by: radio button Name, radio button Synced")
    # Whether it has the focus now depends on where the window's focus was left.
    expect_states(name, {"checked", "selected", "focusable"}, set())
    expect_states(synced, {"focusable"}, {"checked", "selected", "focused"})

    # Tab until the control has the focus: one stop, on the checked radio button.
    for _ in range(12):
        del heard[:]
        key("Tab")
        # The panel may be told first; the radio button has to follow it.
        settle("the focus stayed on the panel or went nowhere at Tab",
               lambda: last_focus() is not None and last_focus()[3] != "Sort by")
        focus = last_focus()
        if focus[2:] == ("radio button", "Name"):
            break
        if focus[3] == "Synced":
            fail("the control took the focus as " + repr(focus[2:]))
    else:
        fail("Tab never reached the sort control")
    expect_states(name, {"focused", "checked", "selected"}, set())
    expect_states(group, set(), {"focused"})
    step("Tab: radio button Name focused, checked and selected; the panel itself not focused")

    move("Right", group, synced, name)
    move("Left", group, name, synced)
    move("Right", group, synced, name)

    # The next Tab leaves the control: Synced is no stop of its own.
    del heard[:]
    key("Tab")
    settle("no accessible took the focus after the control", lambda: last_focus() is not None)
    if last_focus()[3] in ("Name", "Synced", "Sort by"):
        fail("Tab stayed in the control: " + repr(last_focus()[2:]))
    expect_states(synced, {"checked"}, {"focused"})
    step("Tab: left the control for " + "\t".join(last_focus()[2:]))


main()
