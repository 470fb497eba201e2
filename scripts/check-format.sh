#!/usr/bin/env bash
# Fails when a tracked C/C++ file is not formatted by the repository's .clang-format. The version is pinned:
# another clang-format formats some constructs differently, and the check must give every machine one answer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
formatter=clang-format-14
command -v "$formatter" >/dev/null || { echo "check-format: $formatter not found (Debian package clang-format)"; exit 1; }
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h' '*.c')
unformatted=()
for file in "${files[@]}"; do
    "$formatter" --style=file --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done
if [ ${#unformatted[@]} -gt 0 ]; then
    printf 'check-format: not formatted by .clang-format (%d of %d files):\n' "${#unformatted[@]}" "${#files[@]}"
    printf '  %s\n' "${unformatted[@]}"
    echo "Run: $formatter -i <file>"
    exit 1
fi
echo "check-format: ${#files[@]} files formatted"
