#!/usr/bin/env python3
"""Whole-process comparison of yalpack with the compressors a user would pick instead.

Runs, file to file on every corpus file, `yalpack pack` and `unpack` beside `gzip -6`,
`gzip -d`, `lz4 -1`, `lz4 -d`, `zstd -1`, `zstd -d` and a plain 8 KiB read/write copy, the
tools alternating over several runs, and prints a table of MB/s (median and range), the
ratio, peak memory, and our figures divided by gzip's and the copy's from the same run. Also
the encoder without its splay on the line numbers, and instructions per byte under callgrind.

usage: compare.py [--build build/bench] [--runs 7] [--corpus DIR] [--markdown FILE]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FILES = ["text.txt", "program.exe", "numbers.txt", "source.txt", "random.bin", "zeros.bin"]


def peak_kib(argv, stdin=None, stdout=None):
    """Peak resident memory of one run, as GNU time reports it (a child of ours would start
    with our own pages counted)."""
    fin = open(stdin, "rb") if stdin else subprocess.DEVNULL
    fout = open(stdout, "wb") if stdout else subprocess.DEVNULL
    proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdin=fin, stdout=fout, stderr=subprocess.PIPE,
                          text=True)
    for f in (fin, fout):
        if hasattr(f, "close"):
            f.close()
    return int(proc.stderr.strip().splitlines()[-1])


def run(argv, stdin=None, stdout=None):
    """Runs one process; returns its wall time in seconds."""
    fin = open(stdin, "rb") if stdin else subprocess.DEVNULL
    fout = open(stdout, "wb") if stdout else subprocess.DEVNULL
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdin=fin, stdout=fout, stderr=subprocess.PIPE)
    proc.wait()
    seconds = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    for f in (fin, fout):
        if hasattr(f, "close"):
            f.close()
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed ({proc.returncode}): {err}")
    return seconds


def remove(path):
    if os.path.exists(path):
        os.unlink(path)


def tools(build, work, name):
    """The jobs for one corpus file: (label, side, argv, stdin file, stdout file)."""
    src = os.path.join(work, name)
    yal = os.path.join(build, "bin", "yalpack")
    copy = os.path.join(build, "bin", "copy8k")
    out = lambda ext: os.path.join(work, "out-" + name + ext)
    return [
        ("yalpack pack", "pack", [yal, "pack", "-f", "-q", src, out(".inf")], None, None),
        ("gzip -6", "pack", ["gzip", "-6", "-c", src], None, out(".gz")),
        ("lz4 -1", "pack", ["lz4", "-1", "-q", "-c", src], None, out(".lz4")),
        ("zstd -1", "pack", ["zstd", "-1", "-q", "-c", src], None, out(".zst")),
        ("copy 8 KiB", "copy", [copy, src, out(".copy")], None, None),
        ("yalpack unpack", "unpack", [yal, "unpack", "-f", "-q", src + ".inf", out(".restored")], None, None),
        ("gzip -d", "unpack", ["gzip", "-d", "-c", src + ".gz"], None, out(".gunzip")),
        ("lz4 -d", "unpack", ["lz4", "-d", "-q", "-c", src + ".lz4"], None, out(".unlz4")),
        ("zstd -d", "unpack", ["zstd", "-d", "-q", "-c", src + ".zst"], None, out(".unzst")),
    ]


def prepare(build, work, name):
    """The packed inputs of the decompressors, and the ratio of each format."""
    src = os.path.join(work, name)
    yal = os.path.join(build, "bin", "yalpack")
    run([yal, "pack", "-f", "-q", src, src + ".inf"])
    run(["gzip", "-6", "-c", src], stdout=src + ".gz")
    run(["lz4", "-1", "-q", "-c", src], stdout=src + ".lz4")
    run(["zstd", "-1", "-q", "-c", src], stdout=src + ".zst")
    size = os.path.getsize(src)
    return {
        "yalpack": os.path.getsize(src + ".inf") / size,
        "gzip": os.path.getsize(src + ".gz") / size,
        "lz4": os.path.getsize(src + ".lz4") / size,
        "zstd": os.path.getsize(src + ".zst") / size,
    }


def callgrind(argv):
    """Instructions the process executes, counted by callgrind."""
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    match = re.search(r"Collected : (\d+)", proc.stderr)
    if proc.returncode != 0 or not match:
        raise RuntimeError("callgrind failed: " + proc.stderr[-500:])
    return int(match.group(1))


def fmt_rate(rates):
    med = statistics.median(rates)
    return f"{med:8.1f} ({min(rates):.0f}-{max(rates):.0f})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/bench")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--corpus", default=None)
    parser.add_argument("--markdown", default=None, help="also write the table as Markdown here")
    parser.add_argument("--no-callgrind", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    corpus = args.corpus or os.path.join(build, "corpus")
    if not os.path.isdir(corpus):
        subprocess.run([sys.executable, os.path.join(os.path.dirname(__file__), "corpus.py"), corpus], check=True)

    work = tempfile.mkdtemp(prefix="yal-bench-")
    rows = []
    notes = []
    try:
        for name in FILES:
            shutil.copy(os.path.join(corpus, name), os.path.join(work, name))
            ratios = prepare(build, work, name)
            size = os.path.getsize(os.path.join(work, name))
            jobs = tools(build, work, name)
            times = {label: [] for label, *_ in jobs}
            memory = {label: 0 for label, *_ in jobs}
            for _ in range(args.runs):  # alternating: every tool once per round
                for label, side, argv, stdin, stdout in jobs:
                    # Every tool writes a new file: replacing an old one costs what the file
                    # system makes of it (ext4 writes a file renamed over another out at once,
                    # and one truncated to nothing when it is closed), not the tool.
                    remove(stdout or argv[-1])
                    times[label].append(run(argv, stdin, stdout))
            for label, side, argv, stdin, stdout in jobs:
                memory[label] = peak_kib(argv, stdin, stdout)
            # MB/s of the original file's bytes, for packing and restoring alike.
            rate = {label: [size / 1e6 / t for t in ts] for label, ts in times.items()}
            med = {label: statistics.median(r) for label, r in rate.items()}
            for label, side, *_ in jobs:
                fmt = label.split()[0]
                ratio = ratios.get(fmt, 1.0) if side != "copy" else 1.0
                vs_gzip = med[label] / med["gzip -6" if side == "pack" else "gzip -d"] if side != "copy" else None
                vs_copy = med[label] / med["copy 8 KiB"]
                rows.append((name, label, fmt_rate(rate[label]), ratio, vs_gzip, vs_copy, memory[label]))
            # The splay's worth: the same encoder without it, on the line numbers.
            if name == "numbers.txt":
                nosplay = os.path.join(build, "bin", "yalpack_nosplay")
                ours, theirs = [], []
                for _ in range(max(3, args.runs // 2)):
                    remove(os.path.join(work, "n.inf"))
                    remove(os.path.join(work, "n2.inf"))
                    ours.append(run([os.path.join(build, "bin", "yalpack"), "pack", "-f", "-q",
                                                   os.path.join(work, name), os.path.join(work, "n.inf")]))
                    theirs.append(run([nosplay, "pack", "-f", "-q", os.path.join(work, name),
                                       os.path.join(work, "n2.inf")]))
                notes.append(f"numbers.txt: pack {size / 1e6 / statistics.median(ours):.1f} MB/s, without the splay "
                             f"{size / 1e6 / statistics.median(theirs):.1f} MB/s: "
                             f"{statistics.median(theirs) / statistics.median(ours):.1f}x faster with it")
        if not args.no_callgrind and shutil.which("valgrind"):
            yal = os.path.join(build, "bin", "yalpack")
            text = os.path.join(work, "text.txt")
            empty = os.path.join(work, "empty.txt")
            open(empty, "wb").close()
            run([yal, "pack", "-f", "-q", empty, empty + ".inf"])
            size = os.path.getsize(text)
            base_pack = callgrind([yal, "pack", "-f", "-q", empty, os.path.join(work, "e.inf")])
            base_unpack = callgrind([yal, "unpack", "-f", "-q", empty + ".inf", os.path.join(work, "e.out")])
            pack = callgrind([yal, "pack", "-f", "-q", text, os.path.join(work, "t.inf")])
            unpack = callgrind([yal, "unpack", "-f", "-q", text + ".inf", os.path.join(work, "t.out")])
            notes.append(f"callgrind, text.txt ({size} bytes): pack {pack / size:.1f} instructions per input byte "
                         f"({(pack - base_pack) / size:.1f} without start-up), unpack {unpack / size:.2f} per output "
                         f"byte ({(unpack - base_unpack) / size:.2f} without start-up)")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    header = ("file", "tool", "MB/s median (range)", "ratio", "÷ gzip", "÷ copy", "peak KiB")
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for name, label, rates, ratio, vs_gzip, vs_copy, rss in rows:
        lines.append(f"| {name} | {label} | {rates.strip()} | {ratio:.3f} | "
                     f"{'' if vs_gzip is None else f'{vs_gzip:.2f}'} | {vs_copy:.2f} | {rss} |")
    machine = subprocess.run(["sh", "-c", "lscpu | sed -n 's/^Model name: *//p' | head -1"],
                             capture_output=True, text=True).stdout.strip()
    text = "\n".join(lines + [""] + [f"- {n}" for n in notes] +
                     [f"- {args.runs} runs per tool, alternating, each writing a new file; MB/s of the original file's bytes; "
                      f"machine: {machine}, {os.cpu_count()} CPUs; one core per process"])
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
