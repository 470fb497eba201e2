#!/usr/bin/env bash
# The screenshot tour: the main window on the real controllers, over generated homes and destinations, in light
# and dark, each under a virtual X server of its own, and the alert of "Grant access". Writes
# <scenario>-<light|dark>.png into the folder given (default build/screenshots), and the same at twice the scale
# as <scenario>-<light|dark>@2x.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
out=$(mkdir -p "${1:-$root/build/screenshots}" && cd "${1:-$root/build/screenshots}" && pwd)

build="$root/build/release"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DQUILLORY_BUILD_TESTS=OFF -DQUILLORY_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target quillory_main_window_demo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for scenario in empty one-computer three-computers full-disk-access long-path no-result no-applications \
    missing-destination full-disk-access-alert preferences desktop-applications history history-compare \
    history-undo history-restore-from-computer; do
    for look in light dark; do
      for scale in 1 2; do
        suffix=
        [ "$scale" = 2 ] && suffix=@2x
        flags=()
        [ "$look" = dark ] && flags+=(--dark)
        # The desktop's own applications: the dark palette comes while the window is shown, as a desktop
        # switches it.
        [ "$look" = dark ] && [ "$scenario" = desktop-applications ] && flags=(--dark-later)
        shown=$scenario
        if [ "$scenario" = full-disk-access-alert ]; then
            shown=full-disk-access
            flags+=(--alert)
        fi
        if [ "$scenario" = preferences ]; then
            shown=one-computer
            flags+=(--preferences)
        fi
        # The History row with three kept versions, switched to dark while it shows; then each dialog it opens.
        case "$scenario" in
        history)
            shown=three-computers
            [ "$look" = dark ] && flags=(--dark-later)
            flags+=(--history) ;;
        history-compare) shown=three-computers; flags+=(--history --history-dialog compare) ;;
        history-undo) shown=three-computers; flags+=(--history --history-dialog undo) ;;
        history-restore-from-computer) shown=three-computers; flags+=(--history --history-dialog computer) ;;
        esac
        # A private session bus keeps the program's notifications and badge away from the user's desktop.
        if ! QT_SCALE_FACTOR=$scale dbus-run-session -- xvfb-run -a -s "-screen 0 2560x1600x24" \
            "$build/demo/quillory_main_window_demo" --root "$work/$scenario-$look$suffix" --scenario "$shown" \
            "${flags[@]}" --screenshot "$out/$scenario-$look$suffix.png" >"$work/log" 2>&1; then
            cat "$work/log" >&2
            exit 1
        fi
        echo "$out/$scenario-$look$suffix.png"
      done
    done
done
