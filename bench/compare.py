#!/usr/bin/env python3
"""Whole-process comparison of yalpack with the compressors a user would pick instead.

On every corpus file (bench/corpus.py, written afresh from this machine's files unless --corpus
names a finished one), file to file, runs

  yalpack pack -T N for N = 1, 2, 4, 8 and the number of cores this process may use,
  gzip -1, gzip -6, lz4 -1, zstd -1, zstd -3, and each one's restore (yalpack unpack, gzip -d,
  lz4 -d, zstd -d), and two plain copies: cat FILE > OUT and an 8 KiB read/write loop,

the tools taking turns over several rounds, each run writing a new file. It prints a table of
MB/s (median and range), the speeds divided by gzip -6's (packing) and cat's (restoring) from the
same run, the ratio and peak memory (GNU time); then the encoder without its splay on the line
numbers, and instructions per byte under callgrind.

yalpack's packed file must be the same bytes at every thread count: each run's output is
compared with that of -T 1, and so is every restore with its source. A difference is reported
and the exit status is 1 (no Markdown is written then). --check-only does just these checks.

usage: compare.py [--build build/bench] [--runs 7] [--corpus DIR] [--markdown FILE] [--check-only]
"""
import argparse
import filecmp
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# The corpus files in table order; those a machine could not make are left out.
FILES = ["text.txt", "headers.h", "windows.dll", "linux.elf", "numbers.txt", "zeros.bin", "random.bin"]
THREADS = [1, 2, 4, 8]
PACK_BASE = "gzip -6"  # what "÷ gzip -6" divides by
COPY_BASE = "cat"      # what "÷ cat" divides by


class Mismatch(Exception):
    """yalpack wrote different bytes at another thread count, or restored different bytes."""


# The machine.

def usable_cores():
    """The number of cores this process may run on (its affinity), else os.cpu_count()."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def thread_counts(cores):
    """The -T values to measure: 1, 2, 4, 8 and all cores, each once, in increasing order."""
    return sorted(set(THREADS) | {max(1, cores)})


def cpu_model(cpuinfo="/proc/cpuinfo"):
    """The processor's name from /proc/cpuinfo (the first "model name", else "Hardware" or
    "cpu model"), or platform.processor()."""
    try:
        with open(cpuinfo) as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
    except OSError:
        fields = {}
    fields = {k.strip(): v.strip() for k, v in fields.items()}
    for key in ("model name", "Hardware", "cpu model", "Model"):
        if fields.get(key):
            return fields[key]
    return platform.processor() or "unknown processor"


def os_name():
    """The distribution's PRETTY_NAME and the kernel's release."""
    name = platform.system()
    try:
        with open("/etc/os-release") as f:
            for line in f:
                if line.startswith("PRETTY_NAME="):
                    name = line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return f"{name}, kernel {platform.release()}"


def machine():
    """What the figures were measured on, as one line."""
    return (f"{cpu_model()}, {os.cpu_count()} CPUs (os.cpu_count()), {usable_cores()} usable by this process "
            f"(affinity); {os_name()}")


# Running processes.

def run(argv, stdout=None):
    """Runs one process, its standard output into the file stdout if given; returns its wall
    time in seconds. A failure raises RuntimeError with the process's messages."""
    with open(stdout, "wb") if stdout else open(os.devnull, "wb") as out:
        start = time.perf_counter()
        proc = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed ({proc.returncode}): "
                           f"{proc.stderr.decode(errors='replace').strip()}")
    return seconds


def peak_kib(argv, stdout=None):
    """Peak resident memory of one run in KiB, as GNU time reports it (a child of ours would
    start with our own pages counted)."""
    with open(stdout, "wb") if stdout else open(os.devnull, "wb") as out:
        proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdin=subprocess.DEVNULL, stdout=out,
                              stderr=subprocess.PIPE, text=True)
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed under /usr/bin/time: {proc.stderr.strip()}")
    return int(proc.stderr.strip().splitlines()[-1])


def callgrind(argv):
    """Instructions the process executes, counted by callgrind."""
    proc = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + argv,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    match = re.search(r"Collected : (\d+)", proc.stderr)
    if proc.returncode != 0 or not match:
        raise RuntimeError("callgrind failed: " + proc.stderr[-500:])
    return int(match.group(1))


def remove(path):
    if os.path.lexists(path):
        os.unlink(path)


# The jobs.

class Job:
    """One process run: argv, and the new file it writes (through its standard output when
    to_stdout)."""

    def __init__(self, argv, out, to_stdout=False):
        self.argv = argv
        self.out = out
        self.to_stdout = to_stdout

    def run(self):
        remove(self.out)  # a new file: replacing an old one costs what the file system makes of it
        return run(self.argv, self.out if self.to_stdout else None)

    def peak_kib(self):
        remove(self.out)
        return peak_kib(self.argv, self.out if self.to_stdout else None)


class Tool:
    """A table row: a packer (or copy) and the restore of what it wrote, if any. packed is the
    reference packed file that the restore reads, made once before the timed rounds."""

    def __init__(self, label, pack, packed=None, unpack=None, unpack_label=None, yalpack_threads=None):
        self.label = label
        self.pack = pack
        self.packed = packed
        self.unpack = unpack
        self.unpack_label = unpack_label
        self.threads = yalpack_threads


def yalpack_pack(yal, threads, src, dst):
    return Job([yal, "pack", "-f", "-q", "-T", str(threads), src, dst], dst)


def tools(bin_dir, work, name, threads):
    """The rows for one corpus file in work."""
    src = os.path.join(work, name)
    yal = os.path.join(bin_dir, "yalpack")
    out = lambda ext: os.path.join(work, "out-" + name + ext)
    ref = lambda ext: os.path.join(work, "ref-" + name + ext)
    rows = []
    for n in threads:
        restore = None  # the packed bytes are the same at every thread count: restored once
        if n == 1:
            restore = Job([yal, "unpack", "-f", "-q", ref(".inf"), out(".restored")], out(".restored"))
        rows.append(Tool(f"yalpack -T {n}", yalpack_pack(yal, n, src, out(f".T{n}.inf")), ref(".inf"),
                         restore, "yalpack unpack" if restore else None, yalpack_threads=n))
    for program, level, ext, decode in [("gzip", 1, ".gz1", "gzip -d"), ("gzip", 6, ".gz6", "gzip -d"),
                                        ("lz4", 1, ".lz4", "lz4 -d"), ("zstd", 1, ".zst1", "zstd -d"),
                                        ("zstd", 3, ".zst3", "zstd -d")]:
        rows.append(Tool(f"{program} -{level}", Job([program, f"-{level}", "-q", "-c", src], out(ext), True),
                         ref(ext), Job([program, "-d", "-q", "-c", ref(ext)], out(ext + ".restored"), True),
                         decode))
    rows.append(Tool("cat", Job(["cat", src], out(".cat"), True)))
    copy8k = os.path.join(bin_dir, "copy8k")
    if os.path.exists(copy8k):
        rows.append(Tool("copy 8 KiB", Job([copy8k, src, out(".copy")], out(".copy"))))
    return rows


def make_references(rows):
    """Writes each packer's reference file, the input of its restore."""
    for tool in rows:
        if tool.packed and not os.path.exists(tool.packed):
            tool.pack.run()
            os.replace(tool.pack.out, tool.packed)


def check_pack(tool, reference):
    """Raises Mismatch when tool is yalpack at some thread count and its latest packed file is
    not the bytes of -T 1's (reference)."""
    if tool.threads is not None and not filecmp.cmp(tool.pack.out, reference, shallow=False):
        raise Mismatch(f"yalpack -T {tool.threads} wrote other bytes than -T 1 "
                       f"({os.path.getsize(tool.pack.out)} bytes, -T 1 {os.path.getsize(reference)})")


def check_restore(tool, src):
    """Raises Mismatch when tool's latest restore is not the bytes of src."""
    if not filecmp.cmp(tool.unpack.out, src, shallow=False):
        raise Mismatch(f"{tool.unpack_label} of {tool.label}'s file did not give back the source")


def measure(rows, src, runs):
    """Times every job over runs rounds, every job once a round, checking each output; returns
    {job: [seconds]} and {job: peak KiB}."""
    reference = rows[0].packed  # yalpack -T 1's
    times = {}
    for _ in range(runs):
        for tool in rows:
            times.setdefault(tool.pack, []).append(tool.pack.run())
            check_pack(tool, reference)
        for tool in rows:
            if tool.unpack:
                times.setdefault(tool.unpack, []).append(tool.unpack.run())
                check_restore(tool, src)
    memory = {}
    for tool in rows:
        for job in (tool.pack, tool.unpack):
            if job:
                memory[job] = job.peak_kib()
    return times, memory


def check_only(rows, src):
    """One run of every yalpack job, with the checks."""
    reference = rows[0].packed
    for tool in rows:
        if tool.threads is not None:
            tool.pack.run()
            check_pack(tool, reference)
            if tool.unpack:
                tool.unpack.run()
                check_restore(tool, src)


# The table.

def fmt_rate(rates):
    return f"{statistics.median(rates):.1f} ({min(rates):.0f}-{max(rates):.0f})"


def table_rows(name, size, rows, times, memory):
    """The Markdown cells of one file's rows."""
    rate = {job: [size / 1e6 / t for t in ts] for job, ts in times.items()}
    med = {job: statistics.median(r) for job, r in rate.items()}
    by_label = {tool.label: tool for tool in rows}
    pack_base = med[by_label[PACK_BASE].pack]
    copy_base = med[by_label[COPY_BASE].pack]
    cells = []
    for tool in rows:
        copy = tool.packed is None
        ratio = 1.0 if copy else os.path.getsize(tool.packed) / size
        unpack = tool.unpack
        cells.append([
            name, tool.label, fmt_rate(rate[tool.pack]),
            "" if copy else f"{med[tool.pack] / pack_base:.2f}",
            fmt_rate(rate[unpack]) if unpack else "",
            f"{med[unpack if unpack else tool.pack] / copy_base:.2f}" if unpack or copy else "",
            f"{ratio:.3f}",
            f"{memory[tool.pack]} / {memory[unpack]}" if unpack else f"{memory[tool.pack]}",
        ])
    return cells


def markdown(cells):
    header = ["file", "tool", "pack MB/s median (range)", "÷ gzip -6", "restore MB/s median (range)", "÷ cat",
              "ratio", "peak KiB pack / restore"]
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in cells]
    return lines


# The notes under the table.

def splay_note(bin_dir, work, name, runs):
    """The encoder with and without its splay on one file, one thread each."""
    nosplay = os.path.join(bin_dir, "yalpack_nosplay")
    if not os.path.exists(nosplay):
        return f"{name}: no {nosplay}, so no measurement without the splay"
    src = os.path.join(work, name)
    size = os.path.getsize(src)
    ours = yalpack_pack(os.path.join(bin_dir, "yalpack"), 1, src, os.path.join(work, "splay.inf"))
    theirs = yalpack_pack(nosplay, 1, src, os.path.join(work, "nosplay.inf"))
    with_it, without = [], []
    for _ in range(max(3, runs // 2)):
        with_it.append(ours.run())
        without.append(theirs.run())
    a, b = statistics.median(with_it), statistics.median(without)
    return (f"{name}, -T 1: pack {size / 1e6 / a:.1f} MB/s, without the splay {size / 1e6 / b:.1f} MB/s: "
            f"{b / a:.1f}x faster with it")


def callgrind_note(bin_dir, work, name):
    """Instructions per byte of yalpack -T 1 on one file, with and without the start-up's."""
    yal = os.path.join(bin_dir, "yalpack")
    src = os.path.join(work, name)
    empty = os.path.join(work, "empty")
    open(empty, "wb").close()
    run([yal, "pack", "-f", "-q", empty, empty + ".inf"])
    size = os.path.getsize(src)
    pack_args = lambda s, d: [yal, "pack", "-f", "-q", "-T", "1", s, os.path.join(work, d)]
    base_pack = callgrind(pack_args(empty, "cg-e.inf"))
    base_unpack = callgrind([yal, "unpack", "-f", "-q", empty + ".inf", os.path.join(work, "cg-e.out")])
    pack = callgrind(pack_args(src, "cg.inf"))
    unpack = callgrind([yal, "unpack", "-f", "-q", os.path.join(work, "cg.inf"), os.path.join(work, "cg.out")])
    return (f"callgrind, {name} ({size} bytes), -T 1: pack {pack / size:.1f} instructions per input byte "
            f"({(pack - base_pack) / size:.1f} without start-up), restore {unpack / size:.2f} per output byte "
            f"({(unpack - base_unpack) / size:.2f} without start-up)")


def corpus_notes(corpus):
    """What each corpus file was made of, from the corpus's contents.json."""
    try:
        with open(os.path.join(corpus, "contents.json")) as f:
            contents = json.load(f)
    except (OSError, ValueError):
        return []
    notes = []
    for entry in contents:
        if "files" in entry:
            files = "1 file" if entry["files"] == 1 else f"{entry['files']} files"
            notes.append(f"{entry['name']}: {entry['what']}, {entry['bytes']} bytes of {files}, "
                         f"/{entry['first']} to /{entry['last']}")
        else:
            notes.append(f"{entry['name']}: {entry['what']}, {entry['bytes']} bytes")
    return notes


# The run.

def parse_args(argv):
    parser = argparse.ArgumentParser(description="Compares yalpack with gzip, lz4, zstd and plain copies.")
    parser.add_argument("--build", default="build/bench", help="the build folder (its bin/ holds yalpack)")
    parser.add_argument("--runs", type=int, default=7, help="timed rounds per file (default 7)")
    parser.add_argument("--corpus", default=None,
                        help="a corpus folder to use as it is (default: BUILD/corpus, written afresh)")
    parser.add_argument("--markdown", default=None, help="also write the table and notes as Markdown here")
    parser.add_argument("--no-callgrind", action="store_true", help="leave out the instruction counts")
    parser.add_argument("--check-only", action="store_true",
                        help="only check that yalpack writes the same bytes at every thread count and restores them")
    parser.add_argument("--work", default=None, help="where to write the outputs (default: a new folder in TMPDIR)")
    args = parser.parse_args(argv)
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    return args


def main(argv=None):
    args = parse_args(argv)
    build = os.path.abspath(args.build)
    bin_dir = os.path.join(build, "bin")
    if not os.path.exists(os.path.join(bin_dir, "yalpack")):
        print(f"compare.py: no {bin_dir}/yalpack; build first (cmake --build --preset bench)", file=sys.stderr)
        return 2
    corpus = args.corpus
    if corpus is None:
        corpus = os.path.join(build, "corpus")
        subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus.py"),
                        corpus], check=True)
    names = [n for n in FILES if os.path.exists(os.path.join(corpus, n))]
    for n in FILES:
        if n not in names:
            print(f"compare.py: {n} is not in {corpus}; left out", file=sys.stderr)
    cores = usable_cores()
    threads = thread_counts(cores)
    print(f"machine: {machine()}", file=sys.stderr)
    print(f"yalpack pack at -T {', '.join(map(str, threads))}", file=sys.stderr)

    work = tempfile.mkdtemp(prefix="yal-bench-", dir=args.work)
    cells = []
    notes = []
    try:
        for name in names:
            src = os.path.join(work, name)
            shutil.copy(os.path.join(corpus, name), src)
            rows = tools(bin_dir, work, name, threads)
            make_references(rows)
            if args.check_only:
                check_only(rows, src)
                print(f"{name}: the same bytes at -T {', '.join(map(str, threads))}, restored", file=sys.stderr)
            else:
                print(f"{name}: {args.runs} rounds", file=sys.stderr)
                times, memory = measure(rows, src, args.runs)
                cells += table_rows(name, os.path.getsize(src), rows, times, memory)
                if name == "numbers.txt":
                    notes.append(splay_note(bin_dir, work, name, args.runs))
            for path in os.listdir(work):
                remove(os.path.join(work, path))
        if args.check_only:
            print("yalpack: the same packed bytes at every thread count", file=sys.stderr)
            return 0
        if not args.no_callgrind and shutil.which("valgrind") and "text.txt" in names:
            shutil.copy(os.path.join(corpus, "text.txt"), os.path.join(work, "text.txt"))
            notes.append(callgrind_note(bin_dir, work, "text.txt"))
    except Mismatch as e:
        print("\n" + "!" * 78, file=sys.stderr)
        print(f"MISMATCH on {name}: {e}", file=sys.stderr)
        print("!" * 78, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)

    notes += corpus_notes(corpus)
    notes.append(f"{args.runs} rounds, the tools taking turns, each run writing a new file; MB/s of the original "
                 f"file's bytes, packing and restoring alike; gzip, lz4 and zstd at their default of one thread")
    notes.append(f"machine: {machine()}")
    text = "\n".join(markdown(cells) + [""] + [f"- {n}" for n in notes])
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
