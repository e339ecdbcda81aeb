#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: packs a sample file with yalpack,
# restores it and shows that the two are equal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native --target yalpack

yalpack=build/native/bin/yalpack
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp tests/data/golden/numbers.txt "$work/numbers.txt"
"$yalpack" pack "$work/numbers.txt" "$work/numbers.inf"
"$yalpack" unpack "$work/numbers.inf" "$work/restored.txt"
cmp "$work/numbers.txt" "$work/restored.txt"
printf 'packed numbers.txt: %s bytes -> %s bytes, restored byte for byte\n' \
    "$(wc -c <"$work/numbers.txt")" "$(wc -c <"$work/numbers.inf")"
