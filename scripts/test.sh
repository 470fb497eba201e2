#!/usr/bin/env bash
# Builds everything (incrementally, warnings as errors, AddressSanitizer + UBSan) and runs every test,
# installs into a staging folder and validates the desktop file and the AppStream metainfo there, runs the
# property-list fuzzer for a bounded time, then the formatting check (QUILLORY_SKIP_FORMAT_CHECK=1
# leaves it out).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc)

build="$root/build/test"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DQUILLORY_WERROR=ON -DQUILLORY_SANITIZE=ON
cmake --build "$build" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$jobs"

# What `cmake --install` puts in place, checked by the desktop's own validators (offline: no screenshots or
# addresses are fetched). They fail on errors and, AppStream's --strict, on warnings.
stage="$build/stage"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix /usr >/dev/null
echo "Installed into $stage:"
(cd "$stage" && find . -type f | sort | sed 's|^\./|  /|')
desktop-file-validate "$stage/usr/share/applications/com.quillory.Quillory.desktop"
echo "desktop-file-validate: com.quillory.Quillory.desktop has no errors or warnings"
appstreamcli validate --no-net --strict "$stage/usr/share/metainfo/com.quillory.Quillory.metainfo.xml"
appstreamcli validate-tree --no-net --strict "$stage/usr"
warnings=$(groff -man -Tutf8 -ww -z "$stage/usr/share/man/man1/quillory.1" 2>&1)
[ -z "$warnings" ] || { echo "quillory.1: $warnings"; exit 1; }

fuzz="$root/build/fuzz"
[ -f "$fuzz/build.ninja" ] || cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DQUILLORY_WERROR=ON -DQUILLORY_BUILD_FUZZ=ON \
    -DQUILLORY_BUILD_TESTS=OFF -DQUILLORY_BUILD_BENCH=OFF
cmake --build "$fuzz" -j "$jobs" --target fuzz_property_list_reader
"$root/fuzz/run.sh" "$fuzz/fuzz/fuzz_property_list_reader" "${QUILLORY_FUZZ_SECONDS:-30}"

if [ "${QUILLORY_SKIP_FORMAT_CHECK:-}" = 1 ]; then
    echo "Formatting check skipped (QUILLORY_SKIP_FORMAT_CHECK=1)"
else
    "$root/scripts/check-format.sh"
fi
