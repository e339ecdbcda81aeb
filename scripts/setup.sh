#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, if any is missing
# (with sudo when not run as root).
set -euo pipefail

packages=(
    cmake ninja-build g++ make               # the native build
    googletest libgtest-dev libbenchmark-dev # tests and benchmarks
    clang libclang-rt-dev                    # sanitizers and libFuzzer
    clang-format                             # the formatting check
    mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix  # the Windows build
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix                # the 32-bit launcher
    wine wine64 wine32:i386                  # runs the Windows build, 64- and 32-bit
    xvfb xauth x11-utils imagemagick         # a display for the GUI tests, screenshots
    gzip lz4 zstd valgrind time python3      # the benchmark's comparisons and counts
    dpkg-dev unzip man-db groff-base         # packages and the man page, checked
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
echo "installing: ${missing[*]}"
# The 32-bit Wine comes from Debian's i386 packages.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $sudo dpkg --add-architecture i386
fi
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
