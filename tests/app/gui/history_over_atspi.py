#!/usr/bin/python3
"""Works the detail pane's History row and a computer card's Restore menu over AT-SPI alone, as a screen reader
user does, and cancels every restore it is offered.

history_over_atspi.py PROGRAM APPLICATION BUNDLE_IDENTIFIER COMPUTER REASON...

Finds the running PROGRAM's window showing APPLICATION (BUNDLE_IDENTIFIER), and in it the History panel: a table "Kept versions"
whose rows read, newest first, the REASONs given, and the push buttons "Restore…", "Undo" and "Compare…". Selects
the newest version through the table, presses "Compare…" and expects the comparison dialog with its "Differences"
table and the focus on "Close"; presses "Restore…" and "Undo" and expects each confirmation with the focus on
"Cancel", never on the button that would restore; closes each. Then presses the card's "Restore from COMPUTER…"
button with the keyboard and expects its menu of the synced copy and the backup, which Escape closes. Prints each step; exits 1 with the reason when one
fails.
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_tree import fail, first, has_state, press, shown, showing, step, wait_for  # noqa: E402


def describe(node):
    try:
        return "%s %r" % (node.getRoleName(), node.name)
    except Exception:
        return "gone"


def dump(root, depth=0, limit=4):
    lines = []
    if root is None or depth > limit:
        return lines
    lines.append("  " * depth + describe(root))
    try:
        for index in range(root.childCount):
            lines.extend(dump(root.getChildAtIndex(index), depth + 1, limit))
    except Exception:
        pass
    return lines


def enabled(node):
    node.clearCache()
    return has_state(node, pyatspi.STATE_ENABLED) and has_state(node, pyatspi.STATE_SENSITIVE)


def focused(node):
    node.clearCache()
    return has_state(node, pyatspi.STATE_FOCUSED)


def button_in(root, name):
    return shown(root, pyatspi.ROLE_PUSH_BUTTON, name)


def dialog_named(app, name):
    return first(app, lambda node: node.getRole() == pyatspi.ROLE_DIALOG and node.name == name and showing(node))


def gone(app, name):
    return dialog_named(app, name) is None


def key(name):
    result = subprocess.run(["xdotool", "key", "--clearmodifiers", name], capture_output=True, text=True)
    if result.returncode != 0:
        fail("xdotool key " + name + ": " + result.stderr.strip())


def confirm_opens_on(app, opener, title, safe, unsafe=None, table_rows=True):
    """Presses `opener`; the dialog `title` shows with the focus on its button `safe`; `safe` closes it."""
    press(opener)
    dialog = wait_for("dialog " + repr(title), lambda: dialog_named(app, title))
    cancel = wait_for("button " + safe + " in " + title, lambda: button_in(dialog, safe))
    wait_for("the focus on " + safe + " as " + title + " opens", lambda: focused(cancel))
    if unsafe is not None:
        button = wait_for("button " + unsafe + " in " + title, lambda: button_in(dialog, unsafe))
        if focused(button):
            fail(unsafe + " holds the focus in " + title)
    table = shown(dialog, pyatspi.ROLE_TABLE, "Differences")
    if table_rows and (table is None or table.queryTable().nRows < 1):
        fail(title + " shows no differences: " + "\n".join(dump(dialog)))
    step("%s: a dialog, the focus on %s%s" % (title, safe, ", %d rows of differences" % table.queryTable().nRows
                                                 if table is not None else ""))
    press(cancel)
    wait_for(title + " closed by " + safe, lambda: gone(app, title))


announced = []


def on_focus(event):
    if event.detail1 == 1:
        announced.append(event.source)


def focused_item(role, name=None):
    """The last accessible that took the focus, when it has that role (and name) and still holds the focus."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)
    if not announced:
        return None
    node = announced[-1]
    if node.getRole() != role or (name is not None and node.name != name) or not focused(node):
        return None
    return node


def showing_program(name, bundle_identifier):
    """The running program of that name whose detail pane shows the identifier: one that just ended may linger on
    the bus a moment."""
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        candidate = desktop.getChildAtIndex(index)
        try:
            if candidate is not None and candidate.name == name and \
                    shown(candidate, pyatspi.ROLE_LABEL, bundle_identifier) is not None:
                return candidate
        except Exception:
            continue
    return None


def main():
    if len(sys.argv) < 6:
        fail(__doc__)
    program_name, application, bundle_identifier, computer = sys.argv[1:5]
    reasons = sys.argv[5:]
    app = wait_for("program " + program_name + " on the accessibility bus showing " + bundle_identifier,
                   lambda: showing_program(program_name, bundle_identifier))
    history = wait_for("History panel", lambda: first(
        app, lambda node: node.name == "History" and node.getRole() != pyatspi.ROLE_LABEL and showing(node)))
    # A pane inside the window, not a window of its own.
    if history.getRole() not in (pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL):
        fail("History is a " + history.getRoleName())
    step("History: " + describe(history))

    versions = first(history, lambda node: node.name == "Kept versions")
    if versions is None:
        fail("no Kept versions in History:\n" + "\n".join(dump(history)))
    # A flat list of versions: a table, not a tree.
    if versions.getRole() != pyatspi.ROLE_TABLE:
        fail("Kept versions is a " + versions.getRoleName())
    table = versions.queryTable()
    shown_reasons = [table.getAccessibleAt(row, 1).name for row in range(table.nRows)]
    if shown_reasons != reasons:
        fail("Kept versions reads %r, not %r" % (shown_reasons, reasons))
    headers = [table.getColumnHeader(column).name for column in range(table.nColumns)]
    if headers != ["Time", "Reason"]:
        fail("Kept versions has the columns %r" % headers)
    times = [table.getAccessibleAt(row, 0).name for row in range(table.nRows)]
    if any(len(text) != len("yyyy-MM-dd HH:mm:ss") for text in times):
        fail("Kept versions has the times %r" % times)
    step("Kept versions: %s with %d rows, columns %s" % (versions.getRoleName(), table.nRows, ", ".join(headers)))

    restore = button_in(history, "Restore…")
    undo = button_in(history, "Undo")
    compare = button_in(history, "Compare…")
    if None in (restore, undo, compare):
        fail("the History buttons are not all there:\n" + "\n".join(dump(history)))
    for button in (restore, undo, compare):
        if not button.description:
            fail(button.name + " has no description")
    step("push buttons Restore…, Undo, Compare…, each described")

    if not table.addRowSelection(0):
        fail("the newest version could not be selected through the table")
    wait_for("Restore… and Compare… enabled once a version is selected",
             lambda: enabled(restore) and enabled(compare))
    step("selected the newest version through the table")

    confirm_opens_on(app, compare, "Compare " + application, "Close")
    confirm_opens_on(app, restore, "Restore " + application + " from the history?",
                     "Cancel", "Restore")
    confirm_opens_on(app, undo, "Undo the last replace of " + application + "?",
                     "Cancel", "Undo")

    # Found in the tree below its card in the list of computers, not only once it has the focus.
    cards = wait_for("list Computers", lambda: shown(app, pyatspi.ROLE_LIST, "Computers"))
    card = wait_for("card " + computer, lambda: first(
        cards, lambda node: node.getRole() == pyatspi.ROLE_LIST_ITEM and node.name == computer))
    card_button = wait_for("card button Restore from " + computer + "…",
                           lambda: button_in(card, "Restore from " + computer + "…"))
    if not card_button.getState().contains(pyatspi.STATE_FOCUSABLE):
        fail("the card's Restore button takes no focus")
    step("card: %s, focusable" % describe(card_button))
    action = card_button.queryAction()
    names = [action.getName(index) for index in range(action.nActions)]
    if "ShowMenu" not in names:
        fail("the card's Restore button offers no menu, only " + repr(names))
    # The keyboard's way: the menu runs inside whatever opens it, and an action over the bus would hold the
    # program's answers until it closes.
    action.doAction(names.index("SetFocus"))
    wait_for("the focus on the card's Restore button", lambda: focused(card_button))
    # A menu is no child of the program's in the tree (the toolkit lists only its windows there): a screen
    # reader hears of it as its first item takes the focus.
    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    key("space")
    item = wait_for("the focus on an item of the card's menu", lambda: focused_item(pyatspi.ROLE_MENU_ITEM))
    menu = item.parent
    entries = [menu.getChildAtIndex(index) for index in range(menu.childCount)]
    items = ["Restore from " + computer + "'s synced copy…", "Restore from " + computer + "'s backup…"]
    if [entry.name for entry in entries] != items or any(entry.getRole() != pyatspi.ROLE_MENU_ITEM
                                                         for entry in entries):
        fail("the card's menu holds " + repr([describe(entry) for entry in entries]))
    if item.name != items[0]:
        fail("the menu opened on " + item.name)
    step("the card's menu (%s): %s; the focus on the first" % (menu.getRoleName(), ", ".join(items)))
    del announced[:]
    key("Escape")
    wait_for("the focus back on the card's button after Escape",
             lambda: focused_item(pyatspi.ROLE_PUSH_BUTTON, card_button.name))
    step("Escape closed the menu")



main()
