#!/usr/bin/env bash
# Builds Quillory (incrementally) and starts it. Arguments go to the program; without any it lists the catalogue.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build="$root/build/release"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLORY_BUILD_TESTS=OFF -DQUILLORY_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target quillory
if [ $# -eq 0 ]; then set -- list; fi
exec "$build/quillory" "$@"
