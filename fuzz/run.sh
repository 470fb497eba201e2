#!/usr/bin/env bash
# Runs the property-list fuzzer for a bounded time on a fresh copy of the corpus and fails on any finding.
# Usage: fuzz/run.sh <fuzz_property_list_reader binary> <seconds>
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 <fuzzer binary> <seconds>" >&2
    exit 2
fi
binary=$(realpath "$1")
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
seeds="$here/../tests/data/plist-corpus"

work=$(mktemp -d "${TMPDIR:-/tmp}/plist-fuzz.XXXXXX")
mkdir "$work/corpus" "$work/artifacts"
# Flattened: libFuzzer takes the files of the folder itself; the names are unique across sub-folders.
find "$seeds" -type f ! -name README.md -exec cp {} "$work/corpus/" \;
chmod -R u+w "$work/corpus"
seed_count=$(find "$work/corpus" -type f | wc -l)

status=0
"$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -dict="$here/plist.dict" \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" >"$work/log" 2>&1 || status=$?

runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' || echo '?')
coverage=$(grep -o 'cov: [0-9]*' "$work/log" | tail -1 | grep -o '[0-9]*' || echo '?')
corpus_count=$(find "$work/corpus" -type f | wc -l)
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$work/artifacts")" ]; then
    tail -n 60 "$work/log" >&2
    echo "fuzz_property_list_reader: FAILED (exit $status) after $runs runs; findings and log kept in $work" >&2
    exit 1
fi
echo "fuzz_property_list_reader: OK, $runs runs in ${seconds}s, coverage $coverage, corpus $seed_count -> $corpus_count inputs"
rm -rf "$work"
