#!/usr/bin/env bash
# Installs what is missing, checks the formatting of the C++ sources and the layers' includes,
# runs the benchmark scripts' tests, builds every preset and runs every test: the native build,
# the Windows build under Wine, a pass under AddressSanitizer and UndefinedBehaviorSanitizer,
# and a short run of each fuzzer. Stops at the first failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

step() { printf '\n=== %s\n' "$*"; }
fuzz_seconds=${YAL_FUZZ_SECONDS:-30}

step "formatting of the tracked C++ sources (.clang-format)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

step "the layers: each includes only from those below it"
scripts/check-layers.sh

step "tests of the benchmark scripts"
PYTHONDONTWRITEBYTECODE=1 python3 -m unittest discover -s bench -p '*_test.py'

step "native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native
ctest --preset native

step "Windows build, tests under Wine on a virtual display"
cmake --preset windows >/dev/null
cmake --build --preset windows
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --preset windows

step "sanitizers"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize -LE long

step "fuzzing, ${fuzz_seconds} s per target"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target unpack_fuzz round_trip_fuzz threads_fuzz
for target in unpack round_trip threads; do
    work=build/fuzz/corpus/$target
    mkdir -p "$work" build/fuzz/artifacts
    build/fuzz/fuzz/${target}_fuzz -max_total_time="$fuzz_seconds" -rss_limit_mb=2048 \
        -artifact_prefix=build/fuzz/artifacts/ -print_final_stats=1 "$work" "fuzz/corpus/$target" \
        2>build/fuzz/$target.log || { tail -40 build/fuzz/$target.log; exit 1; }
    grep -E "^stat::number_of_executed_units|^Done" build/fuzz/$target.log || true
done

step "all tests passed"
