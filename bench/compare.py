#!/usr/bin/env python3
"""Whole-process comparison of yalpack with the compressors a user would pick instead.

On every corpus file (bench/corpus.py, written afresh from this machine's files unless --corpus
names a finished one), file to file, runs

  yalpack pack -T N for N = 1, 2, 4, 8 and the number of cores this process may use, and
  yalpack pack with no -T (its default, what a user gets),
  gzip -1, gzip -6, lz4 -1, zstd -1, zstd -3, and each one's restore (yalpack unpack, gzip -d,
  lz4 -d, zstd -d), and two plain copies: cat FILE > OUT and an 8 KiB read/write loop,

the tools taking turns over several rounds, each run writing a new file. It prints a table of
MB/s (median and range), the speeds divided by gzip -6's (packing) and cat's (restoring) from the
same run, the CPU time (user + system) of each run, the ratio and peak memory (GNU time); per
file, the default's time over the best -T's; a short summary table; then the encoder without
its splay on the line numbers, and instructions per byte under callgrind.

--busy N runs N busy loops beside the timed runs, as on a machine that does other work; the
benchmark starts them and ends them, also on an error or Ctrl-C. --windows times the Windows
build's yalpack.exe under Wine instead of the native one (the other tools run natively), with
one wineserver kept running across the runs.

yalpack's packed file must be the same bytes at every thread count: each run's output is
compared with that of -T 1, and so is every restore with its source. A difference is reported
and the exit status is 1 (no Markdown is written then). --check-only does just these checks.

usage: compare.py [--build build/bench] [--runs 7] [--corpus DIR] [--markdown FILE] [--check-only]
                  [--busy N] [--windows [--windows-exe EXE] [--wine-prefix DIR]]
"""
import argparse
import contextlib
import filecmp
import json
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

# The corpus files in table order; those a machine could not make are left out.
FILES = ["text.txt", "headers.h", "windows.dll", "linux.elf", "numbers.txt", "zeros.bin", "random.bin"]
THREADS = [1, 2, 4, 8]
DEFAULT = "yalpack default"  # the row of yalpack pack with no -T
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
    time and its CPU time (user + system, its own and that of the children it waited for) in
    seconds. A failure raises RuntimeError with the process's messages."""
    with open(stdout, "wb") if stdout else open(os.devnull, "wb") as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        # wait4 gives this one child's usage; getrusage(RUSAGE_CHILDREN) would also take in
        # whatever else of ours ended meanwhile.
        try:
            _, status, usage = os.wait4(proc.pid, 0)
        except BaseException:  # Ctrl-C or SIGTERM: the timed process does not outlive the run
            proc.kill()
            proc.wait()
            raise
        seconds = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            err.seek(0)
            raise RuntimeError(f"{' '.join(argv)} failed ({proc.returncode}): "
                               f"{err.read().decode(errors='replace').strip()}")
    return seconds, usage.ru_utime + usage.ru_stime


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


# Beside the runs.

# A loop that keeps one core busy. It looks up between stretches of work whether the benchmark
# that started it is still its parent, so that it ends by itself even if the benchmark is killed
# without a chance to end it.
BUSY_LOOP = """
import os, sys
parent = int(sys.argv[1])
while os.getppid() == parent:
    for _ in range(200000):
        pass
"""


class BusyLoops:
    """N busy processes for the duration of a with block; they are ended when it is left, by
    an exception or Ctrl-C too."""

    def __init__(self, count):
        self.count = count
        self.procs = []

    def __enter__(self):
        try:
            for _ in range(self.count):
                self.procs.append(subprocess.Popen([sys.executable, "-c", BUSY_LOOP, str(os.getpid())],
                                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL))
        except BaseException:
            self.stop()
            raise
        return self

    def pids(self):
        return [proc.pid for proc in self.procs]

    def stop(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
        for proc in self.procs:
            proc.wait(timeout=10)  # a killed loop ends at once; not waiting for ever if it does not
        self.procs = []

    def __exit__(self, *exc):
        self.stop()
        return False


def terminate_as_interrupt():
    """Makes SIGTERM and SIGHUP end the run as Ctrl-C does, through the finally blocks that end
    the busy loops and the wineserver."""
    def handler(signum, frame):
        raise KeyboardInterrupt(signal.Signals(signum).name)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, handler)


def wine_env(prefix):
    """The environment scripts/wine-run gives a program, for wineserver itself."""
    return dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree=;mshtml=",
                WINEARCH="win64")


class WineServer:
    """One wineserver kept running in prefix for a with block, so that no timed run pays for
    starting one; ended when the block is left."""

    def __init__(self, source_dir, prefix):
        self.source_dir = source_dir
        self.prefix = prefix

    def __enter__(self):
        subprocess.run(["sh", os.path.join(self.source_dir, "scripts", "wine-prefix"), "app", self.prefix],
                       check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        try:
            # -p: stays up between programs; it goes to the background by itself.
            subprocess.run(["wineserver", "-p"], env=wine_env(self.prefix), check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except BaseException:
            self.stop()
            raise
        return self

    def stop(self):
        env = wine_env(self.prefix)
        subprocess.run(["wineserver", "-k"], env=env, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, stdin=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def __exit__(self, *exc):
        self.stop()
        return False


# The jobs.

class Job:
    """One process run: argv, and the new file it writes (through its standard output when
    to_stdout)."""

    def __init__(self, argv, out, to_stdout=False):
        self.argv = argv
        self.out = out
        self.to_stdout = to_stdout

    def run(self):
        """Wall and CPU seconds of one run."""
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


class Yalpack:
    """How to run yalpack: the native program, or the Windows one under Wine (command is then
    scripts/wine-run PREFIX yalpack.exe), which is given its paths as Windows paths on Wine's
    drive Z:, the root of the Linux file system."""

    def __init__(self, command, windows=False):
        self.command = command
        self.windows = windows

    def path(self, path):
        return "Z:" + path.replace("/", "\\") if self.windows else path

    def pack(self, threads, src, dst):
        """yalpack pack -T threads, or with no -T for threads None."""
        t = [] if threads is None else ["-T", str(threads)]
        return Job(self.command + ["pack", "-f", "-q"] + t + [self.path(src), self.path(dst)], dst)

    def unpack(self, src, dst):
        return Job(self.command + ["unpack", "-f", "-q", self.path(src), self.path(dst)], dst)


def native(bin_dir, name="yalpack"):
    return Yalpack([os.path.join(bin_dir, name)])


def tools(yal, bin_dir, work, name, threads):
    """The rows for one corpus file in work; yal is the yalpack to time."""
    src = os.path.join(work, name)
    out = lambda ext: os.path.join(work, "out-" + name + ext)
    ref = lambda ext: os.path.join(work, "ref-" + name + ext)
    rows = []
    for n in threads + [None]:
        restore = None  # the packed bytes are the same at every thread count: restored once
        if n == 1:
            restore = yal.unpack(ref(".inf"), out(".restored"))
        label = DEFAULT if n is None else f"yalpack -T {n}"
        rows.append(Tool(label, yal.pack(n, src, out(f".T{n or 'default'}.inf")), ref(".inf"),
                         restore, "yalpack unpack" if restore else None, yalpack_threads=n or "default"))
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
        raise Mismatch(f"{tool.label} wrote other bytes than -T 1 "
                       f"({os.path.getsize(tool.pack.out)} bytes, -T 1 {os.path.getsize(reference)})")


def check_restore(tool, src):
    """Raises Mismatch when tool's latest restore is not the bytes of src."""
    if not filecmp.cmp(tool.unpack.out, src, shallow=False):
        raise Mismatch(f"{tool.unpack_label} of {tool.label}'s file did not give back the source")


class Measured:
    """One corpus file's rows and what their jobs measured: wall and CPU seconds of each run,
    and peak KiB; and each packer's packed size (the files are gone when the table is made)."""

    def __init__(self, name, size, rows, times, cpu, memory):
        self.packed = {tool.label: os.path.getsize(tool.packed) for tool in rows if tool.packed}
        self.name = name
        self.size = size
        self.rows = rows
        self.times = times
        self.cpu = cpu
        self.memory = memory

    def tool(self, label):
        return next(tool for tool in self.rows if tool.label == label)

    def rate(self, job):
        """MB/s of the original file's bytes, median."""
        return self.size / 1e6 / statistics.median(self.times[job])


def measure(name, rows, src, runs):
    """Times every job over runs rounds, every job once a round, checking each output."""
    reference = rows[0].packed  # yalpack -T 1's
    times, cpu = {}, {}

    def timed(job):
        wall, used = job.run()
        times.setdefault(job, []).append(wall)
        cpu.setdefault(job, []).append(used)

    for _ in range(runs):
        for tool in rows:
            timed(tool.pack)
            check_pack(tool, reference)
        for tool in rows:
            if tool.unpack:
                timed(tool.unpack)
                check_restore(tool, src)
    memory = {}
    for tool in rows:
        for job in (tool.pack, tool.unpack):
            if job:
                memory[job] = job.peak_kib()
    return Measured(name, os.path.getsize(src), rows, times, cpu, memory)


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


def table_rows(m):
    """The Markdown cells of one file's rows."""
    rate = {job: [m.size / 1e6 / t for t in ts] for job, ts in m.times.items()}
    med = {job: statistics.median(r) for job, r in rate.items()}
    cpu = {job: statistics.median(c) for job, c in m.cpu.items()}
    pack_base = med[m.tool(PACK_BASE).pack]
    copy_base = med[m.tool(COPY_BASE).pack]
    cpu_base = cpu[m.rows[0].pack]  # yalpack -T 1's
    cells = []
    for tool in m.rows:
        copy = tool.packed is None
        ratio = 1.0 if copy else m.packed[tool.label] / m.size
        unpack = tool.unpack
        cells.append([
            m.name, tool.label, fmt_rate(rate[tool.pack]),
            "" if copy else f"{med[tool.pack] / pack_base:.2f}",
            fmt_rate(rate[unpack]) if unpack else "",
            f"{med[unpack if unpack else tool.pack] / copy_base:.2f}" if unpack or copy else "",
            f"{cpu[tool.pack] * 1e3:.0f} / {cpu[unpack] * 1e3:.0f}" if unpack else f"{cpu[tool.pack] * 1e3:.0f}",
            f"{cpu[tool.pack] / cpu_base:.2f}" if tool.threads is not None else "",
            f"{ratio:.3f}",
            f"{m.memory[tool.pack]} / {m.memory[unpack]}" if unpack else f"{m.memory[tool.pack]}",
        ])
    return cells


HEADER = ["file", "tool", "pack MB/s median (range)", "÷ gzip -6", "restore MB/s median (range)", "÷ cat",
          "CPU ms pack / restore", "pack CPU ÷ -T 1", "ratio", "peak KiB pack / restore"]


def markdown(cells, header=HEADER):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    lines += ["| " + " | ".join(row) + " |" for row in cells]
    return lines


def default_vs_best(medians):
    """medians: {label: median pack seconds} of yalpack's rows, the default's among them. The
    fastest of the others and the default's time over its: 1.05 is 5% slower than the best
    -T a user could have picked."""
    others = {label: t for label, t in medians.items() if label != DEFAULT}
    best = min(others, key=others.get)
    return best, medians[DEFAULT] / others[best]


def default_note(m):
    medians = {tool.label: statistics.median(m.times[tool.pack]) for tool in m.rows if tool.threads is not None}
    best, ratio = default_vs_best(medians)
    return (f"{m.name}: default {medians[DEFAULT] * 1e3:.0f} ms, best {best.replace('yalpack ', '')} "
            f"{medians[best] * 1e3:.0f} ms: "
            f"default ÷ best {ratio:.3f}")


# What the README shows: the four real kinds of file, yalpack at one thread and its default.
SUMMARY_FILES = ["text.txt", "headers.h", "windows.dll", "linux.elf"]
SUMMARY_PACK = ["yalpack -T 1", DEFAULT, "gzip -6", "zstd -3", "lz4 -1"]
SUMMARY_RESTORE = ["yalpack -T 1", "gzip -6", "zstd -3", "lz4 -1"]


def summary(measured):
    """The short table: pack and restore MB/s (medians) of yalpack and the common choices."""
    header = (["file"] + [f"pack {label.replace('yalpack ', '')}" for label in SUMMARY_PACK[:2]] + SUMMARY_PACK[2:]
              + ["restore yalpack", "gzip -d", "zstd -d", "lz4 -d", "cat"])
    cells = []
    for m in measured:
        if m.name not in SUMMARY_FILES:
            continue
        row = [m.name] + [f"{m.rate(m.tool(label).pack):.0f}" for label in SUMMARY_PACK]
        row += [f"{m.rate(m.tool(label).unpack):.0f}" for label in SUMMARY_RESTORE]
        row.append(f"{m.rate(m.tool(COPY_BASE).pack):.0f}")
        cells.append(row)
    return markdown(cells, header) if cells else []


# The notes under the table.

def splay_note(bin_dir, work, name, runs):
    """The encoder with and without its splay on one file, one thread each."""
    nosplay = os.path.join(bin_dir, "yalpack_nosplay")
    if not os.path.exists(nosplay):
        return f"{name}: no {nosplay}, so no measurement without the splay"
    src = os.path.join(work, name)
    size = os.path.getsize(src)
    ours = native(bin_dir).pack(1, src, os.path.join(work, "splay.inf"))
    theirs = native(bin_dir, "yalpack_nosplay").pack(1, src, os.path.join(work, "nosplay.inf"))
    with_it, without = [], []
    for _ in range(max(3, runs // 2)):
        with_it.append(ours.run()[0])
        without.append(theirs.run()[0])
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

def startup_note(yal, work, runs):
    """yalpack's time to pack an empty file, median: what every run pays before its first byte
    (under Wine, a process's start there)."""
    empty = os.path.join(work, "startup-empty")
    open(empty, "wb").close()
    job = yal.pack(1, empty, os.path.join(work, "startup.inf"))
    times = [job.run()[0] for _ in range(max(3, runs))]
    return (f"start-up: yalpack pack of an empty file {statistics.median(times) * 1e3:.1f} ms median "
            f"({min(times) * 1e3:.1f}-{max(times) * 1e3:.1f})")


# The run.

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def shown(path):
    """path as the table shows it: from the source folder when inside it, so that a table
    pasted into the documents does not name one checkout."""
    rel = os.path.relpath(path, SOURCE_DIR)
    return path if rel.startswith("..") else rel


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
    parser.add_argument("--busy", type=int, default=0, metavar="N",
                        help="run N busy loops beside the timed runs (default 0)")
    parser.add_argument("--windows", action="store_true",
                        help="time the Windows build's yalpack.exe under Wine (the other tools run natively)")
    parser.add_argument("--windows-exe", default=None,
                        help="with --windows: the program (default build/windows/bin/yalpack.exe)")
    parser.add_argument("--wine-prefix", default=None,
                        help="with --windows: the Wine prefix, made if missing (default build/windows/bench-wineprefix)")
    args = parser.parse_args(argv)
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    if args.busy < 0:
        parser.error("--busy must be 0 or more")
    if not args.windows and (args.windows_exe or args.wine_prefix):
        parser.error("--windows-exe and --wine-prefix go with --windows")
    if args.windows:
        args.windows_exe = os.path.abspath(args.windows_exe or
                                           os.path.join(SOURCE_DIR, "build", "windows", "bin", "yalpack.exe"))
        # Not the tests' prefix: ending this benchmark's wineserver must not end a test run's.
        args.wine_prefix = os.path.abspath(args.wine_prefix or
                                           os.path.join(SOURCE_DIR, "build", "windows", "bench-wineprefix"))
    return args


def main(argv=None):
    args = parse_args(argv)
    build = os.path.abspath(args.build)
    bin_dir = os.path.join(build, "bin")
    if not os.path.exists(os.path.join(bin_dir, "yalpack")):
        print(f"compare.py: no {bin_dir}/yalpack; build first (cmake --build --preset bench)", file=sys.stderr)
        return 2
    if args.windows and not os.path.exists(args.windows_exe):
        print(f"compare.py: no {args.windows_exe}; build first (cmake --preset windows && "
              f"cmake --build --preset windows)", file=sys.stderr)
        return 2
    corpus = args.corpus
    if corpus is None:
        corpus = os.path.join(build, "corpus")
        subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "bench", "corpus.py"), corpus], check=True)
    names = [n for n in FILES if os.path.exists(os.path.join(corpus, n))]
    for n in FILES:
        if n not in names:
            print(f"compare.py: {n} is not in {corpus}; left out", file=sys.stderr)
    cores = usable_cores()
    threads = thread_counts(cores)
    if args.windows:
        yal = Yalpack([os.path.join(SOURCE_DIR, "scripts", "wine-run"), args.wine_prefix, args.windows_exe], True)
        which = f"yalpack.exe, the Windows build, under Wine ({shown(args.windows_exe)})"
    else:
        yal = native(bin_dir)
        which = f"yalpack, the native build ({shown(os.path.join(bin_dir, 'yalpack'))})"
    load = " ".join(f"{x:.1f}" for x in os.getloadavg())
    print(f"machine: {machine()}; load average {load}", file=sys.stderr)
    print(f"{which}: pack at -T {', '.join(map(str, threads))} and with no -T", file=sys.stderr)

    work = tempfile.mkdtemp(prefix="yal-bench-", dir=args.work)
    measured = []
    notes = []
    try:
        with contextlib.ExitStack() as beside:
            if args.windows:
                beside.enter_context(WineServer(SOURCE_DIR, args.wine_prefix))
            if args.busy:
                beside.callback(print, "busy loops ended", file=sys.stderr)
            busy = beside.enter_context(BusyLoops(args.busy))
            if args.busy:
                print(f"busy loops: {args.busy}, pids {' '.join(map(str, busy.pids()))}", file=sys.stderr)
            for name in names:
                src = os.path.join(work, name)
                shutil.copy(os.path.join(corpus, name), src)
                rows = tools(yal, bin_dir, work, name, threads)
                make_references(rows)
                if args.check_only:
                    check_only(rows, src)
                    print(f"{name}: the same bytes at -T {', '.join(map(str, threads))} and the default, restored",
                          file=sys.stderr)
                else:
                    print(f"{name}: {args.runs} rounds", file=sys.stderr)
                    measured.append(measure(name, rows, src, args.runs))
                    print(default_note(measured[-1]), file=sys.stderr)
                    if name == "numbers.txt" and not args.windows:
                        notes.append(splay_note(bin_dir, work, name, args.runs))
                for path in os.listdir(work):
                    remove(os.path.join(work, path))
            if not args.check_only:
                notes.append(startup_note(yal, work, args.runs))
        if args.check_only:
            print("yalpack: the same packed bytes at every thread count", file=sys.stderr)
            return 0
        if not args.no_callgrind and not args.windows and shutil.which("valgrind") and "text.txt" in names:
            shutil.copy(os.path.join(corpus, "text.txt"), os.path.join(work, "text.txt"))
            notes.append(callgrind_note(bin_dir, work, "text.txt"))
    except Mismatch as e:
        print("\n" + "!" * 78, file=sys.stderr)
        print(f"MISMATCH on {name}: {e}", file=sys.stderr)
        print("!" * 78, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)

    busy_text = f"{args.busy} busy loops" if args.busy else "no busy loops"
    title = f"{which}; {busy_text} beside the timed runs, {cores} usable cores; load average {load} before"
    notes = [default_note(m) for m in measured] + notes + corpus_notes(corpus)
    notes.append(f"{args.runs} rounds, the tools taking turns, each run writing a new file; MB/s of the original "
                 f"file's bytes, packing and restoring alike; CPU ms the median of user + system time; "
                 f"gzip, lz4 and zstd at their default of one thread"
                 + (", run natively; yalpack.exe's CPU time is that of its Wine process, not the wineserver's"
                    if args.windows else ""))
    notes.append(f"machine: {machine()}")
    text = "\n".join([title, ""] + markdown([row for m in measured for row in table_rows(m)]) + [""]
                     + [f"- {n}" for n in notes] + ["", "Summary, MB/s (medians):", ""] + summary(measured))
    print(text)
    if args.markdown:
        with open(args.markdown, "w") as f:
            f.write(text + "\n")
    return 0


if __name__ == "__main__":
    terminate_as_interrupt()
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        print("compare.py: interrupted", file=sys.stderr)
        sys.exit(130)
