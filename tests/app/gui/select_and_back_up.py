#!/usr/bin/python3
"""Drives the main window the way assistive technology does, over AT-SPI alone.

select_and_back_up.py PROGRAM APPLICATION BUNDLE_IDENTIFIER

Finds the running PROGRAM on the accessibility bus, selects the list row named APPLICATION (through the list's
selection when it offers one, else by a click at the row's place on screen), waits until the detail pane shows
BUNDLE_IDENTIFIER, presses the "Backup" button and waits for the "Last backup:" row. Prints each step; exits 1
with the reason when a step fails.
"""
import os
import sys

import pyatspi

# The shared client code, without leaving compiled files in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
from atspi_tree import fail, first, press, program, row_named, select, showing, step, wait_for  # noqa: E402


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
