#!/usr/bin/env bash
# install_test.sh BUILD_DIR native|windows: installs the build into a scratch prefix and makes
# its package, and checks that each holds what a user gets.
set -u
build=$1
kind=$2
source=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 || fail "cmake --install: $(cat "$work/install.log")"
(cd "$build" && cpack -B "$work/packages" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"

# The licence's own words, from its first sentence to its end, the same in every copy.
license_terms() { sed -n '/^Permission is hereby granted/,$p'; }
license_terms <"$source/LICENSE" >"$work/terms"
if ! grep -q "^MIT License" "$source/LICENSE" || [ ! -s "$work/terms" ]; then fail "no MIT licence in LICENSE"; fi

# A text for Windows: every line ends in CRLF (a LF alone shows as one long line in older
# Notepads), and it holds nothing but printable ASCII.
check_crlf_ascii() {
    local name=$1 file=$2
    [ -s "$file" ] || { fail "$name is empty or missing"; return; }
    grep -q $'[^\r]$\|^$' "$file" && fail "$name has a line without CRLF: $(grep -n -m1 $'[^\r]$\|^$' "$file")"
    [ "$(tail -c 2 "$file" | od -An -c | tr -d ' ')" = '\r\n' ] || fail "$name does not end in CRLF"
    LC_ALL=C grep -q $'[^\t\r -~]' "$file" && fail "$name is not plain ASCII: $(LC_ALL=C grep -n -m1 $'[^\t\r -~]' "$file")"
}

if [ "$kind" = native ]; then
    [ -x "$work/prefix/bin/yalpack" ] || fail "no bin/yalpack"
    [ "$("$work/prefix/bin/yalpack" --version)" = "yalpack 1.0.0" ] || fail "the installed yalpack does not run"
    man -l "$work/prefix/share/man/man1/yalpack.1" 2>/dev/null | grep -q "yalpack pack INSTALL.EXE SETUP.BIN" ||
        fail "no man page with its examples"
    [ -f "$work/prefix/share/doc/yalpack/copyright" ] || fail "the install lacks share/doc/yalpack/copyright"
    debs=("$work"/packages/*.deb)
    deb=${debs[0]}
    [ -f "$deb" ] || fail "no .deb made"
    contents=$(dpkg-deb -c "$deb")
    for file in ./usr/bin/yalpack ./usr/share/man/man1/yalpack.1 ./usr/share/doc/yalpack/copyright; do
        grep -q " $file\$" <<<"$contents" || fail "the .deb lacks $file"
    done
    dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the .deb names no dependencies"

    # Debian's machine-readable form: its header, the licence named, and the licence's text
    # as a field's continuation lines (each indented by a space, " ." for an empty line).
    copyright="$work/copyright"
    dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/yalpack/copyright >"$copyright" 2>/dev/null
    head -1 "$copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
        fail "the copyright file is not in Debian's machine-readable form"
    grep -q '^Copyright: 2026 The yal developers$' "$copyright" || fail "the copyright file names no holder"
    grep -q '^License: Expat$' "$copyright" || fail "the copyright file names no MIT (Expat) licence"
    sed -n '/^License: Expat$/,/^$/{/^ /p}' "$copyright" | sed 's/^ //; s/^\.$//' |
        license_terms | cmp -s - "$work/terms" || fail "the copyright file lacks the licence's text"
else
    # What the zip holds and nothing else: the programs and the texts for their users.
    expected=$(printf '%s\n' zanfold.exe vantrel.exe yalpack.exe README.txt LICENSE.txt doc/format.md | sort)
    for file in $expected; do
        [ -f "$work/prefix/$file" ] || fail "the install lacks $file"
    done
    zips=("$work"/packages/*.zip)
    zip=${zips[0]}
    [ -f "$zip" ] || fail "no .zip made"
    listing=$(unzip -Z1 "$zip" | grep -v '/$')
    top=$(head -1 <<<"$listing" | cut -d/ -f1)
    held=$(cut -d/ -f2- <<<"$listing" | sort)
    [ "$held" = "$expected" ] || fail "the .zip holds $(tr '\n' ' ' <<<"$held")not $(tr '\n' ' ' <<<"$expected")"

    unzip -p "$zip" "$top/README.txt" >"$work/README.txt" 2>/dev/null
    check_crlf_ascii README.txt "$work/README.txt"
    # Plain text: Notepad shows Markdown's marks as they are.
    grep -n -m1 '`\|^#\||\|^---' "$work/README.txt" && fail "README.txt holds Markdown"
    grep -q '@' "$work/README.txt" && fail "README.txt holds an unfilled @VARIABLE@"
    for text in zanfold.exe vantrel.exe yalpack.exe "Windows 7" "copy vantrel.exe SETUP.EXE" \
        "Copy-Item vantrel.exe SETUP.EXE" ".\\yalpack.exe pack INSTALL.EXE SETUP.BIN" LICENSE.txt; do
        grep -qF "$text" "$work/README.txt" || fail "README.txt does not mention $text"
    done

    unzip -p "$zip" "$top/LICENSE.txt" >"$work/LICENSE.txt" 2>/dev/null
    check_crlf_ascii LICENSE.txt "$work/LICENSE.txt"
    tr -d '\r' <"$work/LICENSE.txt" | license_terms | cmp -s - "$work/terms" || fail "LICENSE.txt lacks the MIT licence's text"
    tr -d '\r' <"$work/LICENSE.txt" | grep -q "^Copyright (c) 2026 The yal developers$" || fail "LICENSE.txt names no holder"

    unzip -p "$zip" "$top/doc/format.md" 2>/dev/null | cmp -s - "$source/doc/format.md" || fail "the .zip's doc/format.md is not the source's"

    # The processor of each program, from its PE header: the launcher is 32-bit x86, which
    # every Windows that runs installers runs (32-bit, x64, ARM64); the other two are x64.
    pe_machine() {
        local at
        at=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
        [ -n "$at" ] && od -An -tx2 -j$((at + 4)) -N2 "$1" | tr -d ' '
    }
    for program in vantrel.exe:014c zanfold.exe:8664 yalpack.exe:8664; do
        name=${program%%:*}
        unzip -p "$zip" "$top/$name" >"$work/$name" 2>/dev/null
        machine=$(pe_machine "$work/$name")
        [ "$machine" = "${program#*:}" ] || fail "the .zip's $name is for machine ${machine:-none}, not ${program#*:}"
    done

    # Every installer carries the launcher: no more than a self-extractor stub, as the zip
    # ships it (stripped by CPack).
    launcher_size=$(wc -c <"$work/vantrel.exe")
    if [ "$launcher_size" -eq 0 ] || [ "$launcher_size" -gt 65536 ]; then
        fail "the .zip's vantrel.exe is $launcher_size bytes, more than 65536"
    fi
fi
[ $failures = 0 ] && echo "install and package checks passed"
exit $failures
