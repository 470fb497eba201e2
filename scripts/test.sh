#!/usr/bin/env bash
# Builds everything (incrementally, warnings as errors, AddressSanitizer + UBSan) and runs every test,
# then the property-list fuzzer for a bounded time, then the formatting check (QUILLORY_SKIP_FORMAT_CHECK=1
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
