#!/usr/bin/env python3
"""Proves that the layers are enforced by the compiler, not only by habit.

For every layer, a probe file compiled with that layer's own command line (from the build's
compile_commands.json) includes one header of every other layer: a header the layer may use must compile,
one of a higher or sideways layer must fail with "No such file or directory". Every include written in the
layer's own files must name a layer it may use, so that a header seen only by higher layers cannot reach
upwards either. System headers of POSIX and Linux appear in the core only in its named POSIX/Linux part.

Usage: check-layers.py BUILD_DIR
"""
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")

# What each layer may include besides itself, bottom to top.
MAY_INCLUDE = {
    "plist": [],
    "core/platform": ["plist"],
    "core/models": ["plist", "core/platform"],
    "core/controllers": ["plist", "core/platform", "core/models"],
    "platform/linux": ["plist", "core/platform"],
    "gui/views": ["plist", "core/platform"],
    "gui/features": ["plist", "core/platform", "core/models", "core/controllers", "gui/views"],
    "app/composition": ["plist", "core/platform", "core/models", "core/controllers", "platform/linux"],
    "app/gui": ["plist", "core/platform", "core/models", "core/controllers", "gui/views", "gui/features",
                "app/composition"],
    "app/cli": ["plist", "core/platform", "core/models", "core/controllers", "app/composition"],
}

# The core's POSIX/Linux part: the only files of the core that make system calls of their own. Everything
# else in the core reaches the system through them, through Qt or through the standard library.
CORE_POSIX_PART = {
    "core/platform/ChildProcess.cpp",
    "core/platform/ConfinedFolder.cpp",
    "core/platform/FileDescriptor.cpp",
    "core/platform/FileSystem.cpp",
    "core/platform/Log.cpp",
}
SYSTEM_HEADER = re.compile(r'#\s*include\s*<(unistd\.h|fcntl\.h|dirent\.h|spawn\.h|poll\.h|signal\.h|'
                           r'sys/[^>]+|linux/[^>]+)>')
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def layer_files(layer):
    for folder, _, names in os.walk(os.path.join(SRC, layer)):
        for name in sorted(names):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(folder, name)


def layer_of(include):
    for layer in MAY_INCLUDE:
        if include.startswith(layer + "/"):
            return layer
    return None


def probe_command(entry, probe):
    """The layer's own compile command, for the probe and for syntax only."""
    words = shlex.split(entry["command"])
    if os.path.basename(words[0]) == "ccache":
        words = words[1:]
    command, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif word in ("-c", "-MD", "-MMD") or word == entry["file"]:
            pass
        else:
            command.append(word)
    return command + ["-fsyntax-only", probe]


def main():
    build = sys.argv[1]
    with open(os.path.join(build, "compile_commands.json")) as file:
        entries = json.load(file)
    problems = []

    # Includes written in the layers' own files.
    for layer, allowed in MAY_INCLUDE.items():
        for path in layer_files(layer):
            with open(path, encoding="utf-8") as file:
                text = file.read()
            for include in QUOTED_INCLUDE.findall(text):
                reached = layer_of(include)
                if reached and reached != layer and reached not in allowed:
                    problems.append(f"{os.path.relpath(path, ROOT)} includes {include} ({reached}), "
                                    f"which {layer} may not use")
            relative = os.path.relpath(path, SRC)
            if layer.startswith("core/") and relative not in CORE_POSIX_PART:
                for header in SYSTEM_HEADER.findall(text):
                    problems.append(f"{os.path.relpath(path, ROOT)} includes <{header}> outside the core's "
                                    f"POSIX/Linux part")

    # The compiler's view: one probe per layer and header.
    probes = []
    scratch = tempfile.mkdtemp(prefix="quillory-layers-")
    for layer, allowed in MAY_INCLUDE.items():
        entry = next((e for e in sorted(entries, key=lambda e: e["file"])
                      if e["file"].startswith(os.path.join(SRC, layer) + "/") and e["file"].endswith(".cpp")),
                     None)
        if entry is None:
            problems.append(f"{layer}: no compile command in {build}")
            continue
        for other in MAY_INCLUDE:
            if other == layer:
                continue
            header = next(path for path in layer_files(other) if path.endswith(".h"))
            include = os.path.relpath(header, SRC)
            probe = os.path.join(scratch, f"{layer.replace('/', '_')}--{other.replace('/', '_')}.cpp")
            with open(probe, "w") as file:
                file.write(f'#include "{include}"\n')
            probes.append((layer, include, other in allowed, entry["directory"], probe_command(entry, probe)))

    def run(probe):
        layer, include, allowed, directory, command = probe
        result = subprocess.run(command, cwd=directory, capture_output=True, text=True)
        if allowed and result.returncode != 0:
            return f"{layer} may include {include}, but it does not compile:\n{result.stderr}"
        if not allowed:
            if result.returncode == 0:
                return f"{layer} includes {include} and compiles: the layer can reach it"
            if f"{include}: No such file or directory" not in result.stderr:
                return f"{layer} including {include} fails, but not for want of the header:\n{result.stderr}"
        return None

    workers = max(1, min(4, os.cpu_count() or 1))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        problems += [problem for problem in pool.map(run, probes) if problem]
    for probe in probes:
        os.remove(probe[4][-1])
    os.rmdir(scratch)

    refused = sum(1 for probe in probes if not probe[2])
    if problems:
        print("\n".join(problems))
        print(f"check-layers: {len(problems)} problem(s)")
        return 1
    print(f"check-layers: {len(MAY_INCLUDE)} layers; {len(probes) - refused} allowed includes compile, "
          f"{refused} higher or sideways includes fail to compile")
    return 0


if __name__ == "__main__":
    sys.exit(main())
