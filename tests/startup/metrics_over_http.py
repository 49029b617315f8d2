#!/usr/bin/env python3
"""The real cubbetd with --metrics-listen, scraped with curl: the text reads as the Prometheus text
format 0.0.4, each figure is named, typed and labelled as a monitor expects, and the counts move by
the requests made; the listener answers nothing but /metrics, and without the option there is no
second listener at all.

Usage: metrics_over_http.py CUBBETD
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cubbetd_process import start_cubbetd, stop_cubbetd  # noqa: E402

CUBBETD = None
SERVER_WAIT = 30.0  # seconds a started or stopped server, or one request, may take
MODULE = "/cubbet/cgi_cubbet.dll/"
OPEN_SITE = b"[_Cubbet_]\r\nStatus=1\r\nMaxCubbet=3\r\n"
CONTENT_TYPE = "text/plain; version=0.0.4; charset=utf-8"

# The figures and their types, in the order of the text.
FIGURES = [
    ("cubbet_http_responses_total", "counter"), ("cubbet_requests_total", "counter"),
    ("cubbet_busy_responses_total", "counter"), ("cubbet_handler_queue_waiting", "gauge"),
    ("cubbet_handler_queue_capacity", "gauge"), ("cubbet_handlers_running", "gauge"),
    ("cubbet_handler_workers", "gauge"), ("cubbet_sessions_in_use", "gauge"), ("cubbet_cubbets_in_use", "gauge"),
    ("cubbet_stored_bytes", "gauge"), ("cubbet_host_lookups_total", "counter"),
    ("cubbet_host_lookup_seconds_total", "counter"), ("cubbet_uptime_seconds", "gauge"),
]

NAME = r"[a-zA-Z_:][a-zA-Z0-9_:]*"
LABEL = r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\\n]|\\[\\"n])*)"'
SAMPLE = re.compile(r"(%s)(?:\{(%s(?:,%s)*)\})? (\S+)$" % (NAME, LABEL, LABEL))


def parse_exposition(test, text):
    """The samples of the text as {(name, ((label, value), ...)): value}, and the figures as
    [(name, type)] in order; every line is checked against the format on the way."""
    test.assertTrue(text.endswith("\n"), "the text ends with a line feed")
    samples, figures, helped = {}, [], set()
    for line in text[:-1].split("\n"):
        if line.startswith("# HELP "):
            name, _, help_text = line[len("# HELP "):].partition(" ")
            test.assertRegex(name, "^%s$" % NAME)
            test.assertTrue(help_text, "%s has a help text" % name)
            helped.add(name)
        elif line.startswith("# TYPE "):
            name, kind = line[len("# TYPE "):].split(" ")
            test.assertIn(name, helped, "HELP comes before TYPE")
            test.assertIn(kind, ("counter", "gauge"))
            test.assertNotIn(name, [seen for seen, _ in figures], "each figure is typed once")
            figures.append((name, kind))
        else:
            match = SAMPLE.match(line)
            test.assertIsNotNone(match, "not a sample line: %r" % line)
            name = match.group(1)
            test.assertEqual(figures[-1][0], name, "a sample follows its own TYPE line")
            labels = tuple(re.findall(LABEL, match.group(2) or ""))
            test.assertNotIn((name, labels), samples, "each series once")
            samples[(name, labels)] = float(match.group(len(match.groups())))
    return samples, figures


def listening_sockets(pid):
    """The TCP sockets in the LISTEN state that the process holds open."""
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[len("socket:["):-1])
    listening = 0
    for table in ("/proc/%d/net/tcp" % pid, "/proc/%d/net/tcp6" % pid):
        with open(table) as f:
            for row in f.readlines()[1:]:
                fields = row.split()
                listening += fields[3] == "0A" and fields[9] in inodes
    return listening


class Metrics(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="cubbet-metrics-")
        self.dir = os.path.join(self.work, "site")
        os.mkdir(self.dir)
        with open(os.path.join(self.dir, "_Cubbet.ini"), "wb") as f:
            f.write(OPEN_SITE)
        self.process = None

    def tearDown(self):
        if self.process:
            stop_cubbetd(self.process, SERVER_WAIT)
        shutil.rmtree(self.work)

    def start(self, *options):
        self.process, self.port = start_cubbetd(CUBBETD, ["--dir", self.dir, *options], SERVER_WAIT)

    def start_with_metrics(self):
        self.start("--metrics-listen", "127.0.0.1:0")
        line = self.process.stdout.readline()
        self.metrics_port = int(re.fullmatch(rb"cubbetd: metrics at http://127\.0\.0\.1:(\d+)/metrics\n",
                                             line).group(1))

    def curl(self, port, target, form=None):
        """The status, the headers and the body of a GET of target, or a POST of form."""
        command = ["curl", "-sS", "-i", "--max-time", str(int(SERVER_WAIT)), "http://127.0.0.1:%d%s" % (port, target)]
        if form is not None:
            command += ["--data-binary", "@-", "-H", "Content-Type: application/x-www-form-urlencoded"]
        raw = subprocess.run(command, check=True, input=form, stdout=subprocess.PIPE).stdout
        head, _, body = raw.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        headers = {name.strip().lower(): value.strip() for name, _, value in (line.partition(":") for line in lines[1:])}
        return int(lines[0].split()[1]), headers, body

    def page(self, action, form=None):
        status, _, body = self.curl(self.port, MODULE + action, form)
        self.assertEqual(status, 200)
        return body

    def scrape(self):
        status, headers, body = self.curl(self.metrics_port, "/metrics")
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], CONTENT_TYPE)
        samples, figures = parse_exposition(self, body.decode("utf-8"))
        self.assertEqual(figures, FIGURES)
        return samples

    def test_the_counts_move_by_the_requests_made(self):
        self.start_with_metrics()
        before = self.scrape()
        self.assertEqual(before[("cubbet_handler_workers", ())], 32)
        self.assertEqual(before[("cubbet_handler_queue_capacity", ())], 1024)
        self.assertEqual(before[("cubbet_sessions_in_use", ())], 0)
        self.assertNotIn(("cubbet_requests_total", (("action", "Plaza"), ("status", "200"))), before)

        self.page("Plaza")
        self.page("Plaza")
        logon = self.page("Logon", b"Mode=1&Session=&CubbetNo=1&CubbetPW=secret")
        session = re.search(rb'NAME="Session" VALUE="(\d+)"', logon).group(1)
        self.page("CubbetCfg", b"Session=%s&CubbetNo=1&CubbetName=box&OwnerPW=%%01%%01%%01&PublicPW=&"
                               b"EMail=owner%%40example.test&PublicF=0&ObjectF=0" % session)
        self.page("PutText", b"Session=%s&CubbetNo=1&Title=hello&Name=visitor&EMail=&URL=&Message=%s"
                             % (session, b"x" * 1000))
        self.assertEqual(self.curl(self.port, "/cubbet/CubbHelp.html")[0], 200)
        self.assertEqual(self.curl(self.port, "/cubbet/missing.html")[0], 404)
        after = self.scrape()

        def moved(name, *labels):
            return after.get((name, labels), 0) - before.get((name, labels), 0)

        self.assertEqual(moved("cubbet_requests_total", ("action", "Plaza"), ("status", "200")), 2)
        self.assertEqual(moved("cubbet_requests_total", ("action", "Logon"), ("status", "200")), 1)
        self.assertEqual(moved("cubbet_requests_total", ("action", "CubbetCfg"), ("status", "200")), 1)
        self.assertEqual(moved("cubbet_requests_total", ("action", "PutText"), ("status", "200")), 1)
        self.assertEqual(moved("cubbet_http_responses_total", ("status", "200")), 6)
        self.assertEqual(moved("cubbet_http_responses_total", ("status", "404")), 1)
        self.assertEqual(moved("cubbet_busy_responses_total"), 0)
        # The entry actions look the client up: the plaza twice and the logon.
        self.assertEqual(moved("cubbet_host_lookups_total"), 3)
        self.assertGreater(moved("cubbet_host_lookup_seconds_total"), 0)
        self.assertGreater(moved("cubbet_uptime_seconds"), 0)
        self.assertEqual(after[("cubbet_sessions_in_use", ())], 1)
        self.assertEqual(after[("cubbet_cubbets_in_use", ())], 1)
        # The message, as its file holds it.
        self.assertEqual(after[("cubbet_stored_bytes", ())], self.stored_bytes(1))
        self.assertEqual(self.stored_bytes(1), 1000)
        # Nothing waits, nothing runs between two scrapes.
        self.assertEqual(after[("cubbet_handler_queue_waiting", ())], 0)
        self.assertEqual(after[("cubbet_handlers_running", ())], 0)

    def stored_bytes(self, number):
        """The bytes of the content files of cubbet number, its index aside."""
        folder = os.path.join(self.dir, "Cubbet_Data", "_%d_" % number)
        return sum(os.path.getsize(os.path.join(folder, name)) for name in os.listdir(folder)
                   if name != "Content.dat")

    def test_the_listener_serves_nothing_but_the_figures(self):
        self.start_with_metrics()
        for target in ("/", "/metrics/", MODULE + "Plaza", "/cubbet/CubbHelp.html"):
            status, headers, body = self.curl(self.metrics_port, target)
            self.assertEqual((status, body), (404, b"Not Found\n"), target)
            self.assertEqual(headers["x-content-type-options"], "nosniff")
        status, headers, _ = self.curl(self.metrics_port, "/metrics", b"x=1")
        self.assertEqual((status, headers["allow"]), (405, "GET, HEAD"))
        # None of it reached the visitors' server.
        self.assertNotIn(("cubbet_http_responses_total", (("status", "404"),)), self.scrape())
        self.assertEqual(listening_sockets(self.process.pid), 2)

    def test_without_the_option_there_is_no_second_listener(self):
        self.start()
        self.page("Plaza")
        self.assertEqual(listening_sockets(self.process.pid), 1)

    def test_a_bad_address_is_a_usage_error(self):
        for value, message in (("127.0.0.1:x", b"--metrics-listen: not a number from 0 to 65535: x"),
                               (":9100", b"--metrics-listen: the address is missing: :9100")):
            refused = subprocess.run([CUBBETD, "--dir", self.dir, "--listen", "127.0.0.1:0", "--metrics-listen", value],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=SERVER_WAIT)
            self.assertEqual(refused.returncode, 2, value)
            self.assertEqual(refused.stderr, b"cubbetd: " + message + b" (cubbetd --help lists the options)\n")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    CUBBETD = os.path.abspath(sys.argv.pop())
    unittest.main()
