#!/usr/bin/env python3
"""Tests of compare.py: the check that yalpack writes the same bytes at every thread count and
gives back its sources, and the table it makes, with a stand-in yalpack whose faults are set
from the environment, on a corpus of two small files."""
import os
import stat
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import compare  # noqa: E402

# A yalpack that "packs" by writing its source after a header; FAKE_FAULT makes it go wrong:
#   threads:N   -T N writes one more byte
#   late:N      -T N does so from its second run on (a race that a single check would miss)
#   restore     unpack drops the last byte
FAKE_YALPACK = r'''#!/usr/bin/env python3
import os, sys
args = [a for a in sys.argv[1:] if a not in ("-f", "-q")]
command, args = args[0], args[1:]
threads = "1"
if args[0] == "-T":
    threads, args = args[1], args[2:]
src, dst = args
data = open(src, "rb").read()
fault = os.environ.get("FAKE_FAULT", "")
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


class FakeRun(unittest.TestCase):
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

    def test_faults_are_reported_and_fail_the_run(self):
        cores = compare.usable_cores()
        # (fault, options, what the message must name); no fault is the control
        cases = [
            ("", ["--check-only"], None),
            ("", ["--runs", "2"], None),
            ("threads:4", ["--check-only"], "yalpack -T 4 wrote other bytes than -T 1"),
            (f"threads:{cores}", ["--check-only"], f"yalpack -T {cores} wrote other bytes"),
            ("threads:2", ["--runs", "1"], "yalpack -T 2 wrote other bytes than -T 1"),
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

    def test_table(self):
        proc = self.compare("", "--runs", "2")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with open(self.markdown) as f:
            table = f.read()
        rows = {}
        for line in table.splitlines():
            cells = [c.strip() for c in line.strip("|").split("|")]
            if len(cells) == 8 and cells[0] in ("text.txt", "zeros.bin"):
                rows[cells[0], cells[1]] = cells
        threads = compare.thread_counts(compare.usable_cores())
        tools = [f"yalpack -T {n}" for n in threads] + ["gzip -1", "gzip -6", "lz4 -1", "zstd -1", "zstd -3", "cat"]
        self.assertEqual(sorted(rows), sorted((f, t) for f in ("text.txt", "zeros.bin") for t in tools))
        # The stand-in adds 6 bytes to 7400 and to 5000.
        self.assertEqual(rows["text.txt", "yalpack -T 1"][6], f"{7406 / 7400:.3f}")
        self.assertEqual(rows["zeros.bin", "yalpack -T 8"][6], f"{5006 / 5000:.3f}")
        self.assertEqual(rows["text.txt", "gzip -6"][3], "1.00")
        self.assertEqual(rows["text.txt", "cat"][5], "1.00")
        # Only -T 1 has a restore; the others' packed files are the same bytes.
        self.assertNotEqual(rows["text.txt", "yalpack -T 1"][4], "")
        self.assertEqual(rows["text.txt", "yalpack -T 2"][4], "")
        self.assertIn("machine: ", table)


class ThreadCounts(unittest.TestCase):
    def test_all_cores_once_in_order(self):
        for cores, want in [(1, [1, 2, 4, 8]), (4, [1, 2, 4, 8]), (6, [1, 2, 4, 6, 8]), (15, [1, 2, 4, 8, 15])]:
            with self.subTest(cores=cores):
                self.assertEqual(compare.thread_counts(cores), want)


if __name__ == "__main__":
    unittest.main()
