#!/usr/bin/env python3
"""Tests of corpus.py: which files of a system go into each corpus file, in which order and how
many bytes of them, against small made-up system trees (--root)."""
import gzip
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import corpus  # noqa: E402

ELF = b"\x7fELF"
MZ = b"MZ"


class Tree:
    """A made-up system root in a temporary folder."""

    def __init__(self, root):
        self.root = root

    def path(self, rel):
        return os.path.join(self.root, rel)

    def file(self, rel, data):
        os.makedirs(os.path.dirname(self.path(rel)), exist_ok=True)
        with open(self.path(rel), "wb") as f:
            f.write(data)

    def gz(self, rel, data):
        os.makedirs(os.path.dirname(self.path(rel)), exist_ok=True)
        with open(self.path(rel), "wb") as f:
            f.write(gzip.compress(data))

    def symlink(self, rel, target):
        os.makedirs(os.path.dirname(self.path(rel)), exist_ok=True)
        os.symlink(target, self.path(rel))

    def fifo(self, rel):
        os.makedirs(os.path.dirname(self.path(rel)), exist_ok=True)
        os.mkfifo(self.path(rel))


def run_corpus(root, out, size):
    """corpus.py as a process (a FIFO it opened would hang it, hence the timeout)."""
    return subprocess.run([sys.executable, os.path.join(HERE, "corpus.py"), out, "--size", str(size),
                           "--root", root], capture_output=True, text=True, timeout=60)


class JoinFiles(unittest.TestCase):
    """Joining files up to a size: where it stops and what counts as used."""

    def test_cases(self):
        # (file contents in order, None for unreadable; size) -> (result, files used)
        cases = [
            ([b"abc", b"def"], 4, b"abcd", 2),                  # the last one cut
            ([b"abc", b"def", b"ghi"], 6, b"abcdef", 2),        # ends on a boundary: no third file
            ([b"abc", None, b"", b"def"], 5, b"abcde", 2),      # unreadable and empty ones skipped
            ([b"ab", b"cd"], 100, b"abcd", 2),                  # fewer bytes than asked for
            ([None, None], 10, b"", 0),                         # nothing readable
            ([b"abcdef"], 3, b"abc", 1),                        # one file larger than the size
        ]
        for contents, size, want, count in cases:
            with self.subTest(contents=contents, size=size):
                paths = [str(i) for i in range(len(contents))]
                data, used = corpus.join_files(paths, lambda p: contents[int(p)], size)
                self.assertEqual(data, want)
                self.assertEqual(len(used), count)


class FromASystem(unittest.TestCase):
    """corpus.py over a made-up root."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.tree = Tree(os.path.join(self.tmp.name, "root"))
        self.out = os.path.join(self.tmp.name, "corpus")
        os.makedirs(self.tree.root)

    def tearDown(self):
        self.tmp.cleanup()

    def read(self, name):
        with open(os.path.join(self.out, name), "rb") as f:
            return f.read()

    def contents(self):
        with open(os.path.join(self.out, corpus.CONTENTS)) as f:
            return {entry["name"]: entry for entry in json.load(f)}

    def test_text_is_licences_then_manual_pages_decompressed_in_path_order(self):
        t = self.tree
        t.file("usr/share/common-licenses/GPL-3", b"<gpl3>")
        t.file("usr/share/common-licenses/Apache-2.0", b"<apache>")
        t.symlink("usr/share/common-licenses/GPL", "GPL-3")
        t.gz("usr/share/man/man5/z.5.gz", b"<z.5>")
        t.gz("usr/share/man/man1/a.1.gz", b"<a.1>")
        t.gz("usr/share/man/de/man1/ls.1.gz", b"<de ls>")
        t.file("usr/share/man/man1/broken.1.gz", b"\x1f\x8b not really gzip")
        t.file("usr/share/man/man1/plain.1", b"<not compressed>")
        t.symlink("usr/share/man/man1/link.1.gz", "a.1.gz")
        want = b"<apache><gpl3><de ls><a.1><z.5>"

        proc = run_corpus(t.root, self.out, 1000)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(self.read("text.txt"), want)
        entry = self.contents()["text.txt"]
        self.assertEqual((entry["files"], entry["first"], entry["last"]),
                         (5, "usr/share/common-licenses/Apache-2.0", "usr/share/man/man5/z.5.gz"))
        self.assertIn("5 files", proc.stdout)

        # Cut inside a decompressed page, the file is exactly the size.
        proc = run_corpus(t.root, self.out, 20)
        self.assertEqual(self.read("text.txt"), want[:20])
        self.assertEqual(self.contents()["text.txt"]["last"], "usr/share/man/de/man1/ls.1.gz")

    def test_headers_recursive_in_byte_order_only_h(self):
        t = self.tree
        t.file("usr/include/a.h", b"[a]")
        t.file("usr/include/B.h", b"[B]")            # upper case sorts first, whatever the locale
        t.file("usr/include/a/b.h", b"[a/b]")        # after a.h: '.' sorts before '/'
        t.file("usr/include/a/b.hpp", b"[hpp]")
        t.file("usr/include/a/b.c", b"[c]")
        t.symlink("usr/include/l.h", "a.h")
        os.makedirs(t.path("usr/include/dir.h"))    # a folder named like a header
        proc = run_corpus(t.root, self.out, 1000)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(self.read("headers.h"), b"[B][a][a/b]")

    def test_linux_programs_are_the_elf_files_of_usr_bin(self):
        t = self.tree
        t.file("usr/bin/zsh", ELF + b"-zsh")
        t.file("usr/bin/awk", ELF + b"-awk")
        t.file("usr/bin/script.sh", b"#!/bin/sh\n")
        t.file("usr/bin/sub/nested", ELF + b"-nested")  # not a program of /usr/bin itself
        t.symlink("usr/bin/vi", "zsh")
        t.fifo("usr/bin/pipe")                          # opening it would block
        proc = run_corpus(t.root, self.out, 1000)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertEqual(self.read("linux.elf"), ELF + b"-awk" + ELF + b"-zsh")

    def test_windows_files_from_the_first_wine_folder_that_has_dlls(self):
        x64 = "usr/lib/x86_64-linux-gnu/wine/x86_64-windows"
        i386 = "usr/lib/i386-linux-gnu/wine/i386-windows"
        # (files to make, what windows.dll must hold)
        cases = [
            ({f"{x64}/b.dll": MZ + b"b", f"{x64}/a.dll": MZ + b"a", f"{x64}/c.exe": MZ + b"exe",
              f"{i386}/a.dll": MZ + b"i386"}, MZ + b"a" + MZ + b"b"),
            ({f"{i386}/k.dll": MZ + b"k", f"{i386}/notpe.dll": b"ELF?"}, MZ + b"k"),  # the fallback
            ({f"{x64}/readme.txt": b"x", "usr/lib/wine/x86_64-windows/u.dll": MZ + b"u"}, MZ + b"u"),
        ]
        for files, want in cases:
            with self.subTest(files=sorted(files)):
                with tempfile.TemporaryDirectory() as root:
                    tree = Tree(root)
                    for rel, data in files.items():
                        tree.file(rel, data)
                    proc = run_corpus(root, self.out, 1000)
                    self.assertEqual(proc.returncode, 0, proc.stderr)
                    self.assertEqual(self.read("windows.dll"), want)

    def test_a_missing_source_leaves_its_file_out_and_removes_an_old_one(self):
        self.tree.file("usr/include/a.h", b"[a]")
        os.makedirs(self.out)
        with open(os.path.join(self.out, "linux.elf"), "wb") as f:
            f.write(b"from an earlier run")
        proc = run_corpus(self.tree.root, self.out, 64)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        for name in ("text.txt", "windows.dll", "linux.elf"):
            self.assertFalse(os.path.exists(os.path.join(self.out, name)), name)
            self.assertIn(f"{name:12} left out", proc.stderr)
        self.assertIn("only 3 of 64 bytes", proc.stdout)
        self.assertEqual(sorted(self.contents()),
                         ["headers.h", "numbers.txt", "random.bin", "zeros.bin"])
        # The made files are full size and the same on every machine.
        self.assertEqual(self.read("numbers.txt"), b"".join(b"%d\n" % n for n in range(1, 30))[:64])
        self.assertEqual(self.read("zeros.bin"), bytes(64))
        self.assertEqual(len(self.read("random.bin")), 64)


if __name__ == "__main__":
    unittest.main()
