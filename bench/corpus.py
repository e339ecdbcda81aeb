#!/usr/bin/env python3
"""Writes the benchmark corpus into a directory, the same bytes on every run:

  text.txt     English-like text: a Zipf-distributed vocabulary, sentences, 72-column lines
  program.exe  a Windows program file (Wine's wordpad.exe, or one given with --program)
  numbers.txt  consecutive decimal line numbers, the case the match tree's splay is for
  source.txt   C++ source code (the compiler's standard headers, in name order)
  random.bin   random bytes
  zeros.bin    zero bytes

usage: corpus.py DIR [--scale N] [--program FILE]   (sizes in MiB are multiplied by N)
"""
import argparse
import os
import random
import sys

MIB = 1024 * 1024


def english(size, seed=1):
    rng = random.Random(seed)
    syllables = ["th", "e", "an", "re", "in", "on", "at", "er", "es", "or", "te", "of", "ed", "is", "it",
                 "al", "ar", "st", "to", "nt", "ng", "se", "ha", "ou", "le", "ve", "co", "me", "de", "hi",
                 "ri", "ro", "ic", "ne", "ea", "ra", "ce", "li", "ch", "ll", "be", "ma", "si", "om", "ur"]
    words = set()
    while len(words) < 3000:
        words.add("".join(rng.choice(syllables) for _ in range(rng.choice([1, 1, 2, 2, 2, 3, 3, 4]))))
    words = sorted(words, key=lambda w: (len(w), w))
    rng.shuffle(words)
    weights = [1.0 / (rank + 1) for rank in range(len(words))]  # Zipf
    out = []
    length = 0
    line = 0
    sentence_start = True
    while length < size:
        chunk = rng.choices(words, weights, k=256)
        for word in chunk:
            if sentence_start:
                word = word.capitalize()
            sentence_start = rng.random() < 0.07
            if sentence_start:
                word += rng.choice([".", ".", ".", "?", "!"])
            elif rng.random() < 0.06:
                word += ","
            if line + len(word) + 1 > 72:
                out.append("\n")
                length += 1
                line = 0
            elif line:
                out.append(" ")
                length += 1
                line += 1
            out.append(word)
            length += len(word)
            line += len(word)
    return "".join(out).encode("ascii")[:size]


def numbers(size):
    out = bytearray()
    n = 1
    while len(out) < size:
        out += b"%d\n" % n
        n += 1
    return bytes(out[:size])


def source(size):
    root = "/usr/include/c++"
    files = []
    for dirpath, _, names in os.walk(root):
        for name in names:
            files.append(os.path.join(dirpath, name))
    out = bytearray()
    for path in sorted(files):
        with open(path, "rb") as f:
            out += f.read()
        if len(out) >= size:
            break
    return bytes(out[:size])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--program", default="/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/wordpad.exe")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    s = lambda mib: int(mib * MIB * args.scale)
    with open(args.program, "rb") as f:
        program = f.read()
    files = {
        "text.txt": english(s(8)),
        "program.exe": program,
        "numbers.txt": numbers(s(6)),
        "source.txt": source(s(4)),
        "random.bin": random.Random(2).randbytes(s(4)),
        "zeros.bin": bytes(s(8)),
    }
    for name, data in files.items():
        with open(os.path.join(args.dir, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
