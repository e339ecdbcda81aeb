#!/usr/bin/env bash
# The whole-process comparison in one command: configures and builds the bench preset, writes the
# corpus from this machine's files and runs bench/compare.py, which prints the table and writes
# it as Markdown to build/bench/compare.md (build/bench/compare-windows.md with --windows).
# Options are passed on to compare.py (--runs N, --busy N, --windows, --check-only,
# --no-callgrind, ...); --windows also builds the Windows preset, whose yalpack.exe it times.
set -euo pipefail
cd "$(dirname "$0")/.."
markdown=build/bench/compare.md
for arg in "$@"; do
    if [ "$arg" = --windows ]; then
        markdown=build/bench/compare-windows.md
        cmake --preset windows >/dev/null
        cmake --build --preset windows --target yalpack
    fi
done
cmake --preset bench >/dev/null
cmake --build --preset bench
exec python3 bench/compare.py --build build/bench --markdown "$markdown" "$@"
