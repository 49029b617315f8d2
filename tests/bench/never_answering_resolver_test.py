"""The resolver that the bench preloads into cubbetd: it holds a lookup of a host name as a dead DNS
server does and lets numeric conversions through, in a real process that calls libc's getnameinfo."""

import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from benchmark import dead_resolver

HANG = 1  # second
LOOKUP = """
import socket, sys, time
start = time.monotonic()
try:
    answer = socket.getnameinfo(("127.0.0.1", 80), int(sys.argv[1]))[0]
except socket.gaierror as error:
    answer = "error %d" % error.errno
print(answer, time.monotonic() - start)
"""


class NeverAnsweringResolverTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        cls.library = dead_resolver.build_resolver(cls.folder.name)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def lookup(self, flags, preloaded=True):
        environment = dict(os.environ, BENCH_RESOLVER_HANG=str(HANG))
        if preloaded:
            environment["LD_PRELOAD"] = self.library
        done = subprocess.run([sys.executable, "-c", LOOKUP, str(flags)], env=environment, capture_output=True,
                              text=True, timeout=30, check=True)
        answer, seconds = done.stdout.rsplit(" ", 1)
        return answer, float(seconds)

    def test_a_name_lookup_is_held_and_then_fails_as_with_a_dead_server(self):
        self.assertEqual(self.lookup(socket.NI_NAMEREQD, preloaded=False)[0], "localhost")
        start = time.monotonic()
        answer, seconds = self.lookup(socket.NI_NAMEREQD)
        self.assertEqual(answer, "error %d" % socket.EAI_AGAIN)
        self.assertGreaterEqual(seconds, HANG)
        self.assertLess(time.monotonic() - start, HANG + 20)

    def test_a_numeric_conversion_is_libcs_own(self):
        answer, seconds = self.lookup(socket.NI_NUMERICHOST)
        self.assertEqual(answer, "127.0.0.1")
        self.assertLess(seconds, HANG)


if __name__ == "__main__":
    unittest.main()
