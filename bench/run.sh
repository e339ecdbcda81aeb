#!/usr/bin/env bash
# The whole-process comparison in one command: configures and builds the bench preset, writes the
# corpus from this machine's files and runs bench/compare.py, which prints the table and writes
# it as Markdown to build/bench/compare.md. Options are passed on to compare.py (--runs N,
# --check-only, --no-callgrind, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench
exec python3 bench/compare.py --build build/bench --markdown build/bench/compare.md "$@"
