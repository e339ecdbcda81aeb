#!/usr/bin/env bash
# install_test.sh BUILD_DIR native|windows: installs the build into a scratch prefix and makes
# its package, and checks that each holds what a user gets.
set -u
build=$1
kind=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"
(cd "$build" && cpack -B "$work/packages" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"

if [ "$kind" = native ]; then
    [ -x "$work/prefix/bin/yalpack" ] || fail "no bin/yalpack"
    [ "$("$work/prefix/bin/yalpack" --version)" = "yalpack 1.0.0" ] || fail "the installed yalpack does not run"
    man -l "$work/prefix/share/man/man1/yalpack.1" 2>/dev/null | grep -q "yalpack pack INSTALL.EXE SETUP.BIN" ||
        fail "no man page with its examples"
    deb=$(ls "$work"/packages/*.deb 2>/dev/null | head -1)
    [ -n "$deb" ] || fail "no .deb made"
    contents=$(dpkg-deb -c "$deb")
    for file in ./usr/bin/yalpack ./usr/share/man/man1/yalpack.1; do
        grep -q " $file\$" <<<"$contents" || fail "the .deb lacks $file"
    done
    dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the .deb names no dependencies"
else
    for file in zanfold.exe vantrel.exe yalpack.exe README.md; do
        [ -f "$work/prefix/$file" ] || fail "the install lacks $file"
    done
    zip=$(ls "$work"/packages/*.zip 2>/dev/null | head -1)
    [ -n "$zip" ] || fail "no .zip made"
    listing=$(unzip -Z1 "$zip")
    for file in zanfold.exe vantrel.exe yalpack.exe README.md; do
        grep -q "/$file\$" <<<"$listing" || fail "the .zip lacks $file"
    done
    [ "$(wc -l <<<"$listing")" = 4 ] || fail "the .zip holds more than the programs and README: $listing"
fi
[ $failures = 0 ] && echo "install and package checks passed"
exit $failures
