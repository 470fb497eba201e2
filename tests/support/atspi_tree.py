"""What the AT-SPI clients of the tests share: walking a program's accessibility tree, waiting for a node,
selecting a row and pressing a button the way assistive technology does. Run by /usr/bin/python3, which has
pyatspi (Debian package python3-pyatspi).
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


def has_state(node, state):
    try:
        return node.getState().contains(state)
    except Exception:
        return False


def showing(node):
    return has_state(node, pyatspi.STATE_SHOWING)


def wait_for(what, find, timeout=TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:
            # A node can go away between two calls while the window changes.
            found = None
        if found is not None and found is not False:
            return found
        time.sleep(0.2)
    fail("no " + what + " within %d s" % timeout)


def program(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.name == name:
            return application
    return None


def first(root, predicate):
    return next((node for node in nodes(root) if predicate(node)), None)


def shown(root, role, name):
    """The first showing node of that role and name."""
    return first(root, lambda node: node.getRole() == role and node.name == name and showing(node))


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
