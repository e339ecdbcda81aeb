#!/usr/bin/env python3
"""Writes the benchmark corpus into a directory, from the files of this machine.

Each main file is the files of one kind, in sorted path order, joined until it holds SIZE bytes
(8 MiB), the last one cut; symlinks, files other than plain files, and files that cannot be
read are skipped. The same machine gives the same bytes on every run.

  text.txt     licence texts and manual pages: /usr/share/common-licenses/* and
               /usr/share/man/**/*.gz, decompressed
  headers.h    C headers: /usr/include/**/*.h
  windows.dll  Windows program files: Wine's own x86_64 DLLs (or, without them, another of
               Wine's DLL folders)
  linux.elf    Linux programs: the ELF files in /usr/bin

and three made ones, the same everywhere:

  numbers.txt  consecutive decimal line numbers, the case the match tree's splay is for
  zeros.bin    zero bytes
  random.bin   random bytes

A kind of which the machine has no file is left out, with a note, and an older file of its
name is removed. What each file was made of is printed and written to contents.json.

usage: corpus.py DIR [--size BYTES] [--root DIR]
"""
import argparse
import gzip
import json
import os
import random
import stat
import sys
import zlib

MIB = 1024 * 1024
DEFAULT_SIZE = 8 * MIB
CONTENTS = "contents.json"

# Wine's folders of Windows DLLs, the first that holds any being used.
WINE_DLL_DIRS = [
    "usr/lib/x86_64-linux-gnu/wine/x86_64-windows",
    "usr/lib/wine/x86_64-windows",
    "usr/lib64/wine/x86_64-windows",
    "usr/local/lib/wine/x86_64-windows",
    "opt/wine-stable/lib64/wine/x86_64-windows",
    "opt/wine-stable/lib/wine/x86_64-windows",
    "usr/lib/i386-linux-gnu/wine/i386-windows",
    "usr/lib/wine/i386-windows",
    "usr/local/lib/wine/i386-windows",
    "opt/wine-stable/lib/wine/i386-windows",
]


def path_key(path):
    """Sort key of a path: its bytes, so that the order does not depend on the locale or on
    names that are not UTF-8."""
    return os.fsencode(path)


def is_plain_file(path):
    """True for a plain file that is not a symlink (and so no FIFO that would block a read)."""
    try:
        return stat.S_ISREG(os.lstat(path).st_mode)
    except OSError:
        return False


def files_in(top, suffix="", recursive=False):
    """The plain files in top whose names end in suffix, in sorted path order; with recursive,
    also those in its subfolders (symlinked folders are not followed). Nothing when top does
    not exist."""
    found = []
    if recursive:
        for dirpath, _, names in os.walk(top):
            found += [os.path.join(dirpath, n) for n in names if n.endswith(suffix)]
    else:
        try:
            names = os.listdir(top)
        except OSError:
            names = []
        found = [os.path.join(top, n) for n in names if n.endswith(suffix)]
    return sorted((p for p in found if is_plain_file(p)), key=path_key)


def read_plain(path):
    """The bytes of a file, or None when it cannot be read."""
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def read_gunzip(path):
    """The decompressed bytes of a gzip file, or None when it cannot be read or decoded."""
    try:
        with gzip.open(path, "rb") as f:
            return f.read()
    except (OSError, EOFError, zlib.error):  # gzip.BadGzipFile is an OSError
        return None


def read_text(path):
    """A licence text as it is, a manual page decompressed."""
    return read_gunzip(path) if path.endswith(".gz") else read_plain(path)


def read_with_magic(magic):
    """A reader that gives a file's bytes only when they start with magic."""
    def read(path):
        try:
            with open(path, "rb") as f:
                if f.read(len(magic)) != magic:
                    return None
                f.seek(0)
                return f.read()
        except OSError:
            return None
    return read


def text_files(root):
    return sorted(files_in(os.path.join(root, "usr/share/common-licenses")) +
                  files_in(os.path.join(root, "usr/share/man"), ".gz", recursive=True), key=path_key)


def header_files(root):
    return files_in(os.path.join(root, "usr/include"), ".h", recursive=True)


def windows_files(root):
    for folder in WINE_DLL_DIRS:
        found = files_in(os.path.join(root, folder), ".dll")
        if found:
            return found
    return []


def linux_files(root):
    return files_in(os.path.join(root, "usr/bin"))


# name: (what it is, the candidate files under a root, the reader of one candidate)
SOURCES = {
    "text.txt": ("licence texts and manual pages", text_files, read_text),
    "headers.h": ("C headers", header_files, read_plain),
    "windows.dll": ("Windows program files (Wine's DLLs)", windows_files, read_with_magic(b"MZ")),
    "linux.elf": ("Linux programs", linux_files, read_with_magic(b"\x7fELF")),
}


def join_files(paths, read, size):
    """The first files of paths joined, the last cut so that the result is size bytes (or
    shorter when they hold fewer), and the paths that went into it. Files that read gives
    None for are skipped, and so are empty ones."""
    out = bytearray()
    used = []
    for path in paths:
        if len(out) >= size:
            break
        data = read(path)
        if not data:
            continue
        out += data[:size - len(out)]
        used.append(path)
    return bytes(out), used


def numbers(size):
    """Consecutive decimal numbers from 1, one a line."""
    out = bytearray()
    n = 1
    while len(out) < size:
        out += b"%d\n" % n
        n += 1
    return bytes(out[:size])


def made_files(size):
    """The made files: name, what it is, bytes."""
    return [
        ("numbers.txt", "line numbers 1, 2, 3, ...", numbers(size)),
        ("zeros.bin", "zero bytes", bytes(size)),
        ("random.bin", "random bytes (Python's Mersenne Twister, seed 2)", random.Random(2).randbytes(size)),
    ]


def build(out_dir, size, root):
    """Writes the corpus; returns its contents: one entry a file, in corpus order."""
    os.makedirs(out_dir, exist_ok=True)
    contents = []
    for name, (what, candidates, read) in SOURCES.items():
        target = os.path.join(out_dir, name)
        data, used = join_files(candidates(root), read, size)
        if not used:
            print(f"{name:12} left out: this machine has no {what}", file=sys.stderr)
            if os.path.lexists(target):
                os.unlink(target)
            continue
        with open(target, "wb") as f:
            f.write(data)
        entry = {"name": name, "what": what, "bytes": len(data), "files": len(used),
                 "first": os.path.relpath(used[0], root), "last": os.path.relpath(used[-1], root)}
        contents.append(entry)
        short = "" if len(data) == size else f" (only {len(data)} of {size} bytes)"
        files = "1 file" if len(used) == 1 else f"{len(used)} files"
        print(f"{name:12} {len(data):9} bytes{short}: {what}, {files}, "
              f"/{entry['first']} to /{entry['last']}")
    for name, what, data in made_files(size):
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
        contents.append({"name": name, "what": what, "bytes": len(data)})
        print(f"{name:12} {len(data):9} bytes: {what}")
    with open(os.path.join(out_dir, CONTENTS), "w") as f:
        json.dump(contents, f, indent=1)
        f.write("\n")
    return contents


def main():
    parser = argparse.ArgumentParser(description="Writes the benchmark corpus from this machine's files.")
    parser.add_argument("dir", help="the corpus folder (made if missing)")
    parser.add_argument("--size", type=int, default=DEFAULT_SIZE, help="bytes of each file (default 8 MiB)")
    parser.add_argument("--root", default="/", help="the system's root, under which the sources are looked for")
    args = parser.parse_args()
    if args.size <= 0:
        parser.error("--size must be positive")
    build(args.dir, args.size, args.root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
