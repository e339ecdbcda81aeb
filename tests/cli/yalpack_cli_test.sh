#!/bin/sh
# Runs the yalpack program as a user does: yalpack_cli_test.sh [EMULATOR...] YALPACK
# Under Wine the emulator is the wine-run script and its prefix.
set -u
[ $# -ge 1 ] || { echo "usage: $0 [EMULATOR...] YALPACK" >&2; exit 2; }
eval "yalpack=\${$#}"
if [ $# -gt 1 ]; then
    emulator=""
    i=0
    for a in "$@"; do
        i=$((i + 1))
        [ $i -lt $# ] && emulator="$emulator \"$a\""
    done
else
    emulator=""
fi
yal() { eval "$emulator \"\$yalpack\" \"\$@\""; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect STATUS STDERR-TEXT COMMAND...: runs yalpack, compares exit status and stderr.
expect() {
    want_status=$1
    want_err=$2
    shift 2
    yal "$@" >out.txt 2>err.txt
    status=$?
    err=$(tr -d '\r' <err.txt)
    [ "$status" = "$want_status" ] || fail "yalpack $*: exit $status, expected $want_status ($err)"
    [ "$err" = "$want_err" ] || fail "yalpack $*: stderr '$err', expected '$want_err'"
}

printf 'hello, hello, hello!' >hello.txt
expect 0 "" pack hello.txt hello.inf
[ "$(od -An -tx1 -j21 hello.inf | tr -d ' \n')" = "bf68656c6c6f2cedfa2100" ] ||
    fail "packed body of hello.txt: $(od -An -tx1 hello.inf)"
expect 0 "" unpack hello.inf restored.txt
cmp -s hello.txt restored.txt || fail "restored.txt differs from hello.txt"

# Failures name the path at fault and exit with 1.
expect 1 "yalpack: missing.txt: File not found" pack missing.txt out.inf
expect 1 "yalpack: hello.txt: Invalid format" unpack hello.txt out.bin
[ -e out.bin ] && fail "a failed unpack left its output"
expect 1 "yalpack: hello.txt: Source and destination cannot be the same" pack hello.txt ./hello.txt
cmp -s hello.txt restored.txt || fail "packing a file onto itself changed it"
mkdir adir
expect 1 "yalpack: adir: File or directory access denied" pack hello.txt adir
expect 1 "yalpack: nodir/x.inf: Path not found" pack hello.txt nodir/x.inf

# Usage errors exit with 2.
yal >/dev/null 2>&1; [ $? = 2 ] || fail "no arguments: exit status not 2"
yal frobnicate a b >/dev/null 2>&1; [ $? = 2 ] || fail "unknown command: exit status not 2"

[ $failures = 0 ] && echo "all yalpack checks passed"
exit $failures
