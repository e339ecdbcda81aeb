#!/usr/bin/env bash
# wine_prefix_test.sh: a prefix that was made before Wine's 32-bit half was installed (made and
# marked ready, with no drive_c/windows/syswow64) is made anew by scripts/wine-prefix, since
# every program fails in it once the 32-bit Wine is there. Skipped (77) without the 32-bit Wine.
set -u
source=$(cd "$(dirname "$0")/.." && pwd)
[ -x /usr/lib/wine/wine ] || [ -d /usr/lib/i386-linux-gnu/wine/i386-windows ] || exit 77
work=$(mktemp -d)
prefix=$work/prefix
trap 'WINEPREFIX=$prefix wineserver -k 2>/dev/null; rm -rf "$work"' EXIT

# What such a prefix looks like to the script: ready, a 64-bit system folder, no 32-bit one.
mkdir -p "$prefix/drive_c/windows/system32"
touch "$prefix/.yal-ready-3" "$prefix/left-from-before"

"$source/scripts/wine-prefix" app "$prefix" 2>"$work/said" || { cat "$work/said"; exit 1; }
failures=0
[ -d "$prefix/drive_c/windows/syswow64" ] || { echo "FAIL: the prefix still has no syswow64"; failures=1; }
[ ! -e "$prefix/left-from-before" ] || { echo "FAIL: the old prefix was kept"; failures=1; }
grep -q "no 32-bit half" "$work/said" || { echo "FAIL: it did not say why it made the prefix anew"; failures=1; }
# A 32-bit program runs in it: Wine's own 32-bit cmd.
WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" \
    wine 'C:\windows\syswow64\cmd.exe' /c exit 0 >/dev/null 2>&1 ||
    { echo "FAIL: a 32-bit program does not run in it"; failures=1; }

# A ready prefix that has its 32-bit half is kept as it is.
touch "$prefix/kept"
"$source/scripts/wine-prefix" app "$prefix" || failures=1
[ -e "$prefix/kept" ] || { echo "FAIL: a whole prefix was made anew"; failures=1; }
[ $failures = 0 ] && echo "wine prefix checks passed"
exit $failures
