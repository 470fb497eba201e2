#!/usr/bin/env bash
# Builds Quillory (incrementally) and starts it: the status-bar program, or with arguments a subcommand
# (./scripts/start.sh list).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/release"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLORY_BUILD_TESTS=OFF -DQUILLORY_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target quillory
exec "$build/quillory" "$@"
