#!/usr/bin/env python3
"""One change travels between two computers that share one destination folder.

Each computer is a UTS + PID + mount namespace with its own host name, its own Xvfb (inside its namespace, so
that the X server names its clients' processes as the engine sees them) with openbox, its own session bus
watched by dbus-monitor, its own $HOME with the same fixture application bundles and real preferences files,
and its own GNUstep defaults folder (GNUstep finds it through GNUSTEP_CONFIG_FILE, not $HOME). Computer A runs
`quillory agent`, set up from the command line. Computer B runs the status-bar program, `quillory` alone, with
its own accessibility bus: started without a destination, it shows its welcome window, which drive_program.py
(an AT-SPI client run by /usr/bin/python3) walks through as assistive technology would, choosing the shared
folder in the program's own folder dialog; B then publishes itself, and its main window is closed again.
The test drives focus with xdotool and checks what lands in the destination, in the preferences files, on
standard output and on the session bus. Then a real GNUstep application, Debian's EdenMath, takes the same
road: `defaults write` on A while it is in front, B's `defaults read` after the apply. Then the desktop's own
applications: each computer's bus starts its own dconf-service over its own dconf database; a `gsettings set`
on A while Debian's gnome-text-editor is in front reaches B, where the running editor (the same process) draws
its window dark once the file is applied, and a changed kcalcrc has B's kcalc quit, replaced and started
again. Then both computers change another key of Notes while neither has the other's file yet: each merges
the other's file and ends with both changes, and `quillory undo` on B brings back B's own file from before the
merge. At the end a second `quillory` on B opens the running program's window, whose detail pane must show
both computers' cards, and both engines stop at SIGTERM, turned off, B's program without a sanitizer report.

Environment: QUILLORY_BINARY and QUILLORY_FIXTURE_WINDOW (set by CTest). Exit status 0 when every check
passed, 1 on the first failed check, 77 when this machine refuses the namespaces.
"""

import ctypes
import json
import os
import plistlib
import re
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import traceback

SKIP = 77
STARTED = time.monotonic()
HERE = os.path.dirname(os.path.abspath(__file__))
# pyatspi is installed for the system's interpreter, which need not be the one running this test.
SYSTEM_PYTHON = "/usr/bin/python3"
ACCESSIBILITY_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
# What the program logs when the desktop has no status bar, as here: it opens its window itself.
NO_STATUS_BAR = ("This desktop shows no status bar items, so Quillory opens its window instead; closing it leaves "
                 "Quillory running, and starting Quillory again opens it.")

# Application discovery drops bundles whose path contains one of these words, so the fixture tree must not.
DISCOVERY_FILTER_WORDS = ("handler", "agent", "migration", "problem", "setup", "uiserver", "install",
                          "system image", "escrow", "assistant", "support")

# Pid 1 of a computer: takes the host name, reaps whatever is orphaned inside (relaunched applications are
# started detached), and takes the whole namespace down with it on SIGTERM.
NAMESPACE_INIT = r"""
import os, signal, socket, sys, time
socket.sethostname(sys.argv[1])
signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
print("ready", flush=True)
while True:
    try:
        os.waitpid(-1, 0)
    except ChildProcessError:
        time.sleep(0.1)
"""

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={socket}</listen>
  <servicedir>{services}</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Failure(Exception):
    pass


class Skip(Exception):
    pass


def elapsed():
    return f"{time.monotonic() - STARTED:6.1f}s"


def passed(what):
    print(f"[{elapsed()}] ok: {what}", flush=True)


def check(condition, what, detail=""):
    if not condition:
        raise Failure(what + (f"\n    {detail}" if detail else ""))
    passed(what)


def wait_until(predicate, timeout, what, interval=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for: {what}")
        time.sleep(interval)


def read_text(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as file:
            return file.read()
    except FileNotFoundError:
        return ""


def read_bytes(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


def tail(path, count):
    lines = read_text(path).splitlines()
    return "\n".join(lines[-count:]) if lines else "(empty)"


def read_line(stream, timeout, what):
    """One line from a pipe, without blocking past the timeout."""
    deadline = time.monotonic() + timeout
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            raise Failure(f"timed out after {timeout:g} s waiting for {what}")
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            raise Failure(f"{what}: the stream ended early (read {data!r})")
        data += chunk
    return data.decode(errors="replace").strip()


def children(pid):
    """Host pids whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as file:
                stat = file.read()
        except OSError:
            continue
        fields = stat[stat.rfind(")") + 2:].split()
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def executable_of(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return None


def processes_running(executable):
    """Host pids of live processes whose executable is the given file."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and executable_of(int(entry)) == executable:
            try:
                with open(f"/proc/{entry}/stat") as file:
                    stat = file.read()
            except OSError:
                continue
            if stat[stat.rfind(")") + 2:].split()[0] not in ("Z", "X"):
                found.append(int(entry))
    return found


def namespace_pid(pid):
    """The pid that a process has inside its own pid namespace."""
    with open(f"/proc/{pid}/status") as file:
        for line in file:
            if line.startswith("NSpid:"):
                return int(line.split()[-1])
    return pid


def free_display(first):
    """The first display number from `first` on that no server has claimed."""
    for number in range(first, first + 1000):
        if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return number
    raise Failure(f"no free X display from :{first} on")


def accepts_connections(number):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as connection:
        try:
            connection.connect(f"/tmp/.X11-unix/X{number}")
            return True
        except OSError:
            return False


def stop(process, grace=3.0):
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class OpenWatch:
    """Tells when a file is opened (inotify), so that the test changes it only after the agent has read it."""

    IN_OPEN = 0x20

    def __init__(self, path):
        libc = ctypes.CDLL(None, use_errno=True)
        self.path = path
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, os.fsencode(path), self.IN_OPEN) < 0:
            raise Failure(f"inotify on {path}: {os.strerror(ctypes.get_errno())}")

    def opened(self, timeout):
        try:
            return bool(select.select([self.fd], [], [], timeout)[0])
        finally:
            os.close(self.fd)


class OpenByWatch:
    """Tells when one given process opens a file (fanotify, which names the opener): a GNUstep application
    opens its own defaults file as it becomes active, so an open alone does not tell the agent's read."""

    FAN_CLOEXEC, FAN_NONBLOCK, FAN_OPEN, FAN_MARK_ADD, AT_FDCWD = 0x1, 0x2, 0x20, 0x1, -100
    EVENT = struct.Struct("IBBHQii")  # struct fanotify_event_metadata

    def __init__(self, path, pid):
        libc = ctypes.CDLL(None, use_errno=True)
        libc.fanotify_mark.argtypes = [ctypes.c_int, ctypes.c_uint, ctypes.c_uint64, ctypes.c_int,
                                       ctypes.c_char_p]
        self.pid = pid
        self.fd = libc.fanotify_init(self.FAN_CLOEXEC | self.FAN_NONBLOCK, os.O_RDONLY | os.O_CLOEXEC)
        if self.fd < 0 or libc.fanotify_mark(self.fd, self.FAN_MARK_ADD, self.FAN_OPEN, self.AT_FDCWD,
                                             os.fsencode(path)) < 0:
            raise Failure(f"fanotify on {path}: {os.strerror(ctypes.get_errno())}")

    def opened(self, timeout):
        deadline = time.monotonic() + timeout
        try:
            while (left := deadline - time.monotonic()) > 0:
                if not select.select([self.fd], [], [], left)[0]:
                    break
                data = os.read(self.fd, 4096)
                offset = 0
                while offset + self.EVENT.size <= len(data):
                    length, _, _, _, _, fd, pid = self.EVENT.unpack_from(data, offset)
                    if fd >= 0:
                        os.close(fd)
                    if pid == self.pid:
                        return True
                    offset += length
            return False
        finally:
            os.close(self.fd)


def mean_brightness(dump):
    """The mean of the red, green and blue channels over an xwd dump (ZPixmap, 24 or 32 bits a pixel)."""
    fields = struct.unpack(">25I", dump[:100])
    header_size, _, _, _, width, height = fields[:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    masks = fields[14:17]
    offset = header_size + fields[19] * 12  # the header, the window's name, then the colour map
    size = bits_per_pixel // 8
    if size not in (3, 4) or len(dump) < offset + bytes_per_line * height:
        raise Failure(f"xwd gave {bits_per_pixel} bits a pixel and {len(dump)} bytes for {width}x{height}")
    total = count = 0
    for y in range(0, height, 2):
        row = offset + y * bytes_per_line
        for x in range(0, width, 2):
            pixel = int.from_bytes(dump[row + x * size:row + (x + 1) * size], "little" if byte_order == 0 else "big")
            total += sum((pixel & mask) >> ((mask & -mask).bit_length() - 1) for mask in masks)
            count += 3
    return total / count if count else 0.0


def xml_plist(values):
    return plistlib.dumps(values, fmt=plistlib.FMT_XML)


def bus_messages(path):
    """The dbus-monitor capture as (header, lines) per message."""
    messages = []
    for line in read_text(path).splitlines():
        if not line.startswith(" "):
            messages.append((line, []))
        elif messages:
            messages[-1][1].append(line)
    return messages


def top_level_arguments(lines):
    return [line[3:] for line in lines if re.match(r"^ {3}[^ \])]", line)]


def unquoted(argument):
    match = re.fullmatch(r'string "(.*)"', argument)
    return match.group(1) if match else None


def notifications(path):
    """(summary, body) of every Notify call, in the order the bus saw them."""
    found = []
    for header, lines in bus_messages(path):
        if header.startswith("method call") and "interface=org.freedesktop.Notifications;" in header \
                and header.endswith("member=Notify"):
            arguments = top_level_arguments(lines)
            if len(arguments) >= 5:
                found.append((unquoted(arguments[3]), unquoted(arguments[4])))
    return found


def badge_updates(path):
    """(entry id, count, count-visible) of every launcher-entry Update signal, in order."""
    found = []
    for header, lines in bus_messages(path):
        if not (header.startswith("signal") and "interface=com.canonical.Unity.LauncherEntry;" in header
                and header.endswith("member=Update")):
            continue
        arguments = top_level_arguments(lines)
        entry = unquoted(arguments[0]) if arguments else None
        count = visible = None
        for index, line in enumerate(lines[:-1]):
            key = line.strip()
            value = re.search(r"variant\s+\w+\s+(\S+)", lines[index + 1])
            if value and key == 'string "count"':
                count = int(value.group(1))
            elif value and key == 'string "count-visible"':
                visible = value.group(1) == "true"
        found.append((entry, count, visible))
    return found


class Application:
    def __init__(self, name, identifier, executable, ignores_sigterm=False):
        self.name = name
        self.identifier = identifier
        self.executable = executable
        self.ignores_sigterm = ignores_sigterm

    @property
    def file_name(self):
        return f"{self.identifier}.plist"


APPLICATIONS = [
    Application("Fixture Notes", "com.example.notes", "FixtureNotes"),
    Application("Fixture Sketch", "com.example.sketch", "FixtureSketch"),
    Application("Fixture Stubborn", "com.example.stubborn", "FixtureStubborn", ignores_sigterm=True),
]
NOTES, SKETCH, STUBBORN = APPLICATIONS

# Debian's edenmath.app: an old-style Info-gnustep.plist without CFBundleIdentifier, its windows without
# _NET_WM_PID, its settings in GNUstep's defaults folder under its process name.
GNUSTEP_BUNDLE = "/usr/lib/GNUstep/Applications/EdenMath.app"
GNUSTEP_EXECUTABLE = os.path.join(GNUSTEP_BUNDLE, "EdenMath")
GNUSTEP_DOMAIN = "EdenMath"
GNUSTEP_IDENTIFIER = "gnustep:EdenMath"


class DesktopApplication:
    """A real application of the desktop, found through its desktop entry in /usr/share/applications."""

    def __init__(self, name, identifier, executable, environment=None):
        self.name = name
        self.identifier = identifier
        self.executable = executable
        self.environment = environment or {}


# Debian's gnome-text-editor: its settings in the computer's dconf database under /org/gnome/TextEditor/, seen
# by the running editor as they change. Drawn by cairo, without the accessibility bus: lighter under Xvfb.
GNOME_APPLICATION = DesktopApplication("Text Editor", "org.gnome.TextEditor", "/usr/bin/gnome-text-editor",
                                       {"GSK_RENDERER": "cairo", "GTK_A11Y": "none"})
GNOME_SCHEMA = "org.gnome.TextEditor"
# Debian's kcalc: ~/.config/kcalcrc, which KConfig keeps in memory while kcalc runs.
KDE_APPLICATION = DesktopApplication("KCalc", "org.kde.kcalc", "/usr/bin/kcalc")
DESKTOP_APPLICATIONS = (GNOME_APPLICATION, KDE_APPLICATION)
# What the editor's window looks like, as the mean of its pixels' channels: far from either side's threshold.
LIGHT_WINDOW, DARK_WINDOW = 170, 90


class Window:
    """A fixture application that this test started inside a computer's namespace."""

    def __init__(self, application, process, window_id, pid):
        self.application = application
        self.process = process  # nsenter, which waits for the application and returns its status
        self.window_id = window_id
        self.pid = pid  # the application's host pid


class Computer:
    def __init__(self, name, root, destination, binary, fixture_window, program=False):
        self.name = name
        # The status-bar program instead of `quillory agent`; its welcome window needs a wider screen.
        self.program = program
        self.screen = (1280, 800) if program else (640, 480)
        self.root = os.path.join(root, name)
        self.home = os.path.join(self.root, "home")
        self.destination = destination
        self.binary = binary
        self.fixture_window = fixture_window
        self.display = None
        self.bus = None
        self.capture = os.path.join(self.root, "bus-monitor.txt")
        self.engine_out = os.path.join(self.root, "engine.stdout")
        self.engine_err = os.path.join(self.root, "engine.stderr")
        self.namespace = None
        self.init_pid = None
        self.engine = None  # nsenter, which waits for `quillory agent` or the program and returns its status
        self.engine_pid = None
        self.accessibility_bus = None
        self.windows = {}
        self.gnustep_process = None  # nsenter, which waits for this computer's first EdenMath
        self.services = []  # outside the namespace: Xvfb, openbox, dbus-daemon, dbus-monitor
        self.mouse_step = 0
        self.last_input = None
        os.makedirs(self.root)

    # --- paths -------------------------------------------------------------------------------------------

    def bundle(self, application):
        return os.path.join(self.home, "Applications", f"{application.name}.app")

    def executable(self, application):
        return os.path.join(self.bundle(application), "Contents", "MacOS", application.executable)

    def preferences(self, application):
        return os.path.join(self.home, "Library", "Preferences", application.file_name)

    @property
    def gnustep_defaults(self):
        return os.path.join(self.home, "GNUstep", "Defaults")

    @property
    def gnustep_configuration(self):
        return os.path.join(self.root, "GNUstep.conf")

    @property
    def pending(self):
        return os.path.join(self.destination, "Sync", self.name, "Pending")

    @property
    def record(self):
        return os.path.join(self.destination, self.name, "Info", "Computer.plist")

    @property
    def settings(self):
        return os.path.join(self.home, ".config", "Quillory", "com.quillory.Quillory.plist")

    @property
    def dconf_database(self):
        return os.path.join(self.home, ".config", "dconf", "user")

    @property
    def kconfig_file(self):
        return os.path.join(self.home, ".config", "kcalcrc")

    @property
    def what_runs(self):
        return "the program" if self.program else "the agent"

    # --- setting up --------------------------------------------------------------------------------------

    def install_applications(self, preferences):
        for application in APPLICATIONS:
            contents = os.path.join(self.bundle(application), "Contents")
            os.makedirs(os.path.join(contents, "MacOS"))
            with open(os.path.join(contents, "Info.plist"), "wb") as file:
                file.write(xml_plist({
                    "CFBundleIdentifier": application.identifier,
                    "CFBundleName": application.name,
                    "CFBundleExecutable": application.executable,
                    "CFBundlePackageType": "APPL",
                    "CFBundleShortVersionString": "1.0",
                    "CFBundleVersion": "1",
                }))
            # A copy, not a link: the process's executable has to lie inside the bundle.
            shutil.copy2(self.fixture_window, self.executable(application))
            os.makedirs(os.path.dirname(self.preferences(application)), exist_ok=True)
            with open(self.preferences(application), "wb") as file:
                file.write(preferences[application.identifier])
        for folder in (".config", ".cache", ".run", ".tmp"):
            os.makedirs(os.path.join(self.home, folder), mode=0o700, exist_ok=True)
        # GNUstep reads no $HOME: its folders of this computer come from a configuration file of its own, and
        # its daemons (gdnc) meet in this computer's temporary folder.
        with open(self.gnustep_configuration, "w") as file:
            file.write("GNUSTEP_USER_CONFIG_FILE=\n"
                       f"GNUSTEP_USER_DEFAULTS_DIR={self.gnustep_defaults}\n"
                       f"GNUSTEP_USER_DIR_LIBRARY={os.path.join(self.home, 'GNUstep', 'Library')}\n")

    def start_display(self):
        log = open(os.path.join(self.root, "xvfb.log"), "wb")
        # Inside the namespace: the X-Resource extension then names a client's process by the pid the agent sees.
        # Its lock file then holds a pid that means nothing outside, where a server picking the lowest free
        # display (-displayfd) would take it for a stale lock: its number is chosen here, far above those.
        number = free_display(6000 + os.getpid() % 1000 * 3)
        screen = f"{self.screen[0]}x{self.screen[1]}x24"
        # -noreset: else a short-lived client that was the only one (the xprop that looks for openbox below) has
        # the server reset itself, which drops a client still in the middle of connecting, such as openbox.
        xvfb = subprocess.Popen(self.inside(["Xvfb", f":{number}", "-nolisten", "tcp", "-noreset",
                                             "-screen", "0", screen]),
                                stdout=log, stderr=log, stdin=subprocess.DEVNULL)
        self.services.append(xvfb)
        wait_until(lambda: accepts_connections(number) or xvfb.poll() is not None, 15,
                   f"Xvfb of {self.name} on :{number}")
        if xvfb.poll() is not None:
            raise Failure(f"Xvfb of {self.name} on :{number} ended: {tail(log.name, 5)}")
        self.display = f":{number}"
        wm_home = os.path.join(self.root, "wm")
        os.makedirs(wm_home)
        wm_env = dict(os.environ, DISPLAY=self.display, HOME=wm_home,
                      XDG_CONFIG_HOME=os.path.join(wm_home, ".config"),
                      XDG_CACHE_HOME=os.path.join(wm_home, ".cache"))
        wm_env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        wm_log = open(os.path.join(self.root, "openbox.log"), "wb")
        openbox = subprocess.Popen(["openbox"], env=wm_env, stdout=wm_log, stderr=wm_log, stdin=subprocess.DEVNULL)
        self.services.append(openbox)
        wait_until(lambda: "window id #" in self.xprop_root("_NET_SUPPORTING_WM_CHECK") or openbox.poll() is not None,
                   15, f"openbox on {self.display}")
        if openbox.poll() is not None:
            raise Failure(f"openbox on {self.display} ended with status {openbox.returncode}: {tail(wm_log.name, 5)}")

    def start_bus(self):
        socket_path = os.path.join(self.root, "bus")
        config = os.path.join(self.root, "bus.conf")
        # The one service the bus starts: this computer's dconf-service, which writes the dconf database in
        # this computer's $XDG_CONFIG_HOME and tells the clients on this bus of each change.
        services = os.path.join(self.root, "bus-services")
        os.makedirs(services)
        with open(os.path.join(services, "ca.desrt.dconf.service"), "w") as file:
            file.write("[D-BUS Service]\nName=ca.desrt.dconf\nExec=/usr/libexec/dconf-service\n")
        with open(config, "w") as file:
            file.write(BUS_CONFIG.format(socket=socket_path, services=services))
        log = open(os.path.join(self.root, "dbus-daemon.log"), "wb")
        bus_env = {key: value for key, value in os.environ.items()
                   if not key.startswith(("XDG_", "DBUS_", "GSETTINGS_", "DCONF_")) and key != "HOME"}
        bus_env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                       XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                       XDG_RUNTIME_DIR=os.path.join(self.home, ".run"))
        daemon = subprocess.Popen(["dbus-daemon", "--config-file", config, "--nofork", "--print-address"],
                                  stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL, env=bus_env)
        self.services.append(daemon)
        self.bus = read_line(daemon.stdout, 15, f"the session bus of {self.name}")
        capture = open(self.capture, "wb")
        self.services.append(subprocess.Popen(["dbus-monitor", "--address", self.bus], stdout=capture,
                                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL))
        # The monitor is in place once its own name has come and gone on the bus.
        wait_until(lambda: "member=NameLost" in read_text(self.capture), 15, f"dbus-monitor of {self.name}")

    def start_namespace(self):
        self.namespace = subprocess.Popen(
            ["unshare", "--uts", "--pid", "--fork", "--mount", "--mount-proc",
             sys.executable, "-c", NAMESPACE_INIT, self.name],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        try:
            line = read_line(self.namespace.stdout, 15, f"the namespace of {self.name}")
        except Failure:
            self.namespace.wait(5)
            refusal = self.namespace.stderr.read().decode(errors="replace").strip()
            if "not permitted" in refusal or "denied" in refusal:
                raise Skip(f"unshare --uts --pid --mount was refused ({refusal}); "
                           "this test runs as root, as CI does")
            raise Failure(f"the namespace of {self.name} did not start: {refusal or 'no reason given'}")
        if line != "ready":
            raise Failure(f"the namespace of {self.name} said {line!r}")
        self.init_pid = wait_until(lambda: children(self.namespace.pid), 5, f"pid 1 of {self.name}")[0]

    def environment(self):
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "DBUS_", "QT_", "DESKTOP_", "GNUSTEP_", "GSETTINGS_", "DCONF_"))
               and key not in ("DISPLAY", "HOME", "TMPDIR")}
        env.update(HOME=self.home, DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=self.bus,
                   XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                   XDG_RUNTIME_DIR=os.path.join(self.home, ".run"),
                   GNUSTEP_CONFIG_FILE=self.gnustep_configuration,
                   TMPDIR=os.path.join(self.home, ".tmp"),
                   LC_ALL="C.UTF-8")
        return env

    def inside(self, arguments):
        return ["nsenter", "--target", str(self.init_pid), "--uts", "--pid", "--mount", "--"] + arguments

    # --- acting ------------------------------------------------------------------------------------------

    def quillory(self, *arguments, timeout=60):
        result = subprocess.run(self.inside([self.binary, *arguments]), env=self.environment(),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        out = result.stdout.decode(errors="replace")
        err = result.stderr.decode(errors="replace")
        if result.returncode != 0:
            raise Failure(f"{self.name}: quillory {' '.join(arguments)} exited with {result.returncode}\n"
                          f"--- stdout\n{out}--- stderr\n{err}")
        return out

    def start_accessibility_bus(self):
        """The accessibility bus and its registry, inside this computer, on its session bus and display."""
        log = open(os.path.join(self.root, "at-spi-bus-launcher.log"), "wb")
        self.accessibility_bus = subprocess.Popen(self.inside([ACCESSIBILITY_BUS_LAUNCHER, "--launch-immediately"]),
                                                  env=self.environment(), stdin=subprocess.DEVNULL, stdout=log,
                                                  stderr=log)
        # Clients find the bus through the root window's property, which the launcher sets once the bus runs.
        wait_until(lambda: "unix:" in self.xprop_root("AT_SPI_BUS") or self.accessibility_bus.poll() is not None,
                   15, f"the accessibility bus of {self.name}")
        if self.accessibility_bus.poll() is not None:
            raise Failure(f"at-spi-bus-launcher of {self.name} ended: {tail(log.name, 5)}")

    def program_environment(self):
        # Qt's bridge to the accessibility bus, which is otherwise on only while a screen reader runs.
        return dict(self.environment(), QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")

    def start_engine(self):
        """`quillory agent`, or the status-bar program (`quillory` alone)."""
        arguments = [self.binary] if self.program else [self.binary, "agent"]
        env = self.program_environment() if self.program else self.environment()
        self.engine = subprocess.Popen(self.inside(arguments), env=env, stdin=subprocess.DEVNULL,
                                       stdout=open(self.engine_out, "wb"), stderr=open(self.engine_err, "wb"))
        # `quillory` alone becomes the status-bar program, quillory-gui beside it, in the same process.
        binary = os.path.realpath(os.path.join(os.path.dirname(self.binary), "quillory-gui") if self.program
                                  else self.binary)
        self.engine_pid = wait_until(
            lambda: [pid for pid in children(self.engine.pid) if executable_of(pid) == binary], 10,
            f"{self.what_runs} of {self.name} to start")[0]

    def start_program_again(self, timeout=30):
        """A second `quillory`: it asks the running program to open its window, and ends."""
        try:
            result = subprocess.run(self.inside([self.binary]), env=self.environment(), stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"a second start of the program on {self.name} did not end within {timeout} s")
        return result.returncode, (result.stdout + result.stderr).decode(errors="replace")

    def drive(self, *arguments, timeout=120):
        """One step of drive_program.py, the AT-SPI client, against this computer's program: what it saw."""
        try:
            result = subprocess.run(self.inside([SYSTEM_PYTHON, os.path.join(HERE, "drive_program.py"), *arguments]),
                                    env=self.environment(), stdin=subprocess.DEVNULL, capture_output=True,
                                    timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.name}: drive_program.py {' '.join(arguments)} did not end within {timeout} s")
        output = result.stdout.decode(errors="replace")
        lines = output.splitlines()
        if result.returncode != 0 or not lines or not lines[-1].startswith("result "):
            raise Failure(f"{self.name}: drive_program.py {' '.join(arguments)} exited with {result.returncode}\n"
                          f"{output}{result.stderr.decode(errors='replace')}")
        for line in lines[:-1]:
            print(f"           {self.name} over AT-SPI: {line}", flush=True)
        return json.loads(lines[-1][len("result "):])

    def engine_lines(self):
        return read_text(self.engine_out).splitlines()

    def launch(self, application):
        arguments = [self.executable(application), "--title", application.name]
        if application.ignores_sigterm:
            arguments.append("--ignore-sigterm")
        log = open(os.path.join(self.root, f"{application.executable}.stderr"), "ab")
        process = subprocess.Popen(self.inside(arguments), env=self.environment(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=log)
        line = read_line(process.stdout, 15, f"{application.name} on {self.name} to map its window")
        match = re.fullmatch(r"ready (0x[0-9a-f]+)", line)
        if not match:
            raise Failure(f"{application.name} on {self.name} said {line!r}")
        executable = os.path.realpath(self.executable(application))
        pid = wait_until(lambda: [p for p in children(process.pid) if executable_of(p) == executable], 5,
                         f"the process of {application.name} on {self.name}")[0]
        self.windows[application.identifier] = Window(application, process, match.group(1), pid)
        return self.windows[application.identifier]

    def defaults(self, *arguments):
        """GNUstep's own defaults tool, run on this computer."""
        result = subprocess.run(self.inside(["defaults", *arguments]), env=self.environment(),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        if result.returncode != 0:
            raise Failure(f"{self.name}: defaults {' '.join(arguments)} exited with {result.returncode}\n"
                          f"{result.stderr.decode(errors='replace')}")
        return result.stdout.decode(errors="replace")

    def launch_gnustep(self):
        """EdenMath on this computer's display; its host pid once its main window is mapped."""
        log = open(os.path.join(self.root, "EdenMath.log"), "ab")
        process = subprocess.Popen(self.inside([GNUSTEP_EXECUTABLE]), env=self.environment(),
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        pid = wait_until(lambda: [p for p in children(process.pid) if executable_of(p) == GNUSTEP_EXECUTABLE], 10,
                         f"EdenMath on {self.name} to start")[0]
        wait_until(self.gnustep_window, 30, f"EdenMath's window on {self.name}")
        # GNUstep loses a SIGTERM that comes while the application is still launching.
        time.sleep(2)
        self.gnustep_process = process
        return pid

    def gsettings(self, *arguments):
        """GLib's gsettings in this computer's session: its bus, its dconf-service, its database."""
        result = subprocess.run(self.inside(["gsettings", *arguments]), env=self.environment(),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        if result.returncode != 0:
            raise Failure(f"{self.name}: gsettings {' '.join(arguments)} exited with {result.returncode}\n"
                          f"{result.stderr.decode(errors='replace')}")
        return result.stdout.decode(errors="replace").strip()

    def launch_desktop(self, application):
        """A desktop application on this computer's display, as its desktop entry starts it: its window, once
        mapped, is found by its _NET_WM_PID."""
        log = open(os.path.join(self.root, f"{os.path.basename(application.executable)}.log"), "ab")
        process = subprocess.Popen(self.inside([application.executable]),
                                   env=dict(self.environment(), **application.environment),
                                   stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        pid = wait_until(lambda: [p for p in children(process.pid) if executable_of(p) == application.executable],
                         10, f"{application.name} on {self.name} to start")[0]
        window = wait_until(lambda: self.visible_window_of(namespace_pid(pid)), 30,
                            f"the window of {application.name} on {self.display}")
        self.windows[application.identifier] = Window(application, process, hex(window), pid)
        return self.windows[application.identifier]

    def visible_window_of(self, pid):
        """The first mapped window whose _NET_WM_PID is pid (as seen inside this computer's namespace); unlike
        window_of, also one without a title yet."""
        try:
            found = self.x("xdotool", "search", "--onlyvisible", "--pid", str(pid), timeout=5).split()
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
            return None
        return int(found[0]) if found else None

    def bring_to_front_and_wait_for_read(self, application, path):
        """The engine reads the preferences of an application that comes to the front: for a store that is no
        file of the application's own (the dconf database), only the engine's own open of it tells."""
        watch = OpenByWatch(path, self.engine_pid)
        self.bring_to_front(application)
        check(watch.opened(15), f"{self.name}: {self.what_runs} read the preferences of {application.name} as it "
                               "came to the front")

    def brightness(self, application):
        """The mean of the channels of the application's window as the X server holds it, 0 to 255. Raised
        first, without the focus, so that no other window covers a part of it."""
        window = self.windows[application.identifier].window_id
        self.x("xdotool", "windowraise", window)
        dump = subprocess.run(["xwd", "-silent", "-id", window], env=dict(os.environ, DISPLAY=self.display),
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=15, check=True).stdout
        return mean_brightness(dump)

    def runs_inside(self, pid):
        try:
            return os.readlink(f"/proc/{pid}/ns/pid") == os.readlink(f"/proc/{self.init_pid}/ns/pid")
        except OSError:
            return False

    def gnustep_window(self):
        """EdenMath's main window: of its visible windows titled EdenMath, not the menu or the icon."""
        try:
            found = self.x("xdotool", "search", "--onlyvisible", "--name", "^EdenMath$", timeout=5).split()
            for window in found:
                properties = self.x("xprop", "-id", window, "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", timeout=5)
                if "_NET_WM_WINDOW_TYPE_NORMAL" in properties and "SKIP_TASKBAR" not in properties:
                    return int(window)
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
            pass
        return None

    def gnustep_windows(self):
        try:
            return {int(window) for window in
                    self.x("xdotool", "search", "--classname", "EdenMath", timeout=5).split()}
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
            return set()

    def bring_gnustep_to_front_and_wait_for_snapshot(self):
        watch = OpenByWatch(os.path.join(self.gnustep_defaults, f"{GNUSTEP_DOMAIN}.plist"), self.engine_pid)
        window = wait_until(self.gnustep_window, 30, f"EdenMath's main window on {self.display}")
        check("not found" in self.x("xprop", "-id", str(window), "_NET_WM_PID"),
              f"{self.name}: EdenMath's window has no _NET_WM_PID")
        # Without --sync: the window manager may give the focus to another of EdenMath's windows.
        self.x("xdotool", "windowactivate", str(window))
        wait_until(lambda: self.active_window() in self.gnustep_windows(), 15,
                   f"a window of EdenMath to be active on {self.display}")
        passed(f"{self.name}: EdenMath is in front of {self.display}")
        check(watch.opened(15), f"{self.name}: {self.what_runs} read EdenMath's defaults as it came to the front")

    def x(self, *arguments, timeout=15):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(list(arguments), env=env, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=timeout, check=True).stdout.decode(errors="replace")

    def xprop_root(self, name):
        try:
            return self.x("xprop", "-root", name, timeout=5)
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
            return ""

    def active_window(self):
        match = re.search(r"window id # (0x[0-9a-f]+)", self.xprop_root("_NET_ACTIVE_WINDOW"))
        return int(match.group(1), 16) if match else None

    def window_of(self, pid):
        """The mapped window whose _NET_WM_PID is pid (as seen inside this computer's namespace)."""
        try:
            windows = self.x("xdotool", "search", "--onlyvisible", "--name", ".", timeout=5).split()
        except subprocess.CalledProcessError:
            return None
        for window in windows:
            try:
                text = self.x("xprop", "-id", window, "_NET_WM_PID", timeout=5)
            except subprocess.CalledProcessError:
                continue
            if re.search(rf"= {pid}$", text.strip()):
                return int(window)
        return None

    def program_windows(self):
        """The visible windows of the program on this display; its main window has no WM_NAME to search by."""
        try:
            return [int(window) for window in
                    self.x("xdotool", "search", "--onlyvisible", "--pid", str(namespace_pid(self.engine_pid)),
                           timeout=5).split()]
        except subprocess.CalledProcessError:
            return []

    def touch(self):
        """Input on this computer's display, so that its idle time starts again from zero."""
        # An empty corner of the screen, a different pixel every time: a move to the same spot is no event.
        self.mouse_step += 1
        self.x("xdotool", "mousemove", "--sync", str(self.screen[0] - 40 + self.mouse_step % 2),
               str(self.screen[1] - 20))
        self.last_input = time.monotonic()

    def bring_to_front(self, application):
        window = self.windows[application.identifier]
        self.x("xdotool", "windowactivate", "--sync", window.window_id)
        check(self.active_window() == int(window.window_id, 16),
              f"{self.name}: {application.name} is the active window of {self.display}")

    def bring_to_front_and_wait_for_snapshot(self, application):
        """The engine reads the preferences of an application that comes to the front: wait for that read."""
        watch = OpenWatch(self.preferences(application))
        self.bring_to_front(application)
        check(watch.opened(15), f"{self.name}: {self.what_runs} read the preferences of {application.name} as it "
                               "came to the front")

    def notifications(self):
        return notifications(self.capture)

    def state(self):
        try:
            with open(self.record, "rb") as file:
                return plistlib.load(file).get("state")
        except (OSError, plistlib.InvalidFileException):
            return None

    def badge_updates(self):
        return badge_updates(self.capture)

    def stop_engine(self, timeout=20):
        os.kill(self.engine_pid, signal.SIGTERM)
        try:
            return self.engine.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"{self.what_runs} of {self.name} did not stop within {timeout} s of SIGTERM")

    def shut_down(self):
        # Pid 1 leaving takes everything still inside the namespace with it: the agent or the program if it still
        # runs, the accessibility bus, the fixture applications, the relaunched ones; the nsenter processes
        # waiting for them then return.
        if self.init_pid is not None:
            try:
                os.kill(self.init_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for process in [self.namespace, self.engine, self.accessibility_bus, self.gnustep_process] + \
                [window.process for window in self.windows.values()]:
            if process is not None:
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    stop(process)
        for service in reversed(self.services):
            stop(service)

    def report(self):
        print(f"===== {self.name} ({self.root})", flush=True)
        for title, path, count in ((f"{self.what_runs}'s stdout", self.engine_out, 40),
                                   (f"{self.what_runs}'s stderr", self.engine_err, 40),
                                   ("dbus-monitor", self.capture, 60)):
            print(f"----- {self.name}: {title} (last {count} lines)\n{tail(path, count)}", flush=True)
        print(f"----- {self.name}: notifications (summary, body) seen on its bus", flush=True)
        for note in self.notifications():
            print(f"    {note}")
        print(f"----- {self.name}: badge updates (entry, count, count-visible) seen on its bus", flush=True)
        for update in self.badge_updates():
            print(f"    {update}", flush=True)


def logged(computer, text):
    """Whether the agent or the program wrote this log line, in its quoted form."""
    return times_logged(computer, text) > 0


def times_logged(computer, text):
    """How many times the agent or the program wrote this log line, in its quoted form."""
    quoted = '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("'", "\\'") + '"'
    return computer.engine_lines().count(quoted)


def run(binary, fixture_window, root):
    destination = os.path.join(root, "destination")
    os.makedirs(destination)
    a = Computer("computer-a", root, destination, binary, fixture_window)
    # The receiving computer runs the status-bar program: its first start, the apply while it is idle, and its
    # main window, which then knows of both computers.
    b = Computer("computer-b", root, destination, binary, fixture_window, program=True)
    computers = (a, b)
    try:
        for computer in computers:
            computer.start_namespace()
        scenario(a, b, destination)
    except Skip:
        raise
    except BaseException:
        for computer in computers:
            computer.report()
        raise
    finally:
        for computer in computers:
            computer.shut_down()


def mark_synced(computer, destination):
    """quillory sync for the fixture applications and EdenMath, as one would before the first change."""
    for app in APPLICATIONS:
        computer.quillory("sync", app.identifier)
    backups = sorted(os.listdir(os.path.join(destination, "Sync", computer.name, "Backup")))
    check(backups == sorted(app.file_name for app in APPLICATIONS),
          f"{computer.name}: quillory sync marked the three applications", f"Backup holds {backups}")
    computer.quillory("sync", GNUSTEP_IDENTIFIER)


def start_program_first_time(b, destination):
    """The program without a destination, and the first two pages of its welcome window over AT-SPI."""
    b.start_accessibility_bus()
    b.start_engine()
    seen = b.drive("welcome")
    check(seen["size"] == [800, 480] and seen["title"] == "Welcome to Quillory",
          f"{b.name}: the program's first start shows the welcome window, 800x480, \"Welcome to Quillory\"",
          json.dumps(seen))
    check(seen["label"] == "No destination", f"{b.name}: \"Get started\" led to the destination page, "
          "which shows \"No destination\"", json.dumps(seen))
    check(not os.path.exists(b.settings) or b"quilloryUrl" not in read_bytes(b.settings),
          f"{b.name}: no destination is stored yet")
    seen = b.drive("choose", destination)
    check(not seen["nextEnabledBefore"] and seen["typed"] == destination and "Directories" in seen["comboBoxes"],
          f"{b.name}: \"Select directory\" opened the folder dialog, for folders only, and the folder was typed "
          "into its field while \"Next\" was still off", json.dumps(seen))
    check(seen["label"] == destination, f"{b.name}: after \"Choose\" the page shows the folder and \"Next\" is on",
          json.dumps(seen))
    with open(b.settings, "rb") as file:
        stored = plistlib.load(file).get("quilloryUrl")
    check(stored == "file://" + destination, f"{b.name}: the destination is stored as soon as it was chosen",
          f"quilloryUrl is {stored!r} in {b.settings}")


def finish_first_start(b):
    """The last page of the welcome window; the program then publishes this computer and opens its window."""
    # Without a status bar the program opens its window itself after ten seconds: that has happened before
    # the flow ends, so it cannot open a second main window while the test looks at the first.
    wait_until(lambda: logged(b, NO_STATUS_BAR), 30, f"{b.name}: the program to find no status bar")
    passed(f"{b.name}: the program logged that this desktop shows no status bar items")
    names = [app.name for app in APPLICATIONS] + ["EdenMath"] + [app.name for app in DESKTOP_APPLICATIONS]
    seen = b.drive("finish", *names)
    check(seen["rows"] == names and len(seen["windows"]) == 1,
          f"{b.name}: \"All done!\" closed the welcome window; the main window lists {', '.join(names)}",
          json.dumps(seen))
    wait_until(lambda: b.state() == "active", 15, f"{b.name}'s record to say active")
    passed(f"{b.name}: the program published this computer's record in the destination, \"active\"")
    # The screen reader hears of the welcome window's close before the window has left the screen, and of the
    # main window before it is there: Alt+F4 must go to the main window, once it is the only one.
    def main_window_alone():
        found = b.program_windows()
        try:
            return len(found) == 1 and b.x("xdotool", "getwindowname", str(found[0]), timeout=5).strip() == \
                "Quillory" and found[0]
        except subprocess.CalledProcessError:
            return None

    window = wait_until(main_window_alone, 15, f"the main window alone on {b.display}")
    # Closed as a user closes it: the window manager's Alt+F4 asks the window to close.
    b.x("xdotool", "windowactivate", "--sync", str(window))
    b.x("xdotool", "key", "alt+F4")
    wait_until(lambda: not b.program_windows(), 15, f"the main window of {b.name} to close")
    check(b.engine.poll() is None, f"{b.name}: closing the main window left the program running")


# What the desktop applications' preferences are called in the destination, whatever their kind.
GNOME_FILE = f"{GNOME_APPLICATION.identifier}.gsettings"
KDE_FILE = "kcalcrc"
KDE_ORIGINAL = b"[General]\nShowHistory=true\n"
KDE_CHANGED = b"[General]\nPrecision=8\nShowHistory=true\n"


def set_up_desktop_applications(computer):
    """A key of the editor in this computer's own dconf database and a kcalcrc, so that both are listed."""
    computer.gsettings("set", GNOME_SCHEMA, "show-line-numbers", "true")
    check(os.path.isfile(computer.dconf_database),
          f"{computer.name}: gsettings wrote through its own dconf-service into {computer.dconf_database}")
    with open(computer.kconfig_file, "wb") as file:
        file.write(KDE_ORIGINAL)
    listed = {entry.get("bundleIdentifier"): entry for entry in json.loads(computer.quillory("list", "--json"))}
    expected = {GNOME_APPLICATION.identifier: ("GSettings", GNOME_FILE, "dconf:/org/gnome/TextEditor/"),
                KDE_APPLICATION.identifier: ("KConfig", KDE_FILE, computer.kconfig_file)}
    for application in DESKTOP_APPLICATIONS:
        entry = listed.get(application.identifier, {})
        preferences = entry.get("preferences", {})
        check(entry.get("bundleName") == application.name and
              (preferences.get("kind"), preferences.get("fileName"), preferences.get("url")) ==
              expected[application.identifier],
              f"{computer.name}: the catalogue lists {application.name} with its "
              f"{expected[application.identifier][0]} preferences at {expected[application.identifier][2]}",
              json.dumps(entry))


def mark_desktop_synced(computer, destination):
    for application in DESKTOP_APPLICATIONS:
        computer.quillory("sync", application.identifier)
    backups = set(os.listdir(os.path.join(destination, "Sync", computer.name, "Backup")))
    check({GNOME_FILE, KDE_FILE} <= backups,
          f"{computer.name}: quillory sync marked {GNOME_APPLICATION.name} and {KDE_APPLICATION.name}",
          f"Backup holds {sorted(backups)}")


def desktop_applications_travel(a, b, waiting):
    """A setting of the editor changed with gsettings while it is in front on A reaches B's running editor
    in place; a changed kcalcrc on A has B's kcalc quit, replaced and started again. `waiting` are the files
    already waiting in B's Pending folder, which stay."""
    computers = (a, b)
    gnome, kde = GNOME_APPLICATION, KDE_APPLICATION
    # They run on B before anything arrives: no focus change on B finds them stopped.
    b_editor = b.launch_desktop(gnome)
    b_kcalc = b.launch_desktop(kde)
    for application in DESKTOP_APPLICATIONS:
        a.launch_desktop(application)
    passed(f"both computers run {gnome.name} ({gnome.executable}) and {kde.name} ({kde.executable})")
    # The window maps before GTK has drawn into it.
    light = wait_until(lambda: (value := b.brightness(gnome)) > LIGHT_WINDOW and value, 10,
                       f"{b.name}'s editor to draw its window light")
    passed(f"{b.name}: its editor's window is light ({light:.0f})")
    b_variant = b.gsettings("get", GNOME_SCHEMA, "style-variant")

    for computer in computers:
        computer.touch()
    wait_until(lambda: a.state() == "active", 15, "computer-a to be active")
    a.bring_to_front(NOTES)
    a.bring_to_front_and_wait_for_read(gnome, a.dconf_database)
    a.gsettings("set", GNOME_SCHEMA, "style-variant", "dark")
    passed(f"{a.name}: gsettings set {GNOME_SCHEMA} style-variant dark while {gnome.name} is in front")
    for computer in computers:
        computer.touch()
    a.bring_to_front_and_wait_for_read(kde, a.kconfig_file)
    added = f"🍫 Added {gnome.name} to {b.name} (pending)."
    wait_until(lambda: logged(a, added), 15, f"computer-a logging {added!r}")
    passed(f"{a.name} logged {json.dumps(added, ensure_ascii=False)} as {gnome.name} left the front")
    with open(os.path.join(b.pending, GNOME_FILE), "rb") as file:
        travelled = plistlib.load(file)
    check(travelled == {"show-line-numbers": "true", "style-variant": "'dark'"},
          f"{b.name}'s Pending folder holds {GNOME_FILE}: the keys {a.name} set, as GVariant text",
          repr(travelled))
    check(b_variant != "'dark'" and b.gsettings("get", GNOME_SCHEMA, "style-variant") == b_variant,
          f"{b.name}: its own dconf database still says {b_variant}")

    # A's kcalc writes its settings the way KConfig does: a new file renamed over the old one.
    with open(a.kconfig_file + ".new", "wb") as file:
        file.write(KDE_CHANGED)
    os.replace(a.kconfig_file + ".new", a.kconfig_file)
    for computer in computers:
        computer.touch()
    a.bring_to_front(NOTES)
    added = f"🍫 Added {kde.name} to {b.name} (pending)."
    wait_until(lambda: logged(a, added), 15, f"computer-a logging {added!r}")
    passed(f"{a.name} logged {json.dumps(added, ensure_ascii=False)} as {kde.name} left the front")
    check(read_bytes(os.path.join(b.pending, KDE_FILE)) == KDE_CHANGED,
          f"{b.name}'s Pending folder holds {a.name}'s {KDE_FILE} byte for byte")

    # On B, the next focus change applies the editor's file while the editor runs, in the background.
    b.touch()
    target = STUBBORN if b.active_window() != int(b.windows[STUBBORN.identifier].window_id, 16) else kde
    b.bring_to_front(target)
    synced = f"🍫 Synced {gnome.name}"
    wait_until(lambda: logged(b, synced), 15, f"computer-b logging {synced!r}")
    passed(f"{b.name} logged {json.dumps(synced, ensure_ascii=False)} at its next focus change")
    read = b.gsettings("get", GNOME_SCHEMA, "style-variant")
    check(read == "'dark'", f"{b.name}: gsettings get {GNOME_SCHEMA} style-variant says 'dark' in its session", read)
    check(b_editor.process.poll() is None and b_editor.pid in processes_running(gnome.executable),
          f"{b.name}: the editor still runs as the same process (host pid {b_editor.pid})")
    dark = wait_until(lambda: (value := b.brightness(gnome)) < DARK_WINDOW and value, 10,
                      f"{b.name}'s editor to draw its window dark")
    check(b.visible_window_of(namespace_pid(b_editor.pid)) == int(b_editor.window_id, 16),
          f"{b.name}: the running editor redrew the same window dark ({light:.0f} before, {dark:.0f} now), "
          "without a restart")
    gnome_notes = [body for summary, body in b.notifications() if summary == gnome.name]
    check(gnome_notes == ["Application synced"],
          f"{b.name}: one notification for {gnome.name}, \"Application synced\", no Quit or restart",
          str(gnome_notes))
    check(sorted(os.listdir(b.pending)) == sorted(waiting + [KDE_FILE]),
          f"{b.name}: {GNOME_FILE} has left the Pending folder, {KDE_FILE} waits while kcalc runs",
          str(os.listdir(b.pending)))
    check(read_bytes(b.kconfig_file) == KDE_ORIGINAL, f"{b.name}: its {KDE_FILE} is untouched while kcalc runs")

    # Left alone, B turns idle: kcalc is quit, its file replaced, and kcalc started again.
    b.touch()
    quit_kde = (kde.name, f"Quit {kde.name}")
    wait_until(lambda: quit_kde in b.notifications(), 40, f"computer-b to turn idle and quit {kde.name}")
    passed(f"{b.name} turned idle and quit {kde.name} {time.monotonic() - b.last_input:.0f} s after its last input")
    wait_until(lambda: (kde.name, f"{kde.name} was updated and restarted") in b.notifications(), 20,
               f"computer-b to restart {kde.name}")
    wait_until(lambda: b_kcalc.process.poll() is not None, 5, f"the first kcalc on {b.name} to end")
    check(b_kcalc.pid not in processes_running(kde.executable), f"{b.name}: the first kcalc ended")
    relaunched = wait_until(lambda: [pid for pid in processes_running(kde.executable)
                                     if pid != b_kcalc.pid and b.runs_inside(pid)], 10, f"a new kcalc on {b.name}")
    wait_until(lambda: b.visible_window_of(namespace_pid(relaunched[0])), 30, f"the new kcalc's window on {b.name}")
    passed(f"{b.name}: kcalc runs again (host pid {relaunched[0]}) and shows its window")
    check(read_bytes(b.kconfig_file) == KDE_CHANGED, f"{b.name}: its {KDE_FILE} now holds {a.name}'s Precision=8",
          repr(read_bytes(b.kconfig_file)))
    kde_notes = [body for summary, body in b.notifications() if summary == kde.name]
    check(kde_notes == [f"Quit {kde.name}", f"{kde.name} was updated and restarted"],
          f"{b.name}: kcalc's notifications came as Quit, then was updated and restarted", str(kde_notes))
    check(sorted(os.listdir(b.pending)) == sorted(waiting), f"{b.name}: {KDE_FILE} has left the Pending folder",
          str(os.listdir(b.pending)))


def merge_after_apart(a, b, waiting):
    """Both computers change other keys of Notes while neither has the other's file yet: each ends with both
    changes, and an undo on B brings back B's own file from before the merge. `waiting` are the files already
    waiting in B's Pending folder, which stay."""
    computers = (a, b)
    # Notes runs on B too, so that the file from A waits there while B's user changes B's own.
    b_notes = b.launch(NOTES)
    for computer in computers:
        computer.touch()
    wait_until(lambda: a.state() == "active" and b.state() == "active", 15, "both computers to be active")
    for computer in computers:
        # From another application, so that Notes comes to the front now whatever was in front before.
        computer.bring_to_front(STUBBORN)
        computer.bring_to_front_and_wait_for_snapshot(NOTES)
    before = {computer.name: plistlib.loads(read_bytes(computer.preferences(NOTES))) for computer in computers}
    check(before[a.name] == before[b.name], "both computers start from the same Notes preferences",
          str(before))
    own = {a.name: ("FontOnA", "Serif"), b.name: ("ZoomOnB", 2)}
    written = {}
    for computer in computers:
        key, value = own[computer.name]
        written[computer.name] = xml_plist(dict(before[computer.name], **{key: value}))
        with open(computer.preferences(NOTES), "wb") as file:
            file.write(written[computer.name])
    # Each user moves on: each computer offers its change to the other, which cannot apply it while Notes runs.
    for computer, other, following in ((a, b, SKETCH), (b, a, SKETCH)):
        added = f"🍫 Added {NOTES.name} to {other.name} (pending)."
        count = times_logged(computer, added)
        computer.touch()
        computer.bring_to_front(following)
        wait_until(lambda: times_logged(computer, added) > count, 15, f"{computer.name} logging {added!r} again")
        passed(f"{computer.name} offered its change of {NOTES.name} to {other.name}")
    check(sorted(os.listdir(b.pending)) == sorted(waiting + [NOTES.file_name]) and
          os.listdir(a.pending) == [NOTES.file_name],
          "each computer's Pending folder holds the other's Notes", f"{os.listdir(a.pending)}, {os.listdir(b.pending)}")

    # Notes quits on both; at the next change of the frontmost application each merges the other's file.
    both = dict(before[a.name], FontOnA="Serif", ZoomOnB=2)
    for computer, other, following in ((a, b, STUBBORN), (b, a, STUBBORN)):
        window = computer.windows[NOTES.identifier]
        os.kill(window.pid, signal.SIGTERM)
        window.process.wait(10)
        key = own[computer.name][0]
        merged = f"🍫 Merged {NOTES.name} with {other.name}: kept {key}; replaced nothing (in the history)"
        computer.touch()
        computer.bring_to_front(following)
        wait_until(lambda: logged(computer, merged), 15, f"{computer.name} logging {merged!r}")
        passed(f"{computer.name} logged {json.dumps(merged, ensure_ascii=False)}")
        now = plistlib.loads(read_bytes(computer.preferences(NOTES)))
        check(now == both, f"{computer.name}: Notes' preferences hold both changes", str(now))
        notice = (NOTES.name, f"Merged with {other.name}; 1 of your changes kept")
        wait_until(lambda: notice in computer.notifications(), 10, f"{computer.name}'s notification {notice}")
        passed(f"{computer.name}: a notification said {notice[1]!r}")
    check(not os.listdir(a.pending) and sorted(os.listdir(b.pending)) == sorted(waiting),
          "both waiting Notes files were used up", f"{os.listdir(a.pending)}, {os.listdir(b.pending)}")
    check(b_notes.process.poll() is not None, "computer-b: Notes is not running")

    # The file B's user had is the newest in B's history, and undo puts it back byte for byte.
    history = json.loads(b.quillory("history", NOTES.identifier, "--json"))
    check(history and history[0]["versions"][0]["reason"] == f"merged with {a.name}",
          f"computer-b: quillory history says the newest version was kept \"merged with {a.name}\"",
          json.dumps(history))
    b.quillory("undo", NOTES.identifier)
    check(read_bytes(b.preferences(NOTES)) == written[b.name],
          "computer-b: quillory undo brought back its Notes file from before the merge, byte for byte")


def scenario(a, b, destination):
    computers = (a, b)
    original = {app.identifier: xml_plist({"WindowFrame": "0 0 800 600", "Theme": "light", "LaunchCount": 3})
                for app in APPLICATIONS}
    for computer in computers:
        computer.install_applications(original)
        computer.start_display()
        computer.start_bus()
        hostname = subprocess.run(computer.inside([sys.executable, "-c", "import socket; print(socket.gethostname())"]),
                                  capture_output=True, text=True, check=True).stdout.strip()
        check(hostname == computer.name, f"{computer.name}: its namespace has the host name {computer.name}",
              f"hostname said {hostname!r}")
    check(a.display != b.display, f"each computer has its own X display ({a.display}, {b.display})")

    # EdenMath is listed once GNUstep keeps defaults of it, so they are written before B's program reads its
    # catalogue as its first start ends.
    for computer in computers:
        computer.defaults("write", GNUSTEP_DOMAIN, "QuilloryTheme", "light")
        listed = {entry.get("bundleIdentifier"): entry for entry in json.loads(computer.quillory("list", "--json"))}
        check(all(app.identifier in listed for app in APPLICATIONS),
              f"{computer.name}: the catalogue lists the three fixture applications", f"listed: {sorted(listed)}")
        entry = listed.get(GNUSTEP_IDENTIFIER, {})
        check(entry.get("gnustep") is True and entry.get("bundleName") == "EdenMath" and
              entry.get("preferences", {}).get("url") == os.path.join(computer.gnustep_defaults, "EdenMath.plist"),
              f"{computer.name}: the catalogue lists GNUstep's EdenMath with the file its defaults tool wrote",
              json.dumps(entry))
        set_up_desktop_applications(computer)

    # A is set up from the command line; B chooses the destination in the program's welcome window.
    start_program_first_time(b, destination)
    a.quillory("config", "set", "quilloryUrl", destination)
    mark_synced(a, destination)
    mark_desktop_synced(a, destination)
    # B's Sketch, Stubborn and EdenMath run before anything arrives, so no focus change on B finds them stopped.
    for app in (SKETCH, STUBBORN):
        b.launch(app)
    b_gnustep_pid = b.launch_gnustep()
    a.launch_gnustep()
    finish_first_start(b)
    mark_synced(b, destination)
    mark_desktop_synced(b, destination)

    for computer in computers:
        computer.touch()
    a.start_engine()
    wait_until(lambda: "running as" in read_text(a.engine_err), 30, f"the agent of {a.name}")
    # The first badge refresh follows the loaded catalogue: from then on focus changes count.
    wait_until(a.badge_updates, 30, f"the first badge refresh of {a.name}")
    passed(f"{a.name}: the agent runs and has loaded its catalogue")

    for app in APPLICATIONS:
        a.launch(app)
    passed("computer-a: Notes, Sketch and Stubborn run on its display; "
           "computer-b: Sketch and Stubborn run on its display, Notes does not")

    # On A, each application in turn: in front, a setting changes, the user moves on to the next one.
    changed = {}
    for computer in computers:
        computer.touch()
    a.bring_to_front_and_wait_for_snapshot(NOTES)
    for index, app in enumerate(APPLICATIONS):
        following = APPLICATIONS[(index + 1) % len(APPLICATIONS)]
        changed[app.identifier] = xml_plist({"WindowFrame": "0 0 800 600", "Theme": "dark", "LaunchCount": 4,
                                             "ChangedOn": a.name, "Setting": app.name})
        with open(a.preferences(app), "wb") as file:
            file.write(changed[app.identifier])
        for computer in computers:
            computer.touch()
        a.bring_to_front_and_wait_for_snapshot(following)
        added = f"🍫 Added {app.name} to {b.name} (pending)."
        wait_until(lambda: logged(a, added), 15, f"computer-a logging {added!r}")
        passed(f"computer-a logged {json.dumps(added, ensure_ascii=False)} in its quoted form")
        pending_file = os.path.join(b.pending, app.file_name)
        check(read_bytes(pending_file) == changed[app.identifier],
              f"computer-b's Pending folder holds the changed preferences of {app.name}")
        names = os.listdir(b.pending)
        check(not [name for name in names if name.startswith(".")],
              "computer-b's Pending folder has no hidden leftovers", f"it holds {names}")
    check(not os.path.exists(os.path.join(destination, "Sync", a.name, "Pending")) or
          not os.listdir(os.path.join(destination, "Sync", a.name, "Pending")),
          "computer-a offered nothing to itself")

    listing = json.loads(b.quillory("pending", "--json"))
    check([(entry["fileName"], entry["bundleIdentifier"]) for entry in listing] ==
          [(app.file_name, app.identifier) for app in APPLICATIONS] and
          all(os.path.samefile(entry["path"], os.path.join(b.pending, entry["fileName"])) for entry in listing),
          "computer-b: quillory pending --json lists the three files with their bundle identifiers",
          json.dumps(listing))

    # On B, a change of the frontmost application applies the file of the application that is not running.
    b.touch()
    current = b.active_window()
    target = STUBBORN if current == int(b.windows[SKETCH.identifier].window_id, 16) else SKETCH
    b.bring_to_front(target)
    synced = f"🍫 Synced {NOTES.name}"
    wait_until(lambda: logged(b, synced), 15, f"computer-b logging {synced!r}")
    passed(f"computer-b logged {json.dumps(synced, ensure_ascii=False)} in its quoted form")
    check(read_bytes(b.preferences(NOTES)) == changed[NOTES.identifier],
          "computer-b: Notes' preferences now equal computer-a's")
    check((NOTES.name, "Application synced") in b.notifications(),
          "computer-b: a notification said \"Application synced\" for Fixture Notes", str(b.notifications()))
    check(sorted(os.listdir(b.pending)) == [SKETCH.file_name, STUBBORN.file_name],
          "computer-b: the files of the running Sketch and Stubborn still wait", str(os.listdir(b.pending)))
    check(read_bytes(b.preferences(SKETCH)) == original[SKETCH.identifier] and
          read_bytes(b.preferences(STUBBORN)) == original[STUBBORN.identifier],
          "computer-b: Sketch's and Stubborn's preferences are untouched while they run")

    last_badge = wait_until(lambda: b.badge_updates() and b.badge_updates()[-1][1] == 2 and b.badge_updates()[-1],
                            10, "computer-b's badge to count 2", interval=0.2)
    check(last_badge == ("application://com.quillory.Quillory.desktop", 2, True),
          "computer-b: its badge shows 2 once Notes' file has been applied", str(last_badge))

    # B is left alone: more than 10 s without input and the next 5-second check finds it idle.
    quit_sketch = (SKETCH.name, f"Quit {SKETCH.name}")
    wait_until(lambda: quit_sketch in b.notifications(), 40, "computer-b to turn idle and quit Sketch")
    passed(f"computer-b turned idle and quit Sketch {time.monotonic() - b.last_input:.0f} s after its last input")
    restarted = (SKETCH.name, f"{SKETCH.name} was updated and restarted")
    wait_until(lambda: restarted in b.notifications(), 20, "computer-b to restart Sketch")
    old_sketch = b.windows[SKETCH.identifier]
    check(old_sketch.process.wait(5) == 0, "computer-b: the first Sketch process ended at SIGTERM, status 0")
    sketch_executable = os.path.realpath(b.executable(SKETCH))
    relaunched = wait_until(lambda: [pid for pid in processes_running(sketch_executable) if pid != old_sketch.pid],
                            10, "a new process of computer-b's Sketch bundle")
    passed(f"computer-b: a new process of its Sketch bundle runs (host pid {relaunched[0]})")
    inner_pid = namespace_pid(relaunched[0])
    window = wait_until(lambda: b.window_of(inner_pid), 15, "the relaunched Sketch's window on computer-b's display")
    time.sleep(0.5)  # the window manager decides about focus as the window maps
    check(b.active_window() not in (None, window),
          "computer-b: the relaunched Sketch opened its window in the background, without taking the focus",
          f"active window {b.active_window()}, Sketch's {window}")
    sketch_notes = [body for summary, body in b.notifications() if summary == SKETCH.name]
    check(sketch_notes == [f"Quit {SKETCH.name}", f"{SKETCH.name} was updated and restarted"],
          "computer-b: Sketch's notifications came as Quit, then was updated and restarted", str(sketch_notes))
    check(read_bytes(b.preferences(SKETCH)) == changed[SKETCH.identifier],
          "computer-b: Sketch's preferences now equal computer-a's")

    # Stubborn ignored SIGTERM: its quit gave up after its wait, and nothing after it ran.
    time.sleep(2.0)
    stubborn = b.windows[STUBBORN.identifier]
    check(stubborn.process.poll() is None and stubborn.pid in processes_running(
        os.path.realpath(b.executable(STUBBORN))), "computer-b: Stubborn, which ignores SIGTERM, still runs")
    check(sorted(os.listdir(b.pending)) == [STUBBORN.file_name],
          "computer-b: only Stubborn's file still waits", str(os.listdir(b.pending)))
    check(read_bytes(b.preferences(STUBBORN)) == original[STUBBORN.identifier],
          "computer-b: Stubborn's preferences are untouched")
    check(not [note for note in b.notifications() if note[0] == STUBBORN.name],
          "computer-b: no Quit, Application synced or Restarted notification for Stubborn", str(b.notifications()))
    check(not logged(b, f"🍫 Synced {STUBBORN.name}"), "computer-b: no \"🍫 Synced\" line for Stubborn")
    last_badge = wait_until(lambda: b.badge_updates() and b.badge_updates()[-1][1] == 1 and b.badge_updates()[-1],
                            10, "computer-b's badge to count 1", interval=0.2)
    check(last_badge == ("application://com.quillory.Quillory.desktop", 1, True),
          "computer-b: the last badge update shows 1 for application://com.quillory.Quillory.desktop",
          str(last_badge))

    # A real GNUstep application on the same road: defaults written on A while EdenMath is in front, left
    # for Notes, and on B, where EdenMath runs, quit, moved into place, read by GNUstep's defaults tool and
    # started again once B is idle.
    for computer in computers:
        computer.touch()
    # A has been left alone while B quit Sketch: only an active computer offers its changes.
    wait_until(lambda: a.state() == "active", 15, "computer-a to be active again")
    a.bring_gnustep_to_front_and_wait_for_snapshot()
    a.defaults("write", GNUSTEP_DOMAIN, "QuilloryTheme", "dark")
    for computer in computers:
        computer.touch()
    a.bring_to_front(NOTES)
    added = "🍫 Added EdenMath to computer-b (pending)."
    wait_until(lambda: logged(a, added), 15, f"computer-a logging {added!r}")
    passed(f"computer-a logged {json.dumps(added, ensure_ascii=False)} after EdenMath left the front")
    check(sorted(os.listdir(b.pending)) == sorted([STUBBORN.file_name, "EdenMath.plist"]),
          "computer-b's Pending folder holds EdenMath.plist, the name GNUstep gives the domain's file",
          str(os.listdir(b.pending)))
    b.touch()  # B turns idle only from now on, with the file there
    check("dark" not in b.defaults("read", GNUSTEP_DOMAIN, "QuilloryTheme"),
          "computer-b: its defaults still say light while EdenMath runs")
    quit_gnustep = ("EdenMath", "Quit EdenMath")
    wait_until(lambda: quit_gnustep in b.notifications(), 40, "computer-b to turn idle and quit EdenMath")
    passed(f"computer-b turned idle and quit EdenMath {time.monotonic() - b.last_input:.0f} s after its last input")
    wait_until(lambda: ("EdenMath", "EdenMath was updated and restarted") in b.notifications(), 20,
               "computer-b to restart EdenMath")
    b.gnustep_process.wait(5)
    check(b_gnustep_pid not in processes_running(GNUSTEP_EXECUTABLE), "computer-b: the first EdenMath ended at SIGTERM")
    gnustep_notes = [body for summary, body in b.notifications() if summary == "EdenMath"]
    check(gnustep_notes == ["Quit EdenMath", "EdenMath was updated and restarted"],
          "computer-b: EdenMath's notifications came as Quit, then was updated and restarted", str(gnustep_notes))
    read = b.defaults("read", GNUSTEP_DOMAIN, "QuilloryTheme")
    check("dark" in read, "computer-b: GNUstep's defaults read EdenMath QuilloryTheme now says dark", read)
    relaunched = wait_until(lambda: [pid for pid in processes_running(GNUSTEP_EXECUTABLE)
                                     if pid != b_gnustep_pid and b.runs_inside(pid)], 10,
                            "a new EdenMath process on computer-b")
    passed(f"computer-b: EdenMath runs again (host pid {relaunched[0]})")
    check(sorted(os.listdir(b.pending)) == [STUBBORN.file_name], "computer-b: only Stubborn's file still waits",
          str(os.listdir(b.pending)))

    desktop_applications_travel(a, b, [STUBBORN.file_name])
    merge_after_apart(a, b, [STUBBORN.file_name])

    # A second start of the program opens the running one's window, which shows both computers for Notes.
    status, output = b.start_program_again()
    check(status == 0, f"{b.name}: a second start of the program ended with status 0", f"status {status}: {output}")
    wait_until(b.program_windows, 15, f"the program's window on {b.display}")
    passed(f"{b.name}: the running program opened its main window")
    cards = {card["name"]: card["description"] for card in b.drive("computers", NOTES.name, NOTES.identifier)["cards"]}
    check(sorted(cards) == [a.name, b.name], f"{b.name}: the detail pane of Notes shows the cards {a.name} and "
          f"{b.name}", json.dumps(cards))
    for computer in computers:
        check(re.fullmatch(r"(Active|Idle), synced", cards[computer.name]),
              f"{b.name}: the card of {computer.name} says {cards[computer.name]!r}", json.dumps(cards))

    for computer in computers:
        status = computer.stop_engine()
        check(status == 0, f"{computer.name}: {computer.what_runs} stopped at SIGTERM with status 0",
              f"status {status}; stderr:\n{tail(computer.engine_err, 30)}")
        with open(computer.record, "rb") as file:
            state = plistlib.load(file).get("state")
        check(state == "Turned off", f"{computer.name}: its record says \"Turned off\"", f"state {state!r}")


def main():
    binary = os.environ.get("QUILLORY_BINARY")
    fixture_window = os.environ.get("QUILLORY_FIXTURE_WINDOW")
    if not binary or not fixture_window:
        print("QUILLORY_BINARY and QUILLORY_FIXTURE_WINDOW must name the built quillory and "
              "quillory_fixture_window", file=sys.stderr)
        return 1
    tools = {"Xvfb": "xvfb", "openbox": "openbox", "xdotool": "xdotool", "xprop": "x11-utils",
             "dbus-daemon": "dbus-daemon", "dbus-monitor": "dbus", "unshare": "util-linux",
             "nsenter": "util-linux"}
    tools.update({"defaults": "gnustep-base-runtime", GNUSTEP_EXECUTABLE: "edenmath.app",
                  ACCESSIBILITY_BUS_LAUNCHER: "at-spi2-core"})
    tools.update({GNOME_APPLICATION.executable: "gnome-text-editor", KDE_APPLICATION.executable: "kcalc",
                  "gsettings": "libglib2.0-bin", "/usr/libexec/dconf-service": "dconf-service", "xwd": "x11-apps"})
    missing = [f"{tool} (Debian package {package})" for tool, package in tools.items() if not shutil.which(tool)]
    if subprocess.run([SYSTEM_PYTHON, "-c", "import pyatspi"], capture_output=True).returncode != 0:
        missing.append(f"pyatspi for {SYSTEM_PYTHON} (Debian package python3-pyatspi)")
    if missing:
        print("missing: " + ", ".join(missing), file=sys.stderr)
        return 1
    base = tempfile.gettempdir()
    if any(word in base.lower() for word in DISCOVERY_FILTER_WORDS):
        base = "/tmp"
    root = tempfile.mkdtemp(prefix="quillory-e2e-", dir=base)
    while any(word in root.lower() for word in DISCOVERY_FILTER_WORDS):
        os.rmdir(root)
        root = tempfile.mkdtemp(prefix="quillory-e2e-", dir=base)
    try:
        run(binary, fixture_window, root)
    except Skip as reason:
        print(f"SKIP: {reason}", flush=True)
        shutil.rmtree(root, ignore_errors=True)
        return SKIP
    except Failure as failure:
        print(f"[{elapsed()}] FAILED: {failure}\n(the files are kept in {root})", flush=True)
        return 1
    except Exception:
        traceback.print_exc()
        print(f"[{elapsed()}] FAILED with the error above\n(the files are kept in {root})", flush=True)
        return 1
    shutil.rmtree(root, ignore_errors=True)
    print(f"[{elapsed()}] the road of one change holds between two computers", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
