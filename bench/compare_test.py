#!/usr/bin/env python3
"""Tests of compare.py: the check that yalpack writes the same bytes at every thread count and
gives back its sources, and the table it makes, with a stand-in yalpack whose faults are set
from the environment, on a corpus of two small files."""
import contextlib
import io
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import compare  # noqa: E402

# A yalpack that "packs" by writing its source after a header; FAKE_FAULT makes it go wrong:
#   threads:N   -T N (N "default": no -T) writes one more byte
#   late:N      -T N does so from its second run on (a race that a single check would miss)
#   restore     unpack drops the last byte
#   slow        every run sleeps 0.2 s first
#   burn:N      -T N spends 0.3 s of CPU time first
#   sleep:N     -T N sleeps 0.3 s first
#   crash       pack fails
FAKE_YALPACK = r'''#!/usr/bin/env python3
import os, sys
args = [a for a in sys.argv[1:] if a not in ("-f", "-q")]
command, args = args[0], args[1:]
threads = "default"
if args[0] == "-T":
    threads, args = args[1], args[2:]
src, dst = args
data = open(src, "rb").read()
fault = os.environ.get("FAKE_FAULT", "")
if fault == "slow":
    import time
    time.sleep(0.2)
if fault == "sleep:" + threads:
    import time
    time.sleep(0.3)
if fault == "burn:" + threads:
    import time
    end = time.process_time() + 0.3
    while time.process_time() < end:
        pass
if fault == "crash" and command == "pack":
    sys.exit("crashed")
if command == "pack":
    out = b"PACKED" + data
    counter = os.path.join(os.environ["FAKE_STATE"], "runs-T" + threads)
    runs = int(open(counter).read()) + 1 if os.path.exists(counter) else 1
    open(counter, "w").write(str(runs))
    if fault == "threads:" + threads or (fault == "late:" + threads and runs > 1):
        out += b"!"
else:
    out = data[len(b"PACKED"):]
    if fault == "restore":
        out = out[:-1]
open(dst, "wb").write(out)
'''


class Fixture(unittest.TestCase):
    """A build folder with the stand-in yalpack and a corpus of two small files."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        base = self.tmp.name
        self.build = os.path.join(base, "build")
        self.corpus = os.path.join(base, "corpus")
        self.state = os.path.join(base, "state")
        for d in (os.path.join(self.build, "bin"), self.corpus, self.state):
            os.makedirs(d)
        yal = os.path.join(self.build, "bin", "yalpack")
        with open(yal, "w") as f:
            f.write(FAKE_YALPACK)
        os.chmod(yal, os.stat(yal).st_mode | stat.S_IXUSR)
        for name, data in [("text.txt", b"some text, some text, some more text\n" * 200),
                           ("zeros.bin", bytes(5000))]:
            with open(os.path.join(self.corpus, name), "wb") as f:
                f.write(data)
        self.markdown = os.path.join(base, "table.md")

    def tearDown(self):
        self.tmp.cleanup()

    def compare(self, fault, *options):
        env = dict(os.environ, FAKE_FAULT=fault, FAKE_STATE=self.state)
        return subprocess.run([sys.executable, os.path.join(HERE, "compare.py"), "--build", self.build,
                               "--corpus", self.corpus, "--no-callgrind", "--markdown", self.markdown, *options],
                              capture_output=True, text=True, env=env, timeout=300)


class FakeRun(Fixture):
    def test_faults_are_reported_and_fail_the_run(self):
        cores = compare.usable_cores()
        # (fault, options, what the message must name); no fault is the control
        cases = [
            ("", ["--check-only"], None),
            ("", ["--runs", "2"], None),
            ("threads:4", ["--check-only"], "yalpack -T 4 wrote other bytes than -T 1"),
            (f"threads:{cores}", ["--check-only"], f"yalpack -T {cores} wrote other bytes"),
            ("threads:2", ["--runs", "1"], "yalpack -T 2 wrote other bytes than -T 1"),
            ("threads:default", ["--check-only"], "yalpack default wrote other bytes than -T 1"),
            ("late:default", ["--runs", "2", "--busy", "1"], "yalpack default wrote other bytes than -T 1"),
            ("late:8", ["--runs", "2"], "yalpack -T 8 wrote other bytes than -T 1"),
            ("late:1", ["--runs", "2"], "yalpack -T 1 wrote other bytes than -T 1"),
            ("restore", ["--check-only"], "yalpack unpack of yalpack -T 1's file did not give back the source"),
        ]
        for fault, options, message in cases:
            with self.subTest(fault=fault, options=options):
                for name in os.listdir(self.state):
                    os.unlink(os.path.join(self.state, name))
                if os.path.exists(self.markdown):
                    os.unlink(self.markdown)
                proc = self.compare(fault, *options)
                if message is None:
                    self.assertEqual(proc.returncode, 0, proc.stderr)
                else:
                    self.assertEqual(proc.returncode, 1, proc.stderr)
                    self.assertIn("MISMATCH on text.txt: " + message, proc.stderr)
                    self.assertFalse(os.path.exists(self.markdown), "a table of a failed run was written")

    def table(self, fault=""):
        """The rows of a run of two rounds, by (file, tool), and the lines under them."""
        proc = self.compare(fault, "--runs", "2")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(self.markdown) as f:
            table = f.read()
        rows = {}
        for line in table.splitlines():
            cells = [c.strip() for c in line.strip("|").split("|")]
            if len(cells) == len(compare.HEADER) and cells[0] in ("text.txt", "zeros.bin"):
                rows[cells[0], cells[1]] = cells
        return rows, table

    def test_table(self):
        rows, table = self.table()
        col = {name: i for i, name in enumerate(compare.HEADER)}
        threads = compare.thread_counts(compare.usable_cores())
        tools = ([f"yalpack -T {n}" for n in threads] + ["yalpack default", "gzip -1", "gzip -6", "lz4 -1",
                                                          "zstd -1", "zstd -3", "cat"])
        self.assertEqual(sorted(rows), sorted((f, t) for f in ("text.txt", "zeros.bin") for t in tools))
        # The stand-in adds 6 bytes to 7400 and to 5000.
        self.assertEqual(rows["text.txt", "yalpack -T 1"][col["ratio"]], f"{7406 / 7400:.3f}")
        self.assertEqual(rows["zeros.bin", "yalpack -T 8"][col["ratio"]], f"{5006 / 5000:.3f}")
        self.assertEqual(rows["zeros.bin", "yalpack default"][col["ratio"]], f"{5006 / 5000:.3f}")
        self.assertEqual(rows["text.txt", "gzip -6"][col["÷ gzip -6"]], "1.00")
        self.assertEqual(rows["text.txt", "cat"][col["÷ cat"]], "1.00")
        self.assertEqual(rows["text.txt", "yalpack -T 1"][col["pack CPU ÷ -T 1"]], "1.00")
        self.assertEqual(rows["text.txt", "gzip -6"][col["pack CPU ÷ -T 1"]], "")
        # Only -T 1 has a restore; the others' packed files are the same bytes.
        self.assertNotEqual(rows["text.txt", "yalpack -T 1"][col["restore MB/s median (range)"]], "")
        self.assertEqual(rows["text.txt", "yalpack default"][col["restore MB/s median (range)"]], "")
        self.assertIn("machine: ", table)
        self.assertIn("no busy loops beside the timed runs", table)
        for name in ("text.txt", "zeros.bin"):
            self.assertRegex(table, rf"- {name}: default \d+ ms, best -T \d+ \d+ ms: default ÷ best \d+\.\d{{3}}")
        # The summary has the real kinds only.
        summary = table[table.index("Summary"):]
        self.assertIn("| text.txt |", summary)
        self.assertNotIn("zeros.bin", summary)

    def test_cpu_time_is_the_childs(self):
        col = compare.HEADER.index("pack CPU ÷ -T 1")
        rate = compare.HEADER.index("pack MB/s median (range)")
        # -T 2 spends 0.3 s of CPU on top of a start of some tens of ms; sleeping costs none.
        rows, _ = self.table("burn:2")
        self.assertGreater(float(rows["text.txt", "yalpack -T 2"][col]), 3)
        rows, _ = self.table("sleep:2")
        self.assertLess(float(rows["text.txt", "yalpack -T 2"][col]), 2)
        self.assertLess(float(rows["text.txt", "yalpack -T 2"][rate].split()[0]),
                        float(rows["text.txt", "yalpack -T 1"][rate].split()[0]) / 2)


def ended(pid):
    """Whether the process pid has ended (gone, or a zombie not yet reaped)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


def wait_ended(pids, seconds=5):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if all(ended(pid) for pid in pids):
            return True
        time.sleep(0.05)
    return False


class Busy(Fixture):
    def test_loops_run_in_the_block_and_are_killed_when_it_is_left(self):
        for fails in (False, True):
            with self.subTest(fails=fails):
                with contextlib.suppress(ValueError):
                    with compare.BusyLoops(2) as busy:
                        procs = list(busy.procs)
                        self.assertEqual(len(procs), 2)
                        time.sleep(0.2)
                        self.assertTrue(all(proc.poll() is None for proc in procs), "a busy loop ended early")
                        if fails:
                            raise ValueError
                # Killed by the block's end, not ended by themselves.
                self.assertEqual([proc.returncode for proc in procs], [-signal.SIGKILL] * 2)

    def busy_run(self, fault, stop=None):
        """compare.py --busy 2 with the stand-in; stop, if given, is sent once the loops are up.
        Returns the exit status, the messages and the loops' pids."""
        env = dict(os.environ, FAKE_FAULT=fault, FAKE_STATE=self.state)
        proc = subprocess.Popen([sys.executable, os.path.join(HERE, "compare.py"), "--build", self.build,
                                 "--corpus", self.corpus, "--no-callgrind", "--runs", "50", "--busy", "2"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
        try:
            lines = []
            for line in proc.stderr:
                lines.append(line)
                if line.startswith("busy loops: 2, pids"):
                    pids = [int(p) for p in line.split("pids")[1].split()]
                    break
            else:
                self.fail("no busy loops started: " + "".join(lines))
            if stop is not None:
                time.sleep(0.3)
                proc.send_signal(stop)
            rest = proc.communicate(timeout=120)[1]
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        return proc.returncode, "".join(lines) + rest, pids

    def test_loops_end_with_the_run(self):
        # (stand-in's fault, signal to the benchmark, exit status); the loops end in every case
        cases = [("slow", signal.SIGINT, 130), ("slow", signal.SIGTERM, 130), ("crash", None, 1),
                 ("threads:2", None, 1)]
        for fault, stop, status in cases:
            with self.subTest(fault=fault, stop=stop):
                returncode, messages, pids = self.busy_run(fault, stop)
                self.assertEqual(returncode, status, messages)
                self.assertIn("busy loops ended", messages)
                self.assertTrue(wait_ended(pids), f"busy loops {pids} still run")

    def test_loops_end_by_themselves_when_the_run_is_killed(self):
        _, messages, pids = self.busy_run("slow", signal.SIGKILL)
        self.assertNotIn("busy loops ended", messages)
        self.assertTrue(wait_ended(pids), f"busy loops {pids} outlived the benchmark")


class DefaultVsBest(unittest.TestCase):
    def test_ratio_to_the_fastest_other_row(self):
        # (median seconds by row, the best row, default ÷ best)
        cases = [
            ({"yalpack -T 1": 4.0, "yalpack -T 2": 2.0, "yalpack -T 8": 1.0, "yalpack default": 1.1},
             "yalpack -T 8", 1.1),
            # The default faster than all: below 1, not its own best.
            ({"yalpack -T 1": 4.0, "yalpack -T 15": 1.0, "yalpack default": 0.9}, "yalpack -T 15", 0.9),
            # The best is whichever is fastest, not the one with the most threads.
            ({"yalpack -T 1": 3.0, "yalpack -T 4": 1.5, "yalpack -T 15": 2.0, "yalpack default": 2.0},
             "yalpack -T 4", 2.0 / 1.5),
        ]
        for medians, best, ratio in cases:
            with self.subTest(medians=medians):
                got_best, got_ratio = compare.default_vs_best(medians)
                self.assertEqual(got_best, best)
                self.assertAlmostEqual(got_ratio, ratio)


class Arguments(unittest.TestCase):
    def test_usage_errors(self):
        for argv in (["--busy", "-1"], ["--busy", "two"], ["--runs", "0"], ["--windows-exe", "yalpack.exe"],
                     ["--wine-prefix", "prefix"]):
            with self.subTest(argv=argv):
                with contextlib.redirect_stderr(io.StringIO()) as err, self.assertRaises(SystemExit) as exit:
                    compare.parse_args(argv)
                self.assertEqual(exit.exception.code, 2)
                self.assertIn("error:", err.getvalue())

    def test_windows_options(self):
        args = compare.parse_args(["--windows", "--windows-exe", "y.exe", "--wine-prefix", "p", "--busy", "3"])
        self.assertEqual((args.windows_exe, args.wine_prefix, args.busy),
                         (os.path.abspath("y.exe"), os.path.abspath("p"), 3))
        # The default prefix is not the one the tests use, whose wineserver the run would end.
        self.assertNotEqual(compare.parse_args(["--windows"]).wine_prefix,
                            os.path.join(compare.SOURCE_DIR, "build", "windows", "wineprefix"))

    def test_windows_without_its_build(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.makedirs(os.path.join(tmp, "bin"))
            open(os.path.join(tmp, "bin", "yalpack"), "w").close()
            missing = os.path.join(tmp, "yalpack.exe")
            with contextlib.redirect_stderr(io.StringIO()) as err:
                status = compare.main(["--build", tmp, "--windows", "--windows-exe", missing])
        self.assertEqual(status, 2)
        self.assertIn(f"no {missing}", err.getvalue())


class ThreadCounts(unittest.TestCase):
    def test_all_cores_once_in_order(self):
        for cores, want in [(1, [1, 2, 4, 8]), (4, [1, 2, 4, 8]), (6, [1, 2, 4, 6, 8]), (15, [1, 2, 4, 8, 15])]:
            with self.subTest(cores=cores):
                self.assertEqual(compare.thread_counts(cores), want)


if __name__ == "__main__":
    unittest.main()
