#!/usr/bin/python3
"""Drives the main window the way assistive technology does, over AT-SPI alone.

select_and_back_up.py PROGRAM APPLICATION BUNDLE_IDENTIFIER

Finds the running PROGRAM on the accessibility bus, selects the list row named APPLICATION (through the list's
selection when it offers one, else by a click at the row's place on screen), waits until the detail pane shows
BUNDLE_IDENTIFIER, presses the "Backup" button and waits for the "Last backup:" row. Prints each step; exits 1
with the reason when a step fails.
"""
import sys
import time

import pyatspi

TIMEOUT = 20.0


def step(text):
    print(text, flush=True)


def fail(text):
    print("FAILED: " + text, flush=True)
    sys.exit(1)


def nodes(root):
    stack = [root]
    while stack:
        node = stack.pop()
        if node is None:
            continue
        yield node
        try:
            stack.extend(reversed([node.getChildAtIndex(i) for i in range(node.childCount)]))
        except Exception:
            pass


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def wait_for(what, find):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        found = find()
        if found is not None:
            return found
        time.sleep(0.2)
    fail("no " + what + " within %d s" % TIMEOUT)


def program(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.name == name:
            return application
    return None


def first(root, predicate):
    return next((node for node in nodes(root) if predicate(node)), None)


def row_named(root, name):
    # The row, not the detail pane's label of the same text.
    roles = (pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_FILLER)
    return first(root, lambda node: node.name == name and node.getRole() in roles and showing(node))


def select(row):
    parent = row.parent
    try:
        selection = parent.querySelection()
        if selection.selectChild(row.getIndexInParent()):
            step("selected through the list's selection")
            return
    except NotImplementedError:
        pass
    extents = row.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    x, y = extents.x + extents.width // 2, extents.y + extents.height // 2
    pyatspi.Registry.generateMouseEvent(x, y, pyatspi.MOUSE_B1C)
    step("clicked the row at %d, %d" % (x, y))


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    for wanted in ("Press", "press", "click", "Click"):
        if wanted in names:
            action.doAction(names.index(wanted))
            return
    fail("the button offers no press action, only " + repr(names))


def main():
    if len(sys.argv) != 4:
        fail(__doc__)
    program_name, application, bundle_identifier = sys.argv[1:]
    app = wait_for("program " + program_name + " on the accessibility bus", lambda: program(program_name))
    step("found " + program_name)
    row = wait_for("row named " + application, lambda: row_named(app, application))
    step("found the row " + application + " (" + row.getRoleName() + ")")
    select(row)
    wait_for("detail pane showing " + bundle_identifier,
             lambda: first(app, lambda node: node.getRole() == pyatspi.ROLE_LABEL and node.name == bundle_identifier
                           and showing(node)))
    step("the detail pane shows " + bundle_identifier)
    if first(app, lambda node: node.getRole() == pyatspi.ROLE_LABEL and node.name == "Last backup:" and showing(node)):
        fail("the pane shows a backup before Backup was pressed")
    button = wait_for("Backup button", lambda: first(
        app, lambda node: node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == "Backup" and showing(node)))
    press(button)
    step("pressed Backup")
    wait_for("Last backup: row", lambda: first(
        app, lambda node: node.getRole() == pyatspi.ROLE_LABEL and node.name == "Last backup:" and showing(node)))
    step("the pane shows Last backup:")


main()
