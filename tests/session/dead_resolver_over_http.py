#!/usr/bin/env python3
"""The real cubbetd beside a resolver that never answers (the bench's, preloaded): entry requests
from many addresses hold no thread beyond the lookup workers, a repeat from an address is answered
from the host kept for it, every request line still names the marker of a name not found, and the
server stops on SIGTERM although its workers are stuck in the resolver.

Usage: dead_resolver_over_http.py CUBBETD
"""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cubbetd_process import start_cubbetd  # noqa: E402

CUBBETD = None
RESOLVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "benchmark",
                        "never_answering_resolver.c")
SERVER_WAIT = 30.0  # seconds a started or stopped server, or one request, may take
PLAZA = "/cubbet/cgi_cubbet.dll/Plaza"
ADDRESSES = ["127.60.0.%d" % n for n in range(1, 13)]  # more than the lookup workers
MARKER = "*** DNS 未登録 ***"


def threads(pid):
    with open("/proc/%d/status" % pid) as status:
        return next(int(line.split()[1]) for line in status if line.startswith("Threads:"))


class DeadResolver(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="cubbet-deadresolver-")
        self.dir = os.path.join(self.work, "site")
        os.mkdir(self.dir)
        library = os.path.join(self.work, "never_answering_resolver.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", library, RESOLVER, "-ldl"], check=True)
        # The resolver holds each lookup longer than the test runs; the sanitizers' runtime stays
        # first although another library is preloaded.
        environment = dict(os.environ, LD_PRELOAD=library, BENCH_RESOLVER_HANG="600",
                           ASAN_OPTIONS="verify_asan_link_order=0")
        self.process, self.port = start_cubbetd(CUBBETD, ["--dir", self.dir], SERVER_WAIT, env=environment)

    def tearDown(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.process.stdout.close()
        shutil.rmtree(self.work)

    def plaza(self, source):
        done = subprocess.run(["curl", "-sS", "-o", "/dev/null", "-w", "%{http_code}", "--interface", source,
                               "--max-time", str(int(SERVER_WAIT)), "http://127.0.0.1:%d%s" % (self.port, PLAZA)],
                              check=True, stdout=subprocess.PIPE, text=True)
        self.assertEqual(done.stdout, "200", source)

    def steady_threads(self):
        """The server's threads once their count has held for 0.2 s (at most 5 s)."""
        deadline = time.monotonic() + 5
        count, since = threads(self.process.pid), time.monotonic()
        while time.monotonic() - since < 0.2 and time.monotonic() < deadline:
            time.sleep(0.02)
            if threads(self.process.pid) != count:
                count, since = threads(self.process.pid), time.monotonic()
        return count

    def settled_threads(self, at_most):
        """The server's threads, once they are at_most or 5 s have passed: a connection's thread may
        still be ending."""
        deadline = time.monotonic() + 5
        while threads(self.process.pid) > at_most and time.monotonic() < deadline:
            time.sleep(0.05)
        return threads(self.process.pid)

    def log(self):
        text = ""
        for name in glob.glob(os.path.join(self.dir, "Cubb_*.log")):
            with open(name, "rb") as file:
                text += file.read().decode("cp932")
        return text

    def test_lookups_hold_only_the_workers_and_a_repeat_reuses_the_failure(self):
        self.plaza("127.0.0.1")  # opens the store
        idle = self.steady_threads()
        for source in ADDRESSES:
            self.plaza(source)
        self.assertLessEqual(self.settled_threads(idle), idle)
        for source in ADDRESSES:
            self.plaza(source)
        self.assertLessEqual(self.settled_threads(idle), idle)

        log = self.log()
        for source in ADDRESSES:
            self.assertEqual(log.count("(%s : %s)" % (source, MARKER)), 2, source)

        self.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.process.wait(SERVER_WAIT), 0)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    CUBBETD = os.path.abspath(sys.argv.pop())
    unittest.main()
