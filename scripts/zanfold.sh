#!/usr/bin/env bash
# zanfold.sh [--screenshot FILE]
#   Starts Zanfold under Wine in a folder of sample text files (build/demo), on the display in
#   DISPLAY. With --screenshot, or when there is no display, it starts it on a virtual display
#   instead, saves a picture of its window to FILE (default build/zanfold.png) and ends it.
# Expects the windows preset to be built (scripts/run.sh does that).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

screenshot=""
if [ "${1:-}" = "--screenshot" ]; then
    screenshot=${2:-build/zanfold.png}
elif [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
    echo "no display: starting Zanfold on a virtual one for a screenshot"
    screenshot=build/zanfold.png
fi

program=$root/build/windows/bin/zanfold.exe
[ -f "$program" ] || { echo "zanfold.sh: $program is not built" >&2; exit 1; }

# A few files to pack, and a folder for the packed ones.
demo=$root/build/demo
mkdir -p "$demo/packed"
cp README.md "$demo/README.TXT"
cp doc/format.md "$demo/FORMAT.TXT"
cp tests/data/golden/numbers.txt "$demo/NUMBERS.TXT" 2>/dev/null || true

export WINEPREFIX=$root/build/windows/wineprefix-app WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=" WINEARCH=win64

if [ -z "$screenshot" ]; then
    scripts/wine-prefix app "$WINEPREFIX"
    cd "$demo"
    wine "$program"
    exit 0
fi

case $screenshot in /*) ;; *) screenshot=$root/$screenshot ;; esac
mkdir -p "$(dirname "$screenshot")"
# The picture is taken on a display of its own; the window is found by its title. Wine's
# desktop process belongs to the display its server first saw, so the server starts here.
WINEPREFIX_SETUP=$root/scripts/wine-prefix \
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    set -eu
    wineserver -k 2>/dev/null || true
    "$WINEPREFIX_SETUP" app "$WINEPREFIX"
    cd "$1"
    wine "$2" >/dev/null 2>&1 &
    for _ in $(seq 100); do
        id=$(xwininfo -root -tree 2>/dev/null | awk "/\"YAL Zanfold - V1.00\"/ {print \$1; exit}")
        [ -n "$id" ] && break
        sleep 0.2
    done
    [ -n "$id" ] || { echo "zanfold.sh: the window did not appear" >&2; exit 1; }
    sleep 1
    import -window "$id" "$3"
    wineserver -k
' zanfold "$demo" "$program" "$screenshot"
echo "screenshot of the window: $screenshot"
