#!/usr/bin/python3
"""Drives the running Quillory program over AT-SPI alone, the way assistive technology does, one step a run.

drive_program.py welcome
    Waits for the welcome window, presses "Get started" and waits for the destination page.
drive_program.py choose DIRECTORY
    Presses "Select directory", types DIRECTORY into the folder dialog's field, presses its "Choose" button and
    waits until the page shows the folder and "Next" can be pressed.
drive_program.py finish APPLICATION...
    Presses "Next", then "All done!" on the last page, and waits for the main window's list to show a row for
    every APPLICATION.
drive_program.py computers APPLICATION BUNDLE_IDENTIFIER
    Selects the row APPLICATION, waits for the detail pane to show BUNDLE_IDENTIFIER and reads the cards of its
    computers row.

Prints each step; the last line is "result " and what was seen, as JSON, for the caller to check. Exits 1 with
the reason when a step fails. Needs DISPLAY and DBUS_SESSION_BUS_ADDRESS of the computer the program runs on.
"""
import json
import os
import sys

import pyatspi

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from atspi_tree import (fail, first, has_state, nodes, press, program, row_named, select, showing,  # noqa: E402
                        shown, step, wait_for)

PROGRAM = "Quillory"
WELCOME = "Welcome to Quillory"
# The main window's catalogue is read in the background, under the sanitizers and a busy machine.
CATALOGUE_TIMEOUT = 60.0


def result(values):
    print("result " + json.dumps(values), flush=True)


def size(node):
    extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return [extents.width, extents.height]


def windows(app):
    return [app.getChildAtIndex(index) for index in range(app.childCount)]


def welcome_window(app):
    return next((window for window in windows(app) if window is not None and window.name == WELCOME and
                 showing(window)), None)


def button(root, name):
    return shown(root, pyatspi.ROLE_PUSH_BUTTON, name)


def press_named(root, name):
    press(wait_for('"%s" button' % name, lambda: button(root, name)))
    step('pressed "%s"' % name)


def welcome(app):
    window = wait_for("welcome window", lambda: welcome_window(app))
    step("the welcome window shows")
    title = wait_for("title on the first page", lambda: shown(window, pyatspi.ROLE_LABEL, WELCOME))
    press_named(window, "Get started")
    wait_for('destination page ("Give Quillory a home")',
             lambda: shown(window, pyatspi.ROLE_LABEL, "Give Quillory a home"))
    step("the destination page shows")
    result({"size": size(window), "title": title.name,
            "label": wait_for("directory label", lambda: shown(window, pyatspi.ROLE_LABEL, "No destination")).name})


def folder_dialog(app):
    return next((window for window in windows(app) if window is not None and
                 window.getRole() == pyatspi.ROLE_DIALOG and showing(window)), None)


def choose(app, directory):
    window = wait_for("welcome window", lambda: welcome_window(app))
    next_button = wait_for('"Next" button', lambda: button(window, "Next"))
    enabled_before = has_state(next_button, pyatspi.STATE_ENABLED)
    press_named(window, "Select directory")
    dialog = wait_for("folder dialog", lambda: folder_dialog(app))
    step('the dialog "%s" shows' % dialog.name)
    field = wait_for("the dialog's editable folder field", lambda: first(
        dialog, lambda node: node.getRole() == pyatspi.ROLE_TEXT and node.name == "Directory:" and
        has_state(node, pyatspi.STATE_EDITABLE) and showing(node)))
    if not field.queryEditableText().setTextContents(directory):
        fail("the folder field took no text")
    typed = field.queryText().getText(0, -1)
    step("typed %s into the field" % typed)
    filters = [node.name for node in nodes(dialog) if node.getRole() == pyatspi.ROLE_COMBO_BOX and showing(node)]
    press_named(dialog, "Choose")
    wait_for("the dialog to close", lambda: folder_dialog(app) is None)
    step("the dialog closed")
    label = wait_for("the page to show " + directory, lambda: shown(window, pyatspi.ROLE_LABEL, directory))
    wait_for('"Next" to be enabled', lambda: has_state(next_button, pyatspi.STATE_ENABLED))
    step('"Next" is enabled')
    result({"typed": typed, "comboBoxes": filters, "label": label.name,
            "nextEnabledBefore": enabled_before})


def main_window(app):
    return next((window for window in windows(app) if window is not None and window.getRole() == pyatspi.ROLE_FRAME
                 and showing(window)), None)


def finish(app, applications):
    window = wait_for("welcome window", lambda: welcome_window(app))
    press_named(window, "Next")
    wait_for('last page ("File Access")', lambda: shown(window, pyatspi.ROLE_LABEL, "File Access"))
    step("the last page shows")
    press_named(window, "All done!")
    wait_for("the welcome window to close", lambda: welcome_window(app) is None)
    step("the welcome window closed")
    main = wait_for("main window", lambda: main_window(app))
    step("the main window shows")
    rows = [wait_for("row " + name, lambda name=name: row_named(main, name), CATALOGUE_TIMEOUT).name
            for name in applications]
    step("the list shows " + ", ".join(rows))
    result({"rows": rows, "windows": [window.name for window in windows(app) if window is not None and
                                      showing(window)]})


def computers(app, application, bundle_identifier):
    main = wait_for("main window", lambda: main_window(app))
    row = wait_for("row " + application, lambda: row_named(main, application), CATALOGUE_TIMEOUT)
    select(row)
    wait_for("detail pane showing " + bundle_identifier,
             lambda: shown(main, pyatspi.ROLE_LABEL, bundle_identifier))
    step("the detail pane shows " + bundle_identifier)
    row = wait_for("the computers row", lambda: shown(main, pyatspi.ROLE_LIST, "Computers"))
    cards = wait_for("cards in the computers row", lambda: [
        {"name": card.name, "description": card.description}
        for card in (row.getChildAtIndex(index) for index in range(row.childCount))
        if card is not None and showing(card)] or None)
    step("the computers row shows " + ", ".join(card["name"] for card in cards))
    result({"cards": cards})


def main():
    commands = {"welcome": (0, 0), "choose": (1, 1), "finish": (1, 99), "computers": (2, 2)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands or \
            not commands[sys.argv[1]][0] <= len(sys.argv) - 2 <= commands[sys.argv[1]][1]:
        fail(__doc__)
    command, arguments = sys.argv[1], sys.argv[2:]
    app = wait_for("program " + PROGRAM + " on the accessibility bus", lambda: program(PROGRAM))
    if command == "welcome":
        welcome(app)
    elif command == "choose":
        choose(app, arguments[0])
    elif command == "finish":
        finish(app, arguments)
    else:
        computers(app, *arguments)


main()
